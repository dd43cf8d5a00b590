#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

// Fixtures made by make-fixtures.sh, and readers for what the openssl command line recorded about
// them.
namespace cryptotest {

QString fixturePath(const QString& name);
QByteArray readFixture(const QString& name);
// The file's lines without line ends.
QStringList fixtureLines(const QString& name);

// "AB:CD:.." or "ABCD.." (any case) as bytes.
QByteArray fromHexText(QString text);

// "<name>.oracle": SHA-1 and MD5 fingerprints, serial and modulus as openssl printed them.
struct CertificateOracle
{
    QByteArray sha1;
    QByteArray md5;
    QByteArray serial;
    QByteArray modulus;
    // The subject public key's bits (for an EC key its point).
    QByteArray publicKeyBits;
};
CertificateOracle certificateOracle(const QString& name);

// "<name>.text": `openssl x509 -text -nameopt sep_multiline,lname,utf8`.
struct CertificateText
{
    int version = 0;
    QList<QPair<QString, QString>> subject; // (long name, value) in the certificate's order
    QList<QPair<QString, QString>> issuer;
    QStringList keyUsage;         // "Digital Signature", ...
    QStringList extendedKeyUsage; // "TLS Web Client Authentication", ...
    QStringList ocspUrls;
    QString publicKeyAlgorithm;
    int publicKeyBits = 0;
    QByteArray exponent;
    int extensionCount = 0;
    QString notBefore; // "Jan  1 00:00:00 2020 GMT"
    QString notAfter;

    QStringList subjectValues(const QString& longName) const;
    QStringList issuerValues(const QString& longName) const;
};
CertificateText certificateText(const QString& name);

// `openssl rsa -text -noout`: component name ("privateExponent", "prime1", ...) to bytes.
QMap<QString, QByteArray> rsaKeyText(const QString& name);

// A date as `openssl x509 -text` prints it ("Jan  1 00:00:00 2020 GMT").
QDateTime opensslDate(const QString& text);

// Runs the openssl command line (system configuration ignored); its standard output and error, or a
// null string when it fails.
QString runOpenssl(const QStringList& arguments);

// "<name>.code": the error number `openssl verify` gave, 0 for success.
int verifyCode(const QString& name);

} // namespace cryptotest
