#include "foundation/Folders.h"
#include "foundation/Configuration.h"

#include "platform/certstore/StoreFiles.h"
#include "platform/dataprotection/DataProtection.h"
#include "tests/foundation/InstallationFixture.h"
#include "tests/support/ScopedEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Paths
{
    QString configuration;
    QString oids;
    QString data;
    QString vendor;
    QString settings;
    QString log;
};

Paths currentPaths()
{
    return {getConfigurationFilePath(), getOidFilePath(),          getDataFolderPath(),
            getVendorFolderPath(),      getUserSettingsFilePath(), getLogFolderPath()};
}

void expectPaths(const Paths& actual, const Paths& expected)
{
    EXPECT_EQ(actual.configuration, expected.configuration);
    EXPECT_EQ(actual.oids, expected.oids);
    EXPECT_EQ(actual.data, expected.data);
    EXPECT_EQ(actual.vendor, expected.vendor);
    EXPECT_EQ(actual.settings, expected.settings);
    EXPECT_EQ(actual.log, expected.log);
}

mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(FoldersTest, PathTableForNormalAndDeveloperMode)
{
    InstallationFixture fixture;
    fixture.activate();
    const QString install = fixture.installDir;
    const QString pub = fixture.publicDir + "/";
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString developer = appDir + "/../../../data_desk/";

    const Paths normal = {install + "/configuration.ini", install + "/oids.ini", install + "/",
                          install + "/vendor/",           pub + "/ksuconf.ini",  pub};
    const Paths developerMode = {developer + "configuration.ini",
                                 developer + "oids.ini",
                                 developer,
                                 developer + "vendor/",
                                 appDir + "/../../data_desk/ksuconf.ini",
                                 pub};

    const struct
    {
        const char* value; // nullptr: unset
        bool developer;
    } modes[] = {{nullptr, false}, {"1", true}, {"true", false}, {"01", false}, {"", false}, {" 1", false}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.value ? mode.value : "(unset)");
        if (mode.value) {
            qputenv("DEBUG_TW_DEV", mode.value);
        } else {
            qunsetenv("DEBUG_TW_DEV");
        }
        EXPECT_EQ(isDeveloperMode(), mode.developer);
        expectPaths(currentPaths(), mode.developer ? developerMode : normal);
    }
}

TEST(FoldersTest, RegistryAndPublicValuesUseForwardSlashes)
{
    InstallationFixture fixture;
    qputenv("PUBLIC", "C:\\Users\\Public");
    fixture.activate("C:\\Program Files\\Tarnwick");
    qputenv("PUBLIC", "C:\\Users\\Public");
    reloadBaseFolders();
    EXPECT_EQ(getConfigurationFilePath(), "C:/Program Files/Tarnwick/configuration.ini");
    EXPECT_EQ(getVendorFolderPath(), "C:/Program Files/Tarnwick/vendor/");
    EXPECT_EQ(getLogFolderPath(), "C:/Users/Public/");
    EXPECT_EQ(getUserSettingsFilePath(), "C:/Users/Public//ksuconf.ini");
}

TEST(FoldersTest, WithoutRegistryValueOrPublicTheShortFormsApply)
{
    InstallationFixture fixture;
    fixture.activate(QString(""));
    qunsetenv("PUBLIC");
    reloadBaseFolders();

    EXPECT_EQ(getConfigurationFilePath(), "/configuration.ini");
    EXPECT_EQ(getDataFolderPath(), "/");
    // The start stops at the missing configuration, naming where the folder should have come from.
    QString text;
    EXPECT_EQ(loadConfiguration(text), 0x8000100Bu);
    EXPECT_EQ(text, "The machine registry hive " + fixture.root() +
                        "/registry/HKEY_LOCAL_MACHINE.reg names no installation folder: the value "
                        "\"InstallationDirectory\" of HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\"
                        "Tarnwick\\2.0 is missing, empty or unreadable.");

    // Without PUBLIC the log and the settings stay in the user's private folder, not in "/".
    const QString privateFolder = fixture.dataHome + "/keystead";
    EXPECT_EQ(getLogFolderPath(), privateFolder + "/");
    EXPECT_EQ(getUserSettingsFilePath(), privateFolder + "//ksuconf.ini");
    EXPECT_EQ(modeOf(privateFolder), 0700u);

    // An empty PUBLIC is no folder either.
    qputenv("PUBLIC", "");
    reloadBaseFolders();
    EXPECT_EQ(getLogFolderPath(), privateFolder + "/");
}

// Whatever keeps the machine hive from naming the installation folder, the explanation names the
// hive's file, and the value when the file itself is there.
TEST(FoldersTest, AnUnknownInstallationFolderNamesTheHiveAndItsValue)
{
    struct Case
    {
        const char* name;
        QByteArray hive; // null: no file; "/": a folder in its place; "|": a FIFO; "0": /dev/zero;
                         // "+": one byte over the bound
        QString explanation;
    };
    const QString unreadable = QStringLiteral(" cannot be read.\n");
    const QString valueMissing =
        QStringLiteral(" names no installation folder: the value \"InstallationDirectory\" of "
                       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0 is missing, empty or "
                       "unreadable.");
    const Case cases[] = {
        {"hive missing", QByteArray(), " does not exist."},
        {"hive is a folder", "/", unreadable + "It is a folder, not a file."},
        {"hive of random bytes", QByteArray("\x93\x01\xfe[\x7f\x00zz\n\x12=\"", 12), valueMissing},
        {"key without the value",
         "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n\"ProductName\"="
         "\"x\"\n",
         valueMissing},
        {"value damaged",
         "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n"
         "\"InstallationDirectory\"=\"/opt/keystead\n",
         valueMissing},
        {"value of another type",
         "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n"
         "\"InstallationDirectory\"=dword:00000001\n",
         valueMissing},
        // A key deeper than the registry holds damages the whole hive, the value with it: the box
        // says so rather than that the value is missing.
        {"value beside a key 20,000 levels deep",
         "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Brondel\\Tarnwick\\2.0]\n"
         "\"InstallationDirectory\"=\"/opt/keystead\"\n\n[HKEY_LOCAL_MACHINE" +
             QByteArray(2 * 20000, 'k').replace("kk", "\\k") + "]\n",
         " is damaged.\nIt holds a key deeper than 512 levels."},
        // Neither waited on nor read, and the box says what lies there.
        {"hive is a FIFO", "|", unreadable + "It is a FIFO, not a regular file."},
        {"hive is a link to /dev/zero", "0", unreadable + "It is a device, not a regular file."},
        {"hive one byte over 16 MiB", "+", unreadable + "The file is larger than 16 MiB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallationFixture fixture;
        fixture.activate();
        const QString hive = fixture.root() + "/registry/HKEY_LOCAL_MACHINE.reg";
        QFile::remove(hive);
        if (c.hive == "/") {
            QDir().mkpath(hive);
        } else if (c.hive == "|") {
            ASSERT_EQ(::mkfifo(QFile::encodeName(hive).constData(), 0600), 0);
        } else if (c.hive == "0") {
            ASSERT_TRUE(QFile::link("/dev/zero", hive));
        } else if (c.hive == "+") {
            QFile file(hive);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize((qint64(16) << 20) + 1)); // sparse: no real disk space is used
        } else if (!c.hive.isNull()) {
            QFile file(hive);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.hive);
        }
        reloadBaseFolders();
        QString text;
        EXPECT_EQ(loadConfiguration(text), 0x8000100Bu);
        EXPECT_EQ(text, "The machine registry hive " + hive + c.explanation);

        // Developer mode does not use the installation folder, so it does not need the hive.
        qputenv("DEBUG_TW_DEV", "1");
        EXPECT_TRUE(installationFolderProblem().isEmpty());
        qunsetenv("DEBUG_TW_DEV");
    }
}

TEST(FoldersTest, StartupLogLivesInThePrivateFolderEvenWithPublicSet)
{
    InstallationFixture fixture;
    fixture.activate();
    EXPECT_EQ(getStartupLogFilePath(), fixture.dataHome + "/keystead/ksustarterlog.log");
    EXPECT_EQ(modeOf(fixture.dataHome + "/keystead"), 0700u);
}

// The certificate stores, the key that protects stored secrets and the private folder (the start-up
// log's, the settings' without a public folder) are found by one rule, also where the XDG variable
// is ignored: stores and keys written before stay where the program looks for them.
TEST(FoldersTest, StoresKeyAndPrivateFolderLieInTheOneUserDataFolder)
{
    InstallationFixture fixture;
    fixture.activate();
    const KeysteadTest::ScopedEnvironment home("HOME", QFile::encodeName(fixture.root()));
    const KeysteadTest::ScopedEnvironment noStoreOverride("KEYSTEAD_STORE_DIR", QByteArray());
    qunsetenv("KEYSTEAD_STORE_DIR");
    const QString defaultFolder = fixture.root() + "/.local/share/keystead";
    const struct
    {
        const char* name;
        QByteArray xdgDataHome;
        QString folder;
    } cases[] = {
        {"absolute", QFile::encodeName(fixture.dataHome), fixture.dataHome + "/keystead"},
        {"empty", "", defaultFolder},
        {"relative, ignored", "data", defaultFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(QString::fromStdString(wincrypt_compat::files::storeRoot()), c.folder);
        EXPECT_EQ(QFileInfo(Platform::dataProtectionKeyPath()).path(), c.folder);
        EXPECT_EQ(QFileInfo(getStartupLogFilePath()).path(), c.folder);
        EXPECT_EQ(modeOf(c.folder), 0700u);
    }
}

TEST(FoldersTest, ThemePathRule)
{
    const struct
    {
        const char* language;
        const char* name;
        const char* expected;
    } cases[] = {
        {"en", "common/DroidSans.ttf", "://defaulttheme//common/DroidSans.ttf"},
        {"en", "icons/icon_error.png", "://defaulttheme//ltr/icons/icon_error.png"},
        {"ar", "icons/icon_error.png", "://defaulttheme//rtl/icons/icon_error.png"},
        {"ar", "common/icon_information.png", "://defaulttheme//common/icon_information.png"},
        // The rule compares case-sensitively: "Common/" is a name in the direction folder.
        {"ar", "Common/icon_information.png", "://defaulttheme//rtl/Common/icon_information.png"},
        {"en", "common", "://defaulttheme//ltr/common"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh installation each time: Qt's settings cache cannot tell apart two versions of one
        // file that have the same size and time stamp.
        InstallationFixture fixture;
        fixture.addComponents();
        fixture.write("configuration.ini", QByteArray("[Product]\nLanguage=") + c.language + "\n");
        fixture.activate();
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u);
        EXPECT_EQ(getThemePath(c.name), c.expected);
    }

    InstallationFixture fixture;
    fixture.addComponents();
    fixture.write("configuration.ini", "[Product]\nThemeType=external\nTheme=blue\nLanguage=ar\n");
    fixture.write("blue/common/theme.ini", "");
    fixture.activate();
    QString text;
    ASSERT_EQ(loadConfiguration(text), 0u);
    EXPECT_EQ(getThemePath("common/logo"), fixture.installDir + "/blue/common/logo");
    EXPECT_EQ(getThemePath("other/step1of3.png"), fixture.installDir + "/blue/rtl/other/step1of3.png");
}

TEST(FoldersTest, LastUsedFolderStartsAtTheDesktop)
{
    EXPECT_EQ(desktopFolderPath,
              desktopOrHome(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
    EXPECT_EQ(lastUsedFolder, desktopFolderPath);
    lastUsedFolder = "/elsewhere";
    EXPECT_EQ(lastUsedFolder, "/elsewhere");
}

// Without a Desktop folder the choosers start at home, never in a folder that is not there.
TEST(FoldersTest, TheDesktopFallsBackToTheHomeFolder)
{
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    EXPECT_EQ(desktopOrHome(desktop.path()), desktop.path());
    EXPECT_EQ(desktopOrHome(desktop.path() + "/Desktop"), QDir::homePath());
    EXPECT_EQ(desktopOrHome(QString()), QDir::homePath());
    QFile file(desktop.filePath("Desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(desktopOrHome(file.fileName()), QDir::homePath());
}
