#include "ui/framework/TextShaping.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>
#include <gtest/gtest.h>

namespace {

// Latin letters, digits, punctuation and symbols only kern; any other script, and a mark that
// combines with its letter, needs shaping to be read.
TEST(TextShaping, OnlyLatinAndCommonCharactersAreSetUnshaped)
{
    const struct
    {
        const char* text;
        bool onlyKerns;
    } cases[] = {
        {"", true},
        {"CN = Viewer Leaf, O = Bench", true},
        {"2026-12-17 05:13:54", true},
        {"30 82 01 0a 02 82 01 01 00 c3", true},
        {"Tentativas do PIN (restantes/m\xC3\xA1ximo)", true},
        {"\xE2\x82\xAC 12 \xC2\xB7 \xE2\x80\x94 \xF0\x9F\x94\x92", true}, // euro, middle dot, dash, a lock (outside the BMP)
        {"e\xCC\x81", false},                                              // e and a combining acute
        {"\xD8\xA8\xD8\xA8\xD8\xA8", false},                               // Arabic
        {"Name: \xD8\xB3\xD9\x84\xD9\x85\xD9\x89", false},                 // Latin and Arabic
        {"\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85", false}, // Persian, a non-joiner
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", false},                       // Cyrillic
        {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82", false},                   // Devanagari
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TextShaping::onlyKerns(text), c.onlyKerns) << c.text;
        QFont font;
        TextShaping::leaveOutWhereItOnlyKerns(font, text);
        EXPECT_EQ(bool(font.styleStrategy() & QFont::PreferNoShaping), c.onlyKerns) << c.text;
    }
}

// Set in the font it is given, an Arabic word's letters join: three behs are narrower than three
// behs alone. (Qt leaves Arabic unshaped in a font that prefers no shaping.)
TEST(TextShaping, ArabicLettersStillJoin)
{
    if (QFontDatabase().families(QFontDatabase::Arabic).isEmpty()) {
        GTEST_SKIP() << "no font of this machine draws Arabic";
    }
    const QString beh = QString::fromUtf8("\xD8\xA8");
    QFont font;
    TextShaping::leaveOutWhereItOnlyKerns(font, beh + beh + beh);
    const QFontMetricsF metrics(font);
    ASSERT_GT(metrics.horizontalAdvance(beh), 0);
    EXPECT_LT(metrics.horizontalAdvance(beh + beh + beh), 3 * metrics.horizontalAdvance(beh) * 0.9);
}

} // namespace
