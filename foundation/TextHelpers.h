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

// True for a character that lays out text of its own: a control (C0, DEL, C1, the next-line control
// U+0085 among them), the line or paragraph separator, or an explicit direction formatting
// character, whose effect reaches past itself to the text after it: an embedding or override
// (U+202A to U+202E) or an isolate (U+2066 to U+2069). Every other character is text as its writer
// meant it, format characters included: the zero-width non-joiner of a Persian name, the direction
// marks around a number in Arabic text (each acts as one letter of its direction would, and only on
// its own line), a soft hyphen.
bool laysOutTextOfItsOwn(uint code);

// The text with every character that lays out text of its own (controls, the line and paragraph
// separators, the direction embeddings, overrides and isolates) written as \xNN or \uNNNN: a value
// read from a certificate, a token or a server is shown on the line it starts on and cannot reorder
// the text around it. Every other character shows as itself, the zero-width non-joiner and the
// direction marks of Persian and Arabic names among them.
QString escapeNonPrintable(const QString& text);

// The text kept left to right as one piece (a left-to-right isolate), whatever its characters and
// the text around it: a path, a file name or a certificate's name inside an Arabic sentence keeps
// its slashes and words in place, also where the line wraps inside it.
QString leftToRightIsolated(const QString& text);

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
