// Takes pictures of the main window, the token dialogs, the unknown-card notice, the certificate viewer,
// the registration of an unknown Java Card and the version information over the demo tokens, and of
// every kind of box the program shows, for reviewing the layout by eye. Not a test:
// scripts/screenshots.sh runs it under Xvfb, in each language.
//
//   ui_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "app/KSU_Application.h"
#include "crypto/IssuedChain.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/Configuration.h"
#include "foundation/FileWriter.h"
#include "foundation/Folders.h"
#include "foundation/Logger.h"
#include "platform/registry/Registry.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/StandInControl.h"
#include "tests/ui/TokenRowsRead.h"
#include "token/QPKCSManager.h"
#include "token/LockedCredential.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/TokenRowStatus.h"
#include "ui/certificates/QViewCertificateDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/WidgetHelpers.h"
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

using KeysteadTest::saveScreen;
using KeysteadTest::settle;
using KeysteadTest::shootBox;
using KeysteadTest::shootModal;

namespace {

// The window with a dialog over it, as the screen shows them: the dialog covers its parent exactly,
// so its translucent veil is drawn over the window's own picture at the same place. On a screen
// without a compositor the veil is the window's own child, in its picture, and the dialog's window
// shows only what its mask leaves.
QImage composite(QWidget& window, QWidget* dialog)
{
    QImage picture = window.grab().toImage();
    if (dialog != nullptr) {
        QPainter painter(&picture);
        if (!dialog->mask().isEmpty()) {
            painter.setClipRegion(dialog->mask());
        }
        painter.drawPixmap(0, 0, dialog->grab());
    }
    return picture;
}

bool save(const QImage& picture, const QString& path)
{
    const bool ok = picture.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// The certificate viewer over the window with the demo user's certificate, whose CA the token holds: as it
// opens, with its owner's details open, with the message of Verify, and the CA's own viewer.
bool shootViewer(MainWindow& window, const QString& name)
{
    QSharedPointer<QSystemCertificate> user;
    for (const QSharedPointer<QSystemCertificate>& record : window.pkcsManager()->cachedCertificates()) {
        if (record->label == QLatin1String("Demo User")) {
            user = record;
        }
    }
    if (!user) {
        std::fprintf(stderr, "the demo user's certificate is not in the token cache\n");
        return false;
    }
    QViewCertificateDialog viewer(window.pkcsManager(), *user, &window);
    viewer.show();
    settle(300);
    bool ok = saveScreen(name.arg("certificate-viewer"));

    auto* tree = viewer.findChild<QTreeWidget*>(QStringLiteral("generalInformationTreeWidget"));
    tree->topLevelItem(2)->setExpanded(true);
    settle(200);
    ok = saveScreen(name.arg("certificate-viewer-owner")) && ok;

    ok = shootBox(name.arg("certificate-viewer-verify"),
                  [&] { viewer.findChild<QPushButton*>(QStringLiteral("verifyButton"))->click(); }) &&
         ok;

    auto* path = viewer.findChild<QTreeWidget*>(QStringLiteral("rootCertficatesTreeWidget"));
    if (path->topLevelItemCount() > 0) {
        ok = shootBox(name.arg("certificate-viewer-ca"),
                      [&] { emit path->itemDoubleClicked(path->topLevelItem(0), 0); }) &&
             ok;
    }
    viewer.close();
    return ok;
}

// Each page of the initialise wizard on the blank token (the PIN page with a balloon, the CA page
// with a folder chosen), its PUK-only page for enrolment, the wipe wizard's PIN page, and the
// information dialog of the demo token.
bool shootTokenWizardAndInformation(MainWindow& window, const QString& pictureName)
{
    const auto name = [&](const char* picture) { return pictureName.arg(QLatin1String(picture)); };
    const auto type = [](QDialog& dialog, const char* field, const QString& text) {
        auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(field));
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
    };
    const auto click = [](QDialog& dialog, const char* button) {
        dialog.findChild<QPushButton*>(QLatin1String(button))->click();
        settle(200);
    };
    bool ok = true;
    Features* worker = window.worker();
    worker->setSlotID(1);
    worker->setType(QInitTokenDialog::Initialize);
    {
        QInitTokenDialog wizard(QInitTokenDialog::Initialize, worker, false, &window);
        wizard.show();
        settle(400);
        type(wizard, "labelEdit", QStringLiteral("Ficha"));
        settle(300);
        ok = save(composite(window, &wizard), name("init-wizard-label")) && ok;
        click(wizard, "nextButton");
        type(wizard, "PUKEdit", QStringLiteral("87654321"));
        type(wizard, "confirmPUKEdit", QStringLiteral("87654321"));
        type(wizard, "newPINEdit", QStringLiteral("12"));
        settle(300);
        ok = save(composite(window, &wizard), name("init-wizard-pins")) && ok;
        type(wizard, "newPINEdit", QStringLiteral("2468"));
        type(wizard, "confirmNewPINEdit", QStringLiteral("2468"));
        click(wizard, "nextButton");
        QTemporaryDir certificates;
        const QDir demo = QFileInfo(qEnvironmentVariable("SIMP11_CONFIG")).dir();
        QFile::copy(demo.filePath(QStringLiteral("demo-ca.pem")), certificates.filePath(QStringLiteral("demo-ca.cer")));
        QFile::copy(demo.filePath(QStringLiteral("demo-user.pem")), certificates.filePath(QStringLiteral("demo-user.crt")));
        const ModalRunner::Handler previous = ModalRunner::setHandler([&](QDialog& dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(&dialog);
            chooser->setDirectory(QFileInfo(certificates.path()).absolutePath());
            chooser->selectFile(certificates.path());
            dialog.accept();
            return dialog.result();
        });
        click(wizard, "fileButton");
        ModalRunner::setHandler(previous);
        settle(300);
        ok = save(composite(window, &wizard), name("init-wizard-certificates")) && ok;
        wizard.close();
    }
    worker->setCN(QStringLiteral("Ana Lima"));
    {
        QInitTokenDialog wizard(QInitTokenDialog::Initialize, worker, true, &window);
        wizard.show();
        settle(400);
        type(wizard, "PUKEdit", QStringLiteral("87654321"));
        settle(300);
        ok = save(composite(window, &wizard), name("enrolment-wizard-pins")) && ok;
        wizard.close();
    }
    worker->setSlotID(0);
    worker->setType(QInitTokenDialog::Wipe);
    {
        QInitTokenDialog wizard(QInitTokenDialog::Wipe, worker, false, &window);
        wizard.show();
        settle(400);
        click(wizard, "nextButton");
        type(wizard, "PUKEdit", QStringLiteral("1234"));
        settle(300);
        ok = save(composite(window, &wizard), name("wipe-wizard-pins")) && ok;
        wizard.close();
    }
    {
        // A wrong PUK: the window's box that says so, then the wizard again with all but the PUK.
        QInitTokenDialog wizard(QInitTokenDialog::Wipe, worker, false, &window);
        wizard.show();
        settle(400);
        type(wizard, "labelEdit", QStringLiteral("Ficha usada"));
        click(wizard, "nextButton");
        type(wizard, "PUKEdit", QStringLiteral("99999999"));
        type(wizard, "newPINEdit", QStringLiteral("2468"));
        type(wizard, "confirmNewPINEdit", QStringLiteral("2468"));
        settle(200);
        const ModalRunner::Handler previous = ModalRunner::setHandler([&](QDialog& box) {
            ok = shootModal(box, name("wipe-wizard-puk-refused"), 400) && ok;
            return int(QDialog::Rejected);
        });
        click(wizard, "okButton");
        auto* puk = wizard.findChild<QLineEdit*>(QStringLiteral("PUKEdit"));
        QElapsedTimer waited;
        waited.start();
        while (!puk->text().isEmpty() && waited.elapsed() < 30000) {
            settle(50);
        }
        ModalRunner::setHandler(previous);
        QApplication::setActiveWindow(&wizard);
        settle(300);
        ok = save(composite(window, &wizard), name("wipe-wizard-puk-again")) && ok;
        wizard.close();
        // The wipe closed every session of the token, the window's too: the rows get new ones.
        window.showTokens();
        QElapsedTimer refilled;
        refilled.start();
        while (!KeysteadTest::tokenRowsRead(window) && refilled.elapsed() < 10000) {
            settle(20);
        }
    }
    {
        QShowTokenInfoDialog information(window.pkcsManager(), window.javaCardManager(), 0, &window);
        information.setAtrReader([](const QString& reader, QByteArray& atr) {
            atr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");
            return reader == QLatin1String("Virtual Reader 0") ? 0 : 1;
        });
        information.show();
        settle(800);
        ok = save(composite(window, &information), name("token-information")) && ok;
        information.close();
    }
    return ok;
}

// The registration of an unknown Java Card over the window with a known card chosen, its name prompt
// refusing a name with a backslash, and the version information of the middleware stand-ins.
bool shootJavaCardAndVersion(MainWindow& window, const QString& name)
{
    QFile hive(QString::fromStdString(Registry::hiveFile(Registry::Root::LocalMachine)));
    if (!hive.open(QIODevice::Append)) {
        std::fprintf(stderr, "the machine hive cannot be written\n");
        return false;
    }
    hive.write("\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0]\n\"ProductName\"=\"Tarnwick\"\n"
               "\"ProductVersion\"=\"2.0.1\"\n\"ProductBuild\"=\"123\"\n\"ProductDistributor\"=\"Acme\"\n"
               "\"ProductDistributorVersion\"=dword:00000007\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brondel\\Tarnwick\\2.0\\Java Card\\Cards\\0011223344]\n"
               "\"Name\"=\"Known Card\"\n\"AE key\"=hex:00,01,02,03\n");
    hive.close();
    QueryUnknown registration(window.pkcsManager(), QStringLiteral("47905040479181023100835800116891"), 0,
                              &window, [](const QString&, QByteArray& atr) {
                                  atr = QByteArray::fromHex("3b02145000");
                                  return 0;
                              });
    registration.show();
    settle(300);
    registration.findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
    settle(200);
    bool ok = saveScreen(name.arg("java-card-registration"));

    PutOnlyData prompt(QStringLiteral("Known Card"), &registration);
    prompt.show();
    settle(200);
    QTest::keyClicks(prompt.findChild<QLineEdit*>(QStringLiteral("lineEdit")), QStringLiteral("\\2"));
    settle(300);
    ok = saveScreen(name.arg("java-card-name")) && ok;
    prompt.close();
    registration.close();

    QVersionInfoDialog versions(&window);
    versions.show();
    settle(300);
    ok = saveScreen(name.arg("version-information")) && ok;
    versions.close();
    return ok;
}

// Shows a dialog over the window, lets `prepare` type into it, and takes the whole screen.
bool shootDialog(QDialog& dialog, const QString& path, const std::function<void()>& prepare = [] {})
{
    dialog.show();
    settle(200);
    prepare();
    settle(400);
    const bool ok = saveScreen(path);
    dialog.close();
    return ok;
}

// The PIN/PUK choice and change, the token selection, the PIN time-out and the label editing over
// the demo token.
bool shootCredentialDialogs(MainWindow& window, const QString& name)
{
    QPKCSManager* manager = window.pkcsManager();
    bool ok = true;
    {
        QManageLoginDialog choice(manager, window.javaCardManager(), 0, &window);
        ok = shootDialog(choice, name.arg("manage-pin-puk")) && ok;
    }
    {
        QChangeLoginDialog change(manager, 0, QChangeLoginDialog::ChangePinMode, &window);
        ok = shootDialog(change, name.arg("change-pin"),
                         [&change] {
                             QTest::keyClicks(change.findChild<QLineEdit*>(QStringLiteral("PINEdit")),
                                              QStringLiteral("123456"));
                             QTest::keyClicks(change.findChild<QLineEdit*>(QStringLiteral("newPINEdit")),
                                              QStringLiteral("2468"));
                             QTest::keyClicks(
                                 change.findChild<QLineEdit*>(QStringLiteral("confirmNewPINEdit")),
                                 QStringLiteral("2469"));
                         }) &&
             ok;
    }
    {
        // The token's limits cannot be read: nothing shorter than four bytes is taken.
        StandInControl::inject("C_GetTokenInfo", CKR_DEVICE_ERROR, 1);
        QChangeLoginDialog change(manager, 0, QChangeLoginDialog::ChangePinMode, &window);
        ok = shootDialog(change, name.arg("change-pin-without-limits"),
                         [&change] {
                             QTest::keyClicks(change.findChild<QLineEdit*>(QStringLiteral("PINEdit")),
                                              QStringLiteral("12"));
                         }) &&
             ok;
    }
    {
        // A PUK entered wrongly before: the unlock dialog warns.
        using SetPinState = int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int);
        StandInControl::function<SetPinState>("simp11_set_pin_state")(0, vendorp11::CKAID_SO_PIN, 7, 10, 0,
                                                                      0);
        QChangeLoginDialog unlock(manager, 0, QChangeLoginDialog::UnlockPinMode, &window);
        ok = shootDialog(unlock, name.arg("unlock-pin"),
                         [&unlock] {
                             QTest::keyClicks(unlock.findChild<QLineEdit*>(QStringLiteral("PINEdit")),
                                              QStringLiteral("12"));
                         }) &&
             ok;
        StandInControl::function<SetPinState>("simp11_set_pin_state")(0, vendorp11::CKAID_SO_PIN, 10, 10, 0,
                                                                      0);
    }
    {
        QSelectTokenDialog selection(manager, true, false, &window);
        ok = shootDialog(selection, name.arg("select-token")) && ok;
    }
    using SetCredentialAttribute = int (*)(CK_SLOT_ID, CK_ULONG, CK_ATTRIBUTE_TYPE, const void*, size_t);
    const auto setTimeout = [](CK_ULONG seconds) {
        StandInControl::function<SetCredentialAttribute>("simp11_set_credential_attr")(
            0, vendorp11::CKAID_USER_PIN, vendorp11::CKA_AUTH_TIMEOUT, &seconds, sizeof seconds);
    };
    {
        setTimeout(300);
        QAuthTimeOut timeout(manager, window.currentSession(), &window);
        ok = shootDialog(timeout, name.arg("pin-timeout"),
                         [&timeout] {
                             QLineEdit* field = timeout.findChild<QLineEdit*>(QStringLiteral("timeoutEdit"));
                             field->clear();
                             QTest::keyClicks(field, QStringLiteral("19"));
                         }) &&
             ok;
    }
    {
        // A token that nobody gave a time-out: none, as the token information says.
        setTimeout(0);
        QAuthTimeOut timeout(manager, window.currentSession(), &window);
        ok = shootDialog(timeout, name.arg("pin-timeout-none")) && ok;
    }
    {
        QVector<CK_OBJECT_HANDLE> certificates;
        manager->findObjectsByClass(window.currentSession(), CKO_CERTIFICATE, false, &certificates);
        if (certificates.isEmpty()) {
            std::printf("no certificate on the demo token to rename\n");
            return false;
        }
        QEditLabelDialog label(window.worker(), manager, window.currentSession(), certificates.constLast(),
                               &window);
        ok = shootDialog(label, name.arg("edit-label")) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's own application object, so its restart-or-exit box is the real one.
    KSU_Application application(argc, argv);
    KeysteadTest::ReviewProgram program(application, argc, argv);
    if (!program.argumentsRead()) {
        return KeysteadTest::ReviewProgram::UsageExit;
    }
    const QString name = program.pictureName();

    if (!program.prepare(QStringLiteral("[System]\nTrayIcon=on\n[Menus]\nPreferencesMenu=on\n"
                                        "SelfEnrollMenu=on\nRenewalMenu=on\n[Actions]\n"
                                        "ListTokenObjectsAction=on\nListTokenAttrCertsAction=on\n"
                                        "InitializeTokenAction=on\nWipeTokenAction=on\n"
                                        "RecycleTokenAction=on\nDumpTokenContentsAction=on\n"
                                        "ShowTokenInformationAction=on\nManagePINPUKAction=on\n"
                                        "QueryUnknownTokenAction=on\nChangePINTimeoutAction=on\n"
                                        "VerifyCertificate=on\nSaveObjectAction=on\n"
                                        "UnlockPINAction=on\nChangePINAction=on\n"
                                        "ChangePUKAction=on\n"
                                        "ShowPrivateObjectsAction=on\nImportDigitalIDAction=on\n"
                                        "ImportCertificateAction=on\nDeleteObjectAction=on\n"
                                        "EditLabelAction=on\nShowCertificateDetailsAction=on\n"
                                        "RegisterCertificateWinAction=on\n"))) {
        return 1;
    }

    // A vendor page in English only (the Arabic run shows it right-aligned) with the vendor's logo;
    // the top band keeps the program's own logo.
    const QString vendor = program.installation().installationFolder() + QStringLiteral("/vendor/");
    QFile::copy(getThemePath(QStringLiteral("common/about_logo.png")), vendor + QStringLiteral("about_logo.png"));
    QFile vendorPage(vendor + QStringLiteral("about_en.html"));
    if (!vendorPage.open(QIODevice::WriteOnly)) {
        return 1;
    }
    vendorPage.write("<h3>Example Security Ltd.</h3><p>Tokens, readers and support for your digital IDs.</p>"
                     "<p>Support: <a href=\"https://support.example.org\">support.example.org</a></p>");
    vendorPage.close();

    if (!program.startTokens()) {
        return 1;
    }
    MainWindow window(program.tokens());
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!KeysteadTest::tokenRowsRead(window) && waited.elapsed() < 10000) {
        QTest::qWait(20);
    }
    settle(300);
    bool ok = save(composite(window, nullptr), name.arg("main-window"));

    // Where the keyboard is, as the X server shows it: on the token list, then, after Tab, on the
    // section buttons; Tab again goes back to the list.
    QApplication::setActiveWindow(&window);
    window.findChild<QTreeWidget*>(QStringLiteral("tokensTreeWidget"))->setFocus(Qt::TabFocusReason);
    settle(200);
    ok = saveScreen(name.arg("main-window-focus-list")) && ok;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle(200);
    ok = saveScreen(name.arg("main-window-focus-section")) && ok;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle(100);

    QLoginDialog login(window.pkcsManager(), window.currentSession(), &window);
    login.show();
    settle(200);
    auto* pin = login.findChild<QLineEdit*>(QStringLiteral("PINEdit"));
    QTest::keyClicks(pin, QStringLiteral("12"));
    settle(300);
    ok = save(composite(window, &login), name.arg("login-dialog")) && ok;
    login.close();

    QueryUnknownMessage notice(QStringLiteral("3B8F8001804F0CA000000306030001000000006A"),
                               QStringLiteral("Tarnwick Standard Cryptographic Service Provider"), &window);
    notice.show();
    settle(200);
    ok = save(composite(window, &notice), name.arg("unknown-card")) && ok;
    notice.close();
    ok = shootTokenWizardAndInformation(window, name) && ok;

    const QString longText =
        QStringLiteral("Failed to import the Digital ID. The Digital ID file needs a different password "
                       "(0x80001016).\r\n\r\n/home/user/Documents/certificates/") +
        QString(60, QLatin1Char('x')) + QStringLiteral(".p12\n\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7");
    const QList<QPair<QString, std::function<void()>>> boxesOverTheWindow = {
        {"error-box", [&] { QMessageDialog::showError("Login failed. PIN Incorrect (0xa0).", &window, nullptr); }},
        {"error-box-long", [&] { QMessageDialog::showError(longText, &window, nullptr); }},
        // Taller than the window: the box keeps within it and its text scrolls.
        {"error-box-scrolling",
         [&] {
             QString lines;
             for (int line = 1; line <= 80; ++line) {
                 lines += QStringLiteral("Line %1 of a report longer than the window\n").arg(line);
             }
             QMessageDialog::showError(lines, &window, nullptr);
         }},
        // A file that could not be written names the file and the system's reason.
        {"save-failure-box",
         [&] {
             QMessageDialog::showError(QCoreApplication::translate("Features", "Failed to save (0x%1).")
                                               .arg(QStringLiteral("80001004")) +
                                           FileWriter::failureDetails(QStringLiteral("/home/user/Desktop/Demo Token.tkn"),
                                                                      ENOSPC),
                                       &window, nullptr);
         }},
        {"information-box",
         [&] { QMessageDialog::showInformation("Digital ID 'Ana' was exported successfully.", &window, nullptr); }},
        {"question-box",
         [&] {
             QMessageDialog::showQuestion("Are you sure you want to delete the object with the label 'Ana'",
                                          &window, nullptr);
         }},
        // A server that sends more CA certificates than the chain search may judge.
        {"chain-bound-box",
         [&] {
             QMessageDialog::showError(
                 QCoreApplication::translate(
                     "Features",
                     "The server sent more CA certificates than can be checked: the search for the chain of your "
                     "certificate stops after as much work as %1 signature checks with a P-256 key, each check "
                     "counted by what its key costs. Nothing was stored. Please contact your RA.")
                     .arg(IssuedChain::MaxSignatureChecks),
                 &window, nullptr);
         }},
        // A pairing the token refused and did not let be undone whole: what is left, named.
        {"pairing-undo-box",
         [&] {
             const auto features = [](const char* text, const char* comment = nullptr) {
                 return QCoreApplication::translate("Features", text, comment);
             };
             const auto isolated = [](const QString& name) { return QChar(0x2068) + name + QChar(0x2069); };
             const QString list = features("%1, %2", "a list of names, one more joined to those before")
                                      .arg(features("%1, %2", "a list of names, one more joined to those before")
                                               .arg(features("the public key"), features("the private key")),
                                           features("the certificate '%1'").arg(isolated("Ana Lima (signing)")));
             const QStringList sentences{
                 features("Your new certificate could not be paired with its key pair on the token (0x%1).")
                     .arg(QStringLiteral("00000030")),
                 features("The token did not let these be put back as they were: %1.").arg(list),
                 features("The certificate '%1' is left without its key: it cannot sign, and Register in Windows "
                          "does not find its private key.")
                     .arg(isolated("Ana Lima (signing)")),
                 features("The key pair is still on the token: delete nothing from the token, so that it can be "
                          "paired again."),
                 features("Please contact your RA.")};
             QMessageDialog::showError(sentences.join(QLatin1Char(' ')), &window, nullptr);
         }},
        // The last try of a PIN used up: the refusal, then what the lock means.
        {"pin-locked-box",
         [&] {
             QMessageDialog::showError(
                 LockedCredential::withNotice(QStringLiteral("Login failed. PIN Incorrect (0xa0)."),
                                              LockedCredential::pinNotice()),
                 &window, nullptr);
         }},
    };
    ok = shootCredentialDialogs(window, name) && ok;
    for (const auto& box : boxesOverTheWindow) {
        ok = shootBox(name.arg(box.first), box.second) && ok;
    }
    ok = shootViewer(window, name) && ok;
    ok = shootJavaCardAndVersion(window, name) && ok;
    {
        QPointer<QWaitDialog> wait = QWaitDialog::create(QStringLiteral("Object is being deleted."), &window, 1.0);
        wait->startShow();
        settle(400);
        ok = saveScreen(name.arg("wait")) && ok;
        wait->close();
    }

    // The demo token's objects page, public objects first, then with the private ones after log-in.
    window.onMenu_Token_ListTokenObjects();
    settle(300);
    ok = save(composite(window, nullptr), name.arg("objects-public")) && ok;
    ok = window.pkcsManager()->login(window.currentSession(), CKU_USER, QStringLiteral("123456")) == 0 && ok;
    window.onMenu_Object_ShowPrivateObjects();
    settle(300);
    ok = save(composite(window, nullptr), name.arg("objects-private")) && ok;
    window.pkcsManager()->logout(window.currentSession());

    // Recycling the demo token goes on to the initialisation wizard for the blank token, which the
    // recycle's own slot event, coming while the wizard is up, leaves open. Last of the token
    // pictures: the demo token is blank after it.
    {
        window.on_tokensRadioButton_clicked();
        const ModalRunner::Handler previous = ModalRunner::setHandler([&](QDialog& dialog) {
            if (qobject_cast<QInitTokenDialog*>(&dialog) != nullptr) {
                ok = shootModal(dialog, name.arg("recycle-wizard"), 1500) && ok;
                return int(QDialog::Rejected);
            }
            if (qobject_cast<QWaitDialog*>(&dialog) != nullptr) {
                // The recycle closes it; the wizard comes while it is up.
                const QPointer<QDialog> running = &dialog;
                QElapsedTimer waited;
                waited.start();
                while (running && waited.elapsed() < 30000) {
                    settle(50);
                }
                return int(QDialog::Rejected);
            }
            // "Terminating the Current Applet ...?": Yes.
            return 1;
        });
        window.onMenu_Token_RecycleToken();
        ModalRunner::setHandler(previous);
        settle(500);
        ok = save(composite(window, nullptr), name.arg("recycled-token")) && ok;
    }

    window.showHelpSection();
    window.showAboutTarnwick();
    settle(300);
    ok = save(composite(window, nullptr), name.arg("about-product")) && ok;
    window.showAboutVendor();
    settle(300);
    ok = save(composite(window, nullptr), name.arg("about-vendor")) && ok;

    // The boxes without a parent, alone on the screen as at a failed start.
    window.hide();
    ok = shootBox(name.arg("critical-error"),
                  [] {
                      showCriticalError("Failed to load software. Invalid Java Card component (0x80001001).\r\n"
                                        "\r\nJava Card Library: /usr/lib/libbrondeljc1.so.",
                                        nullptr);
                  }) &&
         ok;
    ok = shootBox(name.arg("restart-or-exit"), [&] { application.showMessage("bad data"); }) && ok;
    return ok ? 0 : 1;
}
