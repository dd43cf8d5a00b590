// The program's language reaches Qt's own texts too: a socket's error and the start-up box's title
// in Arabic and both Portuguese, from Qt's catalogues where the system has them; without them the
// program still speaks its language and Qt's texts stay English.
#include "foundation/ProgramTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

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
        const char* title;
    };
    const Language languages[] = {
        {"ar", "qtbase_ar.qm", "\u0631\u064f\u0641\u0636 \u0627\u0644\u0627\u062a\u0651\u0635\u0627\u0644",
         "\u062e\u0637\u0623 \u0641\u0627\u062f\u062d"},
        {"br", "qtbase_pt_BR.qm", "Conex\u00e3o recusada", "Erro cr\u00edtico"},
        {"pt", "qt_pt_PT.qm", "Liga\u00e7\u00e3o recusada", "Erro cr\u00edtico"},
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
        EXPECT_EQ(criticalErrorTitle(), QString::fromUtf8(language.title));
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
    EXPECT_EQ(criticalErrorTitle(), QString::fromUtf8("Erro cr\u00edtico"));
    EXPECT_EQ(refusedConnectionText(), "Connection refused");
}

TEST_F(ProgramTranslationsTest, EnglishInstallsNothing)
{
    ProgramTranslations translations;
    EXPECT_TRUE(translations.install(QStringLiteral("en")));
    EXPECT_FALSE(translations.qtInstalled());
    EXPECT_EQ(criticalErrorTitle(), "Critical Error");
}

} // namespace
