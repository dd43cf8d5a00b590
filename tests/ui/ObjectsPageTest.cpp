/*
 * Tests the main window's token objects page against the PKCS#11 module the fixture loads: the
 * order of rows and when private rows appear, failure messages, which object commands are enabled,
 * and the delete, rename, save, view, import and register commands. The ObjectsPageTest fixture
 * builds the window with every object command switched on, opens the page and finds rows by their
 * type and label columns. ModalDriver answers each modal dialog the commands open and reports the
 * class of every one it saw. Several tests call the module's function list directly to create or
 * change objects before the window lists them; where pkcs11-tool is available, the window is
 * destroyed and the tool lists or reads the token on its own.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/certificates/ViewerTestSupport.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "ui/QTWMenuWidget.h"
#include "vendorabi/VendorP11.h"

using KeysteadTest::MainWindowFixture;
using KeysteadTest::ModalDriver;
using KeysteadTest::logInWith;
using KeysteadTest::Pkcs11Tool;
using KeysteadTest::TempDir;

namespace {

// The user PIN as a QString, typed into the log-in dialogs the tests answer.
const QString UserPin = QString::fromLatin1(SoftHsmFixture::userPin());
// One "name=on" line per object command; buildWindow prefixes the [Actions] header, so the command
// list the tests check is set by this text and not by defaults.
const QString ObjectCommandsOn = QStringLiteral("ShowPrivateObjectsAction=on\nImportDigitalIDAction=on\n"
                                                "ImportCertificateAction=on\nDeleteObjectAction=on\n"
                                                "EditLabelAction=on\nShowCertificateDetailsAction=on\n"
                                                "SaveObjectAction=on\nRegisterCertificateWinAction=on\n");

class ObjectsPageTest : public MainWindowFixture
{
protected:
    // The demo token's objects page, as the list command opens it.
    void openObjects()
    {
        buildWindow();
        waitFilled();
        m_window->onMenu_Token_ListTokenObjects();
    }

    // The fixture's window with every object command on.
    void buildWindow()
    {
        MainWindowFixture::buildWindow(QStringLiteral("[Actions]\n") + ObjectCommandsOn);
    }

    // Looked up by object name on every call, so it always finds the tree of the window m_window
    // holds at that moment, even after a test rebuilds the window.
    QTreeWidget* objects() const { return m_window->findChild<QTreeWidget*>(QStringLiteral("objectsTreeWidget")); }

    // "type|label|private" of each row, top to bottom.
    QStringList rows() const
    {
        // Joins columns 0, 1 and 2 with '|', e.g. "Certificate|Demo User|No"; tests compare whole
        // lists, so row order counts.
        QStringList texts;
        for (int index = 0; index < objects()->topLevelItemCount(); ++index) {
            const QTreeWidgetItem* row = objects()->topLevelItem(index);
            texts << row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
        }
        return texts;
    }

    QTreeWidgetItem* rowLabelled(const QString& type, const QString& label) const
    {
        // Column 0 is matched by prefix because key rows carry a size, e.g. "Public Key" matches
        // "Public Key (2048 bits)"; the label must match exactly. The first match wins and nullptr
        // means no row.
        for (int index = 0; index < objects()->topLevelItemCount(); ++index) {
            QTreeWidgetItem* row = objects()->topLevelItem(index);
            if (row->text(0).startsWith(type) && row->text(1) == label) {
                return row;
            }
        }
        return nullptr;
    }

    void select(const QString& type, const QString& label)
    {
        QTreeWidgetItem* row = rowLabelled(type, label);
        // An ASSERT in a void helper returns only from select on failure, not from the test; the
        // message names the missing type and label.
        ASSERT_NE(row, nullptr) << qPrintable(type + QLatin1Char(' ') + label);
        objects()->setCurrentItem(row);
    }

    // The rows of the demo token's certificates in the order the module finds them, each followed
    // by its keys.
    QStringList certificateRows(bool withPrivate) const
    {
        // Builds the expected rows from the module's own search instead of a fixed list, so the
        // order matches whatever order findObjectsByClass returns. Only "Demo User" gets key rows
        // after it: its public key always, its private key only when withPrivate; the CA
        // certificate gets none.
        const StandInControl::OwnCalls own;
        QPKCSManager* manager = m_window->pkcsManager();
        QVector<CK_OBJECT_HANDLE> handles;
        // EXPECT rather than ASSERT because googletest's ASSERT macros cannot be used in a
        // function that returns a value; 0u is the manager's success code.
        EXPECT_EQ(manager->findObjectsByClass(m_window->currentSession(), CKO_CERTIFICATE, true, &handles), 0u);
        QStringList texts;
        for (CK_OBJECT_HANDLE handle : handles) {
            QVariant label;
            EXPECT_EQ(manager->getAttributeValue(m_window->currentSession(), handle, CKA_LABEL, &label), 0u);
            texts << QStringLiteral("Certificate|%1|No").arg(QString::fromUtf8(label.toByteArray()));
            if (label.toByteArray() == "Demo User") {
                if (withPrivate) {
                    texts << QStringLiteral("Private Key (2048 bits)|Demo User|Yes");
                }
                texts << QStringLiteral("Public Key (2048 bits)|Demo User|No");
            }
        }
        return texts;
    }

    // Through the module the window loaded, on the window's session: a key pair without a
    // certificate ("Lone Key") and a data object ("Note"). Leaves the session logged out.
    void addLoneKeyPairAndDataObject()
    {
        const StandInControl::OwnCalls own;
        CK_FUNCTION_LIST_PTR p11 = nullptr;
        // The module's function list is fetched by symbol name, and the objects are made with raw
        // PKCS#11 calls instead of through the window's manager.
        ASSERT_EQ(StandInControl::function<CK_RV (*)(CK_FUNCTION_LIST_PTR*)>("C_GetFunctionList")(&p11), CKR_OK);
        const CK_SESSION_HANDLE session = m_window->currentSession();
        // A private key can only be created after a user log-in; the session is logged out again
        // at the end so the window finds it as it was.
        ASSERT_EQ(p11->C_Login(session, CKU_USER, (CK_UTF8CHAR_PTR)SoftHsmFixture::userPin(), 6), CKR_OK);
        CK_BBOOL yes = CK_TRUE;
        CK_BBOOL no = CK_FALSE;
        // The 1024-bit size is what gives the "(1024 bits)" rows; the label length 8 is "Lone Key"
        // without its terminator.
        CK_ULONG bits = 1024;
        CK_BYTE id[] = {0x09};
        char label[] = "Lone Key";
        CK_ATTRIBUTE publicTemplate[] = {{CKA_TOKEN, &yes, 1},
                                         {CKA_MODULUS_BITS, &bits, sizeof bits},
                                         {CKA_ID, id, 1},
                                         {CKA_LABEL, label, 8}};
        // Only the private key has CKA_PRIVATE set, so it is listed only after a log-in, while the
        // public key and "Note" appear at once.
        CK_ATTRIBUTE privateTemplate[] = {
            {CKA_TOKEN, &yes, 1}, {CKA_PRIVATE, &yes, 1}, {CKA_ID, id, 1}, {CKA_LABEL, label, 8}};
        CK_MECHANISM mechanism = {CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
        CK_OBJECT_HANDLE publicKey = 0;
        CK_OBJECT_HANDLE privateKey = 0;
        ASSERT_EQ(p11->C_GenerateKeyPair(session, &mechanism, publicTemplate, 4, privateTemplate, 4, &publicKey,
                                         &privateKey),
                  CKR_OK);
        CK_OBJECT_CLASS dataClass = CKO_DATA;
        char noteLabel[] = "Note";
        char value[] = "hello";
        // CKA_TOKEN makes the objects persist on the token beyond the session; lengths 4 and 5 are
        // "Note" and "hello" without terminators.
        CK_ATTRIBUTE dataTemplate[] = {{CKA_CLASS, &dataClass, sizeof dataClass},
                                       {CKA_TOKEN, &yes, 1},
                                       {CKA_PRIVATE, &no, 1},
                                       {CKA_LABEL, noteLabel, 4},
                                       {CKA_VALUE, value, 5}};
        CK_OBJECT_HANDLE data = 0;
        ASSERT_EQ(p11->C_CreateObject(session, dataTemplate, 5, &data), CKR_OK);
        ASSERT_EQ(p11->C_Logout(session), CKR_OK);
    }
};

QImage iconImage(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    // Renders the icon into a 24x12 image in the given mode, so a row's icon and a freshly loaded
    // file, being separate QIcon objects, can be compared pixel by pixel.
    return icon.pixmap(24, 12, mode).toImage();
}

QImage themeImage(const QString& name)
{
    // The reference image: the named file loaded through getThemePath and rendered the same way as
    // a row's icon.
    return iconImage(QIcon(getThemePath(name)));
}

} // namespace

TEST_F(ObjectsPageTest, ListsKeysAfterTheirCertificateAndPrivateObjectsOnlyAfterLogIn)
{
    buildWindow();
    waitFilled();
    // The extra objects exist before the page opens, so the first listing already has to place
    // them.
    addLoneKeyPairAndDataObject();
    m_window->onMenu_Token_ListTokenObjects();
    // Page 1 is the objects page; page 0, reached later when the token goes, is the token list.
    ASSERT_EQ(page(), 1);
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("mainAreaLabel"))->text(), "Token 'Demo Token' Objects");
    EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("currentMenuLabel"))->text(), "Token Objects");
    EXPECT_TRUE(m_window->findChild<QRadioButton*>(QStringLiteral("objectRadioButton"))->isChecked());
    // Certificates in the module's order, each with its key; then the other public keys and the
    // data objects.
    const QStringList publicRows =
        certificateRows(false) + QStringList{"Public Key (1024 bits)|Lone Key|No", "Data Object|Note|No"};
    EXPECT_EQ(rows(), publicRows);
    // The first row is selected; the menu lists the object commands in their order.
    EXPECT_EQ(objects()->currentItem(), objects()->topLevelItem(0));
    QList<int> ids;
    for (const auto& item : menuItems()) {
        ids << item.first;
    }
    // Eight command ids in menu order; the tests below show 19 shows private objects, 20 and 21
    // import, 22 deletes, 24 shows details and 26 registers.
    EXPECT_EQ(ids, (QList<int>{19, 20, 21, 22, 23, 24, 25, 26}));

    // A cancelled log-in leaves the list as it was.
    {
        ModalDriver driver;
        // The log-in dialog is dismissed instead of answered, so the command must stop without
        // listing again.
        driver.dismiss();
        m_window->onMenu_Object_ShowPrivateObjects();
        EXPECT_EQ(capturedClasses(driver), QStringList{"QLoginDialog"});
        EXPECT_EQ(rows(), publicRows);
        // Command 19 stays enabled because the private objects are still hidden.
        EXPECT_TRUE(menuItem(19)->flags().testFlag(Qt::ItemIsEnabled));
    }

    select("Certificate", "keystead Demo CA");
    ModalDriver driver;
    logInWith(driver, UserPin);
    // Ctrl+P reaches the same show-private command as the menu, now with the PIN typed in.
    press(Qt::Key_P, Qt::ControlModifier);
    // The PIN's check ends before the log-in dialog it runs in; the listing runs behind a wait
    // dialog of its own.
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QWaitDialog", "QLoginDialog", "QWaitDialog"}));
    // The private key right after its certificate, the lone one last.
    const QStringList privateRows = certificateRows(true) + QStringList{"Public Key (1024 bits)|Lone Key|No",
                                                                        "Data Object|Note|No",
                                                                        "Private Key (1024 bits)|Lone Key|Yes"};
    EXPECT_EQ(rows(), privateRows);
    // The selection stays on the same object; shown private objects need no second log-in.
    EXPECT_EQ(objects()->currentItem()->text(1), "keystead Demo CA");
    // Once private objects are shown, command 19 is disabled.
    EXPECT_FALSE(menuItem(19)->flags().testFlag(Qt::ItemIsEnabled));

    struct Icon
    {
        const char* type;
        const char* label;
        const char* file;
    };
    // A certificate's own keys and lone keys use different icon files; each is checked in Normal
    // and in Selected mode, the selected file named by inserting "_selected" before ".png".
    for (const Icon& icon : {Icon{"Certificate", "Demo User", "icons/icon_object_certificate.png"},
                             Icon{"Private Key", "Demo User", "icons/icon_certificate_private_key.png"},
                             Icon{"Public Key", "Demo User", "icons/icon_certificate_public_key.png"},
                             Icon{"Public Key", "Lone Key", "icons/icon_object_public_key.png"},
                             Icon{"Data Object", "Note", "icons/icon_object_other.png"},
                             Icon{"Private Key", "Lone Key", "icons/icon_object_private_key.png"}}) {
        SCOPED_TRACE(icon.file);
        const QTreeWidgetItem* row = rowLabelled(QLatin1String(icon.type), QLatin1String(icon.label));
        ASSERT_NE(row, nullptr);
        const QIcon shown = row->icon(0);
        EXPECT_EQ(iconImage(shown), themeImage(icon.file));
        QString selected = QLatin1String(icon.file);
        selected.replace(QStringLiteral(".png"), QStringLiteral("_selected.png"));
        EXPECT_EQ(iconImage(shown, QIcon::Selected), themeImage(selected));
    }

    // The token taken out takes the page with it; put back, it is listed afresh, public only.
    int before = slotEvents().size();
    removeToken(0);
    ASSERT_TRUE(waitForEvent(before));
    EXPECT_EQ(page(), 0);
    before = slotEvents().size();
    insertToken(0, "Demo Token");
    ASSERT_TRUE(waitForEvent(before));
    waitFilled();
    m_window->selectTokenItem(rowOf(0));
    m_window->onMenu_Token_ListTokenObjects();
    // After the token comes back only the public rows appear, so no private rows survive the
    // removal.
    EXPECT_EQ(rows(), publicRows);

    // An independent client sees the same objects with the same private flags.
    const QString why = Pkcs11Tool::unavailable();
    // Without pkcs11-tool the rest is skipped; the checks made so far still count.
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    destroyWindow();
    bool ok = false;
    const QString listing =
        Pkcs11Tool::run({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"}, &ok);
    ASSERT_TRUE(ok) << listing.toStdString();
    for (const char* label : {"Demo User", "keystead Demo CA", "Lone Key", "Note"}) {
        // The label may be printed quoted or not, and must end its line, so "Demo User" does not
        // match some longer label.
        const QRegularExpression line(
            QStringLiteral("label:\\s+'?%1'?\\s*\\n").arg(QRegularExpression::escape(QLatin1String(label))));
        EXPECT_TRUE(listing.contains(line)) << label << "\n" << listing.toStdString();
    }
    // With --login the tool sees private objects too: Demo User's and Lone Key's private and
    // public keys, the two certificates and the one data object.
    EXPECT_EQ(listing.count(QStringLiteral("Private Key Object")), 2) << listing.toStdString();
    EXPECT_EQ(listing.count(QStringLiteral("Public Key Object")), 2) << listing.toStdString();
    EXPECT_EQ(listing.count(QStringLiteral("Certificate Object")), 2) << listing.toStdString();
    EXPECT_EQ(listing.count(QStringLiteral("Data object")), 1) << listing.toStdString();
}

// The objects are listed off the GUI thread behind a wait dialog; a search or a read that fails
// is said, with the module's code, over the rows that could be read.
TEST_F(ObjectsPageTest, AFailedListingSaysSoWithTheModulesCode)
{
    buildWindow();
    waitFilled();
    {
        ModalDriver driver;
        QStringList texts;
        // The wait dialog's message is recorded, then waitOut lets the dialog run until the work
        // behind it ends.
        driver.answerWith([&texts](QDialog& wait) {
            texts << wait.findChild<QLabel*>(QStringLiteral("waitMessage"))->text();
            return KeysteadTest::waitOut(wait);
        });
        StandInControl::clearLog();
        // Threads are logged only around the listing; the module's calls must include attribute
        // reads, and none of them may be on the calling thread.
        StandInControl::logThreads(true);
        m_window->onMenu_Token_ListTokenObjects();
        const std::string log = StandInControl::callLog();
        StandInControl::logThreads(false);
        EXPECT_EQ(capturedClasses(driver), QStringList{"QWaitDialog"});
        EXPECT_EQ(texts, QStringList{"Token objects are being listed."});
        EXPECT_NE(log.find("C_GetAttributeValue"), std::string::npos) << log;
        EXPECT_EQ(StandInControl::callsOnThread(log, StandInControl::currentThread()), std::vector<std::string>())
            << log;
    }
    const QStringList whole = rows();
    // The full public listing, kept to check that a listing with no failure brings every row back.
    ASSERT_EQ(whole, certificateRows(false));

    struct Case
    {
        const char* name;
        const char* function;
        CK_RV rv;
        int count;
        const char* text;
        QStringList rows;
    };
    // The count given to inject: with 1 only the certificates' search fails, so the public key's
    // search still succeeds and its row stays; with 1000 every attribute read fails and no row is
    // left. The message shows the rv in hex: CKR_DEVICE_ERROR is 0x30 and CKR_DEVICE_REMOVED is
    // 0x32.
    const Case cases[] = {
        {"the certificates' search cannot start", "C_FindObjectsInit", CKR_DEVICE_ERROR, 1,
         "Listing the token's objects failed (0x30).", {"Public Key (2048 bits)|Demo User|No"}},
        {"no object can be read", "C_GetAttributeValue", CKR_DEVICE_REMOVED, 1000,
         "Listing the token's objects failed (0x32).", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        QStringList texts;
        driver.awaitClose();
        driver.answerWith(noteText(&texts));
        StandInControl::inject(c.function, c.rv, c.count);
        // showObjects lists the already open page again without going through the menu command.
        m_window->showObjects();
        // Reset with CKR_OK and count 0 before the checks, so no failure reaches the next case or
        // the final listing.
        StandInControl::inject(c.function, CKR_OK, 0);
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QWaitDialog", "QMessageDialog"}));
        EXPECT_EQ(texts, QStringList{QLatin1String(c.text)});
        EXPECT_EQ(rows(), c.rows);
    }
    // Read again, the token is whole.
    m_window->showObjects();
    EXPECT_EQ(rows(), whole);
}

// A token row whose session could not be opened (the blank token's, or one the module refused) has
// nothing to list: the page shows its title over an empty list, and no box, since no module refused
// a search on a live session.
TEST_F(ObjectsPageTest, ARowWithoutASessionShowsAnEmptyList)
{
    struct Case
    {
        const char* name;
        CK_SLOT_ID slot;
        bool refuseSessions;
        const char* title;
    };
    const Case cases[] = {
        {"the blank token", 1, false, "Token 'Blank Token' Objects"},
        {"a token the module opens no session on", 0, true, "Token 'Demo Token' Objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildWindow();
        waitFilled();
        // The window's session is closed and every session open is made to fail, so the selection
        // below cannot open a new one and the row ends with session 0.
        if (c.refuseSessions) {
            {
                const StandInControl::OwnCalls own;
                ASSERT_EQ(m_window->pkcsManager()->closeSession(m_window->currentSession()), 0u);
            }
            // 1000 is enough failures to cover every open the selection can try.
            StandInControl::inject("C_OpenSession", CKR_DEVICE_MEMORY, 1000);
        }
        m_window->selectTokenItem(rowOf(c.slot));
        // Both cases must reach a row with session 0 before the list command runs.
        ASSERT_EQ(m_window->currentSession(), 0u);
        {
            ModalDriver driver;
            driver.awaitClose();
            QStringList texts;
            driver.answerWith(noteText(&texts));
            m_window->onMenu_Token_ListTokenObjects();
            // Only the wait dialog appears and noteText records nothing, so no message box was
            // shown.
            EXPECT_EQ(capturedClasses(driver), QStringList{"QWaitDialog"});
            EXPECT_EQ(texts, QStringList());
        }
        // Cleared before the checks and destroyWindow, so the next case's window opens sessions
        // normally.
        StandInControl::inject("C_OpenSession", CKR_OK, 0);
        EXPECT_EQ(page(), 1);
        EXPECT_EQ(m_window->findChild<QLabel*>(QStringLiteral("mainAreaLabel"))->text(), c.title);
        EXPECT_EQ(rows(), QStringList());
        // Each case builds its own window, so the one built here is destroyed at the end of each
        // iteration.
        destroyWindow();
    }
}

TEST_F(ObjectsPageTest, TheObjectCommandsAreEnabledByObjectKindAndTokenState)
{
    buildWindow();
    waitFilled();
    addLoneKeyPairAndDataObject();
    // The session is logged in before listing, so ShowPrivateObjects can add the private rows.
    ASSERT_EQ(logInOnTheWindowsSession(), 0u);
    m_window->onMenu_Token_ListTokenObjects();
    m_window->onMenu_Object_ShowPrivateObjects();
    struct Case
    {
        const char* type;
        const char* label;
        QList<int> enabled;
    };
    // Certificates enable 20 to 26, keys 20 to 23, the data object only the two imports; 19 is in
    // no list because private objects are already shown.
    const Case cases[] = {
        {"Certificate", "Demo User", {20, 21, 22, 23, 24, 25, 26}},
        {"Private Key", "Demo User", {20, 21, 22, 23}},
        {"Public Key", "Lone Key", {20, 21, 22, 23}},
        // The token's own records cannot be deleted or renamed here.
        {"Data Object", "Note", {20, 21}},
    };
    // Keeps the ids of items whose second member is true, in menu order.
    const auto enabledIds = [this] {
        QList<int> ids;
        for (const auto& item : menuItems()) {
            if (item.second) {
                ids << item.first;
            }
        }
        return ids;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        select(QLatin1String(c.type), QLatin1String(c.label));
        EXPECT_EQ(enabledIds(), c.enabled);
    }
    // A locked user PIN leaves the commands that need it disabled.
    setPinState(0, vendorp11::CKAID_USER_PIN, 0, true);
    const int before = slotEvents().size();
    postEvent(0);
    ASSERT_TRUE(waitForEvent(before));
    waitFilled();
    m_window->onMenu_Token_ListTokenObjects();
    select("Certificate", "Demo User");
    // With the user PIN locked, a certificate keeps only commands 24 and 25.
    EXPECT_EQ(enabledIds(), (QList<int>{24, 25}));
}

TEST_F(ObjectsPageTest, DeleteAsksLogsInAndRemovesTheObject)
{
    openObjects();
    select("Certificate", "keystead Demo CA");
    const QStringList before = rows();
    {
        // No: the list is built again and keeps the selection.
        ModalDriver driver;
        QStringList texts;
        // Answered "No"; the question text is compared whole, exactly as the box shows it.
        driver.answerWith(noteText(&texts, "No"));
        // The Delete key reaches the delete command through its shortcut.
        press(Qt::Key_Delete, Qt::NoModifier);
        EXPECT_EQ(texts, QStringList{"Are you sure you want to delete the object with the label 'keystead Demo CA'"});
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(objects()->currentItem()->text(1), "keystead Demo CA");
    }
    {
        // Yes, then a refused log-in: nothing changes and no wait dialog runs.
        ModalDriver driver;
        // "Yes" answers the confirmation, then the log-in dialog is dismissed.
        driver.clickButton("Yes");
        driver.dismiss();
        m_window->onMenu_Object_DeleteObject();
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QMessageDialog", "QLoginDialog"}));
        EXPECT_EQ(rows(), before);
    }
    ModalDriver driver;
    driver.clickButton("Yes");
    logInWith(driver, UserPin);
    // Command 22 is delete through the menu; this time the PIN is typed in.
    click(22);
    // The deletion's wait dialog, then the listing's.
    EXPECT_EQ(capturedClasses(driver),
              (QStringList{"QMessageDialog", "QWaitDialog", "QLoginDialog", "QWaitDialog", "QWaitDialog"}));
    // Only the CA certificate is gone; the selection falls back to the first row since the
    // selected object no longer exists.
    EXPECT_EQ(rows(), (QStringList{"Certificate|Demo User|No", "Public Key (2048 bits)|Demo User|No"}));
    EXPECT_EQ(objects()->currentItem(), objects()->topLevelItem(0));

    const QString why = Pkcs11Tool::unavailable();
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    destroyWindow();
    bool ok = false;
    // Listed without --login: the certificates are public, so the tool sees them without a PIN.
    const QString listing = Pkcs11Tool::run({"--slot", "0", "--list-objects", "--type", "cert"}, &ok);
    ASSERT_TRUE(ok) << listing.toStdString();
    EXPECT_FALSE(listing.contains(QStringLiteral("keystead Demo CA"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Demo User"))) << listing.toStdString();
}

TEST_F(ObjectsPageTest, EditLabelRenamesTheObjectAndKeepsItSelected)
{
    openObjects();
    select("Certificate", "keystead Demo CA");
    ModalDriver driver;
    // The first answer types the new label and clicks OK; the write runs behind a nested wait
    // dialog that the second answer, waitOut, handles. It returns the code the dialog finished
    // with, or -1 if it had not finished.
    driver.answerWith([](QDialog& dialog) {
        KeysteadTest::typeInto(dialog.findChild<QLineEdit*>(QStringLiteral("labelEdit")), QStringLiteral("Root CA"));
        QSignalSpy finished(&dialog, &QDialog::finished);
        // The write runs behind the dialog's own wait dialog, answered below.
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return finished.isEmpty() ? -1 : finished.constLast().at(0).toInt();
    });
    driver.answerWith(&KeysteadTest::waitOut);
    // F2 reaches the edit-label command through its shortcut.
    press(Qt::Key_F2, Qt::NoModifier);
    // Recorded as each ends: the wait dialog inside the label dialog first, then the listing's.
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QWaitDialog", "QEditLabelDialog", "QWaitDialog"}));
    // certificateRows reads labels afresh, so the renamed certificate must stay in its place under
    // its new label.
    EXPECT_EQ(rows(), certificateRows(false));
    EXPECT_EQ(rowLabelled(QStringLiteral("Certificate"), QStringLiteral("keystead Demo CA")), nullptr);
    EXPECT_EQ(objects()->currentItem()->text(1), "Root CA");
    EXPECT_EQ(statusLabel()->text().toStdString(), "Object label is changed successfully.");
}

TEST_F(ObjectsPageTest, SaveWritesTheEncodingOfTheChosenFilter)
{
    openObjects();
    select("Certificate", "Demo User");
    TempDir dir;
    struct Case
    {
        const char* name;
        const char* filter;
        bool hideType; // the module answers CKR_ATTRIBUTE_TYPE_INVALID for the certificate type
        bool pem;
    };
    const Case cases[] = {
        {"user.cer", "Certificate File (*.cer)", false, false},
        {"user-pem.cer", "Certificate File (*.pem)", false, true},
        {"typeless.cer", "Certificate File (*.cer)", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        const QString filter = QLatin1String(c.filter);
        const bool hideType = c.hideType;
        // chooseFile yields an answer that picks the named file in dir.
        const auto choose = ModalDriver::chooseFile(dir.path(), QLatin1String(c.name));
        driver.answerWith([filter, hideType, choose](QDialog& dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            EXPECT_NE(chooser, nullptr);
            if (chooser == nullptr) {
                return 0;
            }
            // The label is proposed as the name.
            EXPECT_EQ(chooser->selectedFiles().value(0).section(QLatin1Char('/'), -1), "Demo User");
            // The filter picked before the file decides the encoding: *.pem writes PEM text, *.cer
            // writes DER bytes.
            chooser->selectNameFilter(filter);
            if (hideType) {
                // The next attribute read is the certificate type's.
                StandInControl::inject("C_GetAttributeValue", CKR_ATTRIBUTE_TYPE_INVALID, 1);
            }
            return choose(dialog);
        });
        QStringList texts;
        driver.answerWith(noteText(&texts));
        press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QFileDialog", "QWaitDialog"}));
        EXPECT_EQ(texts, QStringList{"Object is being saved."});
        const QByteArray written = TempDir::readFile(dir.path() + QLatin1Char('/') + QLatin1String(c.name));
        ASSERT_FALSE(written.isEmpty());
        // PEM output begins with the BEGIN line and DER output does not.
        EXPECT_EQ(written.startsWith("-----BEGIN CERTIFICATE-----"), c.pem);
        // No extension added.
        EXPECT_FALSE(QFile::exists(dir.path() + QLatin1Char('/') + QLatin1String(c.name) + ".pem"));
        if (!c.pem) {
            // The reference is demo-user.pem in the folder of the SIMP11_CONFIG file; stripping
            // its armour and newlines leaves base64 whose decoding is the DER the save must have
            // written.
            QFile pem(QFileInfo(qEnvironmentVariable("SIMP11_CONFIG")).path() + QStringLiteral("/demo-user.pem"));
            ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
            const QByteArray base64 = pem.readAll()
                                          .replace("-----BEGIN CERTIFICATE-----", "")
                                          .replace("-----END CERTIFICATE-----", "")
                                          .replace("\n", "");
            EXPECT_EQ(written, QByteArray::fromBase64(base64));
        }
    }

    // The value pkcs11-tool reads is what was saved.
    const QString why = Pkcs11Tool::unavailable();
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    destroyWindow();
    const QString read = dir.path() + QStringLiteral("/tool.der");
    bool ok = false;
    const QString output = Pkcs11Tool::run(
        {"--slot", "0", "--read-object", "--type", "cert", "--id", "01", "--output-file", read}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    EXPECT_EQ(TempDir::readFile(read), TempDir::readFile(dir.path() + QStringLiteral("/user.cer")));
}

// A name typed without an extension is saved with the chosen filter's, so that Import Certificate's
// chooser, which shows certificate files by their extension, finds the file.
TEST_F(ObjectsPageTest, ANameWithoutExtensionIsSavedWithTheChosenFiltersExtension)
{
    openObjects();
    select("Certificate", "Demo User");
    TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"Certificate File (*.pem)", "typed.pem"},
        {"Certificate File (*.cer)", "typed.cer"},
    };
    for (const auto& [filter, expected] : cases) {
        SCOPED_TRACE(filter);
        // Both possible outputs are removed first, so the folder listing shows only this case's
        // file.
        QFile::remove(dir.filePath(QStringLiteral("typed.pem")));
        QFile::remove(dir.filePath(QStringLiteral("typed.cer")));
        ModalDriver driver;
        const auto choose = ModalDriver::chooseFile(dir.path(), QStringLiteral("typed"));
        const QString chosen = QLatin1String(filter);
        driver.answerWith([chosen, choose](QDialog& dialog) {
            qobject_cast<QFileDialog*>(&dialog)->selectNameFilter(chosen);
            return choose(dialog);
        });
        QStringList texts;
        driver.answerWith(noteText(&texts));
        press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(capturedClasses(driver), (QStringList{"QFileDialog", "QWaitDialog"}));
        // What Import Certificate's chooser shows of the folder.
        EXPECT_EQ(QDir(dir.path()).entryList({"*.pem", "*.cer", "*.crt", "*.p7b", "*.der"}, QDir::Files),
                  QStringList{QLatin1String(expected)});
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("typed"))));
        // The content follows the filter: PEM text in typed.pem, DER in typed.cer.
        EXPECT_EQ(TempDir::readFile(dir.filePath(QLatin1String(expected)))
                      .startsWith("-----BEGIN CERTIFICATE-----"),
                  QLatin1String(expected).endsWith(QLatin1String(".pem")));
    }
}

// The label comes from the token: proposed as a file name it never leaves the last used folder.
TEST_F(ObjectsPageTest, ASavedObjectsLabelNeverBecomesAPath)
{
    openObjects();
    select("Certificate", "Demo User");
    CK_FUNCTION_LIST_PTR p11 = nullptr;
    ASSERT_EQ(StandInControl::function<CK_RV (*)(CK_FUNCTION_LIST_PTR*)>("C_GetFunctionList")(&p11), CKR_OK);
    // A label holding parent and folder separators; 6 is its length without the terminator.
    char label[] = "../x/y";
    CK_ATTRIBUTE attribute = {CKA_LABEL, label, 6};
    const CK_SESSION_HANDLE session = m_window->currentSession();
    {
        const StandInControl::OwnCalls own;
        // The row's UserRole data is the object's handle, so the label is changed on the token
        // behind the window's back.
        ASSERT_EQ(p11->C_SetAttributeValue(session, objects()->currentItem()->data(0, Qt::UserRole).toUInt(),
                                           &attribute, 1),
                  CKR_OK);
    }
    TempDir dir;
    // lastUsedFolder is global, so it is saved and restored, making the proposal start in dir
    // without leaking into later tests.
    const QString savedFolder = lastUsedFolder;
    lastUsedFolder = dir.path();
    ModalDriver driver;
    QString proposed;
    driver.answerWith([&proposed](QDialog& dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(&dialog);
        proposed = chooser != nullptr ? chooser->selectedFiles().value(0) : QString();
        // Rejected so nothing is written; only the proposed path is checked.
        dialog.reject();
        return dialog.result();
    });
    m_window->onMenu_Object_SaveObject();
    lastUsedFolder = savedFolder;
    // Each '/' becomes '_', so "../x/y" is proposed as ".._x_y" inside dir rather than a path
    // leading out of it.
    EXPECT_EQ(proposed.toStdString(), (dir.path() + QStringLiteral("/.._x_y")).toStdString());
}

TEST_F(ObjectsPageTest, ShowDetailsAndADoubleClickOpenTheCertificateViewer)
{
    openObjects();
    // Shown and exposed so the mouse events reach the tree's viewport at real item positions.
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    ModalDriver driver;
    select("Certificate", "Demo User");
    // Command 24 is Show Details.
    click(24);
    select("Public Key", "Demo User");
    const QRect area = objects()->visualItemRect(objects()->currentItem());
    QTest::mouseDClick(objects()->viewport(), Qt::LeftButton, {}, area.center());
    select("Certificate", "keystead Demo CA");
    const QRect caArea = objects()->visualItemRect(objects()->currentItem());
    QTest::mouseClick(objects()->viewport(), Qt::LeftButton, {}, caArea.center());
    // Two viewers in all: one from command 24 on Demo User and one from the double click on the
    // CA; the key row's double click adds none.
    QTest::mouseDClick(objects()->viewport(), Qt::LeftButton, {}, caArea.center());
    // The key row opens nothing.
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QViewCertificateDialog", "QViewCertificateDialog"}));
}

TEST_F(ObjectsPageTest, TheImportCommandsOpenTheirDialogsByClickAndShortcut)
{
    openObjects();
    select("Certificate", "Demo User");
    struct Case
    {
        int id;
        Qt::Key key;
        const char* dialog;
    };
    const Case cases[] = {{20, Qt::Key_I, "QImportDigitalIDDialog"}, {21, Qt::Key_C, "QImportCertificateDialog"}};
    // Logged in already: the commands go straight to their dialogs.
    ASSERT_EQ(logInOnTheWindowsSession(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        ModalDriver driver;
        // The click and the Ctrl shortcut each open the dialog once, and each close is followed by
        // a listing.
        click(c.id);
        press(c.key, Qt::ControlModifier);
        // Each import lists the objects again, behind the listing's wait dialog.
        EXPECT_EQ(capturedClasses(driver), (QStringList{c.dialog, "QWaitDialog", c.dialog, "QWaitDialog"}));
    }
}

// The imports log in first, as every command that needs the PIN does: a locked token sends the
// window back to the token list without an import dialog.
TEST_F(ObjectsPageTest, TheImportsLogInFirst)
{
    openObjects();
    for (const int id : {20, 21}) {
        SCOPED_TRACE(id);
        const char* dialog = id == 20 ? "QImportDigitalIDDialog" : "QImportCertificateDialog";
        {
            ModalDriver driver;
            // Types the PIN when asked to log in; any other dialog first is rejected, so the class
            // list shows the failure instead of the test waiting on an open dialog.
            driver.answerWith([](QDialog& first) {
                if (QString::fromLatin1(first.metaObject()->className()) != QLatin1String("QLoginDialog")) {
                    // Not asked to log in: the import dialog came at once.
                    first.reject();
                    return first.result();
                }
                KeysteadTest::typeInto(first.findChild<QLineEdit*>(QStringLiteral("PINEdit")), UserPin);
                first.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                return first.result();
            });
            driver.awaitClose();
            click(id);
            // The PIN check's wait dialog, the log-in dialog, the import dialog, then the
            // listing's wait dialog.
            EXPECT_EQ(capturedClasses(driver), (QStringList{"QWaitDialog", "QLoginDialog", dialog, "QWaitDialog"}));
        }
        // Logged out after each command, so the next import has to log in again.
        ASSERT_EQ(logOutOfTheWindowsSession(), 0u);
    }
    // With the PIN locked, each import shows only the log-in dialog and sends the window back to
    // the token list, page 0.
    setPinState(0, vendorp11::CKAID_USER_PIN, 0, true);
    for (const int id : {20, 21}) {
        SCOPED_TRACE(id);
        // The page is listed again each time because the previous command left page 0.
        m_window->onMenu_Token_ListTokenObjects();
        ASSERT_EQ(page(), 1);
        ModalDriver driver;
        if (id == 20) {
            m_window->onMenu_Object_ImportDigitalID();
        } else {
            m_window->onMenu_Object_ImportCertificateOrCertificateChain();
        }
        EXPECT_EQ(capturedClasses(driver), QStringList{"QLoginDialog"});
        EXPECT_EQ(page(), 0);
    }
}

// A digital ID whose key the token holds already stores its certificate and renames the key, and
// is still reported as not imported: the list shows what the token holds after it.
TEST_F(ObjectsPageTest, AFailedDigitalIdImportStillRebuildsTheList)
{
    TempDir dir;
    // Runs openssl in dir with its output merged; true only if it finishes within 120 seconds with
    // exit code 0.
    const auto openssl = [&dir](const QStringList& arguments) {
        QProcess tool;
        tool.setWorkingDirectory(dir.path());
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("openssl"), arguments);
        return tool.waitForFinished(120000) && tool.exitCode() == 0;
    };
    // One RSA key shared by two self-signed certificates, "First Holder" and "Second Holder", each
    // packed with it into a PKCS#12 file with password "pw".
    ASSERT_TRUE(
        openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "own.key"}));
    for (const char* name : {"First", "Second"}) {
        const QString file = QString::fromLatin1(name).toLower();
        ASSERT_TRUE(
            openssl({"req", "-new", "-x509", "-key", "own.key", "-days", "30", "-subj",
                     QStringLiteral("/CN=%1 Holder").arg(QLatin1String(name)), "-out", file + ".pem"}));
        ASSERT_TRUE(openssl({"pkcs12", "-export", "-in", file + ".pem", "-inkey", "own.key", "-passout",
                             "pass:pw", "-out", file + ".p12"}));
    }
    openObjects();
    ASSERT_EQ(logInOnTheWindowsSession(), 0u);
    // The key goes on the token with a first certificate, which is then taken off again.
    QDigitalID first;
    ASSERT_EQ(first.open(dir.filePath("first.p12"), QStringLiteral("pw")), 0u);
    {
        const CK_SESSION_HANDLE session = m_window->currentSession();
        const StandInControl::OwnCalls own;
        // Puts the key and the first certificate on the token; the certificate is then found by
        // its digest and destroyed, leaving the key without one.
        ASSERT_EQ(m_window->pkcsManager()->importDigitalID(session, &first, QString(), false), 0u);
        QCertificate firstCertificate = first.certificate();
        CK_OBJECT_HANDLE stored = 0;
        ASSERT_EQ(m_window->pkcsManager()->findCertificateObject(firstCertificate.digest(1), session, &stored,
                                                                 CKO_CERTIFICATE),
                  0u);
        ASSERT_EQ(m_window->pkcsManager()->destroyObject(session, stored), 0u);
    }
    m_window->showObjects();
    // The label joins subject and issuer; a self-signed certificate repeats the same name twice.
    ASSERT_EQ(rowLabelled("Certificate", "Second Holder - Second Holder"), nullptr);

    ModalDriver driver;
    // Nested drivers: one answers the file chooser fileButton opens, another records the outcome
    // box's text after OK.
    driver.answerWith([&dir](QDialog& dialog) {
        {
            ModalDriver chooser;
            chooser.answerWith(ModalDriver::chooseFile(dir.path(), QStringLiteral("second.p12")));
            dialog.findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
        }
        dialog.findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("pw"));
        ModalDriver wait;
        QStringList texts;
        wait.awaitClose();
        wait.answerWith(noteText(&texts));
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        // Only the first 60 characters are compared; the message goes on after them.
        EXPECT_EQ(texts.value(0).left(60),
                  QStringLiteral("Failed to import the Digital ID. Private Key already exist, "));
        return dialog.result();
    });
    click(20);
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QImportDigitalIDDialog", "QWaitDialog"}));
    // Though the import reported failure, the page is still shown and the list, built again, has
    // the second certificate.
    EXPECT_EQ(page(), 1);
    EXPECT_NE(rowLabelled("Certificate", "Second Holder - Second Holder"), nullptr)
        << qPrintable(rows().join('\n'));
}

// A certificate imported again is refused as already on the token, and takes the names of the
// import (the label made of its subject and issuer): the page shows the token's new label at once.
TEST_F(ObjectsPageTest, ACertificateImportedAgainShowsItsNewLabelAtOnce)
{
    openObjects();
    ASSERT_EQ(logInOnTheWindowsSession(), 0u);
    TempDir dir;
    {
        const StandInControl::OwnCalls own;
        QTreeWidgetItem* row = rowLabelled(QStringLiteral("Certificate"), QStringLiteral("Demo User"));
        ASSERT_NE(row, nullptr);
        QVariant value;
        // The token's own certificate is written to user.cer, so the import offers a certificate
        // the token already holds.
        ASSERT_EQ(m_window->pkcsManager()->getAttributeValue(m_window->currentSession(),
                                                             row->data(0, Qt::UserRole).toUInt(), CKA_VALUE,
                                                             &value),
                  0u);
        QFile file(dir.filePath(QStringLiteral("user.cer")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(value.toByteArray());
        // Registered in the personal store, the Digital IDs page lists it with its token's label.
        ASSERT_EQ(setCertificateInMyStore(value.toByteArray(), QString()), 0u);
    }
    // Switches to the Digital IDs page, collects column 3 of the rows whose column 0 is "Demo
    // User", then lists the objects page again so the tree lookups keep working.
    const auto digitalIdLabels = [this] {
        m_window->on_digitalIDsRadioButton_clicked();
        const auto* list = m_window->findChild<QTreeWidget*>(QStringLiteral("digitalIDsTreeWidget"));
        QStringList labels;
        for (int index = 0; index < list->topLevelItemCount(); ++index) {
            if (list->topLevelItem(index)->text(0) == QLatin1String("Demo User")) {
                labels << list->topLevelItem(index)->text(3);
            }
        }
        m_window->onMenu_Token_ListTokenObjects();
        return labels;
    };
    EXPECT_EQ(digitalIdLabels(), QStringList{"Demo User"});

    ModalDriver driver;
    QStringList texts;
    driver.answerWith([&dir, &texts](QDialog& dialog) {
        {
            ModalDriver chooser;
            chooser.answerWith(ModalDriver::chooseFile(dir.path(), QStringLiteral("user.cer")));
            dialog.findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
        }
        ModalDriver wait;
        wait.awaitClose();
        wait.answerWith(noteText(&texts));
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return dialog.result();
    });
    click(21);
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QImportCertificateDialog", "QWaitDialog"}));
    // The import is refused; only the start of the message is compared.
    EXPECT_TRUE(texts.value(0).startsWith(
        QStringLiteral("Failed to import the Certificate. Certificate already exist (0x80001005).")))
        << texts.value(0).toStdString();
    // The certificate row already carries the label made of subject and issuer, without another
    // listing by the test.
    EXPECT_NE(rowLabelled(QStringLiteral("Certificate"), QStringLiteral("Demo User - keystead Demo CA")), nullptr)
        << qPrintable(rows().join('\n'));
    QStringList cached;
    // The manager's certificate cache holds the new label too, as the Digital IDs page does below.
    for (const auto& record : m_window->pkcsManager()->cachedCertificates()) {
        cached << record->label;
    }
    EXPECT_TRUE(cached.contains(QStringLiteral("Demo User - keystead Demo CA"))) << qPrintable(cached.join('\n'));
    EXPECT_EQ(digitalIdLabels(), QStringList{"Demo User - keystead Demo CA"});
}

// A token changed while the file is chosen takes the page away, and the object chosen before is
// not saved: its handle may name another object by then.
TEST_F(ObjectsPageTest, SaveStopsWhenTheTokenChangedWhileTheFileWasChosen)
{
    openObjects();
    select("Certificate", "Demo User");
    TempDir dir;
    ModalDriver driver;
    const auto choose = ModalDriver::chooseFile(dir.path(), QStringLiteral("user.cer"));
    // While the file dialog is open a slot event is posted and awaited, so the token changes
    // between choosing the object and the save.
    driver.answerWith([this, choose](QDialog& dialog) {
        const int before = slotEvents().size();
        postEvent(0);
        EXPECT_TRUE(waitForEvent(before));
        return choose(dialog);
    });
    press(Qt::Key_S, Qt::ControlModifier);
    // A save queued to the worker would have written the file by its next turn.
    ASSERT_TRUE(KeysteadTest::waitForQueueOf(m_window->worker()));
    EXPECT_EQ(capturedClasses(driver), QStringList{"QFileDialog"});
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("user.cer"))));
    // Page 0: the token change took the window back to the token list.
    EXPECT_EQ(page(), 0);
}

TEST_F(ObjectsPageTest, ShowDetailsOpensTheAttributeCertificateViewerOnAnAttributeCertificateRow)
{
    openObjects();
    QFile file(viewertest::acFixture(QStringLiteral("ac-roles.der")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray value = file.readAll();
    CK_FUNCTION_LIST_PTR p11 = nullptr;
    ASSERT_EQ(StandInControl::function<CK_RV (*)(CK_FUNCTION_LIST_PTR*)>("C_GetFunctionList")(&p11), CKR_OK);
    const CK_SESSION_HANDLE session = m_window->currentSession();
    // Held in a unique_ptr so the guard can be released before the window lists the token.
    auto own = std::make_unique<StandInControl::OwnCalls>();
    ASSERT_EQ(p11->C_Login(session, CKU_USER, (CK_UTF8CHAR_PTR)SoftHsmFixture::userPin(), 6), CKR_OK);
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    // An X.509 attribute certificate, the kind this row must be shown as.
    CK_CERTIFICATE_TYPE type = CKC_X_509_ATTR_CERT;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    char label[] = "Roles";
    QByteArray owner("\x30\x00", 2);
    CK_ATTRIBUTE attributes[] = {{CKA_CLASS, &certificateClass, sizeof certificateClass},
                                 {CKA_CERTIFICATE_TYPE, &type, sizeof type},
                                 {CKA_TOKEN, &yes, 1},
                                 {CKA_PRIVATE, &no, 1},
                                 {CKA_LABEL, label, 5},
                                 {CKA_OWNER, owner.data(), static_cast<CK_ULONG>(owner.size())},
                                 {CKA_VALUE, value.data(), static_cast<CK_ULONG>(value.size())}};
    CK_OBJECT_HANDLE object = 0;
    ASSERT_EQ(p11->C_CreateObject(session, attributes, 7, &object), CKR_OK);
    ASSERT_EQ(p11->C_Logout(session), CKR_OK);
    // Released before the listing, so the window's own calls run without the guard.
    own.reset();
    m_window->onMenu_Token_ListTokenObjects();
    select("Attribute Certificate", "Roles");
    ModalDriver driver;
    click(24);
    // An attribute certificate row opens the attribute certificate viewer, not the X.509 one.
    EXPECT_EQ(capturedClasses(driver), (QStringList{"QViewAttrCertificateDialog"}));
}

TEST_F(ObjectsPageTest, RegisterAsksThenNeedsTheCertificatesPrivateKey)
{
    openObjects();
    ASSERT_EQ(logInOnTheWindowsSession(), 0u);
    // The key container the token names for each certificate.
    const auto setContainer = [this](const char* label, const QByteArray& container) {
        const QTreeWidgetItem* row = rowLabelled(QStringLiteral("Certificate"), QLatin1String(label));
        ASSERT_NE(row, nullptr);
        // Sets CKA_KEY_CONTAINER on the row's object through the module's simp11_set_object_attr;
        // 0 means it was set.
        const auto set = StandInControl::function<int (*)(CK_OBJECT_HANDLE, CK_ATTRIBUTE_TYPE, const void*, size_t)>(
            "simp11_set_object_attr");
        ASSERT_EQ(set(row->data(0, Qt::UserRole).toUInt(), vendorp11::CKA_KEY_CONTAINER, container.constData(),
                      static_cast<size_t>(container.size())),
                  0);
    };
    setContainer("keystead Demo CA", "ca-container");
    setContainer("Demo User", "user-container");
    select("Certificate", "keystead Demo CA");
    {
        ModalDriver driver;
        QStringList texts;
        // Two answers per command: "Yes" for the confirmation, then the outcome box's text.
        driver.answerWith(noteText(&texts, "Yes"));
        driver.answerWith(noteText(&texts));
        click(26);
        // The CA has no private key on the token, so the registration stops with that message
        // after the confirmation.
        EXPECT_EQ(texts.join('|'), (QStringList{"The certificate 'keystead Demo CA' will be registered in Windows.\n\n"
                                      "Do you really want to register the certificate in Windows?",
                                      "Certificate 'keystead Demo CA' was not registered in Windows.\n"
                                      "It was not possible to find the private key of the certificate."}.join('|')));
    }
    select("Certificate", "Demo User");
    ModalDriver driver;
    QStringList texts;
    driver.answerWith(noteText(&texts, "Yes"));
    driver.answerWith(noteText(&texts));
    press(Qt::Key_R, Qt::ControlModifier);
    // Only the confirmation box appears for Demo User; its success is shown in the status label
    // instead.
    EXPECT_EQ(texts.size(), 1) << qPrintable(texts.join('|'));
    EXPECT_EQ(statusLabel()->text(), "The certificate 'Demo User' was registered in Windows successfully.");
}
