#include "token/QKSUThread.h"

#include <algorithm>

#include "app/AppResult.h"
#include "app/LogMessage.h"
#include "app/TraceScope.h"
#include "middleware/p11/VendorP11.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"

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
    TRACE_SCOPE(Category, "QKSUThread", "QKSUThread");
    LOG_DEBUG << "Thread: Initialize the thread";
    if (m_operation != WaitForSlotChange) {
        return;
    }
    LOG_DEBUG << "Thread: Operation 'WAIT_FOR_SLOT_CHANGE'";
    QVector<CK_SLOT_ID> slotIds;
    if (m_manager->getSlotList(false, &slotIds) != CKR_OK) {
        return;
    }
    LOG_DEBUG << "Thread: Get the slot list";
    for (CK_SLOT_ID slot : slotIds) {
        CK_SLOT_INFO info = {};
        if (m_manager->getSlotInfo(slot, &info) == CKR_OK) {
            m_slotInfo.insert(slot, info);
        }
    }
}

QKSUThread::~QKSUThread() = default;

void QKSUThread::run()
{
    TRACE_SCOPE(Category, "run", "QKSUThread");
    // Nothing of an earlier run may be taken for a new event.
    m_hasEvent = false;
    m_stopped = false;
    if (m_operation != WaitForSlotChange) {
        return;
    }

    for (;;) {
        if (shouldStop()) {
            m_stopped = true;
            return;
        }
        CK_SLOT_ID slot = 0;
        CK_RV rv = m_polling ? pollForChange(&slot) : m_manager->waitForSlotEvent(&slot);
        if (rv == CKR_FUNCTION_NOT_SUPPORTED && !m_polling) {
            LOG_DEBUG << "Thread: the module cannot wait for slot events; reading the slots instead";
            m_polling = true;
            continue;
        }
        CK_SLOT_INFO after = {};
        if (rv == CKR_OK) {
            rv = m_manager->getSlotInfo(slot, &after);
        }
        if (rv == CKR_CRYPTOKI_NOT_INITIALIZED) {
            LOG_DEBUG << "Thread: the module is finalized; no more slot events";
            m_stopped = true;
            return;
        }
        if (rv != CKR_OK) {
            LOG_WARN << QStringLiteral("Thread: waiting for a slot event failed (0x%1)")
                            .arg(hexCode(static_cast<quint32>(rv)));
            backOff();
            continue;
        }

        m_backOffMs = 0;
        const CK_SLOT_INFO before = m_slotInfo.value(slot, CK_SLOT_INFO{});
        m_slotId = slot;
        m_status = eventStatus(before, after);
        m_slotInfo.insert(slot, after);
        m_hasEvent = true;
        LOG_DEBUG << QStringLiteral("Thread: slot %1 changed, status 0x%2").arg(slot).arg(m_status, 0, 16);
        return;
    }
}

CK_RV QKSUThread::pollForChange(CK_SLOT_ID* slot)
{
    for (;;) {
        if (!pause(PollIntervalMs)) {
            return CKR_CRYPTOKI_NOT_INITIALIZED;
        }
        QVector<CK_SLOT_ID> slotIds;
        const CK_RV rv = m_manager->getSlotList(false, &slotIds);
        if (rv == CKR_CRYPTOKI_NOT_INITIALIZED) {
            return rv;
        }
        for (CK_SLOT_ID candidate : slotIds) {
            CK_SLOT_INFO now = {};
            if (m_manager->getSlotInfo(candidate, &now) != CKR_OK) {
                continue;
            }
            const CK_SLOT_INFO known = m_slotInfo.value(candidate, CK_SLOT_INFO{});
            if (tokenPresent(known) != tokenPresent(now) || readerAbsent(known) != readerAbsent(now)) {
                *slot = candidate;
                return CKR_OK;
            }
            if (!m_slotInfo.contains(candidate)) {
                // A new reader without a token is no event; remember it so it is not looked at again.
                m_slotInfo.insert(candidate, now);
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
