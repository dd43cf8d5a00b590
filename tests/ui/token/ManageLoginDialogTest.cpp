/*
 * Checks which PIN actions the manage-login dialog offers and which one it preselects. A table of
 * token flags, Java Card record facts and allowed-choices settings goes straight into
 * QManageLoginDialog::decide, and each resulting Offer, reduced to a Shown, is compared with its
 * row. The fixture tests then build real dialogs on the demo token in slot 0. They read the
 * visible and checked radio buttons back through shownBy, and drive OK, Cancel and slot events to
 * check the code each dialog finishes with. SetUp turns every action on, so a test that needs them
 * off reloads the configuration first.
 */
#include "ui/token/QManageLoginDialog.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "tests/ui/token/TokenDialogFixture.h"
#include "token/Credentials.h"
#include "token/QJavaCardManager.h"
#include "token/SlotEventStatus.h"
#include "token/TokenInformation.h"
#include "vendorabi/VendorP11.h"

using namespace KeysteadTest;
using Choice = QManageLoginDialog::ManageLoginChoice;

namespace {

// Which radio buttons a dialog shows, in the form's order, and which one is checked.
struct Shown
{
    // Each flag is true when decide offers the matching choice, or when the matching radio button
    // is not hidden in a dialog, so one type compares both sources.
    bool unlock;
    bool change;
    bool transport;
    bool changePuk;
    int checked; // a ManageLoginChoice; Cancelled for none

    // Compares all five fields, so EXPECT_EQ fails on any difference in what is shown or in which
    // choice is checked.
    bool operator==(const Shown& other) const
    {
        return unlock == other.unlock && change == other.change && transport == other.transport &&
               changePuk == other.changePuk && checked == other.checked;
    }
};

// gtest finds this overload through argument-dependent lookup, since it shares Shown's namespace,
// and prints a failing value as its five fields instead of raw bytes.
void PrintTo(const Shown& shown, std::ostream* os)
{
    *os << "{unlock " << shown.unlock << ", change " << shown.change << ", transport " << shown.transport
        << ", PUK " << shown.changePuk << ", checked " << shown.checked << "}";
}

// Maps an Offer onto Shown field by field in the form's order, with the preselected choice as the
// checked one.
Shown offered(const QManageLoginDialog::Offer& offer)
{
    return {offer.unlockPin, offer.changePin, offer.changeTransportPin, offer.changePuk, offer.preselected};
}

// Looks a button up by object name; callers dereference the result unchecked, so the names used in
// shownBy and in the tests must match the form.
QRadioButton* radio(QDialog& dialog, const char* name)
{
    return dialog.findChild<QRadioButton*>(QLatin1String(name));
}

Shown shownBy(QDialog& dialog)
{
    // The object names paired with the choice each button stands for, in the same order as the
    // fields that visible points at below.
    const std::pair<const char*, int> buttons[] = {
        {"unblockPINRadioButton", Choice::UnlockPin},
        {"changePINRadioButton", Choice::ChangePin},
        {"transportPINRadioButton", Choice::ChangeTransportPin},
        {"changePUKRadioButton", Choice::ChangePuk},
    };
    // Starts with nothing shown and Cancelled, so a dialog with no checked button reads like an
    // offer with nothing preselected.
    Shown shown{false, false, false, false, Choice::Cancelled};
    bool* visible[] = {&shown.unlock, &shown.change, &shown.transport, &shown.changePuk};
    for (int i = 0; i < 4; ++i) {
        QRadioButton* button = radio(dialog, buttons[i].first);
        *visible[i] = !button->isHidden();
        if (button->isChecked()) {
            shown.checked = buttons[i].second;
        }
    }
    return shown;
}

// Short names for the standard PKCS#11 token flags, used to build each row's flag word.
constexpr CK_FLAGS PinInitialised = CKF_USER_PIN_INITIALIZED;
constexpr CK_FLAGS PinLocked = CKF_USER_PIN_LOCKED;
constexpr CK_FLAGS PinToBeChanged = CKF_USER_PIN_TO_BE_CHANGED;

// A Java Card's record as a refresh fills it for a token with a user PIN credential.
void javaCardToken(TokenInformation& token)
{
    // filled marks the record as read; the unreadable-token row skips this helper and is offered
    // only the PUK change.
    token.filled = true;
    token.tokenInitialized = true;
    token.userPinInitialized = true;
    token.hasUserPinCredential = true;
}

TEST(ManageLoginChoices, FollowTheTokenStateAndTheConfiguration)
{
    // The third field governs the PUK change: with it false, as in noPuk, no row offers changePuk.
    const QManageLoginDialog::AllowedChoices all{true, true, true};
    const QManageLoginDialog::AllowedChoices noPuk{true, true, false};
    const QManageLoginDialog::AllowedChoices none{false, false, false};
    struct Row
    {
        const char* name;
        CK_FLAGS flags;
        bool javaCard;
        // Sets the record's fields before decide runs; nothing leaves the record as its
        // constructor made it.
        std::function<void(TokenInformation&)> facts;
        QManageLoginDialog::AllowedChoices allowed;
        Shown expected;
    };
    const auto nothing = [](TokenInformation&) {
    };
    const Row rows[] = {
        // Cards that are not Java Cards: the token flags alone.
        {"usable PIN", PinInitialised, false, nothing, all, {false, true, false, true, Choice::ChangePin}},
        {"locked PIN",
         PinInitialised | PinLocked,
         false,
         nothing,
         all,
         {true, false, false, true, Choice::UnlockPin}},
        {"transport PIN",
         PinInitialised | PinToBeChanged,
         false,
         nothing,
         all,
         {false, false, true, true, Choice::ChangeTransportPin}},
        {"security officer's transport PIN",
         PinInitialised | CKF_SO_PIN_TO_BE_CHANGED,
         false,
         nothing,
         all,
         {false, false, true, true, Choice::ChangeTransportPin}},
        // The PUK key also allows the transport PIN; without it the PIN itself can be changed.
        {"transport PIN, PUK not allowed",
         PinInitialised | PinToBeChanged,
         false,
         nothing,
         noPuk,
         {false, true, false, false, Choice::ChangePin}},
        {"PIN not initialised", 0, false, nothing, all, {false, false, false, true, Choice::Cancelled}},
        {"PUK locked in the flags",
         PinInitialised | CKF_SO_PIN_LOCKED,
         false,
         nothing,
         all,
         {false, true, false, false, Choice::ChangePin}},
        {"PUK locked in the record",
         PinInitialised,
         false,
         [](TokenInformation& t) { t.soPinLocked = true; },
         all,
         {false, true, false, false, Choice::ChangePin}},
        {"nothing allowed",
         PinInitialised | PinLocked | PinToBeChanged,
         false,
         nothing,
         none,
         {false, false, false, false, Choice::Cancelled}},
        // Java Cards: the record's facts.
        {"Java Card, usable PIN", 0, true, javaCardToken, all, {false, true, false, true, Choice::ChangePin}},
        {"Java Card, locked PIN with a PUK",
         0,
         true,
         [](TokenInformation& t) {
             javaCardToken(t);
             t.userPinLocked = true;
         },
         all,
         {true, false, false, true, Choice::UnlockPin}},
        {"Java Card, locked PIN, locked PUK, vendor credential",
         0,
         true,
         [](TokenInformation& t) {
             javaCardToken(t);
             t.userPinLocked = true;
             t.soPinLocked = true;
             t.vendorCredentialInitialized = true;
             // A locked PIN and a locked PUK with an unlocked vendor credential still allow the
             // unlock, but no longer the PUK change.
             t.vendorCredential = std::make_unique<Credentials>(nullptr);
         },
         all,
         {true, false, false, false, Choice::UnlockPin}},
        {"Java Card, locked PIN, locked PUK, locked vendor credential",
         0,
         true,
         [](TokenInformation& t) {
             javaCardToken(t);
             t.userPinLocked = true;
             t.soPinLocked = true;
             t.vendorCredentialInitialized = true;
             t.vendorCredential = std::make_unique<Credentials>(nullptr);
             // Once the vendor credential is locked as well, nothing is offered and Cancelled
             // stays preselected.
             t.vendorCredential->locked = 1;
         },
         all,
         {false, false, false, false, Choice::Cancelled}},
        {"Java Card, locked PIN still to be changed",
         PinToBeChanged,
         true,
         [](TokenInformation& t) {
             javaCardToken(t);
             t.userPinLocked = true;
             // A locked PIN that is also due for a change offers all four choices, and ChangePin,
             // not UnlockPin, is preselected.
             t.userPinToBeChanged = true;
         },
         all,
         {true, true, true, true, Choice::ChangePin}},
        {"Java Card, locked PIN not initialised",
         0,
         true,
         [](TokenInformation& t) {
             javaCardToken(t);
             t.userPinLocked = true;
             // A locked PIN whose initialised flag is cleared still offers unlock and change, but
             // not the transport PIN.
             t.userPinInitialized = false;
         },
         all,
         {true, true, false, true, Choice::ChangePin}},
        {"Java Card, unreadable token",
         0,
         true,
         nothing,
         all,
         {false, false, false, true, Choice::Cancelled}},
        {"Java Card, model 04 without a PIN credential",
         0,
         true,
         [](TokenInformation& t) {
             javaCardToken(t);
             t.hasUserPinCredential = false;
             t.model04 = true;
         },
         all,
         {false, false, false, true, Choice::Cancelled}},
        {"Java Card, further credentials without a PIN credential",
         0,
         true,
         [](TokenInformation& t) {
             javaCardToken(t);
             t.hasUserPinCredential = false;
             t.hasExtraCredentials = true;
         },
         all,
         {false, false, false, true, Choice::Cancelled}},
        {"Java Card, nothing allowed",
         0,
         true,
         javaCardToken,
         none,
         {false, false, false, false, Choice::Cancelled}},
    };
    for (const Row& row : rows) {
        // Names the row in any failure, since all rows run inside one test.
        SCOPED_TRACE(row.name);
        // A fresh record for each row, so one row's facts never carry into the next; facts then
        // sets only what the row needs.
        TokenInformation token(nullptr, nullptr, 0, 0);
        row.facts(token);
        EXPECT_EQ(offered(QManageLoginDialog::decide(row.flags, token, row.javaCard, row.allowed)),
                  row.expected);
    }
}

// Builds on the session fixture's demo token, whose events arrive for slot 0, and turns on all
// three actions before each test.
class ManageLoginDialogTest : public TokenSessionFixture
{
protected:
    void SetUp() override
    {
        TokenSessionFixture::SetUp();
        allowChoices(QStringLiteral("on"));
    }

    void allowChoices(const QString& value)
    {
        // Writes the same value, on or off, to all three action keys and loads the configuration.
        loadConfigurationWith(
            QStringLiteral("[Actions]\nUnlockPINAction=%1\nChangePINAction=%1\nChangePUKAction=%1\n")
                .arg(value));
    }

    // Shows a dialog on the demo token, clicks the choice (when given) and OK; the code it ended
    // with, or -1 while it is still open.
    int choose(const char* button)
    {
        // Slot 0 is the slot whose events the dialog answers, as OnlyAnEventOfItsOwnSlotEndsIt
        // shows.
        QManageLoginDialog dialog(&m_manager, &m_javaCard, 0, &m_parent);
        ready(dialog);
        // The spy is made before anything is clicked, so a finished signal sent during the OK
        // click is caught.
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        if (button != nullptr) {
            radio(dialog, button)->click();
        }
        dialog.findChild<QPushButton*>("okButton")->click();
        // finished carries the result code as its only argument; constLast takes the latest
        // emission.
        return finished.isEmpty() ? -1 : finished.constLast().at(0).toInt();
    }
};

TEST_F(ManageLoginDialogTest, OffersWhatTheDemoTokensStateAllows)
{
    struct Row
    {
        const char* name;
        bool javaCard;
        std::function<void()> prepare;
        Shown expected;
    };
    const Row rows[] = {
        {"Java Card, usable PIN", true, [] {}, {false, true, false, true, Choice::ChangePin}},
        {"Java Card, locked PIN",
         true,
         [] { setUserPin(0, 1); },
         {true, false, false, true, Choice::UnlockPin}},
        {"other card, usable PIN", false, [] {}, {false, true, false, true, Choice::ChangePin}},
        {"other card, locked PIN",
         false,
         [] { setUserPin(0, 1); },
         {true, false, false, true, Choice::UnlockPin}},
        {"other card, transport PIN",
         false,
         [] { setUserPin(3, 0, 1); },
         {false, false, true, true, Choice::ChangeTransportPin}},
        {"other card, locked PUK",
         false,
         [] { setCredential(0, vendorp11::CKAID_SO_PIN, 0, 1); },
         {false, true, false, false, Choice::ChangePin}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same state: its card kind is set, then the user PIN and the PUK
        // credential are reset, before prepare changes only what the row names.
        setJavaCard("Virtual Reader 0", row.javaCard);
        setUserPin(3);
        setCredential(0, vendorp11::CKAID_SO_PIN, 10, 0, 0, 10);
        row.prepare();
        // Built after prepare, so the dialog reads the state the row set.
        QManageLoginDialog dialog(&m_manager, &m_javaCard, 0, &m_parent);
        ready(dialog);
        // The dialog is never shown, which is why shownBy relies on isHidden.
        EXPECT_EQ(shownBy(dialog), row.expected);
    }
}

TEST_F(ManageLoginDialogTest, OkEndsWithTheCheckedChoice)
{
    setJavaCard("Virtual Reader 0", false);
    // With no button clicked, OK ends with the preselected choice; clicking the PUK button first
    // ends with ChangePuk instead.
    EXPECT_EQ(choose(nullptr), Choice::ChangePin);
    EXPECT_EQ(choose("changePUKRadioButton"), Choice::ChangePuk);
    // The same PIN states as in the table: the locked PIN preselects UnlockPin and the transport
    // PIN preselects ChangeTransportPin.
    setUserPin(0, 1);
    EXPECT_EQ(choose(nullptr), Choice::UnlockPin);
    setUserPin(3, 0, 1);
    EXPECT_EQ(choose(nullptr), Choice::ChangeTransportPin);
}

TEST_F(ManageLoginDialogTest, WithNothingOfferedOkDoesNothingAndCancelGivesZero)
{
    // With every action off nothing is offered, so no button is checked.
    allowChoices(QStringLiteral("off"));
    QManageLoginDialog dialog(&m_manager, &m_javaCard, 0, &m_parent);
    ready(dialog);
    EXPECT_EQ(shownBy(dialog), (Shown{false, false, false, false, Choice::Cancelled}));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    dialog.findChild<QPushButton*>("okButton")->click();
    // OK with nothing checked neither emits finished nor closes the dialog.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QPushButton*>("cancelButton")->click();
    ASSERT_FALSE(finished.isEmpty());
    // Cancel emits finished with Cancelled, the zero of the test's name.
    EXPECT_EQ(finished.constLast().at(0).toInt(), Choice::Cancelled);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ManageLoginDialogTest, OnlyAnEventOfItsOwnSlotEndsIt)
{
    QManageLoginDialog dialog(&m_manager, &m_javaCard, 0, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    // Events for slots 1 and 2 are ignored; only the removal in slot 0 ends the dialog, once, with
    // Cancelled.
    m_manager.notifySlotsChanged(1, SlotTokenInserted);
    m_manager.notifySlotsChanged(2, SlotTokenRemoved);
    EXPECT_TRUE(finished.isEmpty());
    m_manager.notifySlotsChanged(0, SlotTokenRemoved);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), Choice::Cancelled);
}

} // namespace
