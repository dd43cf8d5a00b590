#include "app/entry/Keystead.h"
#include "app/entry/StartupSteps.h"

#include <algorithm>
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <cstring>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ExitCodes.h"
#include "foundation/AppResult.h"
#include "foundation/BrandingFile.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/Logger.h"
#include "tests/support/ClaimedPicture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/TextContrast.h"
#include "tests/support/WaitUntil.h"
#include "ui/MainWindow.h"
#include "ui/VendorPage.h"
#include "ui/framework/DecodedPictures.h"

using KeysteadTest::CapturedDialog;
using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;

namespace {

// What the start left behind, seen from inside the event loop once the window is up.
struct RunningState
{
    bool windowShown = false;
    QString styleSheet;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QString localeName;
    QString tokenHeader;
    // What a box's Cancel button says: one of Qt's own texts.
    QString qtCancel;
    QList<QSize> windowIcon;
    QSize topLogo;
    // The pictures of the vendor's page by their names, as it shows them ("photo.jpg", "huge.png",
    // "banner.png", "photo24.jpg", "page.png").
    QMap<QString, QSize> pagePictures;
    // The window's top band (the theme's background and section buttons) as it draws it.
    QImage topBand;
};

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        StandInControl::reset();
    }
    void TearDown() override
    {
        // The start changes application-wide state; the next test starts from scratch.
        qApp->setStyleSheet(QString());
        qApp->setLayoutDirection(Qt::LeftToRight);
        QLocale::setDefault(QLocale::system());
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
        freeConfiguration();
    }

    // Runs the start with the boxes answered by the driver and, should a window come up, closes
    // it from inside the event loop after noting what the start set up.
    int start()
    {
        // Lives only as long as this start: a start that fails before its event loop leaves no
        // timer behind for the next one.
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<MainWindow*>(widget);
                if (!window || !window->isVisible()) {
                    continue;
                }
                m_running.windowShown = true;
                m_running.styleSheet = qApp->styleSheet();
                m_running.direction = qApp->layoutDirection();
                m_running.localeName = QLocale().name();
                m_running.tokenHeader =
                    window->findChild<QTreeWidget*>("tokensTreeWidget")->headerItem()->text(0);
                m_running.qtCancel =
                    QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text();
                m_running.windowIcon = window->windowIcon().availableSizes();
                m_running.topLogo = window->findChild<QLabel*>("logoLabel")->pixmap(Qt::ReturnByValue).size();
                m_running.topBand = window->grab(QRect(0, 0, window->width(), 180)).toImage();
                // The page's pictures are decoded on Qt's pool: asked for, then read once there.
                QTextDocument* page = window->findChild<VendorPage*>("aboutArea")->document();
                const QStringList pictures{"photo.jpg", "huge.png", "banner.png", "photo24.jpg", "page.png"};
                for (const QString& name : pictures) {
                    page->resource(QTextDocument::ImageResource, QUrl(name));
                }
                EXPECT_TRUE(KeysteadTest::waitForThreadPool());
                for (const QString& name : pictures) {
                    m_running.pagePictures.insert(
                        name, page->resource(QTextDocument::ImageResource, QUrl(name)).value<QPixmap>().size());
                }
                if (m_whileUp) {
                    m_whileUp(*window);
                }
                window->close();
            }
        });
        closer.start(0);
        return startKeystead(*qApp);
    }

    // A start that fails before the window: its exit status, and one "Critical Error" box with this
    // text and no parent.
    void expectFailedStart(int exitCode, const QString& text)
    {
        ModalDriver driver;
        driver.clickButton("OK");
        m_running = RunningState();
        EXPECT_EQ(start(), exitCode);
        EXPECT_FALSE(m_running.windowShown);
        ASSERT_EQ(driver.captured().size(), 1);
        const CapturedDialog& box = driver.captured().first();
        EXPECT_EQ(box.title, "Critical Error");
        EXPECT_EQ(box.icon, int(QMessageBox::Critical));
        EXPECT_FALSE(box.hasParent);
        EXPECT_EQ(box.text, text);
    }

    QByteArray expectedStartupLog() const
    {
        return QStringLiteral("CONFIG = %1/configuration.ini\nVENDOR = %1/vendor/\nLOG = %2/\nTHEMES = %1/\n"
                              "PKCS11 = %3")
            .arg(m_installation.installationFolder(), m_installation.publicFolder(),
                 m_installation.systemFolder())
            .toLatin1();
    }

    QByteArray startupLog() const { return TempDir::readFile(m_installation.startupLogPath()); }
    QString logText(const QString& name = QStringLiteral("keystead.log")) const
    {
        return QString::fromLatin1(TempDir::readFile(m_installation.publicFolder() + "/" + name));
    }

    TestInstallation m_installation;
    RunningState m_running;
    // Run once the window is up, before it is closed.
    std::function<void(MainWindow&)> m_whileUp;
};

// A sparse file of that size.
void makeFileOfSize(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
}

} // namespace

TEST(StartupStepsTest, LogSettingsComeFromExactWords)
{
    struct Case
    {
        const char* mode;
        const char* type;
        int expectedMode;
        int expectedLevel;
        int expectedType;
    };
    const Case cases[] = {
        {"extensive", "file", ModeExtensive, LogTrace, LogToFile},
        {"expert", "debug", ModeExpert, LogDebug, LogToDebugger},
        {"basic", "off", ModeBasic, LogInfo, LogOff},
        {"", "file", ModeBasic, LogInfo, LogToFile},
        {"Extensive", "File", ModeBasic, LogInfo, LogOff},
        {"expert ", "syslog", ModeBasic, LogInfo, LogOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + "/" + c.type);
        const LogSettings settings =
            resolveLogSettings(QString::fromLatin1(c.mode), QString::fromLatin1(c.type));
        EXPECT_EQ(settings.mode, c.expectedMode);
        EXPECT_EQ(settings.level, c.expectedLevel);
        EXPECT_EQ(settings.type, c.expectedType);
    }
}

TEST(StartupStepsTest, LogFileNameOfTheDay)
{
    EXPECT_EQ(logFileName("date", QDate(2026, 12, 13)), "13122026.txt");
    EXPECT_EQ(logFileName("date", QDate(2027, 1, 5)), "05012027.txt");
    EXPECT_EQ(logFileName("Date", QDate(2027, 1, 5)), "Date");
    EXPECT_EQ(logFileName("keystead.log", QDate(2027, 1, 5)), "keystead.log");
    EXPECT_EQ(logFileName("", QDate(2027, 1, 5)), "");
}

TEST(StartupStepsTest, FailureMessagesAndExitCodes)
{
    EXPECT_EQ(startupFailureMessage(MissingConfigurationFile, "/x/configuration.ini"),
              "Unable to start the software, missing configuration file (0x8000100b).\n/x/configuration.ini");
    EXPECT_EQ(startupFailureMessage(MissingVendorInformation, "/x/vendor/"),
              "Unable to start the software, missing vendor information (0x8000100a).\n/x/vendor/");
    EXPECT_EQ(startupFailureMessage(MissingThemeFolder, "/x/blue"),
              "Unable to start the software, missing theme folder (0x8000100c).\n/x/blue");
    EXPECT_EQ(startupFailureMessage(MissingComponent, "Missing PKCS11 component"),
              "Failed to load software. Missing PKCS11 component");
    EXPECT_EQ(startupFailureMessage(FileAccess, "/x/configuration.ini\nIt is a folder, not a file."),
              "Unable to start the software, cannot read the configuration file (0x80001004).\n"
              "/x/configuration.ini\nIt is a folder, not a file.");
    EXPECT_EQ(startupFailureMessage(InvalidFormat, "/x/configuration.ini\nThe file is empty."),
              "Unable to start the software, invalid configuration file (0x80001003).\n"
              "/x/configuration.ini\nThe file is empty.");
    EXPECT_EQ(startupFailureMessage(0x80001099, "why"),
              "Unable to start the software. Missing component (0x80001099).\nwhy");
    // A path is never taken for a placeholder.
    EXPECT_EQ(startupFailureMessage(MissingThemeFolder, "/x/%1%2"),
              "Unable to start the software, missing theme folder (0x8000100c).\n/x/%1%2");

    EXPECT_EQ(logFailureMessage(FileAccess, "/p/k.log"),
              "Unable to start the software, cannot open log file (0x80001004).\n/p/k.log");
    EXPECT_EQ(logFailureMessage(LogFileTooBig, "/p/k.log"),
              "Unable to start the software, log file is too big. Log file is located in /p/k.log, please "
              "remove it "
              "or rename it (0x80001010).");
    EXPECT_EQ(logFailureMessage(0x80001099, "/p/k.log"),
              "Unable to start the software, failed to start the log operation (0x80001099).");

    EXPECT_EQ(startupFailureExitCode(MissingConfigurationFile), ExitStartupFailure);
    EXPECT_EQ(startupFailureExitCode(MissingThemeFolder), ExitStartupFailure);
    EXPECT_EQ(startupFailureExitCode(FileAccess), ExitStartupFailure);
    EXPECT_EQ(startupFailureExitCode(InvalidFormat), ExitStartupFailure);
    EXPECT_EQ(startupFailureExitCode(MissingComponent), ExitComponentFailure);
}

TEST(StartupStepsTest, ComponentFailureMessages)
{
    using Component = TokenLayer::Component;
    const struct
    {
        TokenLayer::LoadResult failure;
        QString text;
    } cases[] = {
        {{Component::Module, MissingComponent, QString()},
         "Failed to load software. Missing PKCS11 component (0x80001002)."},
        {{Component::Module, MissingComponent, "/s/p.so"},
         "Failed to load software. Missing PKCS11 component (0x80001002).\r\n\r\nPKCS11 Library: /s/p.so"},
        {{Component::Module, InvalidComponent, "/s/p.so"},
         "Failed to load software. Invalid PKCS11 component (0x80001001).\r\n\r\nPKCS11 Library: /s/p.so"},
        {{Component::Module, 0x6, "/s/p.so"},
         "Failed to load software. PKCS11 component failed (0x6).\r\n\r\nPKCS11 Library: /s/p.so"},
        {{Component::JavaCard, MissingComponent, QString()},
         "Failed to load software. Missing Java Card component (0x80001002)."},
        {{Component::JavaCard, MissingComponent, "/s/j.so"},
         "Failed to load software. Missing Java Card component (0x80001002).\r\n\r\nJava Card Library: "
         "/s/j.so"},
        {{Component::JavaCard, InvalidComponent, "/s/j.so"},
         "Failed to load software. Invalid Java Card component (0x80001001).\r\n\r\nJava Card Library: "
         "/s/j.so"},
        {{Component::JavaCard, 0x80002001, "/s/j.so"},
         "Failed to load software. Java Card component failed (0x80002001).\r\n\r\nJava Card Library: "
         "/s/j.so"},
        // A path is never taken for a placeholder.
        {{Component::Module, 0x6, "/s/%1%2.so"},
         "Failed to load software. PKCS11 component failed (0x6).\r\n\r\nPKCS11 Library: /s/%1%2.so"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(componentFailureMessage(c.failure), c.text);
    }
}

TEST_F(StartupTest, AComponentThatCannotBeLoadedEndsTheStartWithItsBox)
{
    const struct
    {
        const char* name;
        // Prepares the installation before the start.
        std::function<void(const TestInstallation&)> prepare;
        // The box text; "%1" stands for the component's path.
        QString text;
        bool javaCard;
    } failures[] = {
        {"module without C_GetFunctionList",
         [](const TestInstallation& i) { i.setComponent("libbrondelp11.so", KEYSTEAD_P11_NO_ENTRY); },
         "Failed to load software. Invalid PKCS11 component (0x80001001).\r\n\r\nPKCS11 Library: %1", false},
        {"module that is not a library",
         [](const TestInstallation& i) {
             const QString text = i.scratchFolder() + "/text.so";
             QFile file(text);
             file.open(QIODevice::WriteOnly);
             file.write("not a library\n");
             file.close();
             i.setComponent("libbrondelp11.so", text);
         },
         "Failed to load software. Invalid PKCS11 component (0x80001001).\r\n\r\nPKCS11 Library: %1", false},
        {"C_Initialize failing",
         [](const TestInstallation&) { StandInControl::inject("C_Initialize", CKR_FUNCTION_FAILED); },
         "Failed to load software. PKCS11 component failed (0x6).\r\n\r\nPKCS11 Library: %1", false},
        {"Java Card library without JC_GetFunctionList",
         [](const TestInstallation& i) { i.setComponent("libbrondeljc1.so", KEYSTEAD_JC_NO_ENTRY); },
         "Failed to load software. Invalid Java Card component (0x80001001).\r\n\r\nJava Card Library: %1",
         true},
        {"Java Card library without a table",
         [](const TestInstallation& i) { i.setComponent("libbrondeljc1.so", KEYSTEAD_JC_NULL_TABLE); },
         "Failed to load software. Invalid Java Card component (0x80001001).\r\n\r\nJava Card Library: %1",
         true},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        TestInstallation installation;
        StandInControl::reset();
        failure.prepare(installation);
        expectFailedStart(ExitComponentFailure,
                          QString(failure.text)
                              .replace(QStringLiteral("%1"), failure.javaCard
                                                                 ? installation.javaCardLibraryPath()
                                                                 : installation.pkcsModulePath()));
        EXPECT_FALSE(loggingOn());
    }
    StandInControl::reset();
}

TEST_F(StartupTest, FailuresBeforeTheWindowShowTheirBoxAndExitCode)
{
    struct Case
    {
        const char* name;
        std::function<void(const TestInstallation&)> prepare;
        std::function<QString(const TestInstallation&)> message;
        int exitCode;
    };
    const Case cases[] = {
        {"configuration missing",
         [](const TestInstallation& i) { QFile::remove(i.installationFolder() + "/configuration.ini"); },
         [](const TestInstallation& i) {
             return "Unable to start the software, missing configuration file (0x8000100b).\n" +
                    i.installationFolder() + "/configuration.ini";
         },
         ExitStartupFailure},
        {"configuration empty",
         [](const TestInstallation& i) { i.writeConfigurationText(QByteArray()); },
         [](const TestInstallation& i) {
             return "Unable to start the software, invalid configuration file (0x80001003).\n" +
                    i.installationFolder() + "/configuration.ini\nThe file is empty.";
         },
         ExitStartupFailure},
        {"configuration is a folder",
         [](const TestInstallation& i) {
             QFile::remove(i.installationFolder() + "/configuration.ini");
             QDir().mkpath(i.installationFolder() + "/configuration.ini");
         },
         [](const TestInstallation& i) {
             return "Unable to start the software, cannot read the configuration file (0x80001004).\n" +
                    i.installationFolder() + "/configuration.ini\nIt is a folder, not a file.";
         },
         ExitStartupFailure},
        {"machine registry hive missing",
         [](const TestInstallation&) {
             QFile::remove(qEnvironmentVariable("KEYSTEAD_REGISTRY_DIR") + "/HKEY_LOCAL_MACHINE.reg");
             reloadBaseFolders();
         },
         [](const TestInstallation&) {
             return "Unable to start the software, missing configuration file (0x8000100b).\nThe machine "
                    "registry hive " +
                    qEnvironmentVariable("KEYSTEAD_REGISTRY_DIR") + "/HKEY_LOCAL_MACHINE.reg does not exist.";
         },
         ExitStartupFailure},
        {"vendor folder missing",
         [](const TestInstallation& i) {
             QFile::remove(i.installationFolder() + "/vendor/properties.ini");
             QDir().rmdir(i.installationFolder() + "/vendor");
         },
         [](const TestInstallation& i) {
             return "Unable to start the software, missing vendor information (0x8000100a).\n" +
                    i.installationFolder() + "/vendor/";
         },
         ExitStartupFailure},
        {"external theme missing",
         [](const TestInstallation& i) {
             i.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n");
         },
         [](const TestInstallation& i) {
             return "Unable to start the software, missing theme folder (0x8000100c).\n" +
                    i.installationFolder() + "/blue";
         },
         ExitStartupFailure},
        {"token module missing",
         [](const TestInstallation& i) { i.setComponent("libbrondelp11.so", QString()); },
         [](const TestInstallation& i) {
             return "Failed to load software. Missing PKCS11 component (0x80001002).\r\n\r\nPKCS11 "
                    "Library: " +
                    i.pkcsModulePath() + ".";
         },
         ExitComponentFailure},
        {"log file too big",
         [](const TestInstallation& i) { makeFileOfSize(i.publicFolder() + "/keystead.log", 100000000); },
         [](const TestInstallation& i) {
             return "Unable to start the software, log file is too big. Log file is located in " +
                    i.publicFolder() + "/keystead.log, please remove it or rename it (0x80001010).";
         },
         ExitStartupFailure},
        // The box of a refused INI file of the vendor or the theme names the file's kind.
        {"the vendor's properties.ini is a FIFO",
         [](const TestInstallation& i) {
             const QString path = i.installationFolder() + "/vendor/properties.ini";
             QFile::remove(path);
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         [](const TestInstallation& i) {
             return "Unable to start the software, cannot read the vendor properties file (0x80001004).\n" +
                    i.installationFolder() + "/vendor/properties.ini\nIt is a FIFO, not a regular file.";
         },
         ExitStartupFailure},
        {"the theme's theme.ini over 1 MiB",
         [](const TestInstallation& i) {
             i.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n");
             QDir().mkpath(i.installationFolder() + "/blue/common");
             makeFileOfSize(i.installationFolder() + "/blue/common/theme.ini", (1 << 20) + 1);
         },
         [](const TestInstallation& i) {
             return "Unable to start the software, invalid theme settings file (0x80001003).\n" +
                    i.installationFolder() + "/blue/common/theme.ini\nThe file is larger than 1 MiB.";
         },
         ExitStartupFailure},
        // The box of a machine hive that names no installation folder says why.
        {"machine registry hive with a key 20,000 levels deep",
         [](const TestInstallation&) {
             QFile hive(qEnvironmentVariable("KEYSTEAD_REGISTRY_DIR") + "/HKEY_LOCAL_MACHINE.reg");
             ASSERT_TRUE(hive.open(QIODevice::Append));
             hive.write("\n[HKEY_LOCAL_MACHINE" + QByteArray(20000 * 2, 'k').replace("kk", "\\k") + "]\n");
             hive.close();
             reloadBaseFolders();
         },
         [](const TestInstallation&) {
             return "Unable to start the software, missing configuration file (0x8000100b).\nThe machine "
                    "registry hive " +
                    qEnvironmentVariable("KEYSTEAD_REGISTRY_DIR") +
                    "/HKEY_LOCAL_MACHINE.reg is damaged.\nIt holds a key deeper than 512 levels.";
         },
         ExitStartupFailure},
        {"machine registry hive is a FIFO",
         [](const TestInstallation&) {
             const QString path = qEnvironmentVariable("KEYSTEAD_REGISTRY_DIR") + "/HKEY_LOCAL_MACHINE.reg";
             QFile::remove(path);
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
             reloadBaseFolders();
         },
         [](const TestInstallation&) {
             return "Unable to start the software, missing configuration file (0x8000100b).\nThe machine "
                    "registry hive " +
                    qEnvironmentVariable("KEYSTEAD_REGISTRY_DIR") +
                    "/HKEY_LOCAL_MACHINE.reg cannot be read.\nIt is a FIFO, not a regular file.";
         },
         ExitStartupFailure},
        {"log file name empty",
         [](const TestInstallation& i) { i.writeConfiguration("[Product]\nLogFile=\n"); },
         [](const TestInstallation& i) {
             return "Unable to start the software, cannot open log file (0x80001004).\n" + i.publicFolder() +
                    "/";
         },
         ExitStartupFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation installation;
        c.prepare(installation);
        expectFailedStart(c.exitCode, c.message(installation));
        // Without the machine hive the installation folder is empty, and the start-up log says so.
        const bool hiveNamesTheFolder = getDataFolderPath() != QStringLiteral("/");
        EXPECT_EQ(
            TempDir::readFile(installation.startupLogPath()),
            QStringLiteral("CONFIG = %1/configuration.ini\nVENDOR = %1/vendor/\nLOG = %2/\nTHEMES = %1/\n"
                           "PKCS11 = %3")
                .arg(hiveNamesTheFolder ? installation.installationFolder() : QString(),
                     installation.publicFolder(), installation.systemFolder())
                .toLatin1());
        EXPECT_FALSE(loggingOn());
    }
}

TEST_F(StartupTest, StartsAndShutsDownInOrder)
{
    ModalDriver driver;
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(driver.captured().isEmpty());
    EXPECT_TRUE(m_running.windowShown);
    EXPECT_EQ(startupLog(), expectedStartupLog());

    // After the loop: configuration released and log closed before the window went.
    EXPECT_TRUE(getConfigurationValue("Product/Language").isEmpty());
    EXPECT_FALSE(loggingOn());

    const QString log = logText();
    EXPECT_TRUE(log.contains("] ====================|| *START KSU* ||====================\n"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("] Built with Qt %1 running on %2 \n").arg(QT_VERSION_STR, qVersion())));
    EXPECT_TRUE(log.contains("Application Path: "));
    EXPECT_TRUE(log.contains("HOME = "));
    EXPECT_TRUE(log.contains("PROCESSOR_IDENTIFIER = "));
    EXPECT_TRUE(log.contains("Font path = "));
    EXPECT_TRUE(log.contains("Language =  \"en\""));
    EXPECT_TRUE(log.contains("Full Theme Path =  \"://defaulttheme/\""));
    EXPECT_TRUE(log.contains("Cryptoky Version =  \"2.40\""));
    // The window is destroyed after the log was closed: its farewell is not written.
    EXPECT_FALSE(log.contains("Tarnwick Desk will close!"));

    // The style sheet of the left-to-right theme, every variable filled in.
    EXPECT_EQ(m_running.direction, Qt::LeftToRight);
    EXPECT_TRUE(m_running.styleSheet.contains("url(://defaulttheme//ltr/"));
    for (const char* word : {"$VAR_", "$ltr", "$left", "$right", ":/theme/"}) {
        EXPECT_FALSE(m_running.styleSheet.contains(QLatin1String(word))) << word;
    }
    EXPECT_TRUE(m_running.styleSheet.contains("border-right"));
}

namespace {

// The embedded theme (the pictures of scripts/generate-theme.sh and the shipped fonts) written out
// as an external theme folder; the paths of its files below the folder.
void makeFifo(const QString& path)
{
    QFile::remove(path);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

} // namespace

// The theme's and the vendor's pictures, fonts and pages are each read where the program uses them,
// within the bound of their kind. Every file of the shipped theme is taken, and so are a font of
// 19 MiB (a CJK font is about 20 MB) and a 40 MB manual the vendor's page links to (never read). A
// FIFO or a file over its kind's bound is left out with a log line that names it, and the window
// comes up all the same.
TEST_F(StartupTest, AThemeOrVendorFileThatCannotBeUsedIsLeftOutAndTheStartGoesOn)
{
    const QString theme = m_installation.installationFolder() + "/blue";
    const QString vendor = m_installation.installationFolder() + "/vendor";
    const QStringList shipped = TestInstallation::writeShippedTheme(theme);
    ASSERT_TRUE(shipped.contains("common/DroidSans.ttf"));
    ASSERT_TRUE(shipped.contains("ltr/backgrounds/background_top.png"));
    m_installation.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n"
                                      "[Actions]\nAboutVendorAction=on\n");

    // Honest neighbours: a font padded to 19 MiB, a manual of 40 MB, the vendor's page and logo.
    QByteArray largeFont = TempDir::readFile(theme + "/common/DroidSans.ttf");
    largeFont.append(QByteArray((19 << 20) - largeFont.size(), '\0'));
    QFile font(theme + "/common/DroidSans.ttf");
    ASSERT_TRUE(font.open(QIODevice::WriteOnly | QIODevice::Truncate));
    font.write(largeFont);
    font.close();
    makeFileOfSize(vendor + "/manual.pdf", 40 * 1000 * 1000);
    QFile page(vendor + "/about_en.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<p>Vendor</p><img src=\"picture.png\"><img src=\"badge.png\"><a href=\"manual.pdf\">Manual</a>");
    page.close();
    QFile::copy(":/defaulttheme/common/about_logo.png", vendor + "/badge.png");
    QFile::setPermissions(vendor + "/badge.png", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    // Files that cannot be used, one of each kind and refusal.
    makeFifo(theme + "/common/DroidSansArabic.ttf");
    makeFileOfSize(theme + "/common/DroidSans-Bold.ttf", (qint64(64) << 20) + 1);
    makeFifo(theme + "/ltr/backgrounds/background_top.png");
    makeFileOfSize(theme + "/common/TarnwickKSU.png", 100 * 1000 * 1000);
    makeFifo(vendor + "/picture.png");
    makeFileOfSize(vendor + "/logo.png", (qint64(16) << 20) + 1);

    ModalDriver driver;
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(driver.captured().isEmpty());
    EXPECT_TRUE(m_running.windowShown);
    EXPECT_TRUE(m_running.styleSheet.contains("url()"));
    // The sheet names the pictures it took from memory, none by its path in the theme folder.
    EXPECT_FALSE(m_running.styleSheet.contains(theme));
    EXPECT_TRUE(m_running.styleSheet.contains("url(:/keystead-pictures-"));

    const QString log = logText();
    for (const QString& line :
         {"The font " + theme + "/common/DroidSansArabic.ttf is left out: a FIFO, not a regular file.",
          "The font " + theme + "/common/DroidSans-Bold.ttf is left out: larger than 64 MiB.",
          "The picture " + theme + "/ltr/backgrounds/background_top.png is left out: a FIFO, not a regular file.",
          "The picture " + theme + "/common/TarnwickKSU.png is left out: larger than 16 MiB.",
          "The picture " + vendor + "/logo.png is left out: larger than 16 MiB."}) {
        EXPECT_TRUE(log.contains("] " + line + " \n")) << line.toStdString() << "\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains("DroidSans.ttf is left out")) << log.toStdString();
    EXPECT_FALSE(log.contains("manual.pdf")) << log.toStdString();

    // Each file of the shipped theme is taken as its kind, from the theme folder as from the program.
    for (const QString& name : shipped) {
        SCOPED_TRACE(name.toStdString());
        const QString path = theme + "/" + name;
        if (QFileInfo(path).isFile() && QFileInfo(path).size() > (qint64(16) << 20)) {
            continue; // made too large above
        }
        const QByteArray fromProgram = BrandingFile::read(":/defaulttheme/" + name,
                                                          name.endsWith(".ttf") ? BrandingFile::Kind::Font
                                                                                : BrandingFile::Kind::Picture);
        ASSERT_FALSE(fromProgram.isEmpty());
        if (name.endsWith(".png")) {
            QPixmap picture;
            EXPECT_TRUE(picture.loadFromData(fromProgram));
            if (QFileInfo(path).isFile() && name != "ltr/backgrounds/background_top.png") {
                EXPECT_EQ(BrandingFile::read(path, BrandingFile::Kind::Picture), fromProgram);
            }
        } else if (name.endsWith(".ttf")) {
            EXPECT_GE(QFontDatabase::addApplicationFontFromData(fromProgram), 0);
        }
    }
    // The 19 MiB font is read whole and taken.
    const QByteArray taken = BrandingFile::read(theme + "/common/DroidSans.ttf", BrandingFile::Kind::Font);
    EXPECT_EQ(taken.size(), 19 << 20);
    EXPECT_GE(QFontDatabase::addApplicationFontFromData(taken), 0);

    // The vendor's page takes its honest picture and shows the FIFO as nothing, without waiting on it.
    VendorPage vendorPage;
    vendorPage.setSearchPaths({vendor});
    for (const char* name : {"picture.png", "badge.png"}) {
        vendorPage.document()->resource(QTextDocument::ImageResource, QUrl(name));
    }
    ASSERT_TRUE(KeysteadTest::waitForThreadPool());
    const auto shown = [&vendorPage](const char* name) {
        return vendorPage.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QPixmap>().size();
    };
    EXPECT_EQ(shown("picture.png"), QSize(1, 1));
    EXPECT_EQ(shown("badge.png"), QSize(242, 72));
}

// A picture is decoded only when its header tells no more pixels than its use takes. A few KB that
// stand for 60,000 x 60,000 pixels as the top background, 20,000 x 20,000 as the window icon or the
// vendor's logo, and a picture of the vendor's page of that size are left out with a line that
// names each, as is a section button of 2,000 x 2,000 (drawn at its size, an icon's bound), and the
// window comes up with the rest: the shipped theme's other pictures, the menu's band of 2,000 x
// 2,000 (stretched, a picture's bound) and a photograph of 4,000 x 3,000 in the vendor's page.
TEST_F(StartupTest, APictureWithMorePixelsThanItsUseTakesIsLeftOutAndTheStartGoesOn)
{
    const QString theme = m_installation.installationFolder() + "/blue";
    const QString vendor = m_installation.installationFolder() + "/vendor";
    const QStringList shipped = TestInstallation::writeShippedTheme(theme);
    m_installation.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n"
                                      "[Actions]\nAboutVendorAction=on\n");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(theme + "/ltr/backgrounds/background_top.png", KeysteadTest::pngClaiming({60000, 60000}));
    write(theme + "/common/TarnwickKSU.png", KeysteadTest::pngClaiming({20000, 20000}));
    // The style sheet's pictures by what their property draws: a section button at its own size, the
    // menu's band stretched over it.
    write(theme + "/ltr/buttons/button_token_active.png", KeysteadTest::pngOfOneColour({2000, 2000}));
    write(theme + "/ltr/backgrounds/menu_top.png", KeysteadTest::pngOfOneColour({2000, 2000}));
    write(vendor + "/logo.png", KeysteadTest::pngClaiming({20000, 20000}));
    write(vendor + "/huge.png", KeysteadTest::pngClaiming({60000, 60000}));
    write(vendor + "/photo.jpg", KeysteadTest::pictureOf({4000, 3000}, "JPG"));
    write(vendor + "/photo24.jpg", KeysteadTest::pictureOf({6000, 4000}, "JPG"));
    write(vendor + "/banner.png", KeysteadTest::pictureOf({8192, 512}, "PNG"));
    write(vendor + "/about_en.html", "<p>Vendor</p><img src=\"photo.jpg\"><img src=\"huge.png\">"
                                     "<img src=\"banner.png\"><img src=\"photo24.jpg\">");

    ModalDriver driver;
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(driver.captured().isEmpty());
    EXPECT_TRUE(m_running.windowShown);
    EXPECT_FALSE(m_running.styleSheet.contains("background_top.png"));
    EXPECT_FALSE(m_running.styleSheet.contains(theme));
    EXPECT_TRUE(m_running.windowIcon.isEmpty());
    EXPECT_TRUE(m_running.topLogo.isEmpty());
    EXPECT_EQ(m_running.pagePictures.value("photo.jpg"), QSize(4000, 3000));
    EXPECT_EQ(m_running.pagePictures.value("photo24.jpg"), QSize(6000, 4000));
    EXPECT_EQ(m_running.pagePictures.value("banner.png"), QSize(8192, 512));
    EXPECT_EQ(m_running.pagePictures.value("huge.png"), QSize(1, 1));

    const QString log = logText();
    for (const QString& line :
         {"The picture " + theme +
              "/ltr/backgrounds/background_top.png is left out: 60000 x 60000 pixels, more "
              "than 25000000 in all.",
          "The picture " + theme +
              "/common/TarnwickKSU.png is left out: 20000 x 20000 pixels, more than 1048576 in "
              "all.",
          "The picture " + theme +
              "/ltr/buttons/button_token_active.png is left out: 2000 x 2000 pixels, more than "
              "1048576 in all.",
          "The picture " + vendor + "/logo.png is left out: 20000 x 20000 pixels, more than 25000000 in all.",
          "The picture " + vendor +
              "/huge.png is left out: 60000 x 60000 pixels, more than 25000000 in all."}) {
        EXPECT_TRUE(log.contains("] " + line + " \n")) << line.toStdString() << "\n" << log.toStdString();
    }
    EXPECT_EQ(log.count("is left out"), 5) << log.toStdString();
    EXPECT_TRUE(m_running.styleSheet.contains("url(:/keystead-pictures-"));

    // With the shipped theme's own icon, the window has it.
    QFile::remove(theme + "/common/TarnwickKSU.png");
    QFile::copy(":/defaulttheme/common/TarnwickKSU.png", theme + "/common/TarnwickKSU.png");
    closeLogger();
    freeConfiguration();
    m_running = RunningState();
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(m_running.windowIcon, QList<QSize>{QSize(64, 64)});
}

namespace {

// The CPU time of the process (all its threads) and the most memory it held since the object was
// made: the kernel's mark of the largest resident size is set back to the present one first.
class CostMeter
{
public:
    CostMeter()
    {
        QFile marks(QStringLiteral("/proc/self/clear_refs"));
        m_peakReset = marks.open(QIODevice::WriteOnly) && marks.write("5") == 1;
        marks.close();
        m_startMiB = statusKiB("VmRSS:") / 1024;
        m_cpu = cpuSeconds();
    }
    // False where the kernel cannot set the mark back: the memory cannot be measured then.
    bool measuresMemory() const { return m_peakReset; }
    double cpu() const { return cpuSeconds() - m_cpu; }
    qint64 peakMiB() const { return statusKiB("VmHWM:") / 1024 - m_startMiB; }

private:
    static double cpuSeconds()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    static qint64 statusKiB(const char* field)
    {
        for (const QByteArray& line : TempDir::readFile(QStringLiteral("/proc/self/status")).split('\n')) {
            if (line.startsWith(field)) {
                return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return 0;
    }

    bool m_peakReset = false;
    qint64 m_startMiB = 0;
    double m_cpu = 0;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

// Pictures whose header is not what they decode to (an ICO holding a large PNG, a GIF of a large
// screen, SVGs holding or naming large pictures, a gzip SVG of GBs, a PNG whose data inflate past
// its header, damaged data) at each place the window shows a picture of the theme or the vendor:
// the window icon, the top background of the style sheet, the vendor's logo and the vendor's page.
// The window comes up, each is left out with a line that names it, and the start costs under 2 s of
// CPU and 300 MB.
TEST_F(StartupTest, APictureWhoseHeaderIsNotWhatItDecodesToIsLeftOutAtEveryPlace)
{
    const QString theme = m_installation.installationFolder() + "/blue";
    const QString vendor = m_installation.installationFolder() + "/vendor";
    TestInstallation::writeShippedTheme(theme);
    m_installation.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n"
                                      "[Actions]\nAboutVendorAction=on\n");
    writeFile(vendor + "/about_en.html", "<p>Vendor</p><img src=\"page.png\">");
    const QString outside = m_installation.scratchFolder() + "/outside.png";
    QDir().mkpath(m_installation.scratchFolder());
    writeFile(outside, KeysteadTest::pngOfOneColour({20000, 20000}));
    const QStringList places{theme + "/common/TarnwickKSU.png", theme + "/ltr/backgrounds/background_top.png",
                             vendor + "/logo.png", vendor + "/page.png"};

    for (const KeysteadTest::HostilePicture& picture : KeysteadTest::hostilePictures(outside)) {
        SCOPED_TRACE(picture.name);
        for (const QString& place : places) {
            writeFile(place, picture.bytes);
        }
        const int logBefore = logText().size();
        m_running = RunningState();
        ModalDriver driver;
        const CostMeter cost;
        EXPECT_EQ(start(), 0);
        EXPECT_LT(cost.cpu(), 2.0);
        if (cost.measuresMemory()) {
            EXPECT_LT(cost.peakMiB(), 300);
        }
        EXPECT_TRUE(driver.captured().isEmpty());
        EXPECT_TRUE(m_running.windowShown);
        EXPECT_TRUE(m_running.windowIcon.isEmpty());
        EXPECT_TRUE(m_running.topLogo.isEmpty());
        EXPECT_EQ(m_running.pagePictures.value("page.png"), QSize(1, 1));
        EXPECT_FALSE(m_running.styleSheet.contains("background_top.png"));
        const QString log = logText().mid(logBefore);
        for (const QString& place : places) {
            const QString line = "] The picture " + place + " is left out: " + picture.reason + ". \n";
            EXPECT_TRUE(log.contains(line)) << line.toStdString() << "\n" << log.toStdString();
        }
        closeLogger();
        freeConfiguration();
    }
}

// A theme folder that holds the shipped theme draws the window as the theme built into the program
// does, though its style sheet names the pictures it took from memory.
TEST_F(StartupTest, AThemeFolderOfTheShippedThemeDrawsTheWindowAsTheBuiltInOne)
{
    ModalDriver driver;
    EXPECT_EQ(start(), 0);
    const QImage builtIn = m_running.topBand;
    ASSERT_FALSE(builtIn.isNull());
    closeLogger();
    freeConfiguration();

    TestInstallation::writeShippedTheme(m_installation.installationFolder() + "/blue");
    m_installation.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n");
    m_running = RunningState();
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(m_running.styleSheet.contains("url(:/keystead-pictures-"));
    EXPECT_EQ(m_running.topBand, builtIn);
    EXPECT_FALSE(logText().contains(QRegularExpression("/blue/[^\\n]* is left out")))
        << logText().toStdString();
}

// A top background at the most pixels a picture may have is decoded once, at the start: the style
// sheet names the picture as it was decoded, and what Qt opens at that name, as it draws the window,
// is that picture itself, its pixels shared, not a second decoding of the file.
TEST_F(StartupTest, AStyleSheetPictureIsDecodedOnceAndDrawnAsDecoded)
{
    const QString theme = m_installation.installationFolder() + "/blue";
    TestInstallation::writeShippedTheme(theme);
    m_installation.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n");
    writeFile(theme + "/ltr/backgrounds/background_top.png", KeysteadTest::pngOfOneColour({5000, 5000}));

    ModalDriver driver;
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(m_running.windowShown);
    EXPECT_FALSE(logText().contains("background_top.png is left out")) << logText().toStdString();
    // The picture is black: so is the band it lies under.
    EXPECT_EQ(m_running.topBand.pixelColor(10, 10), QColor(Qt::black));

    const QRegularExpression background(QStringLiteral("centralWidget \\{[^}]*background-image: url\\(([^)]*)\\)"));
    const QString path = background.match(m_running.styleSheet).captured(1);
    ASSERT_TRUE(path.endsWith(QStringLiteral(".") + QString::fromLatin1(DecodedPictures::suffix())))
        << m_running.styleSheet.toStdString();
    QFile named(path);
    ASSERT_TRUE(named.open(QIODevice::ReadOnly));
    const QByteArray name = named.readAll();
    const QImage decoded = DecodedPictures::find(name);
    ASSERT_EQ(decoded.size(), QSize(5000, 5000));
    const QImage drawn = QPixmap(path).toImage();
    EXPECT_EQ(drawn.constBits(), decoded.constBits());
    // A name of no kept picture, under the same suffix, reads as nothing.
    TempDir folder;
    const QString forged =
        folder.writeFile(QStringLiteral("forged.") + QString::fromLatin1(DecodedPictures::suffix()), name + "9");
    EXPECT_TRUE(QPixmap(forged).isNull());
}

// The pictures of the style sheet are taken once, at the start: replaced afterwards by pictures of
// 20,000 x 20,000 pixels, they are never read again while the user goes through every section of
// the window, which still draws the ones it took.
TEST_F(StartupTest, PicturesReplacedAfterTheStartAreNeverReadAgain)
{
    const QString theme = m_installation.installationFolder() + "/blue";
    const QStringList shipped = TestInstallation::writeShippedTheme(theme);
    m_installation.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n");
    const QString large = m_installation.scratchFolder() + "/large.png";
    QDir().mkpath(m_installation.scratchFolder());
    writeFile(large, KeysteadTest::pngOfOneColour({20000, 20000}));

    double cpu = -1;
    qint64 peak = -1;
    bool measuresMemory = false;
    m_whileUp = [&](MainWindow& window) {
        for (const QString& name : shipped) {
            if (name.endsWith(".png")) {
                QFile::remove(theme + "/" + name);
                QFile::link(large, theme + "/" + name);
            }
        }
        const CostMeter cost;
        for (const char* section : {"tokensRadioButton", "objectRadioButton", "digitalIDsRadioButton",
                                    "tasksRadioButton", "selfEnrollRadioButton", "renewalRadioButton",
                                    "preferencesRadioButton", "helpRadioButton"}) {
            auto* button = window.findChild<QAbstractButton*>(section);
            if (button != nullptr && button->isVisible()) {
                button->click();
            }
            QApplication::processEvents();
            window.grab();
        }
        cpu = cost.cpu();
        peak = cost.peakMiB();
        measuresMemory = cost.measuresMemory();
    };
    ModalDriver driver;
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(m_running.windowShown);
    EXPECT_TRUE(m_running.styleSheet.contains("url(:/keystead-pictures-"));
    EXPECT_GE(cpu, 0);
    EXPECT_LT(cpu, 2.0);
    if (measuresMemory) {
        EXPECT_LT(peak, 300);
    }
}

// With every picture of the theme at its bound (a background or a logo at 25 MP, every other picture
// at the window icon's bound; or every one at 25 MP), the theme's pictures cost the start one
// budget and no click on a section of the window takes its thread more than 50 ms of CPU: a
// picture named where it is used is decoded once, within the budget, and the budget is spent.
TEST_F(StartupTest, WithEveryPictureOfTheThemeAtItsBoundNoClickTakesTheWindowsThreadMoreThan50Ms)
{
    const QString theme = m_installation.installationFolder() + "/blue";
    m_installation.writeConfiguration("[Product]\nThemeType=external\nTheme=blue\n");
    const auto threadCpu = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    double slowest = 0;
    for (const bool atAPicturesBound : {false, true}) {
        SCOPED_TRACE(atAPicturesBound ? "every picture at 25 MP" : "every picture at its use's bound");
        TestInstallation::writeThemeAtItsBounds(theme, atAPicturesBound);
        QMap<QString, double> clicks;
        m_whileUp = [&](MainWindow& window) {
            for (const char* section : {"tokensRadioButton", "objectRadioButton", "digitalIDsRadioButton",
                                        "tasksRadioButton", "selfEnrollRadioButton", "renewalRadioButton",
                                        "preferencesRadioButton", "helpRadioButton"}) {
                auto* button = window.findChild<QAbstractButton*>(section);
                if (button == nullptr || !button->isVisible()) {
                    continue;
                }
                const double before = threadCpu();
                button->click();
                QApplication::processEvents();
                window.repaint();
                clicks.insert(section, threadCpu() - before);
            }
        };
        m_running = RunningState();
        ModalDriver driver;
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(m_running.windowShown);
        EXPECT_TRUE(clicks.contains("digitalIDsRadioButton")) << clicks.keys().join(' ').toStdString();
        for (auto click = clicks.cbegin(); click != clicks.cend(); ++click) {
            slowest = std::max(slowest, click.value());
            if (KeysteadTest::SlowingSanitizer == nullptr) {
                EXPECT_LT(click.value(), 0.05) << click.key().toStdString();
            }
        }
        EXPECT_TRUE(
            logText().contains("the theme's pictures have taken all the 25000000 pixels they may have"))
            << logText().toStdString();
        closeLogger();
        freeConfiguration();
    }
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        GTEST_SKIP() << "The clicks' bound of CPU was not checked under " << KeysteadTest::SlowingSanitizer
                     << " (the slowest click took " << slowest << " s of the window's thread).";
    }
}

// What escapes around the event loop ends the program with status 1 after a box that says what
// happened. Here it is a handler of the loop's own end, which no event delivery guards.
TEST_F(StartupTest, AnExceptionEscapingTheEventLoopEndsWithStatusOneAfterItsBox)
{
    struct Case
    {
        const char* name;
        std::function<void()> thrower;
        QString boxText;
        QString logLevel;
        QString logText;
    };
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("the loop failed"); }, "the loop failed", "ERROR",
         "Exception catched =  the loop failed"},
        {"anything else", [] { throw 7; }, "Occured an error unexpected", "FATAL",
         "Got an unhandled exception."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_running = RunningState();
        ModalDriver driver;
        int readableText = 0;
        driver.answerWith([&readableText](QDialog& box) {
            // Shown after the style sheet was applied: its text must stay readable.
            const QImage picture = KeysteadTest::renderOverBlack(box);
            readableText = KeysteadTest::contrastingPixels(
                picture, KeysteadTest::areaInWindow(*box.findChild<QLabel*>("qt_msgbox_label")), 3.0);
            box.accept();
            return 0;
        });
        const QMetaObject::Connection thrower = QObject::connect(qApp, &QCoreApplication::aboutToQuit, c.thrower);
        const int status = start();
        QObject::disconnect(thrower);

        EXPECT_EQ(status, ExitUnhandledException);
        EXPECT_TRUE(m_running.windowShown);
        ASSERT_EQ(driver.captured().size(), 1);
        const CapturedDialog& box = driver.captured().first();
        EXPECT_EQ(box.title, "An error occurred");
        EXPECT_EQ(box.icon, int(QMessageBox::Warning));
        EXPECT_EQ(box.text, c.boxText);
        EXPECT_EQ(box.buttons, QStringList{"OK"});
        EXPECT_FALSE(box.hasParent);
        EXPECT_GE(readableText, 20);
        // The line is written after the box; the log stays open on this path.
        EXPECT_TRUE(loggingOn());
        const QRegularExpression line(QStringLiteral(R"(\n\[%1\] \[ [-0-9T:.]{23} \] %2 \n)")
                                          .arg(c.logLevel, QRegularExpression::escape(c.logText)));
        EXPECT_TRUE(line.match(logText()).hasMatch()) << logText().toStdString();
        closeLogger();
        freeConfiguration();
    }
}

TEST_F(StartupTest, ALogFileJustBelowTheLimitIsAccepted)
{
    makeFileOfSize(m_installation.publicFolder() + "/keystead.log", 99999999);
    ModalDriver driver;
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(driver.captured().isEmpty());
    EXPECT_TRUE(m_running.windowShown);
}

// A link at the log's name is neither followed nor a reason to refuse the start: the log goes to the
// user's own file beside it, which says so first; the user's own file beside it above the limit
// refuses the start as the log itself would.
TEST_F(StartupTest, APipeAtTheLogsNameLeavesTheLogBesideIt)
{
    const QString pipe = m_installation.publicFolder() + "/keystead.log";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    const QString beside = QStringLiteral("keystead-user%1.log").arg(::geteuid());
    {
        ModalDriver driver;
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(driver.captured().isEmpty());
        EXPECT_TRUE(m_running.windowShown);
    }
    const QString log = logText(beside);
    EXPECT_TRUE(log.startsWith("[ WARN] ")) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("] The log file %1/keystead.log is not the user's own (no regular file): "
                                            "it is left as it is, and the log is written to %1/%2.\n")
                                 .arg(m_installation.publicFolder(), beside)))
        << log.toStdString();
    EXPECT_TRUE(log.contains("] ====================|| *START KSU* ||====================\n"));

    makeFileOfSize(m_installation.publicFolder() + "/" + beside, 100000000);
    expectFailedStart(ExitStartupFailure,
                      "Unable to start the software, log file is too big. Log file is located in " +
                          m_installation.publicFolder() + "/" + beside +
                          ", please remove it or rename it (0x80001010).");
}

TEST_F(StartupTest, LanguageSetsDirectionLocaleAndTranslation)
{
    struct Case
    {
        const char* language;
        Qt::LayoutDirection direction;
        const char* localeName;
        const char* imageFolder;
    };
    const Case cases[] = {
        {"ar", Qt::RightToLeft, "ar_EG", "//rtl/"},
        // The Brazilian translation's code; its locale is Brazilian Portuguese, not Breton.
        {"br", Qt::LeftToRight, "pt_BR", "//ltr/"},
        {"nl", Qt::LeftToRight, "nl_NL", "//ltr/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        m_installation.writeConfiguration(QStringLiteral("[Product]\nLanguage=%1\n").arg(c.language));
        m_running = RunningState();
        ModalDriver driver;
        EXPECT_EQ(start(), 0);
        EXPECT_TRUE(m_running.windowShown);
        EXPECT_EQ(m_running.direction, c.direction);
        EXPECT_EQ(m_running.localeName, c.localeName);
        EXPECT_TRUE(m_running.styleSheet.contains(QLatin1String(c.imageFolder)));
        if (QLatin1String(c.language) == QLatin1String("nl")) {
            // The Dutch translation is empty: English texts, Qt's own too.
            EXPECT_EQ(m_running.tokenHeader, "Token Name");
            EXPECT_EQ(m_running.qtCancel, "Cancel");
        }
        qApp->setLayoutDirection(Qt::LeftToRight);
        QLocale::setDefault(QLocale::system());
    }
}

TEST_F(StartupTest, AStartupLogThatIsALinkIsNotFollowed)
{
    TempDir elsewhere;
    const QString victim = elsewhere.writeFile("victim.txt", "keep me");
    QDir().mkpath(m_installation.dataHome() + "/keystead");
    ASSERT_TRUE(QFile::link(victim, m_installation.startupLogPath()));

    EXPECT_EQ(printConfigurationPaths(), static_cast<std::uint32_t>(FileAccess));
    EXPECT_EQ(TempDir::readFile(victim), "keep me");

    QFile::remove(m_installation.startupLogPath());
    EXPECT_EQ(printConfigurationPaths(), 0u);
    EXPECT_EQ(startupLog(), expectedStartupLog());
    EXPECT_EQ(QFile::permissions(m_installation.startupLogPath()) & (QFile::ReadGroup | QFile::ReadOther), 0);
}
