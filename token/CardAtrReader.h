#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include <p11-kit/pkcs11.h>

#include "crypto/SmartCardInfo.h"

// Reads the answer to reset (ATR) of the card in a slot's reader and looks for the smart card
// registered with the system that matches it. Every call is card or registry input and output, so
// it runs off the GUI thread. A plain value: copies share nothing but the reading function.
class CardAtrReader
{
public:
    // Reads the ATR of the card in the named reader: 0 and the ATR, or non-zero.
    using Function = std::function<int(const QString& reader, QByteArray& atr)>;

    struct Card
    {
        // Empty when the ATR could not be read (no card, or the reader refuses a shared connection).
        bool atrRead = false;
        QByteArray atr;
        // The first registered smart card whose ATR and mask match the card's ATR.
        bool registered = false;
        SmartCardInfo registeredCard;
    };

    // An empty function asks PC/SC.
    explicit CardAtrReader(Function read = Function());

    // The reader is the one the slot information names (its description).
    bool readAtr(const CK_SLOT_INFO& slotInfo, QByteArray* atr) const;
    // The ATR, and the registered card that matches it where the ATR could be read.
    Card check(const CK_SLOT_INFO& slotInfo) const;

private:
    Function m_read;
};
