#include "ui/enrolment/QSelectDigitalIDDialog.h"

#include "crypto/QSystemCertificate.h"
#include "token/SlotEventStatus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/StandInControl.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/ThreadHandover.h"

namespace {

QStringList entries(QSelectDigitalIDDialog& dialog)
{
    // As the dialog is shown: with the store list it reads before.
    dialog.awaitPreparation();
    QStringList texts;
    auto* box = dialog.findChild<QComboBox*>("digitalIDsComboBox");
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
    }
    return texts;
}

using KeysteadTest::okEnabled;

class SelectDigitalIDTest : public KeysteadTest::TokenSessionFixture
{
protected:
    // The token chooser before this dialog logs in: private keys are seen only then.
    CK_SESSION_HANDLE loggedIn()
    {
        EXPECT_EQ(m_manager.login(m_session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin())), 0u);
        return m_session;
    }

    // The token list has been read (OK is disabled while it is being read).
    static bool listed(QSelectDigitalIDDialog& dialog, int count)
    {
        return KeysteadTest::waitUntil(
            [&] { return dialog.nDigitalIDs() == count && okEnabled(dialog) == (count > 0); });
    }
};

} // namespace

// The demo token's user certificate has its key and is listed with its handle; the CA certificate
// without a key is left out and logged by its label's size and digest. A slot event reads the token again: once it is gone the
// list is empty and only Cancel is left.
TEST_F(SelectDigitalIDTest, TokenListFollowsTheToken)
{
    QSelectDigitalIDDialog dialog(&m_manager, loggedIn(), QStringLiteral("HW_KEYSTORE"), &m_parent);
    ASSERT_TRUE(listed(dialog, 1)) << logText().toStdString();
    EXPECT_EQ(entries(dialog), QStringList{QStringLiteral("Demo User")});
    const CK_OBJECT_HANDLE chosen = dialog.getSelectedCertificateHandle();
    QVariant label;
    ASSERT_EQ(m_manager.getAttributeValue(m_session, chosen, CKA_LABEL, &label), 0u);
    EXPECT_EQ(label.toByteArray(), QByteArray("Demo User"));
    EXPECT_TRUE(dialog.getSelectedSystemCertificate().isNull());
    // A label names its holder: the log has its size and digest only.
    EXPECT_TRUE(logText().contains(QRegularExpression(QStringLiteral(
        "WARN\\].*The certificate \"16 bytes, SHA-256 [0-9a-f]{16}\" is not a digital ID"))))
        << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("keystead Demo CA")));

    KeysteadTest::removeDemoToken();
    m_manager.notifySlotsChanged(0, SlotTokenRemoved);
    EXPECT_TRUE(listed(dialog, 0));
    dialog.findChild<QPushButton*>("cancelButton")->click();
    EXPECT_EQ(dialog.result(), 0);
}

// The chooser closed while it still reads the token returns at once; the read finishes on its own
// thread, and the session it reads on can only be closed once the read is over.
TEST_F(SelectDigitalIDTest, ClosedMidReadItReturnsAtOnceAndTheSessionClosesAfterTheRead)
{
    StandInControl::hold("C_FindObjectsInit");
    auto dialog = std::make_unique<QSelectDigitalIDDialog>(&m_manager, loggedIn(), QStringLiteral("HW_KEYSTORE"),
                                                           &m_parent);
    ASSERT_TRUE(StandInControl::awaitHeld("C_FindObjectsInit"));
    dialog.reset();
    EXPECT_TRUE(StandInControl::awaitHeld("C_FindObjectsInit"));

    StandInControl::clearLog();
    ThreadHandover::run([this] { m_manager.closeSession(m_session); });
    StandInControl::release("C_FindObjectsInit");
    ThreadHandover::joinAll();
    const std::string log = StandInControl::callLog();
    const size_t closed = log.find("C_CloseSession");
    ASSERT_NE(closed, std::string::npos) << log;
    EXPECT_LT(log.rfind("C_FindObjectsFinal", closed), closed) << log;
    EXPECT_EQ(log.find("C_GetAttributeValue", closed), std::string::npos) << log;
    m_session = CK_INVALID_HANDLE;
}

// Every read of the token, the first and those after slot events, runs off the GUI thread.
TEST_F(SelectDigitalIDTest, TheTokenIsReadOffTheGuiThread)
{
    const CK_SESSION_HANDLE session = loggedIn();
    StandInControl::watchTheGuiThread();
    QSelectDigitalIDDialog dialog(&m_manager, session, QStringLiteral("HW_KEYSTORE"), &m_parent);
    ASSERT_TRUE(listed(dialog, 1));
    m_manager.notifySlotsChanged(1, SlotTokenInserted);
    ASSERT_TRUE(listed(dialog, 1));
    EXPECT_GT(StandInControl::callCount("C_FindObjectsInit"), 1);
    StandInControl::expectNoCallOnTheGuiThread();
}

// A token that shows no key for its certificates offers nothing: OK stays disabled.
// The list of digital IDs opens at its box over the window, also when the window system reported
// the dialog's place wrongly (openbox at times reports 0,0 for it, and the list then opened near the
// screen's corner).
TEST_F(SelectDigitalIDTest, TheListOpensAtItsBox)
{
    m_parent.setGeometry(150, 100, 800, 600);
    m_parent.show();
    const CK_SESSION_HANDLE session = loggedIn();
    for (const bool misreported : {false, true}) {
        SCOPED_TRACE(misreported ? "place reported as 0,0" : "place reported as it is");
        QSelectDigitalIDDialog dialog(&m_manager, session, QStringLiteral("HW_KEYSTORE"), &m_parent);
        dialog.show();
        ASSERT_TRUE(listed(dialog, 1));
        if (misreported) {
            dialog.move(0, 0);
            QApplication::processEvents();
        }
        auto* box = dialog.findChild<QComboBox*>("digitalIDsComboBox");
        box->showPopup();
        const QWidget* list = box->view()->window();
        ASSERT_TRUE(list->isVisible());
        // Where the box is on the screen: the dialog lies over the window, whose place is known.
        const QPoint boxOnScreen = m_parent.mapToGlobal(box->mapTo(&dialog, QPoint()));
        EXPECT_LE((list->geometry().topLeft() - boxOnScreen).manhattanLength(), box->height())
            << list->geometry().x() << "," << list->geometry().y() << " for a box at " << boxOnScreen.x() << ","
            << boxOnScreen.y();
        box->hidePopup();
    }
}

TEST_F(SelectDigitalIDTest, TokenWithoutDigitalIDs)
{
    QSelectDigitalIDDialog dialog(&m_manager, m_session, QStringLiteral("HW_KEYSTORE"), &m_parent);
    ASSERT_TRUE(listed(dialog, 0));
    EXPECT_EQ(dialog.getSelectedCertificateHandle(), 0u);
}

// The store list offers the certificates that have a key, by their common names (two of them
// joined); the chosen record stays the caller's after the dialog is gone, and slot events leave the
// list alone.
TEST_F(SelectDigitalIDTest, StoreListOffersCertificatesWithAKey)
{
    storetest::StoreRoot root;
    {
        QSelectDigitalIDDialog none(&m_manager, 0, QStringLiteral("SW_KEYSTORE"), &m_parent);
        EXPECT_EQ(none.nDigitalIDs(), 0);
        EXPECT_FALSE(okEnabled(none));
        EXPECT_TRUE(none.getSelectedSystemCertificate().isNull());
    }
    root.putCertificate(false, "MY", "leaf", "renewal", "", 24, 2);
    root.putKey("renewal", "", 24, "leaf.key", false);
    root.putCertificate(false, "MY", "other");
    root.putCertificate(false, "MY", "name-twocn", "two-names", "", 24, 2);
    root.putKey("two-names", "", 24, "other.key", false);

    QSharedPointer<QSystemCertificate> chosen;
    QString chosenName;
    {
        QSelectDigitalIDDialog dialog(&m_manager, 0, QStringLiteral("SW_KEYSTORE"), &m_parent);
        // The stores are read off the GUI thread, before the dialog is shown.
        EXPECT_TRUE(dialog.isPreparing());
        QStringList listed = entries(dialog);
        listed.sort();
        EXPECT_EQ(listed,
                  (QStringList{QStringLiteral("Alice Store"), QStringLiteral("Ana Dois / Bia Dois")}));
        EXPECT_TRUE(okEnabled(dialog));
        m_manager.notifySlotsChanged(0, SlotTokenRemoved);
        EXPECT_EQ(dialog.nDigitalIDs(), 2);
        EXPECT_EQ(dialog.getSelectedCertificateHandle(), 0u);
        chosen = dialog.getSelectedSystemCertificate();
        chosenName = entries(dialog).first();
        dialog.findChild<QPushButton*>("okButton")->click();
        EXPECT_EQ(dialog.result(), 1);
    }
    ASSERT_FALSE(chosen.isNull());
    EXPECT_EQ(chosen->certificate->subjectCommonName(), chosenName);
    EXPECT_TRUE(chosen->hasCapiPrivateKey);
}

// A certificate whose label cannot be read is reported in its own error box and left out; the
// other certificates are still listed.
TEST_F(SelectDigitalIDTest, UnreadableLabelIsReportedAndSkipped)
{
    const CK_SESSION_HANDLE session = loggedIn();
    QVector<CK_OBJECT_HANDLE> certificates;
    ASSERT_EQ(m_manager.findObjectsByClass(session, CKO_CERTIFICATE, false, &certificates), 0u);
    ASSERT_EQ(certificates.size(), 2);
    QVariant first;
    ASSERT_EQ(m_manager.getAttributeValue(session, certificates.first(), CKA_LABEL, &first), 0u);
    const QStringList expected =
        first.toByteArray() == "Demo User" ? QStringList() : QStringList{QStringLiteral("Demo User")};

    KeysteadTest::ModalDriver driver;
    QStringList boxes;
    KeysteadTest::recordBoxes(driver, &boxes, 1);
    StandInControl::inject("C_GetAttributeValue", CKR_DEVICE_ERROR, 1);
    QSelectDigitalIDDialog dialog(&m_manager, session, QStringLiteral("HW_KEYSTORE"), &m_parent);
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return driver.captured().size() == 1; }));
    EXPECT_TRUE(listed(dialog, expected.size()));
    EXPECT_EQ(entries(dialog), expected);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("It was not possible get a Digital ID (0x30).")});
}
