/*
 * Turns certificates into the two forms a benchmark hands out. The first is DER bytes, one file
 * per certificate in a store folder, each named by its SHA-1. The second is a single DER PKCS#7
 * SignedData that carries only certificates. addExtension fills certificates in before they are
 * encoded.
 */
#include "bench/support/CertificateBundle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "common/OpenSslPtr.h"

namespace CertificateBundle {

QByteArray der(X509* certificate)
{
    unsigned char* out = nullptr;
    // Given a null buffer, i2d_X509 allocates one, which OPENSSL_free releases. A negative length
    // on failure becomes an empty array.
    const int length = i2d_X509(certificate, &out);
    const QByteArray bytes(reinterpret_cast<const char*>(out), std::max(length, 0));
    OPENSSL_free(out);
    return bytes;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    // Both issuer and subject go into the context, so values such as keyid:always can read the
    // issuer's key. A value openssl cannot parse adds nothing and reports nothing.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension != nullptr) {
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
}

bool writeToStore(const QString& folder, const QByteArray& certificate)
{
    // The same DER always gives the same name, so writing a certificate again overwrites its file
    // rather than adding another.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(certificate, QCryptographicHash::Sha1).toHex().toUpper());
    QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".cer"));
    return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(certificate) == certificate.size();
}

bool write(const QString& path, const QVector<QByteArray>& certificates)
{
    const Pkcs7Ptr bundle(PKCS7_new());
    // No signer is added: the SignedData only carries certificates.
    if (!bundle || PKCS7_set_type(bundle.get(), NID_pkcs7_signed) != 1 ||
        PKCS7_content_new(bundle.get(), NID_pkcs7_data) != 1) {
        return false;
    }
    for (const QByteArray& der : certificates) {
        const unsigned char* in = reinterpret_cast<const unsigned char*>(der.constData());
        const X509Ptr certificate(d2i_X509(nullptr, &in, der.size()));
        // One undecodable entry fails the whole bundle, and no file is written.
        if (!certificate || PKCS7_add_certificate(bundle.get(), certificate.get()) != 1) {
            return false;
        }
    }
    unsigned char* out = nullptr;
    const int length = i2d_PKCS7(bundle.get(), &out);
    const QByteArray bytes(reinterpret_cast<const char*>(out), length > 0 ? length : 0);
    OPENSSL_free(out);
    QFile file(path);
    return length > 0 && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace CertificateBundle
