#include "foundation/ProgramTranslations.h"

#include "foundation/LogMessage.h"
#include "foundation/Logger.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

ProgramTranslations::ProgramTranslations(const QString& qtFolder)
    : m_qtFolder(qtFolder.isEmpty() ? QLibraryInfo::location(QLibraryInfo::TranslationsPath) : qtFolder)
{
}

bool ProgramTranslations::install(const QString& language)
{
    if (language == QLatin1String("en")) {
        return true;
    }
    // "br" names the Brazilian Portuguese translation; as a locale name it would be Breton.
    const bool brazilian = language == QLatin1String("br");
    QLocale::setDefault(QLocale(brazilian ? QStringLiteral("pt_BR") : language));

    // Qt's own texts only for the languages the program itself speaks: in any other ("nl", whose
    // translation is empty) the program's texts are English, and Qt's stay English beside them.
    // Qt's go first, so that the program's translation, installed after it, is asked first.
    if (translatedLanguage(language)) {
        installQtCatalogue(language, brazilian);
    }
    const bool own = m_program.load(QStringLiteral("spreadsheet_") + language,
                                    QStringLiteral(":/translations/translations"));
    QCoreApplication::installTranslator(&m_program);
    return own;
}

bool ProgramTranslations::translatedLanguage(const QString& language)
{
    return language == QLatin1String("ar") || language == QLatin1String("br") || language == QLatin1String("pt");
}

void ProgramTranslations::installQtCatalogue(const QString& language, bool brazilian)
{
    // Portuguese of Portugal has only the older catalogue of all of Qt ("qt_pt_PT").
    const QLocale qtLocale(brazilian                              ? QStringLiteral("pt_BR")
                           : language == QLatin1String("pt") ? QStringLiteral("pt_PT")
                                                                  : language);
    m_qtInstalled = m_qt.load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"), m_qtFolder) ||
                    m_qt.load(qtLocale, QStringLiteral("qt"), QStringLiteral("_"), m_qtFolder);
    if (m_qtInstalled) {
        QCoreApplication::installTranslator(&m_qt);
    } else {
        LOG_INFO << "No translation of Qt's own texts for" << language << "in" << m_qtFolder
                 << "; they show in English.";
    }
}
