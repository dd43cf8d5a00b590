/*
 * Builds the single ObterCertsAttr body from raw markup and two fields: the request ID as Base64
 * of UTF-8, which may be logged, and the password, added as a secret.
 */
#include "enrolment/ACRequestBuilder.h"

#include "enrolment/SoapBody.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

QByteArray ACRequestBuilder::buildObterCertsAttr(const QString& requestId, const QString& password)
{
    TRACE_SCOPE(ModeExpert);
    LOG_DEBUG << "Build XML 'get user data' to send it to the Corvane.";
    SoapBody body;
    body.appendMarkup(QByteArrayLiteral("<soapenv:Envelope xmlns:soapenv=\"") + SoapProtocol::EnvelopeNamespace +
                      QByteArrayLiteral("\"><soapenv:Body><ObterCertsAttr>"));
    body.appendField("requestID", SoapBody::base64Utf8(requestId), SoapBody::Logged);
    body.appendSecret("password", password);
    body.appendMarkup(QByteArrayLiteral("</ObterCertsAttr></soapenv:Body></soapenv:Envelope>"));
    // Only the log copy is written to the log; the returned body, which holds the password, is
    // not.
    LOG_DEBUG << "Request 'Get Attribute Certificates' = " << QString::fromUtf8(body.logCopy());
    return body.body();
}
