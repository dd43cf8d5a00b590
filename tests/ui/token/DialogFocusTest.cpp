#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "tests/support/StandInControl.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/Features.h"
#include "ui/token/PutOnlyData.h"
#include "ui/token/QAuthTimeOut.h"
#include "ui/token/QChangeLoginDialog.h"
#include "ui/token/QEditLabelDialog.h"
#include "ui/token/QInitTokenDialog.h"
#include "ui/token/QLoginDialog.h"
#include "ui/token/QManageLoginDialog.h"
#include "ui/token/QSelectTokenDialog.h"
#include "ui/token/QShowTokenInfoDialog.h"
#include "ui/token/QVersionInfoDialog.h"
#include "ui/token/QueryUnknown.h"
#include "ui/token/QueryUnknownMessage.h"
#include "vendorabi/VendorP11.h"

using namespace KeysteadTest;

namespace {

class DialogFocusTest : public TokenSessionFixture
{
protected:
    // The base set-up runs first so the session exists before the configuration is replaced.
    void SetUp() override
    {
        TokenSessionFixture::SetUp();
        // Every PIN/PUK choice allowed.
        loadConfigurationWith(
            QStringLiteral("[Actions]\nUnlockPINAction=on\nChangePINAction=on\nChangePUKAction=on\n"));
    }

    void setTimeout(CK_ULONG seconds)
    {
        using SetAttr = int (*)(CK_SLOT_ID, CK_ULONG, CK_ATTRIBUTE_TYPE, const void*, size_t);
        ASSERT_EQ(StandInControl::function<SetAttr>("simp11_set_credential_attr")(
                      0, vendorp11::CKAID_USER_PIN, vendorp11::CKA_AUTH_TIMEOUT, &seconds, sizeof(seconds)),
                  0);
    }
};

// The name of what has the keyboard focus once the dialog is on screen and active.
QString focusOnOpening(QDialog& dialog)
{
    ready(dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // A dialog that never becomes active returns a marker text, so the comparison fails with a
    // readable value.
    if (!waitUntil([&dialog] { return dialog.isActiveWindow(); })) {
        return QStringLiteral("<not active>");
    }
    // What the activation posted (a focus handed on) is delivered.
    QCoreApplication::processEvents();
    const QWidget* focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName() : QStringLiteral("<nothing>");
}

QString defaultButton(QDialog& dialog)
{
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isDefault()) {
            return button->objectName();
        }
    }
    return QStringLiteral("<none>");
}

} // namespace

// Every token dialog opens with the focus where the user types, or chooses, and Enter on it goes to
// the dialog's default button; one without a field opens on that button.
TEST_F(DialogFocusTest, EachDialogOpensWithTheFocusWhereTheUserStarts)
{
    // Features is shared by the initialise wizard and the label dialog below.
    Features worker(&m_manager, &m_javaCard);
    QVector<CK_OBJECT_HANDLE> certificates;
    // The label dialog needs a certificate handle, so at least one certificate must exist in the
    // session.
    ASSERT_EQ(m_manager.findObjectsByClass(m_session, CKO_CERTIFICATE, false, &certificates), 0u);
    ASSERT_FALSE(certificates.isEmpty());
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        const char* focus;
        const char* defaultButton;
    };
    // Dialogs are built lazily by each case's lambda, so a time-out set in one case is in place
    // when that case's dialog reads it.
    const Case cases[] = {
        {"log-in", [this] { return std::make_unique<QLoginDialog>(&m_manager, m_session, &m_parent); },
         "PINEdit", "okButton"},
        {"PIN/PUK choice",
         [this] { return std::make_unique<QManageLoginDialog>(&m_manager, &m_javaCard, 0, &m_parent); },
         "changePINRadioButton", "okButton"},
        {"PIN change",
         [this] {
             return std::make_unique<QChangeLoginDialog>(&m_manager, 0, QChangeLoginDialog::ChangePinMode,
                                                         &m_parent);
         },
         "PINEdit", "okButton"},
        {"PIN time-out of 300 seconds",
         [this] {
             setTimeout(300);
             return std::make_unique<QAuthTimeOut>(&m_manager, m_session, &m_parent);
         },
         "timeoutEdit", "okButton"},
        {"PIN time-out without one",
         [this] {
             setTimeout(QAuthTimeOut::NoTimeout);
             return std::make_unique<QAuthTimeOut>(&m_manager, m_session, &m_parent);
         },
         "checkBox", "okButton"},
        {"initialise wizard",
         [this, &worker] {
             // The initialise wizard is opened for slot 1 rather than the slot the other dialogs
             // use.
             worker.setSlotID(1);
             return std::make_unique<QInitTokenDialog>(QInitTokenDialog::Initialize, &worker, false,
                                                       &m_parent);
         },
         "labelEdit", "nextButton"},
        {"label",
         [this, &worker, &certificates] {
             return std::make_unique<QEditLabelDialog>(&worker, &m_manager, m_session,
                                                       certificates.constFirst(), &m_parent);
         },
         "labelEdit", "okButton"},
        {"token selection",
         [this] { return std::make_unique<QSelectTokenDialog>(&m_manager, true, false, &m_parent); },
         "tokensComboBox", "okButton"},
        {"unknown card's name",
         [this] { return std::make_unique<PutOnlyData>(QStringLiteral("Card"), &m_parent); }, "lineEdit",
         "okButton"},
        {"unknown card notice",
         [this] {
             return std::make_unique<QueryUnknownMessage>(QStringLiteral("3B00"), QStringLiteral("CSP"),
                                                          &m_parent);
         },
         "okButton", "okButton"},
        {"token information",
         [this] { return std::make_unique<QShowTokenInfoDialog>(&m_manager, &m_javaCard, 0, &m_parent); },
         "informationTreeWidget", "<none>"},
        {"version information", [this] { return std::make_unique<QVersionInfoDialog>(&m_parent); },
         "installedFilesTreeWidget", "<none>"},
        {"unknown card registration",
         [this] {
             // The callback fills the byte array it is given with fixed bytes and returns 0.
             return std::make_unique<QueryUnknown>(&m_manager, QStringLiteral("00112233"), 0, &m_parent,
                                                   [](const QString&, QByteArray& atr) {
                                                       atr = QByteArray::fromHex("3b02145000");
                                                       return 0;
                                                   });
         },
         "CPLCToken", "okButton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.open();
        EXPECT_EQ(focusOnOpening(*dialog), QLatin1String(c.focus));
        EXPECT_EQ(defaultButton(*dialog), QLatin1String(c.defaultButton));
        // Each dialog is closed before the next case, so the next one can become the active
        // window.
        dialog->close();
    }
}

// In the PIN/PUK choice Enter takes the choice that is offered first.
TEST_F(DialogFocusTest, EnterTakesThePreselectedChoice)
{
    QManageLoginDialog dialog(&m_manager, &m_javaCard, 0, &m_parent);
    QSignalSpy finished(&dialog, &QDialog::finished);
    ASSERT_EQ(focusOnOpening(dialog), "changePINRadioButton");
    // Return on the pre-selected radio button ends the dialog with the ChangePin choice as its
    // result.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QManageLoginDialog::ChangePin);
}

// Unticking "PIN timeout disabled" from the keyboard leaves the user where the value is typed: the
// digits typed next are the new time-out.
TEST_F(DialogFocusTest, UntickingNoTimeOutTakesTheFocusToTheValue)
{
    // With no time-out the dialog opens with the check box ticked and the focus on it.
    setTimeout(QAuthTimeOut::NoTimeout);
    QAuthTimeOut dialog(&m_manager, m_session, &m_parent);
    ASSERT_EQ(focusOnOpening(dialog), "checkBox");
    // Space on the focused box unticks it, which must enable the value field and move the focus
    // there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto* value = dialog.findChild<QLineEdit*>("timeoutEdit");
    ASSERT_TRUE(value->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), value);
    QTest::keyClicks(QApplication::focusWidget(), "300");
    EXPECT_EQ(value->text(), "300");
    EXPECT_TRUE(okEnabled(dialog));
    // Ticked again from the keyboard, the box keeps the focus: the value field is disabled.
    QTest::keyClick(dialog.findChild<QWidget*>("checkBox"), Qt::Key_Space);
    EXPECT_FALSE(value->isEnabled());
    // OK stays enabled with the box ticked again, since no value is needed then.
    EXPECT_TRUE(okEnabled(dialog));
}
