#include "ui/token/QAuthTimeOut.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QSignalSpy>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/ModalDriver.h"
#include "tests/support/StandInControl.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/SlotEventStatus.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/token/QLoginDialog.h"
#include "ui/token/QShowTokenInfoDialog.h"
#include "vendorabi/VendorP11.h"

using namespace KeysteadTest;

namespace {

const QString UserPin = QStringLiteral("123456");

void setTimeout(CK_ULONG seconds)
{
    using SetAttr = int (*)(CK_SLOT_ID, CK_ULONG, CK_ATTRIBUTE_TYPE, const void*, size_t);
    ASSERT_EQ(StandInControl::function<SetAttr>("simp11_set_credential_attr")(
                  0, vendorp11::CKAID_USER_PIN, vendorp11::CKA_AUTH_TIMEOUT, &seconds, sizeof(seconds)),
              0);
}

QLineEdit* timeoutEdit(QDialog& dialog)
{
    return dialog.findChild<QLineEdit*>("timeoutEdit");
}

QCheckBox* checkBox(QDialog& dialog)
{
    return dialog.findChild<QCheckBox*>("checkBox");
}

QString hint(QDialog& dialog)
{
    QKSUBalloonTip* balloon = balloonOf(dialog);
    return balloon->isHidden() ? QString() : balloon->text();
}

class AuthTimeOutTest : public TokenSessionFixture
{
protected:
    // The time-out as a fresh start of the module reads it from the token.
    CK_ULONG storedTimeout()
    {
        m_manager.finalize();
        startManager();
        openSession();
        QVector<CK_OBJECT_HANDLE> found;
        EXPECT_EQ(m_manager.findCredentialObjects(m_session, vendorp11::CKAID_USER_PIN, &found), 0u);
        EXPECT_FALSE(found.isEmpty());
        QVariant value;
        if (found.isEmpty() || m_manager.getAttributeValue(m_session, found.constFirst(),
                                                           vendorp11::CKA_AUTH_TIMEOUT, &value) != 0) {
            return 0;
        }
        return value.value<CK_ULONG>();
    }

    // Shows a dialog, lets `edit` change it, presses OK and returns the code it ended with.
    int pressOk(const std::function<void(QDialog&)>& edit)
    {
        QAuthTimeOut dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        edit(dialog);
        dialog.findChild<QPushButton*>("okButton")->click();
        EXPECT_FALSE(finished.isEmpty());
        return finished.isEmpty() ? -1 : finished.constLast().at(0).toInt();
    }
};

TEST_F(AuthTimeOutTest, OpensWithTheTokensValue)
{
    struct Row
    {
        CK_ULONG seconds;
        QString shown;
        bool checked;
        bool editEnabled;
        const char* icon; // null: no status picture
        bool ok;
    };
    const Row rows[] = {
        {300, "300", false, true, "icons/icon_correct.png", true},
        {20, "20", false, true, "icons/icon_correct.png", true},
        {1800, "1800", false, true, "icons/icon_correct.png", true},
        // No time-out: OK waits until the box is clicked.
        {QAuthTimeOut::NoTimeout, "", true, false, nullptr, false},
        // A fresh token's 0 is no time-out too, as the token information says.
        {0, "", true, false, nullptr, false},
        {19, "", false, true, "icons/icon_wrong.png", false},
        {5000, "", false, true, "icons/icon_wrong.png", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        setTimeout(row.seconds);
        QAuthTimeOut dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        dialog.show();
        // The token's name is set apart in the reading order, so its quotes and the colon keep their
        // places in a right-to-left sentence.
        EXPECT_EQ(dialog.findChild<QLabel*>("titleLabel")->text(),
                  QStringLiteral("Changing PIN timeout value for \n'\u2068Demo Token\u2069':"));
        // Three lines in the dialog's width, none of them cut off.
        EXPECT_TRUE(showsWholeText(dialog, "titleLabel"));
        EXPECT_EQ(timeoutEdit(dialog)->text(), row.shown);
        EXPECT_EQ(checkBox(dialog)->isChecked(), row.checked);
        EXPECT_EQ(timeoutEdit(dialog)->isEnabled(), row.editEnabled);
        const bool statusShown = !dialog.findChild<QLabel*>("timeoutStatus")->isHidden();
        EXPECT_EQ(statusShown, row.icon != nullptr);
        if (row.icon != nullptr) {
            EXPECT_TRUE(showsThemePicture(dialog, "timeoutStatus", row.icon));
        }
        EXPECT_EQ(okEnabled(dialog), row.ok);
    }
}

// The token information and the time-out dialog read the stored value the same way: "no time-out"
// is what the box writes (0xFFFFFFFF) and what a fresh token holds (0).
TEST_F(AuthTimeOutTest, TheTokenInformationAndTheDialogReadTheStoredValueAlike)
{
    struct Row
    {
        CK_ULONG stored;
        const char* information; // the "PIN Timeout" row
        bool checked;            // the dialog's "PIN timeout disabled"
        QString shown;           // the dialog's field
    };
    const Row rows[] = {
        {300, "300 seconds", false, "300"},
        {0, "disabled", true, ""},
        {QAuthTimeOut::NoTimeout, "disabled", true, ""},
        // Out of the dialog's range, shown as it is stored.
        {5000, "5000 seconds", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        setTimeout(row.stored);
        {
            QShowTokenInfoDialog information(&m_manager, &m_javaCard, 0, &m_parent);
            // The list is there once the report can be saved.
            auto* save = information.findChild<QPushButton*>("saveButton");
            ASSERT_TRUE(waitUntil([save] { return save->isEnabled(); }, 30000));
            QString shown;
            const auto* tree = information.findChild<QTreeWidget*>("informationTreeWidget");
            for (int index = 0; index < tree->topLevelItemCount(); ++index) {
                if (tree->topLevelItem(index)->text(0) == QLatin1String("PIN Timeout")) {
                    shown = tree->topLevelItem(index)->text(1);
                }
            }
            EXPECT_EQ(shown, QLatin1String(row.information));
        }
        QAuthTimeOut dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        EXPECT_EQ(checkBox(dialog)->isChecked(), row.checked);
        EXPECT_EQ(timeoutEdit(dialog)->text(), row.shown);
    }
}

TEST_F(AuthTimeOutTest, TypedValuesAreCheckedAgainstTheRange)
{
    const QString tooSmall = QStringLiteral("Timeout value less than minimum \n(20 seconds).");
    const QString tooLarge = QStringLiteral("Timeout value more than maximum \n(1800 seconds).");
    struct Row
    {
        QString typed;
        QString hint;
        bool ok;
    };
    const Row rows[] = {
        {"19", tooSmall, false},  {"20", {}, true},      {"1800", {}, true},        {"1801", tooLarge, false},
        {"abc", tooSmall, false}, {"", tooSmall, false}, {"9999", tooLarge, false},
    };
    setTimeout(300);
    QAuthTimeOut dialog(&m_manager, m_session, &m_parent);
    ready(dialog);
    dialog.show();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        typeInto(timeoutEdit(dialog), row.typed);
        EXPECT_EQ(hint(dialog), row.hint);
        EXPECT_EQ(okEnabled(dialog), row.ok);
        EXPECT_TRUE(showsThemePicture(
            dialog, "timeoutStatus", row.hint.isEmpty() ? "icons/icon_correct.png" : "icons/icon_wrong.png"));
    }
}

TEST_F(AuthTimeOutTest, TheBoxSwitchesBetweenNoTimeOutAndAValue)
{
    setTimeout(300);
    QAuthTimeOut dialog(&m_manager, m_session, &m_parent);
    ready(dialog);
    dialog.show();
    typeInto(timeoutEdit(dialog), QStringLiteral("19"));
    checkBox(dialog)->click();
    EXPECT_TRUE(okEnabled(dialog));
    EXPECT_FALSE(timeoutEdit(dialog)->isEnabled());
    EXPECT_TRUE(timeoutEdit(dialog)->text().isEmpty());
    EXPECT_TRUE(dialog.findChild<QLabel*>("timeoutStatus")->isHidden());
    EXPECT_EQ(hint(dialog), QString());
    checkBox(dialog)->click();
    EXPECT_FALSE(okEnabled(dialog));
    EXPECT_TRUE(timeoutEdit(dialog)->isEnabled());
    EXPECT_TRUE(showsThemePicture(dialog, "timeoutStatus", "icons/icon_wrong.png"));
}

// The value reaches the token itself: a fresh start of the module reads it back. The log-in the
// dialog asked for ends with it.
TEST_F(AuthTimeOutTest, ANewValueRoundTripsThroughTheToken)
{
    setTimeout(300);
    ModalDriver driver;
    QStringList boxes;
    logInWith(driver, UserPin);
    recordBoxes(driver, &boxes);
    EXPECT_EQ(pressOk([](QDialog& dialog) { typeInto(timeoutEdit(dialog), QStringLiteral("600")); }), 1);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    // A dialog is recorded once answered: the log-in's own wait comes first, inside its answer.
    QStringList classes;
    for (const CapturedDialog& captured : driver.captured()) {
        classes << captured.className;
    }
    EXPECT_EQ(classes, (QStringList{"QWaitDialog", "QLoginDialog", "QWaitDialog"}));
    EXPECT_EQ(sessionState(), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    EXPECT_EQ(storedTimeout(), 600u);
}

TEST_F(AuthTimeOutTest, TheBoxWritesNoTimeOut)
{
    setTimeout(300);
    ASSERT_EQ(m_manager.login(m_session, CKU_USER, UserPin), 0u);
    ModalDriver driver;
    EXPECT_EQ(pressOk([](QDialog& dialog) { checkBox(dialog)->click(); }), 1);
    // Logged in already: no log-in dialog, only the wait.
    ASSERT_EQ(driver.captured().size(), 1);
    EXPECT_EQ(driver.captured().at(0).className, QStringLiteral("QWaitDialog"));
    EXPECT_EQ(sessionState(), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    EXPECT_EQ(storedTimeout(), QAuthTimeOut::NoTimeout);
}

TEST_F(AuthTimeOutTest, AFailedWriteIsExplainedAndTheSessionStillLoggedOut)
{
    struct Row
    {
        CK_RV rv;
        QString message;
    };
    const Row rows[] = {
        {CKR_DEVICE_MEMORY,
         QStringLiteral("Cannot write object contents (0x31). Token out of memory (0x31).")},
        // The manager reports the host's shortage as the token's.
        {CKR_HOST_MEMORY, QStringLiteral("Cannot write object contents (0x31). Token out of memory (0x31).")},
        {CKR_DEVICE_ERROR, QStringLiteral("Cannot write object contents (0x30). Please contact your RA.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rv);
        setTimeout(300);
        ASSERT_EQ(m_manager.login(m_session, CKU_USER, UserPin), 0u);
        ModalDriver driver;
        QStringList boxes;
        recordBoxes(driver, &boxes);
        EXPECT_EQ(pressOk([&row](QDialog& dialog) {
                      typeInto(timeoutEdit(dialog), QStringLiteral("900"));
                      StandInControl::inject("C_SetAttributeValue", row.rv, 1);
                  }),
                  0);
        EXPECT_EQ(boxes, QStringList{row.message});
        EXPECT_EQ(sessionState(), static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));
    }
    EXPECT_EQ(storedTimeout(), 300u);
}

TEST_F(AuthTimeOutTest, ARefusedLogInWritesNothing)
{
    setTimeout(300);
    ModalDriver driver;
    driver.dismiss();
    EXPECT_EQ(pressOk([](QDialog& dialog) { typeInto(timeoutEdit(dialog), QStringLiteral("600")); }), 0);
    ASSERT_EQ(driver.captured().size(), 1);
    EXPECT_EQ(driver.captured().at(0).className, QStringLiteral("QLoginDialog"));
    EXPECT_EQ(storedTimeout(), 300u);
}

TEST_F(AuthTimeOutTest, AnUnreadableValueEndsItBeforeItIsShown)
{
    struct Row
    {
        const char* function;
        CK_RV rv;
        QStringList boxes;
    };
    const Row rows[] = {
        {"C_FindObjects", CKR_OK, {QStringLiteral("Error querying the pin object (0x0).")}},
        {"C_FindObjects", CKR_DEVICE_ERROR, {QStringLiteral("Error querying the pin object (0x30).")}},
        // The time-out itself unreadable: logged, no box.
        {"C_GetAttributeValue", CKR_DEVICE_ERROR, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        StandInControl::inject(row.function, row.rv, 1);
        ModalDriver driver;
        QStringList boxes;
        recordBoxes(driver, &boxes);
        QAuthTimeOut dialog(&m_manager, m_session, &m_parent);
        ready(dialog);
        const BriefRun run = execBriefly(dialog);
        EXPECT_EQ(run.result, 0);
        EXPECT_FALSE(run.shown);
        EXPECT_EQ(boxes, row.boxes);
        EXPECT_TRUE(logText().contains(QStringLiteral("Error retrieving the TriesRemaining on the PIN")));
    }
}

TEST_F(AuthTimeOutTest, SlotEventsEndItForItsTokenOrALostSession)
{
    expectSessionSlotEventsEndIt(
        [this] { return std::make_unique<QAuthTimeOut>(&m_manager, m_session, &m_parent); });
}

// A session that cannot be read gives a dialog without token data, which can write nothing but
// still ends when a token goes.
TEST_F(AuthTimeOutTest, AnUnreadableSessionStillEndsOnSlotEvents)
{
    QAuthTimeOut dialog(&m_manager, m_session + 1000, &m_parent);
    ready(dialog);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLabel*>("titleLabel")->text(),
              QStringLiteral("Changing PIN timeout value for \n'':"));
    EXPECT_FALSE(okEnabled(dialog));
    m_manager.notifySlotsChanged(1, SlotTokenInserted);
    ready(dialog);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
}

} // namespace
