#pragma once

#include <QDialog>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>

#include "crypto/QOSManager.h"
#include "tests/flows/FlowRelays.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TestInstallation.h"
#include "ui/framework/ModalRunner.h"

namespace KeysteadTest {

// The demo order the fake enrolment server holds, the demo token's user PIN, and what the tests
// type as the certificate (personalisation) password and the new pass phrase of a renewal.
inline const QString UserPin = QStringLiteral("123456");
inline const QString OrderId = QStringLiteral("10-1234-5678");
inline const QString OrderPassword = QStringLiteral("order-pw");
inline const QString PersonalisationPassword = QStringLiteral("perso pw");
inline const QString NewPassphrase = QStringLiteral("Renew2026");

// The signature policy a renewal signs its term under, as configuration lines.
inline const QString RenewalPolicyLines = QStringLiteral(
    "[Renewal]\nPolicyDigest=9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08\n"
    "PolicyURL=\"https://policy.example.org/docs/PA_AD_RB_v2_1.der\"\n");

// Waits until the window has read the tokens (at its start, or again after the slot events of a
// token taken out and put back): its reads must not mingle with the flow's calls.
inline void waitForQuietModule()
{
    std::string before;
    for (int round = 0; round < 40; ++round) {
        QTest::qWait(250);
        const std::string now = StandInControl::callLog();
        if (round > 0 && now == before) {
            return;
        }
        before = now;
    }
    ADD_FAILURE() << "the module never went quiet";
}

// The DER of a certificate of the fake server's PKI.
inline QByteArray pkiCertificate(const char* name)
{
    QFile file(FakeEnrolmentServer::testPkiFile(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QSslCertificate(file.readAll(), QSsl::Pem).toDer();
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
            const QString text = thumbprint != nullptr ? rootQuestionText(thumbprint->text()) : boxText(dialog);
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

} // namespace KeysteadTest
