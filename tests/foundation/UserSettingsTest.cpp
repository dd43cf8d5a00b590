#include "foundation/UserSettings.h"

#include "tests/foundation/InstallationFixture.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SmallFileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

TEST(UserSettingsTest, MissingFileReadsEmptyAndIsNotCreated)
{
    InstallationFixture fixture;
    fixture.activate();
    const QString path = getUserSettingsFilePath();
    EXPECT_EQ(getUserSetting("Preferences/HostName"), "");
    EXPECT_EQ(getUserSetting("Preferences/Password"), "");
    EXPECT_FALSE(QFile::exists(path));
}

TEST(UserSettingsTest, ValuesRoundTripThroughTheFile)
{
    InstallationFixture fixture;
    fixture.activate();
    const struct
    {
        const char* key;
        const char* value;
    } values[] = {
        {"Preferences/HostName", "proxy.example.org"},
        {"Preferences/Port", "3128"},
        {"Preferences/ProtocolType", "2"},
        {"Preferences/Username", "j.doe"},
        {"System/IgnoredCertificates", "$0A:1B:2C$FF:EE:DD"},
        {"Preferences/HostName", "a,b;c"},
        {"Preferences/Username", ""},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.key);
        ASSERT_TRUE(setUserSetting(v.key, v.value));
        EXPECT_EQ(getUserSetting(v.key), v.value);
    }
    EXPECT_EQ(getUserSetting("Preferences/Port"), "3128");
    EXPECT_EQ(getUserSetting("Preferences/Missing"), "");

    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(getUserSettingsFilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The proxy password is protected by its one owner (the proxy settings, whose tests check the
// protection); this layer keeps it, like every value, as it is given and never protects it twice.
TEST(UserSettingsTest, PasswordKeyIsKeptAsGiven)
{
    InstallationFixture fixture;
    fixture.activate();
    const QString path = getUserSettingsFilePath();
    for (const char* value : {"KSUPROT1:S1NEUDEAAAAAAAAAAAAAAAAA", "plain", ""}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(setUserSetting("Preferences/Password", value));
        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("Preferences/Password").toString(), value);
        EXPECT_EQ(getUserSetting("Preferences/Password"), value);
    }
}

TEST(UserSettingsTest, FailedWritesAreReported)
{
    InstallationFixture fixture;
    fixture.activate();

    // The public folder is a file: nothing can be written below it.
    const QString notAFolder = fixture.root() + "/not-a-folder";
    writeFile(notAFolder, "x");
    qputenv("PUBLIC", QFile::encodeName(notAFolder));
    reloadBaseFolders();
    bool diskFull = true;
    EXPECT_FALSE(setUserSetting("Preferences/HostName", "proxy.example.org", &diskFull));
    EXPECT_FALSE(diskFull);
    EXPECT_EQ(getUserSetting("Preferences/HostName"), "");

    qputenv("PUBLIC", QFile::encodeName(fixture.publicDir));
    reloadBaseFolders();
    EXPECT_TRUE(setUserSetting("Preferences/HostName", "proxy.example.org"));
}

// The public folder may be shared: a link planted at the settings file's name is neither written
// through nor read, and the write says it failed (nothing was written). The honest neighbour, the
// user's own file, keeps every value it had besides the one written.
TEST(UserSettingsTest, ALinkAtTheFilesNameIsNeitherWrittenThroughNorRead)
{
    InstallationFixture fixture;
    fixture.activate();
    const QString path = getUserSettingsFilePath();
    const QString elsewhere = fixture.root() + "/elsewhere.ini";
    writeFile(elsewhere, "[Preferences]\nHostName=planted.example.org\n");
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                     QFile::ReadOther));
    ASSERT_TRUE(QFile::link(elsewhere, path));

    EXPECT_EQ(getUserSetting("Preferences/HostName"), "");
    EXPECT_FALSE(setUserSetting("Preferences/Password", "KSUPROT1:c2VjcmV0"));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    QFile planted(elsewhere);
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), "[Preferences]\nHostName=planted.example.org\n");
    EXPECT_EQ(planted.permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::ReadOther | QFile::ReadGroup);

    ASSERT_TRUE(QFile::remove(path));
    writeFile(path, "[Preferences]\nHostName=proxy.example.org\n[Other]\nKept=yes\n");
    EXPECT_TRUE(setUserSetting("Preferences/Password", "KSUPROT1:c2VjcmV0"));
    EXPECT_EQ(getUserSetting("Preferences/Password"), "KSUPROT1:c2VjcmV0");
    EXPECT_EQ(getUserSetting("Preferences/HostName"), "proxy.example.org");
    EXPECT_EQ(getUserSetting("Other/Kept"), "yes");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFile::permissions(path),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

// Values that make sense only together are set in one write of the file. The file keeps its other
// keys and its form (sections, key names), so that files written before read as they did; a write
// that cannot be made is reported.
TEST(UserSettingsTest, ValuesSetTogetherKeepTheFilesOtherKeysAndForm)
{
    InstallationFixture fixture;
    fixture.activate();
    const QString path = getUserSettingsFilePath();
    writeFile(path, "[Preferences]\nHostName=old.example.org\nPassword=KSUPROT1:b2xk\n\n"
                    "[System]\nIgnoredCertificates=$0A:1B\n");
    ASSERT_TRUE(setUserSettings({{"Preferences/HostName", "new.example.org"},
                                 {"Preferences/Port", "8080"},
                                 {"Preferences/Password", "KSUPROT1:bmV3"}}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[Preferences]\nHostName=new.example.org\nPassword=KSUPROT1:bmV3\nPort=8080\n\n"
                              "[System]\nIgnoredCertificates=$0A:1B\n");
    file.close();

    const QString elsewhere = fixture.root() + "/not-a-folder";
    writeFile(elsewhere, "x");
    qputenv("PUBLIC", QFile::encodeName(elsewhere));
    reloadBaseFolders();
    EXPECT_FALSE(setUserSettings({{"Preferences/HostName", "other.example.org"}, {"Preferences/Port", "3128"}}));
    qputenv("PUBLIC", QFile::encodeName(fixture.publicDir));
    reloadBaseFolders();
    EXPECT_EQ(getUserSetting("Preferences/HostName"), "new.example.org");
    EXPECT_EQ(getUserSetting("Preferences/Port"), "8080");
}

// A write refused for want of room says so, and the file stays whole; a write that fits after room
// was made says nothing of a full disk. The room is wanting where the file lies, or in the temporary
// folder where its new text is made: there the copy of the file cannot be written, or, with no file
// yet, the new text cannot.
TEST(UserSettingsTest, AWriteOnAFullDiskSaysSoAndKeepsTheFile)
{
    const struct
    {
        const char* name;
        bool temporaryFolder;
        bool fileExists;
    } cases[] = {
        {"the file's folder full", false, true},
        {"the temporary folder full", true, true},
        {"the temporary folder full, no file yet", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeysteadTest::SmallFileSystem disk;
        KeysteadTest::SmallFileSystem temporary;
        if (!disk.available() || !temporary.available()) {
            GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
        }
        InstallationFixture fixture;
        fixture.activate();
        qputenv("PUBLIC", QByteArray::fromStdString(disk.path()));
        const KeysteadTest::ScopedEnvironment staging("TMPDIR", QByteArray::fromStdString(temporary.path()));
        reloadBaseFolders();
        if (c.fileExists) {
            ASSERT_TRUE(setUserSetting("Preferences/HostName", "old-proxy"));
        }
        const QByteArray before = readFile(getUserSettingsFilePath());

        KeysteadTest::SmallFileSystem& full = c.temporaryFolder ? temporary : disk;
        ASSERT_TRUE(full.fill());
        for (const bool together : {false, true}) {
            SCOPED_TRACE(together ? "values set together" : "one value");
            bool diskFull = false;
            const QString value(64 * 1024, QLatin1Char('x'));
            EXPECT_FALSE(together ? setUserSettings({{"Preferences/HostName", value}, {"Preferences/Port", "1"}}, &diskFull)
                                  : setUserSetting("Preferences/HostName", value, &diskFull));
            EXPECT_TRUE(diskFull);
            EXPECT_EQ(readFile(getUserSettingsFilePath()), before);
            EXPECT_EQ(QFile::exists(getUserSettingsFilePath()), c.fileExists);
        }

        full.empty();
        bool diskFull = true;
        EXPECT_TRUE(setUserSetting("Preferences/HostName", "new-proxy", &diskFull));
        EXPECT_FALSE(diskFull);
        EXPECT_EQ(getUserSetting("Preferences/HostName"), "new-proxy");
        qputenv("PUBLIC", QFile::encodeName(fixture.publicDir));
        reloadBaseFolders();
    }
}
