#pragma once

class QFont;
class QString;
class QWidget;

// Where OpenType shaping can be left out of setting a text. Qt shapes every text it lays out
// (HarfBuzz: tens of thousands of instructions for a short label), which for Latin letters, digits
// and punctuation gives only the font's kerning pairs; other scripts need it to be read at all
// (Arabic letters join, marks sit on their letters), and Qt's own choice of the scripts that need it
// leaves Arabic out. So a text is set unshaped only where each of its characters is a Latin letter
// or a common one (digits, punctuation, symbols, spaces), and shaped as ever otherwise.
class TextShaping
{
public:
    // Whether shaping `text` gives it nothing but kerning: every character Latin or common.
    static bool onlyKerns(const QString& text);

    // Whether the text layout takes `character` (a code point) as Latin or common text.
    static bool latinOrCommon(unsigned int character);

    // `font` sets its texts unshaped: only where each of them onlyKerns().
    static void leaveOut(QFont& font);

    // leaveOut(font) where onlyKerns(text); else `font` stays as it is.
    static void leaveOutWhereItOnlyKerns(QFont& font, const QString& text);

    // Each label and button inside `root` whose text onlyKerns() sets it unshaped from now on; the
    // rest of its font it keeps, or takes from its parent and the style sheet as before.
    static void leaveOutInLabelsAndButtons(QWidget& root);
};
