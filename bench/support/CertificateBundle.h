#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <openssl/types.h>

// The certificates a benchmark lists: in a store folder of the certificate-store layer for keystead,
// and as one DER PKCS#7 bundle for its peer (openssl pkcs7 -print_certs) to read in one run.
namespace CertificateBundle {

// The certificate's DER encoding (empty when it cannot be encoded).
QByteArray der(X509* certificate);

// Adds the extension that `value` describes in the form of openssl's configuration files
// ("critical,CA:FALSE", "keyid:always") to a certificate signed by `issuer` (the certificate itself
// when self-signed).
void addExtension(X509* certificate, X509* issuer, int nid, const char* value);

// Puts the DER certificate into the store folder (made when missing) the way the store layer
// keeps it; false when it cannot.
bool writeToStore(const QString& folder, const QByteArray& certificate);

// Writes the DER certificates, in order, as a certificates-only SignedData; false when it cannot.
bool write(const QString& path, const QVector<QByteArray>& certificates);

} // namespace CertificateBundle
