#include "bench/token/BenchCertificates.h"

#include <QByteArray>
#include <algorithm>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "common/OpenSslPtr.h"
#include "token/QPKCSManager.h"

namespace BenchCertificates {

namespace {

template <typename T>
QByteArray derOf(int (*encode)(const T*, unsigned char**), const T* object)
{
    unsigned char* der = nullptr;
    const int length = encode(object, &der);
    QByteArray bytes(reinterpret_cast<const char*>(der), std::max(length, 0));
    OPENSSL_free(der);
    return bytes;
}

QByteArray makeCertificate(EVP_PKEY* key, int number, QByteArray* subject)
{
    const X509Ptr certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), number + 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3650L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    const QByteArray common = "Bench Certificate " + QByteArray::number(number);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(common.data()), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key);
    X509_sign(certificate.get(), key, EVP_sha256());
    *subject = derOf(&i2d_X509_NAME, static_cast<const X509_NAME*>(name));
    return derOf(&i2d_X509, static_cast<const X509*>(certificate.get()));
}

} // namespace

QString store(QPKCSManager& manager, CK_SLOT_ID slot, int count, const QString& userPin)
{
    const EvpPkeyPtr key(EVP_EC_gen("P-256"));
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    if (!key || manager.openSession(slot, &session) != CKR_OK) {
        return QStringLiteral("cannot open a session on slot %1").arg(slot);
    }
    QString error;
    if (manager.login(session, CKU_USER, userPin) != CKR_OK) {
        error = QStringLiteral("cannot log in on slot %1").arg(slot);
    }
    for (int i = 0; error.isEmpty() && i < count; ++i) {
        QByteArray subject;
        QByteArray der = makeCertificate(key.get(), i, &subject);
        QByteArray label = "Bench " + QByteArray::number(i);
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
        };
        CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
        if (manager.C_CreateObject(session, templ, 7, &object) != CKR_OK) {
            error = QStringLiteral("cannot store the certificates on slot %1").arg(slot);
        }
    }
    manager.closeSession(session);
    return error;
}

} // namespace BenchCertificates
