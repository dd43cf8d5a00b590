#pragma once

#include "common/OpenSslPtr.h"
#include "crypto/QCertificate.h"
#include "crypto/QPrivateKey.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>

// A PKCS#12 digital ID: private key, its certificate and the CA certificates that go with it, with
// the password that opened them (never logged). Travels by value (meta type "QDigitalID"); a copy
// parses the PKCS#12 structure again, so CA certificates added after `open` stay behind.
class QDigitalID
{
public:
    QDigitalID();
    ~QDigitalID();
    QDigitalID(const QDigitalID& other);
    QDigitalID& operator=(const QDigitalID& other);
    QDigitalID(QDigitalID&& other) noexcept;
    QDigitalID& operator=(QDigitalID&& other) noexcept;

    std::uint32_t destroy();
    std::uint32_t open(PKCS12* p12, const QString& password);
    // DER PKCS#12, else PEM: the first private key, the next certificate, then the CA certificates.
    std::uint32_t open(const QByteArray& bytes, const QString& password);
    std::uint32_t open(const QString& path, const QString& password);

    QCertificate certificate() const;
    QPrivateKey privateKey() const;
    std::uint32_t addCACertificate(QCertificate* ca);

    // A new PKCS#12 with OpenSSL 3's default protection (AES-256-CBC, PBKDF2, SHA-256 MAC).
    std::uint32_t save(QByteArray& out, const QString& password, const QString& friendlyName) const;
    // As above, written through a temporary file readable by the owner only.
    std::uint32_t save(const QString& path, const QString& password, const QString& friendlyName) const;

private:
    std::uint32_t parse(Pkcs12Ptr structure, const QString& password);
    std::uint32_t readPem(const QByteArray& bytes, const QString& password);

    QString password;
    Pkcs12Ptr p12;
    EvpPkeyPtr key;
    X509Ptr x509;
    X509StackPtr caCertificates;
};

Q_DECLARE_METATYPE(QDigitalID)
