#include "enrolment/SoapReply.h"

#include <QDomNodeList>

SoapReply::SoapReply(const QByteArray& body) : m_body(body)
{
    if (!m_body.isEmpty()) {
        m_document.setContent(m_body, false);
    }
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
