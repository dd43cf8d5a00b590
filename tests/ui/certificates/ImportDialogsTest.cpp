// The import dialogs driving the program's token worker on its own thread over the stand-in with the
// demo tokens; the files are made with the openssl command line while the test runs, and what ends
// up on the token is read back with pkcs11-tool.
#include "tests/ui/token/TokenDialogFixture.h"
#include "ui/certificates/QImportCertificateDialog.h"
#include "ui/certificates/QImportDigitalIDDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Folders.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/certificates/ViewerTestSupport.h"
#include "crypto/QCertificate.h"
#include "token/FeaturesThread.h"
#include "token/PKCS11Features.h"
#include "token/QPKCSManager.h"
#include "token/SlotEventStatus.h"
#include "ui/framework/QWaitDialog.h"

using KeysteadTest::ModalDriver;
using KeysteadTest::waitOut;
using KeysteadTest::Pkcs11Tool;
using KeysteadTest::TempDir;
using namespace viewertest;

namespace {

// What the worker reported for a failed import: the reason, with its code.
struct Failure
{
    QString text;
    uint code = 0;
};

class ImportDialogsTest : public ViewerTest
{
protected:
    static void SetUpTestSuite()
    {
        ViewerTest::SetUpTestSuite();
        s_files = new TempDir;
        makeFiles(*s_files);
    }

    static void TearDownTestSuite()
    {
        delete s_files;
        s_files = nullptr;
    }

    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_EQ(m_manager.initialize(KeysteadTest::TestInstallation::standInModule()), 0u);
        m_thread = std::make_unique<FeaturesThread>(std::make_unique<PKCS11Features>(&m_manager, nullptr));
        ASSERT_EQ(m_manager.openSession(0, &m_session), 0u);
        m_savedFolder = lastUsedFolder;
        lastUsedFolder = QDir::homePath();
        QObject::connect(m_thread->worker(), &Features::importFailed, &m_parent,
                         [this](QString text, uint code) { m_failures.append({text, code}); });
        // A failure the main window would show as well would reach the user twice.
        QObject::connect(m_thread->worker(), &Features::messageDialogQuint32, &m_parent,
                         [](QString text, uint) { ADD_FAILURE() << "main window message: " << qPrintable(text); });
    }

    void TearDown() override
    {
        lastUsedFolder = m_savedFolder;
        releaseModule();
        ViewerTest::TearDown();
    }

    void login()
    {
        ASSERT_EQ(m_manager.login(m_session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin())), 0u);
    }

    // The worker's thread ends before the module goes, as in the program.
    void releaseModule()
    {
        if (m_thread) {
            m_thread->stop();
        }
        if (m_manager.isBound()) {
            m_manager.finalize();
        }
    }

    static QString file(const QString& name) { return s_files->filePath(name); }

    // Picks the file in the dialog's chooser.
    static void choose(QDialog& dialog, const QString& path, QStringList* filters = nullptr)
    {
        ModalDriver driver;
        driver.answerWith([&](QDialog& chooser) {
            if (auto* files = qobject_cast<QFileDialog*>(&chooser); files != nullptr && filters != nullptr) {
                *filters = files->nameFilters();
            }
            return ModalDriver::chooseFile(QFileInfo(path).absolutePath(), path)(chooser);
        });
        dialog.findChild<QPushButton*>("fileButton")->click();
    }

    // OK, the wait for the worker, and the texts of any error boxes after it (in m_boxes).
    void pressOk(QDialog& dialog)
    {
        ModalDriver driver;
        driver.awaitClose();
        recordErrors(driver);
        dialog.findChild<QPushButton*>("okButton")->click();
        // An error box runs inside the wait, so it ends first.
        QStringList shown;
        for (const auto& captured : driver.captured()) {
            shown << captured.className;
        }
        EXPECT_TRUE(shown.contains("QWaitDialog")) << qPrintable(shown.join(' '));
    }

    // Waits out any wait dialog among the next dialogs; keeps the texts of the error boxes.
    void recordErrors(ModalDriver& driver, int count = 2)
    {
        for (int i = 0; i < count; ++i) {
            driver.answerWith([this](QDialog& box) {
                if (qobject_cast<QWaitDialog*>(&box) != nullptr) {
                    return waitOut(box);
                }
                EXPECT_EQ(QString::fromLatin1(box.metaObject()->className()), "QMessageDialog");
                if (auto* text = box.findChild<QTextEdit*>("message")) {
                    m_boxes << text->toPlainText();
                }
                box.reject();
                return box.result();
            });
        }
    }

    int importFile(const QString& path, bool withCAs = false)
    {
        QImportCertificateDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
        choose(dialog, path);
        dialog.findChild<QCheckBox*>("importCACheckBox")->setChecked(withCAs);
        pressOk(dialog);
        return dialog.result();
    }

    int importId(const QString& path, const QString& password, const QString& label = QString(),
                 bool withCAs = false)
    {
        QImportDigitalIDDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
        choose(dialog, path);
        dialog.findChild<QLineEdit*>("passwordEdit")->setText(password);
        if (!label.isNull()) {
            dialog.findChild<QCheckBox*>("customLabelCheckBox")->click();
            QTest::keyClicks(dialog.findChild<QLineEdit*>("customLabelEdit"), label);
        }
        dialog.findChild<QCheckBox*>("importCACheckBox")->setChecked(withCAs);
        pressOk(dialog);
        return dialog.result();
    }

    // What another program sees on the demo token, after this one has let go of it. Empty where
    // pkcs11-tool cannot serve (a sanitizer build).
    QString listObjects()
    {
        releaseModule();
        if (!Pkcs11Tool::unavailable().isEmpty()) {
            return {};
        }
        bool ok = false;
        const QString listed =
            Pkcs11Tool::run({"--slot", "0", "--login", "--pin", SoftHsmFixture::userPin(), "--list-objects"}, &ok);
        EXPECT_TRUE(ok) << qPrintable(listed);
        return listed;
    }

    // The demo token as it came: its two certificates and its key pair. Called last: where pkcs11-tool
    // cannot serve, the test ends skipped.
    void expectTokenAsItCame()
    {
        const QString listed = listObjects();
        if (const QString why = Pkcs11Tool::unavailable(); !why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        EXPECT_EQ(listed.count("Certificate Object"), 2) << qPrintable(listed);
        EXPECT_EQ(listed.count("Private Key Object"), 1) << qPrintable(listed);
        EXPECT_EQ(listed.count("Public Key Object"), 1) << qPrintable(listed);
    }

    static void makeFiles(TempDir& dir);

    QPKCSManager m_manager;
    std::unique_ptr<FeaturesThread> m_thread;
    CK_SESSION_HANDLE m_session = 0;
    QString m_savedFolder;
    QList<Failure> m_failures;
    QStringList m_boxes;
    static TempDir* s_files;
};

TempDir* ImportDialogsTest::s_files = nullptr;

void run(const QString& folder, const QStringList& arguments)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start("openssl", arguments);
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << arguments.join(' ').toStdString() << "\n" << tool.readAll().toStdString();
}

// A root, an intermediate and two leaves with their keys; the leaves alone, as DER, as a chain of
// three and as PKCS#12 files; a corrupt file and a key where a certificate belongs.
void ImportDialogsTest::makeFiles(TempDir& dir)
{
    const QString folder = dir.path();
    dir.writeFile("ext.cnf", "[req]\ndistinguished_name = dn\n[dn]\n[ca]\nbasicConstraints = critical, CA:TRUE\n"
                             "keyUsage = critical, keyCertSign, cRLSign\n[leaf]\nbasicConstraints = CA:FALSE\n");
    for (const char* key : {"root", "int", "ana", "bia"}) {
        run(folder, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                     QString::fromLatin1(key) + ".key"});
    }
    run(folder, {"req", "-x509", "-new", "-config", "ext.cnf", "-extensions", "ca", "-key", "root.key", "-days",
                 "3650", "-subj", "/O=Keystead Tests/CN=Import Root", "-out", "root.pem"});
    const auto issue = [&](const QString& name, const QString& subject, const QString& ca, const QString& extensions,
                           const QString& serial) {
        run(folder, {"req", "-new", "-config", "ext.cnf", "-key", name + ".key", "-subj", subject, "-out",
                     name + ".csr"});
        run(folder, {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key", "-set_serial",
                     serial, "-days", "3000", "-extfile", "ext.cnf", "-extensions", extensions, "-out", name + ".pem"});
    };
    issue("int", "/O=Keystead Tests/CN=Import Intermediate", "root", "ca", "2");
    issue("ana", "/O=Keystead Tests/CN=Ana Import", "int", "leaf", "10");
    issue("bia", "/O=Keystead Tests/CN=Bia Import", "int", "leaf", "11");
    run(folder, {"x509", "-in", "bia.pem", "-outform", "DER", "-out", "bia.der"});
    dir.writeFile("chain.pem", TempDir::readFile(dir.filePath("ana.pem")) + TempDir::readFile(dir.filePath("int.pem")) +
                                   TempDir::readFile(dir.filePath("root.pem")));
    dir.writeFile("cas.pem", TempDir::readFile(dir.filePath("int.pem")) + TempDir::readFile(dir.filePath("root.pem")));
    run(folder, {"pkcs12", "-export", "-in", "ana.pem", "-inkey", "ana.key", "-certfile", "cas.pem", "-passout",
                 "pass:right one", "-out", "ana.p12"});
    run(folder, {"pkcs12", "-export", "-legacy", "-in", "bia.pem", "-inkey", "bia.key", "-certfile", "cas.pem",
                 "-passout", "pass:bia", "-out", "bia.p12"});
    QByteArray corrupt = TempDir::readFile(dir.filePath("bia.der"));
    corrupt.truncate(corrupt.size() / 2);
    dir.writeFile("corrupt.cer", corrupt);
    dir.writeFile("corrupt.p12", TempDir::readFile(dir.filePath("ana.p12")).left(200));
    dir.writeFile("key.pem", TempDir::readFile(dir.filePath("ana.key")));
    run(folder, {"crl2pkcs7", "-nocrl", "-certfile", "chain.pem", "-outform", "DER", "-out", "chain.p7b"});
    dir.writeFile("corrupt.p7b", TempDir::readFile(dir.filePath("chain.p7b")).left(300));
    dir.writeFile("corrupt-ac.der", TempDir::readFile(acFixture("ac-roles.der")).left(120));
    dir.writeFile(QStringLiteral("Cartão %1 da Ana ١.cer"), corrupt);
}

} // namespace

// A certificate as PEM and as DER, a chain of three with its CA certificates and an attribute
// certificate: each ends as the token objects another program lists.
TEST_F(ImportDialogsTest, CertificatesChainsAndAttributeCertificatesEndOnTheToken)
{
    login();
    EXPECT_EQ(importFile(file("bia.der")), 1);
    EXPECT_EQ(importFile(file("chain.pem"), true), 1);
    EXPECT_EQ(importFile(acFixture("ac-roles.der")), 1);
    EXPECT_TRUE(m_failures.isEmpty());
    // A PEM certificate already there: its own message, nothing added.
    EXPECT_EQ(importFile(file("ana.pem")), 0);
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_failures.at(0).text, "Failed to import the Certificate. Certificate already exist (0x%1).");
    EXPECT_EQ(m_boxes, QStringList("Failed to import the Certificate. Certificate already exist (0x80001005).\n" +
                                   file("ana.pem")));

    const QString listed = listObjects();
    if (const QString why = Pkcs11Tool::unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // The demo token's two certificates, then Bia's, the chain's three and the attribute certificate.
    EXPECT_EQ(listed.count("Certificate Object"), 2 + 1 + 3 + 1) << qPrintable(listed);
    EXPECT_EQ(listed.count("type = X.509 attribute cert"), 1) << qPrintable(listed);
    for (const char* label : {"Bia Import - Import Intermediate", "Ana Import - Import Intermediate",
                              "Import Intermediate - Import Root", "Import Root - Import Root", "Cartão da Ana"}) {
        EXPECT_TRUE(listed.contains(QStringLiteral("label:      ") + label)) << label << "\n" << qPrintable(listed);
    }
}

TEST_F(ImportDialogsTest, APemCertificateWithoutItsChainIsStoredAlone)
{
    login();
    EXPECT_EQ(importFile(file("chain.pem"), false), 1);
    const QString listed = listObjects();
    if (const QString why = Pkcs11Tool::unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    EXPECT_EQ(listed.count("Certificate Object"), 2 + 1) << qPrintable(listed);
    EXPECT_TRUE(listed.contains("label:      Ana Import - Import Intermediate")) << qPrintable(listed);
}

// A digital ID with the default label and its CA certificates, and one under a label of the user's,
// blanks and all, from a legacy PKCS#12 file.
TEST_F(ImportDialogsTest, DigitalIdsEndOnTheTokenWithTheirLabelAndCaCertificates)
{
    login();
    EXPECT_EQ(importId(file("ana.p12"), "right one", QString(), true), 1);
    EXPECT_EQ(importId(file("bia.p12"), "bia", "  Bia at work "), 1);
    EXPECT_TRUE(m_failures.isEmpty());

    const QString listed = listObjects();
    if (const QString why = Pkcs11Tool::unavailable(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    EXPECT_EQ(listed.count("Private Key Object"), 1 + 2) << qPrintable(listed);
    EXPECT_EQ(listed.count("Certificate Object"), 2 + 3 + 1) << qPrintable(listed);
    EXPECT_EQ(listed.count("label:      Ana Import - Import Intermediate"), 2) << qPrintable(listed);
    EXPECT_EQ(listed.count("label:        Bia at work "), 2) << qPrintable(listed);
    EXPECT_TRUE(listed.contains("label:      Import Root - Import Root")) << qPrintable(listed);
}

// A corrupt file, a wrong password and a key where a certificate belongs: each ends with its
// message and leaves the token as it was.
TEST_F(ImportDialogsTest, FilesThatAreNotWhatTheyClaimAddNothing)
{
    login();
    EXPECT_EQ(importFile(file("corrupt.cer")), 0);
    EXPECT_EQ(importFile(file("key.pem")), 0);
    EXPECT_EQ(importId(file("corrupt.p12"), "right one"), 0);
    {
        // A wrong password asks again, with the password field emptied; the right one then imports.
        QImportDigitalIDDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
        choose(dialog, file("ana.p12"));
        auto* password = dialog.findChild<QLineEdit*>("passwordEdit");
        password->setText("wrong one");
        pressOk(dialog);
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(password->text().isEmpty());
        EXPECT_EQ(dialog.findChild<QLineEdit*>("fileEdit")->text(), file("ana.p12"));
        dialog.hide();
    }
    const QList<Failure> expected = {
        {"Failed to import the Attribute Certificate. The format of the Certificate file is invalid (0x%1).",
         0x80001003u},
        {"Failed to import the Attribute Certificate. The format of the Certificate file is invalid (0x%1).",
         0x80001003u},
        {"Failed to import the Digital ID. The format of the Digital ID file is invalid (0x%1).", 0x80001003u},
        {"Failed to import the Digital ID. The Digital ID file needs a different password (0x%1).", 0x80001016u},
    };
    ASSERT_EQ(m_failures.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_failures.at(i).text, expected.at(i).text);
        EXPECT_EQ(m_failures.at(i).code, expected.at(i).code);
    }
    // What the user reads: each reason with its code, and the file it concerns on the next line.
    const QStringList files = {file("corrupt.cer"), file("key.pem"), file("corrupt.p12"), file("ana.p12")};
    ASSERT_EQ(m_boxes.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_boxes.at(i), expected.at(i).text.arg(expected.at(i).code, 0, 16) + "\n" + files.at(i));
    }
    expectTokenAsItCame();
}

// A file damaged under its MAC fails the MAC as a wrong password would; with the right password it
// is reported as an invalid file, and the dialog does not ask for the password again.
TEST_F(ImportDialogsTest, ADamagedDigitalIdIsNotTakenForAWrongPassword)
{
    login();
    QByteArray bytes = TempDir::readFile(file("ana.p12"));
    ASSERT_FALSE(bytes.isEmpty());
    // The last byte is the MAC's iteration count.
    bytes[bytes.size() - 1] = static_cast<char>(bytes.at(bytes.size() - 1) ^ 0x01);
    const QString damaged = s_files->writeFile("damaged.p12", bytes);
    QImportDigitalIDDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
    choose(dialog, damaged);
    dialog.findChild<QLineEdit*>("passwordEdit")->setText("right one");
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_failures.at(0).code, 0x80001003u);
    ASSERT_EQ(m_boxes.size(), 1);
    EXPECT_EQ(m_boxes.at(0), "Failed to import the Digital ID. The format of the Digital ID file is invalid "
                             "(0x80001003).\n" + damaged);
    expectTokenAsItCame();
}

// Run as the program runs it: after a wrong password the dialog comes back for another try, and the
// right one imports.
TEST_F(ImportDialogsTest, AWrongPasswordAsksAgain)
{
    login();
    QImportDigitalIDDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
    ModalDriver driver;
    driver.awaitClose();
    // The reason comes before the dialog is back.
    QString box;
    driver.answerWith([&](QDialog& shown) {
        EXPECT_FALSE(dialog.isVisible());
        box = shown.findChild<QTextEdit*>("message")->toPlainText();
        shown.reject();
        return shown.result();
    });
    driver.awaitClose();
    int tries = 0;
    QStringList passwordsSeen;
    const std::function<void()> answer = [&] {
        auto* password = dialog.findChild<QLineEdit*>("passwordEdit");
        passwordsSeen << password->text();
        password->setText(tries++ == 0 ? "wrong one" : "right one");
        dialog.findChild<QPushButton*>("okButton")->click();
        if (tries < 2) {
            QTimer::singleShot(0, &dialog, answer);
        }
    };
    choose(dialog, file("ana.p12"));
    QTimer::singleShot(0, &dialog, answer);
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(passwordsSeen, QStringList({"", ""}));
    ASSERT_EQ(m_failures.size(), 1);
    EXPECT_EQ(m_failures.at(0).code, 0x80001016u);
    EXPECT_EQ(box, "Failed to import the Digital ID. The Digital ID file needs a different password (0x80001016).\n" +
                       file("ana.p12"));
}

// Every file the token does not get is named in the message, after the reason the import gives,
// whatever its kind, whatever went wrong, and whatever its name holds; and the token stays as it was.
TEST_F(ImportDialogsTest, EveryRefusedFileIsNamedAfterItsReason)
{
    login();
    const QString gone = s_files->writeFile("gone.der", TempDir::readFile(file("bia.der")));
    const QString goneId = s_files->writeFile("gone.p12", TempDir::readFile(file("ana.p12")));
    const auto remove = [](const QString& path) { return [path] { ASSERT_TRUE(QFile::remove(path)); }; };
    const auto refuse = [](const char* function, CK_RV rv) {
        return [function, rv] { StandInControl::inject(function, rv); };
    };
    const QString attributeFormat =
        "Failed to import the Attribute Certificate. The format of the Certificate file is invalid (0x80001003).";
    const QString idFormat = "Failed to import the Digital ID. The format of the Digital ID file is invalid (0x80001003).";
    const struct
    {
        const char* what;
        bool digitalId;
        QString path;
        std::function<void()> beforeOk;
        QString reason;
    } rows[] = {
        {"certificate gone after the choice", false, gone, remove(gone),
         "Failed to import the Certificate. Cannot read from file (0x80001004)."},
        {"corrupt chain", false, file("corrupt.p7b"), nullptr, attributeFormat},
        {"corrupt attribute certificate", false, file("corrupt-ac.der"), nullptr, attributeFormat},
        {"a name with a placeholder and non-Latin letters", false, file(QStringLiteral("Cartão %1 da Ana ١.cer")),
         nullptr, attributeFormat},
        {"token out of memory", false, file("bia.der"), refuse("C_CreateObject", CKR_DEVICE_MEMORY),
         "Failed to import the Certificate. Token out of memory (0x31)."},
        {"session unreadable", false, file("bia.der"), refuse("C_GetSessionInfo", CKR_DEVICE_ERROR),
         "Failed to import the Certficate. Login error (0x30)."},
        {"digital ID gone after the choice", true, goneId, remove(goneId),
         "Failed to import the Digital ID. Cannot read from file (0x80001004)."},
        {"a certificate where a digital ID belongs", true, file("bia.der"), nullptr, idFormat},
        {"a key where a digital ID belongs", true, file("key.pem"), nullptr, idFormat},
        {"token write-protected", true, file("ana.p12"), refuse("C_CreateObject", CKR_TOKEN_WRITE_PROTECTED),
         "Failed to import the Digital ID (0xe2)."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        m_boxes.clear();
        std::unique_ptr<TokenImportDialog> dialog;
        if (row.digitalId) {
            dialog = std::make_unique<QImportDigitalIDDialog>(m_thread->worker(), &m_manager, m_session, &m_parent);
            dialog->findChild<QLineEdit*>("passwordEdit")->setText("right one");
        } else {
            dialog = std::make_unique<QImportCertificateDialog>(m_thread->worker(), &m_manager, m_session, &m_parent);
        }
        choose(*dialog, row.path);
        if (row.beforeOk) {
            row.beforeOk();
        }
        ModalDriver driver;
        recordErrors(driver, 3);
        dialog->findChild<QPushButton*>("okButton")->click();
        StandInControl::reset();
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_EQ(m_boxes, QStringList(row.reason + "\n" + row.path));
    }
    {
        // A wrong password, and the same one again: each try names the file.
        QImportDigitalIDDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
        m_boxes.clear();
        choose(dialog, file("ana.p12"));
        for (int i = 0; i < 2; ++i) {
            dialog.findChild<QLineEdit*>("passwordEdit")->setText("wrong one");
            pressOk(dialog);
            EXPECT_TRUE(dialog.isVisible());
        }
        dialog.hide();
        const QString reason =
            "Failed to import the Digital ID. The Digital ID file needs a different password (0x80001016).\n";
        EXPECT_EQ(m_boxes, QStringList({reason + file("ana.p12"), reason + file("ana.p12")}));
    }

    expectTokenAsItCame();
}

// The session not logged in yet: the PIN dialog comes first; cancelled, nothing is imported.
TEST_F(ImportDialogsTest, ASessionNotLoggedInAsksForThePinFirst)
{
    for (const bool enterPin : {false, true}) {
        SCOPED_TRACE(enterPin);
        QImportCertificateDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
        choose(dialog, file("bia.der"));
        ModalDriver driver;
        if (enterPin) {
            // The log-in's own PIN check closes before the log-in does, so it is recorded first.
            logInWith(driver, SoftHsmFixture::userPin());
            driver.awaitClose();
        } else {
            driver.dismiss();
        }
        dialog.findChild<QPushButton*>("okButton")->click();
        EXPECT_EQ(driver.captured().value(enterPin ? 1 : 0).className, "QLoginDialog");
        EXPECT_EQ(driver.captured().size(), enterPin ? 3 : 1);
        EXPECT_EQ(dialog.result(), enterPin ? 1 : 0);
    }
    // Logged in now: straight to the wait.
    QImportCertificateDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
    choose(dialog, file("root.pem"));
    pressOk(dialog);
    EXPECT_EQ(dialog.result(), 1);
}

// An event for another reader leaves the dialog as it is; one for the session's own token ends it,
// and the wait with it.
TEST_F(ImportDialogsTest, OnlyASlotEventOfTheSessionsTokenEndsTheDialog)
{
    login();
    QImportCertificateDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    m_manager.notifySlotsChanged(1, SlotTokenInserted);
    EXPECT_EQ(finished.size(), 0);
    EXPECT_TRUE(dialog.isVisible());

    // The event comes while the wait is up, before the worker's answer can arrive.
    choose(dialog, file("bia.der"));
    ModalDriver driver;
    driver.answerWith([&](QDialog& wait) {
        QPointer<QDialog> running = &wait;
        m_manager.notifySlotsChanged(0, SlotTokenRemoved);
        EXPECT_TRUE(KeysteadTest::waitUntil([&running] { return running.isNull(); }));
        return 0;
    });
    dialog.findChild<QPushButton*>("okButton")->click();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    // The worker's late answer, once it has come, changes nothing.
    ASSERT_TRUE(KeysteadTest::waitForQueueOf(m_thread->worker()));
    EXPECT_EQ(finished.size(), 1);
}

// A slot event of the session's token while the user logs in ends the dialog: the log-in may still
// succeed, but nothing is imported after it.
TEST_F(ImportDialogsTest, AnEventDuringTheLogInEndsTheImportBeforeItStarts)
{
    QImportCertificateDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
    choose(dialog, file("bia.der"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    QSignalSpy answered(m_thread->worker(), &Features::done);
    ModalDriver driver;
    driver.answerWith([](QDialog& login) {
        KeysteadTest::typeInto(login.findChild<QLineEdit*>("PINEdit"), QString::fromLatin1(SoftHsmFixture::userPin()));
        login.findChild<QPushButton*>("okButton")->click();
        return login.result();
    });
    // Another client changes the token while the PIN is checked.
    driver.answerWith([this](QDialog& wait) {
        m_manager.notifySlotsChanged(0, SlotTokenPresent);
        return waitOut(wait);
    });
    dialog.findChild<QPushButton*>("okButton")->click();
    // An import queued after the log-in would have run, and answered, by the worker's next turn.
    ASSERT_TRUE(KeysteadTest::waitForQueueOf(m_thread->worker()));
    // The log-in's own PIN check, then the log-in; no wait for an import.
    ASSERT_EQ(driver.captured().size(), 2) << qPrintable(driver.captured().last().className);
    EXPECT_EQ(driver.captured().at(1).className, "QLoginDialog");
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_EQ(answered.size(), 0) << "an import was queued";
    QCertificate bia;
    ASSERT_EQ(bia.open(file("bia.der")), 0u);
    CK_OBJECT_HANDLE found = 0;
    EXPECT_NE(m_manager.findCertificateObject(bia.digest(1), m_session, &found, CKO_CERTIFICATE), 0u);
}

// The dialogs ask the token nothing on the GUI thread: the session's slot is read once, off it, when
// the dialog is made, and the log-in check runs off it too, holding the session for itself. A slot
// event during the import then asks the token nothing at all, so no call comes between the
// worker's calls on the session.
TEST_F(ImportDialogsTest, TheTokenIsAskedOffTheGuiThreadAndNeverBetweenTheImportsCalls)
{
    StandInControl::watchTheGuiThread();
    // Not logged in first: the log-in of the first import holds for the second.
    for (const bool loggedIn : {false, true}) {
        SCOPED_TRACE(loggedIn);
        QImportCertificateDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
        dialog.show();
        m_manager.notifySlotsChanged(1, SlotTokenInserted);
        choose(dialog, file(loggedIn ? "root.pem" : "bia.der"));
        ModalDriver driver;
        if (!loggedIn) {
            logInWith(driver, SoftHsmFixture::userPin());
        }
        StandInControl::clearLog();
        StandInControl::logThreads(true);
        driver.answerWith([&](QDialog& wait) {
            // Another reader's event while the worker imports.
            m_manager.notifySlotsChanged(1, SlotTokenInserted);
            return waitOut(wait);
        });
        dialog.findChild<QPushButton*>("okButton")->click();
        EXPECT_EQ(dialog.result(), 1);
        const std::string log = StandInControl::callLog();
        StandInControl::logThreads(false);
        // The worker's thread is the one that stores the certificate; from its first call to its
        // last no other thread calls the module.
        std::vector<std::pair<std::string, std::string>> calls;
        std::istringstream lines(log);
        std::string worker;
        for (std::string line; std::getline(lines, line);) {
            const size_t thread = line.rfind(" thread=");
            calls.emplace_back(line.substr(0, thread), line.substr(thread));
            if (line.rfind("C_CreateObject", 0) == 0) {
                worker = calls.back().second;
            }
        }
        ASSERT_FALSE(worker.empty()) << log;
        const auto onWorker = [&worker](const auto& call) { return call.second == worker; };
        const auto first = std::find_if(calls.begin(), calls.end(), onWorker);
        const auto last = std::find_if(calls.rbegin(), calls.rend(), onWorker).base();
        for (auto call = first; call != last; ++call) {
            EXPECT_EQ(call->second, worker) << call->first << "\n" << log;
        }
    }
    StandInControl::expectNoCallOnTheGuiThread();
}

TEST_F(ImportDialogsTest, PathsComeOnlyFromTheChooser)
{
    const QString start = lastUsedFolder;
    QImportDigitalIDDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
    auto* path = dialog.findChild<QLineEdit*>("fileEdit");
    auto* ok = dialog.findChild<QPushButton*>("okButton");
    EXPECT_FALSE(ok->isEnabled());
    {
        ModalDriver driver;
        QString folder;
        driver.answerWith([&](QDialog& chooser) {
            folder = qobject_cast<QFileDialog*>(&chooser)->directory().absolutePath();
            chooser.reject();
            return chooser.result();
        });
        dialog.findChild<QPushButton*>("fileButton")->click();
        EXPECT_EQ(folder, QDir(start).absolutePath());
    }
    EXPECT_TRUE(path->text().isEmpty());
    EXPECT_EQ(lastUsedFolder, start);
    EXPECT_FALSE(ok->isEnabled());

    QStringList filters;
    choose(dialog, file("ana.p12"), &filters);
    EXPECT_EQ(filters, QStringList({"Digital ID Files (*.pfx *.p12)", "All Files(*.*)"}));
    EXPECT_EQ(path->text(), file("ana.p12"));
    EXPECT_EQ(lastUsedFolder, s_files->path());
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClicks(path, "x");
    EXPECT_EQ(path->text(), file("ana.p12"));

    QImportCertificateDialog certificates(m_thread->worker(), &m_manager, m_session, &m_parent);
    EXPECT_FALSE(certificates.findChild<QPushButton*>("okButton")->isEnabled());
    choose(certificates, file("bia.der"), &filters);
    EXPECT_EQ(filters, QStringList({"Certificate Files (*.pem *.cer *.crt *.p7b *.der)", "All Files(*.*)"}));
    EXPECT_TRUE(certificates.findChild<QPushButton*>("okButton")->isEnabled());
}

// The file field only shows the chosen path: it takes no keyboard focus and shows no text cursor, so
// nothing typed is lost in it. The keyboard opens the chooser with the button beside it.
TEST_F(ImportDialogsTest, TheFileFieldTakesNoFocusAndTheKeyboardReachesTheChooser)
{
    const std::function<std::unique_ptr<QDialog>()> dialogs[] = {
        [this] { return std::make_unique<QImportDigitalIDDialog>(m_thread->worker(), &m_manager, m_session, &m_parent); },
        [this] {
            return std::make_unique<QImportCertificateDialog>(m_thread->worker(), &m_manager, m_session, &m_parent);
        },
    };
    for (const auto& open : dialogs) {
        std::unique_ptr<QDialog> dialog = open();
        SCOPED_TRACE(dialog->metaObject()->className());
        auto* path = dialog->findChild<QLineEdit*>("fileEdit");
        auto* button = dialog->findChild<QPushButton*>("fileButton");
        EXPECT_TRUE(path->isReadOnly());
        EXPECT_EQ(path->focusPolicy(), Qt::NoFocus);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(KeysteadTest::waitUntil([&] { return dialog->isActiveWindow(); }));
        ASSERT_TRUE(KeysteadTest::waitUntil([] { return QApplication::focusWidget() != nullptr; }));
        EXPECT_NE(QApplication::focusWidget(), path);
        // Tab goes round the dialog without ever stopping in the field.
        QSet<QWidget*> reached;
        for (int step = 0; step < 12; ++step) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_FALSE(reached.contains(path));
        EXPECT_TRUE(reached.contains(button));
        // Space on the button opens the chooser; the chosen file is shown and enables OK.
        button->setFocus(Qt::TabFocusReason);
        {
            ModalDriver driver;
            driver.answerWith(ModalDriver::chooseFile(s_files->path(), file("ana.p12")));
            QTest::keyClick(button, Qt::Key_Space);
            EXPECT_EQ(driver.captured().size(), 1);
        }
        EXPECT_EQ(path->text(), file("ana.p12"));
        dialog->close();
    }
}

// OK needs a file and, when the user asks for a label of their own, a label that is more than blanks.
TEST_F(ImportDialogsTest, DigitalIdOkNeedsAFileAndAnyLabelAskedFor)
{
    QImportDigitalIDDialog dialog(m_thread->worker(), &m_manager, m_session, &m_parent);
    auto* ok = dialog.findChild<QPushButton*>("okButton");
    auto* box = dialog.findChild<QCheckBox*>("customLabelCheckBox");
    auto* label = dialog.findChild<QLineEdit*>("customLabelEdit");
    EXPECT_FALSE(label->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("importCACheckBox")->isChecked());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("passwordEdit")->echoMode(), QLineEdit::Password);
    box->click();
    QTest::keyClicks(label, "Ana");
    EXPECT_FALSE(ok->isEnabled());

    choose(dialog, file("ana.p12"));
    const struct
    {
        bool box;
        const char* label;
        bool ok;
    } rows[] = {
        {true, "Ana", true}, {true, "   ", false}, {true, "", false}, {true, " a ", true}, {false, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        if (box->isChecked() != row.box) {
            box->click();
        }
        if (row.box) {
            label->selectAll();
            QTest::keyClick(label, Qt::Key_Delete);
            QTest::keyClicks(label, row.label);
        }
        EXPECT_EQ(ok->isEnabled(), row.ok);
    }
    // Unticked, the label is gone: ticking again starts from nothing.
    EXPECT_TRUE(label->text().isEmpty());
    box->click();
    EXPECT_TRUE(label->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
}
