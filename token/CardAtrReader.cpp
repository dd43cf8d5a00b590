/*
 * Reads a card's ATR through a replaceable reading function, PC/SC by default, using the reader
 * name from the slot description. check() then matches that ATR against the smart cards the system
 * lists as supported and stops at the first match. It returns the ATR with or without a match, and
 * returns early whenever reading or listing fails.
 */
#include "token/CardAtrReader.h"

#include <QVector>

#include "crypto/QOSManager.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"

CardAtrReader::CardAtrReader(Function read) : m_read(std::move(read))
{
    if (!m_read) {
        m_read = [](const QString& reader, QByteArray& atr) { return QOSManager::getSmartCardInfo(reader, atr); };
    }
}

bool CardAtrReader::readAtr(const CK_SLOT_INFO& slotInfo, QByteArray* atr) const
{
    // The fixed-size, space-padded description field is turned into the reader name.
    const QString reader =
        fromPaddedText(reinterpret_cast<const char*>(slotInfo.slotDescription), sizeof slotInfo.slotDescription);
    QByteArray answer;
    if (m_read(reader, answer) != 0) {
        // On failure *atr is left as it was.
        return false;
    }
    LOG_DEBUG << "ATR of the card (winscard) " << QString::fromLatin1(answer.toHex().toUpper());
    *atr = answer;
    return true;
}

CardAtrReader::Card CardAtrReader::check(const CK_SLOT_INFO& slotInfo) const
{
    Card card;
    card.atrRead = readAtr(slotInfo, &card.atr);
    if (!card.atrRead) {
        // No card, or the reader refuses a shared connection: nothing to check.
        return card;
    }
    QVector<SmartCardInfo> registered;
    const int result = QOSManager::enumerateSupportedSmartCards(registered);
    if (result != 0) {
        // A list read only in part could name the wrong card.
        LOG_ERROR << QStringLiteral("enumerateSupportedSmartCards error (0x%1).")
                         .arg(hexCode(static_cast<quint32>(result)));
        return card;
    }
    LOG_DEBUG << QStringLiteral("It was found %1 smartcards in registry.").arg(registered.size());
    // The first candidate that matches wins, so list order decides between overlapping masks.
    for (const SmartCardInfo& candidate : qAsConst(registered)) {
        if (matchAtr(card.atr, candidate.atrMask, candidate.atr)) {
            card.registered = true;
            card.registeredCard = candidate;
            return card;
        }
    }
    return card;
}
