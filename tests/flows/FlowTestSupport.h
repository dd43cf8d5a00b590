#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslCertificate>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>

#include "crypto/QOSManager.h"
#include "tests/flows/FlowShared.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/SecretScan.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "ui/framework/ModalRunner.h"

namespace KeysteadTest {

// The demo order the fake enrolment server holds, the demo token's user PIN and SO PIN (its PUK), and
// what the tests type as the certificate (personalisation) password and the new pass phrase of a
// renewal.
inline const QString UserPin = QStringLiteral("123456");
inline const QString SoPin = QStringLiteral("12345678");
inline const QString OrderId = QStringLiteral("10-1234-5678");
inline const QString OrderPassword = QStringLiteral("order-pw");
inline const QString PersonalisationPassword = QStringLiteral("perso pw");
inline const QString NewPassphrase = QStringLiteral("Renew2026");

// The signature policy a renewal signs its term under, as configuration lines.
inline const QString RenewalPolicyLines = QStringLiteral(
    "[Renewal]\nPolicyDigest=9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08\n"
    "PolicyURL=\"https://policy.example.org/docs/PA_AD_RB_v2_1.der\"\n");

// The DER of a certificate of the fake server's PKI.
inline QByteArray pkiCertificate(const char* name)
{
    QFile file(FakeEnrolmentServer::testPkiFile(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QSslCertificate(file.readAll(), QSsl::Pem).toDer();
}

// A certificate's SHA-1 fingerprint (DER) as the openssl command line gives it: its bytes in
// hexadecimal, joined by colons.
inline QString opensslFingerprint(const QByteArray& certificate)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"x509", "-inform", "DER", "-noout", "-fingerprint", "-sha1"});
    openssl.write(certificate);
    openssl.closeWriteChannel();
    EXPECT_TRUE(openssl.waitForFinished(60000));
    EXPECT_EQ(openssl.exitCode(), 0);
    // "sha1 Fingerprint=2D:74:..."; older versions write "SHA1".
    return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed().section(QLatin1Char('='), 1);
}

// The question before the root of that file of the fake server's PKI joins the user's roots.
inline QString rootQuestion(const char* root)
{
    return rootQuestionText(opensslFingerprint(pkiCertificate(root)));
}

// The user of the test's store trusts the fake server's root already: its answers ask nothing
// about it.
inline void trustTheServersRoot()
{
    EXPECT_EQ(setCaCertificateInRootStore(pkiCertificate("keystead-test-ca.pem"), true), 0u);
}

// The actions the server received, in order.
inline QStringList actionsOf(const FakeEnrolmentServer& server)
{
    QStringList names;
    for (const FakeEnrolmentServer::Request& request : server.requests()) {
        names << request.action;
    }
    return names;
}

// The first request of that action the server received; a failure when there is none.
inline const FakeEnrolmentServer::Request& requestOf(const FakeEnrolmentServer& server, const QString& action)
{
    for (const FakeEnrolmentServer::Request& request : server.requests()) {
        if (request.action == action) {
            return request;
        }
    }
    ADD_FAILURE() << "no " << action.toStdString();
    return server.requests().first();
}

// Skips the test, with the reason, where pkcs11-tool cannot serve: a build whose token module it
// cannot load (a thread sanitizer's), or a machine without it. The test reads the token through it.
#define SKIP_WITHOUT_PKCS11_TOOL()                                                                     \
    if (const QString whyNot = KeysteadTest::Pkcs11Tool::unavailable(); !whyNot.isEmpty())          \
    GTEST_SKIP() << "pkcs11-tool cannot read the token here: " << whyNot.toStdString()

// What pkcs11-tool over the token module stand-in says, errors included. The program's own use of
// the module must have ended first.
inline QString pkcs11ToolOutput(const QStringList& arguments)
{
    bool ran = false;
    const QString output = Pkcs11Tool::run(arguments, &ran);
    EXPECT_TRUE(ran) << output.toStdString();
    return output;
}

// Answers the next `count` modal dialogs by closing them, keeping their texts.
inline void recordBoxes(ModalDriver& driver, QStringList* texts, int count = 4)
{
    for (int i = 0; i < count; ++i) {
        driver.answerWith([texts](QDialog& box) {
            texts->append(boxText(box));
            box.reject();
            return box.result();
        });
    }
}

// Takes the place of the modal loop while it lives and answers each dialog the program runs by its
// class, whenever it comes: message boxes, and the question before a root joins the trusted roots
// (rootQuestionText), are closed with their texts kept (unless an answer is given for the box's
// text), a class without an answer is cancelled. Records the classes in the order they came. GUI thread only.
class DialogScript
{
public:
    using Answer = std::function<int(QDialog&)>;

    DialogScript()
    {
        m_previous = ModalRunner::setHandler([this](QDialog& dialog) { return handle(dialog); });
    }
    ~DialogScript() { ModalRunner::setHandler(m_previous); }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    void on(const QString& className, Answer answer) { m_answers.insert(className, std::move(answer)); }
    // The answer to the message box with this text.
    void onBox(const QString& text, Answer answer) { m_boxAnswers.insert(text, std::move(answer)); }

    // The classes of the dialogs other than message boxes, and the boxes' texts, in order.
    QStringList seen;
    QStringList boxes;

private:
    int handle(QDialog& dialog)
    {
        dialog.setAttribute(Qt::WA_QuitOnClose, false);
        const QString className = QString::fromLatin1(dialog.metaObject()->className());
        if (className == QLatin1String("QMessageDialog") || className == QLatin1String("RootCertificateQuestion")) {
            const auto* thumbprint = dialog.findChild<QLabel*>(QStringLiteral("thumbprint"));
            const QString text =
                thumbprint != nullptr
                    ? rootQuestionText(thumbprint->text().replace(QLatin1Char('\n'), QLatin1Char(':')))
                    : boxText(dialog);
            boxes << text;
            const auto answer = m_boxAnswers.constFind(text);
            if (answer != m_boxAnswers.constEnd()) {
                return answer.value()(dialog);
            }
            dialog.reject();
            return 0;
        }
        seen << className;
        const auto answer = m_answers.constFind(className);
        if (answer == m_answers.constEnd()) {
            dialog.reject();
            return 0;
        }
        return answer.value()(dialog);
    }

    QHash<QString, Answer> m_answers;
    QHash<QString, Answer> m_boxAnswers;
    ModalRunner::Handler m_previous;
};

// Gives the demo token the user PIN `pin` in place of UserPin, through pkcs11-tool, without a copy
// of the new PIN in this process. The program's own use of the module must have ended first.
inline bool giveTheDemoTokenPin(const SecretScan& pin)
{
    return Pkcs11Tool::runWithSecret({QStringLiteral("--slot"), QStringLiteral("0"), QStringLiteral("--login"),
                                      QStringLiteral("--pin"), UserPin, QStringLiteral("--change-pin"),
                                      QStringLiteral("--new-pin")},
                                     pin.text());
}

// Each copy of the secrets left in the process, in any form, by the secret's name; empty when none.
inline std::string copiesLeft(const std::vector<std::pair<const SecretScan*, const char*>>& secrets)
{
    std::string copies;
    for (const auto& [secret, name] : secrets) {
        const auto found = secret->find();
        copies += found.empty() ? std::string() : name + std::string(":\n") + SecretScan::describe(found);
    }
    return copies;
}

// Types a secret one key at a time, so that the test keeps no copy of its own.
inline void typeSecret(QLineEdit* field, const char* secret)
{
    for (const char* key = secret; *key != '\0'; ++key) {
        QTest::keyClick(field, *key);
    }
}

// The renewal's own choices for the demo token's digital ID: the digital ID "Demo User" (or the only
// one of the store), and the new pass phrase, typed twice: NewPassphrase, or the characters of
// `passPhrase` one key at a time.
inline void answerTheRenewalsChoices(DialogScript& script, const char* passPhrase = nullptr)
{
    script.on(QStringLiteral("QSelectDigitalIDDialog"), [](QDialog& dialog) {
        auto* ids = dialog.findChild<QComboBox*>(QStringLiteral("digitalIDsComboBox"));
        EXPECT_TRUE(waitUntil([&] { return ids->count() > 0; }));
        ids->setCurrentIndex(qMax(0, ids->findText(QStringLiteral("Demo User"))));
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return dialog.result();
    });
    script.on(QStringLiteral("QDefinePassphrase"), [passPhrase](QDialog& dialog) {
        for (const char* field : {"newPassword", "confirmPassword"}) {
            auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(field));
            if (passPhrase != nullptr) {
                typeSecret(edit, passPhrase);
            } else {
                QTest::keyClicks(edit, NewPassphrase);
            }
        }
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return dialog.result();
    });
}

} // namespace KeysteadTest
