// Takes pictures of the renewal dialogs over the main window for reviewing their layout by eye: the
// choice of the digital ID on the demo token, the amendment e-mail (refused and accepted) and the
// renewal pass phrase (too short, and typed differently twice). Not a test: scripts/screenshots.sh
// runs it under Xvfb, in each language.
//
//   renewal_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include <QLineEdit>
#include <QTest>
#include <functional>

#include "app/KSU_Application.h"
#include "foundation/Configuration.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/SoftHsmFixture.h"
#include "token/QPKCSManager.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/enrolment/QDefineEmail.h"
#include "ui/enrolment/QDefinePassphrase.h"
#include "ui/enrolment/QSelectDigitalIDDialog.h"

using namespace KeysteadTest;

namespace {

void typeInto(QDialog& dialog, const char* field, const QString& typed)
{
    auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(field));
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, typed);
}

} // namespace

int main(int argc, char** argv)
{
    KSU_Application application(argc, argv);
    ReviewProgram program(application, argc, argv);
    if (!program.argumentsRead()) {
        return ReviewProgram::UsageExit;
    }
    const QString name = program.pictureName();

    if (!program.prepare(QStringLiteral("[Menus]\nRenewalMenu=on\n"))) {
        return 1;
    }
    if (!program.startTokens()) {
        return 1;
    }
    MainWindow window(program.tokens());
    window.show();
    settle(1500);
    bool ok = true;

    QPKCSManager* manager = window.pkcsManager();
    CK_SESSION_HANDLE session = 0;
    if (manager->openSession(0, &session) != 0 ||
        manager->login(session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin())) != 0) {
        return 1;
    }
    {
        QSelectDigitalIDDialog choice(manager, session, QStringLiteral("HW_KEYSTORE"), &window);
        ok = shootShown(choice, name.arg("select-digital-id")) && ok;
    }
    {
        QDefineEmail email(QStringLiteral("maria.exemplo@example.org"), QStringLiteral("e-CPF A3"), &window);
        ok = shootShown(email, name.arg("amendment-email-refused"),
                   [&] { typeInto(email, "newEmail", QStringLiteral("maria@ex")); }) &&
             ok;
        ok = shootShown(email, name.arg("amendment-email"),
                   [&] { typeInto(email, "newEmail", QStringLiteral("maria@example.pt")); }) &&
             ok;
    }
    {
        QDefinePassphrase passphrase(QStringLiteral("e-CPF A3"), &window);
        ok = shootShown(passphrase, name.arg("renewal-passphrase-short"),
                   [&] { typeInto(passphrase, "newPassword", QStringLiteral("abc")); }) &&
             ok;
        ok = shootShown(passphrase, name.arg("renewal-passphrase-different"),
                   [&] {
                       typeInto(passphrase, "newPassword", QStringLiteral("Abc12345"));
                       typeInto(passphrase, "confirmPassword", QStringLiteral("Abc1234"));
                   }) &&
             ok;
    }
    manager->closeSession(session);
    return ok ? 0 : 1;
}
