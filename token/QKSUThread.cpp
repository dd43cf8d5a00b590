/*
 * Runs one wait for a slot change per start of the thread. For WaitForSlotChange the constructor
 * snapshots the information of every slot it can read. run then waits through the module, or
 * switches for good to polling the slot list when the module cannot wait, and reads the changed
 * slot. publish compares that slot with the snapshot to build a SlotEventStatus and updates the
 * snapshot. Failures back off and retry, while a finalised module or a stop request ends the run
 * with stopped set. Every field the owner reads goes through m_fieldsMutex.
 */
#include "token/QKSUThread.h"

#include <algorithm>

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"
#include "vendorabi/VendorP11.h"

namespace {

constexpr int Category = ModeExpert;
constexpr int PauseSliceMs = 20;

bool tokenPresent(const CK_SLOT_INFO& info)
{
    return (info.flags & CKF_TOKEN_PRESENT) != 0;
}

bool readerAbsent(const CK_SLOT_INFO& info)
{
    return (info.flags & vendorp11::CKF_READER_ABSENT) != 0;
}

// The token bits choose one of four base values and the reader bits are OR-ed on top. A token and
// its reader both gone give SlotTokenRemoved | SlotReaderRemoved. Two states with no token and the
// same reader bit give SlotNoChange.
int eventStatus(const CK_SLOT_INFO& before, const CK_SLOT_INFO& after)
{
    int status = SlotNoChange;
    if (!tokenPresent(before) && tokenPresent(after)) {
        status = SlotTokenInserted;
    } else if (tokenPresent(before) && !tokenPresent(after)) {
        status = SlotTokenRemoved;
    } else if (tokenPresent(before) && tokenPresent(after)) {
        status = SlotTokenPresent;
    }
    if (readerAbsent(before) && !readerAbsent(after)) {
        status |= SlotReaderInserted;
    } else if (!readerAbsent(before) && readerAbsent(after)) {
        status |= SlotReaderRemoved;
    }
    return status;
}

} // namespace

QKSUThread::QKSUThread(QPKCSManager* manager, int operation)
    : QThread(nullptr), m_manager(manager), m_operation(operation)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Thread: Initialize the thread";
    if (m_operation != WaitForSlotChange) {
        return;
    }
    LOG_DEBUG << "Thread: Operation 'WAIT_FOR_SLOT_CHANGE'";
    QVector<CK_SLOT_ID> slotIds;
    // Without a slot list the snapshot stays empty, and every slot later compares against all
    // zero.
    if (m_manager->getSlotList(false, &slotIds) != CKR_OK) {
        return;
    }
    LOG_DEBUG << "Thread: Get the slot list";
    for (CK_SLOT_ID slot : slotIds) {
        CK_SLOT_INFO info = {};
        if (m_manager->getSlotInfo(slot, &info) == CKR_OK) {
            remember(slot, info);
        }
    }
}

QKSUThread::~QKSUThread() = default;

void QKSUThread::run()
{
    TRACE_SCOPE(Category);
    // Nothing of an earlier run may be taken for a new event.
    setEnded(false);
    if (m_operation != WaitForSlotChange) {
        return;
    }

    for (;;) {
        if (shouldStop()) {
            setEnded(true);
            return;
        }
        CK_SLOT_ID slot = 0;
        // In polling mode a stop request comes back from pollForChange as
        // CKR_CRYPTOKI_NOT_INITIALIZED, and is handled below like a finalised module.
        CK_RV rv = m_polling ? pollForChange(&slot) : m_manager->waitForSlotEvent(&slot);
        if (rv == CKR_FUNCTION_NOT_SUPPORTED && !m_polling) {
            LOG_DEBUG << "Thread: the module cannot wait for slot events; reading the slots instead";
            m_polling = true;
            // The continue passes through shouldStop before the first poll.
            continue;
        }
        CK_SLOT_INFO after = {};
        if (rv == CKR_OK) {
            // An error reading the changed slot takes the same path as a failed wait.
            rv = m_manager->getSlotInfo(slot, &after);
        }
        if (rv == CKR_CRYPTOKI_NOT_INITIALIZED) {
            LOG_DEBUG << "Thread: the module is finalized; no more slot events";
            setEnded(true);
            return;
        }
        if (rv != CKR_OK) {
            LOG_WARN << QStringLiteral("Thread: waiting for a slot event failed (0x%1)")
                            .arg(hexCode(static_cast<quint32>(rv)));
            // Successive failures pause 250, 500, 1000, 2000, 4000, then 8000 ms each; the pause
            // starts again from 250 after a success.
            backOff();
            continue;
        }

        m_backOffMs = 0;
        publish(slot, after);
        LOG_DEBUG << QStringLiteral("Thread: slot %1 changed, status 0x%2").arg(slot).arg(status(), 0, 16);
        return;
    }
}

void QKSUThread::publish(CK_SLOT_ID slot, const CK_SLOT_INFO& now)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    // A slot the snapshot does not know counts as all zero: no token, reader bit clear.
    const CK_SLOT_INFO before = m_slotInfo.value(slot, CK_SLOT_INFO{});
    m_slotId = slot;
    m_status = eventStatus(before, now);
    // The snapshot takes the new state, so the next event of this slot is compared with this one.
    store(slot, now);
    m_hasEvent = true;
}

void QKSUThread::setEnded(bool stopped)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_hasEvent = false;
    m_stopped = stopped;
}

bool QKSUThread::knows(CK_SLOT_ID slot) const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_slotInfo.contains(slot);
}

void QKSUThread::remember(CK_SLOT_ID slot, const CK_SLOT_INFO& info)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    store(slot, info);
}

void QKSUThread::store(CK_SLOT_ID slot, const CK_SLOT_INFO& info)
{
    // m_slotOrder grows only for a slot not yet in the map, so each slot appears once, in the
    // order it was first seen.
    if (!m_slotInfo.contains(slot)) {
        m_slotOrder.append(slot);
    }
    m_slotInfo.insert(slot, info);
}

QVector<CK_SLOT_ID> QKSUThread::knownSlots() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_slotOrder;
}

CK_SLOT_ID QKSUThread::slotID() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_slotId;
}

int QKSUThread::status() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_status;
}

bool QKSUThread::hasEvent() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_hasEvent;
}

bool QKSUThread::stopped() const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_stopped;
}

CK_SLOT_INFO QKSUThread::slotInfo(CK_SLOT_ID slot) const
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_slotInfo.value(slot, CK_SLOT_INFO{});
}

CK_RV QKSUThread::pollForChange(CK_SLOT_ID* slot)
{
    for (;;) {
        // A stop request during the pause is reported as CKR_CRYPTOKI_NOT_INITIALIZED, which run
        // turns into a stopped end.
        if (!pause(PollIntervalMs)) {
            return CKR_CRYPTOKI_NOT_INITIALIZED;
        }
        QVector<CK_SLOT_ID> slotIds;
        // Any other list error is ignored, and the next round tries again after the interval.
        const CK_RV rv = m_manager->getSlotList(false, &slotIds);
        if (rv == CKR_CRYPTOKI_NOT_INITIALIZED) {
            return rv;
        }
        for (CK_SLOT_ID candidate : slotIds) {
            CK_SLOT_INFO now = {};
            if (m_manager->getSlotInfo(candidate, &now) != CKR_OK) {
                continue;
            }
            const CK_SLOT_INFO known = slotInfo(candidate);
            // Only the token-present and reader-absent bits count; other flag changes are no
            // event. A slot never seen compares against all zero, so one that appears with a token
            // counts as an insertion.
            if (tokenPresent(known) != tokenPresent(now) || readerAbsent(known) != readerAbsent(now)) {
                *slot = candidate;
                return CKR_OK;
            }
            if (!knows(candidate)) {
                // A new reader without a token is no event; remember it so it is not looked at again.
                remember(candidate, now);
            }
        }
    }
}

bool QKSUThread::shouldStop() const
{
    return isInterruptionRequested() || !m_manager->isBound();
}

bool QKSUThread::pause(int ms) const
{
    // Sleeps in 20 ms slices so a stop is noticed within one slice: 250 ms is twelve full slices
    // and one of 10 ms.
    for (int slept = 0; slept < ms; slept += PauseSliceMs) {
        if (shouldStop()) {
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(std::min(PauseSliceMs, ms - slept)));
    }
    return !shouldStop();
}

void QKSUThread::backOff()
{
    m_backOffMs = m_backOffMs == 0 ? FirstBackOffMs : std::min(m_backOffMs * 2, MaxBackOffMs);
    pause(m_backOffMs);
}
