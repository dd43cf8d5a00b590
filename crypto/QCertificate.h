#pragma once

#include "common/OpenSslPtr.h"
#include "crypto/CertificateFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>

// One X.509 certificate with the CA certificates that came with it (its carried CAs). Owns every
// OpenSSL object it holds and copies what it receives; moved, never copied.
//
// Carried order: `open` keeps the order of its input, `addCACertificate` inserts at the front and
// `parent` takes the first one.
class QCertificate
{
public:
    QCertificate();
    ~QCertificate();
    QCertificate(QCertificate&& other) noexcept;
    QCertificate& operator=(QCertificate&& other) noexcept;
    QCertificate(const QCertificate&) = delete;
    QCertificate& operator=(const QCertificate&) = delete;

    std::uint32_t destroy();
    bool isEmpty() const;
    // Still owned by this object.
    X509* getX509() const;

    std::uint32_t open(X509* certificate, STACK_OF(X509) * cas);
    std::uint32_t open(const QByteArray& bytes, int format);
    // Takes a certificate already read (perhaps without its public key, see KeylessCertificate)
    // together with the DER encoding it was read from, which a full read starts from when the key
    // is asked for: a certificate that another layer has decoded is not decoded again.
    std::uint32_t adopt(X509Ptr keyless, const QByteArray& der);
    std::uint32_t open(const QString& path);
    std::uint32_t addCACertificate(QCertificate* ca);

    std::uint32_t save(QByteArray& out, bool withCAs, int format) const;
    // 0x80001004 when the file cannot be written, with the system's error number in `fileError`
    // when one is given; an existing file stays as it was.
    std::uint32_t save(const QString& path, bool withCAs, int format, int* fileError = nullptr) const;
    QByteArray data() const;
    QByteArray digest(int kind) const;
    // The identifier of the certificate and its keys on a token: SHA-1 of the RSA modulus; for any
    // other key SHA-1 of the subject public key's bits (for an EC key, its point). Empty without a
    // certificate.
    QByteArray PKCS11ID() const;

    QString version() const;
    QByteArray serialNumber() const;
    QDateTime issuingDate() const;
    QDateTime expirationDate() const;
    int daysToExpire() const;
    QByteArray issuerData() const;
    QByteArray subjectData() const;
    // Appends the name's entries (NID, value) for the listed attribute types, in the fixed type order.
    std::uint32_t issuer(QList<int>& nids, QStringList& values) const;
    std::uint32_t subject(QList<int>& nids, QStringList& values) const;

    QString issuerBusinessCategory() const;
    QString issuerCommonName() const;
    QString issuerCountry() const;
    QString issuerDomainComponent() const;
    QString issuerHouseIdentifier() const;
    QString issuerLocality() const;
    QString issuerOrganization() const;
    QString issuerOrganizationUnit() const;
    QString issuerPostalAddress() const;
    QString issuerPostalCode() const;
    QString issuerStateorProvince() const;
    QString issuerStreetAddress() const;
    QString issuerTelephoneNumber() const;
    QString issuerUPN() const;

    QString subjectBusinessCategory() const;
    QString subjectCommonName() const;
    QString subjectCountry() const;
    QString subjectDomainComponent() const;
    QString subjectHouseIdentifier() const;
    QString subjectLocality() const;
    QString subjectOrganization() const;
    QString subjectOrganizationUnit() const;
    QString subjectPostalAddress() const;
    QString subjectPostalCode() const;
    QString subjectStateorProvince() const;
    QString subjectStreetAddress() const;
    QString subjectTelephoneNumber() const;
    QString subjectUPN() const;

    QStringList subjectEmails() const;
    // The subject's common names, else its first e-mail address: what lists show as "Issued to".
    QString subjectLabel() const;
    // The same of any decoded certificate, with or without its key: a list of many reads its texts
    // from the store's certificates without making an object of each.
    static QString subjectLabelOf(const X509* certificate);
    static QString issuerCommonNameOf(const X509* certificate);
    QByteArray modulus() const;
    QByteArray publicExponent() const;
    QString sizeAndTypePubKey() const;
    int keyUsage() const;
    int extendedKeyUsage() const;
    int getExtensionsNumber() const;
    QByteArray getUrlOCSP() const;
    static QString parse_authorityInfoAccess_ext(X509_EXTENSION* extension);

    QCertificate parent() const;
    int isCACertificate(QCertificate* candidate) const;
    std::uint32_t validate() const;
    // The chain check of validate() alone, without asking any OCSP responder: 0, or the
    // verification code.
    std::uint32_t verifyPath() const;
    std::uint32_t verifyCertificate() const;

private:
    QString firstValue(const X509_NAME* name, int nid) const;
    QString allValues(const X509_NAME* name, int nid) const;
    // The carried certificate whose key signed this one; null when none did.
    X509* carriedIssuer() const;
    std::uint32_t readBytes(const QByteArray& bytes, int format);
    void append(X509Ptr certificate);
    // The held certificate with its public key decoded, for whatever needs the key or verifies a
    // signature (and for callers of getX509()): decoded the first time it is asked for when the
    // certificate was read without it.
    X509* keyed() const;

    // The certificate as read. A certificate opened from bytes is read without decoding its public
    // key, which OpenSSL 3 does through its provider decoders at many times the cost of the rest of
    // the certificate: names, dates, extensions and encoding are read from it as they are, and the
    // key only through keyed(). A list of many certificates then costs little to read.
    X509Ptr pX509;
    X509StackPtr caCertificates;
    // Set while pX509 lacks its key: the bytes it was read from (DER or PEM) and the full read of
    // them, made once (any thread may ask first).
    struct KeyedCopy
    {
        QByteArray source;
        bool der = true;
        std::once_flag once;
        X509Ptr x509;
    };
    mutable std::unique_ptr<KeyedCopy> m_keyed;
};
