/*
 * Builds the enrolment server's request bodies with SoapBody. startBody writes the declaration,
 * the envelope, the action element and the approval statement; each build method then adds its
 * fields in a fixed order; finish closes the markup, logs the copy meant for logging and returns
 * the bytes. Shared helpers write the request ID and the token fields the same way for every
 * action.
 */
#include "enrolment/EnrolmentRequestBuilder.h"

#include "enrolment/SoapBody.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

namespace {

// The action name goes raw into the name attribute, so it must be a constant with no quotes or
// markup. The statement goes in as Latin-1 bytes, which match its UTF-8 only while it stays ASCII.
SoapBody startBody(const char* action)
{
    SoapBody body;
    body.appendMarkup(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                        "<soapenv:Envelope xmlns:soapenv=\"") +
                      SoapProtocol::EnvelopeNamespace +
                      QByteArrayLiteral("\"><soapenv:Header/><soapenv:Body><action name=\"") + action +
                      QByteArrayLiteral("\"><statement>") + SoapProtocol::ApprovalStatement.toLatin1() +
                      QByteArrayLiteral("</statement>"));
    return body;
}

// Closes the body and logs it without its secrets and personal data. The caller holds the one copy
// of the body, which carries a password, and lets its client overwrite it once it is sent.
QByteArray finish(SoapBody& body, const char* logName)
{
    // Closes the action, body and envelope that startBody opened, so each body goes through
    // startBody and then finish exactly once.
    body.appendMarkup(QByteArrayLiteral("</action></soapenv:Body></soapenv:Envelope>"));
    LOG_DEBUG << QString("Request '%1' = ").arg(logName) << QString::fromUtf8(body.logCopy());
    return body.body();
}

// The request ID goes in as plain UTF-8, not Base64, and may be logged.
void appendRequestId(SoapBody& body, const QString& reqId)
{
    body.appendField("reqid", reqId.toUtf8(), SoapBody::Logged);
}

// Serial, model and manufacturer always follow one another in this order, each as Base64 of UTF-8
// and each logged.
void appendTokenFields(SoapBody& body, const QString& serial, const QString& model, const QString& manufacturer)
{
    body.appendField("tokenSerial", SoapBody::base64Utf8(serial), SoapBody::Logged);
    body.appendField("tokenModel", SoapBody::base64Utf8(model), SoapBody::Logged);
    body.appendField("tokenManufacturer", SoapBody::base64Utf8(manufacturer), SoapBody::Logged);
}

} // namespace

QByteArray EnrolmentRequestBuilder::buildGetRequestData(const QString& reqId, const QString& passphrase)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'get user data' to send it to the Corvane.";
    SoapBody body = startBody("GetRequestData");
    // Field order is reqid, then passphrase; the passphrase is added as a secret.
    appendRequestId(body, reqId);
    body.appendSecret("passphrase", passphrase);
    return finish(body, "Request Personal Data");
}

QByteArray EnrolmentRequestBuilder::buildImportPKCS10(const QByteArray& pkcs10, const QString& reqId,
                                                      const QString& persoPassphrase, const QString& tokenSerial,
                                                      const QString& tokenModel, const QString& tokenManufacturer)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'get P10' to send it to the Corvane.";
    SoapBody body = startBody("ImportPKCS10");
    appendRequestId(body, reqId);
    body.appendSecret("persoPassphrase", persoPassphrase);
    // The request names the holder: personal data, so it stays out of the log.
    body.appendField("pkcs10", pkcs10, SoapBody::LeftOutOfLog);
    // The token fields come last, after the request itself.
    appendTokenFields(body, tokenSerial, tokenModel, tokenManufacturer);
    return finish(body, "Import PKCS10");
}

QByteArray EnrolmentRequestBuilder::buildValidateToken(const QString& reqId, const QString& passphrase,
                                                       const QString& tokenSerial, const QString& tokenModel,
                                                       const QString& tokenManufacturer)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'get token info' to send it to the Corvane.";
    SoapBody body = startBody("ValidateToken");
    // The empty customerid and orderid elements come first, written as fixed markup rather than
    // through appendField.
    body.appendMarkup(QByteArrayLiteral("<customerid></customerid><orderid></orderid>"));
    appendRequestId(body, reqId);
    body.appendSecret("passphrase", passphrase);
    appendTokenFields(body, tokenSerial, tokenModel, tokenManufacturer);
    return finish(body, "Validate Token");
}

QByteArray EnrolmentRequestBuilder::buildAssociateKeyPair(const QString& reqId, const QString& passphrase,
                                                          const QByteArray& keyPairId)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'get Key Modulus' to send it to the Corvane.";
    SoapBody body = startBody("AssociateKeyPair");
    appendRequestId(body, reqId);
    body.appendSecret("passphrase", passphrase);
    // The modulus text is logged as it stands.
    body.appendField("keypairid", keyPairId, SoapBody::Logged);
    return finish(body, "Associate Key Pair");
}

QByteArray EnrolmentRequestBuilder::buildDefinePasswordAndEmail(const QString& reqId, const QString& passphrase,
                                                                const QString& newPassphrase, const QString& email)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'definePasswordAndEmail' to send it to the Corvane.";
    SoapBody body = startBody("DefinePasswordAndEmail");
    appendRequestId(body, reqId);
    body.appendSecret("passphrase", passphrase);
    // Both the current and the new passphrase are secrets, and the new one follows the current
    // one.
    body.appendSecret("newpassphrase", newPassphrase);
    // The address is Base64 of UTF-8 and is personal data, so it stays out of the log.
    body.appendField("email", SoapBody::base64Utf8(email), SoapBody::LeftOutOfLog);
    return finish(body, "definePassword");
}

QByteArray EnrolmentRequestBuilder::buildValidateSignatureTerm(const QString& reqId, const QString& passphrase,
                                                               const QByteArray& signature)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'ValidateTermSignature' to send it to the Corvane.";
    SoapBody body = startBody("ValidateSignatureTerm");
    appendRequestId(body, reqId);
    body.appendSecret("passphrase", passphrase);
    // The signed term carries the signer's certificate: personal data.
    body.appendField("signature", signature.toBase64(), SoapBody::LeftOutOfLog);
    return finish(body, "ValidateTermSignature");
}
