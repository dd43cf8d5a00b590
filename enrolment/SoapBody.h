#pragma once

#include <QByteArray>
#include <QString>

// A request body written piece by piece, with a twin for the log in which fields that hold a
// secret or personal data appear empty.
class SoapBody
{
public:
    enum Logging
    {
        Logged,
        LeftOutOfLog,
    };

    // Markup as it stands, in both copies.
    void appendMarkup(const QByteArray& markup);
    // <name>text</name>, the text escaped for XML.
    void appendField(const char* name, const QByteArray& text, Logging logging);

    QByteArray body() const { return m_body; }
    QByteArray logCopy() const { return m_logCopy; }

    // The standard Base64 text (with padding, no line breaks) of the string's UTF-8 bytes.
    static QByteArray base64Utf8(const QString& text);
    // &, <, > and " as entities; every other byte unchanged.
    static QByteArray escaped(const QByteArray& text);

private:
    QByteArray m_body;
    QByteArray m_logCopy;
};
