#include "foundation/UserSettings.h"

#include "platform/dataprotection/DataProtection.h"
#include "tests/foundation/InstallationFixture.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray fileBytes(const QString& path)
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

TEST(UserSettingsTest, ProxyPasswordIsNeverInTheFileInClear)
{
    InstallationFixture fixture;
    fixture.activate();
    const QString path = getUserSettingsFilePath();
    const QString password = QString::fromUtf8("s3cret-p\xc3\xa4ss");

    ASSERT_TRUE(setUserSetting("Preferences/Password", password));
    const QByteArray content = fileBytes(path);
    EXPECT_FALSE(content.contains("s3cret"));
    EXPECT_FALSE(content.contains(password.toUtf8().toBase64()));
    // The stored text is a protected blob: its marker, then the encrypted bytes.
    const QString stored = QSettings(path, QSettings::IniFormat).value("Preferences/Password").toString();
    const QByteArray blob = QByteArray::fromBase64(stored.toLatin1());
    EXPECT_TRUE(blob.startsWith(Platform::dataProtectionMagic()));
    QByteArray plain;
    ASSERT_TRUE(Platform::unprotectForCurrentUser(blob, &plain));
    EXPECT_EQ(QString::fromUtf8(plain), password);

    EXPECT_EQ(getUserSetting("Preferences/Password"), password);

    // Clearing stores an empty value, not a protected empty string.
    ASSERT_TRUE(setUserSetting("Preferences/Password", ""));
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("Preferences/Password").toString(), "");
    EXPECT_EQ(getUserSetting("Preferences/Password"), "");
}

TEST(UserSettingsTest, OldPlainPasswordReadsBackAndForeignBlobsReadEmpty)
{
    InstallationFixture fixture;
    fixture.activate();
    const QString path = getUserSettingsFilePath();

    const struct
    {
        const char* stored;
        const char* read;
    } cases[] = {
        {"oldplain", "oldplain"},
        // Valid Base64 that is not a protected blob is still a plain password.
        {"c2VjcmV0MTI=", "c2VjcmV0MTI="},
        {"p@ss word!", "p@ss word!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        writeFile(path, QByteArray("[Preferences]\nPassword=\"") + c.stored + "\"\n");
        EXPECT_EQ(getUserSetting("Preferences/Password"), c.read);
    }

    // A value protected under another user's key never comes back as its ciphertext.
    const QByteArray otherUsersBlob = [] {
        QTemporaryDir otherHome;
        qputenv("XDG_DATA_HOME", QFile::encodeName(otherHome.path()));
        return Platform::protectForCurrentUser("theirs");
    }();
    qputenv("XDG_DATA_HOME", QFile::encodeName(fixture.dataHome));
    ASSERT_FALSE(otherUsersBlob.isEmpty());
    writeFile(path, "[Preferences]\nPassword=" + otherUsersBlob.toBase64() + "\n");
    EXPECT_EQ(getUserSetting("Preferences/Password"), "");
    // Other keys are never unprotected. (The extra key gives the file a new size: Qt's settings
    // cache cannot tell apart two versions of one size written within a millisecond.)
    writeFile(path, "[Preferences]\nUsername=" + otherUsersBlob.toBase64() + "\nPort=8080\n");
    EXPECT_EQ(getUserSetting("Preferences/Username"), QString::fromLatin1(otherUsersBlob.toBase64()));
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
    EXPECT_FALSE(setUserSetting("Preferences/HostName", "proxy.example.org"));
    EXPECT_EQ(getUserSetting("Preferences/HostName"), "");

    // Without a usable key the password is refused rather than written in clear.
    qputenv("PUBLIC", QFile::encodeName(fixture.publicDir));
    reloadBaseFolders();
    ASSERT_TRUE(QDir().mkpath(fixture.dataHome + "/keystead/dpapi.key"));
    EXPECT_FALSE(setUserSetting("Preferences/Password", "s3cret"));
    EXPECT_FALSE(fileBytes(getUserSettingsFilePath()).contains("s3cret"));
    EXPECT_TRUE(setUserSetting("Preferences/HostName", "proxy.example.org"));
}
