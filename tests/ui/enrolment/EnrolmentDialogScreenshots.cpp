// Takes pictures of the enrolment dialogs over the main window for reviewing their layout by eye:
// the order log-in (filled in, refusing an ID, with the proxy notice, waiting for the server), the
// renewal's log-in with the proxy notice, the
// personal-data confirmation (enrolment and renewal, and with titles and values that carry
// direction overrides and line separators), the question before a server's root joins the trusted
// roots (the test CA's, and a root whose name imitates the question's lines), the certificate
// password, the PKCS#12 file's destination (filled in, and with a confirmation that differs) and the
// question that offers the file, over the wait dialog of the software-store enrolment. Not a test:
// scripts/screenshots.sh runs it under Xvfb, in each language.
//
//   enrolment_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/KSU_Application.h"
#include "enrolment/PersonalData.h"
#include "foundation/Configuration.h"
#include "foundation/TextHelpers.h"
#include "foundation/UserSettings.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "token/RenewalFeatures.h"
#include "token/SelfEnrollFeatures.h"
#include "ui/MainWindow.h"
#include "ui/enrolment/CertificatePassword.h"
#include "ui/enrolment/RootCertificateQuestion.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/enrolment/SelfEnrollment.h"
#include "ui/enrolment/ShowPersonalDataDialog.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"

using namespace KeysteadTest;

namespace {

// Builds one requested field for PersonalData; by default the field is shown and is not a document
// to sign. The Key store line passes hidden, and the Term and Date lines pass docToSign.
DataRequestMessage field(const QString& title, const QString& value, bool hidden = false, bool docToSign = false)
{
    DataRequestMessage message;
    message.setTitle(title);
    message.setValue(value);
    message.setHidden(hidden);
    message.setIsDocToSign(docToSign);
    return message;
}

} // namespace

int main(int argc, char** argv)
{
    KSU_Application application(argc, argv);
    ReviewProgram program(application, argc, argv);
    // On unreadable arguments the program returns before any server or window exists.
    if (!program.argumentsRead()) {
        return ReviewProgram::UsageExit;
    }
    // Each picture's file name comes from name.arg(label), which puts the shot's own label, such
    // as "order-login", into this pattern.
    const QString name = program.pictureName();

    // The server is started before prepare because its URL only exists once it listens, and that
    // URL goes into the configuration below.
    FakeEnrolmentServer server;
    // The log-in waits for an answer that never comes.
    server.useScenario(FakeEnrolmentServer::Silence);
    if (!server.start()) {
        std::fprintf(stderr, "the enrolment server could not be started\n");
        return 1;
    }
    // The configuration turns on both the enrolment menu and the renewal menu, and points the
    // 10_CERT prefix at the fake server's URL.
    if (!program.prepare(
            QStringLiteral("[Menus]\nSelfEnrollMenu=on\nRenewalMenu=on\n[PREFIXES_CV]\n10_CERT=") +
            server.url() + QLatin1Char('\n'))) {
        return 1;
    }

    if (!program.startTokens()) {
        return 1;
    }
    // The window is built only after startTokens succeeds, since it takes program.tokens().
    MainWindow window(program.tokens());
    window.show();
    settle(1500);
    // One worker is shared by the four order log-ins; the renewal log-in builds its own.
    SelfEnrollFeatures worker(window.pkcsManager());
    // Every shot below is written as shootShown(...) && ok, so the shot runs even after an earlier
    // failure. With ok on the left, && would skip every later shot once ok became false.
    bool ok = true;

    // Fields are found by object name, so each name passed here must match a child QLineEdit of
    // the dialog being shot.
    const auto typeInto = [](QDialog& dialog, const char* field, const QString& typed) {
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QLatin1String(field)), typed);
    };
    {
        // Each dialog lives in its own block, so it is destroyed before the next one is built over
        // the window.
        SelfEnrollment login(&worker, &window);
        ok = shootShown(login, name.arg("order-login"),
                   [&] {
                       typeInto(login, "reqId", QStringLiteral("1012345678"));
                       typeInto(login, "password", QStringLiteral("order-pw"));
                   }) &&
             ok;
    }
    {
        // Only nine digits are typed, where the filled-in shot typed ten, so the picture shows the
        // ID being refused.
        SelfEnrollment login(&worker, &window);
        ok = shootShown(login, name.arg("order-login-invalid"),
                   [&] { typeInto(login, "reqId", QStringLiteral("123456789")); }) &&
             ok;
    }
    // The two shots named with "-proxy" are taken while this setting is 3. It goes back to 1
    // before the waiting shot.
    setUserSetting(QStringLiteral("Preferences/ProtocolType"), QStringLiteral("3"));
    {
        SelfEnrollment login(&worker, &window);
        ok = shootShown(login, name.arg("order-login-proxy")) && ok;
    }
    {
        // The renewal features are declared before the dialog that points to them, so they are
        // destroyed after it.
        RenewalFeatures renewal(window.pkcsManager());
        SelfEnrollment login(&renewal, &window);
        ok = shootShown(login, name.arg("renewal-login-proxy")) && ok;
    }
    setUserSetting(QStringLiteral("Preferences/ProtocolType"), QStringLiteral("1"));
    {
        SelfEnrollment login(&worker, &window);
        ok = shootShown(login, name.arg("order-login-waiting"),
                   [&] {
                       typeInto(login, "reqId", QStringLiteral("1012345678"));
                       typeInto(login, "password", QStringLiteral("order-pw"));
                       // Clicking OK sends the log-in to the server, which is set to Silence, so
                       // the picture shows the dialog still waiting.
                       login.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                   }) &&
             ok;
    }

    // One order feeds both confirmations. They differ only in the second constructor argument:
    // false here, true for the renewal.
    PersonalData order;
    order.setOrderId(QStringLiteral("10-1234-5678"));
    order.setFields({field("Name", "Maria Exemplo"), field("Organization", "Keystead Tests"), field("Country", "PT"),
                     field("Key store", "HW_KEYSTORE", true), field("Certificate type", "A3"),
                     field("E-mail", "maria@example.org"),
                     field("Address", "Rua das Flores, 123, 4050-262 Porto, Portugal - Edifício Central, 3.º andar"),
                     field("Unit", "Enrolment"),
                     field("Term", "I request the renewal of my certificate under the conditions of my order.",
                           false, true),
                     field("Date", "2026-12-14", false, true)});
    {
        ShowPersonalDataDialog confirmation(&order, false, &window);
        ok = shootShown(confirmation, name.arg("personal-data")) && ok;
    }
    {
        ShowPersonalDataDialog confirmation(&order, true, &window);
        ok = shootShown(confirmation, name.arg("personal-data-renewal")) && ok;
    }
    {
        // Titles and values as a hostile server may send them.
        PersonalData hostile;
        // U+202E is a right-to-left override placed before a title spelled backwards. U+2028 is a
        // line separator inside the e-mail value, and U+2066 and U+2069 wrap the unit in a
        // direction isolate.
        hostile.setFields({field(QChar(0x202E) + QStringLiteral("emaN"), QStringLiteral("Maria Exemplo")),
                           field(QStringLiteral("E-mail"),
                                 QStringLiteral("maria@example.org") + QChar(0x2028) + QStringLiteral("CN=Someone Else")),
                           field(QStringLiteral("Unit"),
                                 QChar(0x2066) + QStringLiteral("Enrolment") + QChar(0x2069))});
        ShowPersonalDataDialog confirmation(&hostile, false, &window);
        ok = shootShown(confirmation, name.arg("personal-data-server-text")) && ok;
    }
    {
        QFile file(FakeEnrolmentServer::testPkiFile(QStringLiteral("keystead-test-ca.pem")));
        // If the PEM file fails to open, testRoot is empty. Both questions are still built and
        // shot, and the thumbprint below is then the SHA-1 of no bytes.
        const QByteArray testRoot =
            file.open(QIODevice::ReadOnly) ? QSslCertificate(file.readAll(), QSsl::Pem).toDer() : QByteArray();
        RootCertificateQuestion question(testRoot, &window);
        ok = shootShown(question, name.arg("root-question")) && ok;
        // A root of another key whose name carries the test CA's name and thumbprint on lines of
        // their own, and more.
        const QString imitation = QStringLiteral("keystead test CA") + QChar(0x2028) + QChar(0x2028) +
                                  QStringLiteral("Thumbprint (SHA-1): ") +
                                  toColonHex(QCryptographicHash::hash(testRoot, QCryptographicHash::Sha1)) +
                                  QChar(0x2028) + QStringLiteral("Issued by the keystead demo");
        // The foreign root's name copies the test CA's name and its colon-separated SHA-1
        // thumbprint onto separate lines. 365 × 24 × 3600 is 31,536,000 seconds, one year.
        RootCertificateQuestion spoofed(
            server.authorityCertificate(QStringLiteral("foreign-ca"), QStringLiteral("foreign-ca"), -60,
                                        365L * 24 * 3600, imitation),
            &window);
        ok = shootShown(spoofed, name.arg("root-question-imitated-name")) && ok;
    }
    {
        CertificatePassword password(&window);
        ok = shootShown(password, name.arg("certificate-password"),
                   [&] { typeInto(password, "lineEdit", QStringLiteral("secret")); }) &&
             ok;
    }
    {
        // The Certificates folder is created first, so that the file chooser answered below has a
        // folder to open; the result of mkpath is not checked.
        const QString folder = program.installation().publicFolder() + QStringLiteral("/Certificates");
        QDir().mkpath(folder);
        // The file name here is derived by fileNameFor from the holder's name, while the mismatch
        // shot passes a literal name.
        SelectFolderST destination(SelectFolderST::fileNameFor(QStringLiteral("Maria Exemplo")), true, &window);
        ok = shootShown(destination, name.arg("p12-destination"),
                   [&] {
                       // The driver is armed before the click, because the chooser it answers is
                       // opened by that click.
                       ModalDriver driver;
                       driver.answerWith(ModalDriver::chooseFile(folder, folder));
                       destination.findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
                       typeInto(destination, "newPassword", QStringLiteral("secret1"));
                       typeInto(destination, "confirmPassword", QStringLiteral("secret1"));
                   }) &&
             ok;
    }
    {
        SelectFolderST destination(QStringLiteral("Maria_Exemplo.p12"), true, &window);
        ok = shootShown(destination, name.arg("p12-destination-mismatch"),
                   [&] {
                       typeInto(destination, "newPassword", QStringLiteral("secret1"));
                       // Focus moves to the confirmation field before typing "sec", so the picture
                       // shows that field disagreeing with "secret1".
                       destination.findChild<QLineEdit*>(QStringLiteral("confirmPassword"))->setFocus();
                       typeInto(destination, "confirmPassword", QStringLiteral("sec"));
                   }) &&
             ok;
    }
    {
        // The software-store enrolment's wait, then its offer of the file.
        QWaitDialog* wait = QWaitDialog::create(
            QCoreApplication::translate("SESoftware", "Generating key pair..."), &window, 1.0);
        // The wait dialog is pictured with saveScreen, which captures the whole screen after a 400
        // ms pause.
        wait->startShow();
        settle(400);
        ok = saveScreen(name.arg("software-enrolment-waiting")) && ok;
        wait->close();
        // The timer is queued before the question is shown. Its lambda can only run while events
        // are processed, and after this point that happens inside showQuestion.
        QTimer::singleShot(600, [&] {
            ok = saveScreen(name.arg("software-enrolment-save-question")) && ok;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                // Rejecting every visible QMessageDialog ends the question, so showQuestion
                // returns and main can finish.
                if (auto* box = qobject_cast<QMessageDialog*>(widget); box != nullptr && box->isVisible()) {
                    box->reject();
                }
            }
        });
        QMessageDialog::showQuestion(
            QCoreApplication::translate("SESoftware", "Would you like to save your certificate on a P12 File?"),
            &window, nullptr);
    }
    // The exit status is 0 only if every picture and every shot succeeded.
    return ok ? 0 : 1;
}
