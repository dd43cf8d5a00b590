#pragma once

#include <QByteArray>
#include <QString>

// A request body written piece by piece, with a twin for the log in which fields that hold a
// secret or personal data appear empty. The bodies carry passwords: the body grows without leaving
// copies of what it held behind, a secret's intermediate forms are overwritten once appended, and
// the body is overwritten when this object goes unless the finished body was handed on.
class SoapBody
{
public:
    enum Logging
    {
        Logged,
        LeftOutOfLog,
    };

    SoapBody();
    ~SoapBody();
    SoapBody(const SoapBody&) = delete;
    SoapBody& operator=(const SoapBody&) = delete;
    SoapBody(SoapBody&& other) noexcept;
    SoapBody& operator=(SoapBody&&) = delete;

    // Markup as it stands, in both copies.
    void appendMarkup(const QByteArray& markup);
    // <name>text</name>, the text escaped for XML.
    void appendField(const char* name, const QByteArray& text, Logging logging);
    // <name>secret</name>, the secret as the Base64 text of its UTF-8 bytes, left out of the log.
    void appendSecret(const char* name, const QString& secret);

    // The body; the copy shares the bytes, and whoever holds them last overwrites them.
    QByteArray body() const { return m_body; }
    QByteArray logCopy() const { return m_logCopy; }

    // The standard Base64 text (with padding, no line breaks) of the string's UTF-8 bytes.
    static QByteArray base64Utf8(const QString& text);
    // &, <, > and " as entities; every other byte unchanged.
    static QByteArray escaped(const QByteArray& text);
    // Overwrites the bytes and empties the array, unless a copy elsewhere still shares them (its
    // holder overwrites them then).
    static void wipe(QByteArray& bytes);
    // Overwrites the bytes but keeps the array's size and buffer, for a buffer that something may
    // still point into; nothing when a copy elsewhere shares them.
    static void overwrite(QByteArray& bytes);

private:
    // Appends to the body; where it has to grow, its old buffer is overwritten before it goes.
    void appendToBody(const QByteArray& bytes);

    QByteArray m_body;
    QByteArray m_logCopy;
};
