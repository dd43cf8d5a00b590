#include "ui/token/QLoginDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/StandInControl.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/LockedCredential.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"
#include "ui/framework/QKSUBalloonTip.h"

using namespace KeysteadTest;

namespace {

const QString RightPin = QStringLiteral("123456");
const QString WrongPin = QStringLiteral("864209");
// What follows the refusal when the token reports the PIN locked after it.
const QString PinLocked =
    QStringLiteral("\n\nThe PIN is now locked. The PUK unlocks it: \"Manage PIN/PUK\", then \"Unlock PIN\".");

QLineEdit* pinEdit(QDialog& dialog)
{
    return dialog.findChild<QLineEdit*>("PINEdit");
}

void typePin(QDialog& dialog, const QString& pin)
{
    typeInto(pinEdit(dialog), pin);
}

void enterPin(QDialog& dialog, const QString& pin)
{
    typePin(dialog, pin);
    dialog.findChild<QPushButton*>("okButton")->click();
}

bool showsThemeIcon(QDialog& dialog, const char* name)
{
    return showsThemePicture(dialog, "PINStatus", name);
}

using LoginDialogTest = TokenSessionFixture;

} // namespace

TEST_F(LoginDialogTest, PinLengthIsCheckedInUtf8BytesAgainstTheTokenLimits)
{
    setPinLimits(4, 8);
    // As wide as the main window: a balloon left of the field fits inside the dialog (in a narrower
    // one it goes where it is not cut).
    m_parent.resize(800, 400);
    QLoginDialog dialog(&m_manager, m_session, &m_parent);
    ready(dialog);
    dialog.show();
    QKSUBalloonTip* balloon = balloonOf(dialog);
    ASSERT_NE(balloon, nullptr);
    EXPECT_FALSE(okEnabled(dialog));
    EXPECT_TRUE(balloon->isHidden());
    EXPECT_TRUE(showsThemeIcon(dialog, "icons/icon_wrong.png"));

    struct Row
    {
        QString pin;
        bool ok;
        QString hint; // empty: no balloon
    };
    const QString tooShort = QStringLiteral("PIN length less than\nminimum (4 bytes).");
    const QString tooLong = QStringLiteral("PIN length more than\nmaximum (8 bytes).");
    const Row rows[] = {
        {QStringLiteral("123"), false, tooShort},
        {QStringLiteral("1234"), true, {}},
        {QStringLiteral("12345678"), true, {}},
        {QStringLiteral("123456789"), false, tooLong},
        // Four characters, but twelve bytes reach the module.
        {QString::fromUtf8("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"), false, tooLong},
        // Four characters of two bytes each: exactly the maximum.
        {QString::fromUtf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), true, {}},
        // Two characters of two bytes each: long enough.
        {QString::fromUtf8("\xC3\xA9\xC3\xA9"), true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pin.toStdString());
        typePin(dialog, row.pin);
        ASSERT_EQ(pinEdit(dialog)->text(), row.pin);
        EXPECT_EQ(okEnabled(dialog), row.ok);
        EXPECT_EQ(balloon->isHidden(), row.hint.isEmpty());
        if (!row.hint.isEmpty()) {
            EXPECT_EQ(balloon->text(), row.hint);
            // Left of the field in a left-to-right dialog.
            EXPECT_EQ(balloon->direction(), QKSUBalloonTip::ArrowRight);
        }
        EXPECT_TRUE(
            showsThemeIcon(dialog, row.hint.isEmpty() ? "icons/icon_correct.png" : "icons/icon_wrong.png"));
    }
}

TEST_F(LoginDialogTest, WarningNamesTheTriesLeftAfterEarlierWrongEntries)
{
    struct Row
    {
        CK_ULONG tries;
        QString warning; // empty: no warning frame
    };
    const Row rows[] = {
        {3, {}},
        {2, QStringLiteral(
                "The PIN has previously been entered incorrectly.\nWARNING: You have only 2 attempts left!")},
        {1, QStringLiteral(
                "The PIN has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tries);
        setUserPin(row.tries);
        QLoginDialog dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        EXPECT_EQ(warning(dialog), row.warning);
        EXPECT_EQ(dialog.findChild<QLabel*>("titleLabel")->text(), QStringLiteral("Login to 'Demo Token'"));
    }
}

// The whole exchange in the dialog's own modal loop: a wrong PIN is explained and costs a try, the
// right one logs the caller's session in. Neither PIN reaches the log.
TEST_F(LoginDialogTest, WrongPinIsExplainedAndTheRightOneLogsTheSessionIn)
{
    ModalDriver driver;
    QStringList boxes;
    recordBoxes(driver, &boxes);
    QLoginDialog dialog(&m_manager, m_session, &m_parent);
    ready(dialog);
    QString pinAfterWrongTry;
    QString warningAfterWrongTry;
    bool openAfterWrongTry = false;
    QTimer::singleShot(0, &dialog, [&] {
        enterPin(dialog, WrongPin);
        pinAfterWrongTry = pinEdit(dialog)->text();
        warningAfterWrongTry = warning(dialog);
        openAfterWrongTry = dialog.isVisible();
        enterPin(dialog, RightPin);
    });
    EXPECT_EQ(dialog.exec(), 1);

    EXPECT_EQ(boxes, QStringList{QStringLiteral("Login failed. PIN Incorrect (0xa0).")});
    EXPECT_TRUE(openAfterWrongTry);
    EXPECT_EQ(pinAfterWrongTry, QString());
    EXPECT_EQ(
        warningAfterWrongTry,
        QStringLiteral(
            "The PIN has previously been entered incorrectly.\nWARNING: You have only 2 attempts left!"));
    EXPECT_EQ(sessionState(), static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("PIN login - Show private objects (0xa0).")));
    EXPECT_TRUE(log.contains(QStringLiteral("PIN login - Show private objects (0x0).")));
    EXPECT_FALSE(log.contains(WrongPin));
    EXPECT_FALSE(log.contains(RightPin));
}

TEST_F(LoginDialogTest, WrongPinOnTheLastTryEndsTheDialogAndLocksThePin)
{
    setUserPin(1);
    ModalDriver driver;
    QStringList boxes;
    recordBoxes(driver, &boxes);
    QLoginDialog dialog(&m_manager, m_session, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    enterPin(dialog, WrongPin);

    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    // The try that locks the PIN says so, and how to unlock it.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Login failed. PIN Incorrect (0xa0).") + PinLocked});
    EXPECT_TRUE(dialog.isTokenLocked());
    EXPECT_TRUE(dialog.isTokenWorking());
    EXPECT_NE(sessionState(), static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));

    // Another client of the same token, after this process has let go of the module.
    m_manager.finalize();
    const QString unusable = Pkcs11Tool::unavailable();
    if (!unusable.isEmpty()) {
        GTEST_SKIP() << unusable.toStdString();
    }
    bool ok = true;
    QString output = Pkcs11Tool::run({"--slot", "0", "--login", "--pin", RightPin, "--list-objects"}, &ok);
    EXPECT_FALSE(ok) << output.toStdString();
    output = Pkcs11Tool::run({QStringLiteral("--list-slots")}, &ok);
    ASSERT_TRUE(ok) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("user PIN locked"))) << output.toStdString();
}

TEST_F(LoginDialogTest, EachRefusedLoginHasItsOwnMessage)
{
    struct Row
    {
        const char* name;
        std::function<void()> prepare;
        QString message;
    };
    const auto inject = [](CK_RV rv) {
        return [rv] {
            StandInControl::inject("C_Login", rv, 1);
        };
    };
    const auto transportAnd = [](CK_RV rv) {
        return [rv] {
            setUserPin(3, 0, 1);
            StandInControl::inject("C_Login", rv, 1);
        };
    };
    const Row rows[] = {
        {"locked", inject(CKR_PIN_LOCKED), QStringLiteral("Login failed. The token is locked (0xa4).") + PinLocked},
        {"saved state", inject(CKR_SAVED_STATE_INVALID),
         QStringLiteral("Login failed. The saved state of the token is invalid (0x160).")},
        {"expired", inject(CKR_PIN_EXPIRED),
         QStringLiteral("The token has a transport PIN, which needs to be changed first (0xa3).")},
        {"transport PIN, wrong PIN", transportAnd(CKR_PIN_INCORRECT),
         QStringLiteral("Login failed. PIN Incorrect (0xa0).")},
        {"transport PIN, device error", transportAnd(CKR_DEVICE_ERROR),
         QStringLiteral("The token has a transport PIN, which needs to be changed first (0x30).")},
        {"session invalid", inject(CKR_SESSION_HANDLE_INVALID),
         QStringLiteral("Please remove the token and insert it again (0xb3).")},
        {"other", inject(CKR_DEVICE_ERROR), QStringLiteral("Login failed (0x30).")},
        // Its flags cannot be read any more: they must not be taken for a transport PIN.
        {"token removed", [] { removeDemoToken(); },
         QStringLiteral("Please remove the token and insert it again (0xb3).")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setUserPin(3);
        ModalDriver driver;
        QStringList boxes;
        recordBoxes(driver, &boxes);
        QLoginDialog dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        row.prepare();
        enterPin(dialog, RightPin);
        EXPECT_EQ(boxes, QStringList{row.message});
        // Tries were left: the user may try again.
        EXPECT_EQ(finished.size(), 0);
    }
}

// A slot event that comes while the PIN is being checked is looked at once the check is over: the
// session's token taken out ends the dialog after the refusal is explained, as any other event of
// its slot would; another reader's event leaves it open for the next try.
TEST_F(LoginDialogTest, AnEventDuringTheLogInIsHeardAfterIt)
{
    struct Row
    {
        const char* name;
        CK_SLOT_ID eventSlot;
        bool tokenRemoved;
        int finished;
    };
    // In this order: the token is gone after the second.
    const Row rows[] = {
        {"another reader's event", 1, false, 0},
        {"its token removed", 0, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModalDriver driver;
        QStringList boxes;
        // The event comes while the module has the log-in: the token is gone before the reads that
        // follow the refusal, however late the machine lets each thread run.
        driver.answerWith([&](QDialog& wait) {
            EXPECT_TRUE(StandInControl::awaitHeld("C_Login"));
            if (row.tokenRemoved) {
                removeDemoToken();
            }
            m_manager.notifySlotsChanged(row.eventSlot,
                                         row.tokenRemoved ? SlotTokenRemoved : SlotTokenPresent);
            StandInControl::release("C_Login");
            return waitOut(wait);
        });
        recordBoxes(driver, &boxes, 1);
        QLoginDialog dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        StandInControl::inject("C_Login", CKR_DEVICE_REMOVED, 1);
        StandInControl::hold("C_Login");
        enterPin(dialog, RightPin);
        ready(dialog);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Login failed (0x32).")});
        ASSERT_EQ(finished.size(), row.finished);
        if (row.finished == 1) {
            EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
            EXPECT_FALSE(dialog.isTokenWorking());
        }
    }
}

TEST_F(LoginDialogTest, LockedAndTransportPinsAreExplainedFromTheTokensOwnState)
{
    struct Row
    {
        const char* name;
        int locked;
        int toBeChanged;
        QString message;
    };
    // The module itself refuses: a locked PIN with CKR_PIN_LOCKED, a transport PIN with CKR_PIN_EXPIRED.
    const Row rows[] = {
        {"locked", 1, 0, QStringLiteral("Login failed. The token is locked (0xa4).") + PinLocked},
        {"transport", 0, 1,
         QStringLiteral("The token has a transport PIN, which needs to be changed first (0xa3).")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setUserPin(3, row.locked, row.toBeChanged);
        ModalDriver driver;
        QStringList boxes;
        recordBoxes(driver, &boxes);
        QLoginDialog dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        dialog.show();
        enterPin(dialog, RightPin);
        EXPECT_EQ(boxes, QStringList{row.message});
        EXPECT_EQ(dialog.isTokenLocked(), row.locked == 1);
        EXPECT_TRUE(dialog.isTokenWorking());
        EXPECT_NE(sessionState(), static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));
    }
}

TEST_F(LoginDialogTest, RemovedTokenIsNeitherWorkingNorLocked)
{
    ModalDriver driver;
    QLoginDialog dialog(&m_manager, m_session, &m_parent);
    ready(dialog);
    EXPECT_TRUE(dialog.isTokenWorking());
    dialog.show();
    removeDemoToken();
    enterPin(dialog, RightPin);
    EXPECT_FALSE(dialog.isTokenWorking());
    EXPECT_FALSE(dialog.isTokenLocked());
}

// When the token does not tell how many tries are left the dialog still checks the PIN's length,
// and only the token's own lock ends it.
TEST_F(LoginDialogTest, UncountedTriesEndOnlyWhenTheTokenLocksThePin)
{
    StandInControl::inject("C_GetAttributeValue", CKR_DEVICE_ERROR, 100);
    ModalDriver driver;
    QStringList boxes;
    // Each try: the wait for the log-in, then the box that explains the refusal.
    recordBoxes(driver, &boxes, 6);
    QLoginDialog dialog(&m_manager, m_session, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    // SoftHSM2's tokens ask for at least four bytes.
    EXPECT_FALSE(okEnabled(dialog));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        enterPin(dialog, WrongPin);
        EXPECT_EQ(finished.size(), 0);
        EXPECT_FALSE(dialog.isTokenLocked());
    }
    enterPin(dialog, WrongPin);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(dialog.isTokenLocked());
    // Only the try after which the token reports the PIN locked says so.
    const QString refused = QStringLiteral("Login failed. PIN Incorrect (0xa0).");
    EXPECT_EQ(boxes, (QStringList{refused, refused, refused + PinLocked}));
}

TEST_F(LoginDialogTest, SessionAlreadyLoggedInCountsAsSuccessWithoutATry)
{
    ASSERT_EQ(m_manager.login(m_session, CKU_USER, RightPin), 0u);
    ModalDriver driver;
    QLoginDialog dialog(&m_manager, m_session, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    enterPin(dialog, RightPin);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    // Only the wait for the log-in: no box.
    ASSERT_EQ(driver.captured().size(), 1);
    EXPECT_EQ(driver.captured().at(0).className, QStringLiteral("QWaitDialog"));
    CK_TOKEN_INFO info = {};
    ASSERT_EQ(m_manager.getTokenInfo(0, &info), 0u);
    EXPECT_EQ(info.flags & CKF_USER_PIN_COUNT_LOW, 0u);
}

TEST_F(LoginDialogTest, SlotEventsEndItOnlyForItsOwnSlotOrALostSession)
{
    expectSessionSlotEventsEndIt(
        [this] { return std::make_unique<QLoginDialog>(&m_manager, m_session, &m_parent); });
}

TEST_F(LoginDialogTest, MissingPinObjectEndsItBeforeItIsShown)
{
    struct Row
    {
        CK_RV searchResult;
        QString message;
    };
    const Row rows[] = {
        // The search itself succeeds but finds nothing.
        {CKR_OK, QStringLiteral("Error querying the pin object (0x0).")},
        {CKR_DEVICE_ERROR, QStringLiteral("Error querying the pin object (0x30).")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.searchResult);
        StandInControl::inject("C_FindObjects", row.searchResult, 1);
        ModalDriver driver;
        QStringList boxes;
        recordBoxes(driver, &boxes);
        QLoginDialog dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        const BriefRun run = execBriefly(dialog);
        EXPECT_EQ(run.result, 0);
        EXPECT_FALSE(run.shown);
        EXPECT_EQ(boxes, QStringList{row.message});
        // The box lies over the window the user sees, not over the dialog that never came.
        ASSERT_EQ(driver.captured().size(), 1);
        EXPECT_TRUE(driver.captured().at(0).hasParent);
        EXPECT_TRUE(dialog.isTokenWorking());
    }
}

// Nothing can be read of a session the module does not know: no limits, no warning, and the
// module's answer to a try explains what is wrong.
TEST_F(LoginDialogTest, UnreadableSessionStillLetsTheUserTryAndCancel)
{
    ModalDriver driver;
    QStringList boxes;
    recordBoxes(driver, &boxes);
    const CK_SESSION_HANDLE unknown = m_session + 1000;
    QLoginDialog dialog(&m_manager, unknown, &m_parent);
    ready(dialog);
    EXPECT_EQ(dialog.findChild<QLabel*>("titleLabel")->text(), QStringLiteral("Login to ''"));
    EXPECT_EQ(warning(dialog), QString());
    EXPECT_FALSE(dialog.isTokenWorking());
    QTimer::singleShot(0, &dialog, [&dialog] {
        typePin(dialog, QStringLiteral("1"));
        EXPECT_TRUE(okEnabled(dialog));
        enterPin(dialog, RightPin);
        EXPECT_TRUE(dialog.isVisible());
        dialog.findChild<QPushButton*>("cancelButton")->click();
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Please remove the token and insert it again (0xb3).")});
}

TEST_F(LoginDialogTest, CancelLeavesTheTokenStateForTheCaller)
{
    struct Row
    {
        const char* name;
        int locked;
        bool tokenLocked;
    };
    const Row rows[] = {
        {"usable token", 0, false},
        {"locked user PIN", 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setUserPin(row.locked != 0 ? 0 : 3, row.locked);
        QLoginDialog dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        QTimer::singleShot(0, &dialog,
                           [&dialog] { dialog.findChild<QPushButton*>("cancelButton")->click(); });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_EQ(dialog.isTokenLocked(), row.tokenLocked);
        EXPECT_TRUE(dialog.isTokenWorking());
    }
}

TEST_F(LoginDialogTest, ThePinLeavesItsFieldHoweverTheDialogEnds)
{
    struct Row
    {
        const char* name;
        std::function<void(QDialog&)> end;
        int result;
    };
    const Row rows[] = {
        {"logged in", [](QDialog& dialog) { dialog.findChild<QPushButton*>("okButton")->click(); }, 1},
        {"cancelled", [](QDialog& dialog) { dialog.findChild<QPushButton*>("cancelButton")->click(); }, 0},
        {"slot event", [this](QDialog&) { m_manager.notifySlotsChanged(0, SlotTokenPresent); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QLoginDialog dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        QTimer::singleShot(0, &dialog, [&] {
            typePin(dialog, RightPin);
            row.end(dialog);
        });
        EXPECT_EQ(dialog.exec(), row.result);
        EXPECT_EQ(pinEdit(dialog)->text(), QString());
        m_manager.logout(m_session);
    }
}

TEST_F(LoginDialogTest, TokenLabelIsShownAsPlainText)
{
    // The blank token in reader 1, given a label that would be markup in a rich-text label.
    const QString label = QStringLiteral("<i>Mine</i> &amp;");
    ASSERT_EQ(m_manager.initTokenWithUserPIN(1, QStringLiteral("12345678"), label, RightPin), 0u);
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    ASSERT_EQ(m_manager.openSession(1, &session), 0u);
    QLoginDialog dialog(&m_manager, session, &m_parent);
    ready(dialog);
    auto* title = dialog.findChild<QLabel*>("titleLabel");
    EXPECT_EQ(title->text(), QStringLiteral("Login to '<i>Mine</i> &amp;'"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    m_manager.closeSession(session);
}

TEST_F(LoginDialogTest, ALongLabelWrapsWithoutLosingALine)
{
    // The blank token in reader 1, given a label of wide letters that takes several lines.
    ASSERT_EQ(m_manager.initTokenWithUserPIN(1, QStringLiteral("12345678"),
                                             QStringLiteral("WWW WWW WWW WWW WWW WWW WWW WWW"), RightPin),
              0u);
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    ASSERT_EQ(m_manager.openSession(1, &session), 0u);
    {
        QLoginDialog dialog(&m_manager, session, &m_parent);
        ready(dialog);
        dialog.show();
        EXPECT_EQ(dialog.findChild<QLabel*>("titleLabel")->text(),
                  QStringLiteral("Login to 'WWW WWW WWW WWW WWW WWW WWW WWW'"));
        EXPECT_TRUE(showsWholeText(dialog, "titleLabel"));
    }
    m_manager.closeSession(session);
}

// What a lock means is said in the user's language, naming the commands as the window shows them.
TEST(LockedCredentialTest, TheNoticesComeInTheUsersLanguageWithTheCommandsNames)
{
    struct Language
    {
        const char* code;
        const char* manage;
        const char* unlock;
    };
    const QString englishPin = LockedCredential::pinNotice();
    const QString englishPuk = LockedCredential::pukNotice();
    const Language languages[] = {
        {"ar", "\u0625\u062f\u0627\u0631\u0629 \u0631\u0645\u0632 PIN/PUK",
         "\u0625\u0644\u063a\u0627\u0621 \u0642\u0641\u0644 \u0631\u0645\u0632 PIN"},
        {"pt", "Gerir PIN/PUK", "Desbloquear PIN"},
        {"br", "Gerenciar PIN/PUK", "Desbloquear PIN"},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.code);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral("spreadsheet_") + QLatin1String(language.code),
                                    QStringLiteral(":/translations/translations")));
        QCoreApplication::installTranslator(&translator);
        const QString pin = LockedCredential::pinNotice();
        const QString puk = LockedCredential::pukNotice();
        QCoreApplication::removeTranslator(&translator);
        EXPECT_NE(pin, englishPin);
        EXPECT_TRUE(pin.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(language.manage))))
            << pin.toStdString();
        EXPECT_TRUE(pin.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(language.unlock))))
            << pin.toStdString();
        EXPECT_NE(puk, englishPuk);
        EXPECT_FALSE(puk.isEmpty());
    }
}
