#include "enrolment/NetworkManager.h"

#include "enrolment/OrderDataFields.h"
#include "enrolment/SoapProtocol.h"
#include "enrolment/SoapReply.h"
#include "enrolment/SubjectValueCheck.h"
#include "foundation/LogMessage.h"
#include "foundation/LoggedText.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"

#include <QDomNodeList>

namespace {

const QString CodeElement = QStringLiteral("code");
// The answer to GetRequestData carries the document to sign in it, Base64-encoded.
const QString DocumentToSign = QStringLiteral("docToSign");

// The element children of a node, in document order.
QList<QDomElement> childElements(const QDomNode& parent)
{
    QList<QDomElement> children;
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        children.append(child);
    }
    return children;
}

} // namespace

NetworkManager::NetworkManager(const QByteArray& body, int kind, const QString& reqId, const QString& url,
                               QObject* parent)
    : SoapClientBase(body, kind, url, parent), m_reqId(reqId)
{
}

NetworkManager::~NetworkManager()
{
    LOG_DEBUG << "NetworkManager was closed.";
}

void NetworkManager::fillErrorTable()
{
    const struct
    {
        QStringList codes;
        QString message;
    } groups[] = {
        {{"00001", "00002", "00003", "00014", "00017", "00018", "00019", "00026", "00027", "00028", "00029", "00030",
          "00031", "00032", "00033", "00034", "00035", "00042", "00047", "00048", "00049", "00050", "00999"},
         QObject::tr("Error in personalization. Please, contact your RA to more informations.")},
        {{"00020", "00021", "00036", "00043", "00044", "00045"},
         QObject::tr("The token inserted in reader was not registered to receive the certificate.")},
        {{"00006", "00022", "00024", "00038"},
         QObject::tr("The certificate requested was not found. Please, contact your RA to more informations.")},
        {{"00023"},
         QObject::tr("The personalization password is not correct. Please, contact your RA to more informations.")},
        {{"00322"}, QObject::tr("The biometric capture result is anomaly. Please, contact your RA to more informations.")},
        {{"00187"},
         tr("The signature does not match with the certificate you are trying to renew. Please, contact your RA to "
            "more informations.")},
    };
    for (const auto& group : groups) {
        for (const QString& code : group.codes) {
            m_errorTable.insert(code, group.message);
        }
    }
    LOG_DEBUG << "List of erros constructed sucessfully.";
}

void NetworkManager::handleServerReply()
{
    // An empty body, one cut short or one that is no XML is no answer of this server at all; one
    // that is can still lack the approval.
    if (!parsedReply().isComplete()) {
        LOG_WARN << "The reply is no whole XML document.";
        emit replyError(unrecognisedReplyText());
        return;
    }
    if (!checkStatement()) {
        LOG_WARN << "The reply does not carry the approval statement.";
        emit replyError(QObject::tr("The issuer of the response is not valid."));
        return;
    }
    switch (m_kind) {
    case GetRequestDataKind:
        extractPersonalData();
        return;
    case ImportPKCS10Kind:
        getCertificateP10();
        return;
    case ValidateTokenKind:
        extractTokenInfo();
        return;
    case AssociateKeyPairKind:
        extractModulusKeyPair();
        return;
    case DefinePasswordAndEmailKind:
        extractReplyDefinePassAndEmail();
        return;
    case ValidateSignatureTermKind:
        extractReplyValidateTerm();
        return;
    default:
        LOG_ERROR << "No reply parser for the message kind " << m_kind;
        emit replyError(unrecognisedReplyText());
    }
}

QString NetworkManager::embeddedDocument() const
{
    return m_kind == GetRequestDataKind ? DocumentToSign : QString();
}

bool NetworkManager::isServerErrorReport() const
{
    const SoapReply& reply = parsedReply();
    return reply.hasStatement(SoapProtocol::ApprovalStatement) && reply.marksError();
}

bool NetworkManager::checkStatement() const
{
    return parsedReply().hasStatement(SoapProtocol::ApprovalStatement);
}

bool NetworkManager::checkFault()
{
    const SoapReply& reply = parsedReply();
    const int codes = reply.elements(CodeElement).size();
    LOG_DEBUG << "Errors count = " << codes;
    if (!reply.isEmpty() && !reply.faults().isEmpty()) {
        // The server decides how long these are: their size goes to the log, not their text.
        const QStringList messages = reply.faultMessages();
        for (int i = 0; i < messages.size(); ++i) {
            LOG_ERROR << "Error [" << i << "] = " << LoggedText::size(messages.at(i));
        }
        const QDomElement faultString = reply.first(QStringLiteral("faultstring"));
        m_faultReported = true;
        emit replyError(faultString.isNull()
                            ? QObject::tr("Please try again. If the error persists, contact your RA.")
                            : QObject::tr("The server is not communicating. %1")
                                  .arg(shownForeignText(faultString.text())));
        return true;
    }
    return codes > 0 && !reply.isEmpty();
}

QString NetworkManager::errorMessage(const QString& errorText, bool withFullStop) const
{
    LOG_DEBUG << "Corvane complete error = " << LoggedText::code(errorText);
    const QString key = errorText.right(5);
    // The server decides what the text holds and how long it is.
    const QString shown = shownForeignText(errorText);
    const auto found = m_errorTable.constFind(key);
    if (found != m_errorTable.constEnd()) {
        return (withFullStop ? QObject::tr("%1\nError code %2.") : QObject::tr("%1\nError code %2"))
            .arg(found.value(), shown);
    }
    return (withFullStop ? QObject::tr("Unknown error.\nError code %2.") : QObject::tr("Unknown error.\nError code %2"))
        .arg(shown);
}

void NetworkManager::extractPersonalData()
{
    TRACE_SCOPE(ModeExpert);
    m_workingRecord = DataRequestMessage();
    m_newFields.clear();
    m_namedOrderValues.clear();
    m_conflictingOrderValue = false;
    const SoapReply& reply = parsedReply();
    if (checkFault()) {
        // A fault has been reported with its own text; one message is enough.
        if (m_faultReported) {
            LOG_DEBUG << "Reply isn't recognized.";
            return;
        }
        LOG_DEBUG << "Certificate hasn't node childs.";
        emit replyError(errorMessage(reply.firstText(CodeElement)));
        return;
    }

    // The document to sign is read before anything else is kept: a term that is not one whole
    // document refuses the reply, since the user would sign more than the rows shown.
    const QString documentToSign = reply.firstText(DocumentToSign);
    const SoapReply& term = reply.embedded();
    if (!term.isComplete()) {
        LOG_WARN << "The document to sign is no whole XML document.";
        emit replyError(unrecognisedReplyText());
        return;
    }

    readGroup(reply, QStringLiteral("certificate"), "Child Nodes - certificate count = ", TextEncoding::Utf8, false);
    readGroup(reply, QStringLiteral("noncertificate"), "Child Node - noncertificate count = ",
              TextEncoding::Latin1, false);
    readDocumentToSign(term);
    readGroup(reply, QStringLiteral("ous"), "Child Node - OUS count = ", TextEncoding::Utf8, false);
    readGroup(reply, QStringLiteral("sans"), "Child Node - SANS count = ", TextEncoding::Utf8, true);

    // Values that no certificate can carry are refused before anything is shown, let alone a key
    // pair made for them.
    const QString refusal = SubjectValueCheck::refusal(m_newFields);
    if (!refusal.isEmpty()) {
        m_newFields.clear();
        emit replyError(refusal);
        return;
    }

    if (m_conflictingOrderValue) {
        LOG_WARN << "The order data name one order value twice with two values.";
        m_newFields.clear();
        emit replyError(unrecognisedReplyText());
        return;
    }
    m_personalData.setOrderId(m_reqId);
    m_personalData.setFields(m_newFields);
    emit dataToSign(documentToSign);
    emit personalDataReceived();
}

void NetworkManager::readGroup(const SoapReply& reply, const QString& group, const char* countText,
                               TextEncoding encoding, bool isSan)
{
    const QDomNodeList children = reply.first(group).childNodes();
    LOG_DEBUG << countText << children.size();
    const bool inCertificate = group != QLatin1String("noncertificate");
    for (int i = 0; i < children.size(); ++i) {
        // A field is an element with plain text (or one nested element) inside.
        const QDomElement element = children.item(i).toElement();
        if (element.isNull() || element.childNodes().size() != 1) {
            continue;
        }
        QByteArray bytes = QByteArray::fromBase64(SoapReply::textOf(element).toUtf8());
        const int end = bytes.indexOf('\0');
        if (end >= 0) {
            bytes.truncate(end);
        }
        m_workingRecord.setIsSan(isSan);
        m_workingRecord.setInCertificate(inCertificate);
        m_workingRecord.setIsDocToSign(false);
        appendField(m_workingRecord, element,
                    encoding == TextEncoding::Utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes));
    }
}

void NetworkManager::readDocumentToSign(const SoapReply& term)
{
    const QDomElement root = term.first(DocumentToSign);
    LOG_DEBUG << "Child Node - docToSign count = " << root.childNodes().size();
    for (const QDomElement& element : childElements(root)) {
        // The document's values are read as they stand: they were decoded once already. Each row of
        // the term the user signs shows its own title and is hidden only by its own attribute: an
        // attribute of another field never carries over into it.
        LOG_DEBUG << "Node = " << LoggedText::code(element.tagName());
        const QString value = SoapReply::textOf(element);
        DataRequestMessage row;
        row.setIsDocToSign(true);
        appendField(row, element, value);
        // The order's groups after the term go on as if the term's rows had carried on from the
        // fields before them, as every other row does: an attribute the term's rows lack still
        // reaches them (a hidden mark of the order's rows keeps an OU row after the term hidden).
        m_workingRecord.setIsDocToSign(true);
        readElement(m_workingRecord, element, value);
    }
}

void NetworkManager::appendField(DataRequestMessage& record, const QDomElement& element, const QString& value)
{
    readElement(record, element, value);
    noteOrderValue(record, element);
    m_newFields.append(record);
}

void NetworkManager::noteOrderValue(const DataRequestMessage& record, const QDomElement& element)
{
    // Subject, alternative-name and term rows may repeat a name, and a row that takes its name from
    // the row before it is no order value of its own.
    if (record.getInCertificate() || record.getIsSan() || record.getIsDocToSign() ||
        !element.hasAttribute(QStringLiteral("name")) ||
        !OrderDataFields::Read.contains(record.getName(), Qt::CaseInsensitive)) {
        return;
    }
    const QString name = record.getName().toLower();
    const auto earlier = m_namedOrderValues.constFind(name);
    if (earlier == m_namedOrderValues.constEnd()) {
        m_namedOrderValues.insert(name, record.getValue());
    } else if (earlier.value() != record.getValue()) {
        m_conflictingOrderValue = true;
    }
}

void NetworkManager::readElement(DataRequestMessage& record, const QDomElement& element, const QString& value)
{
    record.setTag(element.tagName());
    record.setValue(value);
    // An attribute the field does not have keeps the value the record had.
    if (element.hasAttribute(QStringLiteral("title"))) {
        record.setTitle(element.attribute(QStringLiteral("title")));
    }
    if (element.hasAttribute(QStringLiteral("name"))) {
        record.setName(element.attribute(QStringLiteral("name")));
    }
    if (element.hasAttribute(QStringLiteral("type"))) {
        record.setType(element.attribute(QStringLiteral("type")));
    }
    if (element.hasAttribute(QStringLiteral("encoding"))) {
        record.setEncoding(element.attribute(QStringLiteral("encoding")));
    }
    if (element.hasAttribute(QStringLiteral("hidden"))) {
        record.setHidden(element.attribute(QStringLiteral("hidden")) == QLatin1String("true"));
    }
}

void NetworkManager::getCertificateP10()
{
    TRACE_SCOPE(ModeExpert);
    const SoapReply& reply = parsedReply();
    if (checkFault()) {
        if (!m_faultReported) {
            emit replyError(codeMessage(reply));
        }
        return;
    }

    const QList<QDomElement> children = childElements(reply.first(QStringLiteral("certificateChain")));
    // Nothing to store is a failure the owner must hear of, never a silent end.
    if (children.isEmpty()) {
        LOG_DEBUG << "Not received certificates.";
        emit replyError(QObject::tr("No certificates were received. Please try again. If the error persists, "
                                    "contact your RA."));
        return;
    }
    // The answer is logged as one line, whatever number of entries the server sends: how many
    // came, how many were kept, and the size and digest of what was kept (the end user's
    // certificate names its holder); what was kept is only gathered when that line is written.
    const bool logged = logWouldWrite(LogDebug);
    QByteArray kept;
    int keptCount = 0;
    for (const QDomElement& child : children) {
        const QString type = child.attribute(QStringLiteral("type"));
        void (CertificateChain::*add)(const QByteArray&) = nullptr;
        if (type.compare(QLatin1String("endUser"), Qt::CaseInsensitive) == 0) {
            add = &CertificateChain::setCertsMY_List;
        } else if (type.compare(QLatin1String("rootCaCert"), Qt::CaseInsensitive) == 0) {
            add = &CertificateChain::setCertsROOT_List;
        } else if (type.compare(QLatin1String("caCert"), Qt::CaseInsensitive) == 0) {
            add = &CertificateChain::setCertsCA_List;
        } else {
            continue;
        }
        const QByteArray certificate = SoapReply::textOf(child).toUtf8();
        (m_certificateChain.*add)(certificate);
        if (logged) {
            kept += certificate;
        }
        ++keptCount;
    }
    LOG_DEBUG << "Certificate chain:" << children.size() << "entries," << keptCount
              << "certificates kept:" << LoggedText::digest(kept);
    LOG_DEBUG << "Certificates were obtained successfully.";
    emit certificateReceived();
}

QString NetworkManager::codeMessage(const SoapReply& reply) const
{
    const QList<QDomElement> codes = reply.elements(CodeElement);
    LOG_DEBUG << "Error getting certificates. Error code = " << LoggedText::code(codes.value(0).text());
    LOG_DEBUG << "Message = " << LoggedText::code(codes.value(1).text());
    return errorMessage(codes.value(0).text());
}

void NetworkManager::extractTokenInfo()
{
    TRACE_SCOPE(ModeExpert);
    const SoapReply& reply = parsedReply();
    if (!checkFault()) {
        LOG_DEBUG << "Token info is correct.";
        emit tokenInfoReceived(true, QString());
        return;
    }
    if (m_faultReported) {
        return;
    }
    const QDomElement code = reply.first(CodeElement);
    LOG_WARN << "Token info is wrong = " << LoggedText::code(code.firstChild().toElement().text());
    emit tokenInfoReceived(false, errorMessage(code.text()));
}

void NetworkManager::extractModulusKeyPair()
{
    TRACE_SCOPE(ModeExpert);
    reportCheck(&NetworkManager::replyModulusKey);
}

void NetworkManager::extractReplyValidateTerm()
{
    TRACE_SCOPE(ModeExpert);
    reportCheck(&NetworkManager::replyValidateTerm);
}

void NetworkManager::reportCheck(void (NetworkManager::*resultSignal)(bool, const QString&))
{
    const SoapReply& reply = parsedReply();
    if (!checkFault()) {
        LOG_DEBUG << "Reply hasn't error.";
        emit(this->*resultSignal)(true, QString());
        return;
    }
    if (m_faultReported) {
        return;
    }
    LOG_WARN << "Reply has error.";
    emit(this->*resultSignal)(false, errorElementMessage(reply));
}

QString NetworkManager::errorElementMessage(const SoapReply& reply) const
{
    const QDomElement error = reply.first(QStringLiteral("error"));
    if (error.isNull()) {
        LOG_DEBUG << "Reply isn't recognized.";
        return unrecognisedReplyText();
    }
    const QList<QDomElement> parts = childElements(error);
    const QString code = parts.value(0).text();
    LOG_DEBUG << "Error Code = " << LoggedText::code(code);
    return errorMessage(code + QStringLiteral(": ") + parts.value(1).text(), false);
}

void NetworkManager::extractReplyDefinePassAndEmail()
{
    TRACE_SCOPE(ModeExpert);
    const SoapReply& reply = parsedReply();
    if (!checkFault()) {
        LOG_DEBUG << "Password and email defined successfully";
        emit definePassAndEmailReceived();
        return;
    }
    if (!m_faultReported) {
        emit replyError(codeMessage(reply));
    }
}
