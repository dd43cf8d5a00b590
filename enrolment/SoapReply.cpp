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

// The markup of a reply, read as the stream reader reads it, for the bound on attributes below:
// the reader does the work an element's attributes cost before it hands the element over (it
// compares each with every one before it, and with every attribute the document type declares),
// so they are counted first, in one pass over the characters.
class AttributeCount
{
public:
    explicit AttributeCount(const QString& text) : m_text(text) {}

    // False when an element has more attributes than any answer's, or the document type declares
    // more attributes than an element may have, or takes declarations from parameter entities,
    // whose text nothing here counts.
    bool withinBound()
    {
        bool prolog = true;
        for (int at = m_text.indexOf(u'<'); at >= 0; at = m_text.indexOf(u'<', at)) {
            if (startsWith(at, "<!--")) {
                at = after(at + 4, "-->");
            } else if (startsWith(at, "<![CDATA[")) {
                at = after(at + 9, "]]>");
            } else if (startsWith(at, "<?")) {
                at = after(at + 2, "?>");
            } else if (prolog && startsWith(at, "<!DOCTYPE")) {
                // The reader takes a document type only before the document element, once.
                prolog = false;
                at = documentType(at + 9);
            } else {
                prolog = false;
                at = tag(at + 1);
            }
            if (at < 0) {
                return false;
            }
        }
        return true;
    }

private:
    bool startsWith(int at, const char* markup) const
    {
        return QStringView(m_text).mid(at).startsWith(QLatin1String(markup));
    }

    // Where the text goes on after the next `end` from `from` (its end when there is none).
    int after(int from, const char* end) const
    {
        const int found = m_text.indexOf(QLatin1String(end), from);
        return found < 0 ? m_text.size() : found + static_cast<int>(qstrlen(end));
    }

    // Past the quoted literal that starts at `at`.
    int afterLiteral(int at) const
    {
        const int found = m_text.indexOf(m_text.at(at), at + 1);
        return found < 0 ? m_text.size() : found + 1;
    }

    // A parameter entity's reference: '%' and a name, no blank between.
    bool parameterEntityAt(int at) const
    {
        return m_text.at(at) == u'%' && at + 1 < m_text.size() && !m_text.at(at + 1).isSpace();
    }

    // Where the text goes on after the tag whose name starts at `from`; -1 when it has more
    // attributes than an element may have. Every attribute has its '=' outside quotes, before the
    // '>' that closes the tag; an attribute's value holds no '<', so one ends the tag too. A '=' of
    // a text, a comment, a CDATA section or a processing instruction is no attribute.
    int tag(int from)
    {
        int signs = 0;
        QChar quote;
        for (int at = from; at < m_text.size(); ++at) {
            const QChar character = m_text.at(at);
            if (character == u'<') {
                return at;
            }
            if (!quote.isNull()) {
                quote = character == quote ? QChar() : quote;
            } else if (character == u'"' || character == u'\'') {
                quote = character;
            } else if (character == u'>') {
                return at + 1;
            } else if (character == u'=' && ++signs > SoapReply::MaxAttributes) {
                LOG_WARN << "An element of the reply has more than " << SoapReply::MaxAttributes << " attributes.";
                return -1;
            }
        }
        return m_text.size();
    }

    // Where the text goes on after the document type declaration whose name starts at `from`; -1
    // when it is refused. Its literals (the external identifier) are passed over; its internal
    // subset is read for the attributes it declares.
    int documentType(int from)
    {
        for (int at = from; at < m_text.size();) {
            const QChar character = m_text.at(at);
            if (character == u'"' || character == u'\'') {
                at = afterLiteral(at);
            } else if (character == u'[') {
                at = internalSubset(at + 1);
            } else if (character == u'>' || character == u'<') {
                return character == u'>' ? at + 1 : at;
            } else {
                ++at;
            }
            if (at < 0) {
                return -1;
            }
        }
        return m_text.size();
    }

    // Where the text goes on after the ']' that ends the internal subset starting at `from`; -1 when
    // it is refused.
    int internalSubset(int from)
    {
        for (int at = from; at < m_text.size();) {
            if (m_text.at(at) == u']') {
                return at + 1;
            }
            if (parameterEntityAt(at)) {
                LOG_WARN << "The reply's document type takes declarations from a parameter entity.";
                return -1;
            }
            if (startsWith(at, "<!--")) {
                at = after(at + 4, "-->");
            } else if (startsWith(at, "<?")) {
                at = after(at + 2, "?>");
            } else if (startsWith(at, "<!")) {
                at = declaration(at + 2);
            } else if (m_text.at(at) == u'<') {
                // No markup of a document type, so none the reader takes: counted as a tag would be.
                at = tag(at + 1);
            } else {
                ++at;
            }
            if (at < 0) {
                return -1;
            }
        }
        return m_text.size();
    }

    // Where the text goes on after the markup declaration whose keyword starts at `from`; -1 when
    // the attributes declared so far are more than an element may have, or the declaration refers
    // to a parameter entity. Each attribute an ATTLIST declaration defines has its default: a
    // keyword (#REQUIRED, #IMPLIED, #FIXED and a value) or a quoted value; counting both counts
    // each attribute once or twice.
    int declaration(int from)
    {
        const bool attributeList = startsWith(from, "ATTLIST");
        for (int at = from; at < m_text.size();) {
            const QChar character = m_text.at(at);
            if (character == u'>' || character == u'<') {
                return character == u'>' ? at + 1 : at;
            }
            if (parameterEntityAt(at)) {
                LOG_WARN << "The reply's document type takes declarations from a parameter entity.";
                return -1;
            }
            const bool literal = character == u'"' || character == u'\'';
            if (attributeList && (literal || character == u'#') && ++m_declaredAttributes > SoapReply::MaxAttributes) {
                LOG_WARN << "The reply's document type declares more than " << SoapReply::MaxAttributes
                         << " attributes.";
                return -1;
            }
            at = literal ? afterLiteral(at) : at + 1;
        }
        return m_text.size();
    }

    const QString& m_text;
    int m_declaredAttributes = 0;
};

} // namespace

SoapReply::SoapReply(const QByteArray& body, const QString& embedded) : m_body(body)
{
    if (m_body.isEmpty()) {
        return;
    }
    const QString text = decoded(m_body);
    if (!AttributeCount(text).withinBound() || !build(text)) {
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
            int own = 0;
            for (const QXmlStreamAttribute& attribute : attributes) {
                // The DOM parser gives an element only the attributes it was written with, none of
                // the defaults a document type declares.
                if (attribute.isDefault()) {
                    continue;
                }
                element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                ++own;
            }
            withinBounds = append(element, own) && ++depth <= MaxDepth;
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
