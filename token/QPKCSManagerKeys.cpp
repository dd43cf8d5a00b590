// The operations that put certificates and keys on a token and use its keys: imports, key-pair
// generation, the search for a key by modulus, digests and signatures.
#include "token/QPKCSManager.h"

#include <QCoreApplication>
#include <algorithm>
#include <deque>
#include <openssl/crypto.h>
#include <vector>

#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "crypto/QPrivateKey.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/SlotEventStatus.h"

namespace {

constexpr int Category = ModeExpert;

// Imported keys must fit the tokens' key sizes.
constexpr int SmallestImportedKey = 768;
// importDigitalID accepts keys from SmallestImportedKey to LargestImportedKey bits, both ends
// included: a 768-bit or a 2048-bit key passes, while 512 gives KeyTooSmall and 4096 gives
// KeyTooLarge, before anything is written to the token.
constexpr int LargestImportedKey = 2048;

// The DER header of a PKCS#1 DigestInfo for SHA-1; the 20 digest bytes follow it.
const unsigned char Sha1DigestInfoPrefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                              0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
// sign() accepts only a digest of exactly this many bytes. The 15 prefix bytes plus 20 digest
// bytes give the 35-byte DigestInfo it signs with CKM_RSA_PKCS.
constexpr int Sha1Length = 20;

// Stores the code in the scope's result and returns the same code, so each traced exit reports
// exactly what the method returns.
quint32 recorded(TraceScope& scope, CK_RV rv)
{
    scope.result = static_cast<int>(rv);
    return static_cast<quint32>(rv);
}

// A template with the values it points at. Every value is owned here and wiped when the template
// goes, so key components handed over by move leave no copy behind.
class Template
{
public:
    Template() = default;
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;
    // A value added as a copy of a caller's QByteArray shares that caller's buffer through Qt's
    // implicit sharing and is left alone. Only buffers this template alone holds are cleansed.
    ~Template()
    {
        for (QByteArray& value : m_values) {
            if (value.isEmpty() || !value.isDetached()) {
                continue; // shared with a caller: not ours to wipe
            }
            OPENSSL_cleanse(value.data(), static_cast<size_t>(value.size()));
        }
    }

    // The value is taken by value and moved into the deque before its pointer is taken. An empty
    // value still gives a zero-length attribute, because constData() of a QByteArray is never
    // null.
    void add(CK_ATTRIBUTE_TYPE type, QByteArray value)
    {
        m_values.push_back(std::move(value));
        const QByteArray& kept = m_values.back();
        m_attributes.push_back(
            {type, const_cast<char*>(kept.constData()), static_cast<CK_ULONG>(kept.size())});
    }
    // One byte holding CK_TRUE or CK_FALSE, which is the size of a CK_BBOOL attribute.
    void addBool(CK_ATTRIBUTE_TYPE type, bool value)
    {
        add(type, QByteArray(1, static_cast<char>(value ? CK_TRUE : CK_FALSE)));
    }
    // Copies the native bytes of a CK_ULONG, sizeof(CK_ULONG) of them, for class, type and
    // bit-count attributes.
    void addNumber(CK_ATTRIBUTE_TYPE type, CK_ULONG value)
    {
        add(type, QByteArray(reinterpret_cast<const char*>(&value), sizeof(value)));
    }

    // The attribute vector can reallocate on a later add(), so this pointer must be taken only
    // after the last add.
    CK_ATTRIBUTE* data() { return m_attributes.data(); }
    CK_ULONG count() const { return static_cast<CK_ULONG>(m_attributes.size()); }

private:
    // A deque never moves what it holds, so the attribute pointers stay valid.
    std::deque<QByteArray> m_values;
    std::vector<CK_ATTRIBUTE> m_attributes;
};

// Builds "subject label - issuer common name". For example, subject label "Signer" and issuer
// common name "Example CA" give "Signer - Example CA".
QString defaultLabel(const QCertificate& certificate)
{
    return QStringLiteral("%1 - %2").arg(certificate.subjectLabel(), certificate.issuerCommonName());
}

// Gives an object found on the token the names of what is being imported.
void rewriteNames(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                  const QByteArray& label, const QByteArray& id, const QByteArray& subject)
{
    Template update;
    update.add(CKA_LABEL, label);
    update.add(CKA_ID, id);
    update.add(CKA_SUBJECT, subject);
    // Only a read-only refusal triggers the one-by-one retry. Any other error from the
    // three-attribute update is ignored, and the names then stay as they were.
    if (manager.setAttributeValue(session, object, update.data(), update.count()) == CKR_ATTRIBUTE_READ_ONLY) {
        // A module that keeps to the standard holds a certificate's subject read-only and refuses
        // the whole template: the label and the identifier are still rewritten.
        for (CK_ULONG i = 0; i < update.count(); ++i) {
            // The result of each single-attribute call is ignored, so the one read-only attribute
            // fails alone and the others still change.
            manager.setAttributeValue(session, object, update.data() + i, 1);
        }
    }
}

// The length is given explicitly, so embedded zero bytes of a binary digest are kept.
QByteArray toBytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

} // namespace

// If the session's slot cannot be found, the cache is left as it is. Otherwise the slot is re-read
// as a present token.
void QPKCSManager::refreshSessionSlot(CK_SESSION_HANDLE session)
{
    CK_SLOT_ID slot = 0;
    if (sessionSlotID(session, &slot) == CKR_OK) {
        cacheCertificates(slot, SlotTokenPresent);
    }
}

// Forwards with no created list and IdRule::PairWithHeldKey, so the certificate's identifier
// follows a private key already on the token whenever one matches its modulus.
quint32 QPKCSManager::importCertificate(CK_SESSION_HANDLE session, QCertificate* certificate,
                                        const QString& label, bool importCA, bool refreshCache,
                                        CK_OBJECT_HANDLE* out)
{
    return importCertificate(session, certificate, label, importCA, refreshCache, out, nullptr,
                             IdRule::PairWithHeldKey);
}

// Imports no CA chain and refreshes the cache. IdRule::OwnKeyWhenNew gives a new certificate its
// own PKCS11ID, and pairs the identifier with a held key only when the certificate is already on
// the token.
quint32 QPKCSManager::importIssuedCertificate(CK_SESSION_HANDLE session, QCertificate* certificate,
                                              const QString& label, CK_OBJECT_HANDLE* out)
{
    return importCertificate(session, certificate, label, false, true, out, nullptr, IdRule::OwnKeyWhenNew);
}

// Appends to out without clearing it. On a read error the error code is returned, and handles
// matched before that error stay in out.
quint32 QPKCSManager::findKeyPairCertificates(CK_SESSION_HANDLE session, const QByteArray& modulus,
                                              QVector<CK_OBJECT_HANDLE>* out)
{
    TRACE_SCOPE(Category);
    if (modulus.isEmpty()) {
        return recorded(scope, CKR_OK); // a certificate without a modulus would match
    }
    Template search;
    search.addBool(CKA_TOKEN, true);
    search.addNumber(CKA_CLASS, CKO_CERTIFICATE);
    search.addNumber(CKA_CERTIFICATE_TYPE, CKC_X_509);
    QVector<CK_OBJECT_HANDLE> certificates;
    const quint32 rv = findObjects(session, search.data(), search.count(), &certificates);
    if (rv != CKR_OK) {
        return recorded(scope, rv);
    }
    for (const CK_OBJECT_HANDLE handle : certificates) {
        QVariant value;
        const quint32 read = getAttributeValue(session, handle, CKA_VALUE, &value);
        // A single unreadable certificate value ends the whole search with that code, rather than
        // being skipped like a value that fails to open.
        if (read != CKR_OK) {
            return recorded(scope, read);
        }
        // A value that is no certificate has no key of any pair.
        QCertificate certificate;
        if (certificate.open(value.toByteArray(), 16) == 0 && certificate.modulus() == modulus) {
            out->append(handle);
        }
    }
    return recorded(scope, CKR_OK);
}

// The identifier is chosen in this order. With no modulus, no key search or no key identifiers,
// the computed PKCS11ID is used. If a key already has the computed identifier, that is used. Next
// comes the existing object's identifier if some key has it. Last comes the first key's
// identifier. Example: the computed identifier is A, the keys have B and C, and the existing
// object has C, so C is returned; with no existing object, B is returned.
QByteArray QPKCSManager::pairedCertificateId(CK_SESSION_HANDLE session, const QCertificate& certificate,
                                             CK_OBJECT_HANDLE existing)
{
    const QByteArray computed = certificate.PKCS11ID();
    const QByteArray modulus = certificate.modulus();
    if (modulus.isEmpty()) {
        return computed;
    }
    Template search;
    search.addNumber(CKA_CLASS, CKO_PRIVATE_KEY);
    search.add(CKA_MODULUS, modulus);
    QVector<CK_OBJECT_HANDLE> keys;
    if (findObjects(session, search.data(), search.count(), &keys) != CKR_OK) {
        return computed;
    }
    QVector<QByteArray> keyIds;
    for (CK_OBJECT_HANDLE key : keys) {
        QVariant id;
        // Keys whose identifier cannot be read, or is empty, add nothing to keyIds.
        if (getAttributeValue(session, key, CKA_ID, &id) == CKR_OK && !id.toByteArray().isEmpty()) {
            keyIds.append(id.toByteArray());
        }
    }
    // A key without an identifier (one just generated here) takes the certificate's afterwards.
    if (keyIds.isEmpty() || keyIds.contains(computed)) {
        return computed;
    }
    QVariant held;
    // Keeping the existing object's identifier when a key has it means a re-import does not move
    // an already paired certificate to a different key.
    if (existing != CK_INVALID_HANDLE && getAttributeValue(session, existing, CKA_ID, &held) == CKR_OK &&
        keyIds.contains(held.toByteArray())) {
        return held.toByteArray();
    }
    // The first key in the order the token's search returns it.
    return keyIds.constFirst();
}

quint32 QPKCSManager::importCertificate(CK_SESSION_HANDLE session, QCertificate* certificate,
                                        const QString& label, bool importCA, bool refreshCache,
                                        CK_OBJECT_HANDLE* out, QVector<CK_OBJECT_HANDLE>* created,
                                        IdRule rule)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Import certificate.";
    if (importCA) {
        LOG_DEBUG << "Importing CA certificate.";
        // The chain goes on from its last carried certificate back to this one.
        QCertificate parent = certificate->parent();
        if (!parent.isEmpty()) {
            LOG_DEBUG << "Has found CA certificate in CA certificate.";
            // Parents are created before this certificate, so created lists the chain from its top
            // down to this certificate. The cache is not refreshed for them (refreshCache false);
            // the outer call refreshes once at the end. Parents get the default label, and the
            // rule passes through unchanged.
            const quint32 rv =
                importCertificate(session, &parent, QString(), true, false, nullptr, created, rule);
            // A parent already on the token does not stop the import of this certificate.
            if (rv != CKR_OK && rv != AlreadyExists) {
                return recorded(scope, rv);
            }
        }
    }

    const QByteArray labelBytes = (label.isEmpty() ? defaultLabel(*certificate) : label).toUtf8();
    const QByteArray subject = certificate->subjectData();

    CK_OBJECT_HANDLE existing = CK_INVALID_HANDLE;
    // The lookup goes by the certificate's digest, and findCertificateObject returns 0 when it
    // finds a match.
    const bool found = findCertificateObject(certificate->digest(1), session, &existing, CKO_CERTIFICATE) == 0;
    // PairWithHeldKey always pairs, OwnKeyWhenNew pairs only when found, and OwnKey never pairs.
    // For example, OwnKeyWhenNew with no match on the token takes certificate->PKCS11ID().
    const bool paired = rule == IdRule::PairWithHeldKey || (rule == IdRule::OwnKeyWhenNew && found);
    const QByteArray id = paired ? pairedCertificateId(session, *certificate, existing) : certificate->PKCS11ID();
    // On a duplicate, nothing is created: out and created are not written, the cache is not
    // refreshed, and the caller receives AlreadyExists after the names are rewritten.
    if (found) {
        rewriteNames(*this, session, existing, labelBytes, id, subject);
        return recorded(scope, AlreadyExists);
    }

    Template object;
    object.addNumber(CKA_CLASS, CKO_CERTIFICATE);
    object.addBool(CKA_TOKEN, true);
    object.addNumber(CKA_CERTIFICATE_TYPE, CKC_X_509);
    object.add(CKA_LABEL, labelBytes);
    object.add(CKA_ID, id);
    object.add(CKA_VALUE, certificate->data());
    object.add(CKA_SUBJECT, subject);
    object.add(CKA_ISSUER, certificate->issuerData());
    object.add(CKA_SERIAL_NUMBER, certificate->serialNumber());
    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
    const CK_RV rv = C_CreateObject(session, object.data(), object.count(), &handle);
    // out is written even on failure, holding whatever handle the module left, which is
    // CK_INVALID_HANDLE unless the module set one.
    if (out) {
        *out = handle;
    }
    if (rv == CKR_OK && created) {
        created->append(handle);
    }
    // The refresh runs only after a successful create, and only for the outermost call of a chain
    // import.
    if (rv == CKR_OK && refreshCache) {
        refreshSessionSlot(session);
    }
    return recorded(scope, rv);
}

quint32 QPKCSManager::importAttrCertificate(CK_SESSION_HANDLE session, QACertificate* attributeCertificate,
                                            const QString& label, bool refreshCache, CK_OBJECT_HANDLE* out)
{
    TRACE_SCOPE(Category);
    Q_UNUSED(label)
    // The label is the attribute certificate's own name for itself, else its holder's.
    QString name = QString::fromUtf8(attributeCertificate->getFriendlyName());
    if (name.isEmpty()) {
        name = attributeCertificate->getHolder_entityName();
    }
    if (name.isEmpty()) {
        name = attributeCertificate->getHolder_baseCertificateID();
    }
    if (name.isEmpty()) {
        name = tr("User");
    }
    // The owner follows the holder, as QACertificate::getOwner does, but keeps every character.
    QString owner = attributeCertificate->getHolder_entityName();
    if (owner.isEmpty()) {
        owner = attributeCertificate->getHolder_baseCertificateID();
    }
    if (owner.isEmpty()) {
        // Unlike the translated fallback for the label, the owner's fallback stays untranslated.
        owner = QStringLiteral("User");
    }

    CK_OBJECT_HANDLE existing = CK_INVALID_HANDLE;
    // A duplicate is left as it stands. Unlike importCertificate, its names are not rewritten.
    if (findCertificateObject(attributeCertificate->digest(1), session, &existing, CKO_CERTIFICATE) == 0) {
        return recorded(scope, AlreadyExists);
    }

    LOG_DEBUG << "Session = " << session;
    Template object;
    object.addNumber(CKA_CLASS, CKO_CERTIFICATE);
    object.addBool(CKA_TOKEN, true);
    object.addNumber(CKA_CERTIFICATE_TYPE, CKC_X_509_ATTR_CERT);
    object.add(CKA_OWNER, owner.toUtf8());
    object.add(CKA_LABEL, name.toUtf8());
    object.add(CKA_VALUE, attributeCertificate->data());
    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
    const CK_RV rv = C_CreateObject(session, object.data(), object.count(), &handle);
    if (out) {
        *out = handle;
    }
    if (rv == CKR_OK && refreshCache) {
        refreshSessionSlot(session);
    } else {
        LOG_WARN << QStringLiteral("Error trying 'C_CreateObject' (0x%1). Or cache was not updated!")
                        .arg(hexCode(static_cast<quint32>(rv)));
    }
    return recorded(scope, rv);
}

quint32 QPKCSManager::importDigitalID(CK_SESSION_HANDLE session, QDigitalID* digitalID, const QString& label,
                                      bool importCA)
{
    TRACE_SCOPE(Category);
    QCertificate certificate = digitalID->certificate();
    QPrivateKey key = digitalID->privateKey();
    // The key size is checked before anything touches the token, so a rejected key leaves no
    // objects behind.
    const int bits = key.size();
    if (bits < SmallestImportedKey) {
        return recorded(scope, KeyTooSmall);
    }
    if (bits > LargestImportedKey) {
        return recorded(scope, KeyTooLarge);
    }

    // Without its key the digital ID is not imported: what this import stored then goes again.
    QVector<CK_OBJECT_HANDLE> stored;
    // The key takes SHA-1 of the modulus below, so the certificate does too.
    quint32 rv = importCertificate(session, &certificate, label, importCA, false, nullptr, &stored, IdRule::OwnKey);
    // A certificate already on the token is not added to stored, so a later rollback never
    // destroys an object this call did not create.
    if (rv != CKR_OK && rv != AlreadyExists) {
        return recorded(scope, rv);
    }

    const QByteArray labelBytes = (label.isEmpty() ? defaultLabel(certificate) : label).toUtf8();
    const QByteArray id = certificate.PKCS11ID();
    const QByteArray subject = certificate.subjectData();
    const QByteArray modulus = certificate.modulus();
    const QByteArray exponent = certificate.publicExponent();
    {
        // A private key the token holds already stays as it is and takes the digital ID's names.
        // Only a private key counts: a public key alone must not keep its private half off the token.
        Template search;
        search.addNumber(CKA_CLASS, CKO_PRIVATE_KEY);
        search.add(CKA_MODULUS, modulus);
        search.add(CKA_PUBLIC_EXPONENT, exponent);
        QVector<CK_OBJECT_HANDLE> found;
        // A held private key ends the import with PrivateKeyExistsNotImported. Certificates this
        // call created stay on the token, and the cache is not refreshed.
        if (findObjects(session, search.data(), search.count(), &found) == CKR_OK && !found.isEmpty()) {
            // Only the first private key found takes the new names.
            rewriteNames(*this, session, found.first(), labelBytes, id, subject);
            return recorded(scope, PrivateKeyExistsNotImported);
        }
    }

    Template object;
    object.addNumber(CKA_CLASS, CKO_PRIVATE_KEY);
    object.addBool(CKA_TOKEN, true);
    object.addNumber(CKA_KEY_TYPE, CKK_RSA);
    object.add(CKA_LABEL, labelBytes);
    object.add(CKA_ID, id);
    object.add(CKA_SUBJECT, subject);
    object.add(CKA_PUBLIC_EXPONENT, exponent);
    object.add(CKA_MODULUS, modulus);
    object.add(CKA_PRIME_1, key.prime1());
    object.add(CKA_PRIME_2, key.prime2());
    object.add(CKA_PRIVATE_EXPONENT, key.privateExponent());
    object.add(CKA_EXPONENT_1, key.privateExponent1());
    object.add(CKA_EXPONENT_2, key.privateExponent2());
    object.add(CKA_COEFFICIENT, key.coeffecient());
    object.addBool(CKA_SIGN_RECOVER, true);
    object.addBool(CKA_SENSITIVE, true);
    object.addBool(CKA_DECRYPT, true);
    object.addBool(CKA_SIGN, true);
    object.addBool(CKA_UNWRAP, true);
    object.addBool(CKA_PRIVATE, true);
    object.addBool(CKA_EXTRACTABLE, false);
    CK_OBJECT_HANDLE keyHandle = CK_INVALID_HANDLE;
    // The cache was not refreshed by the certificate import above, which passed refreshCache
    // false. It is refreshed once below, after the key exists.
    rv = C_CreateObject(session, object.data(), object.count(), &keyHandle);
    if (rv != CKR_OK) {
        LOG_ERROR << QStringLiteral("Error when importing a Digital ID = %1").arg(hexCode(rv));
        // The certificate first, then its CA certificates back to the root.
        for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
            // Results of these destroys are ignored. The caller receives the key creation's error.
            C_DestroyObject(session, *it);
        }
        return recorded(scope, rv);
    }
    refreshSessionSlot(session);
    return recorded(scope, CKR_OK);
}

// Neither template sets CKA_ID, so the generated keys have no identifier until a certificate is
// imported for them. pairedCertificateId then keeps the certificate's computed identifier for such
// keys.
quint32 QPKCSManager::generateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_TYPE mechanism,
                                      const QString& label, const QString& subject, CK_ULONG modulusBits,
                                      CK_OBJECT_HANDLE* publicKey, CK_OBJECT_HANDLE* privateKey)
{
    TRACE_SCOPE(Category);
    const QByteArray labelBytes = label.toUtf8();
    const QByteArray subjectBytes = subject.toUtf8();
    LOG_DEBUG << " Key pair 'Subject' value = " << subjectBytes;

    Template publicTemplate;
    publicTemplate.addNumber(CKA_CLASS, CKO_PUBLIC_KEY);
    publicTemplate.addBool(CKA_TOKEN, true);
    publicTemplate.addBool(CKA_VERIFY, true);
    publicTemplate.addBool(CKA_WRAP, true);
    publicTemplate.add(CKA_LABEL, labelBytes);
    publicTemplate.add(CKA_SUBJECT, subjectBytes);
    publicTemplate.addNumber(CKA_MODULUS_BITS, modulusBits);

    Template privateTemplate;
    privateTemplate.addNumber(CKA_CLASS, CKO_PRIVATE_KEY);
    privateTemplate.addBool(CKA_TOKEN, true);
    privateTemplate.add(CKA_LABEL, labelBytes);
    privateTemplate.addBool(CKA_PRIVATE, true);
    privateTemplate.addBool(CKA_SENSITIVE, true);
    privateTemplate.addBool(CKA_DECRYPT, true);
    privateTemplate.addBool(CKA_SIGN, true);
    privateTemplate.add(CKA_SUBJECT, subjectBytes);
    privateTemplate.addNumber(CKA_MODULUS_BITS, modulusBits);
    privateTemplate.addBool(CKA_UNWRAP, true);
    // The private key never leaves the token.
    privateTemplate.addBool(CKA_EXTRACTABLE, false);

    // The mechanism carries no parameter. The module writes the two new handles straight into
    // publicKey and privateKey.
    CK_MECHANISM generation = {mechanism, nullptr, 0};
    CK_RV rv = CKR_OK;
    {
        TRACE_NAMED_SCOPE(Category, "generateKeyPair", "QPKCSManager");
        rv = C_GenerateKeyPair(session, &generation, publicTemplate.data(), publicTemplate.count(),
                               privateTemplate.data(), privateTemplate.count(), publicKey, privateKey);
        // The inner named scope records the module's code for its own trace entry. The outer scope
        // records the same code on return.
        scope.result = static_cast<int>(rv);
    }
    if (rv == CKR_OK) {
        LOG_DEBUG << "The key pair was generated successfully.";
    }
    return recorded(scope, rv);
}

// The modulus arrives in base64 and is decoded before the search. Exactly one match is required:
// zero or several matches both give CK_INVALID_HANDLE, so an ambiguous modulus counts as not
// found.
CK_OBJECT_HANDLE QPKCSManager::findKeyByModulus(CK_SESSION_HANDLE session, const QByteArray& modulusBase64,
                                                CK_OBJECT_CLASS keyClass)
{
    const bool isPrivate = keyClass == CKO_PRIVATE_KEY;
    Template search;
    search.addBool(CKA_TOKEN, true);
    search.add(CKA_MODULUS, QByteArray::fromBase64(modulusBase64));
    search.addNumber(CKA_CLASS, keyClass);
    QVector<CK_OBJECT_HANDLE> found;
    const quint32 rv = findObjects(session, search.data(), search.count(), &found);
    if (rv != CKR_OK) {
        LOG_DEBUG << "An error happen in find objects error = " << rv;
        return CK_INVALID_HANDLE;
    }
    if (found.isEmpty()) {
        LOG_DEBUG << (isPrivate ? "Could not find a matching private key object on the token."
                                : "Could not find a matching public key object on the token.");
        return CK_INVALID_HANDLE;
    }
    if (found.size() > 1) {
        LOG_DEBUG << (isPrivate ? "Found more than one matching private key object on the token."
                                : "Found more than one matching public key object on the token.");
        return CK_INVALID_HANDLE;
    }
    return found.first();
}

QByteArray QPKCSManager::findUnboundKeyPair(CK_SESSION_HANDLE session, const QString& subject)
{
    TRACE_SCOPE(Category);
    Template search;
    search.addBool(CKA_TOKEN, true);
    search.addNumber(CKA_CLASS, CKO_PRIVATE_KEY);
    search.add(CKA_SUBJECT, subject.toUtf8());
    QVector<CK_OBJECT_HANDLE> found;
    // An empty subject returns before any search runs. A failed search also returns an empty
    // result, which callers see the same as finding no pair.
    if (subject.isEmpty() || findObjects(session, search.data(), search.count(), &found) != CKR_OK) {
        return {};
    }
    for (const CK_OBJECT_HANDLE key : found) {
        QVariant modulus;
        if (getAttributeValue(session, key, CKA_MODULUS, &modulus) != CKR_OK) {
            continue;
        }
        // A whole pair, each half the only one of its kind with that modulus.
        const QByteArray modulusBase64 = modulus.toByteArray().toBase64();
        // Example: private key K has modulus M. M is returned, in base64 ready for getPrivateKey
        // and getPublicKey, only if K is the single private key with M and exactly one public key
        // has M. Otherwise the next key found is tried.
        if (findKeyByModulus(session, modulusBase64, CKO_PRIVATE_KEY) == key &&
            findKeyByModulus(session, modulusBase64, CKO_PUBLIC_KEY) != CK_INVALID_HANDLE) {
            return modulusBase64;
        }
    }
    return {};
}

CK_OBJECT_HANDLE QPKCSManager::getPrivateKey(CK_SESSION_HANDLE session, const QByteArray& modulusBase64)
{
    TRACE_SCOPE(Category);
    // Returns CK_INVALID_HANDLE when no private key, or more than one, has that modulus.
    return findKeyByModulus(session, modulusBase64, CKO_PRIVATE_KEY);
}

CK_OBJECT_HANDLE QPKCSManager::getPublicKey(CK_SESSION_HANDLE session, const QByteArray& modulusBase64)
{
    TRACE_SCOPE(Category);
    // Returns CK_INVALID_HANDLE when no public key, or more than one, has that modulus.
    return findKeyByModulus(session, modulusBase64, CKO_PUBLIC_KEY);
}

bool QPKCSManager::IsMechanismSupported(CK_SLOT_ID slot, CK_MECHANISM_TYPE mechanism, CK_FLAGS requiredFlags)
{
    TRACE_SCOPE(Category);
    CK_ULONG count = 0;
    // The first call only asks for the count. A slot listing no mechanisms reports false.
    if (C_GetMechanismList(slot, nullptr, &count) != CKR_OK || count == 0) {
        return false;
    }
    std::vector<CK_MECHANISM_TYPE> mechanisms(count);
    if (C_GetMechanismList(slot, mechanisms.data(), &count) != CKR_OK) {
        return false;
    }
    // The second call may report fewer mechanisms than the first, so only the entries it filled
    // are searched.
    mechanisms.resize(std::min<size_t>(count, mechanisms.size()));
    if (std::find(mechanisms.begin(), mechanisms.end(), mechanism) == mechanisms.end()) {
        return false;
    }
    // With no required flags, being listed is enough.
    if (requiredFlags == 0) {
        return true;
    }
    CK_MECHANISM_INFO info = {};
    // Every requested flag bit must be set. For example, CKF_SIGN alone is not enough when
    // CKF_SIGN|CKF_DIGEST is asked.
    return C_GetMechanismInfo(slot, mechanism, &info) == CKR_OK &&
           (info.flags & requiredFlags) == requiredFlags;
}

std::string QPKCSManager::Digest(CK_SESSION_HANDLE session, CK_MECHANISM_TYPE mechanism,
                                 const std::string& data, const std::string& parameter)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Size data to sign = " << data.size();
    // Init and the two digest calls are one operation on the session.
    const SessionLocks::Guard guard = lockSession(session);
    // CK_MECHANISM takes a non-const parameter pointer, so the parameter is copied into a mutable
    // buffer. An empty parameter is passed as null with length 0.
    std::string parameterBytes = parameter;
    CK_MECHANISM digest = {mechanism, parameterBytes.empty() ? nullptr : &parameterBytes[0],
                           static_cast<CK_ULONG>(parameterBytes.size())};
    if (C_DigestInit(session, &digest) != CKR_OK) {
        return {};
    }
    std::string input = data;
    CK_BYTE_PTR inputBytes = reinterpret_cast<CK_BYTE_PTR>(input.empty() ? nullptr : &input[0]);
    CK_ULONG length = 0;
    // The first call, with a null buffer, asks for the length; a zero length counts as failure.
    // Every failure returns an empty string, so callers cannot tell an error from an empty digest.
    if (C_Digest(session, inputBytes, static_cast<CK_ULONG>(input.size()), nullptr, &length) != CKR_OK ||
        length == 0) {
        return {};
    }
    std::string result(length, '\0');
    if (C_Digest(session, inputBytes, static_cast<CK_ULONG>(input.size()),
                 reinterpret_cast<CK_BYTE_PTR>(&result[0]), &length) != CKR_OK) {
        return {};
    }
    // The result is shrunk to the length the module reports writing.
    result.resize(std::min<size_t>(length, result.size()));
    return result;
}

std::string QPKCSManager::sign(CK_SESSION_HANDLE session, CK_SLOT_ID slot, CK_OBJECT_HANDLE key,
                               const std::string& data, CK_MECHANISM_TYPE mechanism,
                               const std::string& parameter)
{
    TRACE_SCOPE(Category);
    // The digest, the init and the two sign calls are one operation on the session.
    const SessionLocks::Guard guard = lockSession(session);
    std::string toSign = data;
    // The fallback needs all four conditions: CKM_SHA1_RSA_PKCS was asked with no parameter, the
    // slot does not sign with it, and the slot lists CKM_RSA_PKCS for signing and CKM_SHA_1 for
    // digesting. Any other case signs the data as given.
    if (mechanism == CKM_SHA1_RSA_PKCS && parameter.empty() &&
        !IsMechanismSupported(slot, CKM_SHA1_RSA_PKCS, CKF_SIGN) &&
        IsMechanismSupported(slot, CKM_RSA_PKCS, CKF_SIGN) &&
        IsMechanismSupported(slot, CKM_SHA_1, CKF_DIGEST)) {
        // The token cannot hash and sign in one step: hash on the token, then sign the DigestInfo.
        const std::string digest = Digest(session, CKM_SHA_1, data, std::string());
        LOG_DEBUG << "Digest = " << toBytes(digest).toHex();
        if (digest.size() != Sha1Length) {
            // Signing the bare prefix would give a signature over nothing.
            LOG_ERROR << "Error signing the data: the token gave no digest.";
            return {};
        }
        toSign =
            std::string(reinterpret_cast<const char*>(Sha1DigestInfoPrefix), sizeof(Sha1DigestInfoPrefix)) +
            digest;
        mechanism = CKM_RSA_PKCS;
    }

    // The parameter is copied for the same reason as in Digest: the mechanism needs a mutable
    // pointer, or null when it is empty.
    std::string parameterBytes = parameter;
    CK_MECHANISM signing = {mechanism, parameterBytes.empty() ? nullptr : &parameterBytes[0],
                            static_cast<CK_ULONG>(parameterBytes.size())};
    CK_RV rv = CKR_OK;
    {
        TRACE_NAMED_SCOPE(Category, "signInit", "QPKCSManager");
        rv = C_SignInit(session, &signing, key);
        scope.result = static_cast<int>(rv);
    }
    if (rv != CKR_OK) {
        LOG_ERROR << QStringLiteral("Error signing the data in signInit (0x%1)")
                         .arg(hexCode(static_cast<quint32>(rv)));
        return {};
    }
    CK_BYTE_PTR input = reinterpret_cast<CK_BYTE_PTR>(toSign.empty() ? nullptr : &toSign[0]);
    CK_ULONG length = 0;
    {
        TRACE_NAMED_SCOPE(Category, "sign", "QPKCSManager");
        // This size query returns the signature length without producing a signature. A zero
        // length is treated as an error.
        rv = C_Sign(session, input, static_cast<CK_ULONG>(toSign.size()), nullptr, &length);
        scope.result = static_cast<int>(rv);
    }
    if (rv != CKR_OK || length == 0) {
        LOG_ERROR << QStringLiteral("Error signing the data (0x%1)").arg(hexCode(static_cast<quint32>(rv)));
        return {};
    }
    std::string signature(length, '\0');
    // signOnce makes the second C_Sign call under its own trace scope, filling the buffer sized by
    // the query above.
    rv = signOnce(session, input, static_cast<CK_ULONG>(toSign.size()),
                  reinterpret_cast<CK_BYTE_PTR>(&signature[0]), &length);
    LOG_DEBUG << QStringLiteral("Sign (0x%1)").arg(hexCode(static_cast<quint32>(rv)));
    if (rv != CKR_OK) {
        return {};
    }
    // The result is shrunk to the length the module reports writing.
    signature.resize(std::min<size_t>(length, signature.size()));
    return signature;
}

quint32 QPKCSManager::signOnce(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLength,
                               CK_BYTE_PTR signature, CK_ULONG_PTR signatureLength)
{
    TRACE_NAMED_SCOPE(Category, "sign", "QPKCSManager");
    // Returns the module's code unchanged and records it in the "sign" trace scope.
    return recorded(scope, C_Sign(session, data, dataLength, signature, signatureLength));
}
