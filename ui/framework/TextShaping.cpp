/*
 * Decides, per text, whether every code point is Latin or common script, and if so adds
 * PreferNoShaping to a font's style strategy. onlyKerns pairs surrogates into code points before
 * asking latinOrCommon. leaveOutInLabelsAndButtons applies this to each QLabel and QAbstractButton
 * under a root, judged by the text each holds at that moment.
 */
#include "ui/framework/TextShaping.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QString>

bool TextShaping::onlyKerns(const QString& text)
{
    // An empty text passes, so an empty label or button is set unshaped as well.
    for (int i = 0; i < text.size(); ++i) {
        uint character = text.at(i).unicode();
        // A valid pair is checked once as one code point, its low half skipped: D83D DE00 is
        // checked as 0x1F600.
        if (QChar::isHighSurrogate(character) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            character = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!latinOrCommon(character)) {
            return false;
        }
    }
    return true;
}

bool TextShaping::latinOrCommon(unsigned int character)
{
    const QChar::Script script = QChar::script(character);
    return script == QChar::Script_Latin || script == QChar::Script_Common;
}

void TextShaping::leaveOut(QFont& font)
{
    // OR-ing keeps every strategy flag the font already had.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
}

void TextShaping::leaveOutWhereItOnlyKerns(QFont& font, const QString& text)
{
    if (onlyKerns(text)) {
        leaveOut(font);
    }
}

void TextShaping::leaveOutInLabelsAndButtons(QWidget& root)
{
    const auto leaveOutIn = [](QWidget& widget, const QString& text) {
        if (!onlyKerns(text)) {
            return;
        }
        // A font of the widget's own (the form's bold) keeps what it sets; else only the strategy is
        // the widget's own.
        QFont font = widget.testAttribute(Qt::WA_SetFont) ? widget.font() : QFont();
        leaveOut(font);
        widget.setFont(font);
    };
    // Text set after this call keeps the font chosen here, whether or not it still only kerns.
    for (QLabel* label : root.findChildren<QLabel*>()) {
        leaveOutIn(*label, label->text());
    }
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        leaveOutIn(*button, button->text());
    }
}
