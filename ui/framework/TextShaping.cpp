#include "ui/framework/TextShaping.h"

#include <QFont>
#include <QString>

bool TextShaping::onlyKerns(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        uint character = text.at(i).unicode();
        if (QChar::isHighSurrogate(character) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            character = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const QChar::Script script = QChar::script(character);
        if (script != QChar::Script_Latin && script != QChar::Script_Common) {
            return false;
        }
    }
    return true;
}

void TextShaping::leaveOut(QFont& font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
}

void TextShaping::leaveOutWhereItOnlyKerns(QFont& font, const QString& text)
{
    if (onlyKerns(text)) {
        leaveOut(font);
    }
}
