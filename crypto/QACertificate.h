#pragma once

#include "common/OpenSslPtr.h"
#include "crypto/CertificateFormat.h"
#include "crypto/X509AC.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QCertificate;

// One attribute certificate with the CA certificates that came with it (its carried CAs), and the
// parts the attribute-certificate viewer shows as parallel code and text lists (codes as in
// QOpenSSL's name helpers, plus the ones below). Copies are deep: the attribute certificate and
// every carried certificate go through their DER encoding.
//
// Carried order: `addCACertificate` inserts at the front. The OCSP query takes the LAST carried
// certificate as the issuer, the chain check trusts the FIRST.
class QACertificate
{
public:
    // Codes written beside the general-name and name-attribute codes.
    static constexpr const char* SerialCode = "105";            // colon hex of the DER INTEGER
    static constexpr const char* ValueIndexCode = "10001";      // index of the value described next
    static constexpr const char* ServiceCode = "10002";         // SvceAuthInfo service
    static constexpr const char* AuthInfoCode = "10003";        // SvceAuthInfo authInfo present
    static constexpr const char* IdentCode = "10004";           // access identity's ident
    static constexpr const char* PolicyAuthorityCode = "10005"; // IetfAttrSyntax policyAuthority
    static constexpr const char* IetfValueCode = "10006";       // one IetfAttrSyntax value
    static constexpr const char* OtherAttributeCode = "10007";  // an attribute of another type

    QACertificate();
    ~QACertificate();
    QACertificate(const QACertificate& other);
    QACertificate& operator=(const QACertificate& other);
    QACertificate(QACertificate&& other) noexcept;
    QACertificate& operator=(QACertificate&& other) noexcept;

    void destroy();
    bool isNull() const;

    std::uint32_t open(const QByteArray& data, int format);
    std::uint32_t open(const QString& path);
    std::uint32_t save(QByteArray& out, int format) const;
    // 0x80001004 when the file cannot be written, with the system's error number in `fileError`
    // when one is given; an existing file stays as it was.
    std::uint32_t save(const QString& path, int format, int* fileError = nullptr) const;
    QByteArray data() const;
    QByteArray digest(int kind) const;

    std::uint32_t addCACertificate(QCertificate* ca);

    QString version() const;
    QByteArray getSerialNumber() const;
    QDateTime getNotBefore() const;
    QDateTime getNotAfter() const;
    std::uint32_t getHolder(QStringList& codes, QStringList& texts) const;
    std::uint32_t getIssuer(QStringList& codes, QStringList& texts) const;
    QString getHolder_entityName() const;
    QString getHolder_baseCertificateID() const;
    QByteArray getOwner() const;
    QByteArray getFriendlyName() const;
    QByteArray getUrlOCSP() const;

    int getAttributesNumber() const;
    // Owned by this object.
    X509_ATTRIBUTE* getAttribute(int i) const;
    int getAttributeValuesNumber(int i) const;
    // NID_unknownAttribute (10008) when OpenSSL does not know the attribute's type.
    int getAttributeNID(int i) const;
    // The dotted OID of attribute i's type; empty when there is no attribute i.
    QString getAttributeOid(int i) const;
    // The DER of value j of attribute i, as the certificate holds it; empty when there is none.
    QByteArray getAttributeValue(int i, int j) const;
    std::uint32_t getAttributes(QStringList& codes, QStringList& texts, QStringList& subCodes,
                                QStringList& subTexts, int i, int nid) const;
    std::uint32_t getRole(QStringList& codes, QStringList& texts, QStringList& authorityCodes,
                          QStringList& authorityTexts, X509_ATTRIBUTE* attribute, int j) const;
    std::uint32_t getHolderData(QStringList& codes, QStringList& texts, X509_ATTRIBUTE* attribute,
                                int j) const;
    int getExtensionsNumber() const;
    std::uint32_t getExtension(QStringList& names, QStringList& values, int i) const;

    // 0 when `candidate`'s key verifies this attribute certificate's signature, else 1.
    int isCACertificate(QCertificate* candidate) const;
    // OCSP status (OcspResult) with the last carried certificate as the issuer.
    std::uint32_t verifyCertificate() const;
    // OCSP first; when good, the structure, signature and issuer chain check; 0x300C when both pass.
    std::uint32_t validate() const;

private:
    struct AcDeleter
    {
        void operator()(X509AC* p) const { X509AC_free(p); }
    };

    const STACK_OF(X509_EXTENSION) * extensions() const;

    std::unique_ptr<X509AC, AcDeleter> pX509;
    X509StackPtr caCertificates;
};

Q_DECLARE_METATYPE(QACertificate)
