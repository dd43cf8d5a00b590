/*
 * Puts the application in a language while the object lives, and afterwards returns it to left to
 * right, no style sheet and no translator.
 */
#include "tests/support/LanguageScope.h"

#include "ui/framework/StyleSheet.h"

#include <QApplication>

namespace KeysteadTest {

LanguageScope::LanguageScope(const char* language)
{
    const QString code = QLatin1String(language);
    // English is the source text, so no translator is loaded or installed and m_loaded keeps its
    // default of true.
    if (code != QLatin1String("en")) {
        m_loaded = m_translator.load(QStringLiteral("spreadsheet_") + code, QStringLiteral(":/translations/translations"));
        QCoreApplication::installTranslator(&m_translator);
    }
    qApp->setStyleSheet(applicationStyleSheet());
    // Only Arabic reads right to left.
    qApp->setLayoutDirection(code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

LanguageScope::~LanguageScope()
{
    qApp->setLayoutDirection(Qt::LeftToRight);
    qApp->setStyleSheet(QString());
    QCoreApplication::removeTranslator(&m_translator);
}

} // namespace KeysteadTest
