#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QVector>
#include <memory>

#include <p11-kit/pkcs11.h>

class TokenInformation;

// What the token layer read of one reader's token, on its own thread, for the window's row and
// menu: the slot information, the card check, the token information, the PIN and PUK facts and the
// Java Card's recycle counter. A value that points into nothing the module owns, so it crosses
// threads freely.
struct TokenReading
{
    // Added to the token flags for a token whose model field ends in "C0" or "c0": such a token can be
    // initialised again. The token information model takes the flags with this bit.
    static constexpr CK_FLAGS ModelC0Flag = 0x80000000;

    CK_SLOT_ID slot = 0;
    bool slotInfoRead = false;
    CK_SLOT_INFO slotInfo = {};

    // The card in the reader as PC/SC answers: its ATR, empty when it could not be read (no card,
    // or the reader refuses a shared connection), and whether a card registered with the system
    // matches it.
    QByteArray atr;
    bool cardRegistered = false;

    bool tokenInfoRead = false;
    CK_TOKEN_INFO tokenInfo = {};
    // Refreshed from tokenInfo; null unless tokenInfoRead. Read-only once published.
    std::shared_ptr<const TokenInformation> information;

    // The Java Card's recycle counter: recycles used and the maximum.
    bool recycleCounterRead = false;
    unsigned recycleUsed = 0;
    unsigned recycleMax = 0;

    // The last two characters of the model field are "C0" or "c0" (TokenModel::endsInC0).
    bool modelEndsInC0() const;
    // The token flags, with ModelC0Flag for such a model; 0 unless tokenInfoRead.
    CK_FLAGS flagsWithModel() const;
};

Q_DECLARE_METATYPE(TokenReading)
Q_DECLARE_METATYPE(QVector<TokenReading>)
