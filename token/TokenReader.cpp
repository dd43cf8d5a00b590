#include "token/TokenReader.h"

#include <memory>

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QJavaCardManager.h"
#include "token/QKSUThread.h"
#include "token/QPKCSManager.h"
#include "token/TokenInformation.h"

namespace {

constexpr int Category = ModeExpert;

} // namespace

TokenReader::TokenReader(QPKCSManager* manager, QJavaCardManager* javaCardManager, QKSUThread* watcher)
    : m_manager(manager), m_javaCardManager(javaCardManager), m_watcher(watcher)
{
}

void TokenReader::setAtrReader(CardAtrReader::Function reader)
{
    std::lock_guard<std::mutex> lock(m_atrMutex);
    m_readAtr = std::move(reader);
}

CardAtrReader::Function TokenReader::atrReader() const
{
    std::lock_guard<std::mutex> lock(m_atrMutex);
    return m_readAtr;
}

void TokenReader::takeWatcherRun()
{
    TRACE_SCOPE(Category);
    // finished() comes just before the thread's very end; it must be over before it can start again.
    m_watcher->wait();
    if (!m_watcher->hasEvent()) {
        // The module went away, or the watcher was asked to stop: there is no event, and replaying the
        // last one would end every dialog that listens for events.
        LOG_DEBUG << "The slot-event watcher has stopped.";
        return;
    }
    const CK_SLOT_ID slot = m_watcher->slotID();
    const int status = m_watcher->status();
    const CK_SLOT_INFO slotInfo = m_watcher->slotInfo(slot);
    // The next event is waited for while this one is read.
    if (!m_stopping) {
        m_watcher->start(QThread::InheritPriority);
    }
    emit eventRead(handleEvent(slot, status, slotInfo));
}

SlotEvent TokenReader::handleEvent(CK_SLOT_ID slot, int status, const CK_SLOT_INFO& slotInfo)
{
    SlotEvent event;
    event.slot = slot;
    event.status = status;
    event.slotInfo = slotInfo;
    if ((status & SlotTokenRemoved) != 0) {
        m_manager->cacheCertificates(slot, status);
        return event;
    }
    if (!event.hasReading()) {
        return event;
    }
    event.reading = read(slot, &slotInfo);
    if (!event.reading.tokenInfoRead) {
        // The token's certificates are read even when its information cannot be.
        m_manager->cacheCertificates(slot, status);
    }
    if ((status & SlotTokenInserted) != 0 && !event.reading.atr.isEmpty()) {
        LOG_DEBUG << "ATR = " << QString::fromLatin1(event.reading.atr.toHex());
    }
    return event;
}

void TokenReader::readTokens(int request, const QVector<CK_SLOT_ID>& slotIds)
{
    TRACE_SCOPE(Category);
    QVector<TokenReading> readings;
    readings.reserve(slotIds.size());
    for (CK_SLOT_ID slot : slotIds) {
        readings.append(read(slot, nullptr));
    }
    emit tokensRead(request, readings);
}

TokenReading TokenReader::read(CK_SLOT_ID slot, const CK_SLOT_INFO* known)
{
    TRACE_SCOPE(Category);
    TokenReading reading;
    reading.slot = slot;
    if (known != nullptr) {
        reading.slotInfo = *known;
        reading.slotInfoRead = true;
    } else {
        const quint32 result = m_manager->getSlotInfo(slot, &reading.slotInfo);
        reading.slotInfoRead = result == CKR_OK;
        if (!reading.slotInfoRead) {
            LOG_DEBUG << "Slot information returned an error. Error = " << result;
        }
    }
    if (reading.slotInfoRead) {
        checkCard(reading);
    }

    if (m_manager->getTokenInfo(slot, &reading.tokenInfo) != CKR_OK) {
        // Left to be read at the next event or page rebuild.
        reading.tokenInfo = {};
        return reading;
    }
    reading.tokenInfoRead = true;
    m_manager->cacheCertificates(slot, SlotTokenPresent, &reading.tokenInfo);
    const CK_FLAGS flags = reading.flagsWithModel();
    auto information = std::make_shared<TokenInformation>(m_manager, m_javaCardManager, slot, static_cast<int>(flags));
    information->Refresh(slot, reading.tokenInfo);
    if (flags != 0 && reading.slotInfoRead) {
        readRecycleCounter(reading, *information);
    }
    reading.information = std::move(information);
    return reading;
}

void TokenReader::checkCard(TokenReading& reading)
{
    const CardAtrReader::Card card = CardAtrReader(atrReader()).check(reading.slotInfo);
    reading.atr = card.atr;
    reading.cardRegistered = card.registered;
}

void TokenReader::readRecycleCounter(TokenReading& reading, const TokenInformation& information)
{
    unsigned char counter[256] = {};
    JC_ULONG length = sizeof counter;
    // Only the library is asked: the slot information is at hand.
    reading.recycleCounterRead =
        information.GetAppletInfo(reading.slotInfo, JC_APPLET_RECYCLE_COUNTER, counter, &length) == 0 &&
        length >= 2;
    if (reading.recycleCounterRead) {
        reading.recycleUsed = counter[0];
        reading.recycleMax = counter[1];
    }
}
