/*
 * Turns outside data into text fit for the log: a size, a size with a 16-hex-digit SHA-256 prefix,
 * or a code kept only when short and made of a fixed set of characters.
 */
#include "foundation/LoggedText.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

constexpr int LongestCode = 32;

bool isCodeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' || u == ':' ||
           u == '_' || u == '-' || u == ' ';
}

} // namespace

QString LoggedText::size(const QByteArray& data)
{
    return QStringLiteral("%1 bytes").arg(data.size());
}

QString LoggedText::size(const QString& text)
{
    return QStringLiteral("%1 characters").arg(text.size());
}

QString LoggedText::digest(const QByteArray& data)
{
    const QByteArray hash = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    return QStringLiteral("%1, SHA-256 %2").arg(size(data), QString::fromLatin1(hash.left(8).toHex()));
}

QString LoggedText::code(const QString& text)
{
    // Example: "ERR00023" is kept; a 33-character text, or one holding '/' or a non-ASCII letter,
    // becomes "N characters". The empty text passes both tests and is returned as it is.
    if (text.size() > LongestCode || !std::all_of(text.begin(), text.end(), isCodeCharacter)) {
        return size(text);
    }
    return text;
}
