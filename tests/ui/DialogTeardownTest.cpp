#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "tests/support/WaitUntil.h"
#include "tests/ui/token/TokenDialogFixture.h"
#include "token/Features.h"
#include "ui/enrolment/ConfigureProxyDialog.h"
#include "ui/enrolment/QDefinePassphrase.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/token/QChangeLoginDialog.h"
#include "ui/token/QInitTokenDialog.h"

using KeysteadTest::waitUntil;

namespace {

class DialogTeardownTest : public KeysteadTest::TokenDialogFixture
{
};

} // namespace

// The dialogs that follow the application's focus changes (to explain the field the user enters)
// are taken apart while a field of theirs has the focus when the program quits with one open. Each
// step of that moves the focus, which must no longer reach the dialog.
TEST_F(DialogTeardownTest, DialogsThatFollowTheFocusAreDestroyedWithAFieldFocused)
{
    Features worker(&m_manager, nullptr);
    worker.setSlotID(0);
    struct Case
    {
        const char* name;
        std::function<QDialog*(QWidget*)> open;
        const char* field;
    };
    const Case cases[] = {
        {"QDefinePassphrase",
         [](QWidget* parent) { return new QDefinePassphrase(QStringLiteral("Product"), parent); },
         "confirmPassword"},
        {"SelectFolderST",
         [](QWidget* parent) { return new SelectFolderST(QStringLiteral("digital-id.p12"), true, parent); },
         "confirmPassword"},
        {"ConfigureProxyDialog", [](QWidget* parent) { return new ConfigureProxyDialog(parent); },
         "hostNameEdit"},
        {"QChangeLoginDialog",
         [this](QWidget* parent) {
             return new QChangeLoginDialog(&m_manager, 0, QChangeLoginDialog::ChangePinMode, parent);
         },
         "newPINEdit"},
        {"QInitTokenDialog",
         [&worker](QWidget* parent) {
             return new QInitTokenDialog(QInitTokenDialog::Wipe, &worker, false, parent);
         },
         "labelEdit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(500, 400);
        // Where the focus goes back to once the dialog is gone.
        auto* windowField = new QLineEdit(&window);
        window.show();
        QPointer<QDialog> dialog = c.open(&window);
        dialog->show();
        QApplication::setActiveWindow(dialog);
        auto* field = dialog->findChild<QLineEdit*>(QLatin1String(c.field));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }));

        delete dialog.data();
        EXPECT_TRUE(dialog.isNull());
        QApplication::setActiveWindow(&window);
        windowField->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(waitUntil([windowField] { return windowField->hasFocus(); }));
    }
}
