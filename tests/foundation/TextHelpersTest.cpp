/*
 * Checks the text helpers against tables of expected results: padded fixed-width fields to text,
 * bytes to colon-separated hex, adding a file extension, elision, escaping of controls and layout
 * characters, the bounded form of another party's text, masked ATR matching, and date and time
 * text in the user's language and time zone. Most cases are lambdas in one named table, so a
 * failure reports which case it was. The date tests change the default locale and the TZ variable,
 * and restore both at their end.
 */
#include "foundation/TextHelpers.h"

#include <QByteArray>
#include <QLocale>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The result is a deferred lambda, so one loop runs every case and reports each one by its name.
struct TextCase
{
    const char* name;
    std::function<QString()> actual;
    QString expected;
};

// Passes the array's full size, so embedded NULs stay part of the field instead of ending it as
// they would in a C string.
QString padded(const QByteArray& field)
{
    return fromPaddedText(field.constData(), field.size());
}

// Wraps printableChar for one code unit so its result compares as a QString.
QString printable(ushort code)
{
    return QString(printableChar(QChar(code)));
}

} // namespace

TEST(TextHelpersTest, TableOfCases)
{
    // Trailing NULs are dropped before blanks are trimmed, so "Token A   \0\0\0" gives "Token A".
    // NULs followed by a blank and a tab stay: "  Token A\0\0 \t" gives "Token A\0\0". A length of
    // 0 or a null pointer gives empty text, and the width limits the read, so ("ABCDEF", 3) gives
    // "ABC". Hex is uppercase, colon-separated, and empty for a negative length. An extension is
    // matched in any case and anywhere in the name, and is added with the caller's spelling.
    const std::vector<TextCase> cases = {
        {"padded: only NULs", [] { return padded(QByteArray(32, '\0')); }, ""},
        {"padded: only blanks", [] { return padded(QByteArray(32, ' ')); }, ""},
        {"padded: length 0", [] { return fromPaddedText("Token A", 0); }, ""},
        {"padded: null field", [] { return fromPaddedText(nullptr, 16); }, ""},
        {"padded: blanks then NULs", [] { return padded(QByteArray("Token A   \0\0\0", 13)); }, "Token A"},
        {"padded: NULs then blanks", [] { return padded(QByteArray("  Token A\0\0 \t", 13)); },
         QString::fromUtf8("Token A\0\0", 9)},
        {"padded: UTF-8", [] { return padded(QByteArray("Kart\xc4\xb1 ", 7)); }, "Kart\u0131"},
        {"padded: caller's width", [] { return fromPaddedText("ABCDEF", 3); }, "ABC"},

        {"hex: no bytes", [] { return toColonHex(QByteArray()); }, ""},
        {"hex: negative length", [] { return bytesToColonHex("\x0f", -1); }, ""},
        {"hex: one byte", [] { return toColonHex(QByteArray("\x0f", 1)); }, "0F"},
        {"hex: leading zero byte", [] { return toColonHex(QByteArray("\x00\xab", 2)); }, "00:AB"},
        {"hex: three bytes", [] { return bytesToColonHex("\x0a\xff\x00", 3); }, "0A:FF:00"},

        {"extension: empty name", [] { return addFileExtension("", ".txt"); }, ""},
        {"extension: other case", [] { return addFileExtension("Report.TXT", ".txt"); }, "Report.TXT"},
        {"extension: missing", [] { return addFileExtension("report", ".txt"); }, "report.txt"},
        {"extension: kept case", [] { return addFileExtension("report", ".TXT"); }, "report.TXT"},
        {"extension: anywhere in name", [] { return addFileExtension("report.txt.bak", ".txt"); },
         "report.txt.bak"},

        {"elide: shorter", [] { return elideText("12345", 6); }, "12345"},
        {"elide: exactly n stays whole", [] { return elideText("123456", 6); }, "123456"},
        {"elide: longer", [] { return elideText("1234567", 6); }, "123456..."},
        {"elide: empty", [] { return elideText("", 0); }, ""},

        {"escape: printable text kept",
         [] { return escapeNonPrintable(QString::fromUtf8("Zo\xC3\xAB \xD8\xB3\xF0\x9F\x98\x80 \\x41")); },
         QString::fromUtf8("Zo\xC3\xAB \xD8\xB3\xF0\x9F\x98\x80 \\x41")},
        {"escape: controls",
         [] { return escapeNonPrintable(QString::fromUtf8("a\tb\nc\x7F\xC2\x85", 8).append(QChar(0))); },
         "a\\x09b\\x0Ac\\x7F\\x85\\x00"},
        {"escape: direction override",
         [] { return escapeNonPrintable(QString::fromUtf8("abc\xE2\x80\xAEgpj.exe")); }, "abc\\u202Egpj.exe"},
        // Every character that breaks lines or sets the direction of the text after it, whatever
        // QChar::isPrint says of it: line and paragraph separators, the next-line control, the
        // embeddings, overrides and isolates.
        {"escape: line and paragraph separators",
         [] { return escapeNonPrintable(QString::fromUtf8("CA\xE2\x80\xA8\xE2\x80\xA9Thumbprint\xC2\x85x")); },
         "CA\\u2028\\u2029Thumbprint\\x85x"},
        {"escape: embeddings, overrides and isolates",
         [] {
             return escapeNonPrintable(QString::fromUtf8("\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD"
                                                         "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9."));
         },
         "\\u202A\\u202B\\u202C\\u202D\\u2066\\u2067\\u2068\\u2069."},
        // What a writer of Persian or Arabic puts in a name is text: the zero-width non-joiner
        // (Mohammad-Reza), the marks that keep a number or a Latin word in its place, the Arabic
        // letter mark; so are the soft hyphen, the zero-width space and joiner, the byte order mark.
        {"shown: a Persian name with a zero-width non-joiner",
         [] { return escapeNonPrintable(QString::fromUtf8("\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF\xE2\x80\x8C"
                                                          "\xD8\xB1\xD8\xB6\xD8\xA7")); },
         QString::fromUtf8("\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF\xE2\x80\x8C\xD8\xB1\xD8\xB6\xD8\xA7")},
        {"shown: direction marks around a number and a Latin word",
         [] { return escapeNonPrintable(QString::fromUtf8("\xD8\xB4\xD8\xB1\xD9\x83\xD8\xA9 \xE2\x80\x8F"
                                                          "12\xE2\x80\x8F \xE2\x80\x8EKeystead\xE2\x80\x8E "
                                                          "\xD8\x9C-3")); },
         QString::fromUtf8("\xD8\xB4\xD8\xB1\xD9\x83\xD8\xA9 \xE2\x80\x8F" "12\xE2\x80\x8F \xE2\x80\x8E"
                           "Keystead\xE2\x80\x8E \xD8\x9C-3")},
        {"shown: soft hyphen, zero-width space and joiner, byte order mark",
         [] { return escapeNonPrintable(QString::fromUtf8("Zertifizierungs\xC2\xADstelle a\xE2\x80\x8B"
                                                          "b\xE2\x80\x8D\xEF\xBB\xBF.")); },
         QString::fromUtf8("Zertifizierungs\xC2\xADstelle a\xE2\x80\x8B" "b\xE2\x80\x8D\xEF\xBB\xBF.")},
        {"shown: an unpaired surrogate as the replacement character",
         [] { return escapeNonPrintable(QString(QChar(0xD800)) + "a" + QChar(0xDC00)); },
         QString(QChar(0xFFFD)) + "a" + QChar(0xFFFD)},
        {"shown: private use outside the first plane",
         [] { return escapeNonPrintable(QString::fromUtf8("\xF3\xB0\x80\x80")); }, QString::fromUtf8("\xF3\xB0\x80\x80")},

        // Another party's text in a message: shown inert, and a few hundred characters at most.
        {"foreign: short text as it is", [] { return shownForeignText(QString::fromUtf8("Manuten\xC3\xA7\xC3\xA3o")); },
         QString::fromUtf8("Manuten\xC3\xA7\xC3\xA3o")},
        {"foreign: direction override and line end inert",
         [] { return shownForeignText(QString::fromUtf8("abc\xE2\x80\xAEgpj.exe\nx")); }, "abc\\u202Egpj.exe\\x0Ax"},
        {"foreign: exactly the length stays whole", [] { return shownForeignText(QString(ShownForeignTextLength, 'F')); },
         QString(ShownForeignTextLength, 'F')},
        {"foreign: a megabyte is cut", [] { return shownForeignText(QString(1 << 20, 'F')); },
         QString(ShownForeignTextLength, 'F') + "..."},
        {"foreign: a name that would put a line of its own under itself",
         [] { return shownForeignText(QString::fromUtf8("demo CA\xE2\x80\xA8\xE2\x80\xA8Thumbprint (SHA-1): 00")); },
         "demo CA\\u2028\\u2028Thumbprint (SHA-1): 00"},
        {"foreign: a name with a zero-width non-joiner and a direction mark as it is",
         [] { return shownForeignText(QString::fromUtf8("\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF\xE2\x80\x8C"
                                                        "\xD8\xB1\xD8\xB6\xD8\xA7 \xE2\x80\x8F" "2")); },
         QString::fromUtf8("\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF\xE2\x80\x8C\xD8\xB1\xD8\xB6\xD8\xA7 \xE2\x80\x8F" "2")},
        {"foreign: escapes count towards the length",
         [] { return shownForeignText(QString(ShownForeignTextLength, QChar(0x202E))); },
         QString("\\u202E").repeated(ShownForeignTextLength / 6) + "..."},

        {"smaller: first", [] { return QString::number(smallerOf(2, 5)); }, "2"},
        {"smaller: second", [] { return QString::number(smallerOf(5, -2)); }, "-2"},
        {"smaller: equal", [] { return QString::number(smallerOf(4, 4)); }, "4"},

        {"printable: '!'", [] { return printable('!'); }, "!"},
        {"printable: '~'", [] { return printable('~'); }, "~"},
        {"printable: 'A'", [] { return printable('A'); }, "A"},
        {"printable: blank", [] { return printable(' '); }, "."},
        {"printable: NUL", [] { return printable(0x00); }, "."},
        {"printable: line feed", [] { return printable(0x0A); }, "."},
        {"printable: DEL", [] { return printable(0x7F); }, "."},
        {"printable: 0x80", [] { return printable(0x80); }, "."},
        {"printable: 0xE9", [] { return printable(0xE9); }, "."},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide the rest. For elision, n
    // characters stay whole and n + 1 give the first n plus "...". For shownForeignText, the cut
    // counts the characters of the escapes, so a text of override characters comes back as
    // ShownForeignTextLength / 6 whole six-character escapes and "...". Among the cases checked,
    // printableChar keeps '!', 'A' and '~' and shows blank, NUL, line feed, DEL, 0x80 and 0xE9 as
    // '.'.
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.actual(), c.expected) << c.name;
    }
}

// Of the controls, separators and format characters, exactly those that lay out text of their own
// are escaped: every C0 and C1 control and DEL, the line and paragraph separators, the embeddings,
// overrides and isolates. Every other format character (the marks, the joiners, the soft hyphen,
// the invisible operators, the tags) shows as itself.
TEST(TextHelpersTest, EscapesExactlyWhatLaysOutTextOfItsOwn)
{
    // The rule the comment above states: C0 controls, DEL and C1 controls, the two separators,
    // U+202A to U+202E, and U+2066 to U+2069.
    const auto escaped = [](uint code) {
        return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
               (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
    };
    int formatCharacters = 0;
    // Walks every code point, but only controls, format characters and the two separator
    // categories reach the comparison.
    for (uint code = 0; code <= 0x10FFFF; ++code) {
        const QChar::Category category = QChar::category(code);
        if (category != QChar::Other_Control && category != QChar::Other_Format &&
            category != QChar::Separator_Line && category != QChar::Separator_Paragraph) {
            continue;
        }
        // Counted so the final check shows the loop met Qt's format characters, instead of passing
        // on a category table that yields few or none.
        formatCharacters += category == QChar::Other_Format ? 1 : 0;
        // fromUcs4 turns code points above 0xFFFF into a surrogate pair, so the escaping sees them
        // in the same form as real text.
        const QString character = QString::fromUcs4(&code, 1);
        const QString shown = escapeNonPrintable(character);
        const QString escape = QString::asprintf(code < 0x100 ? "\\x%02X" : "\\u%04X", code);
        EXPECT_EQ(shown, escaped(code) ? escape : character) << std::hex << code;
    }
    // Unicode's format characters, as the tables of any Qt 5.15 hold them.
    EXPECT_GT(formatCharacters, 150);
}

// Equal ATR and pattern match whatever the mask. Otherwise the mask must be as long as the
// pattern, and only the bits set in it are compared. With mask byte 0x0f, second bytes 0x11 and
// 0xf1 share the low nibble 1 and match, while 0x11 and 0x12 do not. Different lengths of ATR and
// pattern never match in these cases, and two empty ones do.
TEST(TextHelpersTest, MatchAtr)
{
    const QByteArray atr("\x3b\x11", 2);
    struct AtrCase
    {
        const char* name;
        QByteArray atr;
        QByteArray mask;
        QByteArray pattern;
        bool expected;
    };
    const std::vector<AtrCase> cases = {
        {"equal ATRs, any mask", atr, QByteArray(), atr, true},
        {"equal ATRs, mask of other length", atr, QByteArray("\xff", 1), atr, true},
        {"lengths differ", atr, QByteArray("\xff\xff\xff", 3), QByteArray("\x3b\x11\x00", 3), false},
        {"masked byte ignored", atr, QByteArray("\xff\x00", 2), QByteArray("\x3b\x22", 2), true},
        {"unmasked byte differs", atr, QByteArray("\xff\x00", 2), QByteArray("\x3c\x11", 2), false},
        {"partial mask bits", atr, QByteArray("\xff\x0f", 2), QByteArray("\x3b\xf1", 2), true},
        {"partial mask bits differ", atr, QByteArray("\xff\x0f", 2), QByteArray("\x3b\x12", 2), false},
        {"mask of other length", atr, QByteArray("\xff", 1), QByteArray("\x3b\x22", 2), false},
        {"empty ATR and pattern", QByteArray(), QByteArray("\xff", 1), QByteArray(), true},
    };
    for (const AtrCase& c : cases) {
        EXPECT_EQ(matchAtr(c.atr, c.mask, c.pattern), c.expected) << c.name;
    }
}

// A moment of the lists shows its digits as everywhere, with the am/pm marker of the user's
// language: Arabic shows no English "pm".
TEST(TextHelpersTest, LocalDateTimeTextTakesTheMarkerOfTheUsersLanguage)
{
    // The default locale is process-wide, so it is saved here and restored after the loop for the
    // tests that follow.
    const QLocale before;
    const struct
    {
        const char* language;
        QTime time;
        QString expected;
    } cases[] = {
        {"en", QTime(15, 4, 5), "2031-02-03 3:4:5 pm"},
        {"en", QTime(0, 0, 9), "2031-02-03 12:0:9 am"},
        {"ar", QTime(15, 4, 5), QString::fromUtf8("2031-02-03 3:4:5 \xd9\x85")},
        {"ar", QTime(9, 30, 0), QString::fromUtf8("2031-02-03 9:30:0 \xd8\xb5")},
        {"pt_BR", QTime(15, 4, 5), "2031-02-03 3:4:5 " + QLocale(QStringLiteral("pt_BR")).pmText().toLower()},
    };
    // Each case sets the default locale that the expected texts show localDateTimeText follows.
    // The hour is in 12-hour form, minutes and seconds are unpadded, and the marker is lowercase:
    // 15:04:05 gives "3:4:5 pm" and 00:00:09 gives "12:0:9 am". The pt_BR marker is built from
    // that locale's own pmText.
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(QLatin1String(c.language)));
        EXPECT_EQ(localDateTimeText(QDateTime(QDate(2031, 2, 3), c.time, Qt::LocalTime)), c.expected)
            << c.language;
    }
    QLocale::setDefault(before);
}

// A moment given in seconds shows as the same moment given as a date and time, in time zones on
// either side of UTC, across a change of daylight saving time and across the date line; its local
// date is the one the text shows.
TEST(TextHelpersTest, LocalDateTimeTextOfSecondsIsThatOfTheSameMoment)
{
    // Both the value and whether TZ was set at all are saved, because restoring an unset variable
    // means unsetting it, not setting it empty.
    const QByteArray zoneBefore = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // POSIX TZ strings: UTC, a fixed offset, and two zones with daylight saving rules, on opposite
    // sides of UTC.
    const char* const zones[] = {"UTC0", "BRT3", "NZST-12NZDT,M9.5.0,M4.1.0/3", "CET-1CEST,M3.5.0,M10.5.0/3"};
    // The two 30 March moments are one second apart, which places a daylight saving change between
    // them in the CET rule. The last two moments test dates far from the others.
    const QDateTime moments[] = {
        QDateTime(QDate(2031, 2, 3), QTime(15, 4, 5), Qt::UTC),
        QDateTime(QDate(2031, 2, 3), QTime(0, 0, 9), Qt::UTC),
        QDateTime(QDate(2031, 3, 30), QTime(0, 59, 59), Qt::UTC),
        QDateTime(QDate(2031, 3, 30), QTime(1, 0, 0), Qt::UTC),
        QDateTime(QDate(2049, 12, 31), QTime(23, 59, 59), Qt::UTC),
        QDateTime(QDate(1999, 12, 31), QTime(12, 0, 0), Qt::UTC),
    };
    for (const char* zone : zones) {
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ. Without it, local-time conversions could keep the
        // previous zone.
        tzset();
        for (const QDateTime& moment : moments) {
            SCOPED_TRACE(std::string(zone) + " " + moment.toString(Qt::ISODate).toStdString());
            const qint64 seconds = moment.toSecsSinceEpoch();
            // The seconds overload must give the same text as the QDateTime overload, and the same
            // local date as Qt's own conversion.
            EXPECT_EQ(localDateTimeText(seconds), localDateTimeText(moment));
            EXPECT_EQ(localDateOf(seconds), moment.toLocalTime().date());
        }
    }
    // Puts TZ back as it was, then reruns tzset so later tests see the original zone.
    if (hadZone) {
        qputenv("TZ", zoneBefore);
    } else {
        qunsetenv("TZ");
    }
    tzset();
}
