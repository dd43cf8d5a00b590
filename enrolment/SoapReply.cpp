#include "enrolment/SoapReply.h"

#include "foundation/LogMessage.h"

#include <QDomDocumentType>
#include <QDomNodeList>
#include <QRegularExpression>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace {

// The reply's text as the DOM parser decodes it: in the encoding a byte order mark names, else in
// the one the XML declaration names, else as UTF-8. Bytes that are not the encoding they claim are
// taken as they decode, not refused: a term to sign arrives without a declaration, in Latin-1 at
// times.
QString decoded(const QByteArray& body)
{
    QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec* codec = QTextCodec::codecForUtfText(body, nullptr);
    if (codec == nullptr && body.startsWith("<?xml")) {
        static const QRegularExpression declared(
            QStringLiteral("^<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
        const QRegularExpressionMatch match =
            declared.match(QString::fromLatin1(body.left(body.indexOf("?>") + 1)));
        codec = match.hasMatch() ? QTextCodec::codecForName(match.captured(1).toLatin1()) : nullptr;
    }
    return (codec != nullptr ? codec : utf8)->toUnicode(body);
}

// False when an element of the text has more attributes than any answer's. The reader does the
// work they cost before it hands the element over, so they are counted here first, in one pass
// over the characters: every attribute of an element has its '=' after the element's '<', outside
// quotes and before the '>' that closes the tag (an attribute's value holds no '<'; an entity's
// text, which might, is kept short by the reader). A '=' of a text is no attribute: a text of
// many of them is taken.
bool withinAttributeBound(const QString& text)
{
    int signs = 0;
    bool inTag = false;
    QChar quote;
    for (const QChar character : text) {
        if (character == u'<') {
            inTag = true;
            quote = QChar();
            signs = 0;
        } else if (!inTag) {
            continue;
        } else if (!quote.isNull()) {
            if (character == quote) {
                quote = QChar();
            }
        } else if (character == u'"' || character == u'\'') {
            quote = character;
        } else if (character == u'>') {
            inTag = false;
        } else if (character == u'=' && ++signs > SoapReply::MaxAttributes) {
            LOG_WARN << "An element of the reply has more than " << SoapReply::MaxAttributes
                     << " attributes.";
            return false;
        }
    }
    return true;
}

} // namespace

SoapReply::SoapReply(const QByteArray& body, const QString& embedded) : m_body(body)
{
    if (m_body.isEmpty()) {
        return;
    }
    const QString text = decoded(m_body);
    if (!withinAttributeBound(text) || !build(text)) {
        LOG_WARN
            << "The reply is no whole XML document within the bounds of an answer; nothing of it is read.";
        return;
    }
    m_complete = true;
    if (!embedded.isEmpty()) {
        const QByteArray tag = embedded.toUtf8();
        const QByteArray inside = QByteArray::fromBase64(firstText(embedded).toLatin1());
        m_embedded = std::make_unique<SoapReply>('<' + tag + '>' + inside + "</" + tag + '>');
    }
}

SoapReply::~SoapReply() = default;

const SoapReply& SoapReply::embedded() const
{
    static const SoapReply none{QByteArray()};
    return m_embedded ? *m_embedded : none;
}

bool SoapReply::build(const QString& text)
{
    // A document of its own: a default-constructed one is null and takes no nodes.
    QDomDocument document{QDomDocumentType()};
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    QDomNode parent = document;
    int depth = 0;
    int nodes = 0;
    // A node, with the attributes of an element.
    const auto append = [&](const QDomNode& node, int attributes = 0) {
        parent.appendChild(node);
        nodes += 1 + attributes;
        return nodes <= MaxNodes;
    };
    bool withinBounds = true;
    while (withinBounds && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QDomElement element = document.createElement(reader.qualifiedName().toString());
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            }
            withinBounds = append(element, attributes.size()) && ++depth <= MaxDepth;
            parent = element;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            parent = parent.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA()) {
                withinBounds = append(document.createCDATASection(reader.text().toString()));
            } else if (!reader.text().trimmed().isEmpty()) {
                withinBounds = append(document.createTextNode(reader.text().toString()));
            }
            break;
        case QXmlStreamReader::Comment:
            withinBounds = append(document.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            withinBounds =
                append(document.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                            reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    if (!withinBounds) {
        LOG_WARN << "The reply holds more than " << MaxNodes << " nodes or is nested deeper than " << MaxDepth
                 << " levels.";
        return false;
    }
    // A body cut short ends in an error too: an element left open, or no document element at all.
    if (reader.hasError()) {
        return false;
    }
    m_document = document;
    return true;
}

QList<QDomElement> SoapReply::elements(const QString& name) const
{
    QList<QDomElement> found;
    const QDomNodeList nodes = m_document.elementsByTagName(name);
    found.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i) {
        found.append(nodes.item(i).toElement());
    }
    return found;
}

QDomElement SoapReply::first(const QString& name) const
{
    return m_document.elementsByTagName(name).item(0).toElement();
}

QString SoapReply::firstText(const QString& name) const
{
    return textOf(first(name));
}

QString SoapReply::textOf(const QDomElement& element)
{
    const QDomNode only = element.firstChild();
    if (!only.isNull() && only.nextSibling().isNull() && (only.isText() || only.isCDATASection())) {
        return only.nodeValue();
    }
    return element.text();
}

QList<QDomElement> SoapReply::faults() const
{
    // The name as written, whatever its prefix: a fault spelled "soapenv:Fault" is as much a
    // fault as "env:Fault", and must never pass for a success.
    QList<QDomElement> found;
    QDomElement element = m_document.documentElement();
    while (!element.isNull()) {
        const QString name = element.tagName();
        if (name == QLatin1String("Fault") || name.endsWith(QLatin1String(":Fault"))) {
            found.append(element);
        }
        // Document order: the first child, else the next sibling of the nearest ancestor that
        // has one.
        QDomElement next = element.firstChildElement();
        for (QDomNode up = element; next.isNull() && !up.isNull() && up != m_document; up = up.parentNode()) {
            next = up.nextSiblingElement();
        }
        element = next;
    }
    return found;
}

QStringList SoapReply::faultMessages() const
{
    QStringList texts;
    for (const QDomElement& element : elements(QStringLiteral("st:messages"))) {
        texts.append(element.text());
    }
    return texts;
}

bool SoapReply::hasStatement(const QString& sentence) const
{
    const QList<QDomElement> statements = elements(QStringLiteral("statement"));
    return statements.size() == 1 && statements.first().text() == sentence;
}

bool SoapReply::marksError() const
{
    return !isEmpty() && (!faults().isEmpty() || !first(QStringLiteral("code")).isNull());
}
