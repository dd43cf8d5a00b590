#pragma once

#include <QByteArray>
#include <QString>

// How data from outside the program (a server's reply, an order's personal data, a request that
// names the holder) appears in the log: by its size, with a short digest where two runs must be
// told apart, never by its content. A server decides how much it sends; the log must stay small
// and free of personal data whatever it sends.
class LoggedText
{
public:
    // "N bytes".
    static QString size(const QByteArray& data);
    // "N characters".
    static QString size(const QString& text);
    // "N bytes, SHA-256 0123456789abcdef" (the first eight bytes of the digest).
    static QString digest(const QByteArray& data);
    // A short code as it stands (an error code such as "ERR00023"): up to 32 letters, digits and
    // the marks ".:_- "; anything longer or stranger by its size.
    static QString code(const QString& text);
};
