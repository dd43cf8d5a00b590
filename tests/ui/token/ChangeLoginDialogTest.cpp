#include "ui/token/QChangeLoginDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/StandInControl.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/SlotEventStatus.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QWaitDialog.h"
#include "vendorabi/VendorP11.h"

using namespace KeysteadTest;
using Mode = QChangeLoginDialog::ChangeLoginMode;

namespace {

// Values the demo token accepts as user PIN and PUK when a test starts, as the successful runs
// below rely on; NewPin and WrongPin are the values typed as replacement and as a refused entry.
const QString UserPin = QStringLiteral("123456");
const QString Puk = QStringLiteral("12345678");
const QString NewPin = QStringLiteral("24681357");
const QString WrongPin = QStringLiteral("864209");
// What follows the refusal when the token reports the entered credential locked after it.
const QString PinLocked =
    QStringLiteral("\n\nThe PIN is now locked. The PUK unlocks it: \"Manage PIN/PUK\", then \"Unlock PIN\".");
// Appended to the refusal instead of PinLocked when the credential that just got locked is the
// PUK.
const QString PukLocked = QStringLiteral("\n\nThe PUK is now locked: it can no longer unlock the PIN or wipe the "
                                         "token. If you have any questions please, contact your RA.");

// Searches all of the dialog's descendants by object name, so the three credential fields are
// found whatever layout holds them.
QLineEdit* field(QDialog& dialog, const char* name)
{
    return dialog.findChild<QLineEdit*>(QLatin1String(name));
}

// Types the fields in a user's order, so the balloon afterwards shows the check of the
// confirmation field, the one typed last.
void fill(QDialog& dialog, const QString& first, const QString& newValue, const QString& confirmation)
{
    typeInto(field(dialog, "PINEdit"), first);
    typeInto(field(dialog, "newPINEdit"), newValue);
    typeInto(field(dialog, "confirmNewPINEdit"), confirmation);
}

QString text(QDialog& dialog, const char* label)
{
    return dialog.findChild<QLabel*>(QLatin1String(label))->text();
}

// The balloon's text; empty while it is hidden.
QString hint(QDialog& dialog)
{
    // The hidden test is needed because the balloon widget may keep its last text after it is
    // hidden.
    QKSUBalloonTip* balloon = balloonOf(dialog);
    return balloon->isHidden() ? QString() : balloon->text();
}

// Builds on TokenSessionFixture, which supplies the manager, the parent widget and the open
// session used by every test here.
class ChangeLoginDialogTest : public TokenSessionFixture
{
protected:
    // What one run of the dialog came to.
    struct Outcome
    {
        // Stays -1 when the dialog never emitted finished, so a dialog that did not end cannot
        // pass for one that was rejected with 0.
        int result = -1;
        QStringList errors; // messageError
        QStringList waits;  // the wait dialogs' messages
    };

    // Fills the fields, presses OK and waits for the end, with a dialog driver answering the wait
    // dialog.
    // `whileRunning` runs while the operation is under way, behind its wait dialog.
    Outcome run(
        int mode, const QString& first, const QString& newValue,
        const std::function<void()>& beforeOk = [] {}, const std::function<void()>& whileRunning = [] {})
    {
        // Each modal dialog opened during the run is handed to the lambda below, and its return
        // value is the answer the driver gives that dialog.
        ModalDriver driver;
        Outcome outcome;
        driver.answerWith([&outcome, &whileRunning](QDialog& dialog) {
            auto* wait = qobject_cast<QWaitDialog*>(&dialog);
            // Only the wait dialog may appear during a change; any other box is recorded as a
            // failure and rejected so the run still ends.
            if (wait == nullptr) {
                ADD_FAILURE() << "a box instead of the wait dialog";
                dialog.reject();
                return 0;
            }
            // The message is recorded before whileRunning fires, so an event injected there cannot
            // hide which wait dialog was shown.
            outcome.waits << wait->message();
            whileRunning();
            // waitOut's return value becomes the wait dialog's answer, so the operation completes
            // behind it before click() returns.
            return waitOut(*wait);
        });
        QChangeLoginDialog dialog(&m_manager, 0, mode, &m_parent);
        ready(dialog);
        // The spy is connected before OK is pressed, so a finished emitted inside the click is
        // counted.
        QSignalSpy finished(&dialog, &QDialog::finished);
        QObject::connect(&dialog, &QChangeLoginDialog::messageError,
                         [&outcome](const QString& message) { outcome.errors << message; });
        dialog.show();
        fill(dialog, first, newValue, newValue);
        // The values passed in lie within the token's limits and the confirmation equals the new
        // value, so OK must already be enabled.
        EXPECT_TRUE(okEnabled(dialog));
        beforeOk();
        dialog.findChild<QPushButton*>("okButton")->click();
        // The click runs the whole operation, wait dialog included, so finished must have fired
        // exactly once by the time click() returns.
        EXPECT_EQ(finished.size(), 1);
        // finished carries the dialog's result code as its only argument: 1 for a completed
        // change, 0 for a refusal or an ended dialog.
        outcome.result = finished.isEmpty() ? -1 : finished.constLast().at(0).toInt();
        // Every PIN and PUK field is empty once the dialog has ended.
        for (const char* name : {"PINEdit", "newPINEdit", "confirmNewPINEdit"}) {
            EXPECT_TRUE(field(dialog, name)->text().isEmpty()) << name;
        }
        return outcome;
    }

    // Reads the remaining tries of the user PIN from its vendor credential object; an empty search
    // has already failed the test and yields 0.
    CK_ULONG userPinTries()
    {
        QVector<CK_OBJECT_HANDLE> found;
        EXPECT_EQ(m_manager.findCredentialObjects(m_session, vendorp11::CKAID_USER_PIN, &found), 0u);
        QVariant tries;
        EXPECT_FALSE(found.isEmpty());
        if (found.isEmpty()) {
            return 0;
        }
        EXPECT_EQ(m_manager.getAttributeValue(m_session, found.constFirst(), vendorp11::CKA_TRIES_REMAINING,
                                              &tries),
                  0u);
        return tries.value<CK_ULONG>();
    }

    CK_FLAGS tokenFlags()
    {
        // Zero-initialised, so if the getTokenInfo call fails the function returns no flags at all
        // rather than garbage.
        CK_TOKEN_INFO info = {};
        EXPECT_EQ(m_manager.getTokenInfo(0, &info), 0u);
        return info.flags;
    }

    // Logs in on the demo token with pkcs11-tool after the manager let go of the module.
    bool toolLogsIn(const QStringList& credentials)
    {
        bool ok = false;
        // Builds "--slot 0 --session-rw --login", then the caller's credential options, then
        // "--list-objects"; ok reports whether the tool succeeded.
        Pkcs11Tool::run(QStringList{QStringLiteral("--slot"), QStringLiteral("0"),
                                    QStringLiteral("--session-rw"), QStringLiteral("--login")} +
                            credentials + QStringList{QStringLiteral("--list-objects")},
                        &ok);
        return ok;
    }

    // Lets go of the module for pkcs11-tool; empty when the tool can be used.
    QString releaseForTool()
    {
        // The manager must let go of the module before the tool opens it, so tests call this only
        // after every check through m_manager.
        m_manager.finalize();
        return Pkcs11Tool::unavailable();
    }
};

TEST_F(ChangeLoginDialogTest, EachModeNamesWhatItTakes)
{
    struct Row
    {
        int mode;
        QString title;
        QString first;
        QString newCaption;
        QString confirmCaption;
        QString wait;
    };
    // One row per mode: the PIN/PUK words in each caption follow the credential that field takes,
    // so unlocking asks for the PUK first but a new PIN after.
    const Row rows[] = {
        {Mode::ChangePinMode, "Change PIN", "Enter Old PIN", "Enter New PIN", "Confirm New PIN",
         "The PIN is being changed."},
        {Mode::ChangePukMode, "Change PUK", "Enter Old PUK", "Enter New PUK", "Confirm New PUK",
         "The PUK is being changed."},
        {Mode::UnlockPinMode, "Unlock PIN", "Enter PUK", "Enter New PIN", "Confirm New PIN",
         "The PIN is being unlocked."},
        {Mode::TransportPinMode, "Change Transport PIN", "Enter transport PIN", "Enter New PIN",
         "Confirm New PIN", "The transport PIN is being changed."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        QChangeLoginDialog dialog(&m_manager, 0, row.mode, &m_parent);
        ready(dialog);
        EXPECT_EQ(text(dialog, "titleLabel"), row.title);
        EXPECT_EQ(text(dialog, "tokenLabel"), QStringLiteral("\"Demo Token\""));
        EXPECT_EQ(text(dialog, "PINLabel"), row.first);
        EXPECT_EQ(text(dialog, "newPINLabel"), row.newCaption);
        EXPECT_EQ(text(dialog, "confirmNewPINLabel"), row.confirmCaption);
        // The demo token starts with untouched tries, so no mode shows a warning.
        EXPECT_EQ(warning(dialog), QString());
    }
}

TEST_F(ChangeLoginDialogTest, LengthsAndConfirmationAreCheckedInUtf8BytesWithTheModesWords)
{
    // Limits of 4 to 8 bytes, which every hint in the rows below quotes.
    setPinLimits(4, 8);
    const QString pinShort = QStringLiteral("PIN length less than\nminimum (4 bytes).");
    const QString pinLong = QStringLiteral("PIN length more than\nmaximum (8 bytes).");
    const QString pukShort = QStringLiteral("PUK length less than\nminimum (4 bytes).");
    const QString pukLong = QStringLiteral("PUK length more than\nmaximum (8 bytes).");
    // Four characters, twelve bytes.
    const QString euros = QString::fromUtf8("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    struct Row
    {
        int mode;
        const char* field;
        QString first;
        QString newValue;
        QString confirmation;
        QString hint; // at the field typed last
        bool ok;
    };
    // field names the last field typed; fields after it are left empty. In the second row four
    // characters pass a character count of 4, but their twelve UTF-8 bytes exceed 8, so the hint
    // is the maximum one. The fifth row breaks both rules and the hint joins both texts with a
    // newline; in the sixth an old value of exactly 8 bytes is accepted.
    const Row rows[] = {
        {Mode::ChangePinMode, "PINEdit", "123", "", "", pinShort, false},
        {Mode::ChangePinMode, "PINEdit", euros, "", "", pinLong, false},
        {Mode::ChangePinMode, "newPINEdit", "1234", "123456789", "", pinLong, false},
        {Mode::ChangePinMode, "confirmNewPINEdit", "1234", "5678", "5679",
         QStringLiteral("PIN not equal to confirmed PIN."), false},
        {Mode::ChangePinMode, "confirmNewPINEdit", "1234", "5678", "567",
         pinShort + QStringLiteral("\nPIN not equal to confirmed PIN."), false},
        {Mode::ChangePinMode, "confirmNewPINEdit", "12345678", "5678", "5678", QString(), true},
        {Mode::ChangePukMode, "PINEdit", "123", "", "", pukShort, false},
        {Mode::ChangePukMode, "newPINEdit", "1234", "123456789", "", pukLong, false},
        {Mode::ChangePukMode, "confirmNewPINEdit", "1234", "5678", "5679",
         QStringLiteral("PUK not equal to confirmed PUK."), false},
        {Mode::UnlockPinMode, "PINEdit", "123456789", "", "", pukLong, false},
        {Mode::UnlockPinMode, "newPINEdit", "1234", "12", "", pinShort, false},
        {Mode::UnlockPinMode, "confirmNewPINEdit", "1234", "5678", "5670",
         QStringLiteral("PIN not equal to confirmed PIN."), false},
        {Mode::TransportPinMode, "PINEdit", "12", "", "", pinShort, false},
        {Mode::TransportPinMode, "confirmNewPINEdit", "1234", "5678", "5678", QString(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("mode %1, %2 %3/%4/%5")
                         .arg(row.mode)
                         .arg(QLatin1String(row.field), row.first, row.newValue, row.confirmation)
                         .toStdString());
        QChangeLoginDialog dialog(&m_manager, 0, row.mode, &m_parent);
        ready(dialog);
        dialog.show();
        typeInto(field(dialog, "PINEdit"), row.first);
        // The new value is typed only when the row goes past the first field, and the confirmation
        // only when it is the last field.
        if (QLatin1String(row.field) != QLatin1String("PINEdit")) {
            typeInto(field(dialog, "newPINEdit"), row.newValue);
        }
        if (QLatin1String(row.field) == QLatin1String("confirmNewPINEdit")) {
            typeInto(field(dialog, "confirmNewPINEdit"), row.confirmation);
        }
        EXPECT_EQ(hint(dialog), row.hint);
        EXPECT_EQ(okEnabled(dialog), row.ok);
        // chopped(4) drops "Edit", so "newPINEdit" becomes "newPINStatus", the status picture
        // beside that field.
        const QString status = QLatin1String(row.field).chopped(4) + QStringLiteral("Status");
        // The field's picture is the correct icon exactly when the row expects no hint.
        EXPECT_TRUE(
            showsThemePicture(dialog, status.toLatin1().constData(),
                              row.hint.isEmpty() ? "icons/icon_correct.png" : "icons/icon_wrong.png"));
    }
}

TEST_F(ChangeLoginDialogTest, TheNewValueMarksTheConfirmationRightOnlyWhenBothAgree)
{
    QChangeLoginDialog dialog(&m_manager, 0, Mode::ChangePinMode, &m_parent);
    ready(dialog);
    dialog.show();
    // The confirmation is typed first, so each later change of the new value has to re-evaluate
    // the confirmation's picture.
    typeInto(field(dialog, "confirmNewPINEdit"), QStringLiteral("5678"));
    struct Row
    {
        QString newValue;
        bool confirmed;
    };
    // SoftHSM2's tokens ask for at least four bytes.
    const Row rows[] = {{"567", false}, {"5678", true}, {"", false}, {"56789", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.newValue.toStdString());
        typeInto(field(dialog, "newPINEdit"), row.newValue);
        EXPECT_TRUE(showsThemePicture(dialog, "confirmNewPINStatus",
                                      row.confirmed ? "icons/icon_correct.png" : "icons/icon_wrong.png"));
    }
}

TEST_F(ChangeLoginDialogTest, MovingTheFocusIntoAFieldShowsItsHint)
{
    QChangeLoginDialog dialog(&m_manager, 0, Mode::UnlockPinMode, &m_parent);
    ready(dialog);
    dialog.show();
    // The dialog must be the active window, or setFocus calls below would not move the focus and
    // no hint would follow it.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    typeInto(field(dialog, "newPINEdit"), QStringLiteral("12"));
    typeInto(field(dialog, "PINEdit"), QStringLiteral("12345678"));
    // Typing alone shows nothing here: the eight-byte PUK typed last is valid, so the balloon
    // stays hidden even though the new PIN is too short.
    EXPECT_EQ(hint(dialog), QString());

    field(dialog, "newPINEdit")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(hint(dialog), QStringLiteral("PIN length less than\nminimum (4 bytes)."));
    typeInto(field(dialog, "PINEdit"), QStringLiteral("123"));
    field(dialog, "PINEdit")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(hint(dialog), QStringLiteral("PUK length less than\nminimum (4 bytes)."));
    // The empty confirmation is both shorter than 4 bytes and unequal to "12", so both texts
    // appear together.
    field(dialog, "confirmNewPINEdit")->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(hint(dialog),
              QStringLiteral("PIN length less than\nminimum (4 bytes).\nPIN not equal to confirmed PIN."));
}

TEST_F(ChangeLoginDialogTest, WarningsComeFromTheCredentialThatIsEntered)
{
    const QString pinTwo = QStringLiteral(
        "The PIN has previously been entered incorrectly.\nWARNING: You have only 2 attempts left!");
    const QString pinOne = QStringLiteral(
        "The PIN has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!");
    const QString pukOne = QStringLiteral(
        "The PUK has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!");
    const QString pukLow = QStringLiteral("The PUK has previously been entered incorrectly.\nWARNING: "
                                          "Repeated login failures may lock the token!");
    struct Row
    {
        const char* name;
        int mode;
        CK_ULONG userTries;
        // Tries remaining of the PUK, whose maximum is set to 10 by the last argument of
        // setCredential below.
        CK_ULONG pukTries; // of 10
        QString warning;
    };
    // A PUK with 1 try left gets the exact count; with 7 or 9 of 10 it gets the general "may lock"
    // text; a full 3 for the PIN or 10 for the PUK gives none. Only the tries of the credential
    // the mode asks for first count, so a PIN change ignores a PUK at 5.
    const Row rows[] = {
        {"PIN with two tries left", Mode::ChangePinMode, 2, 10, pinTwo},
        {"PIN on its last try", Mode::ChangePinMode, 1, 10, pinOne},
        {"PIN untouched", Mode::ChangePinMode, 3, 5, QString()},
        // The transport PIN is the user PIN: its tries, not the PUK's.
        {"transport PIN with two tries left", Mode::TransportPinMode, 2, 1, pinTwo},
        {"PUK on its last try", Mode::ChangePukMode, 1, 1, pukOne},
        {"PUK entered wrongly before", Mode::ChangePukMode, 1, 7, pukLow},
        {"PUK untouched", Mode::UnlockPinMode, 1, 10, QString()},
        {"PUK entered wrongly before, unlocking", Mode::UnlockPinMode, 3, 9, pukLow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both credentials are reset before the dialog is built, because the dialog reads the
        // tries while it is being readied.
        setUserPin(row.userTries);
        setCredential(0, vendorp11::CKAID_SO_PIN, row.pukTries, 0, 0, 10);
        QChangeLoginDialog dialog(&m_manager, 0, row.mode, &m_parent);
        ready(dialog);
        EXPECT_EQ(warning(dialog), row.warning);
    }
}

TEST_F(ChangeLoginDialogTest, ChangedPinLogsInAndTheOldOneNoLonger)
{
    // A change of the user PIN from the start value to NewPin, expected to complete with one wait
    // dialog and no error.
    const Outcome outcome = run(Mode::ChangePinMode, UserPin, NewPin);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
    EXPECT_EQ(outcome.waits, QStringList{QStringLiteral("The PIN is being changed.")});
    // Neither the new nor the old PIN may appear in the text that logText returns after the
    // change.
    EXPECT_FALSE(logText().contains(NewPin));
    EXPECT_FALSE(logText().contains(UserPin));

    // The if-initialiser releases the module before deciding to skip, so the checks above have
    // already run either way.
    if (const QString why = releaseForTool(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    EXPECT_TRUE(toolLogsIn({QStringLiteral("--pin"), NewPin}));
    // The old PIN must now be refused, proving the token holds the new value rather than both.
    EXPECT_FALSE(toolLogsIn({QStringLiteral("--pin"), UserPin}));
}

TEST_F(ChangeLoginDialogTest, ChangedPukLogsInAsSecurityOfficer)
{
    const QString newPuk = QStringLiteral("87654321");
    const Outcome outcome = run(Mode::ChangePukMode, Puk, newPuk);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();

    if (const QString why = releaseForTool(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // The PUK is checked by logging in as security officer with --login-type so and --so-pin.
    EXPECT_TRUE(toolLogsIn(
        {QStringLiteral("--login-type"), QStringLiteral("so"), QStringLiteral("--so-pin"), newPuk}));
    EXPECT_FALSE(
        toolLogsIn({QStringLiteral("--login-type"), QStringLiteral("so"), QStringLiteral("--so-pin"), Puk}));
}

TEST_F(ChangeLoginDialogTest, UnlockedPinHasAllItsTriesBackAndTheNewValue)
{
    // setUserPin(0, 1) leaves the user PIN locked, which the assertion confirms before the unlock
    // runs.
    setUserPin(0, 1);
    ASSERT_NE(tokenFlags() & CKF_USER_PIN_LOCKED, 0u);
    const Outcome outcome = run(Mode::UnlockPinMode, Puk, NewPin);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
    // The unlock clears both the locked and the count-low flags and restores all 3 tries of the
    // user PIN.
    EXPECT_EQ(tokenFlags() & (CKF_USER_PIN_LOCKED | CKF_USER_PIN_COUNT_LOW), 0u);
    EXPECT_EQ(userPinTries(), 3u);
    EXPECT_FALSE(logText().contains(Puk));

    if (const QString why = releaseForTool(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    EXPECT_TRUE(toolLogsIn({QStringLiteral("--pin"), NewPin}));
}

TEST_F(ChangeLoginDialogTest, TransportPinIsReplacedWithoutALogIn)
{
    setUserPin(3, 0, 1);
    ASSERT_NE(tokenFlags() & CKF_USER_PIN_TO_BE_CHANGED, 0u);
    // The log is cleared so that callCount below counts only the calls made by this run.
    StandInControl::clearLog();
    const Outcome outcome = run(Mode::TransportPinMode, UserPin, NewPin);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
    EXPECT_EQ(tokenFlags() & CKF_USER_PIN_TO_BE_CHANGED, 0u);
    // The transport PIN is replaced without any C_Login call.
    EXPECT_EQ(StandInControl::callCount("C_Login"), 0);

    if (const QString why = releaseForTool(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    EXPECT_TRUE(toolLogsIn({QStringLiteral("--pin"), NewPin}));
}

// The user PIN still a transport PIN: the old value opens the change as the module's expired
// answer allows.
TEST_F(ChangeLoginDialogTest, ChangingATransportPinAsAPinAlsoWorks)
{
    // The same to-be-changed state as above, but entered through the ordinary PIN change mode.
    setUserPin(3, 0, 1);
    const Outcome outcome = run(Mode::ChangePinMode, UserPin, NewPin);
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(tokenFlags() & CKF_USER_PIN_TO_BE_CHANGED, 0u);
}

TEST_F(ChangeLoginDialogTest, AWrongPinCostsATryAndTheLastOneLocksIt)
{
    // Two tries left, so the first dialog already warns and two wrong entries are enough to lock
    // the PIN.
    setUserPin(2);
    {
        // A scoped dialog only reads the warning and is destroyed before run() builds its own for
        // the same slot.
        QChangeLoginDialog dialog(&m_manager, 0, Mode::ChangePinMode, &m_parent);
        ready(dialog);
        EXPECT_EQ(
            warning(dialog),
            "The PIN has previously been entered incorrectly.\nWARNING: You have only 2 attempts left!");
    }
    Outcome outcome = run(Mode::ChangePinMode, WrongPin, NewPin);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.errors, QStringList{QStringLiteral("Operation failed. PIN Incorrect (0xa0).")});
    // The wrong entry cost one try: 2 becomes 1.
    EXPECT_EQ(userPinTries(), 1u);
    {
        QChangeLoginDialog dialog(&m_manager, 0, Mode::ChangePinMode, &m_parent);
        ready(dialog);
        EXPECT_EQ(warning(dialog),
                  "The PIN has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!");
    }
    // The try that locks the PIN says so, and how to unlock it.
    outcome = run(Mode::ChangePinMode, WrongPin, NewPin);
    // The second wrong entry uses the last try, so the refusal carries PinLocked.
    EXPECT_EQ(outcome.errors, QStringList{QStringLiteral("Operation failed. PIN Incorrect (0xa0).") + PinLocked});
    EXPECT_NE(tokenFlags() & CKF_USER_PIN_LOCKED, 0u);
    // Once locked, even the correct PIN is refused, with the locked code and the same unlocking
    // advice.
    outcome = run(Mode::ChangePinMode, UserPin, NewPin);
    EXPECT_EQ(outcome.errors, QStringList{QStringLiteral("Operation failed. PIN Locked (0xa4).") + PinLocked});
}

TEST_F(ChangeLoginDialogTest, FailuresAreExplainedInTheWordsOfTheCredential)
{
    struct Row
    {
        const char* name;
        int mode;
        std::function<void()> prepare;
        QString first;
        QString message;
    };
    // Returns an action that arms one failure of the named module function with the given return
    // value, for use as a row's prepare step.
    const auto inject = [](const char* function, CK_RV rv) {
        return [function, rv] {
            StandInControl::inject(function, rv, 1);
        };
    };
    // Leaves the PUK with no tries remaining, of 10.
    const auto lockPuk = [] {
        setCredential(0, vendorp11::CKAID_SO_PIN, 0, 1, 0, 10);
    };
    // Leaves the PUK with one try remaining, of 10, so a wrong entry locks it.
    const auto lastPukTry = [] {
        setCredential(0, vendorp11::CKAID_SO_PIN, 1, 0, 0, 10);
    };
    // Wrong or locked PUK failures name the PUK and, when it ends up locked, append PukLocked; PIN
    // failures name the PIN. Errors the dialog has no words for fall back to "Operation failed"
    // with the code in parentheses.
    const Row rows[] = {
        {"wrong PUK", Mode::ChangePukMode, [] {}, QStringLiteral("11112222"),
         QStringLiteral("Operation failed. PUK Incorrect (0xa0).")},
        {"wrong PUK, unlocking", Mode::UnlockPinMode, [] {}, QStringLiteral("11112222"),
         QStringLiteral("Operation failed. PUK Incorrect (0xa0).")},
        {"wrong PUK on its last try", Mode::ChangePukMode, lastPukTry, QStringLiteral("11112222"),
         QStringLiteral("Operation failed. PUK Incorrect (0xa0).") + PukLocked},
        {"wrong PUK on its last try, unlocking", Mode::UnlockPinMode, lastPukTry, QStringLiteral("11112222"),
         QStringLiteral("Operation failed. PUK Incorrect (0xa0).") + PukLocked},
        {"locked PUK", Mode::ChangePukMode, lockPuk, Puk,
         QStringLiteral("Operation failed. PUK Locked (0xa4).") + PukLocked},
        {"locked PUK, unlocking", Mode::UnlockPinMode, lockPuk, Puk,
         QStringLiteral("Operation failed. PUK Locked (0xa4).") + PukLocked},
        {"wrong transport PIN on its last try", Mode::TransportPinMode, [] { setUserPin(1, 0, 1); }, WrongPin,
         QStringLiteral("Operation failed. PIN Incorrect (0xa0).") + PinLocked},
        {"saved state", Mode::UnlockPinMode, inject("C_InitPIN", CKR_SAVED_STATE_INVALID), Puk,
         QStringLiteral("Operation failed. The saved state of the token is invalid (0x160).")},
        {"token not present", Mode::ChangePukMode, inject("C_OpenSession", CKR_TOKEN_NOT_PRESENT), Puk,
         QStringLiteral("Token not present(0xe0).")},
        {"token removed", Mode::ChangePukMode, inject("C_SetPIN", CKR_DEVICE_REMOVED), Puk,
         QStringLiteral("Token removed before the operation could complete (0x32).")},
        {"other, PUK", Mode::UnlockPinMode, inject("C_Login", CKR_DEVICE_ERROR), Puk,
         QStringLiteral("Operation failed (0x30).")},
        {"wrong transport PIN", Mode::TransportPinMode, [] { setUserPin(3, 0, 1); }, WrongPin,
         QStringLiteral("Operation failed. PIN Incorrect (0xa0).")},
        {"saved state, PIN", Mode::TransportPinMode, inject("C_SetPIN", CKR_SAVED_STATE_INVALID), UserPin,
         QStringLiteral("Operation failed. The saved state of the token is invalid (0x160).")},
        // Only the PUK's operations have words of their own for a token that went away.
        {"token not present, PIN", Mode::ChangePinMode, inject("C_OpenSession", CKR_TOKEN_NOT_PRESENT),
         UserPin, QStringLiteral("Operation failed (0xe0).")},
        {"new PIN refused", Mode::ChangePinMode, inject("C_SetPIN", CKR_PIN_INVALID), UserPin,
         QStringLiteral("Operation failed (0xa1).")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from 3 user PIN tries and 10 of 10 PUK tries, so tries spent in one row
        // do not carry into the next.
        setUserPin(3);
        setCredential(0, vendorp11::CKAID_SO_PIN, 10, 0, 0, 10);
        // prepare runs as beforeOk, after the dialog has read the token, so an injected failure
        // hits the operation and not the dialog's setup.
        const Outcome outcome = run(row.mode, row.first, NewPin, row.prepare);
        // Clears any injection the row's operation did not consume before the next row arms its
        // own.
        StandInControl::reset();
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.errors, QStringList{row.message});
    }
}

// A change under way has reached the token already: its own result, not the event, says how it ended,
// and the fields are cleared only once the operation has let go of its copies.
TEST_F(ChangeLoginDialogTest, AnEventOfItsSlotWhileTheChangeRunsLeavesTheOutcomeToTheChange)
{
    // The whileRunning step reports a slot event on slot 0 while the wait dialog is up, that is,
    // while the change is running.
    const Outcome outcome = run(
        Mode::ChangePinMode, UserPin, NewPin, [] {},
        [this] { m_manager.notifySlotsChanged(0, SlotTokenPresent); });
    EXPECT_EQ(outcome.result, 1);
    EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.join('\n').toStdString();
}

TEST_F(ChangeLoginDialogTest, OnlyAnEventOfItsOwnSlotEndsIt)
{
    QChangeLoginDialog dialog(&m_manager, 0, Mode::ChangePinMode, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    typeInto(field(dialog, "PINEdit"), UserPin);
    // An event of slot 1 is not this dialog's slot, so the dialog keeps running.
    m_manager.notifySlotsChanged(1, SlotTokenInserted);
    EXPECT_TRUE(finished.isEmpty());
    // A removal on slot 0 ends the dialog with 0 and clears the PIN already typed.
    m_manager.notifySlotsChanged(0, SlotTokenRemoved);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(field(dialog, "PINEdit")->text().isEmpty());
}

// A token whose limits cannot be read still takes no empty or shorter PIN or PUK than any of ours
// does: what reaches the token would only cost it a try.
TEST_F(ChangeLoginDialogTest, WithoutTheTokensLimitsTooShortEntriesAreRefused)
{
    struct Row
    {
        const char* name;
        QString first;
        QString newValue;
        bool ok;
    };
    // Without the token's limits a value needs at least four characters; a three-character old or
    // new value, or an empty one, keeps OK disabled, while long values pass.
    const Row rows[] = {
        {"an empty form", QString(), QString(), false},
        {"an empty old PIN", QString(), NewPin, false},
        {"a three-character old PIN", QStringLiteral("123"), NewPin, false},
        {"a three-character new PIN", UserPin, QStringLiteral("246"), false},
        {"four characters each", QStringLiteral("1234"), QStringLiteral("2468"), true},
        {"long ones", UserPin + UserPin + UserPin, NewPin + NewPin + NewPin, true},
    };
    for (const Mode mode : {Mode::ChangePinMode, Mode::ChangePukMode, Mode::UnlockPinMode, Mode::TransportPinMode}) {
        // The failure is armed once per mode, before the dialog is built, so only that dialog's
        // read of the token info fails.
        StandInControl::inject("C_GetTokenInfo", CKR_DEVICE_ERROR, 1);
        QChangeLoginDialog dialog(&m_manager, 0, mode, &m_parent);
        ready(dialog);
        dialog.show();
        EXPECT_FALSE(okEnabled(dialog)) << "mode " << mode << ", as it opens";
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            fill(dialog, row.first, row.newValue, row.newValue);
            EXPECT_EQ(okEnabled(dialog), row.ok) << "mode " << mode;
        }
        // Old value empty and new and confirmation equal at "12", so only the length hint of the
        // confirmation field shows; it speaks of the PUK only in the PUK change mode.
        fill(dialog, QString(), QStringLiteral("12"), QStringLiteral("12"));
        EXPECT_EQ(hint(dialog), mode == Mode::ChangePukMode ? QStringLiteral("PUK length less than\nminimum (4 bytes).")
                                                           : QStringLiteral("PIN length less than\nminimum (4 bytes)."));
    }
}

// A session that cannot be opened is the reason given: no object is looked for on a handle the
// module never gave.
TEST_F(ChangeLoginDialogTest, AFailedSessionIsReportedWithItsOwnCodeAndNothingIsSearched)
{
    StandInControl::clearLog();
    // Session opening fails once, so the dialog's setup cannot obtain a session.
    StandInControl::inject("C_OpenSession", CKR_DEVICE_ERROR, 1);
    ModalDriver driver;
    QStringList boxes;
    // recordBoxes makes the driver collect the text of each message box shown, so the test can
    // compare the full list of boxes.
    recordBoxes(driver, &boxes);
    QChangeLoginDialog dialog(&m_manager, 0, Mode::ChangePinMode, &m_parent);
    ready(dialog);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Error querying the pin object (0x30).")});
    // No object search is started after the session failed.
    EXPECT_EQ(StandInControl::callCount("C_FindObjectsInit"), 0);
}

// Without the PIN object the dialog still says what it changes, and stays usable after its box;
// when its token goes while that box is up, it is never shown.
TEST_F(ChangeLoginDialogTest, UnreadablePinObjectIsReportedAndTheDialogStaysUsable)
{
    {
        // The object search fails once, so the PIN object cannot be found while the dialog is
        // readied.
        StandInControl::inject("C_FindObjects", CKR_DEVICE_ERROR, 1);
        ModalDriver driver;
        QStringList boxes;
        recordBoxes(driver, &boxes);
        QChangeLoginDialog dialog(&m_manager, 0, Mode::ChangePukMode, &m_parent);
        ready(dialog);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Error querying the pin object (0x30).")});
        EXPECT_EQ(text(dialog, "titleLabel"), QStringLiteral("Change PUK"));
        EXPECT_EQ(text(dialog, "PINLabel"), QStringLiteral("Enter Old PUK"));
        bool shown = false;
        // Queued with zero delay, this runs once exec()'s event loop has started, so it sees
        // whether the dialog is on screen before cancelling it.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isVisible();
            dialog.findChild<QPushButton*>("cancelButton")->click();
        });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_TRUE(shown);
    }
    StandInControl::inject("C_FindObjects", CKR_DEVICE_ERROR, 1);
    ModalDriver driver;
    // While the error box is up, the token of slot 0 is reported removed; then the box is rejected
    // and its result returned as the driver's answer.
    driver.answerWith([this](QDialog& box) {
        m_manager.notifySlotsChanged(0, SlotTokenRemoved);
        box.reject();
        return box.result();
    });
    QChangeLoginDialog dialog(&m_manager, 0, Mode::ChangePinMode, &m_parent);
    ready(dialog);
    // execBriefly reports the result and whether the dialog was ever visible; the dialog must end
    // with 0 without showing.
    const BriefRun run = execBriefly(dialog);
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.shown);
}

} // namespace
