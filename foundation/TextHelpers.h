#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QString>

// Text helpers shared by the whole program. They keep no state and may run on any thread.

// The text of a fixed-width PKCS#11 field: trailing NUL bytes dropped, UTF-8, trimmed at both ends.
QString fromPaddedText(const char* field, int length);

// Upper-case hexadecimal, two digits a byte, ':' between bytes ("0A:FF:00").
QString toColonHex(const QByteArray& bytes);
QString bytesToColonHex(const char* data, int length);

// Appends the extension unless it already occurs anywhere in the name (ignoring case). An empty
// name stays empty: callers take that as a cancelled file dialog.
QString addFileExtension(const QString& fileName, const QString& extension);

// A text of at most n characters unchanged, else its first n characters followed by "...".
QString elideText(const QString& text, int n);

// The text with every character that cannot be shown on its own (controls, format characters such
// as direction overrides, line and paragraph separators, unassigned and private-use code points)
// written as \xNN, \uNNNN or \UNNNNNNNN: a value read from a certificate, a token or a server is
// shown as what it holds, on the line it starts on, and cannot reorder or hide the text around it.
QString escapeNonPrintable(const QString& text);

// The most characters of another party's text (a server's fault string or error text, an HTTP
// reason phrase) that a message shows.
constexpr int ShownForeignTextLength = 300;

// Another party's text as a message shows it: escaped as escapeNonPrintable does, so that it cannot
// reorder the message around it, and cut to ShownForeignTextLength characters (then "..."), so that
// however much the party sends, the box lays out a few lines.
QString shownForeignText(const QString& text);

// The moment in local time as "yyyy-MM-dd h:m:s ap" (12-hour clock, no leading zeros in the time):
// the digits as everywhere in the program, the am/pm marker in the user's language (the default
// locale's, in lower case where the language has case).
QString localDateTimeText(const QDateTime& moment);
// The same of a moment in seconds since the epoch, for lists of many: converted with the time zone
// the C library last read (tzset), where QDateTime reads the zone's file again for each moment.
QString localDateTimeText(qint64 secondsSinceEpoch);
// The calendar date in local time of a moment in seconds since the epoch, as localDateTimeText
// converts it.
QDate localDateOf(qint64 secondsSinceEpoch);

int smallerOf(int a, int b);

// The character itself when it is printable ASCII ('!' to '~'), else '.'.
QChar printableChar(QChar c);

// True when the ATR equals the pattern, or agrees with it on every bit the mask sets.
bool matchAtr(const QByteArray& atr, const QByteArray& mask, const QByteArray& pattern);
