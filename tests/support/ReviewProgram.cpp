/*
 * Turns a review program's command line into an output folder, a language and a picture suffix,
 * then sets the Qt application up on a demo installation. On a wrong command line the constructor
 * returns before making the installation, and argumentsRead() reports that. prepare() writes the
 * configuration with a language line and loads it. Only once that succeeds does it install the
 * fonts, the translation, the style sheet and the layout direction. The destructor frees the
 * configuration only after a successful prepare(). startTokens() keeps the token layer it starts
 * in m_tokens.
 */
#include "tests/support/ReviewProgram.h"

#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "tests/support/StartedTokenLayer.h"
#include "token/TokenLayer.h"
#include "ui/framework/StyleSheet.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHash>
#include <QLocale>
#include <cstdio>

namespace KeysteadTest {

ReviewProgram::ReviewProgram(QApplication& application, int argc, char** argv) : m_application(application)
{
    // English keeps the suffix "ltr" and Arabic "rtl", the names the pictures have always had.
    static const QHash<QString, QString> languages{
        {QStringLiteral("ltr"), QStringLiteral("en")}, {QStringLiteral("rtl"), QStringLiteral("ar")},
        {QStringLiteral("en"), QStringLiteral("en")},  {QStringLiteral("ar"), QStringLiteral("ar")},
        {QStringLiteral("br"), QStringLiteral("br")},  {QStringLiteral("pt"), QStringLiteral("pt")}};
    // Only exactly two arguments after the program name give a choice; any other count leaves it
    // empty, which matches no key and leads to the usage line.
    const QString choice = argc == 3 ? QString::fromLatin1(argv[2]) : QString();
    if (!languages.contains(choice)) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER ltr|rtl|en|ar|br|pt\n", argv[0]);
        // The installation stays unmade here, so argumentsRead() is false and nothing else may be
        // used.
        return;
    }
    m_folder = QString::fromLocal8Bit(argv[1]);
    m_language = languages.value(choice);
    m_rightToLeft = m_language == QLatin1String("ar");
    // For example "rtl" becomes the language "ar" and the suffix "rtl", while "br" keeps "br" as
    // both language and suffix.
    m_suffix = m_language == QLatin1String("en")   ? QStringLiteral("ltr")
               : m_language == QLatin1String("ar") ? QStringLiteral("rtl")
                                                   : m_language;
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
    // The %1 is left in the text for picture() or a helper to fill; with folder /out and suffix
    // ltr this gives "/out/%1-ltr.png".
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
    // For any language but English a [Product] section naming it is appended, so "br" adds
    // "Language=br".
    m_installation->writeConfiguration(configuration +
                                       (m_language == QLatin1String("en")
                                            ? QString()
                                            : QStringLiteral("[Product]\nLanguage=%1\n").arg(m_language)));
    QString text;
    if (loadConfiguration(text) != 0) {
        std::fprintf(stderr, "configuration: %s\n", qPrintable(text));
        return false;
    }
    // Set only after loading succeeded, so the destructor frees only a configuration that was
    // actually loaded.
    m_prepared = true;
    for (const char* font :
         {"common/DroidSans.ttf", "common/DroidSansArabic.ttf", "common/DroidSans-Bold.ttf"}) {
        QFontDatabase::addApplicationFont(getThemePath(QLatin1String(font)));
    }
    // As the program does for its language: the locale too, for the am/pm marker of times, and
    // Qt's own texts.
    m_translations.install(m_language);
    m_application.setStyleSheet(applicationStyleSheet());
    m_application.setLayoutDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    return true;
}

bool ReviewProgram::startTokens()
{
    // Null when the layer cannot be loaded; tokens() must not be called then.
    m_tokens = startedTokenLayer();
    return m_tokens != nullptr;
}

} // namespace KeysteadTest
