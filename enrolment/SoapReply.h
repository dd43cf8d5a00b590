#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// A reply body read as a DOM document without namespace processing: element names match as
// written, prefix included, at any depth. Only a body that is one whole XML document within the
// bounds below is read; any other body (not XML, cut short, nested without end, holding more than
// any answer) reads as a document without elements, and isComplete() tells it apart.
//
// The document is built in one pass of a stream reader, which stops at the first bound crossed:
// the reply is read on the GUI thread, and a body of up to the size cap made of nothing but tiny
// elements, references or attributes would otherwise hold it for seconds and fill hundreds of MiB.
// The document is the one the DOM parser would build: text that is only white space is left out,
// references are resolved, CDATA sections, comments and processing instructions are kept as nodes.
class SoapReply
{
public:
    // The deepest nesting of elements a reply may have. The answers of both services go a few
    // levels deep (envelope, body, answer, group, field, and a wrapper or two around them); the
    // DOM goes down one call per level when it is freed.
    static constexpr int MaxDepth = 64;
    // The most nodes (elements, attributes, texts, CDATA sections, comments, processing
    // instructions) a reply may hold. The largest answers hold a few thousand: an order of a few
    // hundred fields, each an element with five attributes and its text, or a document to sign of
    // as many rows; a chain of a few dozen certificates holds a few hundred.
    static constexpr int MaxNodes = 20000;
    // The most attributes an element may have: the reader compares each attribute of an element
    // with every one before it before it hands the element over. The answers' elements have six
    // at most. A document type may declare as many attributes besides: the reader looks through
    // all of them at each element. A document type that takes declarations from parameter entities
    // is refused (SOAP messages carry no document type at all).
    static constexpr int MaxAttributes = 256;

    // The body read as a document. With `embedded`, the first element of that name carries another
    // document as Base64 text, which is read as well, as the content of an element of that name.
    explicit SoapReply(const QByteArray& body, const QString& embedded = QString());
    ~SoapReply();

    bool isEmpty() const { return m_body.isEmpty(); }
    const QByteArray& body() const { return m_body; }
    // True when the body is one whole XML document within the bounds: its end arrived, every
    // element is closed, and nothing follows the document element. Nothing of any other body is
    // read.
    bool isComplete() const { return m_complete; }
    // The document; one without nodes unless the body is complete.
    const QDomDocument& document() const { return m_document; }
    // The document carried inside the body, read as the constructor was told; an empty reply
    // without it.
    const SoapReply& embedded() const;

    QList<QDomElement> elements(const QString& name) const;
    // The first element of that name in document order; a null element when there is none.
    QDomElement first(const QString& name) const;
    // Its text; "" when there is none.
    QString firstText(const QString& name) const;
    // The element's text as QDomElement::text() gives it; when the element holds one text or CDATA
    // node, that node's string itself rather than a copy (a reply's text may be megabytes long).
    static QString textOf(const QDomElement& element);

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
    // Builds the document from the text, or leaves it empty and returns false.
    bool build(const QString& text);

    QByteArray m_body;
    QDomDocument m_document;
    bool m_complete = false;
    std::unique_ptr<SoapReply> m_embedded;
};
