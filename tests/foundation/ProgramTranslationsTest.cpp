// The program's language reaches Qt's own texts too: a socket's error in Arabic and both
// Portuguese, from Qt's catalogues where the system has them; without them the program still speaks
// its language and Qt's texts stay English. A language the program is not translated into leaves
// Qt's texts English as well, and the start-up box's title is English in every language.
#include "foundation/ProgramTranslations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <utility>

#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "ui/framework/WidgetHelpers.h"

using KeysteadTest::CapturedDialog;
using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;

namespace {

// What a connection to a port where nothing listens says.
QString refusedConnectionText()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        return QStringLiteral("(no port)");
    }
    const quint16 port = server.serverPort();
    server.close();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected(10000);
    return socket.errorString();
}

// What a box's Cancel button says.
QString cancelText()
{
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

// One of the program's own texts.
QString blankTokenText()
{
    return QCoreApplication::translate("TokenInformation", "Blank Token");
}

QString criticalErrorTitle()
{
    ModalDriver driver;
    showCriticalError(QStringLiteral("text"), nullptr);
    return driver.captured().isEmpty() ? QString() : driver.captured().constFirst().title;
}

class ProgramTranslationsTest : public ::testing::Test
{
protected:
    void TearDown() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(ProgramTranslationsTest, QtsOwnTextsSpeakTheProgramsLanguage)
{
    struct Language
    {
        const char* code;
        const char* catalogue; // as Debian's qttranslations5-l10n names it
        const char* refused;
    };
    const Language languages[] = {
        {"ar", "qtbase_ar.qm", "\u0631\u064f\u0641\u0636 \u0627\u0644\u0627\u062a\u0651\u0635\u0627\u0644"},
        {"br", "qtbase_pt_BR.qm", "Conex\u00e3o recusada"},
        {"pt", "qt_pt_PT.qm", "Liga\u00e7\u00e3o recusada"},
    };
    const QDir qtFolder(QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    for (const Language& language : languages) {
        SCOPED_TRACE(language.code);
        if (!qtFolder.exists(QLatin1String(language.catalogue))) {
            GTEST_SKIP() << "Qt's catalogue " << language.catalogue << " is not in " << qPrintable(qtFolder.path())
                         << " (Debian's qttranslations5-l10n, which scripts/install-deps.sh installs)";
        }
        ProgramTranslations translations;
        EXPECT_TRUE(translations.install(QLatin1String(language.code)));
        EXPECT_TRUE(translations.qtInstalled());
        EXPECT_EQ(refusedConnectionText(), QString::fromUtf8(language.refused));
    }
    EXPECT_EQ(refusedConnectionText(), "Connection refused");
    EXPECT_EQ(criticalErrorTitle(), "Critical Error");
}

TEST_F(ProgramTranslationsTest, WithoutQtsCataloguesTheProgramStillSpeaksItsLanguage)
{
    TempDir empty;
    ProgramTranslations translations(empty.path());
    EXPECT_TRUE(translations.install(QStringLiteral("pt")));
    EXPECT_FALSE(translations.qtInstalled());
    EXPECT_EQ(blankTokenText(), "Token em branco");
    EXPECT_EQ(refusedConnectionText(), "Connection refused");
}

// The start-up box's title is not translated: the same English title in the program's languages,
// where the program's other texts are translated.
TEST_F(ProgramTranslationsTest, TheCriticalErrorTitleIsEnglishInEveryLanguage)
{
    const std::pair<const char*, const char*> languages[] = {
        {"ar", "\u0631\u0645\u0632 \u0645\u0645\u064a\u0632 \u0641\u0627\u0631\u063a"},
        {"br", "Token em branco"},
        {"pt", "Token em branco"},
    };
    for (const auto& [code, blankToken] : languages) {
        SCOPED_TRACE(code);
        ProgramTranslations translations;
        EXPECT_TRUE(translations.install(QLatin1String(code)));
        EXPECT_EQ(blankTokenText(), QString::fromUtf8(blankToken));
        EXPECT_EQ(criticalErrorTitle(), "Critical Error");
    }
}

// A language the program is not translated into ("nl", whose translation is empty, or any other)
// shows Qt's texts in English beside the program's English texts, though the system has Qt's
// catalogue of that language; its locale is still the language's.
TEST_F(ProgramTranslationsTest, OtherLanguagesShowQtsTextsInEnglish)
{
    const std::pair<const char*, const char*> languages[] = {
        {"nl", "qtbase_nl.qm"},
        {"de", "qtbase_de.qm"},
    };
    const QDir qtFolder(QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    int checked = 0;
    for (const auto& [code, catalogue] : languages) {
        SCOPED_TRACE(code);
        if (!qtFolder.exists(QLatin1String(catalogue))) {
            continue;
        }
        ++checked;
        ProgramTranslations translations;
        translations.install(QLatin1String(code));
        EXPECT_FALSE(translations.qtInstalled());
        EXPECT_EQ(QLocale().name().left(2), QLatin1String(code));
        EXPECT_EQ(refusedConnectionText(), "Connection refused");
        EXPECT_EQ(cancelText(), "Cancel");
        EXPECT_EQ(blankTokenText(), "Blank Token");
        EXPECT_EQ(criticalErrorTitle(), "Critical Error");
    }
    if (checked == 0) {
        GTEST_SKIP() << "none of Qt's catalogues for nl or de is in " << qPrintable(qtFolder.path())
                     << ", so English texts would prove nothing (Debian's qttranslations5-l10n, which "
                        "scripts/install-deps.sh installs)";
    }
}

TEST_F(ProgramTranslationsTest, EnglishInstallsNothing)
{
    ProgramTranslations translations;
    EXPECT_TRUE(translations.install(QStringLiteral("en")));
    EXPECT_FALSE(translations.qtInstalled());
    EXPECT_EQ(criticalErrorTitle(), "Critical Error");
}

} // namespace
