#pragma once

#include <QByteArray>
#include <QString>

// Writes the body of each enrolment server request as one line of UTF-8: the XML declaration, the
// SOAP envelope, the action with the approval statement, then the action's fields in their fixed
// order and encodings. Text is escaped for XML, which changes nothing for well-formed arguments
// (digits and hyphens, Base64). A caller makes one builder for each request it sends; the builder
// keeps nothing of the bodies, which carry passwords.
class EnrolmentRequestBuilder
{
public:
    QByteArray buildGetRequestData(const QString& reqId, const QString& passphrase);
    // `pkcs10` is the Base64 text of the DER request, copied as it stands.
    QByteArray buildImportPKCS10(const QByteArray& pkcs10, const QString& reqId, const QString& persoPassphrase,
                                 const QString& tokenSerial, const QString& tokenModel,
                                 const QString& tokenManufacturer);
    QByteArray buildValidateToken(const QString& reqId, const QString& passphrase, const QString& tokenSerial,
                                  const QString& tokenModel, const QString& tokenManufacturer);
    // `keyPairId` is the Base64 text of the key pair's modulus, copied as it stands.
    QByteArray buildAssociateKeyPair(const QString& reqId, const QString& passphrase, const QByteArray& keyPairId);
    // An empty address gives an empty `email` element.
    QByteArray buildDefinePasswordAndEmail(const QString& reqId, const QString& passphrase,
                                           const QString& newPassphrase, const QString& email);
    // `signature` is the raw DER of the signed term; it travels Base64-encoded.
    QByteArray buildValidateSignatureTerm(const QString& reqId, const QString& passphrase,
                                          const QByteArray& signature);
};
