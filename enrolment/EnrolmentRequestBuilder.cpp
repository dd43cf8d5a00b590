#include "enrolment/EnrolmentRequestBuilder.h"

#include "enrolment/SoapBody.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

namespace {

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

// Closes the body, keeps it in the action's buffer and logs it without its secrets and personal
// data.
QByteArray finish(SoapBody& body, QByteArray& buffer, const char* logName)
{
    body.appendMarkup(QByteArrayLiteral("</action></soapenv:Body></soapenv:Envelope>"));
    buffer = body.body();
    LOG_DEBUG << QString("Request '%1' = ").arg(logName) << QString::fromUtf8(body.logCopy());
    return buffer;
}

void appendRequestId(SoapBody& body, const QString& reqId)
{
    body.appendField("reqid", reqId.toUtf8(), SoapBody::Logged);
}

void appendSecret(SoapBody& body, const char* name, const QString& secret)
{
    body.appendField(name, SoapBody::base64Utf8(secret), SoapBody::LeftOutOfLog);
}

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
    appendRequestId(body, reqId);
    appendSecret(body, "passphrase", passphrase);
    return finish(body, m_getRequestData, "Request Personal Data");
}

QByteArray EnrolmentRequestBuilder::buildImportPKCS10(const QByteArray& pkcs10, const QString& reqId,
                                                      const QString& persoPassphrase, const QString& tokenSerial,
                                                      const QString& tokenModel, const QString& tokenManufacturer)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'get P10' to send it to the Corvane.";
    SoapBody body = startBody("ImportPKCS10");
    appendRequestId(body, reqId);
    appendSecret(body, "persoPassphrase", persoPassphrase);
    // The request names the holder: personal data, so it stays out of the log.
    body.appendField("pkcs10", pkcs10, SoapBody::LeftOutOfLog);
    appendTokenFields(body, tokenSerial, tokenModel, tokenManufacturer);
    return finish(body, m_importPKCS10, "Import PKCS10");
}

QByteArray EnrolmentRequestBuilder::buildValidateToken(const QString& reqId, const QString& passphrase,
                                                       const QString& tokenSerial, const QString& tokenModel,
                                                       const QString& tokenManufacturer)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'get token info' to send it to the Corvane.";
    SoapBody body = startBody("ValidateToken");
    body.appendMarkup(QByteArrayLiteral("<customerid></customerid><orderid></orderid>"));
    appendRequestId(body, reqId);
    appendSecret(body, "passphrase", passphrase);
    appendTokenFields(body, tokenSerial, tokenModel, tokenManufacturer);
    return finish(body, m_validateToken, "Validate Token");
}

QByteArray EnrolmentRequestBuilder::buildAssociateKeyPair(const QString& reqId, const QString& passphrase,
                                                          const QByteArray& keyPairId)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'get Key Modulus' to send it to the Corvane.";
    SoapBody body = startBody("AssociateKeyPair");
    appendRequestId(body, reqId);
    appendSecret(body, "passphrase", passphrase);
    body.appendField("keypairid", keyPairId, SoapBody::Logged);
    return finish(body, m_associateKeyPair, "Associate Key Pair");
}

QByteArray EnrolmentRequestBuilder::buildDefinePasswordAndEmail(const QString& reqId, const QString& passphrase,
                                                                const QString& newPassphrase, const QString& email)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'definePasswordAndEmail' to send it to the Corvane.";
    SoapBody body = startBody("DefinePasswordAndEmail");
    appendRequestId(body, reqId);
    appendSecret(body, "passphrase", passphrase);
    appendSecret(body, "newpassphrase", newPassphrase);
    body.appendField("email", SoapBody::base64Utf8(email), SoapBody::LeftOutOfLog);
    return finish(body, m_definePasswordAndEmail, "definePassword");
}

QByteArray EnrolmentRequestBuilder::buildValidateSignatureTerm(const QString& reqId, const QString& passphrase,
                                                               const QByteArray& signature)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'ValidateTermSignature' to send it to the Corvane.";
    SoapBody body = startBody("ValidateSignatureTerm");
    appendRequestId(body, reqId);
    appendSecret(body, "passphrase", passphrase);
    // The signed term carries the signer's certificate: personal data.
    body.appendField("signature", signature.toBase64(), SoapBody::LeftOutOfLog);
    return finish(body, m_validateSignatureTerm, "ValidateTermSignature");
}
