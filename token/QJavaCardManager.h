#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <p11-kit/pkcs11.h>

#include "token/QJavaCardWrapper.h"

// The Java Card operations the rest of the program uses, over the library binding. Every operation
// returns the library's result or one of the program's own codes; 0 is success.
class QJavaCardManager : public QJavaCardWrapper
{
    Q_OBJECT

public:
    QJavaCardManager();
    ~QJavaCardManager() override;

    // The reader name every caller passes: the slot description, trimmed, as NUL-terminated Latin-1
    // (QByteArray keeps the terminating NUL behind data()).
    static QByteArray readerName(const CK_SLOT_INFO& slotInfo);

    quint32 getAppletInfo(char* reader, unsigned int kind, unsigned char* buffer, JC_ULONG* length);
    quint32 getCardInfo(char* reader, unsigned char* buffer, JC_ULONG* length);
    // The card key (CPLC) bytes.
    quint32 getCardKey(char* reader, unsigned char* buffer, JC_ULONG* length);
    // "Used %1 / Maximum %2" (the maximum shown one lower, as the card counts it) while recycles are
    // left; `text` stays as it was once they are used up. InvalidFormat when the library hands back
    // fewer than two bytes.
    quint32 getRecyleCount(char* reader, QString* text);
    // Enabled when flag 21 or 22 of the card's secure-messaging BIT STRING is set. The data comes
    // from the library by address: InvalidFormat, and `enabled` untouched, when it is missing or its
    // DER length runs past the size the library gave.
    quint32 getSecureMessaging(char* reader, bool* enabled);
    quint32 get_VersionJavaCard() const;
    quint32 isAJavaCard(char* reader, int* isJavaCard, int* cardInitialised);
    // Recycles the token: libraries of version 5 or older cannot, NotSupported without a call.
    quint32 recycleToken(char* reader);

    // The secure-messaging flags the program looks at, counted from the first value bit.
    static constexpr int SecureMessagingFlagA = 21;
    static constexpr int SecureMessagingFlagB = 22;
    // Recycling needs a library above this version.
    static constexpr quint32 LastVersionWithoutRecycling = 5;
};
