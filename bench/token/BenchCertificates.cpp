/*
 * Makes the objects that the token benchmarks read. Each certificate is built and self-signed in
 * memory with OpenSSL, encoded as DER together with its subject name, and written through the
 * manager's C_CreateObject. Both entry points do this inside one logged-in session, which they
 * open with openLoggedIn() and close before they return. store() puts plain certificates without
 * CKA_ID; storeWithKeys() pairs each certificate with an RSA public key object that shares its
 * CKA_ID and CKA_SUBJECT, and may add one data object. Either stops at the first object the token
 * refuses and returns that failure as text.
 */
#include "bench/token/BenchCertificates.h"

#include <QByteArray>
#include <algorithm>
#include <utility>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "common/OpenSslPtr.h"
#include "token/QPKCSManager.h"

namespace BenchCertificates {

namespace {

// Encodes with an OpenSSL i2d_ function that allocates its own buffer. A negative length on
// failure gives an empty array, and the buffer is freed in both cases once its bytes are copied.
template <typename T>
QByteArray derOf(int (*encode)(const T*, unsigned char**), const T* object)
{
    unsigned char* der = nullptr;
    const int length = encode(object, &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), std::max(length, 0));
    OPENSSL_free(der);
    return bytes;
}

// A self-signed certificate numbered `number`: subject and issuer are the same name, and `key`
// both signs it and is its public key. `subject` receives the DER of that name for the token's
// CKA_SUBJECT.
QByteArray makeCertificate(EVP_PKEY* key, int number, QByteArray* subject)
{
    const X509Ptr certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    // Serials start at 1, so certificate 0 gets serial 1.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), number + 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3650L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const QByteArray common = "Bench Certificate " + QByteArray::number(number);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common.data()), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key);
    // Signed last, after every field is set, since the signature covers the fields as they stand
    // when it is made.
    X509_sign(certificate.get(), key, EVP_sha256());
    *subject = derOf(&i2d_X509_NAME, static_cast<const X509_NAME*>(name));
    return derOf(&i2d_X509, static_cast<const X509*>(certificate.get()));
}

// The numbers of an RSA key as a token object stores them.
struct RsaNumbers
{
    QByteArray modulus;
    QByteArray exponent;
};

// Reads the RSA modulus "n" and public exponent "e" as unsigned big-endian bytes sized by
// BN_num_bytes, so a 2048-bit modulus gives 256 bytes. A parameter that cannot be read leaves its
// field empty.
RsaNumbers numbersOf(EVP_PKEY* key)
{
    RsaNumbers numbers;
    for (auto [name, out] : {std::pair<const char*, QByteArray*>{"n", &numbers.modulus}, {"e", &numbers.exponent}}) {
        BIGNUM* value = nullptr;
        if (EVP_PKEY_get_bn_param(key, name, &value) == 1) {
            out->resize(BN_num_bytes(value));
            BN_bn2bin(value, reinterpret_cast<unsigned char*>(out->data()));
            BN_free(value);
        }
    }
    return numbers;
}

// A session logged in as the user on the slot; an empty text, else what failed.
QString openLoggedIn(QPKCSManager& manager, CK_SLOT_ID slot, const QString& userPin, CK_SESSION_HANDLE* session)
{
    if (manager.openSession(slot, session) != CKR_OK) {
        return QStringLiteral("cannot open a session on slot %1").arg(slot);
    }
    if (manager.login(*session, CKU_USER, userPin) != CKR_OK) {
        // On a failed login the session is closed here, so a caller that gets an error text has no
        // session left to close.
        manager.closeSession(*session);
        return QStringLiteral("cannot log in on slot %1").arg(slot);
    }
    return QString();
}

// CKA_ID comes last in the template so that a null `id` can be left out by passing only the first
// 7 attributes. store() passes a null id and gets 7; storeWithKeys() passes "0", "1"… and gets all
// 8.
CK_RV storeCertificate(QPKCSManager& manager, CK_SESSION_HANDLE session, QByteArray der, QByteArray label,
                       QByteArray subject, QByteArray id)
{
    CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    CK_ATTRIBUTE templ[] = {
        {CKA_CLASS, &objectClass, sizeof(objectClass)},
        {CKA_CERTIFICATE_TYPE, &type, sizeof(type)},
        {CKA_TOKEN, &yes, sizeof(yes)},
        {CKA_PRIVATE, &no, sizeof(no)},
        {CKA_VALUE, der.data(), static_cast<CK_ULONG>(der.size())},
        {CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())},
        {CKA_SUBJECT, subject.data(), static_cast<CK_ULONG>(subject.size())},
        {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())},
    };
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    return manager.C_CreateObject(session, templ, id.isNull() ? 7 : 8, &object);
}

} // namespace

QString storeWithKeys(QPKCSManager& manager, CK_SLOT_ID slot, int count, const QString& userPin)
{
    // Both keys are made before any session opens, so a key failure leaves the token untouched.
    // One RSA key serves every pair, and its numbers are read once.
    const EvpPkeyPtr signer(EVP_EC_gen("P-256"));
    const EvpPkeyPtr rsa(EVP_RSA_gen(2048));
    if (!signer || !rsa) {
        return QStringLiteral("cannot make the keys");
    }
    RsaNumbers numbers = numbersOf(rsa.get());
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    QString error = openLoggedIn(manager, slot, userPin, &session);
    if (!error.isEmpty()) {
        return error;
    }
    // For a `count` of 5, the loop runs 5 / 2 = 2 times and stores certificates 0 and 1, each with
    // its key. The odd remainder then adds the data object, for five objects. The first failed
    // pair ends the loop and also skips the data object; the session is still closed below.
    for (int i = 0; error.isEmpty() && i < count / 2; ++i) {
        QByteArray subject;
        const QByteArray der = makeCertificate(signer.get(), i, &subject);
        QByteArray label = "Bench " + QByteArray::number(i);
        // The same id and subject go on the certificate and on its key, which is what ties the
        // pair together on the token.
        QByteArray id = QByteArray::number(i);
        CK_OBJECT_CLASS keyClass = CKO_PUBLIC_KEY;
        CK_KEY_TYPE keyType = CKK_RSA;
        CK_BBOOL yes = CK_TRUE;
        CK_BBOOL no = CK_FALSE;
        CK_ATTRIBUTE key[] = {
            {CKA_CLASS, &keyClass, sizeof(keyClass)},
            {CKA_KEY_TYPE, &keyType, sizeof(keyType)},
            {CKA_TOKEN, &yes, sizeof(yes)},
            {CKA_PRIVATE, &no, sizeof(no)},
            {CKA_VERIFY, &yes, sizeof(yes)},
            {CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())},
            {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())},
            {CKA_SUBJECT, subject.data(), static_cast<CK_ULONG>(subject.size())},
            {CKA_MODULUS, numbers.modulus.data(), static_cast<CK_ULONG>(numbers.modulus.size())},
            {CKA_PUBLIC_EXPONENT, numbers.exponent.data(), static_cast<CK_ULONG>(numbers.exponent.size())},
        };
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        if (storeCertificate(manager, session, der, label, subject, id) != CKR_OK ||
            manager.C_CreateObject(session, key, 10, &object) != CKR_OK) {
            error = QStringLiteral("cannot store the objects on slot %1").arg(slot);
        }
    }
    if (error.isEmpty() && count % 2 == 1) {
        CK_OBJECT_CLASS dataClass = CKO_DATA;
        CK_BBOOL yes = CK_TRUE;
        CK_BBOOL no = CK_FALSE;
        QByteArray label("Bench notes");
        QByteArray value("some bytes");
        CK_ATTRIBUTE data[] = {{CKA_CLASS, &dataClass, sizeof(dataClass)},
                               {CKA_TOKEN, &yes, sizeof(yes)},
                               {CKA_PRIVATE, &no, sizeof(no)},
                               {CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())},
                               {CKA_VALUE, value.data(), static_cast<CK_ULONG>(value.size())}};
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        if (manager.C_CreateObject(session, data, 5, &object) != CKR_OK) {
            error = QStringLiteral("cannot store the data object on slot %1").arg(slot);
        }
    }
    manager.closeSession(session);
    return error;
}

QString store(QPKCSManager& manager, CK_SLOT_ID slot, int count, const QString& userPin)
{
    const EvpPkeyPtr key(EVP_EC_gen("P-256"));
    if (!key) {
        return QStringLiteral("cannot make the key");
    }
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    QString error = openLoggedIn(manager, slot, userPin, &session);
    if (!error.isEmpty()) {
        return error;
    }
    // Stores certificates 0 to count-1, labelled "Bench 0" onward, all signed by one EC key. A
    // `count` of 0 or less opens and closes a session and stores nothing.
    for (int i = 0; error.isEmpty() && i < count; ++i) {
        QByteArray subject;
        const QByteArray der = makeCertificate(key.get(), i, &subject);
        if (storeCertificate(manager, session, der, "Bench " + QByteArray::number(i), subject, QByteArray()) !=
            CKR_OK) {
            error = QStringLiteral("cannot store the certificates on slot %1").arg(slot);
        }
    }
    manager.closeSession(session);
    return error;
}

} // namespace BenchCertificates
