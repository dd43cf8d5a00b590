#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

// A reply body read as a DOM document without namespace processing: element names match as
// written, prefix included, at any depth. Only a body that is one whole XML document, nested no
// deeper than MaxDepth, is read; any other body (not XML, cut short, nested without end) reads as
// a document without elements, and isComplete() tells it apart.
class SoapReply
{
public:
    // The deepest nesting of elements a reply may have. The answers of both services go a few
    // levels deep (envelope, body, answer, group, field, and a wrapper or two around them); the
    // DOM parser goes down one call per level, so a body nested without end would exhaust the
    // stack before the parser ends.
    static constexpr int MaxDepth = 64;

    explicit SoapReply(const QByteArray& body);

    bool isEmpty() const { return m_body.isEmpty(); }
    const QByteArray& body() const { return m_body; }
    // True when the body is one whole XML document within the depth bound: its end arrived, every
    // element is closed, and nothing follows the document element. Nothing of any other body is
    // read.
    bool isComplete() const { return m_complete; }

    // True when the text is one whole XML document nested no deeper than MaxDepth.
    static bool isCompleteDocument(const QByteArray& text);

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
    bool m_complete = false;
};
