// Takes pictures of the attribute-certificate viewer (its attributes open, its certification path
// from the demo token, the wait and the box of Verify), the expiry warning and the two import dialogs
// over the main window, for reviewing the layout by eye. Not a test: scripts/screenshots.sh runs it
// under Xvfb, in each language.
//
//   certificate_dialog_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include "crypto/QSystemACertificate.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "tests/support/DialogShooter.h"
#include "tests/support/OcspResponderProcess.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/SoftHsmFixture.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/certificates/ExpiringCertificates.h"
#include "ui/certificates/QCheckCertificatesDialog.h"
#include "ui/certificates/QImportCertificateDialog.h"
#include "ui/certificates/QImportDigitalIDDialog.h"
#include "ui/certificates/QViewAttrCertificateDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QWaitDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

using namespace KeysteadTest;

namespace {

// Folder of the attribute-certificate fixtures, fixed at build time by a macro.
const QString Fixtures = QStringLiteral(KEYSTEAD_AC_VIEWER_FIXTURES);

// Runs a program to completion with its two output streams merged, so a failure prints everything
// it wrote. It succeeds only if the program finishes within 120000 ms (two minutes) with exit code
// zero.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(120000) && process.exitCode() == 0;
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAll().constData());
    }
    return ok;
}

// Returns the whole file; record() passes it straight to the certificate parser.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The attribute authority's chain and a certificate ending in a few days on the demo token.
bool fillToken(QPKCSManager& manager, const QStringList& files)
{
    // Without a logged-in session on slot 0 nothing can be imported, so filling stops here and
    // reports on stderr.
    CK_SESSION_HANDLE session = 0;
    if (manager.openSession(0, &session) != 0 ||
        manager.login(session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin())) != 0) {
        std::fprintf(stderr, "no session on the demo token\n");
        return false;
    }
    // Files are imported in the order given. The return value depends only on the final caching
    // step, which lets the viewer find the chain.
    for (const QString& path : files) {
        QCertificate certificate;
        certificate.open(path);
        manager.importCertificate(session, &certificate, QString(), false, false, nullptr);
    }
    manager.closeSession(session);
    return manager.cacheCertificates(0, SlotTokenInserted) == 0;
}

// A self-signed certificate that ends in `days` days, also put into the user's personal store.
QString expiringCertificate(const QString& folder, const QString& name, int days)
{
    // The key is written beside the certificate as name.key; main later exports one such pair to
    // PKCS#12 by these same file names.
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".pem");
    // -nodes leaves the key unencrypted, and -days puts the end date that many days ahead.
    run(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                    folder + "/" + name + ".key", "-subj", "/O=Keystead Tests/CN=" + name,
                                    "-days", QString::number(days), "-out", path});
    QCertificate certificate;
    certificate.open(path);
    // The store copy goes under stores/CurrentUser/MY, appended to the folder that
    // KEYSTEAD_STORE_DIR names. Its file name is the upper-case hex of digest(1) plus ".cer". main
    // sets that variable before calling this.
    const QString store = QString::fromUtf8(qgetenv("KEYSTEAD_STORE_DIR")) + QStringLiteral("/stores/CurrentUser/MY");
    QDir().mkpath(store);
    QFile file(store + QLatin1Char('/') + QString::fromLatin1(certificate.digest(1).toHex().toUpper()) +
               QStringLiteral(".cer"));
    file.open(QIODevice::WriteOnly);
    file.write(certificate.data());
    return path;
}

// findItems without a recursive flag matches only top-level rows on column 0, exactly; the result
// is null when no row has the label.
QTreeWidgetItem* topRow(QDialog& dialog, const QString& label)
{
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("generalInformationTreeWidget"));
    const QList<QTreeWidgetItem*> found = tree->findItems(label, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Builds the record the viewer takes: the file parsed as a certificate, and its digest(1) stored
// beside it.
std::unique_ptr<QSystemACertificate> record(const QString& path)
{
    auto record = std::make_unique<QSystemACertificate>();
    record->attributeCertificate->open(readFile(path), FormatCertificate);
    record->digest = record->attributeCertificate->digest(1);
    return record;
}

// Shows the viewer over the main window, opens the named groups and saves one picture, returning
// whether saving worked.
bool shootViewer(MainWindow& window, const QString& file, const QStringList& open, const QString& picture)
{
    const auto ac = record(file);
    QViewAttrCertificateDialog viewer(window.pkcsManager(), ac.get(), &window);
    viewer.show();
    settle(300);
    for (const QString& label : open) {
        // Labels are translated in the viewer's context first, so the same English names find the
        // rows in each language.
        if (QTreeWidgetItem* row = topRow(viewer, QCoreApplication::translate("QViewAttrCertificateDialog",
                                                                              label.toUtf8().constData()))) {
            // The group, its first row and what that row holds, as a user opens them one in another.
            for (QTreeWidgetItem* open = row; open != nullptr; open = open->child(0)) {
                open->setExpanded(true);
            }
        }
    }
    // The wait lets the expanded rows lay out and paint before the picture.
    settle(300);
    const bool ok = saveScreen(picture);
    viewer.close();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ReviewProgram program(application, argc, argv);
    // Bad arguments end the run with the usage exit code, before anything is written.
    if (!program.argumentsRead()) {
        return ReviewProgram::UsageExit;
    }
    // Each picture's file name comes from calling arg() on this pattern.
    const QString name = program.pictureName();

    const QString scratch = program.installation().scratchFolder();
    QDir().mkpath(scratch);
    // The store variable is set before any certificate is written, so expiringCertificate places
    // its copies under scratch.
    qputenv("KEYSTEAD_STORE_DIR", (scratch + QStringLiteral("/stores")).toUtf8());
    // The OID names are written into the installation folder before prepare and before any viewer
    // opens, so those OIDs show by name.
    QFile oids(program.installation().installationFolder() + QStringLiteral("/oids.ini"));
    oids.open(QIODevice::WriteOnly | QIODevice::Truncate);
    oids.write("[OIDS]\n1.3.6.1.4.1.99999.20=Operadores\n[Extensions]\n2.16.76.2.3.6.4=friendlyName\n"
               "1.3.6.1.4.1.99999.10=autonomousCert\n1.3.6.1.4.1.99999.11=contentVersion\n");
    oids.close();
    // Among the action switches, VerifyAttributeCertificate=on is what makes the Verify pictures
    // possible.
    if (!program.prepare(QStringLiteral("[Actions]\nVerifyCertificate=on\nVerifyAttributeCertificate=on\n"
                                        "SaveObjectAction=on\n"))) {
        return 1;
    }

    if (!program.startTokens()) {
        return 1;
    }
    // The main window takes the started tokens, and the wait lets it finish appearing before
    // dialogs open over it.
    MainWindow window(program.tokens());
    window.show();
    settle(1500);
    // Three self-signed certificates ending in 12, 9 and 200 days go into the personal store; only
    // the first also goes on the token and into the import picture.
    const QString onToken = expiringCertificate(scratch, QStringLiteral("Rita Token"), 12);
    expiringCertificate(scratch, QStringLiteral("Ana Lima"), 9);
    expiringCertificate(scratch, QStringLiteral("Bruno Costa"), 200);
    // Each step's result is ANDed into ok while the run goes on, so later pictures are still taken
    // after a failure.
    bool ok = fillToken(*window.pkcsManager(),
                        {Fixtures + "/root.pem", Fixtures + "/int.pem", Fixtures + "/aa.pem", onToken});

    // ok stays last in each && so shootViewer runs even when an earlier step failed.
    ok = shootViewer(window, Fixtures + "/ac-roles.der", {"Attributes"},
                     name.arg("attribute-certificate-viewer")) &&
         ok;
    ok = shootViewer(window, Fixtures + "/ac-service.der", {"Attributes"},
                     name.arg("attribute-certificate-viewer-service")) &&
         ok;

    // Verify over a local responder: its wait dialog, then its box.
    OcspResponderProcess responder;
    OcspResponderProcess::Options options;
    options.index = Fixtures + "/ocsp-index.txt";
    options.caCertificate = Fixtures + "/aa.pem";
    options.signerCertificate = Fixtures + "/aa.pem";
    options.signerKey = Fixtures + "/aa.key";
    // The same free port goes to the issuing script and to the responder, so the issued files and
    // the listener agree.
    const int port = OcspResponderProcess::freeLoopbackPort();
    const QString issued = scratch + QStringLiteral("/issued");
    // Issuing runs first, and the responder starts only if issuing succeeded.
    ok = run(QStringLiteral("bash"), {KEYSTEAD_AC_VIEWER_FIXTURE_SCRIPT, "issue", Fixtures, issued,
                                      QString::number(port)}) &&
         responder.start(options, port) && ok;
    const struct
    {
        const char* file;
        const char* picture;
    } verified[] = {{"ac-good-url", "attribute-certificate-verify-good"},
                    {"ac-expired-url", "attribute-certificate-verify-expired"}};
    for (const auto& [file, picture] : verified) {
        const auto ac = record(issued + QLatin1Char('/') + QLatin1String(file) + QStringLiteral(".der"));
        QViewAttrCertificateDialog viewer(window.pkcsManager(), ac.get(), &window);
        viewer.show();
        settle(300);
        // Only for the good file, a wait dialog is made directly and shown for one picture, then
        // closed before Verify is clicked.
        if (QLatin1String(file) == QLatin1String("ac-good-url")) {
            QPointer<QWaitDialog> wait = QWaitDialog::create(
                QCoreApplication::translate("QViewCertificateDialog", "The certificate is being verified."), &viewer,
                1.0);
            wait->startShow();
            settle(400);
            ok = saveScreen(name.arg("attribute-certificate-verify-wait")) && ok;
            wait->close();
        }
        // The check's own wait dialog passes too quickly for a picture; the one above stands for it.
        DialogShooter shooter(program.folder(), program.suffix());
        // The shooter is set up before the click so it catches the box that Verify opens, under
        // this row's picture name; ok() reports whether it did.
        shooter.expect({QLatin1String(picture)}, false);
        viewer.findChild<QPushButton*>(QStringLiteral("verifyButton"))->click();
        ok = shooter.ok() && ok;
        viewer.close();
    }

    {
        // The expiring certificates are gathered through the manager after the store and token
        // were filled above; the warning dialog gets their list and the silenced count.
        ExpiringCertificates expiring(window.pkcsManager());
        QCheckCertificatesDialog dialog(window.pkcsManager(), expiring.certificates(), expiring.silencedCount(),
                                        &window);
        dialog.show();
        settle(400);
        ok = saveScreen(name.arg("expiry-warning")) && ok;
        dialog.close();
    }
    // The files come through the chooser, as the user picks them.
    run(QStringLiteral("openssl"), {"pkcs12", "-export", "-in", scratch + "/Ana Lima.pem", "-inkey",
                                    scratch + "/Ana Lima.key", "-passout", "pass:secret", "-out", scratch + "/ana.p12"});
    // Swaps in a modal handler that selects the path in the file chooser and accepts it, or
    // rejects any other dialog. It then clicks the file button so the chooser runs through that
    // handler, and puts the previous handler back.
    const auto choose = [](QDialog& dialog, const QString& path) {
        const ModalRunner::Handler previous = ModalRunner::setHandler([path](QDialog& chooserDialog) {
            auto* chooser = qobject_cast<QFileDialog*>(&chooserDialog);
            if (chooser == nullptr) {
                return int(QDialog::Rejected);
            }
            chooser->selectFile(path);
            chooserDialog.accept(); // QFileDialog::accept takes the selected name
            return chooserDialog.result();
        });
        dialog.findChild<QPushButton*>(QStringLiteral("fileButton"))->click();
        ModalRunner::setHandler(previous);
    };
    {
        // The file is chosen before show(), so the picture has the dialog already filled.
        QImportCertificateDialog dialog(window.worker(), window.pkcsManager(), window.currentSession(), &window);
        choose(dialog, onToken);
        dialog.show();
        settle(400);
        ok = saveScreen(name.arg("import-certificate")) && ok;
        dialog.close();
    }
    {
        QImportDigitalIDDialog dialog(window.worker(), window.pkcsManager(), window.currentSession(), &window);
        choose(dialog, scratch + QStringLiteral("/ana.p12"));
        // The custom label box is clicked before the label is typed; password and label go in as
        // key clicks, as a user types them.
        dialog.findChild<QCheckBox*>(QStringLiteral("customLabelCheckBox"))->click();
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("passwordEdit")), QStringLiteral("secret"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>(QStringLiteral("customLabelEdit")), QStringLiteral("Ana at work"));
        dialog.findChild<QCheckBox*>(QStringLiteral("importCACheckBox"))->setChecked(true);
        dialog.show();
        settle(400);
        ok = saveScreen(name.arg("import-digital-id")) && ok;
        dialog.close();
    }
    {
        // A file that is no certificate: the worker's reason, then the file the user chose.
        const QString refused = scratch + QStringLiteral("/Cartão da Ana.cer");
        // Writes bytes that are not a certificate, under a name with a non-ASCII character.
        QFile bad(refused);
        bad.open(QIODevice::WriteOnly | QIODevice::Truncate);
        bad.write("not a certificate");
        bad.close();
        QImportCertificateDialog dialog(window.worker(), window.pkcsManager(), window.currentSession(), &window);
        choose(dialog, refused);
        bool shot = false;
        // The handler meets two dialogs in turn: the wait dialog, which it leaves until the
        // worker's answer ends it, then the box, which it shows and photographs.
        const ModalRunner::Handler previous = ModalRunner::setHandler([&](QDialog& shown) {
            if (qobject_cast<QWaitDialog*>(&shown) != nullptr) {
                // The worker's answer closes the wait, and shows the box from inside it.
                const QPointer<QDialog> wait = &shown;
                // At most 600 rounds of 50 ms, about 30 seconds; the QPointer turns null once the
                // wait dialog is destroyed.
                for (int i = 0; i < 600 && wait != nullptr; ++i) {
                    settle(50);
                }
                return 0;
            }
            shown.show();
            settle(400);
            // shot is true only if the dialog shown is a QMessageDialog and its picture was saved;
            // returning Rejected ends that box.
            shot = QString::fromLatin1(shown.metaObject()->className()) == QLatin1String("QMessageDialog") &&
                   saveScreen(name.arg("import-refused"));
            shown.hide();
            return int(QDialog::Rejected);
        });
        // OK starts the import, and the previous handler is restored only after the click returns.
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        ModalRunner::setHandler(previous);
        ok = shot && ok;
    }
    // The exit code is 0 only if every step ANDed into ok succeeded; the certificate generation
    // and the PKCS#12 export are not among them.
    return ok ? 0 : 1;
}
