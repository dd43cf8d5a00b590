/*
 * Helpers for token dialog tests. Free functions queue answers for modal dialogs on a ModalDriver,
 * read widget state by object name, run a dialog's exec() briefly and drive the module's test
 * controls. TokenSessionFixture adds an open session on slot 0 to TokenDialogFixture's setup. A
 * ModalDriver takes queued answers in order, so logInWith's two answers must meet the log-in
 * dialog first and then its checking wait. setPinLimits rebuilds the manager and opens a new
 * session into m_session, and loadConfigurationWith reloads the configuration the fixture loaded.
 */
#include "tests/ui/token/TokenDialogFixture.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <dlfcn.h>

#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/Logger.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "token/SlotEventStatus.h"
#include "ui/framework/QBaseDialog.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QWaitDialog.h"
#include "vendorabi/VendorP11.h"

namespace KeysteadTest {

namespace {

} // namespace

// Always returns 0, and the dialog's own result is not read. A dialog still open after 30 seconds
// is recorded as a test failure, and the function still returns.
int waitOut(QDialog& wait)
{
    // A driver never shows the dialog: the operation's end closes it.
    EXPECT_TRUE(ModalDriver::waitClosed(wait, 30000));
    return 0;
}

// Queues count answers, one for each modal dialog expected. When it is called, each answer checks
// whether it faces a wait dialog or a box. texts is captured by pointer, so it must outlive the
// driver's use of these answers.
void recordBoxes(ModalDriver& driver, QStringList* texts, int count)
{
    for (int i = 0; i < count; ++i) {
        driver.answerWith([texts](QDialog& box) {
            if (qobject_cast<QWaitDialog*>(&box) != nullptr) {
                return waitOut(box);
            }
            // Precondition: every box that is not a wait dialog has a QTextEdit named "message".
            texts->append(box.findChild<QTextEdit*>("message")->toPlainText());
            // Rejecting sets QDialog::Rejected, which is then returned as the answer.
            box.reject();
            return box.result();
        });
    }
}

void awaitWait(ModalDriver& driver)
{
    driver.answerWith(&waitOut);
}

// A hidden dialogAlarmFrame yields an empty string even if warningLabel still holds old text, so a
// stale label never counts as a shown warning.
QString warning(QWidget& dialog)
{
    if (dialog.findChild<QFrame*>("dialogAlarmFrame")->isHidden()) {
        return {};
    }
    return dialog.findChild<QLabel*>("warningLabel")->text();
}

bool okEnabled(QWidget& dialog)
{
    return dialog.findChild<QPushButton*>("okButton")->isEnabled();
}

// Compares the label's laid-out height with the height its text needs at its current width. A
// needed height of 0 would pass trivially, so it is flagged. Example: at width 200 needing 48
// pixels, it passes only when the label is visible and at least 48 tall.
bool showsWholeText(QWidget& dialog, const char* label)
{
    const auto* shown = dialog.findChild<QLabel*>(QLatin1String(label));
    const int needed = shown->heightForWidth(shown->width());
    EXPECT_GT(needed, 0) << label;
    return shown->isVisible() && shown->height() >= needed;
}

// A failed cast ends only this helper, not the calling test, because this is an ASSERT in a void
// function. After the wait, the dialog must be prepared or ended.
void ready(QDialog& dialog)
{
    auto* base = qobject_cast<QBaseDialog*>(&dialog);
    ASSERT_NE(base, nullptr);
    base->awaitPreparation();
    EXPECT_FALSE(base->isPreparing() && !base->hasEnded());
}

// The zero-delay single-shot timer fires only once exec()'s own event loop runs, so shown records
// visibility inside exec(). result is 5 when done(5) ends the dialog, and otherwise whatever
// exec() returned.
BriefRun execBriefly(QDialog& dialog)
{
    BriefRun run;
    ready(dialog);
    // Gone when this returns, so a dialog that never runs leaves no end behind.
    QTimer end;
    end.setSingleShot(true);
    // The lambda captures run and dialog by reference. That is sound because the timer, and with
    // it the connection, is destroyed before this function returns.
    QObject::connect(&end, &QTimer::timeout, &dialog, [&] {
        run.shown = dialog.isVisible();
        dialog.done(5);
    });
    end.start(0);
    run.result = dialog.exec();
    return run;
}

// Queues two answers in order. The log-in dialog gets the PIN and an OK click, and then the PIN
// check's wait dialog is left to close on its own.
void logInWith(ModalDriver& driver, const QString& pin)
{
    driver.answerWith([pin](QDialog& login) {
        EXPECT_STREQ(login.metaObject()->className(), "QLoginDialog");
        typeInto(login.findChild<QLineEdit*>("PINEdit"), pin);
        login.findChild<QPushButton*>("okButton")->click();
        return login.result();
    });
    // The PIN is checked behind a wait of its own, which the OK above runs (and which ends first).
    driver.answerWith([](QDialog& wait) {
        const auto* checking = qobject_cast<QWaitDialog*>(&wait);
        EXPECT_NE(checking, nullptr);
        if (checking != nullptr) {
            EXPECT_EQ(checking->message(), QStringLiteral("The PIN is being checked."));
        }
        return waitOut(wait);
    });
}

void typeInto(QLineEdit* field, const QString& text)
{
    // Clearing first makes the sent text replace the old text instead of being added to it.
    field->clear();
    if (text.isEmpty()) {
        // Emptied as a user does it, so that the field reports the edit.
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("x"), Qt::NoModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        return;
    }
    // The whole string goes as the text of a single key event with no key code.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
}

void TokenSessionFixture::SetUp()
{
    TokenDialogFixture::SetUp();
    openSession();
}

void TokenSessionFixture::openSession()
{
    // A nonzero return stops the calling test; on success the handle lands in m_session.
    ASSERT_EQ(m_manager.openSession(0, &m_session), 0u);
}

void TokenSessionFixture::loadConfigurationWith(const QString& extraLines)
{
    // Freeing first ensures nothing from the previous load survives into the new one.
    freeConfiguration();
    m_installation.writeConfiguration(extraLines);
    QString text;
    ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
}

void TokenSessionFixture::setPinLimits(int minimum, int maximum)
{
    // Finalizing ends all sessions and makes the next initialize read the file again. The limits
    // go right after the "[module]" header. Example: (4, 8) gives "[module]\nminPinLen =
    // 4\nmaxPinLen = 8". Without that header, replace changes nothing.
    m_manager.finalize();
    const QString config = qEnvironmentVariable("SIMP11_CONFIG");
    QByteArray text = TempDir::readFile(config);
    text.replace(
        "[module]",
        QStringLiteral("[module]\nminPinLen = %1\nmaxPinLen = %2").arg(minimum).arg(maximum).toUtf8());
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    startManager();
    openSession();
}

void TokenSessionFixture::expectSessionSlotEventsEndIt(const std::function<std::unique_ptr<QDialog>()>& open)
{
    struct Row
    {
        const char* name;
        bool removeToken;
        CK_ULONG eventSlot;
        bool ends;
    };
    // The session lies on slot 0, which is a slot like any other.
    const Row rows[] = {
        {"own slot", false, 0, true},
        {"another slot", false, 1, false},
        {"a third slot", false, 2, false},
        {"session lost with its token", true, 1, true},
    };
    // Each row uses a fresh dialog. ends says whether exactly one finished signal with result 0
    // must follow the event.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<QDialog> dialog = open();
        ready(*dialog);
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        dialog->show();
        // In the last row the event is on slot 1, yet the dialog must still end because its
        // session's token is gone.
        if (row.removeToken) {
            removeDemoToken();
        }
        m_manager.notifySlotsChanged(row.eventSlot, SlotTokenPresent);
        // The session's slot is asked off the GUI thread.
        ready(*dialog);
        // An ASSERT here stops at the first failing row. A size of 0 means the event left the
        // dialog open.
        ASSERT_EQ(finished.size(), row.ends ? 1 : 0);
        if (row.ends) {
            EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
        }
    }
}

CK_STATE TokenSessionFixture::sessionState()
{
    return sessionState(m_session);
}

CK_STATE TokenSessionFixture::sessionState(CK_SESSION_HANDLE session)
{
    // info starts zeroed, so a failed call returns state 0 alongside the recorded failure.
    CK_SESSION_INFO info = {};
    EXPECT_EQ(m_manager.getSessionInfo(session, &info), 0u);
    return info.state;
}

void setCredential(CK_SLOT_ID slot, CK_ULONG authId, CK_ULONG tries, int locked, int toBeChanged,
                   CK_ULONG maxTries)
{
    using SetPinState = int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int);
    // The function is found by name. maxTries is passed before locked and toBeChanged, unlike this
    // function's own parameter order.
    ASSERT_EQ(StandInControl::function<SetPinState>("simp11_set_pin_state")(slot, authId, tries, maxTries,
                                                                            locked, toBeChanged),
              0);
}

void setUserPin(CK_ULONG tries, int locked, int toBeChanged)
{
    // Slot 0's user PIN, with the default maxTries of 3.
    setCredential(0, vendorp11::CKAID_USER_PIN, tries, locked, toBeChanged);
}

void removeToken(CK_SLOT_ID slot)
{
    ASSERT_EQ(StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(slot), 0);
}

void insertToken(CK_SLOT_ID slot)
{
    using Insert = int (*)(CK_SLOT_ID, const char*);
    ASSERT_EQ(StandInControl::function<Insert>("simp11_insert_token")(slot, nullptr), 0);
}

void removeDemoToken()
{
    removeToken(0);
}

void setJavaCard(const char* reader, bool javaCard)
{
    // The process's own handle on the library the manager loaded: both see one library state.
    static void* handle =
        ::dlopen(TestInstallation::standInJavaCardLibrary().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    // The static is initialised only once, so a failed first dlopen leaves handle null for every
    // later call in the process.
    ASSERT_NE(handle, nullptr) << ::dlerror();
    using SetCard = int (*)(const char*, int, int);
    auto setCard = reinterpret_cast<SetCard>(::dlsym(handle, "simjc_set_card"));
    ASSERT_NE(setCard, nullptr);
    ASSERT_EQ(setCard(reader, javaCard ? 1 : 0, 1), 0);
}

} // namespace KeysteadTest
