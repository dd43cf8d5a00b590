/*
 * Handles the reply to the attribute-certificate request. handleServerReply takes the parsed
 * reply, rejects one that is not a whole document, and passes ObterCertsAttr replies to
 * extractAttributeCertificates. That method either turns a fault or a service code into a message
 * through the table built by fillErrorTable, or stores each returned certificate in the chain.
 * Every path emits exactly one signal.
 */
#include "enrolment/ACNetworkManager.h"

#include "enrolment/SoapProtocol.h"
#include "enrolment/SoapReply.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"

// Passes everything on to the base; kind later picks the reply parser in handleServerReply.
ACNetworkManager::ACNetworkManager(const QByteArray& body, int kind, const QString& url, QObject* parent)
    : SoapClientBase(body, kind, url, parent)
{
}

ACNetworkManager::~ACNetworkManager()
{
    LOG_DEBUG << "ACNetworkManager was closed.";
}

// Replaces the whole table. Keys are five-digit codes matched against the end of the service's
// code text; 00003, 00017 and 00019 share the one generic processing message.
void ACNetworkManager::fillErrorTable()
{
    const QString processing = tr("Error in server while processing your request. Please confirm the data");
    m_errorTable = {
        {QStringLiteral("00001"), tr("RequestID not found")},
        {QStringLiteral("00002"), tr("Password is wrong")},
        {QStringLiteral("00003"), processing},
        {QStringLiteral("00004"), tr("Attribute Certificate's serial number not found")},
        {QStringLiteral("00005"), tr("Issuer is incorrect")},
        {QStringLiteral("00014"), tr("The serial number doesn't match with the Issuer")},
        {QStringLiteral("00017"), processing},
        {QStringLiteral("00018"), tr("Revocation reason invalid")},
        {QStringLiteral("00019"), processing},
    };
    LOG_DEBUG << "List of erros constructed sucessfully.";
}

void ACNetworkManager::handleServerReply()
{
    // Nothing of a body that is no whole document is taken: a list cut short would pass for the
    // whole list.
    if (!parsedReply().isComplete()) {
        LOG_WARN << "The reply is no whole XML document.";
        emit replyError(unrecognisedReplyText());
        return;
    }
    // Only ObterCertsAttr replies have a parser; any other kind ends in the unrecognised-reply
    // error.
    if (m_kind == ObterCertsAttrKind) {
        extractAttributeCertificates();
        return;
    }
    LOG_ERROR << "No reply parser for the message kind " << m_kind;
    emit replyError(unrecognisedReplyText());
}

bool ACNetworkManager::isServerErrorReport() const
{
    return parsedReply().marksError();
}

// Fault messages are logged by size only. The first code is logged even when there is none:
// value(0) then gives a null element, whose text is empty.
bool ACNetworkManager::hasError() const
{
    const SoapReply& reply = parsedReply();
    if (reply.isEmpty()) {
        return true;
    }
    const QList<QDomElement> codes = reply.elements(QStringLiteral("code"));
    LOG_DEBUG << "Errors count = " << codes.size() << LoggedText::code(codes.value(0).text());
    if (!reply.faults().isEmpty()) {
        for (const QString& message : reply.faultMessages()) {
            LOG_ERROR << "Messages = " << LoggedText::size(message);
        }
        return true;
    }
    return !codes.isEmpty();
}

void ACNetworkManager::extractAttributeCertificates()
{
    TRACE_SCOPE(ModeExpert);
    const SoapReply& reply = parsedReply();
    if (hasError()) {
        // An empty reply, or a fault without a code element, has no code to show and so ends as
        // unrecognised.
        const QDomElement code = reply.first(QStringLiteral("code"));
        if (code.isNull()) {
            LOG_DEBUG << "Reply isn't recognized.";
            emit replyError(unrecognisedReplyText());
            return;
        }
        const QString errorText = code.text();
        LOG_DEBUG << "Corvane complete error = " << LoggedText::code(errorText);
        // Only the last five characters pick the message, so a code text ending in 00002 gives the
        // wrong-password message; a text shorter than five characters is looked up whole.
        const auto found = m_errorTable.constFind(errorText.right(5));
        // The server decides what the text holds and how long it is.
        const QString shown = shownForeignText(errorText);
        emit replyError(found != m_errorTable.constEnd() ? tr("%1.\nError code %2").arg(found.value(), shown)
                                                         : tr("Unknown error.\nError code %2").arg(shown));
        return;
    }

    LOG_DEBUG << "No syntax error.";
    // Element children only: text between them is no certificate.
    const QDomElement list = reply.first(QStringLiteral("obterCertsAttr"));
    // If there is no obterCertsAttr element, the null element has no children and the count stays
    // 0.
    int received = 0;
    for (QDomElement child = list.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Each child's text goes to the chain's MY list as UTF-8 bytes, one call per child.
        const QByteArray certificate = SoapReply::textOf(child).toUtf8();
        LOG_DEBUG << "Attribute Certificate = " << certificate.size() << " bytes";
        m_certificates.setCertsMY_List(certificate);
        ++received;
    }
    if (received == 0) {
        LOG_DEBUG << "Not received certificates.";
        emit replyError(tr("No Attribute Certificates to synchronize."));
        return;
    }
    LOG_DEBUG << "Certificates were obtained successfully.";
    emit success();
}
