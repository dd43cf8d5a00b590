#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTreeWidget>
#include <functional>

#include "tests/support/ModalDriver.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/certificates/ViewerTestSupport.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "ui/QTWMenuWidget.h"
#include "ui/framework/QWaitDialog.h"

using KeysteadTest::MainWindowFixture;
using KeysteadTest::ModalDriver;
using KeysteadTest::logInWith;

namespace {

const QString UserPin = QString::fromLatin1(SoftHsmFixture::userPin());
const QString AttributeCommandsOn =
    QStringLiteral("[Actions]\nImportAttributesCertificateAction=on\nSaveObjectAction=on\n"
                   "ShowCertificateDetailsAction=on\nImportDigitalIDAction=on\nImportCertificateAction=on\n");

// The attribute certificates of the demo token (which also holds two X.509 certificates).
class AttributeCertificatesPageTest : public MainWindowFixture
{
protected:
    void openPage()
    {
        buildWindow(AttributeCommandsOn);
        waitFilled();
        m_window->onMenu_Token_ListTokenAttrCerts();
    }

    QTreeWidget* objects() const { return m_window->findChild<QTreeWidget*>(QStringLiteral("objectsTreeWidget")); }

    QString title() const { return m_window->findChild<QLabel*>(QStringLiteral("mainAreaLabel"))->text(); }

    // "type|label|private" of each row, top to bottom.
    QStringList rows() const
    {
        QStringList texts;
        for (int index = 0; index < objects()->topLevelItemCount(); ++index) {
            const QTreeWidgetItem* row = objects()->topLevelItem(index);
            texts << row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
        }
        return texts;
    }

    // An attribute certificate made on the demo token by another client of the module.
    static void addAttributeCertificate(const QByteArray& label, bool isPrivate,
                                        const QString& fixture = QStringLiteral("ac-roles.der"))
    {
        const StandInControl::OwnCalls own;
        ASSERT_TRUE(viewertest::putAttributeCertificateOnToken(label, isPrivate, fixture)) << label.toStdString();
    }

    QList<int> ids() const
    {
        QList<int> listed;
        for (const auto& item : menuItems()) {
            listed << item.first;
        }
        return listed;
    }
};

} // namespace

TEST_F(AttributeCertificatesPageTest, ListsOnlyTheAttributeCertificatesPrivateOnesAfterLogIn)
{
    buildWindow(AttributeCommandsOn);
    waitFilled();
    addAttributeCertificate("Roles", false);
    addAttributeCertificate("Private Roles", true);
    m_window->onMenu_Token_ListTokenAttrCerts();
    ASSERT_EQ(page(), 1);
    EXPECT_EQ(rows(), QStringList{"Attribute Certificate|Roles|No"});
    EXPECT_EQ(title(), "Token 'Demo Token'");
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("currentMenuLabel"))->text(), "Token Attribute Certificates");
    EXPECT_TRUE(m_window->findChild<QRadioButton*>(QStringLiteral("objectRadioButton"))->isChecked());
    EXPECT_EQ(ids(), (QList<int>{27, 25, 24}));
    EXPECT_EQ(menuItem(25)->text(), "Save Atrribute Certificate");
    EXPECT_EQ(objects()->currentItem(), objects()->topLevelItem(0));

    ASSERT_EQ(logInOnTheWindowsSession(), 0u);
    m_window->showAttributeCertificatesObjects();
    QStringList loggedIn = rows();
    loggedIn.sort();
    EXPECT_EQ(loggedIn, (QStringList{"Attribute Certificate|Private Roles|Yes", "Attribute Certificate|Roles|No"}));
}

// Listing again works on the window's session: no session is opened, none is left behind.
TEST_F(AttributeCertificatesPageTest, ListingAgainReusesTheWindowsSession)
{
    openPage();
    const CK_SESSION_HANDLE session = m_window->currentSession();
    ASSERT_NE(session, 0u);
    StandInControl::clearLog();
    for (int i = 0; i < 10; ++i) {
        m_window->showAttributeCertificatesObjects();
    }
    EXPECT_EQ(StandInControl::callCount("C_OpenSession"), 0);
    EXPECT_EQ(m_window->currentSession(), session);
}

// A listing whose search fails says so with the module's code, as the objects page does.
TEST_F(AttributeCertificatesPageTest, AFailedListingSaysSoWithTheModulesCode)
{
    buildWindow(AttributeCommandsOn);
    waitFilled();
    addAttributeCertificate("Roles", false);
    ModalDriver driver;
    QStringList texts;
    driver.answerWith(noteText(&texts));
    StandInControl::inject("C_FindObjectsInit", CKR_DEVICE_ERROR, 1);
    m_window->onMenu_Token_ListTokenAttrCerts();
    EXPECT_EQ(capturedClasses(driver), QStringList{"QMessageDialog"});
    EXPECT_EQ(texts, QStringList{"Listing the token's objects failed (0x30)."});
    EXPECT_EQ(rows(), QStringList());
    m_window->showAttributeCertificatesObjects();
    EXPECT_EQ(rows(), QStringList{"Attribute Certificate|Roles|No"});
}

// A token row whose session could not be opened, on a module that opens none at all: nothing to
// list, and no box, since no module refused a search on a live session.
TEST_F(AttributeCertificatesPageTest, ARowWithoutASessionShowsAnEmptyList)
{
    buildWindow(AttributeCommandsOn);
    waitFilled();
    addAttributeCertificate("Roles", false);
    {
        const StandInControl::OwnCalls own;
        ASSERT_EQ(m_window->pkcsManager()->closeSession(m_window->currentSession()), 0u);
    }
    StandInControl::inject("C_OpenSession", CKR_DEVICE_MEMORY, 1000);
    m_window->selectTokenItem(rowOf(0));
    ASSERT_EQ(m_window->currentSession(), 0u);
    {
        ModalDriver driver;
        QStringList texts;
        driver.answerWith(noteText(&texts));
        m_window->onMenu_Token_ListTokenAttrCerts();
        EXPECT_EQ(capturedClasses(driver), QStringList());
        EXPECT_EQ(texts, QStringList());
    }
    StandInControl::inject("C_OpenSession", CKR_OK, 0);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(title(), "No Operational Token with Attributes Certificates");
    EXPECT_EQ(rows(), QStringList());
}

// A reader without a token: the first token present is listed, under the selected row's name; its
// session replaces the window's, which is closed.
TEST_F(AttributeCertificatesPageTest, AReaderWithoutATokenListsTheFirstPresentToken)
{
    buildWindow(AttributeCommandsOn);
    waitFilled();
    addAttributeCertificate("Roles", false);
    m_window->selectTokenItem(rowOf(2));
    m_window->onMenu_Token_ListTokenAttrCerts();
    EXPECT_EQ(rows(), QStringList{"Attribute Certificate|Roles|No"});
    EXPECT_EQ(title(), "Token '" + rowOf(2)->text(0) + "'");
    // The listing's session is the window's now, on the listed token.
    CK_SLOT_ID listed = 99;
    ASSERT_TRUE(windowSessionSlot(&listed));
    EXPECT_EQ(listed, 0u);

    // With no token anywhere, the page says so over an empty list.
    for (CK_SLOT_ID slot : {CK_SLOT_ID(0), CK_SLOT_ID(1)}) {
        const int before = slotEvents().size();
        removeToken(slot);
        ASSERT_TRUE(waitForEvent(before));
    }
    m_window->selectTokenItem(rowOf(2));
    m_window->onMenu_Token_ListTokenAttrCerts();
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(title(), "No Operational Token with Attributes Certificates");
}

// Import: log-in, the import dialog, the new row; the selected row stays selected.
TEST_F(AttributeCertificatesPageTest, ImportAddsTheAttributeCertificateAndKeepsTheSelection)
{
    buildWindow(AttributeCommandsOn);
    waitFilled();
    addAttributeCertificate("Roles", false);
    addAttributeCertificate("Zeta", false, QStringLiteral("ac-ietf.der"));
    m_window->onMenu_Token_ListTokenAttrCerts();
    ASSERT_EQ(rows().size(), 2);
    objects()->setCurrentItem(objects()->topLevelItem(1));
    const QString selected = objects()->currentItem()->text(1);

    ModalDriver driver;
    logInWith(driver, UserPin);
    driver.answerWith([](QDialog& dialog) {
        {
            ModalDriver chooser;
            const QString path = viewertest::acFixture(QStringLiteral("ac-service.der"));
            chooser.answerWith(ModalDriver::chooseFile(QFileInfo(path).absolutePath(), path));
            dialog.findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
        }
        ModalDriver wait;
        wait.awaitClose();
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return dialog.result();
    });
    press(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QWaitDialog", "QLoginDialog", "QImportCertificateDialog"}));
    EXPECT_EQ(statusLabel()->text(), "The Certificate is imported successfully.");
    EXPECT_EQ(rows().size(), 3) << rows().join(", ").toStdString();
    EXPECT_EQ(objects()->currentItem()->text(1), selected);
    EXPECT_EQ(page(), 1);
}

// Ctrl+I is the attribute certificates' import on their page and the digital IDs' import on the
// objects page: each page has one enabled shortcut of that key.
TEST_F(AttributeCertificatesPageTest, CtrlIImportsWhatThePageShows)
{
    openPage();
    ASSERT_EQ(logInOnTheWindowsSession(), 0u);
    const auto enabledCtrlI = [this] {
        int count = 0;
        for (const QShortcut* shortcut : m_window->findChildren<QShortcut*>()) {
            if (shortcut->isEnabled() && shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_I)) {
                ++count;
            }
        }
        return count;
    };
    EXPECT_EQ(enabledCtrlI(), 1);
    {
        ModalDriver driver;
        press(Qt::Key_I, Qt::ControlModifier);
        EXPECT_EQ(capturedClasses(driver), QStringList{"QImportCertificateDialog"});
    }
    m_window->onMenu_Token_ListTokenObjects();
    EXPECT_EQ(enabledCtrlI(), 1);
    {
        ModalDriver driver;
        press(Qt::Key_I, Qt::ControlModifier);
        // The objects page lists the objects again after the import, behind its wait dialog.
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QImportDigitalIDDialog", "QWaitDialog"}));
    }
}

// The details of the selected attribute certificate are Ctrl+D on this page, Ctrl+V on the objects
// page; each key does nothing on the other page.
TEST_F(AttributeCertificatesPageTest, ShowDetailsHasThePagesOwnKey)
{
    buildWindow(AttributeCommandsOn);
    waitFilled();
    addAttributeCertificate("Roles", false);
    struct Case
    {
        const char* page;
        std::function<void()> open;
        Qt::Key key;
        Qt::Key otherKey;
    };
    const Case cases[] = {
        {"attribute certificates", [this] { m_window->onMenu_Token_ListTokenAttrCerts(); }, Qt::Key_D, Qt::Key_V},
        {"objects", [this] { m_window->onMenu_Token_ListTokenObjects(); }, Qt::Key_V, Qt::Key_D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        c.open();
        // The attribute certificate, which both pages list.
        for (int index = 0; index < objects()->topLevelItemCount(); ++index) {
            if (objects()->topLevelItem(index)->text(1) == QLatin1String("Roles")) {
                objects()->setCurrentItem(objects()->topLevelItem(index));
            }
        }
        ASSERT_EQ(objects()->currentItem()->text(1), "Roles");
        {
            ModalDriver driver;
            press(c.otherKey, Qt::ControlModifier);
            EXPECT_TRUE(driver.captured().isEmpty()) << qPrintable(capturedClasses(driver).join(','));
        }
        ModalDriver driver;
        press(c.key, Qt::ControlModifier);
        EXPECT_EQ(capturedClasses(driver), QStringList{"QViewAttrCertificateDialog"});
    }
}

// The token taken out while its attribute certificates are shown takes the page with it.
TEST_F(AttributeCertificatesPageTest, ARemovedTokenTakesThePageAway)
{
    buildWindow(AttributeCommandsOn);
    waitFilled();
    addAttributeCertificate("Roles", false);
    m_window->onMenu_Token_ListTokenAttrCerts();
    ASSERT_EQ(rows().size(), 1);
    const int before = slotEvents().size();
    removeToken(0);
    ASSERT_TRUE(waitForEvent(before));
    EXPECT_EQ(page(), 0);
    EXPECT_FALSE(ids().contains(27));
    // The attribute certificates' commands are gone with their page.
    ModalDriver driver;
    press(Qt::Key_I, Qt::ControlModifier);
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(capturedClasses(driver).contains("QImportCertificateDialog"));
    EXPECT_FALSE(capturedClasses(driver).contains("QFileDialog"));
    // Listing again finds no token on the selected reader and none elsewhere but the blank one.
    m_window->onMenu_Token_ListTokenAttrCerts();
    EXPECT_TRUE(rows().isEmpty());
}

// The revocation outcome ends the check's wait dialog, and the window forgets it at once: a later
// relay for a wait dialog reaches nothing that is gone.
TEST_F(AttributeCertificatesPageTest, TheRevocationOutcomeEndsItsWaitDialog)
{
    buildWindow(AttributeCommandsOn);
    m_window->show();
    struct Case
    {
        bool revoked;
        const char* text;
    };
    for (const Case& c : {Case{true, "The certificate is revoked. Corvane error: <b>revoked</b> by the CA"},
                          Case{false, "The certificate is valid."}}) {
        SCOPED_TRACE(c.text);
        QPointer<QWaitDialog> wait = QWaitDialog::create(QStringLiteral("Checking"), m_window.get(), 1.0);
        m_window->setCurrentWaitDialog(wait);
        wait->show();
        ModalDriver driver;
        QStringList texts;
        driver.answerWith(noteText(&texts));
        m_window->isACRevoked(c.revoked, QStringLiteral("<b>revoked</b> by the CA"));
        EXPECT_EQ(texts, QStringList{QLatin1String(c.text)});
        EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(wait.isNull());
        m_window->closeWaitDialog();
        m_window->setMessageAppend(QStringLiteral("more"));
    }
    // The commands no menu offers do nothing.
    m_window->onMenu_ACertificate_Verify();
    m_window->onMenu_ACertificate_Synchronize();
}
