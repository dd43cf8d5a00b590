#include "enrolment/SoapReply.h"

#include "foundation/LogMessage.h"

#include <QDomNodeList>
#include <QTextCodec>
#include <QXmlStreamReader>

SoapReply::SoapReply(const QByteArray& body) : m_body(body)
{
    if (m_body.isEmpty()) {
        return;
    }
    if (!isCompleteDocument(m_body)) {
        LOG_WARN << "The reply is no whole XML document of at most " << MaxDepth << " levels; nothing of it is read.";
        return;
    }
    // The DOM parser keeps what it read before an error: a body it does not take whole is left
    // out whole.
    QDomDocument document;
    if (!document.setContent(m_body, false)) {
        LOG_WARN << "The reply does not parse as a whole; nothing of it is read.";
        return;
    }
    m_document = document;
    m_complete = true;
}

bool SoapReply::isCompleteDocument(const QByteArray& text)
{
    // The stream reader keeps its own stack of open elements, however deep they go: it measures a
    // body that the DOM parser must not be given. It judges the body as the DOM parser then reads
    // it: namespaces not resolved, and bytes that are not the encoding they claim taken as they
    // decode, not refused (a term to sign arrives without a declaration, in Latin-1 at times).
    QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QXmlStreamReader reader(QTextCodec::codecForUtfText(text, utf8)->toUnicode(text));
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxDepth) {
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // A body cut short ends in an error too: an element left open, or no document element at all.
    return !reader.hasError();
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
    return first(name).text();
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
