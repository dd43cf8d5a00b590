#pragma once

#include "tests/support/TestInstallation.h"

#include <QString>
#include "foundation/ProgramTranslations.h"
#include <memory>
#include <optional>

class QApplication;
class TokenLayer;

namespace KeysteadTest {

// What every review program does before its pictures: reads its command line, "OUTPUT_FOLDER
// LANGUAGE" (en, ar, br or pt; ltr stands for en and rtl for ar), makes the demo installation, sets
// the application up on it as the program does at start and starts the token layer over it; and
// names the pictures "<folder>/<what>-<suffix>.png", the suffix being "ltr" for English, "rtl" for
// Arabic and the language's code for the others. The configuration is freed when the object goes, after the
// program's windows (made after it) and before the installation.
class ReviewProgram
{
public:
    // The exit code for a wrong command line.
    static constexpr int UsageExit = 2;

    // Reads the command line and, when it is right, makes the output folder and the installation.
    ReviewProgram(QApplication& application, int argc, char** argv);
    ~ReviewProgram();

    ReviewProgram(const ReviewProgram&) = delete;
    ReviewProgram& operator=(const ReviewProgram&) = delete;

    // False, after printing the usage, when the command line is not a folder and a language;
    // nothing else may then be used.
    bool argumentsRead() const { return m_installation.has_value(); }

    const QString& folder() const { return m_folder; }
    const QString& suffix() const { return m_suffix; }
    // "<folder>/%1-<suffix>.png", for the helpers that name their pictures themselves.
    QString pictureName() const;
    // "<folder>/<what>-<suffix>.png".
    QString picture(const QString& what) const;

    TestInstallation& installation() { return *m_installation; }

    // Sets the application up on the installation with the given lines added to its configuration
    // (and the language): the configuration, the theme's fonts, the translation, the
    // style sheet and the layout direction. False, after printing why, when the installation or its
    // configuration cannot be made.
    bool prepare(const QString& configuration);

    // Loads and starts the token layer over the components the configuration names, as the
    // program's start does for its window. False, after printing why, when it cannot be loaded.
    bool startTokens();
    TokenLayer& tokens() { return *m_tokens; }

private:
    QApplication& m_application;
    QString m_folder;
    QString m_language;
    bool m_rightToLeft = false;
    QString m_suffix;
    std::optional<TestInstallation> m_installation;
    ProgramTranslations m_translations;
    bool m_prepared = false;
    std::unique_ptr<TokenLayer> m_tokens;
};

} // namespace KeysteadTest
