#include "ui/framework/TextShaping.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <gtest/gtest.h>

namespace {

// Latin letters, digits, punctuation and symbols only kern; any other script, and a mark that
// combines with its letter, needs shaping to be read.
TEST(TextShaping, OnlyLatinAndCommonCharactersAreSetUnshaped)
{
    const struct
    {
        const char* what;
        const char* text;
        bool onlyKerns;
    } cases[] = {
        {"nothing", "", true},
        {"a name", "CN = Viewer Leaf, O = Bench", true},
        {"a date", "2026-12-17 05:13:54", true},
        {"hex", "30 82 01 0a 02 82 01 01 00 c3", true},
        {"Portuguese", "Tentativas do PIN (restantes/m\xC3\xA1ximo)", true},
        {"euro, middle dot, dash, a lock outside the BMP",
         "\xE2\x82\xAC 12 \xC2\xB7 \xE2\x80\x94 \xF0\x9F\x94\x92", true},
        {"e and a combining acute", "e\xCC\x81", false},
        {"Arabic", "\xD8\xA8\xD8\xA8\xD8\xA8", false},
        {"Latin and Arabic", "Name: \xD8\xB3\xD9\x84\xD9\x85\xD9\x89", false},
        {"Persian with a non-joiner", "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85",
         false},
        {"Cyrillic", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", false},
        {"Devanagari", "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82", false},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(TextShaping::onlyKerns(text), c.onlyKerns) << c.what;
        QFont font;
        TextShaping::leaveOutWhereItOnlyKerns(font, text);
        EXPECT_EQ(bool(font.styleStrategy() & QFont::PreferNoShaping), c.onlyKerns) << c.what;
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

// Labels and buttons of Latin text are set unshaped, keep a font of their own (bold) and still
// take the style sheet's; an Arabic label is shaped.
TEST(TextShaping, LabelsAndButtonsOfLatinTextAreSetUnshaped)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("QLabel { font-size: 17px; }"));
    auto* latin = new QLabel(QStringLiteral("General Information"), &window);
    QFont bold;
    bold.setBold(true);
    latin->setFont(bold);
    auto* arabic =
        new QLabel(QString::fromUtf8("\xD9\x85\xD8\xB9\xD9\x84\xD9\x88\xD9\x85\xD8\xA7\xD8\xAA"), &window);
    auto* button = new QPushButton(QStringLiteral("Close"), &window);
    TextShaping::leaveOutInLabelsAndButtons(window);
    window.ensurePolished();

    const auto unshaped = [](const QWidget* widget) {
        return bool(widget->font().styleStrategy() & QFont::PreferNoShaping);
    };
    EXPECT_TRUE(unshaped(latin));
    EXPECT_TRUE(latin->font().bold());
    EXPECT_EQ(latin->font().pixelSize(), 17);
    EXPECT_FALSE(unshaped(arabic));
    EXPECT_EQ(arabic->font().pixelSize(), 17);
    EXPECT_TRUE(unshaped(button));
}

} // namespace
