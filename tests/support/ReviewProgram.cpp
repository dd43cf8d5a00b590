#include "tests/support/ReviewProgram.h"

#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "tests/support/StartedTokenLayer.h"
#include "token/TokenLayer.h"
#include "ui/framework/StyleSheet.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLocale>
#include <cstdio>

namespace KeysteadTest {

ReviewProgram::ReviewProgram(QApplication& application, int argc, char** argv) : m_application(application)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER ltr|rtl\n", argv[0]);
        return;
    }
    m_folder = QString::fromLocal8Bit(argv[1]);
    m_rightToLeft = QString::fromLatin1(argv[2]) == QLatin1String("rtl");
    m_suffix = m_rightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
    QDir().mkpath(m_folder);
    m_installation.emplace();
}

ReviewProgram::~ReviewProgram()
{
    if (m_prepared) {
        freeConfiguration();
    }
}

QString ReviewProgram::pictureName() const
{
    return m_folder + QStringLiteral("/%1-") + m_suffix + QStringLiteral(".png");
}

QString ReviewProgram::picture(const QString& what) const
{
    return pictureName().arg(what);
}

bool ReviewProgram::prepare(const QString& configuration)
{
    if (!m_installation->ok()) {
        std::fprintf(stderr, "the demo installation could not be made\n");
        return false;
    }
    m_installation->writeConfiguration(
        configuration + (m_rightToLeft ? QStringLiteral("[Product]\nLanguage=ar\n") : QString()));
    QString text;
    if (loadConfiguration(text) != 0) {
        std::fprintf(stderr, "configuration: %s\n", qPrintable(text));
        return false;
    }
    m_prepared = true;
    for (const char* font :
         {"common/DroidSans.ttf", "common/DroidSansArabic.ttf", "common/DroidSans-Bold.ttf"}) {
        QFontDatabase::addApplicationFont(getThemePath(QLatin1String(font)));
    }
    if (m_rightToLeft) {
        // As the program does for its language: the locale too, for the am/pm marker of times.
        QLocale::setDefault(QLocale(QStringLiteral("ar")));
        m_translator.load(QStringLiteral("spreadsheet_ar"), QStringLiteral(":/translations/translations"));
        m_application.installTranslator(&m_translator);
    }
    m_application.setStyleSheet(applicationStyleSheet());
    m_application.setLayoutDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    return true;
}

bool ReviewProgram::startTokens()
{
    m_tokens = startedTokenLayer();
    return m_tokens != nullptr;
}

} // namespace KeysteadTest
