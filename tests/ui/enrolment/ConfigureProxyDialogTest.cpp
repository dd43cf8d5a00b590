#include "ui/enrolment/ConfigureProxyDialog.h"

#include "enrolment/ProxySettings.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/UserSettings.h"
#include "platform/dataprotection/DataProtection.h"
#include "tests/support/FakeConnectProxy.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SettingsOnSmallDisks.h"
#include "tests/support/SilentListener.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using KeysteadTest::FakeConnectProxy;
using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::ModalDriver;
using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;

namespace {

const QString ProxyUser = QStringLiteral("proxy-user");
const QString ProxyPassword = QString::fromUtf8("pr\xc3\xb6xy-s3cret");

struct Box
{
    QString title;
    QString text;
};

// The proxy dialog over a window, in an installation whose configuration names the fake enrolment
// server (trusted through the test CA) as the server of two-part request IDs.
class ConfigureProxyDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(proxy.start());
        configure(QStringLiteral("[PREFIXES_CV]\n10_CERT=\"%1\"\n").arg(server.url()));
        m_parent.resize(800, 600);
    }

    void TearDown() override { freeConfiguration(); }

    void configure(const QString& lines)
    {
        m_installation.writeConfiguration(lines);
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    }

    static QLineEdit* edit(QDialog& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }
    static QComboBox* protocol(QDialog& dialog) { return dialog.findChild<QComboBox*>("typeEdit"); }
    static QCheckBox* box(QDialog& dialog) { return dialog.findChild<QCheckBox*>("customLabelCheckBox"); }
    static QPushButton* button(QDialog& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }
    static QLabel* label(QDialog& dialog, const char* name) { return dialog.findChild<QLabel*>(name); }

    // Empties the field and types the text key by key, as the user would (characters beyond ASCII
    // as an input method sends them).
    static void type(QDialog& dialog, const char* field, const QString& text)
    {
        edit(dialog, field)->clear();
        for (const QChar character : text) {
            QTest::sendKeyEvent(QTest::Click, edit(dialog, field), Qt::Key_unknown, QString(character), Qt::NoModifier);
        }
    }

    // Fills in the dialog as a user would: the protocol entry, host and port, and the credentials
    // when there are any.
    static void fillIn(QDialog& dialog, int entry, const QString& host, const QString& port, const QString& user = {},
                       const QString& password = {})
    {
        protocol(dialog)->setCurrentIndex(entry);
        type(dialog, "hostNameEdit", host);
        type(dialog, "portEdit", port);
        const bool withCredentials = !user.isEmpty() || !password.isEmpty();
        if (box(dialog)->isChecked() != withCredentials) {
            box(dialog)->click();
        }
        if (!withCredentials) {
            return;
        }
        type(dialog, "usernameEdit", user);
        type(dialog, "passwordEdit", password);
    }

    // Answers the next box by reading it and closing it.
    void readBox(ModalDriver& driver)
    {
        driver.answerWith([this](QDialog& shown) {
            m_boxes.append({shown.findChild<QLabel*>("titleLabel")->text(),
                            shown.findChild<QWidget*>("message")->property("plainText").toString()});
            shown.reject();
            return 0;
        });
    }

    // Runs the connection test with the dialog's values: the wait dialog is left at once (the test
    // still awaits the outcome), then the one box of the outcome is read.
    Box runTest(QDialog& dialog)
    {
        ModalDriver driver;
        driver.answerWith([](QDialog& wait) {
            wait.reject();
            return 0;
        });
        readBox(driver);
        m_boxes.clear();
        button(dialog, "connectionTestButton")->click();
        EXPECT_EQ(driver.pendingAnswers(), 0);
        EXPECT_EQ(driver.captured().size(), 2);
        return m_boxes.value(0);
    }

    static QString storedPassword() { return getUserSetting(QStringLiteral("Preferences/Password")); }

    TestInstallation m_installation;
    FakeEnrolmentServer server;
    FakeConnectProxy proxy;
    QWidget m_parent;
    QList<Box> m_boxes;
};

} // namespace

TEST_F(ConfigureProxyDialogTest, NothingSavedOpensOnNoProxyWithEditableEmptyFields)
{
    ConfigureProxyDialog dialog(&m_parent);
    EXPECT_EQ(protocol(dialog)->currentIndex(), 0);
    EXPECT_EQ(protocol(dialog)->currentText(), "No Proxy");
    EXPECT_EQ(protocol(dialog)->count(), 5);
    for (const char* field : {"hostNameEdit", "portEdit"}) {
        EXPECT_EQ(edit(dialog, field)->text(), "") << field;
        EXPECT_TRUE(edit(dialog, field)->isEnabled()) << field;
    }
    for (const char* field : {"usernameEdit", "passwordEdit"}) {
        EXPECT_FALSE(edit(dialog, field)->isEnabled()) << field;
    }
    EXPECT_FALSE(box(dialog)->isChecked());
    EXPECT_FALSE(button(dialog, "connectionTestButton")->isEnabled());
    EXPECT_TRUE(button(dialog, "saveButton")->isEnabled());
    // The password shows no characters and offers no menu to copy it from.
    EXPECT_EQ(edit(dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit(dialog, "passwordEdit")->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(QFile::exists(getUserSettingsFilePath()));
}

TEST_F(ConfigureProxyDialogTest, SavesEveryFieldAndReadsItBack)
{
    const struct
    {
        int entry;
        const char* host;
        const char* port;
        QString user;
        QString password;
        // What the file holds afterwards, and what the next dialog shows.
        const char* storedType;
        bool boxChecked;
    } cases[] = {
        {2, "proxy.example.org", "3128", ProxyUser, ProxyPassword, "3", true},
        {1, "10.0.0.1", "1080", "", "", "2", false},
        {4, "ftp-proxy", "65535", "", "", "5", false},
        // A name without a password still counts as the user's choice of credentials.
        {3, "cache", "8080", ProxyUser, "", "4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        {
            ConfigureProxyDialog dialog(&m_parent);
            fillIn(dialog, c.entry, c.host, c.port, c.user, c.password);
            button(dialog, "saveButton")->click();
            EXPECT_EQ(dialog.result(), 1);
        }
        EXPECT_EQ(getUserSetting("Preferences/HostName"), c.host);
        EXPECT_EQ(getUserSetting("Preferences/Port"), c.port);
        EXPECT_EQ(getUserSetting("Preferences/ProtocolType"), c.storedType);
        EXPECT_EQ(getUserSetting("Preferences/Username"), c.user);
        EXPECT_EQ(readProxyPassword(), c.password);
        if (!c.password.isEmpty()) {
            EXPECT_TRUE(storedPassword().startsWith(ProtectedPasswordMarker));
            const QByteArray file = TempDir::readFile(getUserSettingsFilePath());
            EXPECT_FALSE(file.contains("s3cret"));
            EXPECT_FALSE(file.contains(c.password.toUtf8().toBase64()));
        }

        ConfigureProxyDialog reopened(&m_parent);
        EXPECT_EQ(protocol(reopened)->currentIndex(), c.entry);
        EXPECT_EQ(edit(reopened, "hostNameEdit")->text(), c.host);
        EXPECT_EQ(edit(reopened, "portEdit")->text(), c.port);
        EXPECT_EQ(box(reopened)->isChecked(), c.boxChecked);
        EXPECT_EQ(edit(reopened, "usernameEdit")->isEnabled(), c.boxChecked);
        EXPECT_EQ(edit(reopened, "usernameEdit")->text(), c.user);
        EXPECT_EQ(edit(reopened, "passwordEdit")->text(), c.password);
        EXPECT_TRUE(button(reopened, "connectionTestButton")->isEnabled());
    }
}

TEST_F(ConfigureProxyDialogTest, NoProxyClearsTheFieldsAndIsSavedEmpty)
{
    {
        ConfigureProxyDialog dialog(&m_parent);
        fillIn(dialog, 2, "proxy.example.org", "3128", ProxyUser, ProxyPassword);
        button(dialog, "saveButton")->click();
    }
    ConfigureProxyDialog dialog(&m_parent);
    protocol(dialog)->setCurrentIndex(0);
    for (const char* field : {"hostNameEdit", "portEdit", "usernameEdit", "passwordEdit"}) {
        EXPECT_EQ(edit(dialog, field)->text(), "") << field;
        EXPECT_FALSE(edit(dialog, field)->isEnabled()) << field;
    }
    EXPECT_FALSE(box(dialog)->isChecked());
    EXPECT_FALSE(box(dialog)->isEnabled());
    EXPECT_FALSE(button(dialog, "connectionTestButton")->isEnabled());

    button(dialog, "saveButton")->click();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(getUserSetting("Preferences/ProtocolType"), "1");
    for (const char* key : {"Preferences/HostName", "Preferences/Port", "Preferences/Username", "Preferences/Password"}) {
        EXPECT_EQ(getUserSetting(key), "") << key;
    }
    EXPECT_FALSE(isProxyConfigured());

    // Choosing a proxy again opens host, port and the box; the credentials follow the box.
    protocol(dialog)->setCurrentIndex(1);
    EXPECT_TRUE(edit(dialog, "hostNameEdit")->isEnabled());
    EXPECT_TRUE(edit(dialog, "portEdit")->isEnabled());
    EXPECT_TRUE(box(dialog)->isEnabled());
    EXPECT_FALSE(edit(dialog, "usernameEdit")->isEnabled());
}

TEST_F(ConfigureProxyDialogTest, UnknownStoredTypeSelectsNoEntryAndIsKept)
{
    for (const char* stored : {"0", "7"}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", stored));
        ASSERT_TRUE(setUserSetting("Preferences/HostName", "proxy"));
        ConfigureProxyDialog dialog(&m_parent);
        EXPECT_EQ(protocol(dialog)->currentIndex(), -1);
        EXPECT_TRUE(edit(dialog, "hostNameEdit")->isEnabled());
        EXPECT_TRUE(box(dialog)->isEnabled());
        button(dialog, "saveButton")->click();
        EXPECT_EQ(getUserSetting("Preferences/ProtocolType"), "0");
        EXPECT_EQ(getUserSetting("Preferences/HostName"), "proxy");
    }
}

TEST_F(ConfigureProxyDialogTest, PortFieldRefusesWhatIsNoPort)
{
    const struct
    {
        QString typed;
        const char* kept;
        bool acceptable;
    } cases[] = {
        {"3128", "3128", true},
        {"1", "1", true},
        {"65535", "65535", true},
        // A port above 32767 is a port like any other.
        {"40000", "40000", true},
        // A number above the highest port stays as typed, refused, rather than losing a digit.
        {"65536", "65536", false},
        {"99999", "99999", false},
        {"123456", "123456", false},
        {"-1", "1", true},
        {"abc", "", false},
        {"80 ", "80", true},
        {"1,234", "1234", true},
        {"1.234", "1234", true},
        {QString::fromUtf8("\xd9\xa8\xd9\xa0"), "", false}, // Arabic-Indic 80
        {"0", "", false},
        {"065535", "65535", true},
    };
    ConfigureProxyDialog dialog(&m_parent);
    protocol(dialog)->setCurrentIndex(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(dialog, "portEdit", c.typed);
        EXPECT_EQ(edit(dialog, "portEdit")->text(), c.kept);
        EXPECT_EQ(edit(dialog, "portEdit")->hasAcceptableInput(), c.acceptable);
    }
}

// A port above 65535 is shown as typed and said to be wrong; it is neither tested nor stored.
TEST_F(ConfigureProxyDialogTest, APortAboveTheHighestIsRefusedNotCut)
{
    ASSERT_TRUE(setUserSetting("Preferences/Port", "3128"));
    ConfigureProxyDialog dialog(&m_parent);
    m_parent.show();
    dialog.show();
    fillIn(dialog, 2, "127.0.0.1", "99999");
    QKSUBalloonTip* balloon = KeysteadTest::balloonOf(dialog);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(edit(dialog, "portEdit")->text(), "99999");
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->text(), "The value of the 'Port' must be a number from 1 to 65535.");
    EXPECT_TRUE(KeysteadTest::showsThemePicture(dialog, "portStatus", "icons/icon_wrong.png"));
    EXPECT_FALSE(button(dialog, "connectionTestButton")->isEnabled());

    balloon->hide();
    button(dialog, "saveButton")->click();
    EXPECT_NE(dialog.result(), 1);
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(getUserSetting("Preferences/Port"), "3128");

    // Taking the last digit off makes it a port again.
    QTest::keyClick(edit(dialog, "portEdit"), Qt::Key_Backspace);
    EXPECT_FALSE(balloon->isVisible());
    EXPECT_TRUE(button(dialog, "connectionTestButton")->isEnabled());
    button(dialog, "saveButton")->click();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(getUserSetting("Preferences/Port"), "9999");
}

TEST_F(ConfigureProxyDialogTest, EmptyFieldsAreExplainedAndTheBoxSwitchesTheCredentials)
{
    ConfigureProxyDialog dialog(&m_parent);
    m_parent.show();
    dialog.show();
    fillIn(dialog, 2, "proxy", "3128");
    QKSUBalloonTip* balloon = KeysteadTest::balloonOf(dialog);
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(button(dialog, "connectionTestButton")->isEnabled());

    QTest::keyClick(edit(dialog, "hostNameEdit"), Qt::Key_End);
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(edit(dialog, "hostNameEdit"), Qt::Key_Backspace);
    }
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->text(), "The value of the 'Host Name' can not be empty.");
    EXPECT_FALSE(button(dialog, "connectionTestButton")->isEnabled());
    EXPECT_TRUE(KeysteadTest::showsThemePicture(dialog, "hostNameStatus", "icons/icon_wrong.png"));
    QTest::keyClicks(edit(dialog, "hostNameEdit"), "p");
    EXPECT_FALSE(balloon->isVisible());
    EXPECT_TRUE(button(dialog, "connectionTestButton")->isEnabled());
    EXPECT_TRUE(KeysteadTest::showsThemePicture(dialog, "hostNameStatus", "icons/icon_correct.png"));

    // The box opens both credential fields, empty and marked; closing it empties and hides them
    // with the balloon.
    box(dialog)->click();
    for (const char* field : {"usernameEdit", "passwordEdit"}) {
        EXPECT_TRUE(edit(dialog, field)->isEnabled()) << field;
    }
    for (const char* status : {"usernameStatus", "passwordStatus"}) {
        EXPECT_TRUE(label(dialog, status)->isVisible()) << status;
        EXPECT_TRUE(KeysteadTest::showsThemePicture(dialog, status, "icons/icon_wrong.png")) << status;
    }
    edit(dialog, "passwordEdit")->setFocus();
    EXPECT_TRUE(KeysteadTest::waitUntil([&] { return balloon->isVisible(); }));
    EXPECT_EQ(balloon->text(), "The value of the 'Password' can not be empty.");
    type(dialog, "usernameEdit", ProxyUser);
    type(dialog, "passwordEdit", ProxyPassword);
    box(dialog)->click();
    for (const char* field : {"usernameEdit", "passwordEdit"}) {
        EXPECT_EQ(edit(dialog, field)->text(), "") << field;
        EXPECT_FALSE(edit(dialog, field)->isEnabled()) << field;
    }
    EXPECT_FALSE(label(dialog, "usernameStatus")->isVisible());
    EXPECT_FALSE(balloon->isVisible());
}

// The test opens a TCP connection to the host and port in the fields, and nothing more: no byte is
// sent, no enrolment server is asked (none need be configured), protocol and credentials play no
// part, and nothing is stored.
TEST_F(ConfigureProxyDialogTest, TestOpensAConnectionToTheProxysOwnHostAndPort)
{
    configure(QString());
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    ConfigureProxyDialog dialog(&m_parent);
    fillIn(dialog, 1, "127.0.0.1", QString::number(listener.serverPort()), ProxyUser, "proxy-s3cret");

    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());
    const Box outcome = runTest(dialog);
    EXPECT_TRUE(log.text().contains("Connected!"));
    EXPECT_FALSE(log.text().contains("s3cret"));
    EXPECT_EQ(outcome.title, "Information");
    EXPECT_EQ(outcome.text, "The connection was established successfully.");

    ASSERT_TRUE(listener.hasPendingConnections());
    QTcpSocket* accepted = listener.nextPendingConnection();
    // The test's socket is closed once the outcome is in, having sent nothing.
    EXPECT_TRUE(KeysteadTest::waitUntil([&] { return accepted->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(accepted->readAll().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(getUserSettingsFilePath()));
    EXPECT_EQ(dialog.result(), 0);
}

// A failed test says why in the socket's own words.
TEST_F(ConfigureProxyDialogTest, TestFailsWithTheSocketsOwnReason)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    KeysteadTest::SilentListener silent;
    ASSERT_TRUE(silent.ok());

    const struct
    {
        const char* name;
        quint16 port;
        const char* error;
    } cases[] = {
        {"nothing listening", closedPort, "Connection refused"},
        // Nothing answers within the second the test allows.
        {"no answer", silent.port(), "Socket operation timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigureProxyDialog dialog(&m_parent);
        fillIn(dialog, 2, "127.0.0.1", QString::number(c.port));
        const Box outcome = runTest(dialog);
        EXPECT_EQ(outcome.title, "Error");
        EXPECT_EQ(outcome.text, QStringLiteral("Error establishing the connection. Error = %1.").arg(c.error));
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(proxy.connects().isEmpty());
}

TEST_F(ConfigureProxyDialogTest, SettingsThatCannotBeStoredAreReportedAndTheDialogStaysOpen)
{
    ASSERT_TRUE(setUserSetting("Preferences/HostName", "old-proxy"));
    // The password cannot be protected without its key, which is now a folder.
    ASSERT_TRUE(QDir().mkpath(Platform::dataProtectionKeyPath()));
    ConfigureProxyDialog dialog(&m_parent);
    fillIn(dialog, 2, "new-proxy", "3128", ProxyUser, ProxyPassword);
    ModalDriver driver;
    readBox(driver);
    button(dialog, "saveButton")->click();

    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes.first().title, "Error");
    EXPECT_EQ(m_boxes.first().text, "The proxy settings could not be saved.");
    EXPECT_NE(dialog.result(), 1);
    EXPECT_EQ(getUserSetting("Preferences/HostName"), "old-proxy");
    EXPECT_FALSE(TempDir::readFile(getUserSettingsFilePath()).contains("s3cret"));
}

// On a full disk the settings are refused with the disk named, the file and the dialog kept as they
// were; with room again the same save goes through. The disk is full where the file lies, or where
// its new text is made (the temporary folder).
TEST_F(ConfigureProxyDialogTest, SettingsOnAFullDiskSaySoAndKeepTheFileWhole)
{
    for (const bool temporaryFolder : {false, true}) {
        SCOPED_TRACE(temporaryFolder ? "the temporary folder full" : "the settings' folder full");
        ASSERT_TRUE(setUserSetting("Preferences/HostName", "old-proxy"));
        KeysteadTest::SettingsOnSmallDisks disks;
        if (!disks.available()) {
            GTEST_SKIP() << KeysteadTest::SmallFileSystem::unavailableReason();
        }
        KeysteadTest::SmallFileSystem& full = disks.disk(temporaryFolder);
        const QByteArray before = TempDir::readFile(getUserSettingsFilePath());
        ASSERT_TRUE(full.fill());
        ConfigureProxyDialog dialog(&m_parent);
        fillIn(dialog, 2, "new-proxy", "3128", ProxyUser, ProxyPassword);
        ModalDriver driver;
        readBox(driver);
        m_boxes.clear();
        button(dialog, "saveButton")->click();

        ASSERT_EQ(m_boxes.size(), 1);
        EXPECT_EQ(m_boxes.first().title, "Error");
        EXPECT_EQ(m_boxes.first().text,
                  "The proxy settings could not be saved.\n\nThere is not enough space on the disk.");
        EXPECT_NE(dialog.result(), 1);
        EXPECT_EQ(TempDir::readFile(getUserSettingsFilePath()), before);

        full.empty();
        m_boxes.clear();
        button(dialog, "saveButton")->click();
        EXPECT_TRUE(m_boxes.isEmpty());
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(getUserSetting("Preferences/HostName"), "new-proxy");
    }
}
