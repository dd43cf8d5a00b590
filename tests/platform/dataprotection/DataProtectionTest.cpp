#include "platform/dataprotection/DataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every case gets its own user data folder, so key files never leak between cases or into $HOME.
class DataProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        useDataHome(m_home.path());
    }

    static void useDataHome(const QString& path) { qputenv("XDG_DATA_HOME", QFile::encodeName(path)); }

    static mode_t modeOf(const QString& path)
    {
        struct stat info
        {
        };
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    }

    QTemporaryDir m_home;
};

} // namespace

TEST_F(DataProtectionTest, RoundTripHidesThePlainTextAndCreatesAPrivateKeyFile)
{
    const QByteArray secret = QByteArrayLiteral("s3cret-proxy-p\xc3\xa4ss");
    const QByteArray blob = Platform::protectForCurrentUser(secret);
    ASSERT_FALSE(blob.isEmpty());
    EXPECT_TRUE(blob.startsWith(Platform::dataProtectionMagic()));
    EXPECT_FALSE(blob.contains(secret));
    // magic, 12-byte nonce, ciphertext of the same length, 16-byte tag
    EXPECT_EQ(blob.size(), Platform::dataProtectionMagic().size() + 12 + secret.size() + 16);

    QByteArray plain;
    ASSERT_TRUE(Platform::unprotectForCurrentUser(blob, &plain));
    EXPECT_EQ(plain, secret);

    const QString keyPath = Platform::dataProtectionKeyPath();
    EXPECT_EQ(keyPath, m_home.path() + "/keystead/dpapi.key");
    EXPECT_EQ(QFileInfo(keyPath).size(), 32);
    EXPECT_EQ(modeOf(keyPath), 0600u);
    EXPECT_EQ(modeOf(m_home.path() + "/keystead"), 0700u);

    // A fresh nonce each time: the same secret never gives the same blob.
    EXPECT_NE(Platform::protectForCurrentUser(secret), blob);
    // The empty secret is a valid secret too.
    ASSERT_TRUE(Platform::unprotectForCurrentUser(Platform::protectForCurrentUser({}), &plain));
    EXPECT_TRUE(plain.isEmpty());
}

TEST_F(DataProtectionTest, AnythingButAnIntactBlobOfThisUserFails)
{
    const QByteArray blob = Platform::protectForCurrentUser("password");
    ASSERT_FALSE(blob.isEmpty());

    QByteArray flippedTag = blob;
    flippedTag[flippedTag.size() - 1] = char(flippedTag.at(flippedTag.size() - 1) ^ 0x01);
    QByteArray flippedCipher = blob;
    const int firstCipherByte = Platform::dataProtectionMagic().size() + 12;
    flippedCipher[firstCipherByte] = char(flippedCipher.at(firstCipherByte) ^ 0x40);
    QByteArray otherMagic = blob;
    otherMagic[4] = '2';

    const struct
    {
        const char* name;
        QByteArray blob;
    } cases[] = {
        {"plain text", "password"},
        {"empty", {}},
        {"magic only", Platform::dataProtectionMagic()},
        {"truncated", blob.left(blob.size() - 1)},
        {"tag changed", flippedTag},
        {"ciphertext changed", flippedCipher},
        {"other version", otherMagic},
    };
    for (const auto& c : cases) {
        QByteArray out = "left over";
        EXPECT_FALSE(Platform::unprotectForCurrentUser(c.blob, &out)) << c.name;
        EXPECT_TRUE(out.isEmpty()) << c.name;
    }

    // Another user's key (another data folder) cannot open the blob, and reading creates no key.
    QTemporaryDir otherHome;
    useDataHome(otherHome.path());
    QByteArray out;
    EXPECT_FALSE(Platform::unprotectForCurrentUser(blob, &out));
    EXPECT_FALSE(QFile::exists(Platform::dataProtectionKeyPath()));
    const QByteArray otherBlob = Platform::protectForCurrentUser("password");
    ASSERT_FALSE(otherBlob.isEmpty());
    useDataHome(m_home.path());
    EXPECT_FALSE(Platform::unprotectForCurrentUser(otherBlob, &out));
    EXPECT_TRUE(Platform::unprotectForCurrentUser(blob, &out));
}

TEST_F(DataProtectionTest, KeyFileThatOthersCouldReadOrAPlantedLinkIsRefused)
{
    ASSERT_TRUE(QDir().mkpath(m_home.path() + "/keystead"));
    const QString keyPath = Platform::dataProtectionKeyPath();

    // A planted link to a key of the attacker's choosing is never followed nor replaced.
    const QString planted = m_home.path() + "/planted.key";
    {
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(32, 'k'));
    }
    ASSERT_TRUE(QFile::setPermissions(planted, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(QFile::link(planted, keyPath));
    EXPECT_TRUE(Platform::protectForCurrentUser("password").isEmpty());
    EXPECT_TRUE(QFileInfo(keyPath).isSymLink());
    ASSERT_TRUE(QFile::remove(keyPath));

    // A FIFO planted there is not waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(keyPath).constData(), 0600), 0);
    EXPECT_TRUE(Platform::protectForCurrentUser("password").isEmpty());
    ASSERT_TRUE(QFile::remove(keyPath));

    // A key file that the group can read is not trusted and not silently replaced.
    {
        QFile file(keyPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(32, 'k'));
    }
    ASSERT_TRUE(QFile::setPermissions(keyPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_TRUE(Platform::protectForCurrentUser("password").isEmpty());

    // Once its mode is private again it is the key.
    ASSERT_TRUE(QFile::setPermissions(keyPath, QFile::ReadOwner | QFile::WriteOwner));
    QByteArray out;
    ASSERT_TRUE(Platform::unprotectForCurrentUser(Platform::protectForCurrentUser("password"), &out));
    EXPECT_EQ(out, "password");

    // A key of the wrong length is damaged, not a key.
    {
        QFile file(keyPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(31, 'k'));
    }
    EXPECT_TRUE(Platform::protectForCurrentUser("password").isEmpty());
}
