#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>
#include <functional>

#include <p11-kit/pkcs11.h>

#include "crypto/SmartCardInfo.h"
#include "token/CardAtrReader.h"
#include "vendorabi/JavaCardApi.h"

class QJavaCardManager;
class QPKCSManager;

// Reads in one go everything the token information dialog shows about one slot's token: the token
// and slot information, the Java Card applet, the PUK and user-PIN credentials, the card's ATR with
// its smart-card registration, and the maker's card-model list. Every step is token, card or
// registry input and output, so it runs off the GUI thread; what cannot be read is left at its
// starting value and logged.
class TokenFactsReader
{
public:
    // The starting value of a result that was never asked for.
    static constexpr quint32 NotRead = 0xFFFFFFFF;

    struct Facts
    {
        CK_SLOT_ID slot = 0;
        quint32 tokenResult = NotRead;
        CK_SLOT_INFO slotInfo{};
        CK_TOKEN_INFO tokenInfo{};
        QString label;

        QString appletVersion;
        quint32 recycleResult = NotRead;
        QString recycleCount;
        quint32 secureMessagingResult = NotRead;
        bool secureMessaging = false;

        // From the PUK's credential object where the token has one, else from the token flags.
        bool hasPuk = true;
        bool pukFinalTry = false;
        bool pukLocked = false;
        bool pukCountLow = false;

        // The user PIN's credential object; -1 and an invalid date where it was not read.
        bool pinSessionFailed = false;
        // The seconds of the PIN time-out, 0 for none (PinTimeout).
        int timeout = -1;
        int triesRemaining = -1;
        int maxTries = -1;
        QDate lastChange;

        bool atrRead = false;
        QByteArray atr;
        // The first registered smart card whose ATR and mask match the card's ATR.
        bool registered = false;
        QString registeredName;
        QString cryptoProvider;

        // The maker's card models (name, "Mask" bytes in `atr`, "Model" bytes in `atrMask`).
        QVector<SmartCardInfo> cardModels;

        bool initialized() const { return (tokenInfo.flags & CKF_TOKEN_INITIALIZED) != 0; }
        // A token the module shows as blank: it has no applet facts worth reading.
        bool blank() const { return label == QLatin1String("Blank Token"); }
    };

    // Neither manager is owned; both must outlive read(). An empty ATR reader asks PC/SC.
    TokenFactsReader(QPKCSManager* manager, QJavaCardManager* javaCard, CK_SLOT_ID slot,
                     CardAtrReader::Function readAtr);

    Facts read();

    // The card model whose "Mask" selects positions of the 16-byte model field that hold the
    // characters its "Model" value spells in hexadecimal; the last such model wins. The model field's
    // own text when none matches.
    static QString modelName(const CK_TOKEN_INFO& tokenInfo, const QVector<SmartCardInfo>& cardModels);

private:
    void getAppletInfo();
    // The library answers the recycle counter and secure messaging from version 8 on.
    bool appletFactsAvailable() const;
    quint32 getRecycleCount(QString& recycleCount);
    quint32 getSecureMessage(bool& secureMessaging);
    void getPINObject();
    void readPukState();
    void readCard();
    // A buffer entry of the Java Card library: the size, then the bytes into a buffer of that size.
    quint32 readSized(const std::function<quint32(unsigned char*, JC_ULONG*)>& entry, QByteArray* bytes);

    QPKCSManager* m_manager;
    QJavaCardManager* m_javaCard;
    CardAtrReader m_cardReader;
    // NUL-terminated Latin-1, as the Java Card library takes it.
    QByteArray m_reader;
    Facts m_facts;
};
