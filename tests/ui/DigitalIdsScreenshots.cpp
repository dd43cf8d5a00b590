// Takes pictures of the Digital IDs section (the list, the list with a column widened by hand so
// that it scrolls sideways, the expiry warning, the transfer and delete
// questions, the export's folder and password dialog) and of a token's attribute certificates,
// over the demo tokens and a private set of certificate stores, for reviewing the layout by eye.
// Not a test: scripts/screenshots.sh runs it under Xvfb, in each language.
//
//   digital_ids_screenshots OUTPUT_FOLDER en|ar|br|pt (or ltr|rtl for en|ar)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>

#include "crypto/QCertificate.h"
#include "crypto/QOSManager.h"
#include "foundation/Configuration.h"
#include "platform/certstore/KeyContainer.h"
#include "tests/support/ReviewProgram.h"
#include "tests/support/ScreenCapture.h"
#include "tests/support/StandInControl.h"
#include "tests/ui/certificates/ViewerTestSupport.h"
#include "tests/ui/TokenRowsRead.h"
#include "token/TokenLayer.h"
#include "ui/MainWindow.h"
#include "ui/TokenRowStatus.h"
#include "ui/enrolment/SelectFolderST.h"

using KeysteadTest::saveScreen;
using KeysteadTest::settle;
using KeysteadTest::shootBox;

namespace {

bool run(const QStringList& arguments)
{
    // Waits up to 60 seconds. A start failure, a timeout or a nonzero exit code all give false,
    // and no caller checks the result.
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

// Writes the DER bytes as a .cer file under stores/CurrentUser/MY. The file name is the upper-case
// hex of the certificate's digest, so the same certificate stored twice overwrites one file.
void putInStore(const QString& storeRoot, const QByteArray& der)
{
    QCertificate certificate;
    certificate.open(der, 16);
    const QString folder = storeRoot + QStringLiteral("/stores/CurrentUser/MY");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + QString::fromLatin1(certificate.digest(1).toHex().toUpper()) +
               QStringLiteral(".cer"));
    // Truncate keeps an older, longer file of the same name from leaving trailing bytes.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(der);
}

// A certificate without a key, ending in `days` days.
void storeCertificate(const QString& storeRoot, const QString& scratch, const QString& subject, int days)
{
    const QString path = scratch + QStringLiteral("/plain.der");
    // Makes a self-signed certificate whose new key stays in the scratch folder. The stored
    // certificate therefore has no key beside it.
    run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", scratch + "/plain.key", "-subj", subject,
         "-days", QString::number(days), "-outform", "DER", "-out", path});
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    putInStore(storeRoot, file.readAll());
}

// A digital ID: a software key of the key-container layer with its certificate.
void storeDigitalId(const QString& scratch, const QString& subject, const QString& container, int days)
{
    QList<QByteArray> parts;
    // Creates the key pair in the named container first; the certificate request below signs with
    // that container's sig.pem.
    generatekeyPair(parts, 2048, container);
    const std::u16string wide = container.toStdU16String();
    const QString key = QString::fromStdString(
                            wincrypt_compat::keyContainerFolder(wide.c_str(), nullptr, wincrypt_compat::PROV_RSA_AES)) +
                        QStringLiteral("/sig.pem");
    const QString path = scratch + QLatin1Char('/') + container + QStringLiteral(".der");
    // Without -newkey, openssl reuses the container's key, so the certificate matches the key that
    // setCertificateInMyStore files it with.
    run({"req", "-new", "-x509", "-key", key, "-subj", subject, "-days", QString::number(days), "-outform", "DER",
         "-out", path});
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    setCertificateInMyStore(file.readAll(), container);
}

// The demo token's certificate "Demo User" and an attribute certificate "Roles" beside it.
void prepareToken(const QString& storeRoot)
{
    CK_FUNCTION_LIST_PTR p11 = nullptr;
    StandInControl::function<CK_RV (*)(CK_FUNCTION_LIST_PTR*)>("C_GetFunctionList")(&p11);
    CK_SESSION_HANDLE session = 0;
    p11->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &session);

    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    char demoLabel[] = "Demo User";
    // The label length is 9, the bytes of "Demo User" without the terminating NUL.
    CK_ATTRIBUTE find[] = {{CKA_CLASS, &certificateClass, sizeof certificateClass}, {CKA_LABEL, demoLabel, 9}};
    CK_OBJECT_HANDLE demo = 0;
    CK_ULONG found = 0;
    p11->C_FindObjectsInit(session, find, 2);
    // Asks for at most one handle; the copy below runs only if exactly one certificate carries the
    // label.
    p11->C_FindObjects(session, &demo, 1, &found);
    p11->C_FindObjectsFinal(session);
    if (found == 1) {
        // The first call with a null buffer only fills in ulValueLen; the second call reads the
        // value into a buffer of that size.
        CK_ATTRIBUTE value = {CKA_VALUE, nullptr, 0};
        p11->C_GetAttributeValue(session, demo, &value, 1);
        QByteArray der(static_cast<int>(value.ulValueLen), '\0');
        value.pValue = der.data();
        p11->C_GetAttributeValue(session, demo, &value, 1);
        putInStore(storeRoot, der);
    }

    p11->C_CloseSession(session);
    // Put on the token, not in the store, so the token's attribute-certificate list has an entry
    // to show.
    viewertest::putAttributeCertificateOnToken("Roles", false);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    KeysteadTest::ReviewProgram program(application, argc, argv);
    if (!program.argumentsRead()) {
        return KeysteadTest::ReviewProgram::UsageExit;
    }
    const QString name = program.pictureName();

    // Turns on only the Digital IDs menu and the actions the pictures below open.
    if (!program.prepare(QStringLiteral(
            "[Menus]\nDigitalIDsMenu=on\n[Actions]\nListTokenObjectsAction=on\n"
            "ListTokenAttrCertsAction=on\nShowDigitalIDDetailsAction=on\nTransferDigitalIDAction=on\n"
            "DeleteDigitalIDAction=on\nCheckExpirationAction=on\nExportDigitalIDAction=on\n"
            "ImportAttributesCertificateAction=on\nSaveObjectAction=on\n"
            "ShowCertificateDetailsAction=on\n"))) {
        return 1;
    }
    const QString scratch = program.installation().scratchFolder();
    QDir().mkpath(scratch);
    const QString storeRoot = scratch + QStringLiteral("/stores");
    // Set before the stores are filled and the window starts, so every certificate goes to this
    // private root rather than the user's real stores.
    qputenv("KEYSTEAD_STORE_DIR", storeRoot.toUtf8());
    // The four end dates are 12, 400, 25 and 700 days away, giving both near and far expiries in
    // the list.
    storeCertificate(storeRoot, scratch, QStringLiteral("/O=Keystead Tests/CN=Ana Exemplo (signature)"), 12);
    storeCertificate(storeRoot, scratch, QStringLiteral("/O=Keystead Tests/CN=Bia Exemplo"), 400);
    storeDigitalId(scratch, QStringLiteral("/O=Keystead Tests/CN=Dora Digital"), QStringLiteral("order-dora"), 25);
    // In the -subj argument, the escaped slash becomes a literal slash inside the common name
    // instead of starting a new field.
    storeDigitalId(scratch, QStringLiteral("/O=Keystead Tests/CN=Test User \\/ ORG-1"), QStringLiteral("order-test"),
                   700);

    if (!program.startTokens()) {
        return 1;
    }
    prepareToken(storeRoot);
    MainWindow window(program.tokens());
    window.show();
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for at most 10 seconds. If the rows are still unread by then, the pictures
    // are taken anyway.
    while (!KeysteadTest::tokenRowsRead(window) && waited.elapsed() < 10000) {
        QTest::qWait(20);
    }
    settle(300);

    window.on_digitalIDsRadioButton_clicked();
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("digitalIDsTreeWidget"));
    // Selects Dora Digital, which has a key, so the list picture shows a selected row. If no row
    // has that name, the selection stays as it was.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(0) == QLatin1String("Dora Digital")) {
            list->setCurrentItem(list->topLevelItem(row));
        }
    }
    settle(400);
    // Each later result is written as the call first and `&& ok` after it. That way a failed
    // picture never stops the remaining ones from being taken.
    bool ok = saveScreen(name.arg("digital-ids"));
    {
        // A column the user widened by hand: the list scrolls sideways, its arrows pointing out.
        const int shared = list->columnWidth(0);
        list->setColumnWidth(0, 3 * shared);
        settle(200);
        ok = saveScreen(name.arg("digital-ids-widened")) && ok;
        list->setColumnWidth(0, shared);
        settle(100);
    }
    // shootBox runs the action, which opens a modal box, and captures that box.
    ok = shootBox(name.arg("digital-ids-expiry-warning"), [&] { window.onMenu_DigitalIDs_CheckExpiration(); }) && ok;
    ok = shootBox(name.arg("digital-ids-transfer-question"),
                  [&] { window.onMenu_DigitalIDs_TransferDigitalIDtoToken(); }) &&
         ok;
    {
        // Built directly rather than through the export action, so the picture does not depend on
        // an export actually running.
        SelectFolderST destination(SelectFolderST::fileNameFor(QStringLiteral("Dora Digital")), true, &window);
        ok = KeysteadTest::shootShown(destination, name.arg("digital-ids-export"), [&] {
                 for (QLineEdit* field : destination.findChildren<QLineEdit*>()) {
                     // Only fields that mask their input are filled, so the picture shows the
                     // password dots while the folder and file name fields stay as the dialog set
                     // them.
                     if (field->echoMode() != QLineEdit::Normal) {
                         QTest::keyClicks(field, QStringLiteral("secret"));
                     }
                 }
             }) &&
             ok;
    }
    // Demo User is selected before the delete question, so the question shows about that
    // certificate rather than Dora Digital.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(0) == QLatin1String("Demo User")) {
            list->setCurrentItem(list->topLevelItem(row));
        }
    }
    settle(200);
    ok = shootBox(name.arg("digital-ids-delete-question"), [&] { window.onMenu_DigitalIDs_DeleteDigitalID(); }) &&
         ok;

    // The attribute-certificate list belongs to the token page, so the window switches sections
    // first.
    window.on_tokensRadioButton_clicked();
    window.onMenu_Token_ListTokenAttrCerts();
    settle(400);
    ok = saveScreen(name.arg("attribute-certificates")) && ok;
    // The exit code is 1 if any picture failed, after all pictures have been attempted.
    return ok ? 0 : 1;
}
