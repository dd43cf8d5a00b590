/*
 * Tests that the token dialogs make every module call off the GUI thread, and that destroying a
 * dialog during a module call returns without waiting for that call. TokenDialogThreadsTest adds a
 * lookup of the Demo User certificate and a place to keep a session a dialog hands to its caller.
 * Each test loops over a table of rows. Before each row it resets shared state (PIN tries, the
 * call log, log-in), so one row cannot affect the next. ModalDriver answers the nested modal
 * dialogs a row raises.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/ModalDriver.h"
#include "tests/support/StandInControl.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/FeaturesThread.h"
#include "token/PKCS11Features.h"
#include "token/SlotEventStatus.h"
#include "token/ThreadHandover.h"
#include "ui/token/QAuthTimeOut.h"
#include "ui/token/QChangeLoginDialog.h"
#include "ui/token/QEditLabelDialog.h"
#include "ui/token/QLoginDialog.h"
#include "ui/token/QManageLoginDialog.h"
#include "ui/token/QSelectTokenDialog.h"
#include "ui/token/QShowTokenInfoDialog.h"
#include "ui/token/QueryUnknown.h"

using namespace KeysteadTest;

namespace {

// The PIN the demo token accepts; WrongPin is one it refuses with the "PIN Incorrect" box.
const QString UserPin = QStringLiteral("123456");
const QString WrongPin = QStringLiteral("864209");

// Assumes the named button exists. The click runs synchronously, including any nested modal dialog
// that a queued driver answer handles.
void click(QDialog& dialog, const char* button)
{
    dialog.findChild<QPushButton*>(QLatin1String(button))->click();
}

class TokenDialogThreadsTest : public TokenSessionFixture
{
protected:
    // Returns the first certificate in the session whose CKA_LABEL bytes are exactly "Demo User".
    // If there is none, it records a failure and returns 0.
    CK_OBJECT_HANDLE demoUserCertificate()
    {
        QVector<CK_OBJECT_HANDLE> certificates;
        EXPECT_EQ(m_manager.findObjectsByClass(m_session, CKO_CERTIFICATE, false, &certificates), 0u);
        for (const CK_OBJECT_HANDLE certificate : certificates) {
            QVariant label;
            if (m_manager.getAttributeValue(m_session, certificate, CKA_LABEL, &label) == CKR_OK &&
                label.toByteArray() == "Demo User") {
                return certificate;
            }
        }
        ADD_FAILURE() << "no Demo User certificate";
        return 0;
    }

    // The session the selection handed to its caller, closed after the log is checked.
    CK_SESSION_HANDLE m_callersSession = 0;
    // Looked up again before every row, so the label row edits a handle found in the current
    // session.
    CK_OBJECT_HANDLE m_certificate = 0;
};

// Every module call of the token dialogs is card input and output: from their first reads through
// slot events, log-ins and the sessions they hand over or close, none runs on the GUI thread.
TEST_F(TokenDialogThreadsTest, NoModuleCallOfTheTokenDialogsRunsOnTheGuiThread)
{
    struct Row
    {
        const char* name;
        std::function<void()> use;
    };
    const Row rows[] = {
        {"log-in, refused then done",
         [this] {
             ModalDriver driver;
             QStringList boxes;
             recordBoxes(driver, &boxes);
             QLoginDialog dialog(&m_manager, m_session, &m_parent);
             ready(dialog);
             dialog.show();
             // An event on slot 1 must leave the dialog open but makes it read again off the GUI
             // thread, and the second ready() waits for that read.
             m_manager.notifySlotsChanged(1, SlotTokenPresent);
             ready(dialog);
             // The wrong PIN raises one message box, which recordBoxes keeps and rejects, leaving
             // the dialog open for the right PIN.
             typeInto(dialog.findChild<QLineEdit*>("PINEdit"), WrongPin);
             click(dialog, "okButton");
             typeInto(dialog.findChild<QLineEdit*>("PINEdit"), UserPin);
             click(dialog, "okButton");
             EXPECT_EQ(dialog.result(), 1);
             EXPECT_EQ(boxes, QStringList{QStringLiteral("Login failed. PIN Incorrect (0xa0).")});
         }},
        {"PIN/PUK choice, ended by its slot",
         [this] {
             // No driver is needed: the slot 0 event comes before exec(), which must then come
             // back Cancelled on its own.
             QManageLoginDialog dialog(&m_manager, &m_javaCard, 0, &m_parent);
             ready(dialog);
             m_manager.notifySlotsChanged(0, SlotTokenPresent);
             EXPECT_EQ(dialog.exec(), QManageLoginDialog::Cancelled);
         }},
        {"PIN change",
         [this] {
             ModalDriver driver;
             // All three fields hold the same PIN, so UserPin remains the PIN for later rows.
             QChangeLoginDialog dialog(&m_manager, 0, QChangeLoginDialog::ChangePinMode, &m_parent);
             ready(dialog);
             dialog.show();
             typeInto(dialog.findChild<QLineEdit*>("PINEdit"), UserPin);
             typeInto(dialog.findChild<QLineEdit*>("newPINEdit"), UserPin);
             typeInto(dialog.findChild<QLineEdit*>("confirmNewPINEdit"), UserPin);
             click(dialog, "okButton");
             EXPECT_EQ(dialog.result(), 1);
         }},
        {"token selection with log-in, session handed over",
         [this] {
             ModalDriver driver;
             logInWith(driver, UserPin);
             CK_SESSION_HANDLE callers = 0;
             {
                 // The dialog is scoped so it is destroyed before the handle is passed on. The
                 // loop closes that handle only after the thread log is taken.
                 QSelectTokenDialog dialog(&m_manager, false, true, &m_parent);
                 EXPECT_EQ(dialog.nReadyTokens(), 1);
                 dialog.show();
                 // A token inserted on slot 1 must leave the selection on slot 0.
                 m_manager.notifySlotsChanged(1, SlotTokenInserted);
                 EXPECT_EQ(dialog.getSelectedSlotID(), 0u);
                 click(dialog, "okButton");
                 EXPECT_EQ(dialog.result(), 1);
                 callers = dialog.getSelectedHSession();
                 EXPECT_NE(callers, 0u);
             }
             // The caller's session, closed by the test after the check.
             m_callersSession = callers;
         }},
        {"PIN time-out, written after a log-in",
         [this] {
             ModalDriver driver;
             logInWith(driver, UserPin);
             QAuthTimeOut dialog(&m_manager, m_session, &m_parent);
             ready(dialog);
             dialog.show();
             m_manager.notifySlotsChanged(1, SlotTokenPresent);
             ready(dialog);
             dialog.findChild<QCheckBox*>("checkBox")->setChecked(false);
             typeInto(dialog.findChild<QLineEdit*>("timeoutEdit"), QStringLiteral("300"));
             click(dialog, "okButton");
             EXPECT_EQ(dialog.result(), 1);
         }},
        {"token information, read again after a slot event",
         [this] {
             QShowTokenInfoDialog dialog(&m_manager, &m_javaCard, 0, &m_parent);
             // There is no ready() call here; the dialog counts as loaded once saveButton is
             // enabled.
             EXPECT_TRUE(waitUntil([&] { return dialog.findChild<QPushButton*>("saveButton")->isEnabled(); }));
             m_manager.notifySlotsChanged(1, SlotTokenPresent);
             EXPECT_FALSE(dialog.allInfoToText().isEmpty());
         }},
        {"card registration, the card read",
         [this] {
             // The callback supplies a fixed ATR and reports success. The row only waits until the
             // dialog's C_GetSlotInfo call appears in the count.
             QueryUnknown dialog(&m_manager, QStringLiteral("AABB"), 0, &m_parent,
                                 [](const QString&, QByteArray& atr) {
                                     atr = QByteArray::fromHex("3B8F80");
                                     return true;
                                 });
             EXPECT_TRUE(waitUntil([] { return StandInControl::callCount("C_GetSlotInfo") > 0; }));
         }},
        {"label",
         [this] {
             // worker is declared before dialog, so it is destroyed after it and the dialog never
             // outlives its worker.
             const auto worker =
                 std::make_unique<FeaturesThread>(std::make_unique<PKCS11Features>(&m_manager, nullptr));
             QEditLabelDialog dialog(worker->worker(), &m_manager, m_session, m_certificate, &m_parent);
             ready(dialog);
             dialog.show();
             m_manager.notifySlotsChanged(1, SlotTokenPresent);
             ready(dialog);
             EXPECT_EQ(dialog.findChild<QLineEdit*>("labelEdit")->text(), QStringLiteral("Demo User"));
             click(dialog, "cancelButton");
         }},
    };
    // The test body runs on the GUI thread, so any logged call carrying this thread id is a
    // failure.
    const long guiThread = StandInControl::currentThread();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Per-row reset: three tries left, a fresh certificate handle, and an empty call log that
        // records thread ids.
        setUserPin(3);
        m_certificate = demoUserCertificate();
        StandInControl::clearLog();
        StandInControl::logThreads(true);
        row.use();
        const std::string log = StandInControl::callLog();
        StandInControl::logThreads(false);
        // With no thread record at all, the next check would pass without testing anything, so a
        // row that made no module call fails here.
        EXPECT_NE(log.find(" thread="), std::string::npos) << "the dialog made no module call";
        EXPECT_EQ(StandInControl::callsOnThread(log, guiThread), std::vector<std::string>()) << log;
        // The close and the logout run after logThreads is turned off, so these GUI-thread calls
        // from the test body are not judged.
        if (m_callersSession != 0) {
            m_manager.closeSession(m_callersSession);
            m_callersSession = 0;
        }
        m_manager.logout(m_session);
    }
}

// A dialog closed while the token still works for it returns at once, as it would on a slow card:
// the call finishes on its own thread, its result is dropped, and a session the dialog opened is
// closed all the same.
TEST_F(TokenDialogThreadsTest, ADialogClosedMidCallReturnsAtOnce)
{
    struct Row
    {
        const char* name;
        // The module function the dialog's call is in when the dialog goes; by then that call has
        // started, or (false) it is the close the dialog's end makes.
        const char* held;
        bool startedBefore;
        std::function<std::unique_ptr<QDialog>()> open;
    };
    // For the first two rows the dialog starts its read on its own, and the held call is entered
    // before the dialog is destroyed.
    const Row rows[] = {
        {"token information, mid-read", "C_GetTokenInfo", true,
         [this] { return std::make_unique<QShowTokenInfoDialog>(&m_manager, &m_javaCard, 0, &m_parent); }},
        {"card registration, mid-read of the card", "C_GetSlotInfo", true,
         [this] {
             return std::make_unique<QueryUnknown>(&m_manager, QStringLiteral("AABB"), 0, &m_parent,
                                                   [](const QString&, QByteArray& atr) {
                                                       atr = QByteArray::fromHex("3B8F80");
                                                       return true;
                                                   });
         }},
        {"token selection, closing its log-in's session", "C_CloseSession", false,
         [this]() -> std::unique_ptr<QDialog> {
             ModalDriver driver;
             logInWith(driver, UserPin);
             auto dialog = std::make_unique<QSelectTokenDialog>(&m_manager, false, true, &m_parent);
             ready(*dialog);
             dialog->show();
             click(*dialog, "okButton");
             EXPECT_EQ(dialog->result(), 1);
             // Its log-in's session is the dialog's own to close, as nobody took the token over.
             return dialog;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StandInControl::clearLog();
        // The hold is set before the dialog exists, so the dialog's first call into that function
        // is caught.
        StandInControl::hold(row.held);
        std::unique_ptr<QDialog> dialog = row.open();
        // In the close row the held call only begins inside reset(), so nothing can be awaited
        // before it.
        if (row.startedBefore) {
            ASSERT_TRUE(StandInControl::awaitHeld(row.held));
        }
        // Destruction must return while the held call is still unfinished; the next check shows
        // that the module still has it.
        dialog.reset();
        // Gone while the module still has the call.
        EXPECT_TRUE(StandInControl::awaitHeld(row.held));
        StandInControl::release(row.held);
        // Joining every handed-over thread after the release lets the dropped call and any close
        // finish before the counts are compared.
        ThreadHandover::joinAll();
        // Equal open and close counts show that a session opened for the dialog was closed even
        // though the dialog was already gone.
        EXPECT_EQ(StandInControl::callCount("C_OpenSession"), StandInControl::callCount("C_CloseSession"))
            << StandInControl::callLog();
        m_manager.logout(m_session);
    }
}

} // namespace
