#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

// A reply body read as a DOM document without namespace processing: element names match as
// written, prefix included, at any depth. A body that is not XML reads as a document without
// elements.
class SoapReply
{
public:
    explicit SoapReply(const QByteArray& body);

    bool isEmpty() const { return m_body.isEmpty(); }
    const QByteArray& body() const { return m_body; }

    QList<QDomElement> elements(const QString& name) const;
    // The first element of that name in document order; a null element when there is none.
    QDomElement first(const QString& name) const;
    // Its text; "" when there is none.
    QString firstText(const QString& name) const;

    // SOAP faults under whatever prefix the server binds to the envelope namespace.
    QList<QDomElement> faults() const;
    // The texts of the "st:messages" elements that a fault may carry.
    QStringList faultMessages() const;
    // True when the body holds exactly one "statement" element and its whole text is `sentence`,
    // letter case included.
    bool hasStatement(const QString& sentence) const;
    // True when the server marked the reply as an error: a fault, or any "code" element.
    bool marksError() const;

private:
    QByteArray m_body;
    QDomDocument m_document;
};
