#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "middleware/jc/JcControl.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/Features.h"
#include "ui/QTWMenuWidget.h"
#include "ui/framework/QBaseDialog.h"
#include "vendorabi/VendorP11.h"

using KeysteadTest::javaCardControl;
using KeysteadTest::MainWindowFixture;
using KeysteadTest::ModalDriver;
using KeysteadTest::logInWith;
using KeysteadTest::Pkcs11Tool;
using KeysteadTest::TempDir;
using KeysteadTest::waitUntil;

namespace {

const QString UserPin = QString::fromLatin1(SoftHsmFixture::userPin());
constexpr CK_SLOT_ID DemoSlot = 0;
constexpr CK_SLOT_ID BlankSlot = 1;

class TokenCommandsTest : public MainWindowFixture
{
};

} // namespace

// Every command of the Token, Preferences and Help sections, by click and by its shortcut, reaches
// the dialog it opens first.
TEST_F(TokenCommandsTest, EachCommandReachesItsDialogByClickAndShortcut)
{
    buildWindow("[Actions]\nConfigureFirefoxAction=on\nProxyConfigurationAction=on\nVersionInfoAction=on\n"
                "[Menus]\nPreferencesMenu=on\nHelpMenu=on\n");
    waitFilled();
    struct Case
    {
        int id;
        CK_SLOT_ID slot;
        Qt::Key key; // Qt::Key_unknown: the command has no shortcut
        const char* dialog;
        std::function<void()> section;
    };
    const auto tokens = [this] { m_window->on_tokensRadioButton_clicked(); };
    const auto preferences = [this] { m_window->on_preferencesRadioButton_clicked(); };
    const auto help = [this] { m_window->showHelpSection(); };
    // Logged in already: the PIN time-out goes straight to its dialog (which logs out when it ends).
    const auto logIn = [this] {
        if (m_window->currentSession() == 0) {
            return;
        }
        const quint32 rv = logInOnTheWindowsSession();
        EXPECT_TRUE(rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) << rv;
    };
    const Case cases[] = {
        {2, BlankSlot, Qt::Key_I, "QInitTokenDialog", tokens},
        {3, DemoSlot, Qt::Key_W, "QInitTokenDialog", tokens},
        {5, DemoSlot, Qt::Key_D, "QMessageDialog", tokens},
        {6, DemoSlot, Qt::Key_V, "QShowTokenInfoDialog", tokens},
        {7, DemoSlot, Qt::Key_M, "QManageLoginDialog", tokens},
        {9, DemoSlot, Qt::Key_O, "QAuthTimeOut", tokens},
        {15, DemoSlot, Qt::Key_unknown, "QInstallFirefoxDialog", preferences},
        {30, DemoSlot, Qt::Key_unknown, "ConfigureProxyDialog", preferences},
        {16, DemoSlot, Qt::Key_V, "QVersionInfoDialog", help},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        tree()->setCurrentItem(rowOf(c.slot));
        c.section();
        ASSERT_NE(menuItem(c.id), nullptr);
        ASSERT_TRUE(menuItem(c.id)->flags().testFlag(Qt::ItemIsEnabled));
        ModalDriver driver;
        logIn();
        click(c.id);
        if (c.key != Qt::Key_unknown) {
            logIn();
            press(c.key, Qt::ControlModifier);
        }
        const int times = c.key != Qt::Key_unknown ? 2 : 1;
        ASSERT_EQ(driver.captured().size(), times) << qPrintable(capturedClasses(driver).join(','));
        for (const auto& dialog : driver.captured()) {
            EXPECT_EQ(dialog.className.toStdString(), c.dialog);
        }
    }
    // Listing the objects opens the objects page.
    tree()->setCurrentItem(rowOf(DemoSlot));
    m_window->on_tokensRadioButton_clicked();
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(page(), 1);
}

TEST_F(TokenCommandsTest, RecycleAsksFirstAndRunsOnTheWorker)
{
    buildWindow();
    waitFilled();
    {
        ModalDriver driver;
        driver.clickButton("No");
        m_window->onMenu_Token_RecycleToken();
        EXPECT_EQ(capturedClasses(driver), QStringList{"QMessageDialog"});
    }
    // Yes: the worker's recycle runs behind its wait dialog; what it reports follows it.
    ModalDriver driver;
    QStringList texts;
    driver.clickButton("Yes");
    driver.answerWith(noteText(&texts));
    m_window->onMenu_Token_RecycleToken();
    ASSERT_GE(driver.captured().size(), 2) << qPrintable(capturedClasses(driver).join(','));
    EXPECT_EQ(driver.captured().at(1).className, "QWaitDialog");
    EXPECT_EQ(texts.value(0), "Token is being recycled.");
    EXPECT_TRUE(log().contains("Enter Features::recycleToken")) << qPrintable(log().right(3000));
}

// A recycle goes on to the initialisation wizard for the blank token; the slot event that the
// recycle itself causes neither ends that wizard nor is reported as another application's change.
TEST_F(TokenCommandsTest, ARecycleGoesOnToTheWizardThroughItsOwnSlotEvent)
{
    buildWindow();
    waitFilled();
    tree()->setCurrentItem(rowOf(DemoSlot));
    ModalDriver driver;
    driver.clickButton("Yes");
    driver.awaitClose();
    const int before = slotEvents().size();
    bool wizardLasted = false;
    QString statusDuringWizard;
    driver.answerWith([&](QDialog& wizard) {
        // The recycle's own event has been handled once the row shows the blank token.
        EXPECT_TRUE(waitUntil([this] { return rowText(DemoSlot) == "Blank Token|uninitialized"; }))
            << qPrintable(rowText(DemoSlot));
        // Everything that event set going has ended: the rows' refresh, and what the worker made
        // of it.
        waitRowsSettled();
        EXPECT_TRUE(KeysteadTest::waitForQueueOf(m_window->worker()));
        statusDuringWizard = statusLabel()->text();
        wizardLasted = !qobject_cast<QBaseDialog*>(&wizard)->hasEnded();
        wizard.reject();
        return wizard.result();
    });
    m_window->onMenu_Token_RecycleToken();
    ASSERT_TRUE(waitUntil([&] { return driver.pendingAnswers() == 0; }));
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QMessageDialog", "QInitTokenDialog", "QWaitDialog"}));
    EXPECT_TRUE(wizardLasted);
    EXPECT_EQ(statusDuringWizard, "The token was recycled successfully.");
    // No listener took it for another application's change.
    EXPECT_EQ(slotEvents().size(), before);

    // Later changes by others are theirs again.
    postEvent(DemoSlot);
    ASSERT_TRUE(waitForEvent(before));
    EXPECT_EQ(statusLabel()->text(), "Another application updated the token 'Blank Token'.");
}

// A wipe the token refuses for its PUK closes every session on the token, the window's too: once the
// wizard is given up, the window works on a live session again, not on the dead one until the rows
// are rebuilt.
TEST_F(TokenCommandsTest, AWipeGivenUpAfterAWrongPukLeavesTheWindowALiveSession)
{
    buildWindow();
    waitFilled();
    tree()->setCurrentItem(rowOf(DemoSlot));
    CK_SLOT_ID before = 99;
    ASSERT_TRUE(windowSessionSlot(&before));
    ModalDriver driver;
    QStringList texts;
    driver.answerWith([&](QDialog& wizard) {
        KeysteadTest::typeInto(wizard.findChild<QLineEdit*>("labelEdit"), "Wiped");
        wizard.findChild<QPushButton*>("nextButton")->click();
        KeysteadTest::typeInto(wizard.findChild<QLineEdit*>("PUKEdit"), "99999999");
        KeysteadTest::typeInto(wizard.findChild<QLineEdit*>("newPINEdit"), "654321");
        KeysteadTest::typeInto(wizard.findChild<QLineEdit*>("confirmNewPINEdit"), "654321");
        wizard.findChild<QPushButton*>("okButton")->click();
        // The refusal clears the PUK and keeps the wizard.
        EXPECT_TRUE(waitUntil([&] { return wizard.findChild<QLineEdit*>("PUKEdit")->text().isEmpty(); }));
        wizard.reject();
        return wizard.result();
    });
    driver.answerWith(noteText(&texts));
    m_window->onMenu_Token_WipeToken();
    ASSERT_TRUE(waitUntil([&] { return driver.pendingAnswers() == 0; }));
    EXPECT_EQ(texts.value(0), "Failed to wipe the token. Puk incorrect (0xa0).");
    CK_SLOT_ID after = 99;
    EXPECT_TRUE(windowSessionSlot(&after)) << "the window kept a closed session";
    EXPECT_EQ(after, DemoSlot);
}

// The chosen PIN/PUK action runs in the change dialog, after a log-out where a secret changes; the
// token list is read again after it, except after a cancelled transport-PIN change.
TEST_F(TokenCommandsTest, ManagePinPukRunsTheChosenChange)
{
    buildWindow();
    waitFilled();
    struct Case
    {
        int choice;
        bool loggedOut;
        bool refreshed;
    };
    const Case cases[] = {{10, false, true}, {11, true, true}, {12, true, true}, {13, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        const quint32 rv = logInOnTheWindowsSession();
        ASSERT_TRUE(rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) << rv;
        const int refreshes = log().count("Enter MainWindow::showTokens");
        ModalDriver driver;
        const int choice = c.choice;
        driver.answerWith([choice](QDialog& dialog) {
            dialog.done(choice);
            return choice;
        });
        driver.dismiss();
        m_window->onMenu_Token_ManagePINPUK();
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QManageLoginDialog", "QChangeLoginDialog"}));
        EXPECT_EQ(loggedInOnTheWindowsSession() != 0, c.loggedOut);
        EXPECT_EQ(log().count("Enter MainWindow::showTokens") > refreshes, c.refreshed);
    }
    // Cancelled: nothing follows.
    ModalDriver driver;
    m_window->onMenu_Token_ManagePINPUK();
    EXPECT_EQ(capturedClasses(driver), QStringList{"QManageLoginDialog"});
}

TEST_F(TokenCommandsTest, LogInIsAskedOnlyWhenTheSessionIsNotLoggedIn)
{
    buildWindow();
    waitFilled();
    {
        // Cancelled on a working token: false, and the page stays.
        m_window->onMenu_Token_ListTokenObjects();
        ModalDriver driver;
        driver.dismiss();
        EXPECT_FALSE(m_window->doTokenLogin());
        EXPECT_EQ(capturedClasses(driver), QStringList{"QLoginDialog"});
        EXPECT_EQ(page(), 1);
    }
    {
        ModalDriver driver;
        logInWith(driver, UserPin);
        EXPECT_TRUE(m_window->doTokenLogin());
        // The PIN's check ends before the log-in dialog it runs in.
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QWaitDialog", "QLoginDialog"}));
    }
    {
        // Already logged in: no dialog.
        ModalDriver driver;
        EXPECT_TRUE(m_window->doTokenLogin());
        EXPECT_TRUE(driver.captured().isEmpty());
        EXPECT_EQ(log().count("Login was SUCCESSFUL."), 2);
    }
    ASSERT_EQ(logOutOfTheWindowsSession(), 0u);
    {
        // The credential search fails: its error, and no log-in dialog.
        StandInControl::inject("C_FindObjectsInit", CKR_DEVICE_ERROR, 1);
        ModalDriver driver;
        QStringList texts;
        driver.answerWith(noteText(&texts));
        EXPECT_FALSE(m_window->doTokenLogin());
        ASSERT_EQ(capturedClasses(driver), QStringList{"QMessageDialog"});
        EXPECT_EQ(texts.join('|').toStdString(),
                  "Error querying the pin object (0x1). See in information of the token the state of the PIN. If "
                  "you have any questions please, contact your RA.");
    }
    {
        // A locked token: the window goes back to the token list.
        setPinState(DemoSlot, vendorp11::CKAID_USER_PIN, 0, true);
        ModalDriver driver;
        EXPECT_FALSE(m_window->doTokenLogin());
        EXPECT_EQ(page(), 0);
        EXPECT_TRUE(m_window->findChild<QRadioButton*>(QStringLiteral("tokensRadioButton"))->isChecked());
    }
}

TEST_F(TokenCommandsTest, ATokenTakenOutDuringALogInEndsTheCommand)
{
    buildWindow();
    waitFilled();
    m_window->onMenu_Token_ListTokenObjects();
    ModalDriver driver;
    driver.clickButton("Yes");
    const int before = slotEvents().size();
    driver.answerWith([this, before](QDialog& dialog) {
        removeToken(DemoSlot);
        EXPECT_TRUE(waitForEvent(before));
        return dialog.result();
    });
    m_window->onMenu_Object_DeleteObject();
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QMessageDialog", "QLoginDialog"}));
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(statusLabel()->text(), "Token 'Demo Token' is removed.");
}

TEST_F(TokenCommandsTest, DumpAsksChoosesAFileLogsInAndWritesTheObjects)
{
    buildWindow();
    waitFilled();
    TempDir dir;
    {
        // No: neither chooser nor PIN.
        ModalDriver driver;
        driver.clickButton("No");
        m_window->onMenu_Token_DumpTokenContents();
        EXPECT_EQ(capturedClasses(driver), QStringList{"QMessageDialog"});
    }
    {
        // A cancelled chooser: no PIN, no wait dialog.
        ModalDriver driver;
        driver.clickButton("Yes");
        driver.dismiss();
        m_window->onMenu_Token_DumpTokenContents();
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QMessageDialog", "QFileDialog"}));
    }
    struct Case
    {
        const char* typed;
        const char* written;
    };
    for (const Case& c : {Case{"demo", "demo.tkn"}, Case{"x.TKN.old", "x.TKN.old"}}) {
        SCOPED_TRACE(c.typed);
        ModalDriver driver;
        driver.clickButton("Yes");
        driver.answerWith(ModalDriver::chooseFile(dir.path(), QLatin1String(c.typed)));
        logInWith(driver, UserPin);
        QStringList texts;
        driver.answerWith(noteText(&texts));
        m_window->onMenu_Token_DumpTokenContents();
        ASSERT_EQ(capturedClasses(driver),
                  (QStringList{"QMessageDialog", "QFileDialog", "QWaitDialog", "QLoginDialog", "QWaitDialog"}));
        EXPECT_EQ(texts, QStringList{"Token contents is being dumped."});
        EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(c.written))));
        ASSERT_EQ(logOutOfTheWindowsSession(), 0u);
    }
    // Private data objects may be in it: only the owner reads it.
    EXPECT_EQ(QFile::permissions(dir.filePath("demo.tkn")), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                                    QFile::WriteUser);

    // The dump holds the objects pkcs11-tool lists, by kind and label.
    const QString dump = QString::fromUtf8(TempDir::readFile(dir.filePath("demo.tkn")));
    QStringList dumped;
    const QRegularExpression section(QStringLiteral("Dumping all objects of type \"([^\"]+)\""));
    const QRegularExpression label(QStringLiteral("CKA_LABEL: \\r?\\n\\s+\"([^\"]*)\""));
    QString kind;
    int position = 0;
    while (true) {
        const QRegularExpressionMatch nextSection = section.match(dump, position);
        const QRegularExpressionMatch nextLabel = label.match(dump, position);
        if (!nextLabel.hasMatch()) {
            break;
        }
        if (nextSection.hasMatch() && nextSection.capturedStart() < nextLabel.capturedStart()) {
            kind = nextSection.captured(1);
            position = nextSection.capturedEnd();
            continue;
        }
        dumped << kind + QLatin1Char(':') + nextLabel.captured(1);
        position = nextLabel.capturedEnd();
    }
    dumped.sort();
    EXPECT_EQ(dumped, (QStringList{"Certificate:Demo User", "Certificate:keystead Demo CA", "Private key:Demo User",
                                   "Public key:Demo User"}))
        << qPrintable(dump.left(400));

    const QString why = Pkcs11Tool::unavailable();
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    destroyWindow();
    bool ok = false;
    const QString listing = Pkcs11Tool::run({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"}, &ok);
    ASSERT_TRUE(ok) << listing.toStdString();
    QStringList listed;
    const QRegularExpression object(QStringLiteral("(Certificate|Private Key|Public Key) Object[^\\n]*\\n\\s+label:\\s+([^\\n]*)"));
    for (auto match = object.globalMatch(listing); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        QString listedKind = found.captured(1);
        listedKind = listedKind.left(1) + listedKind.mid(1).toLower();
        listed << listedKind + QLatin1Char(':') + found.captured(2).trimmed();
    }
    listed.sort();
    EXPECT_EQ(listed, dumped) << listing.toStdString();
}

TEST_F(TokenCommandsTest, AnUnknownJavaCardIsQueriedWithItsCardKey)
{
    buildWindow();
    waitFilled();
    // A card the token module does not recognise.
    StandInControl::setUnrecognised(BlankSlot, true);
    const int before = slotEvents().size();
    postEvent(BlankSlot);
    ASSERT_TRUE(waitForEvent(before));
    tree()->setCurrentItem(rowOf(BlankSlot));
    ASSERT_TRUE(waitUntil([this] { return rowText(BlankSlot) == "Unknown Token|uninitialized"; }));
    ASSERT_TRUE(menuItem(8)->flags().testFlag(Qt::ItemIsEnabled));
    const unsigned char key[] = {0xAB, 0x01, 0x0C};
    ASSERT_EQ(javaCardControl<decltype(&simjc_set_card_key)>("simjc_set_card_key")("Virtual Reader 1", key, 3), 0);
    {
        ModalDriver driver;
        click(8);
        EXPECT_EQ(capturedClasses(driver), QStringList{"QueryUnknown"});
        EXPECT_TRUE(log().contains(QRegularExpression("Card Key \\(CPLC\\) = +\"?AB010C"))) << qPrintable(log().right(2000));
    }
    ASSERT_EQ(javaCardControl<decltype(&simjc_set_result)>("simjc_set_result")("JC_GetCardKey", 0x0A), 0);
    ModalDriver driver;
    QStringList texts;
    driver.answerWith(noteText(&texts));
    press(Qt::Key_Q, Qt::ControlModifier);
    javaCardControl<decltype(&simjc_set_result)>("simjc_set_result")(nullptr, 0);
    EXPECT_EQ(texts.join('|').toStdString(), "The token is not recognised as a Java Card (0xa).");
}

// The operations the window queues to the worker by name exist there with these argument types,
// and Qt can queue each argument.
TEST_F(TokenCommandsTest, TheWorkerOperationsTheWindowNamesExist)
{
    buildWindow();
    for (const char* signature : {"deleteObject(CK_OBJECT_HANDLE)", "dumpTokenObjects(QString)", "recycleToken()",
                                  "saveObject(CK_OBJECT_HANDLE,QString,QVariant,uint)"}) {
        SCOPED_TRACE(signature);
        const int index = Features::staticMetaObject.indexOfMethod(signature);
        ASSERT_GE(index, 0);
        const QMetaMethod method = Features::staticMetaObject.method(index);
        for (int parameter = 0; parameter < method.parameterCount(); ++parameter) {
            EXPECT_NE(method.parameterType(parameter), QMetaType::UnknownType) << parameter;
        }
    }
}
