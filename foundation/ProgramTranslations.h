#pragma once

#include <QString>
#include <QTranslator>

// The translations of the program's language: its own texts, and for the languages it is
// translated into the texts Qt itself gives the user (a socket's error, a standard button of a
// box), from Qt's own catalogues where the system has them (Debian's qttranslations5-l10n).
// Without Qt's catalogues Qt's texts stay English and the program runs as it would without them.
// Each translator leaves the application with it.
class ProgramTranslations
{
public:
    // `qtFolder`: where Qt's catalogues lie; empty for the folder of the Qt the program runs on.
    explicit ProgramTranslations(const QString& qtFolder = QString());

    ProgramTranslations(const ProgramTranslations&) = delete;
    ProgramTranslations& operator=(const ProgramTranslations&) = delete;

    // Any language but "en": the default locale of the language and the program's own translator
    // installed into the application; for "ar", "br" (Brazilian Portuguese) and "pt" (Portuguese),
    // the languages the program is translated into, Qt's catalogue below it as well. "en" changes
    // nothing. Whether the program's own translation was found.
    bool install(const QString& language);
    // Whether Qt's catalogue for the language was found and installed.
    bool qtInstalled() const { return m_qtInstalled; }

private:
    static bool translatedLanguage(const QString& language);
    void installQtCatalogue(const QString& language, bool brazilian);

    QString m_qtFolder;
    QTranslator m_qt;
    QTranslator m_program;
    bool m_qtInstalled = false;
};
