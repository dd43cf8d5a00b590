#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVector>
#include <mutex>
#include <string>

#include "crypto/TokenCertificateLookup.h"
#include "token/QPKCS.h"
#include "token/SessionLocks.h"

class QACertificate;
class QCertificate;
class QDigitalID;
class QSystemACertificate;
class QSystemCertificate;

// The program's one object for talking to tokens: slots, tokens and sessions over the module
// binding. Every operation returns the module's CK_RV unchanged unless its comment says otherwise.
// Safe to call from several threads: the module is initialised with OS locking, operations that take
// several calls on one session hold that session's lock, and the certificate cache has its own lock.
class QPKCSManager : public QPKCS, public TokenCertificateLookup
{
    Q_OBJECT

public:
    // Every session the program opens is a read/write serial session.
    static constexpr CK_FLAGS SessionFlags = CKF_SERIAL_SESSION | CKF_RW_SESSION;

    QPKCSManager();
    // The owner calls finalize first.
    ~QPKCSManager() override;

    // --- slots and tokens -----------------------------------------------------------------------
    quint32 getInfo(CK_INFO* out);
    // Appends the module's slot ids to `out` (never cleared); nothing is appended on failure. A slot
    // list that grows between the count and the fill is asked for again.
    quint32 getSlotList(bool tokenPresent, QVector<CK_SLOT_ID>* out);
    quint32 getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* out);
    // A token the module does not recognise comes back as the "Unknown Token" record with result 0.
    quint32 getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* out);
    // True for the record getTokenInfo gives for a token the module does not recognise.
    static bool isUnknownTokenRecord(const CK_TOKEN_INFO& info);
    quint32 getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* out);

    // --- sessions -------------------------------------------------------------------------------
    quint32 openSession(CK_SLOT_ID slot, CK_SESSION_HANDLE* out);
    // Waits for a composite operation on the session (lockSession) to end.
    quint32 closeSession(CK_SESSION_HANDLE session);
    quint32 closeAllSessions(CK_SLOT_ID slot);
    quint32 getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO* out);
    // The session's slot in `slot` on success; on failure the CK_RV and `slot` untouched, so a
    // closed session is never mistaken for one on slot 0.
    quint32 sessionSlotID(CK_SESSION_HANDLE session, CK_SLOT_ID* slot);

    // --- log-in ---------------------------------------------------------------------------------
    // 0 when the session's state shows this user type logged in, 1 when not, or the CK_RV of the
    // session query. Callers take every non-zero result as "not logged in".
    quint32 loggedIn(CK_SESSION_HANDLE session, CK_USER_TYPE userType);
    // The PIN goes to the module as UTF-8 and is never logged.
    quint32 login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, const QString& pin);
    quint32 logout(CK_SESSION_HANDLE session);

    // --- PINs and token initialisation (QPKCSManagerPins.cpp) -----------------------------------
    // PINs, PUKs and labels go to the module as UTF-8; PINs are never logged and their bytes are
    // cleared after the call.
    //
    // Changes the PIN of userType in a session of its own: log-in with the old PIN, C_SetPIN only
    // when that log-in succeeds or reports the transport PIN (CKR_PIN_EXPIRED). 0 or the CK_RV of the
    // first step that failed.
    quint32 setPIN(CK_SLOT_ID slot, CK_USER_TYPE userType, const QString& oldPin, const QString& newPin);
    // C_SetPIN for whoever is logged in on the session (the user when nobody is).
    quint32 setPINOnSession(CK_SESSION_HANDLE session, const QString& oldPin, const QString& newPin);
    // C_InitPIN; the session must be logged in as security officer.
    quint32 initPIN(CK_SESSION_HANDLE session, const QString& pin);
    // C_InitToken with the label as its 32-byte field; on success the slot's certificates are cached
    // again.
    quint32 initToken(CK_SLOT_ID slot, const QString& soPin, const QString& label);
    // initToken, then initUserPIN.
    quint32 initTokenWithUserPIN(CK_SLOT_ID slot, const QString& soPin, const QString& label,
                                 const QString& userPin);
    // Sets the user PIN through a security-officer log-in in a session of its own (which also
    // unlocks a blocked user PIN): the CK_RV of opening the session or of the log-in when either
    // failed, else that of C_InitPIN. The session is closed on every path.
    quint32 initUserPIN(CK_SLOT_ID slot, const QString& soPin, const QString& userPin);
    // The label's UTF-8 bytes blank-padded to 32; a longer label is cut at the last whole character
    // that fits.
    static QByteArray tokenLabelField(const QString& label);
    // Holds the slot: openSession on it from any other thread waits until the guard goes. C_InitToken
    // fails while any session is open on the token, so whoever initialises a token holds its slot
    // from closeAllSessions to the end of initTokenWithUserPIN (both also take it themselves).
    SessionLocks::Guard lockSlot(CK_SLOT_ID slot);

    // --- keys: import, generation and signing (QPKCSManagerKeys.cpp) ----------------------------
    // The session is logged in as the user. Certificates and keys get CKA_ID = QCertificate::PKCS11ID;
    // labels are UTF-8, by default "<subject> - <issuer>".
    //
    // Stores the certificate, first its carried CA certificates (last one first) when importCA.
    // AlreadyExists when it is on the token: its label, CKA_ID and CKA_SUBJECT are then rewritten, as
    // far as the module lets them change. A certificate whose private key the token holds under
    // another CKA_ID (a key another program made) keeps or gets that key's CKA_ID instead, so that
    // the two stay paired.
    quint32 importCertificate(CK_SESSION_HANDLE session, QCertificate* certificate, const QString& label,
                              bool importCA, bool refreshCache, CK_OBJECT_HANDLE* out);
    // The certificate issued for a key pair on the token that the caller then gives SHA-1 of the
    // modulus (with every other certificate of that pair): a new object is stored under that
    // identifier at once, so that no later write of it is needed. One already on the token is
    // AlreadyExists, with the identifier importCertificate gives it, since the keys then stay.
    quint32 importIssuedCertificate(CK_SESSION_HANDLE session, QCertificate* certificate, const QString& label,
                                    CK_OBJECT_HANDLE* out);
    // Every X.509 certificate on the token whose public key has this RSA modulus: the certificates
    // of that key pair, whatever identifier they carry. 0, or the CK_RV of the search or of a read.
    quint32 findKeyPairCertificates(CK_SESSION_HANDLE session, const QByteArray& modulus,
                                    QVector<CK_OBJECT_HANDLE>* out);
    // Labelled by its friendly name, holder entity, holder base-certificate serial or "User"; the
    // label argument is not used. AlreadyExists, changing nothing, when it is on the token.
    quint32 importAttrCertificate(CK_SESSION_HANDLE session, QACertificate* attributeCertificate,
                                  const QString& label, bool refreshCache, CK_OBJECT_HANDLE* out);
    // Certificate (and CA certificates) and a non-extractable private key; no public-key object.
    // KeyTooSmall below 768 bits, KeyTooLarge above 2048: nothing is stored. When the token holds
    // the private key already, the certificate is stored, the key takes the digital ID's label,
    // identifier and subject, and the result is PrivateKeyExistsNotImported.
    quint32 importDigitalID(CK_SESSION_HANDLE session, QDigitalID* digitalID, const QString& label,
                            bool importCA);
    // An RSA key pair on the token; the private key is sensitive and not extractable.
    quint32 generateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_TYPE mechanism, const QString& label,
                            const QString& subject, CK_ULONG modulusBits, CK_OBJECT_HANDLE* publicKey,
                            CK_OBJECT_HANDLE* privateKey);
    // The Base64 modulus of a key pair that generateKeyPair made with this subject and that no
    // certificate has been bound to since (binding replaces the keys' subject); empty when the
    // token holds none.
    QByteArray findUnboundKeyPair(CK_SESSION_HANDLE session, const QString& subject);
    // The one token key with this Base64 modulus; 0 when none, several, or the search fails.
    CK_OBJECT_HANDLE getPrivateKey(CK_SESSION_HANDLE session, const QByteArray& modulusBase64);
    CK_OBJECT_HANDLE getPublicKey(CK_SESSION_HANDLE session, const QByteArray& modulusBase64);
    // The slot lists the mechanism and offers every bit of requiredFlags for it (none when 0).
    bool IsMechanismSupported(CK_SLOT_ID slot, CK_MECHANISM_TYPE mechanism, CK_FLAGS requiredFlags);
    // The digest, or empty on any failure.
    std::string Digest(CK_SESSION_HANDLE session, CK_MECHANISM_TYPE mechanism, const std::string& data,
                       const std::string& parameter);
    // The signature, or empty on any failure. CKM_SHA1_RSA_PKCS on a token that only signs raw
    // PKCS#1 is done as a SHA-1 digest on the token and CKM_RSA_PKCS over its DigestInfo.
    std::string sign(CK_SESSION_HANDLE session, CK_SLOT_ID slot, CK_OBJECT_HANDLE key,
                     const std::string& data, CK_MECHANISM_TYPE mechanism, const std::string& parameter);
    // One C_Sign call.
    quint32 signOnce(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLength, CK_BYTE_PTR signature,
                     CK_ULONG_PTR signatureLength);

    // --- slot events ----------------------------------------------------------------------------
    // Blocks until the module reports an event; only the slot-event thread calls it.
    quint32 waitForSlotEvent(CK_SLOT_ID* slot);
    // GUI thread only: tells every receiver about one slot event.
    void notifySlotsChanged(CK_ULONG slotID, int status);

    // How often getSlotList asks again when readers keep appearing between its two calls.
    static constexpr int SlotListAttempts = 3;

    // --- objects and attributes (QPKCSManagerObjects.cpp) ---------------------------------------
    // Composite operations (a search, a two-call read) hold the session's lock, so threads that share
    // a session take turns. A caller that chains several of them holds lockSession itself.
    SessionLocks::Guard lockSession(CK_SESSION_HANDLE session);
    static constexpr CK_ULONG FindBatchSize = 256;

    // Appends every match to `out` (never cleared), up to FindBatchSize handles per C_FindObjects. 1
    // when the search cannot start, else the CK_RV of the last C_FindObjects (0 on a normal end).
    // `moduleResult`, when given, gets the module's own code: C_FindObjectsInit's when the search
    // cannot start, else that of the last C_FindObjects.
    quint32 findObjects(CK_SESSION_HANDLE session, CK_ATTRIBUTE* templ, CK_ULONG count,
                        QVector<CK_OBJECT_HANDLE>* out, CK_RV* moduleResult = nullptr);
    // Token objects of the class; with publicOnly only those with CKA_PRIVATE false.
    quint32 findObjectsByClass(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass, bool publicOnly,
                               QVector<CK_OBJECT_HANDLE>* out, CK_RV* moduleResult = nullptr);
    // The credential objects (one PIN or PUK each) with this number (CKA_AUTH_ID), as findObjects.
    quint32 findCredentialObjects(CK_SESSION_HANDLE session, CK_ULONG credentialId,
                                  QVector<CK_OBJECT_HANDLE>* out);
    // One attribute as a typed value: CK_ULONG for the number types, bool for the flag types, the raw
    // bytes for every other type; an empty value is an empty QByteArray whatever the type. On failure
    // the CK_RV and `out` untouched.
    quint32 getAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type,
                              QVariant* out);
    // The caller's template as it is: the caller sets buffers and lengths and reads the lengths back.
    quint32 getAttributeTemplate(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* templ,
                                 CK_ULONG count);
    // CKR_HOST_MEMORY comes back as CKR_DEVICE_MEMORY. A change of CKA_LABEL or CKA_VALUE refreshes the
    // certificate cache of the session's slot once.
    quint32 setAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* templ,
                              CK_ULONG count);
    // On success the certificate cache of the session's slot is read again.
    quint32 destroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
    // The first private key with the certificate's CKA_ID; 0 when none or on any failure.
    CK_OBJECT_HANDLE findCertificateKey(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE certificate);
    // The first certificate with the key's CKA_ID (and its CKA_SUBJECT when the key has one); 0 when
    // none or on any failure.
    CK_OBJECT_HANDLE findKeyCerificate(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key);
    // The object of the class whose CKA_VALUE has this SHA-1 digest: 0 with its handle in `found`,
    // else 1 with `found` 0.
    quint32 findCertificateObject(const QByteArray& sha1, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE* found,
                                  CK_OBJECT_CLASS objectClass);

    // --- token-certificate cache (QPKCSManagerCache.cpp) ----------------------------------------
    // Records are shared: a holder keeps its record alive across refreshes, and nobody changes a record
    // once the cache has published it. Treat them as untrusted: any inserted token can put them there.
    using CachedCertificate = QSharedPointer<QSystemCertificate>;

    // Updates the slot's records for a SlotEventStatus: 0x20 drops them, 0x10 and 0x40 read the token's
    // public certificates again in place of them. `tokenInfo`, when given, is used instead of reading
    // the token information. Always 0.
    quint32 cacheCertificates(CK_SLOT_ID slot, int status, const CK_TOKEN_INFO* tokenInfo = nullptr);
    // The first record whose SHA-1 digest is `sha1`, or null (the store services' lookup).
    CachedCertificate findCertificate(QByteArray sha1) override;
    // Appends the cached issuer of `certificate`, its issuer and so on, up to a self-signed one, each
    // certificate once.
    void findCACertificate(const QSystemCertificate* certificate, QList<CachedCertificate>* chain) const;
    // Appends the first cached certificate whose key verifies the attribute certificate's signature,
    // unless the list already holds that certificate.
    void findCACertificateOfACertificate(const QSystemACertificate* attributeCertificate,
                                         QList<CachedCertificate>* issuers) const;
    // The records in cache order (by slot, then in the order the token listed them).
    QList<CachedCertificate> cachedCertificates() const;
    // The records of the token in the slot, in the order the token listed them.
    QList<CachedCertificate> cachedCertificates(CK_SLOT_ID slot) const;
    // Destroys the certificate and the objects that share its CKA_ID (and CKA_SUBJECT), unless another
    // certificate has that CKA_ID too (whatever its subject): the keys are then its as well. 0, or the
    // CK_RV of the last destruction that failed.
    quint32 deleteCertificate(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE certificate);

    // --- token dump (TokenDump.cpp) -------------------------------------------------------------
    // Writes every object the session can see into `filePath`, never the key material of private and
    // secret keys. The file is replaced only by a complete dump: 0, FileAccess when it cannot be
    // written, or the CK_RV of a search that failed.
    // `fileError` (when given) receives the system's error number of a file that could not be written.
    quint32 dumpTokenObjects(CK_SESSION_HANDLE session, const QString& filePath, int* fileError = nullptr);
    static QString getMechanismName(CK_MECHANISM_TYPE mechanism);

signals:
    void slotsChanged(CK_ULONG slotID, int status);

private:
    static CK_TOKEN_INFO unknownTokenRecord();
    // Reads the certificates of the session's slot again after a change.
    void refreshSessionSlot(CK_SESSION_HANDLE session);
    // The CKA_ID an import gives a certificate.
    enum class IdRule
    {
        // pairedCertificateId, whether the certificate is new or found.
        PairWithHeldKey,
        // PKCS11ID (SHA-1 of the modulus): for a caller that gives the key that identifier too.
        OwnKey,
        // A new certificate OwnKey, one found PairWithHeldKey: the caller moves the keys to SHA-1
        // of the modulus only after a new certificate.
        OwnKeyWhenNew,
    };
    // importCertificate that adds to `created` each certificate object it makes, its CA
    // certificates first, so that the caller can take back what one import stored; each carried
    // CA certificate takes the same rule.
    quint32 importCertificate(CK_SESSION_HANDLE session, QCertificate* certificate, const QString& label,
                              bool importCA, bool refreshCache, CK_OBJECT_HANDLE* out,
                              QVector<CK_OBJECT_HANDLE>* created, IdRule rule);
    // The CKA_ID a certificate gets: that of its private key on the token when the key carries
    // another one than SHA-1 of the modulus (the certificate's own, `existing`, when it pairs with
    // one of several such keys already), else SHA-1 of the modulus.
    QByteArray pairedCertificateId(CK_SESSION_HANDLE session, const QCertificate& certificate,
                                   CK_OBJECT_HANDLE existing);
    CK_OBJECT_HANDLE findKeyByModulus(CK_SESSION_HANDLE session, const QByteArray& modulusBase64,
                                      CK_OBJECT_CLASS keyClass);
    SessionLocks m_sessionLocks;
    // Keyed by slot id: the same recursive, self-cleaning table as the session locks.
    SessionLocks m_slotLocks;

    // A standard mutex, so that race checkers see the cache's locking.
    mutable std::mutex m_cacheMutex;
    QList<CachedCertificate> m_certificates;
    // The first record of each digest, in cache order.
    QHash<QByteArray, CachedCertificate> m_byDigest;
};
