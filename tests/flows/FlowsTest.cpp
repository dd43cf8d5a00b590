// The token enrolment, the enrolment into the user's software store and the attribute-certificate
// synchronisation from end to end, offscreen:
// the order log-in against the fake enrolment server, the flow with the visit's worker on its own
// thread, the token module stand-in over the demo tokens and the main window that shows the
// messages and wait dialogs. The token's contents are checked with pkcs11-tool, the request with
// the openssl command line.
#include "flows/SEHardware.h"
#include "flows/SESoftware.h"
#include "flows/SyncronizeAttrCerts.h"
#include "ui/enrolment/QSelectDigitalIDDialog.h"
#include "ui/enrolment/RootCertificateQuestion.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/enrolment/SelfEnrollment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include "StoreTestSupport.h"
#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "enrolment/OrderDataFields.h"
#include "enrolment/ProxySettings.h"
#include "foundation/Configuration.h"
#include "foundation/TextHelpers.h"
#include "platform/certstore/KeyContainer.h"
#include "tests/flows/FlowTestSupport.h"
#include "tests/flows/SecretServer.h"
#include "tests/support/ClearingBuild.h"
#include "tests/support/FakeConnectProxy.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SecretScan.h"
#include "tests/support/StandInControl.h"
#include "tests/support/StartedTokenLayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/TokenRowsRead.h"
#include "token/QPKCSManager.h"
#include "token/SelfEnrollFeatures.h"
#include "token/ThreadHandover.h"
#include "ui/EnrolmentVisit.h"
#include "ui/MainWindow.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/token/QManageLoginDialog.h"

using namespace KeysteadTest;

namespace {

// Long enough for key generation and a token initialisation on a loaded machine.
constexpr int FlowTimeoutMs = 120000;

// The personal data of the default order with one more hidden order field.
QByteArray withOrderField(const char* name, const QByteArray& value)
{
    QByteArray data = FakeEnrolmentServer::defaultPersonalData();
    data.replace("</noncertificate>", "<item title=\"" + QByteArray(name) + "\" name=\"" + name +
                                          "\" type=\"text\" encoding=\"UTF8String\" hidden=\"true\">" +
                                          value.toBase64() + "</item></noncertificate>");
    return data;
}

class TokenEnrolmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        StandInControl::reset();
        ASSERT_TRUE(m_server.start());
        m_installation.writeConfiguration(QStringLiteral("[PREFIXES_CV]\n10_CERT=%1\n20_ACERT=%2\n")
                                              .arg(m_server.url("/enrol"), m_server.url("/attributes")));
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        openWindow();
    }

    void TearDown() override
    {
        closeWindow();
        freeConfiguration();
        StandInControl::reset();
    }

    // The token layer and the window over it, as the program's start makes them.
    void openWindow()
    {
        m_tokens = startedTokenLayer();
        ASSERT_TRUE(m_tokens);
        StandInControl::watchTheGuiThread();
        m_window = std::make_unique<MainWindow>(*m_tokens);
        m_window->setStatusLineInterval(3600000);
        m_window->show();
        newScript();
    }
    // The window and the token layer gone, and with them the program's use of the module.
    void closeWindow()
    {
        m_script.reset();
        if (m_window) {
            m_window.reset();
            StandInControl::expectNoCallOnTheGuiThread();
        }
        m_tokens.reset();
    }

    // A script with no answers yet. The old one goes first: it gives the modal loop back to the
    // handler it found.
    void newScript()
    {
        m_script.reset();
        m_script = std::make_unique<DialogScript>();
    }

    QPKCSManager* manager() const { return m_window->pkcsManager(); }
    Features* worker() const { return m_visit->worker(); }

    // The visit with its worker as the self-enrolment page makes it, its messages shown by the
    // window. The visit starts once the window has settled, its token rows read and its session
    // opened: on a loaded machine the window's first reading of the tokens can still be under way
    // when the order's log-in is done, and its module calls (the close of a session it opened
    // before, the opens that the blank token refuses) would count as the flow's.
    void startVisit()
    {
        ASSERT_TRUE(settleWindow(*m_window, FlowTimeoutMs));
        m_visit = m_window->startVisit(std::make_unique<SelfEnrollFeatures>(manager()));
    }

    // Until the window has let the visit go: its thread has finished, and whatever its worker said
    // before has reached the window.
    void awaitVisitEnd()
    {
        ASSERT_TRUE(waitUntil([&] { return m_visit.isNull(); }, FlowTimeoutMs));
    }

    // Ends the visit (a flow it followed has ended it already). What its flow and the window left to
    // finish on threads of their own (session closes, a change of the window's session) is awaited,
    // so the module's log is complete.
    void endVisit()
    {
        if (m_visit) {
            m_visit->end();
            awaitVisitEnd();
        }
        m_window->currentSession();
        ThreadHandover::joinAll();
    }

    // The order log-in; on success the worker holds the order as the page hands it on.
    SelfEnrollment::OperationMode logIn(const QString& typedId, const QString& password)
    {
        return logIn(typedId, [password](QLineEdit* field) { QTest::keyClicks(field, password); });
    }
    // The same with a secret of the test's, typed one key at a time.
    SelfEnrollment::OperationMode logIn(const QString& typedId, const char* secret)
    {
        return logIn(typedId, [secret](QLineEdit* field) { typeSecret(field, secret); });
    }
    SelfEnrollment::OperationMode logIn(const QString& typedId, const std::function<void(QLineEdit*)>& typePassword)
    {
        SelfEnrollment dialog(worker(), m_window.get());
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::keyClicks(dialog.findChild<QLineEdit*>("reqId"), typedId);
        typePassword(dialog.findChild<QLineEdit*>("password"));
        dialog.findChild<QPushButton*>("okButton")->click();
        EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000));
        if (finished.isEmpty() || finished.first().first().toInt() != 1) {
            return SelfEnrollment::NoMode;
        }
        m_url = dialog.getPrefixValue();
        StandInControl::clearLog();
        m_attributeCertificates = dialog.getAttributeCertificates();
        const PersonalData data = dialog.getRequestData();
        worker()->setStatus(data.valueOf(OrderDataFields::ProductionStatus).toInt());
        worker()->setOrderID(data.getOrderId());
        worker()->setCN(data.valueOf(OrderDataFields::CommonName));
        worker()->setKeySize(data.valueOf(OrderDataFields::KeySize).toInt());
        worker()->setIsRenewal(data.valueOf(OrderDataFields::IsRenewal).toInt());
        worker()->setListDataRequestMessage(data.getFields());
        worker()->setModulusByCorvane(data.valueOf(OrderDataFields::KeyPairId).toLatin1());
        return static_cast<SelfEnrollment::OperationMode>(dialog.getOperationMode());
    }

    // The flow with the window's wait dialog and relays, as the page makes it, followed by the visit.
    template <typename Flow, typename... Arguments>
    QPointer<Flow> newFlow(Arguments... arguments)
    {
        QWaitDialog* wait = QWaitDialog::create(QStringLiteral("Connection with Corvane..."), m_window.get(), 1.0);
        m_window->setCurrentWaitDialog(wait);
        QPointer<Flow> flow = new Flow(manager(), worker(), wait, arguments..., m_window.get());
        m_visit->follow(flow);
        m_window->relayFlow(flow.data(), true);
        return flow;
    }

    // The same flow started as the page starts it; runs until it ends.
    template <typename Flow, typename... Arguments>
    void runFlow(Arguments... arguments)
    {
        QPointer<Flow> flow = newFlow<Flow>(arguments...);
        QSignalSpy tokensShown(flow.data(), &Flow::showTokensWidget);
        flow->updateTokens();
        ASSERT_TRUE(waitUntil([&] { return flow.isNull(); }, FlowTimeoutMs)) << m_script->seen.join(' ').toStdString();
        m_tokensShown = !tokensShown.isEmpty();
        // The visit ends with its flow.
        awaitVisitEnd();
    }

    void runTokenFlow() { runFlow<SEHardware>(m_url); }

    // One attempt of the demo order's enrolment on the demo token: `server` runs before the log-in,
    // `dialogs` once the usual answers are given. The actions the server received meanwhile.
    QStringList attemptEnrolment(const std::function<void()>& server, const std::function<void()>& dialogs = {})
    {
        m_server.useScenario(FakeEnrolmentServer::Good);
        if (server) {
            server();
        }
        newScript();
        const int before = m_server.requests().size();
        startVisit();
        if (logIn("1012345678", OrderPassword) != SelfEnrollment::Personalise) {
            ADD_FAILURE() << "the log-in failed";
            return {};
        }
        answerForTheDemoToken();
        if (dialogs) {
            dialogs();
        }
        runTokenFlow();
        EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
        endVisit();
        return actions().mid(before);
    }

    // The user's choice in the token selection.
    void chooseToken(CK_SLOT_ID slot)
    {
        m_script->on("QSelectTokenDialog", [slot](QDialog& dialog) {
            auto* tokens = dialog.findChild<QComboBox*>("tokensComboBox");
            tokens->setCurrentIndex(tokens->findData(QVariant::fromValue<qulonglong>(slot)));
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    // The answers of the dialogs the flow runs.
    // The demo token, its PIN and a certificate password: what an enrolment on it is answered.
    void answerForTheDemoToken()
    {
        chooseToken(0);
        enterPin(UserPin);
        enterCertificatePassword(PersonalisationPassword);
    }
    // The same with a secret of the test's, typed one key at a time.
    void enterPin(const char* secret)
    {
        m_script->on("QLoginDialog", [secret](QDialog& dialog) {
            typeSecret(dialog.findChild<QLineEdit*>("PINEdit"), secret);
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    void enterPin(const QString& pin)
    {
        m_script->on("QLoginDialog", [pin](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>("PINEdit"), pin);
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    void enterCertificatePassword(const QString& password)
    {
        m_script->on("CertificatePassword", [password](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>("lineEdit"), password);
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    // The same with a secret of the test's, typed one key at a time.
    void enterCertificatePassword(const char* secret)
    {
        m_script->on("CertificatePassword", [secret](QDialog& dialog) {
            typeSecret(dialog.findChild<QLineEdit*>("lineEdit"), secret);
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }
    // The wizard on its PUK and PIN page, once the worker has sent the token's values.
    void initialiseWith(const QString& puk, const QString& pin)
    {
        m_script->on("QInitTokenDialog", [puk, pin](QDialog& dialog) {
            dialog.show();
            auto* label = dialog.findChild<QLineEdit*>("labelEdit");
            EXPECT_TRUE(waitUntil([&] { return !label->text().isEmpty(); }));
            for (const char* name : {"PUKEdit", "confirmPUKEdit"}) {
                QTest::keyClicks(dialog.findChild<QLineEdit*>(name), puk);
            }
            for (const char* name : {"newPINEdit", "confirmNewPINEdit"}) {
                QTest::keyClicks(dialog.findChild<QLineEdit*>(name), pin);
            }
            QSignalSpy finished(&dialog, &QDialog::finished);
            dialog.findChild<QPushButton*>("okButton")->click();
            EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, FlowTimeoutMs));
            return finished.isEmpty() ? 0 : finished.first().first().toInt();
        });
    }

    QStringList actions() const { return actionsOf(m_server); }
    const FakeEnrolmentServer::Request& request(const QString& action) const { return requestOf(m_server, action); }

    QString statusLine() const { return m_window->findChild<QLabel*>("mainStatusLabel")->text(); }

    // The token still works: a session opens, the user logs in and its objects can be listed.
    void expectUsable(CK_SLOT_ID slot, const QString& pin)
    {
        const StandInControl::OwnCalls own;
        CK_SESSION_HANDLE session = 0;
        ASSERT_EQ(manager()->openSession(slot, &session), 0u);
        const quint32 login = manager()->login(session, CKU_USER, pin);
        EXPECT_TRUE(login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) << login;
        QVector<CK_OBJECT_HANDLE> objects;
        EXPECT_EQ(manager()->findObjectsByClass(session, CKO_PRIVATE_KEY, false, &objects), 0u);
        manager()->logout(session);
        manager()->closeSession(session);
    }

    // Sessions the module holds open beyond the window's own (the window keeps one on the token of
    // its selected row). What the module holds is counted, not the calls of its log: an open the
    // token refuses (a blank token's, when the window reads its row again) is no session, and a
    // reading's open and close can fall on both sides of the log's clearing.
    int openedSessions() const
    {
        int windowHolds = 0;
        if (const CK_SESSION_HANDLE session = m_window->currentSession()) {
            const StandInControl::OwnCalls own;
            CK_SESSION_INFO info{};
            windowHolds = manager()->getSessionInfo(session, &info) == CKR_OK ? 1 : 0;
        }
        return StandInControl::openSessions() - windowHolds;
    }

    // No session is left open but the window's: the flow's, the worker's and every reading's are
    // closed again. A flow that has ended can still have closes under way on another thread (the
    // token layer's, the window's): they are waited for, and a session never closed fails the wait.
    bool sessionsBalanced() const
    {
        return waitUntil([this] { return openedSessions() == 0; }, FlowTimeoutMs);
    }
    // The opens and closes of sessions since the call log was cleared, for a failure's message.
    static std::string sessionCalls()
    {
        std::istringstream lines(StandInControl::callLog());
        std::string calls;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("C_OpenSession", 0) == 0 || line.rfind("C_CloseSession", 0) == 0 ||
                line.rfind("C_CloseAllSessions", 0) == 0) {
                calls += line + "\n";
            }
        }
        return calls;
    }

    // pkcs11-tool over the stand-in (the window and the token layer, and with it the module, gone
    // first).
    QString pkcs11Tool(const QStringList& arguments)
    {
        m_script.reset();
        m_window.reset();
        StandInControl::expectNoCallOnTheGuiThread();
        m_tokens.reset();
        return pkcs11ToolOutput(arguments);
    }

    QString openssl(const QStringList& arguments, const QByteArray& input)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("openssl"), arguments);
        tool.write(input);
        tool.closeWriteChannel();
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 0) << arguments.join(' ').toStdString();
        return QString::fromUtf8(tool.readAll());
    }

    TestInstallation m_installation;
    FakeEnrolmentServer m_server;
    std::unique_ptr<TokenLayer> m_tokens;
    std::unique_ptr<MainWindow> m_window;
    // The window owns it.
    QPointer<EnrolmentVisit> m_visit;
    std::unique_ptr<DialogScript> m_script;
    QString m_url;
    CertificateChain m_attributeCertificates;
    bool m_tokensShown = false;
};

// The objects pkcs11-tool lists, as (kind, label, ID) with the kind "Certificate", "Private Key" or
// "Public Key", and the certificates' subjects.
struct TokenObject
{
    QString kind;
    QString label;
    QString id;
    QString subject;
};

QList<TokenObject> parseObjects(const QString& listing)
{
    QList<TokenObject> objects;
    for (const QString& line : listing.split('\n')) {
        if (!line.startsWith(' ') && line.contains(" Object")) {
            objects.append({line.section(" Object", 0, 0), {}, {}, {}});
        } else if (!objects.isEmpty() && line.trimmed().startsWith("label:")) {
            objects.last().label = line.section(':', 1).trimmed();
        } else if (!objects.isEmpty() && line.trimmed().startsWith("ID:")) {
            objects.last().id = line.section(':', 1).trimmed();
        } else if (!objects.isEmpty() && line.trimmed().startsWith("subject:")) {
            objects.last().subject = line.section(':', 1).trimmed();
        }
    }
    return objects;
}

} // namespace

TEST_F(TokenEnrolmentTest, EnrolsOnAnInitialisedTokenWithANewKeyPair)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    // Two tokens are present (the blank one too): the user chooses the demo token.
    answerForTheDemoToken();
    runTokenFlow();

    EXPECT_TRUE(m_script->boxes.isEmpty()) << m_script->boxes.join('|').toStdString();
    // The log-in's PIN is checked behind a wait of its own.
    EXPECT_EQ(m_script->seen,
              (QStringList{"QSelectTokenDialog", "QLoginDialog", "QWaitDialog", "CertificatePassword"}));
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "ValidateToken", "AssociateKeyPair", "ImportPKCS10"}));
    EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);

    // What the server received: the order's password with the token and the key, the certificate
    // password with the request, and the token's texts.
    CK_TOKEN_INFO info{};
    {
        const StandInControl::OwnCalls own;
        ASSERT_EQ(manager()->getTokenInfo(0, &info), 0u);
    }
    const QString serial = QString::fromLatin1(reinterpret_cast<const char*>(info.serialNumber), 16).trimmed();
    EXPECT_EQ(request("ValidateToken").decodedField("passphrase"), OrderPassword);
    EXPECT_EQ(request("ValidateToken").decodedField("tokenSerial"), serial);
    EXPECT_EQ(request("AssociateKeyPair").decodedField("passphrase"), OrderPassword);
    EXPECT_EQ(request("ImportPKCS10").decodedField("persoPassphrase"), PersonalisationPassword);
    EXPECT_EQ(request("ImportPKCS10").decodedField("tokenSerial"), serial);
    const QByteArray p10 = QByteArray::fromBase64(request("ImportPKCS10").field("pkcs10").toLatin1());
    const QString requestText = openssl({"req", "-inform", "DER", "-verify", "-noout", "-text"}, p10);
    EXPECT_TRUE(requestText.contains("verify OK")) << requestText.toStdString();
    EXPECT_TRUE(requestText.contains("Subject: CN = Maria Exemplo, O = Keystead Tests, C = PT, OU = Enrolment"))
        << requestText.toStdString();
    EXPECT_TRUE(requestText.contains("email:maria@example.org")) << requestText.toStdString();
    const QString requestModulus = openssl({"req", "-inform", "DER", "-noout", "-modulus"}, p10).trimmed();
    EXPECT_EQ(QByteArray::fromBase64(request("AssociateKeyPair").field("keypairid").toLatin1()).toHex().toUpper(),
              requestModulus.section('=', 1).toLatin1());

    // The flow's sessions and the worker's are closed again.
    endVisit();
    EXPECT_TRUE(sessionsBalanced()) << openedSessions() << " open besides the window's; the log:\n"
                                         << sessionCalls();

    const QList<TokenObject> objects = parseObjects(
        pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"}));
    QString id;
    int withId = 0;
    bool caStored = false;
    for (const TokenObject& object : objects) {
        if (object.kind.startsWith("Certificate") && object.label == "Maria Exemplo") {
            id = object.id;
        }
        caStored = caStored || object.subject.contains("keystead test CA");
    }
    ASSERT_FALSE(id.isEmpty());
    for (const TokenObject& object : objects) {
        withId += object.id == id ? 1 : 0;
    }
    EXPECT_EQ(withId, 3) << "the certificate and both keys";
    EXPECT_TRUE(caStored);
}

TEST_F(TokenEnrolmentTest, EnrolsOnABlankTokenInitialisedOnTheWay)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    chooseToken(1);
    initialiseWith("24681357", "135790");
    enterPin("135790");
    enterCertificatePassword(PersonalisationPassword);
    runTokenFlow();

    EXPECT_EQ(m_script->boxes, QStringList{});
    EXPECT_EQ(m_script->seen,
              (QStringList{"QSelectTokenDialog", "QInitTokenDialog", "QLoginDialog", "QWaitDialog",
                           "CertificatePassword"}));
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "ValidateToken", "AssociateKeyPair", "ImportPKCS10"}));
    EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");
    const QString listing = pkcs11Tool({"--slot", "1", "--login", "--pin", "135790", "--list-objects"});
    int certificates = 0;
    for (const TokenObject& object : parseObjects(listing)) {
        certificates += object.kind.startsWith("Certificate") ? 1 : 0;
    }
    EXPECT_EQ(certificates, 2) << listing.toStdString();
}

TEST_F(TokenEnrolmentTest, EnrolsWithTheKeyPairTheServerHasForTheOrder)
{
    // The order names the demo token's key pair by its modulus: no new key, no association. The
    // user is logged in on the token already (as the window's own session keeps it): no log-in.
    QByteArray modulus;
    CK_SESSION_HANDLE session = 0;
    {
        const StandInControl::OwnCalls own;
        ASSERT_EQ(manager()->openSession(0, &session), 0u);
        ASSERT_EQ(manager()->login(session, CKU_USER, UserPin), 0u);
        QVector<CK_OBJECT_HANDLE> keys;
        ASSERT_EQ(manager()->findObjectsByClass(session, CKO_PUBLIC_KEY, true, &keys), 0u);
        ASSERT_EQ(keys.size(), 1);
        QVariant value;
        ASSERT_EQ(manager()->getAttributeValue(session, keys.first(), CKA_MODULUS, &value), 0u);
        modulus = value.toByteArray();
    }
    m_server.order().personalData = withOrderField("ncaKeyPairId", modulus.toBase64());
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    answerForTheDemoToken();
    runTokenFlow();
    {
        const StandInControl::OwnCalls own;
        manager()->logout(session);
        manager()->closeSession(session);
    }

    EXPECT_TRUE(m_script->boxes.isEmpty()) << m_script->boxes.join('|').toStdString();
    EXPECT_EQ(m_script->seen, (QStringList{"QSelectTokenDialog", "CertificatePassword"}));
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "ValidateToken", "ImportPKCS10"}));
    const QByteArray p10 = QByteArray::fromBase64(request("ImportPKCS10").field("pkcs10").toLatin1());
    EXPECT_EQ(openssl({"req", "-inform", "DER", "-noout", "-modulus"}, p10).trimmed().section('=', 1).toLatin1(),
              modulus.toHex().toUpper());
    EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");
}

namespace {

// The demo token's key pair, named by the order, under an identifier of its own: "01", as the demo
// token is written, or 32 bytes, as other programs write one (a SHA-256 of the public key).
class EnrolmentForAPairWithItsOwnIdTest : public TokenEnrolmentTest,
                                          public ::testing::WithParamInterface<const char*>
{
protected:
    // The test's own reads and writes, on the session it keeps logged in.
    QByteArray idOf(CK_OBJECT_HANDLE object)
    {
        const StandInControl::OwnCalls own;
        QVariant value;
        EXPECT_EQ(manager()->getAttributeValue(m_session, object, CKA_ID, &value), 0u);
        return value.toByteArray();
    }
    // The certificates of the token with that label.
    QVector<CK_OBJECT_HANDLE> certificatesLabelled(const QByteArray& label)
    {
        const StandInControl::OwnCalls own;
        QVector<CK_OBJECT_HANDLE> certificates;
        EXPECT_EQ(manager()->findObjectsByClass(m_session, CKO_CERTIFICATE, true, &certificates), 0u);
        QVector<CK_OBJECT_HANDLE> labelled;
        for (const CK_OBJECT_HANDLE certificate : certificates) {
            QVariant value;
            if (manager()->getAttributeValue(m_session, certificate, CKA_LABEL, &value) == 0u &&
                value.toByteArray() == label) {
                labelled.append(certificate);
            }
        }
        return labelled;
    }

    CK_SESSION_HANDLE m_session = 0;
};

} // namespace

// The enrolment gives both keys SHA-1 of the modulus as their CKA_ID; the certificate it stores for
// them ends under the same identifier, whatever identifier the pair had before, and so does the
// pair's certificate already on the token. The program then finds the certificate's key: the
// renewal offers the certificate, and Register in Windows takes it.
TEST_P(EnrolmentForAPairWithItsOwnIdTest, TheCertificateEndsUnderItsKeysIdentifier)
{
    const QByteArray ownId = QByteArray::fromHex(GetParam());
    QByteArray modulus;
    CK_OBJECT_HANDLE publicKey = 0;
    CK_OBJECT_HANDLE privateKey = 0;
    {
        const StandInControl::OwnCalls own;
        ASSERT_EQ(manager()->openSession(0, &m_session), 0u);
        ASSERT_EQ(manager()->login(m_session, CKU_USER, UserPin), 0u);
        QVector<CK_OBJECT_HANDLE> keys;
        ASSERT_EQ(manager()->findObjectsByClass(m_session, CKO_PUBLIC_KEY, true, &keys), 0u);
        ASSERT_EQ(keys.size(), 1);
        publicKey = keys.first();
        QVariant value;
        ASSERT_EQ(manager()->getAttributeValue(m_session, publicKey, CKA_MODULUS, &value), 0u);
        modulus = value.toByteArray();
        privateKey = manager()->getPrivateKey(m_session, modulus.toBase64());
        ASSERT_NE(privateKey, 0u);
    }
    const QVector<CK_OBJECT_HANDLE> demoUser = certificatesLabelled("Demo User");
    ASSERT_EQ(demoUser.size(), 1);
    ASSERT_EQ(idOf(privateKey), QByteArray::fromHex("01")) << "the demo token as it is written";
    if (ownId != QByteArray::fromHex("01")) {
        // Another program's pair, with its certificate, under its own identifier.
        const StandInControl::OwnCalls own;
        QByteArray id = ownId;
        CK_ATTRIBUTE attribute = {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())};
        for (const CK_OBJECT_HANDLE object : {privateKey, publicKey, demoUser.first()}) {
            ASSERT_EQ(manager()->setAttributeValue(m_session, object, &attribute, 1), 0u);
        }
    }

    m_server.order().personalData = withOrderField("ncaKeyPairId", modulus.toBase64());
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    answerForTheDemoToken();
    runTokenFlow();
    endVisit();
    EXPECT_TRUE(m_script->boxes.isEmpty()) << m_script->boxes.join('|').toStdString();
    EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");

    const QVector<CK_OBJECT_HANDLE> enrolled = certificatesLabelled("Maria Exemplo");
    ASSERT_EQ(enrolled.size(), 1);
    const QByteArray sha1 = QCryptographicHash::hash(modulus, QCryptographicHash::Sha1);
    EXPECT_EQ(idOf(enrolled.first()).toHex(), sha1.toHex());
    EXPECT_EQ(idOf(privateKey).toHex(), sha1.toHex());
    EXPECT_EQ(idOf(publicKey).toHex(), sha1.toHex());
    // The pair's certificate that was there before followed the keys.
    EXPECT_EQ(idOf(demoUser.first()).toHex(), sha1.toHex());
    {
        const StandInControl::OwnCalls own;
        EXPECT_EQ(manager()->findCertificateKey(m_session, enrolled.first()), privateKey);
        EXPECT_EQ(manager()->findCertificateKey(m_session, demoUser.first()), privateKey);
    }

    // The renewal's choice of the digital ID to renew offers it.
    {
        QSelectDigitalIDDialog choice(manager(), m_session, QStringLiteral("HW_KEYSTORE"), m_window.get());
        choice.awaitPreparation();
        auto* offered = choice.findChild<QComboBox*>("digitalIDsComboBox");
        EXPECT_TRUE(waitUntil([&] { return offered->findText("Maria Exemplo") >= 0; }));
    }

    // Register in Windows on the objects page finds its private key.
    m_script->on("QWaitDialog", [](QDialog& wait) { return wait.exec(); });
    m_script->onBox("The certificate 'Maria Exemplo' will be registered in Windows.\n\nDo you really want to "
                    "register the certificate in Windows?",
                    [](QDialog& question) {
                        for (QAbstractButton* button : question.findChildren<QAbstractButton*>()) {
                            if (button->text().remove('&') == "Yes") {
                                button->click();
                            }
                        }
                        return question.result();
                    });
    m_window->on_tokensRadioButton_clicked();
    m_window->onMenu_Token_ListTokenObjects();
    auto* objects = m_window->findChild<QTreeWidget*>("objectsTreeWidget");
    QTreeWidgetItem* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QTreeWidgetItem* item : objects->findItems("Maria Exemplo", Qt::MatchExactly, 1)) {
                if (item->data(1, Qt::UserRole).toUInt() == CKO_CERTIFICATE) {
                    row = item;
                }
            }
            return row != nullptr;
        },
        FlowTimeoutMs));
    objects->setCurrentItem(row);
    m_window->onMenu_Object_RegisterCertificateWin();
    EXPECT_EQ(statusLine(), "The certificate 'Maria Exemplo' was registered in Windows successfully.")
        << m_script->boxes.join('|').toStdString();
    {
        const StandInControl::OwnCalls own;
        manager()->logout(m_session);
        manager()->closeSession(m_session);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, EnrolmentForAPairWithItsOwnIdTest,
    ::testing::Values("01", "5e8ad1a6b3c2f0479d1e6a2b8c4f3d7e9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return info.index == 0 ? std::string("TheDemoPairWrittenWithId01")
                               : std::string("APairWithA32ByteIdOfAnotherProgram");
    });

// Every failure ends the flow with its message (or none where the user cancelled), closes the
// window's wait dialog, and leaves the token as usable as before.
TEST_F(TokenEnrolmentTest, EachFailureEndsTheFlowWithItsMessageAndAUsableToken)
{
    const QString personalisation = "Error in personalization. Please, contact your RA to more informations.";
    struct Row
    {
        const char* name;
        std::function<void()> prepare;
        QStringList boxes;
        bool tokensShown;
        // False where the module refused to open a session or the token went away: the call log
        // then counts an open that gave nothing to close.
        bool sessionsBalance = true;
    };
    const auto serverFails = [this](const char* action, const QString& scenario) {
        return [this, action, scenario] {
            m_server.useScenario(QString::fromLatin1(action), scenario);
            answerForTheDemoToken();
        };
    };
    const auto cancelled = [this](const char* dialog) {
        return [this, dialog] {
            answerForTheDemoToken();
            m_script->on(QString::fromLatin1(dialog), [](QDialog& answered) {
                answered.reject();
                return 0;
            });
        };
    };
    const Row rows[] = {
        {"the server refuses the token", serverFails("ValidateToken", FakeEnrolmentServer::ServerErrorCode),
         {personalisation + "\nError code ERR00999."}, false},
        {"the server refuses the key", serverFails("AssociateKeyPair", FakeEnrolmentServer::ServerErrorCode),
         {personalisation + "\nError code ERR00999: Refused ERR00999"}, false},
        {"the server does not issue", serverFails("ImportPKCS10", FakeEnrolmentServer::ServerErrorCode),
         {personalisation + "\nError code ERR00999."}, false},
        {"the server stops", serverFails("ImportPKCS10", FakeEnrolmentServer::Fault500),
         {"The server is not communicating. Maintenance"}, false},
        {"the token choice is cancelled", cancelled("QSelectTokenDialog"), {}, false},
        // The blank token's wizard is left unanswered; a blank token opens no session.
        {"the initialisation is cancelled", [this] { chooseToken(1); }, {}, true, false},
        {"the log-in is cancelled", cancelled("QLoginDialog"), {}, true},
        {"the certificate password is cancelled", cancelled("CertificatePassword"), {}, false},
        {"no session opens on the token",
         [this] {
             chooseToken(0);
             // Every session from here on: the one for the worker, then the one of the log-in.
             StandInControl::inject("C_OpenSession", CKR_DEVICE_ERROR, 1000);
         },
         {"Unable to contact token."}, false, false},
        {"the token is taken out before the request is signed",
         [this] {
             chooseToken(0);
             enterPin(UserPin);
             m_script->on("CertificatePassword", [](QDialog& dialog) {
                 StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0);
                 QTest::keyClicks(dialog.findChild<QLineEdit*>("lineEdit"), PersonalisationPassword);
                 dialog.findChild<QPushButton*>("okButton")->click();
                 return dialog.result();
             });
         },
         // One message that names the cause, not the call that noticed it.
         {Features::tokenRemovedText()}, false, false},
        {"the token is taken out at the PIN dialog",
         [this] {
             chooseToken(0);
             m_script->on("QLoginDialog", [](QDialog& dialog) {
                 QSignalSpy finished(&dialog, &QDialog::finished);
                 StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0);
                 // The dialog ends itself once the window has heard of the event.
                 EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000));
                 return 0;
             });
         },
         {Features::tokenRemovedText()}, true, false},
        {"the token's information cannot be read for the request",
         [this] {
             chooseToken(0);
             enterPin(UserPin);
             m_script->on("CertificatePassword", [](QDialog& dialog) {
                 StandInControl::inject("C_GetTokenInfo", CKR_DEVICE_ERROR, 1000);
                 QTest::keyClicks(dialog.findChild<QLineEdit*>("lineEdit"), PersonalisationPassword);
                 dialog.findChild<QPushButton*>("okButton")->click();
                 return dialog.result();
             });
         },
         // Never a request without the token's serial number, model and maker.
         {QStringLiteral("The token's information cannot be read (0x%1). Please contact your RA.")
              .arg(QString::number(CKR_DEVICE_ERROR, 16))},
         false},
        {"the module does not recognise the token",
         [this] {
             StandInControl::setUnrecognised(0, true);
             chooseToken(0);
         },
         {"Token isn't recognized."}, false, false},
        {"the token keeps its private keys' identifiers",
         [this] {
             answerForTheDemoToken();
             StandInControl::function<int (*)(CK_OBJECT_CLASS, CK_ATTRIBUTE_TYPE)>("simp11_fix_attribute")(
                 CKO_PRIVATE_KEY, CKA_ID);
         },
         // The certificate is stored, but not with its key: said, and no success. What the pairing
         // had moved went back.
         {QStringLiteral("Your new certificate could not be paired with its key pair on the token (0x%1). Your new "
                         "certificate is on the token without its key, so it cannot be used. Your key pair and its "
                         "other certificates are as they were before. Please contact your RA.")
              .arg(QString::number(CKR_ATTRIBUTE_READ_ONLY, 16))},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_server.useScenario(FakeEnrolmentServer::Good);
        newScript();
        startVisit();
        ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
        row.prepare();
        runTokenFlow();
        EXPECT_EQ(m_script->boxes, row.boxes);
        EXPECT_FALSE(statusLine().contains("imported")) << statusLine().toStdString();
        EXPECT_EQ(m_tokensShown, row.tokensShown);
        EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
        endVisit();
        if (row.sessionsBalance) {
            EXPECT_TRUE(sessionsBalanced()) << openedSessions() << " open besides the window's; the log:\n"
                                         << sessionCalls();
        }
        StandInControl::reset();
        StandInControl::setUnrecognised(0, false);
        // A token taken out is put back as it was before it is used again; the window has heard of it
        // before the next visit waits for its reading.
        int events = 0;
        const QMetaObject::Connection heard =
            QObject::connect(m_tokens.get(), &TokenLayer::slotEvent, [&events] { ++events; });
        StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(0, "Demo Token");
        EXPECT_TRUE(waitUntil([&] { return events > 0; }, 30000));
        QObject::disconnect(heard);
        expectUsable(0, UserPin);
    }
}

// A key pair the flow made stays on the token only once the server has taken it for the order: one
// the server refused goes when the flow ends, and one it took is found again by the next attempt,
// which has the certificate issued for it. No key pair is left that nothing can use.
TEST_F(TokenEnrolmentTest, NoKeyPairIsLeftThatNothingCanUse)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    const auto cancelPassword = [this] {
        m_script->on("CertificatePassword", [](QDialog& dialog) {
            dialog.reject();
            return 0;
        });
    };
    struct Attempt
    {
        const char* name;
        std::function<void()> prepare;
        QStringList actions;
        QStringList boxes;
    };
    const Attempt attempts[] = {
        {"the server refuses the new key pair",
         [this] { m_server.useScenario("AssociateKeyPair", FakeEnrolmentServer::ServerErrorCode); },
         {"GetRequestData", "ValidateToken", "AssociateKeyPair"},
         {"Error in personalization. Please, contact your RA to more informations.\nError code ERR00999: Refused "
          "ERR00999"}},
        {"the certificate password is cancelled once the server took the key pair", cancelPassword,
         {"GetRequestData", "ValidateToken", "AssociateKeyPair"}, {}},
        {"the next attempt uses the key pair the server took", [] {},
         {"GetRequestData", "ValidateToken", "ImportPKCS10"}, {}},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        EXPECT_EQ(attemptEnrolment({}, attempt.prepare), attempt.actions);
        EXPECT_EQ(m_script->boxes, attempt.boxes);
    }
    EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");

    // The demo user's key pair and the order's, each bound to its certificate by its ID.
    const QString listing = pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"});
    int privateKeys = 0;
    int publicKeys = 0;
    for (const TokenObject& object : parseObjects(listing)) {
        const bool privateKey = object.kind.startsWith("Private Key");
        const bool publicKey = object.kind.startsWith("Public Key");
        privateKeys += privateKey ? 1 : 0;
        publicKeys += publicKey ? 1 : 0;
        if (privateKey || publicKey) {
            EXPECT_FALSE(object.id.isEmpty()) << object.label.toStdString() << "\n" << listing.toStdString();
        }
    }
    EXPECT_EQ(privateKeys, 2) << listing.toStdString();
    EXPECT_EQ(publicKeys, 2) << listing.toStdString();
    EXPECT_EQ(listing.count("label:      Maria Exemplo"), 3) << listing.toStdString();
}

// One order, one key pair: a pair whose association the server may have taken (its reply lost on
// the way, or the connection closed before the server heard of it) stays, and so does one that the
// user left at the certificate password; the next attempt goes on with that pair, whether the server
// names it for the order or not, and has the certificate issued for it.
TEST_F(TokenEnrolmentTest, TheOrdersKeyPairOutlivesALostReplyAndACancel)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    const QStringList validated{"GetRequestData", "ValidateToken"};
    const QStringList associated = validated + QStringList{"AssociateKeyPair"};
    const QStringList issuedAgain = associated + QStringList{"ImportPKCS10"};
    const QStringList issuedWithTheNamedPair = validated + QStringList{"ImportPKCS10"};
    struct Attempt
    {
        const char* name;
        // The action the server answers otherwise than Good, and how.
        QString action;
        QString scenario;
        bool cancelPassword;
        QStringList actions;
        int boxes;
    };
    const QString unnamed = FakeEnrolmentServer::UnnamedKeyPair;
    const Attempt attempts[] = {
        {"the server takes the key pair, its reply is lost", "AssociateKeyPair", FakeEnrolmentServer::TakenUnanswered,
         false, associated, 1},
        {"the next attempt goes on with the pair the server names", "", "", false, issuedWithTheNamedPair, 0},
        {"the connection closes before the server takes the key pair", "AssociateKeyPair",
         FakeEnrolmentServer::Closed, false, associated, 1},
        {"the next attempt offers that pair again", "", "", false, issuedAgain, 0},
        {"the certificate password is cancelled, with a server that names no pair", "GetRequestData", unnamed, true,
         associated, 0},
        {"the next attempt offers that pair again, not a second one", "GetRequestData", unnamed, false, issuedAgain,
         0},
    };
    QByteArray orderPair;
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        const int before = m_server.requests().size();
        const QStringList sentActions = attemptEnrolment(
            [&] {
                if (!attempt.action.isEmpty()) {
                    m_server.useScenario(attempt.action, attempt.scenario);
                }
            },
            [&] {
                if (attempt.cancelPassword) {
                    m_script->on("CertificatePassword", [](QDialog& dialog) {
                        dialog.reject();
                        return 0;
                    });
                }
            });
        // Each request reaches the server once, also when the connection closed before its answer.
        EXPECT_EQ(sentActions, attempt.actions);
        EXPECT_EQ(m_script->boxes.size(), attempt.boxes) << m_script->boxes.join('|').toStdString();
        const QList<FakeEnrolmentServer::Request> sent = m_server.requests().mid(before);
        for (const FakeEnrolmentServer::Request& request : sent) {
            if (request.action == "AssociateKeyPair") {
                // The next attempt sends the same pair.
                const QByteArray pair = request.field("keypairid").toLatin1();
                EXPECT_TRUE(orderPair.isEmpty() || orderPair == pair);
                orderPair = pair;
            }
            if (request.action == "ImportPKCS10") {
                const QByteArray p10 = QByteArray::fromBase64(request.field("pkcs10").toLatin1());
                EXPECT_EQ(QByteArray::fromBase64(orderPair).toHex().toUpper(),
                          openssl({"req", "-inform", "DER", "-noout", "-modulus"}, p10).trimmed().section('=', 1).toLatin1());
                EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");
                // The next order's attempts start without a pair.
                orderPair.clear();
                m_server.order().keyPairId.clear();
            }
        }
    }

    // The demo user's key pair and one for each order's run, each bound to its certificate.
    const QString listing = pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"});
    int privateKeys = 0;
    for (const TokenObject& object : parseObjects(listing)) {
        if (object.kind.startsWith("Private Key")) {
            ++privateKeys;
            EXPECT_FALSE(object.id.isEmpty()) << listing.toStdString();
        }
    }
    EXPECT_EQ(privateKeys, 4) << listing.toStdString();
}

// A visit ended while its flow waits for the server takes the flow down before the worker, so the
// flow never reaches a worker that is gone: not when the server's late refusal would end the flow,
// which then wipes the worker's copy of the order's password.
TEST_F(TokenEnrolmentTest, AVisitEndedWhileItsFlowWaitsTakesTheFlowBeforeTheWorker)
{
    const QString lateRefusal = QStringLiteral("late refusal");
    m_server.addScenario(lateRefusal, [](FakeEnrolmentServer&, const FakeEnrolmentServer::Request& request) {
        FakeEnrolmentServer::Reply reply;
        reply.body = FakeEnrolmentServer::enrolmentErrorReply(request.action, QStringLiteral("ERR00999"));
        reply.delayMs = 3000;
        return reply;
    });
    m_server.useScenario(QStringLiteral("ValidateToken"), lateRefusal);
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    answerForTheDemoToken();
    QPointer<SEHardware> flow = newFlow<SEHardware>(m_url);
    // Which went first; the worker goes on its own thread.
    std::atomic<int> gone{0};
    std::atomic<int> flowGone{0};
    std::atomic<int> workerGone{0};
    QObject::connect(flow.data(), &QObject::destroyed, [&] { flowGone = ++gone; });
    QObject::connect(worker(), &QObject::destroyed, [&] { workerGone = ++gone; });
    flow->updateTokens();
    ASSERT_TRUE(waitUntil([&] { return actions().contains("ValidateToken"); }, FlowTimeoutMs));

    m_visit->end();
    // The flow goes at once, without waiting for the answer; the visit ends after it.
    EXPECT_TRUE(waitUntil([&] { return flow.isNull(); }, FlowTimeoutMs));
    awaitVisitEnd();
    EXPECT_EQ(flowGone, 1);
    EXPECT_EQ(workerGone, 2);
    EXPECT_TRUE(m_script->boxes.isEmpty()) << m_script->boxes.join('|').toStdString();
    endVisit();
}

// The token enrolment writes nothing of the order's personal data, of the request or of the issued
// certificate to the log: their size and digest at most.
TEST_F(TokenEnrolmentTest, TheLogHoldsNoPersonalData)
{
    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    answerForTheDemoToken();
    runTokenFlow();
    ASSERT_EQ(actions().last(), QStringLiteral("ImportPKCS10"));
    endVisit();

    const QByteArray text = log.text();
    const QByteArray p10 = request("ImportPKCS10").field("pkcs10").toLatin1();
    EXPECT_TRUE(text.contains("P10 Request certificate = ")) << "the log was written";
    for (const QByteArray& hidden :
         {QByteArray("Maria Exemplo"), QByteArray("Maria Exemplo").toBase64(), QByteArray("maria@example.org"),
          QByteArray("maria@example.org").toBase64(), QByteArray("Keystead Tests"), p10.left(40),
          QByteArray::fromBase64(p10).toHex().left(40), OrderPassword.toUtf8(), PersonalisationPassword.toUtf8()}) {
        EXPECT_FALSE(text.contains(hidden)) << hidden.constData();
    }
}

TEST_F(TokenEnrolmentTest, AttributeCertificatesOfAnOrderAreSynchronisedOnce)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    QList<QByteArray> received;
    for (const char* name : {"ac-full.der", "ac-base.der", "ac-bare.der"}) {
        received.append(TempDir::readFile(QStringLiteral(KEYSTEAD_AC_FIXTURES "/") + name));
    }
    m_server.order().requestId = QStringLiteral("20-1234-5678");
    m_server.order().attributeCertificates = received;
    // One of them is on the token already.
    {
        const StandInControl::OwnCalls own;
        CK_SESSION_HANDLE session = 0;
        ASSERT_EQ(manager()->openSession(0, &session), 0u);
        ASSERT_EQ(manager()->login(session, CKU_USER, UserPin), 0u);
        QACertificate known;
        ASSERT_EQ(known.open(received[1], 16), 0u);
        ASSERT_EQ(manager()->importAttrCertificate(session, &known, QString(), false, nullptr), 0u);
        manager()->logout(session);
        manager()->closeSession(session);
    }

    // The only token present is taken without asking.
    StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(1);
    startVisit();
    ASSERT_EQ(logIn("2012345678", OrderPassword), SelfEnrollment::SynchroniseAttributeCertificates);
    enterPin(UserPin);
    runFlow<SyncronizeAttrCerts>(m_attributeCertificates);
    EXPECT_EQ(m_script->seen, (QStringList{"QLoginDialog", "QWaitDialog"}));
    EXPECT_EQ(m_script->boxes, QStringList{"Synchronized 2 new certificates successfully"});
    EXPECT_EQ(actions(), QStringList{"ObterCertsAttr"});

    // No token to choose: nothing happens, nothing is asked again.
    StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0);
    newScript();
    startVisit();
    runFlow<SyncronizeAttrCerts>(m_attributeCertificates);
    // The chooser ends itself at once, with nothing to choose.
    EXPECT_EQ(m_script->seen, QStringList{"QSelectTokenDialog"});
    EXPECT_TRUE(m_script->boxes.isEmpty());
    EXPECT_EQ(actions(), QStringList{"ObterCertsAttr"});

    endVisit();
    StandInControl::reset();
    StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(0, "Demo Token");
    const QString listing = pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"});
    EXPECT_EQ(listing.count("X.509 attribute cert"), 3) << listing.toStdString();
}

// On a real card every module call is card input and output: from the choice of the token through
// the token's reads, the log-in and the close of the flow's sessions, no call of the token flows
// runs on the GUI thread (the worker and the dialogs have threads of their own).
TEST_F(TokenEnrolmentTest, NoModuleCallOfTheTokenFlowsRunsOnTheGuiThread)
{
    m_server.order().attributeCertificates = {
        TempDir::readFile(QStringLiteral(KEYSTEAD_AC_FIXTURES "/ac-full.der"))};
    struct Row
    {
        const char* name;
        const char* typedId;
        SelfEnrollment::OperationMode mode;
        std::function<void()> run;
    };
    // The log-in is cancelled first, while the token is not logged in yet.
    const Row rows[] = {
        {"log-in cancelled", "1012345678", SelfEnrollment::Personalise,
         [this] {
             // The blank token read again meanwhile, as after a slot event a loaded machine delivers
             // late: the opens it refuses are no sessions left open.
             StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_post_event")(1);
             chooseToken(0);
             runTokenFlow();
             EXPECT_TRUE(m_tokensShown);
         }},
        {"enrolment on the demo token", "1012345678", SelfEnrollment::Personalise,
         [this] {
             answerForTheDemoToken();
             runTokenFlow();
             EXPECT_EQ(actions().last(), QStringLiteral("ImportPKCS10"));
         }},
        {"attribute certificates", "2012345678", SelfEnrollment::SynchroniseAttributeCertificates,
         [this] {
             chooseToken(0);
             enterPin(UserPin);
             runFlow<SyncronizeAttrCerts>(m_attributeCertificates);
             EXPECT_EQ(m_script->boxes, QStringList{"Synchronized 1 new certificate successfully"});
         }},
    };
    const long guiThread = StandInControl::currentThread();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_server.order().requestId = QString::fromLatin1(row.typedId).insert(6, '-').insert(2, '-');
        newScript();
        startVisit();
        ASSERT_EQ(logIn(QString::fromLatin1(row.typedId), OrderPassword), row.mode);
        // The flow's calls, from here on.
        StandInControl::logThreads(true);
        row.run();
        const std::string log = StandInControl::callLog();
        StandInControl::logThreads(false);
        EXPECT_NE(log.find("C_OpenSession"), std::string::npos) << "the flow made no module call";
        EXPECT_EQ(StandInControl::callsOnThread(log, guiThread), std::vector<std::string>()) << log;
        endVisit();
        EXPECT_TRUE(sessionsBalanced()) << openedSessions() << " open besides the window's; the log:\n"
                                         << sessionCalls();
    }
}

// The order's password, the certificate password and the token's PIN are each wiped once its step
// has ended: when the token enrolment has ended with its status shown, and once the visit has gone,
// no copy of any of them is anywhere in the process in any form (as typed, as the QStrings handed
// on, Base64-encoded in the request bodies, as given to the token module), freed memory included.
// The server and the change of the token's PIN run in processes of their own, so every copy found
// is the program's.
TEST_F(TokenEnrolmentTest, NoSecretOutlivesTheTokenEnrolment)
{
    const QString unavailable = Pkcs11Tool::unavailable();
    if (!unavailable.isEmpty()) {
        GTEST_SKIP() << "the token's PIN cannot be changed: " << unavailable.toStdString();
    }
    // An order's password has ten characters at most.
    const SecretScan orderPassword(10);
    const SecretScan certificatePassword(16);
    const SecretScan pin(8);
    const auto copies = [&] {
        return copiesLeft({{&orderPassword, "the order's password"},
                           {&certificatePassword, "the certificate password"},
                           {&pin, "the PIN"}});
    };
    TempDir files;
    SecretServer server(files, orderPassword, certificatePassword, {});
    ASSERT_FALSE(server.url().isEmpty());
    m_installation.writeConfiguration(QStringLiteral("[PREFIXES_CV]\n10_CERT=%1\n").arg(server.url()));
    freeConfiguration();
    QString text;
    ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    closeWindow();
    ASSERT_TRUE(giveTheDemoTokenPin(pin));
    openWindow();

    startVisit();
    ASSERT_EQ(logIn("1012345678", orderPassword.text()), SelfEnrollment::Personalise);
    chooseToken(0);
    enterPin(pin.text());
    enterCertificatePassword(certificatePassword.text());
    runTokenFlow();
    EXPECT_TRUE(m_script->boxes.isEmpty()) << m_script->boxes.join('|').toStdString();
    // The server took both passwords, the token its PIN.
    EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");
    EXPECT_EQ(copies(), "");
    endVisit();
    EXPECT_EQ(copies(), "");
}

// A PIN the token refused is done with once the refusal is known: while "Login failed. PIN Incorrect"
// is up no copy of it is left in any form (the field's UTF-16 among them), and the user types the
// next try anew.
TEST_F(TokenEnrolmentTest, NoCopyOfARefusedPinIsLeftAtItsMessage)
{
    if (!KeysteadTest::CarriesTheClearing) {
        GTEST_SKIP() << KeysteadTest::NoClearingHere << ": a freed block keeps the PIN's bytes";
    }
    const SecretScan wrongPin(8);
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    chooseToken(0);
    bool emptyAfter = false;
    m_script->on("QLoginDialog", [&](QDialog& dialog) {
        auto* field = dialog.findChild<QLineEdit*>("PINEdit");
        auto* ok = dialog.findChild<QPushButton*>("okButton");
        typeSecret(field, wrongPin.text());
        // Once the token's PIN limits are read.
        EXPECT_TRUE(waitUntil([ok] { return ok->isEnabled(); }));
        ok->click();
        emptyAfter = field->text().isEmpty();
        dialog.reject();
        return dialog.result();
    });
    std::optional<std::string> atMessage;
    m_script->onBox(QStringLiteral("Login failed. PIN Incorrect (0xa0)."), [&](QDialog& box) {
        atMessage = copiesLeft({{&wrongPin, "the refused PIN"}});
        box.reject();
        return box.result();
    });
    runTokenFlow();
    EXPECT_EQ(atMessage.value_or("no message"), "") << m_script->boxes.join('|').toStdString();
    EXPECT_TRUE(emptyAfter);
    endVisit();
}

// The same for a PIN change the token refused: while "Operation failed. PIN Incorrect" is up, no copy
// of the refused PIN nor of the new one typed beside it is left.
TEST_F(TokenEnrolmentTest, NoCopyOfARefusedPinChangeIsLeftAtItsMessage)
{
    if (!KeysteadTest::CarriesTheClearing) {
        GTEST_SKIP() << KeysteadTest::NoClearingHere << ": a freed block keeps the PIN's bytes";
    }
    const SecretScan wrongPin(8);
    const SecretScan newPin(8);
    ASSERT_TRUE(settleWindow(*m_window, FlowTimeoutMs));
    m_script->on("QManageLoginDialog", [](QDialog& dialog) {
        dialog.done(QManageLoginDialog::ChangePin);
        return dialog.result();
    });
    m_script->on("QChangeLoginDialog", [&](QDialog& dialog) {
        typeSecret(dialog.findChild<QLineEdit*>("PINEdit"), wrongPin.text());
        typeSecret(dialog.findChild<QLineEdit*>("newPINEdit"), newPin.text());
        typeSecret(dialog.findChild<QLineEdit*>("confirmNewPINEdit"), newPin.text());
        auto* ok = dialog.findChild<QPushButton*>("okButton");
        // Once the token's PIN limits are read.
        EXPECT_TRUE(waitUntil([ok] { return ok->isEnabled(); }));
        ok->click();
        return dialog.result();
    });
    std::optional<std::string> atMessage;
    m_script->onBox(QStringLiteral("Operation failed. PIN Incorrect (0xa0)."), [&](QDialog& box) {
        atMessage = copiesLeft({{&wrongPin, "the refused PIN"}, {&newPin, "the new PIN"}});
        box.reject();
        return box.result();
    });
    m_window->onMenu_Token_ManagePINPUK();
    EXPECT_EQ(atMessage.value_or("no message"), "") << m_script->boxes.join('|').toStdString();
    EXPECT_EQ(m_script->seen, (QStringList{"QManageLoginDialog", "QChangeLoginDialog", "QWaitDialog"}));
}

// The same for a wipe the token refused for its PUK: while "Failed to wipe the token. Puk incorrect"
// is up, and once it is closed with the wizard still open for the next try, no copy of the refused
// PUK nor of the new PIN typed twice beside it is left; the next try, typed anew, wipes the token.
TEST_F(TokenEnrolmentTest, NoCopyOfARefusedWipeIsLeftAtItsMessage)
{
    if (!KeysteadTest::CarriesTheClearing) {
        GTEST_SKIP() << KeysteadTest::NoClearingHere << ": a freed block keeps the PIN's bytes";
    }
    const SecretScan wrongPuk(8);
    const SecretScan newPin(8);
    const auto copies = [&] { return copiesLeft({{&wrongPuk, "the refused PUK"}, {&newPin, "the new PIN"}}); };
    ASSERT_TRUE(settleWindow(*m_window, FlowTimeoutMs));
    std::optional<std::string> atMessage;
    m_script->onBox(QStringLiteral("Failed to wipe the token. Puk incorrect (0xa0)."), [&](QDialog& box) {
        atMessage = copies();
        box.reject();
        return box.result();
    });
    std::optional<std::string> afterClose;
    m_script->on("QInitTokenDialog", [&](QDialog& dialog) {
        dialog.show();
        auto* label = dialog.findChild<QLineEdit*>("labelEdit");
        EXPECT_TRUE(waitUntil([&] { return !label->text().isEmpty(); }));
        typeSecret(dialog.findChild<QLineEdit*>("PUKEdit"), wrongPuk.text());
        for (const char* name : {"newPINEdit", "confirmNewPINEdit"}) {
            typeSecret(dialog.findChild<QLineEdit*>(name), newPin.text());
        }
        auto* ok = dialog.findChild<QPushButton*>("okButton");
        // Once the token's PIN limits are read.
        EXPECT_TRUE(waitUntil([ok] { return ok->isEnabled(); }));
        QSignalSpy finished(&dialog, &QDialog::finished);
        ok->click();
        // The refusal's box is answered while the wizard waits for the next try.
        EXPECT_TRUE(waitUntil([&] { return atMessage.has_value(); }, FlowTimeoutMs));
        QCoreApplication::processEvents();
        afterClose = copies();
        EXPECT_TRUE(finished.isEmpty());
        for (const char* name : {"PUKEdit", "newPINEdit", "confirmNewPINEdit"}) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>(name),
                             name == std::string("PUKEdit") ? SoPin : QStringLiteral("654321"));
        }
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
        EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, FlowTimeoutMs));
        return finished.isEmpty() ? 0 : finished.first().first().toInt();
    });
    m_window->onMenu_Token_WipeToken();
    EXPECT_EQ(atMessage.value_or("no message"), "") << m_script->boxes.join('|').toStdString();
    EXPECT_EQ(afterClose.value_or("not closed"), "");
    EXPECT_EQ(m_script->seen.value(0), "QInitTokenDialog");
    EXPECT_EQ(m_script->boxes.value(0), "Failed to wipe the token. Puk incorrect (0xa0).");
    EXPECT_EQ(m_script->boxes.size(), 1) << m_script->boxes.join('|').toStdString();
}

namespace {

const QString SaveQuestion = QStringLiteral("Would you like to save your certificate on a P12 File?");
const QString FilePassword = QStringLiteral("file pw 1");

// The enrolment with a key in the user's software store, over a store of the test's own.
class SoftwareEnrolmentTest : public TokenEnrolmentTest
{
protected:
    void SetUp() override
    {
        TokenEnrolmentTest::SetUp();
        QByteArray data = FakeEnrolmentServer::defaultPersonalData();
        data.replace(QByteArray("HW_KEYSTORE").toBase64(), QByteArray("SW_KEYSTORE").toBase64());
        m_server.order().personalData = data;
        m_server.order().personalisationPassword = PersonalisationPassword;
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // Nested modal runs (the wait dialog under the password and question boxes) run for real.
        m_script->on("QWaitDialog", [](QDialog& wait) { return wait.exec(); });
        enterCertificatePassword(PersonalisationPassword);
    }

    // Answers the question whether a root the server sent joins the user's roots (the test CA's
    // and the foreign CA's).
    void answerRootQuestion(bool trust)
    {
        for (const char* root : {"keystead-test-ca.pem", "foreign-ca.pem"}) {
            m_script->onBox(rootQuestion(root), [trust](QDialog& box) {
                box.findChild<QPushButton*>(trust ? "okButton" : "cancelButton")->click();
                return box.result();
            });
        }
    }

    // Answers the question whether to save the digital ID.
    void answerSave(bool yes, std::function<void()> before = {})
    {
        m_script->onBox(SaveQuestion, [yes, before](QDialog& box) {
            if (before) {
                before();
            }
            box.findChild<QPushButton*>(yes ? "okButton" : "cancelButton")->click();
            return box.result();
        });
    }

    // Chooses the folder (`writable` says whether the dialog may write there) and types the password
    // (FilePassword, or the characters of `secret`, one key at a time so that the test keeps no copy
    // of its own); a chooser that opens again is cancelled.
    // `accepted` runs with the dialog once it has been filled in and accepted.
    void chooseFolder(const QString& folder, bool writable = true,
                      std::function<void(QDialog&)> accepted = {}, const char* secret = nullptr)
    {
        auto chosen = std::make_shared<bool>(false);
        m_script->on("QFileDialog", [folder, chosen](QDialog& chooser) {
            if (*chosen) {
                chooser.reject();
                return chooser.result();
            }
            *chosen = true;
            return ModalDriver::chooseFile(folder, folder)(chooser);
        });
        m_script->on("SelectFolderST", [writable, accepted, secret](QDialog& dialog) {
            auto& destination = static_cast<SelectFolderST&>(dialog);
            destination.setFolderCheck([writable](const QString&) { return writable; });
            dialog.show();
            dialog.findChild<QPushButton*>("fileButton")->click();
            for (const char* name : {"newPassword", "confirmPassword"}) {
                auto* field = dialog.findChild<QLineEdit*>(QLatin1String(name));
                if (secret == nullptr) {
                    QTest::keyClicks(field, FilePassword);
                    continue;
                }
                for (const char* key = secret; *key != '\0'; ++key) {
                    QTest::keyClick(field, *key);
                }
            }
            auto* ok = dialog.findChild<QPushButton*>("okButton");
            if (!ok->isEnabled()) {
                dialog.findChild<QPushButton*>("cancelButton")->click();
                return dialog.result();
            }
            ok->click();
            if (accepted) {
                accepted(dialog);
            }
            return dialog.result();
        });
    }

    // The flow as the page starts it, with the window's wait dialog; runs until it has ended. The
    // order's password is OrderPassword, or a secret of the test's typed one key at a time.
    void runSoftwareFlow(int status = 2, const char* orderSecret = nullptr)
    {
        startVisit();
        ASSERT_EQ(orderSecret != nullptr ? logIn("1012345678", orderSecret) : logIn("1012345678", OrderPassword),
                  SelfEnrollment::Personalise);
        QWaitDialog* wait = QWaitDialog::create(QString(), m_window.get(), 1.0);
        m_window->setCurrentWaitDialog(wait);
        QPointer<SESoftware> flow = new SESoftware(status, worker(), wait, m_url, m_window.get());
        m_visit->follow(flow);
        m_window->relayFlow(flow.data());
        flow->verifyStatus();
        ASSERT_TRUE(waitUntil([&] { return flow.isNull(); }, FlowTimeoutMs))
            << m_script->seen.join(' ').toStdString();
        endVisit();
    }

    QStringList storeFiles(const char* store) const
    {
        return QDir(QString::fromStdString(m_stores.storeFolder(false, store))).entryList({"*.cer"}, QDir::Files);
    }
    QStringList folderFiles() const { return QDir(m_folder).entryList(QDir::Files | QDir::Hidden); }

    QString opensslFile(const QStringList& arguments) { return openssl(arguments, QByteArray()); }

    storetest::StoreRoot m_stores;
    TempDir m_files;
    QString m_folder = m_files.filePath("certificates");
};

TEST_F(SoftwareEnrolmentTest, EnrolsIntoTheUsersStoreAndSavesTheDigitalIdAsAFile)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    answerRootQuestion(true);
    answerSave(true);
    chooseFolder(m_folder);
    runSoftwareFlow();

    EXPECT_EQ(m_script->seen, (QStringList{"QWaitDialog", "CertificatePassword", "SelectFolderST", "QFileDialog",
                                           "QWaitDialog"}));
    EXPECT_EQ(m_script->boxes, (QStringList{rootQuestion("keystead-test-ca.pem"), SaveQuestion,
                                            "Digital ID 'Maria_Exemplo.p12' was exported successfully."}));
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "ImportPKCS10"}));
    // A software key has no token to describe.
    const FakeEnrolmentServer::Request& sent = request("ImportPKCS10");
    EXPECT_EQ(sent.decodedField("persoPassphrase"), PersonalisationPassword);
    for (const char* element : {"tokenSerial", "tokenModel", "tokenManufacturer"}) {
        EXPECT_TRUE(sent.body.contains(QByteArray("<") + element)) << element;
        EXPECT_EQ(sent.decodedField(element), "") << element;
    }
    EXPECT_EQ(statusLine(), "The process finished successfully. Your certificate is in your personal store.");

    // The file opens with its password; its key is the certificate's.
    const QString file = m_folder + "/Maria_Exemplo.p12";
    ASSERT_EQ(folderFiles(), QStringList{"Maria_Exemplo.p12"});
    EXPECT_EQ(QFile::permissions(file),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QString pass = "pass:" + FilePassword;
    const QString info = opensslFile({"pkcs12", "-info", "-in", file, "-passin", pass, "-nodes"});
    EXPECT_TRUE(info.contains("BEGIN PRIVATE KEY")) << info.toStdString();
    const QString certificatePem = opensslFile({"pkcs12", "-in", file, "-passin", pass, "-clcerts", "-nokeys"});
    const QString keyPem = opensslFile({"pkcs12", "-in", file, "-passin", pass, "-nocerts", "-nodes"});
    const QString certificateKey = openssl({"x509", "-noout", "-pubkey"}, certificatePem.toLatin1());
    EXPECT_TRUE(certificateKey.contains("BEGIN PUBLIC KEY"));
    EXPECT_EQ(openssl({"pkey", "-pubout"}, keyPem.toLatin1()), certificateKey);

    // The store's lookup finds the certificate with its key.
    QCertificate certificate;
    ASSERT_EQ(certificate.open(QSslCertificate::fromData(certificatePem.toLatin1()).value(0).toDer(), 16), 0u);
    EXPECT_EQ(certificate.subjectCommonName(), "Maria Exemplo");
    QDigitalID digitalId;
    ASSERT_EQ(QOSManager::findSystemDigitalID(certificate.digest(1), &digitalId), 0u);
    EXPECT_EQ(digitalId.certificate().modulus(), certificate.modulus());
    EXPECT_EQ(storeFiles("MY").size(), 1);
    EXPECT_EQ(storeFiles("ROOT").size(), 1);
}

// What each path made of one answer to the certificate request: the boxes of the token enrolment
// and of the store enrolment, and what the user's store holds afterwards.
struct BothPaths
{
    QStringList tokenBoxes;
    // The token enrolment ended with the status of a stored chain.
    bool tokenChainStored = false;
    QStringList storeBoxes;
    // The certificates of the store's "MY", "ROOT" and "CA" folders.
    int storeCertificates = 0;
    int storeRoots = 0;
    int storeAuthorities = 0;
};

bool operator==(const BothPaths& a, const BothPaths& b)
{
    return a.tokenBoxes == b.tokenBoxes && a.tokenChainStored == b.tokenChainStored && a.storeBoxes == b.storeBoxes &&
           a.storeCertificates == b.storeCertificates &&
           a.storeRoots == b.storeRoots && a.storeAuthorities == b.storeAuthorities;
}

void PrintTo(const BothPaths& paths, std::ostream* out)
{
    *out << "token {" << paths.tokenBoxes.join(" | ").toStdString() << "}"
         << (paths.tokenChainStored ? " chain stored" : "") << " store {"
         << paths.storeBoxes.join(" | ").toStdString() << "} MY " << paths.storeCertificates << " ROOT "
         << paths.storeRoots << " CA " << paths.storeAuthorities;
}

class AnswerTest : public SoftwareEnrolmentTest
{
protected:
    // The token enrolment, then the store enrolment (into a store of its own), with the server's
    // answer to the certificate request from the scenario. The question about a root that joins
    // the user's roots is answered with `trustRoot`; every other box is closed. With
    // `serversRootTrusted`, the user's store of each path holds the server's root already.
    BothPaths runBothPaths(const QString& scenario, bool trustRoot = false, bool serversRootTrusted = false)
    {
        BothPaths seen;
        if (serversRootTrusted) {
            trustTheServersRoot();
        }
        const QByteArray storeOrder = m_server.order().personalData;
        m_server.order().personalData = FakeEnrolmentServer::defaultPersonalData();
        attemptEnrolment([this, scenario] { m_server.useScenario("ImportPKCS10", scenario); },
                         [this] { m_window->updateMainStatusSlot(QString()); });
        seen.tokenBoxes = m_script->boxes;
        m_tokenStatus = statusLine();
        seen.tokenChainStored = m_tokenStatus == "Your certificate chain was imported sucessfully";

        m_server.order().personalData = storeOrder;
        newScript();
        m_script->on("QWaitDialog", [](QDialog& wait) { return wait.exec(); });
        enterCertificatePassword(PersonalisationPassword);
        answerRootQuestion(trustRoot);
        storetest::StoreRoot stores;
        if (serversRootTrusted) {
            trustTheServersRoot();
        }
        runSoftwareFlow();
        seen.storeBoxes = m_script->boxes;
        m_storeStatus = statusLine();
        const auto count = [&stores](const char* store) {
            return QDir(QString::fromStdString(stores.storeFolder(false, store))).entryList({"*.cer"}).size();
        };
        seen.storeCertificates = count("MY");
        seen.storeRoots = count("ROOT");
        seen.storeAuthorities = count("CA");
        return seen;
    }

    // The certificates on the demo token, by kind: the enrolled ones ("Maria Exemplo") and the CAs.
    struct TokenCertificates
    {
        int issued = 0;
        int testRoot = 0;
        int intermediate = 0;
        int foreign = 0;
    };
    TokenCertificates tokenCertificates(QString* listing)
    {
        *listing = pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"});
        TokenCertificates found;
        for (const TokenObject& object : parseObjects(*listing)) {
            found.issued += object.kind.startsWith("Certificate") && object.label == "Maria Exemplo" ? 1 : 0;
            found.testRoot += object.subject.endsWith("CN=keystead test CA") ? 1 : 0;
            found.intermediate += object.subject.endsWith("CN=keystead test CA intermediate") ? 1 : 0;
            found.foreign += object.subject.contains("keystead foreign CA") ? 1 : 0;
        }
        return found;
    }

    // The certificates on the demo token, whatever they are; the window opens again afterwards.
    int tokenCertificateCount()
    {
        const QList<TokenObject> objects =
            parseObjects(pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"}));
        openWindow();
        return static_cast<int>(std::count_if(objects.begin(), objects.end(), [](const TokenObject& object) {
            return object.kind.startsWith("Certificate");
        }));
    }

    // A scenario of the name that answers the certificate request with a certificate that the
    // lowest CA of a line made as told (FakeEnrolmentServer::caLine, under the test CA's root)
    // issued, `before` and the line (that CA first) as "caCert" entries, and the root as a
    // "rootCaCert" entry with `withRoot`. The line's certificates are stored in `line`, the highest
    // first.
    void addLineScenario(const QString& name, const QVector<FakeEnrolmentServer::CaMaking>& makings, bool withRoot,
                         QList<QByteArray>* line = nullptr, const QList<QByteArray>& before = {})
    {
        const QList<QByteArray> made = m_server.caLine(name, makings);
        ASSERT_EQ(made.size(), makings.size());
        if (line != nullptr) {
            *line = made;
        }
        Issuance how;
        how.issuer = QStringLiteral("%1-%2").arg(name).arg(made.size());
        m_server.addScenario(name, FakeEnrolmentServer::issuingScenario(
                                       [made, withRoot, before](FakeEnrolmentServer&, const QByteArray& endUser,
                                                                const QByteArray&) {
                                           QList<QPair<QByteArray, QByteArray>> typed{{"endUser", endUser}};
                                           for (const QByteArray& other : before) {
                                               typed.append({"caCert", other});
                                           }
                                           for (auto ca = made.crbegin(); ca != made.crend(); ++ca) {
                                               typed.append({"caCert", *ca});
                                           }
                                           if (withRoot) {
                                               typed.append({"rootCaCert", pkiCertificate("keystead-test-ca.pem")});
                                           }
                                           return typed;
                                       },
                                       how));
    }

    // The status line each path of the last runBothPaths ended with.
    QString m_tokenStatus;
    QString m_storeStatus;
};

const QString Unsuccessful = QStringLiteral("The process finished unsuccessfully (0x%1). Please contact your RA.");

// A CA's name as the refusals show it: kept left to right as one piece.
QString keptLeftToRight(const QString& name)
{
    return QChar(0x2066) + name + QChar(0x2069);
}

// What a broken or hostile server answers to the certificate request, through both paths under the
// one rule: the whole answer is judged before anything is stored, an answer without the one
// certificate of the key, or with an issued certificate no holder may use, stores nothing and says
// so once, naming the certificate at fault; CA certificates whose only chains of the issued
// certificate need one out of its validity have the answer refused, and those that are no part of
// its chain are left out, of the token and of the user's stores alike.
TEST_F(AnswerTest, AnswersThatAreNoChainOfTheKeyAreRefusedOnBothPaths)
{
    const QString noCertificate =
        QStringLiteral("The server sent no certificate for your key pair. Nothing was stored. Please contact your RA.");
    const QString twoCertificates = QStringLiteral(
        "The server sent more than one certificate for your key pair. Nothing was stored. Please contact your RA.");
    const QString expired = QStringLiteral("The certificate the server issued for your key pair has already "
                                           "expired. Nothing was stored. Please contact your RA.");
    const QString authority = QStringLiteral("The certificate the server issued for your key pair is a CA "
                                             "certificate, not one for you. Nothing was stored. Please contact your "
                                             "RA.");
    // The expired copy of the root is made for each request, ending a day before it: its end is
    // given.
    const QString expiredChain = QStringLiteral("The CA certificate '%1' in the chain of your certificate has "
                                                "expired: it ended on %2 (0xa). Nothing was stored. Please contact "
                                                "your RA.")
                                     .arg(keptLeftToRight("keystead test CA"));
    const QString expiredRoot = expiredChain.arg("<a day before the request>");
    const QString searchExhausted = QStringLiteral(
        "The server sent more CA certificates than can be checked: the search for the chain of your certificate "
        "stops after as much work as 1024 signature checks with a P-256 key, each check counted by what its key "
        "costs. Nothing was stored. Please contact your RA.");
    const QString neverValid = QStringLiteral("The certificate the server issued for your key pair is never valid: "
                                              "its validity ends before it starts. Nothing was stored. Please "
                                              "contact your RA.");
    const QString startsAfterChain =
        QStringLiteral("The certificate the server issued for your key pair starts on %1, after a CA certificate of "
                       "its chain has ended (0xa). Nothing was stored. Please contact your RA.")
            .arg(localDateTimeText(QDateTime(QDate(9999, 1, 1), QTime(12, 0), Qt::UTC)));
    struct Row
    {
        QString scenario;
        bool trustRoot;
        BothPaths expected;
    };
    const Row rows[] = {
        {FakeEnrolmentServer::NoEndUser, false, {{noCertificate}, false, {Unsuccessful.arg("ffffffff")}}},
        {FakeEnrolmentServer::OtherKeyCertificate, false,
         {{"Failed to open your certificate (0x80001014). Please contact your RA."},
          false,
          {"Failed to open the Certificate (0x80001014). Please contact your RA."}}},
        {FakeEnrolmentServer::TwoForTheKey, false, {{twoCertificates}, false, {twoCertificates}}},
        {FakeEnrolmentServer::ExpiredCertificate, false, {{expired}, false, {expired}}},
        {FakeEnrolmentServer::AuthorityCertificate, false, {{authority}, false, {authority}}},
        // The only chain there is needs a root whose validity has ended.
        {FakeEnrolmentServer::ExpiredRootOnly, false, {{expiredRoot}, false, {expiredRoot}}},
        // An expired cross-certificate above the intermediate, with nothing valid of its name and
        // key (the root) sent or trusted: the chain is not cut short below it.
        {FakeEnrolmentServer::IntermediateAndExpiredCross, true, {{expiredRoot}, false, {expiredRoot}}},
        // The chain through an expired intermediate CA, behind more of its namesakes than the search
        // for the chain checks.
        {FakeEnrolmentServer::NamesakesBeforeExpiredChain, false, {{searchExhausted}, false, {searchExhausted}}},
        // The issued certificate is at fault, not its CAs.
        {FakeEnrolmentServer::NeverValidCertificate, false, {{neverValid}, false, {neverValid}}},
        {FakeEnrolmentServer::StartsIn9999, false, {{startsAfterChain}, false, {startsAfterChain}}},
        // The chain is taken; the CA that has nothing to do with it stays out of the "CA" folder.
        {FakeEnrolmentServer::ExtraCa, true, {{}, true, {rootQuestion("keystead-test-ca.pem"), SaveQuestion}, 1, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(qPrintable(row.scenario));
        const QDateTime before = QDateTime::currentDateTimeUtc().addDays(-1).addSecs(-1);
        BothPaths seen = runBothPaths(row.scenario, row.trustRoot);
        const QDateTime after = QDateTime::currentDateTimeUtc().addDays(-1).addSecs(1);
        for (QStringList* boxes : {&seen.tokenBoxes, &seen.storeBoxes}) {
            for (QString& box : *boxes) {
                for (QDateTime moment = before; moment <= after; moment = moment.addSecs(1)) {
                    if (box == expiredChain.arg(localDateTimeText(moment))) {
                        box = expiredRoot;
                    }
                }
            }
        }
        EXPECT_EQ(seen, row.expected);
    }

    // Of all these answers the token took one certificate, for the order's key pair, and the one CA
    // that issued it.
    QString listing;
    const TokenCertificates token = tokenCertificates(&listing);
    EXPECT_EQ(token.issued, 1) << listing.toStdString();
    EXPECT_EQ(token.foreign, 0) << listing.toStdString();
    EXPECT_EQ(token.testRoot, 1) << listing.toStdString();
}

// Leaf <- D2 <- D1 <- the root the user trusts, D1 ended two days ago or starts in two days, at 2,
// 3 and 20 levels (D1 always the CA under the root): both paths refuse the answer naming D1 and
// its date, at 20 levels with the search's bound of 16 CA certificates, the root sent or not;
// nothing reaches the token or the user's stores, and no root is asked about.
TEST_F(AnswerTest, ACaUnderTheRootOutOfItsValidityRefusesTheAnswerOnBothPaths)
{
    constexpr long Day = 24L * 3600;
    const FakeEnrolmentServer::CaMaking ended{-30 * Day, -2 * Day};
    const FakeEnrolmentServer::CaMaking startsLater{2 * Day, 365 * Day};
    const QString chainBound = QStringLiteral(
        "The server sent a longer chain than can be checked: the search for the chain of your certificate stops at "
        "16 CA certificates. Nothing was stored. Please contact your RA.");
    const int certificatesBefore = tokenCertificateCount();
    int made = 0;
    for (const bool lapsed : {true, false}) {
        for (const int levels : {2, 3, 20}) {
            for (const bool withRoot : {false, true}) {
                QVector<FakeEnrolmentServer::CaMaking> makings(levels);
                makings[0] = lapsed ? ended : startsLater;
                const QString scenario = QStringLiteral("lapsed line %1").arg(++made);
                QList<QByteArray> line;
                addLineScenario(scenario, makings, withRoot, &line);
                SCOPED_TRACE(QStringLiteral("%1 levels, D1 %2, the root %3")
                                 .arg(levels)
                                 .arg(lapsed ? "ended" : "starts later")
                                 .arg(withRoot ? "sent" : "not sent")
                                 .toStdString());
                const QSslCertificate upper(line.first(), QSsl::Der);
                const QString named =
                    lapsed ? QStringLiteral("The CA certificate '%1' in the chain of your certificate has expired: "
                                            "it ended on %2 (0xa). Nothing was stored. Please contact your RA.")
                                 .arg(keptLeftToRight(scenario + " 1"), localDateTimeText(upper.expiryDate()))
                           : QStringLiteral("The CA certificate '%1' in the chain of your certificate is not valid "
                                            "yet: it starts on %2 (0x9). Nothing was stored. Please contact your RA.")
                                 .arg(keptLeftToRight(scenario + " 1"), localDateTimeText(upper.effectiveDate()));
                const QString refusal = levels > 16 ? chainBound : named;
                // The user's root store holds the root it trusted already, and nothing more.
                EXPECT_EQ(runBothPaths(scenario, true, true), (BothPaths{{refusal}, false, {refusal}, 0, 1, 0}));
                EXPECT_EQ(tokenCertificateCount(), certificatesBefore);
            }
        }
    }
}

// Each bound of the search for the chain on both paths: an honest answer at the bound is taken,
// one past it is refused with the bound's text and nothing is stored. The chain bound: 15 CAs
// under the root (16 CA certificates), then 16; the bound of ways up: 63 self-signed copies of
// the intermediate that say CA:FALSE before its chain, then 65; the bound of work: namesakes of
// the intermediate with keys as big as an honest CA's before its chain, as many as the budget
// holds beside the chain, then as many as it cannot hold.
TEST_F(AnswerTest, AnAnswerAtEachBoundOfTheSearchIsTakenAndOnePastItRefusedOnBothPaths)
{
    const QString rootQuestionText = rootQuestion("keystead-test-ca.pem");
    const auto refusal = [](const QString& bound) {
        return QStringLiteral("The server sent %1. Nothing was stored. Please contact your RA.").arg(bound);
    };
    const QString chainBound =
        refusal("a longer chain than can be checked: the search for the chain of your certificate stops at 16 CA "
                "certificates");
    const QString waysBound = refusal("more CA certificates than can be checked: the search for the chain of your "
                                      "certificate stops after following 64 ways up from it to their end");
    const QString checksBound = refusal("more CA certificates than can be checked: the search for the chain of your "
                                        "certificate stops after as much work as 1024 signature checks with a "
                                        "P-256 key, each check counted by what its key costs");
    addLineScenario("fifteen", QVector<FakeEnrolmentServer::CaMaking>(15), true);
    addLineScenario("sixteen", QVector<FakeEnrolmentServer::CaMaking>(16), true);
    const QList<QByteArray> copies = m_server.nonCaCopies("keystead-test-intermediate", 65);
    const int namesakesWithin = FakeEnrolmentServer::costlyNamesakesWithin();
    const int namesakesBeyond = FakeEnrolmentServer::costlyNamesakesBeyond();
    const QList<QByteArray> namesakes = m_server.costlyNamesakes("keystead-test-intermediate", namesakesBeyond);
    ASSERT_EQ(copies.size(), 65);
    ASSERT_EQ(namesakes.size(), namesakesBeyond);
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    const auto beforeTheChain = [&](const QString& name, const QList<QByteArray>& before) {
        m_server.addScenario(name, FakeEnrolmentServer::issuingScenario(
                                       [before](FakeEnrolmentServer&, const QByteArray& endUser, const QByteArray&) {
                                           QList<QPair<QByteArray, QByteArray>> typed{{"endUser", endUser}};
                                           for (const QByteArray& other : before) {
                                               typed.append({"caCert", other});
                                           }
                                           typed.append({"caCert", pkiCertificate("keystead-test-intermediate.pem")});
                                           typed.append({"rootCaCert", pkiCertificate("keystead-test-ca.pem")});
                                           return typed;
                                       },
                                       byIntermediate));
    };
    beforeTheChain("63 copies", copies.mid(0, 63));
    beforeTheChain("65 copies", copies);
    beforeTheChain("namesakes within", namesakes.mid(0, namesakesWithin));
    beforeTheChain("namesakes beyond", namesakes);
    struct Row
    {
        QString scenario;
        BothPaths expected;
    };
    const Row rows[] = {
        {"fifteen", {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 15}},
        {"sixteen", {{chainBound}, false, {chainBound}, 0, 0, 0}},
        {"63 copies", {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 1}},
        {"65 copies", {{waysBound}, false, {waysBound}, 0, 0, 0}},
        {"namesakes within", {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 1}},
        {"namesakes beyond", {{checksBound}, false, {checksBound}, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(qPrintable(row.scenario));
        const int certificatesBefore = tokenCertificateCount();
        EXPECT_EQ(runBothPaths(row.scenario, true), row.expected);
        if (!row.expected.tokenChainStored) {
            EXPECT_EQ(tokenCertificateCount(), certificatesBefore);
        }
    }
}

// An intermediate CA that starts two days ahead, later than clocks drift apart, has the answer
// refused on both paths, naming that CA and its start; nothing is stored.
TEST_F(AnswerTest, ACaCertificateThatStartsLaterIsRefusedNamingItAndItsStart)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addDays(2).addSecs(-1);
    const BothPaths seen = runBothPaths(FakeEnrolmentServer::CaStartsLater);
    const QDateTime after = QDateTime::currentDateTimeUtc().addDays(2).addSecs(1);
    const auto refusalAt = [](const QDateTime& start) {
        return QStringLiteral("The CA certificate '%1' in the chain of your certificate is not valid yet: it starts "
                              "on %2 (0x9). Nothing was stored. Please contact your RA.")
            .arg(keptLeftToRight("keystead test CA intermediate"), localDateTimeText(start));
    };
    // Each path's copy of the intermediate starts two days after its request reached the server.
    const auto namesItsStart = [&](const QStringList& boxes) {
        for (QDateTime moment = before; moment <= after; moment = moment.addSecs(1)) {
            if (boxes == QStringList{refusalAt(moment)}) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(namesItsStart(seen.tokenBoxes)) << seen.tokenBoxes.join(" | ").toStdString();
    EXPECT_TRUE(namesItsStart(seen.storeBoxes)) << seen.storeBoxes.join(" | ").toStdString();
    EXPECT_FALSE(seen.tokenChainStored);
    EXPECT_EQ(seen.storeCertificates + seen.storeRoots + seen.storeAuthorities, 0);
    QString listing;
    const TokenCertificates token = tokenCertificates(&listing);
    EXPECT_EQ(token.issued, 0) << listing.toStdString();
    EXPECT_EQ(token.intermediate, 0) << listing.toStdString();
}

// What an honest server answers is taken on both paths: the chain without its root (ending at the
// intermediate CA sent), the full chain with an intermediate, no CA certificate at all, a
// certificate whose validity starts a few minutes ahead of this computer's clock, a chain whose
// intermediate CA was made ten minutes ahead of it, and a certificate for another key beside the
// right one. So is a valid chain with certificates beside it that are no part of it: an expired
// copy of its root, an expired cross-certificate, a second root, a TLS server's certificate. Only
// the chain's CA certificates are stored. CA certificates that are no part of any chain of the
// certificate (another CA's root, the root without the intermediate that issued the certificate,
// as a server set up wrong sends them) are taken as no CA certificate at all is, and none is stored.
TEST_F(AnswerTest, AnswersOfAnHonestServerAreTakenOnBothPaths)
{
    const QString rootQuestionText = rootQuestion("keystead-test-ca.pem");
    struct Row
    {
        QString scenario;
        BothPaths expected;
    };
    const Row rows[] = {
        {FakeEnrolmentServer::IntermediateOnly, {{}, true, {SaveQuestion}, 1, 0, 1}},
        {FakeEnrolmentServer::IntermediateChain, {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 1}},
        {FakeEnrolmentServer::NoCaEntries, {{}, true, {SaveQuestion}, 1, 0, 0}},
        {FakeEnrolmentServer::StartsAhead, {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 0}},
        {FakeEnrolmentServer::AlsoOtherKey, {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 0}},
        {FakeEnrolmentServer::ExpiredRootCopy, {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 0}},
        {FakeEnrolmentServer::ExpiredCrossCertificate, {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 0}},
        {FakeEnrolmentServer::SecondRoot, {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 0}},
        {FakeEnrolmentServer::UnrelatedCertificate, {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 0}},
        {FakeEnrolmentServer::CaAheadOfTheClock, {{}, true, {rootQuestionText, SaveQuestion}, 1, 1, 1}},
        {FakeEnrolmentServer::ForeignCaChain, {{}, true, {SaveQuestion}, 1, 0, 0}},
        // The server's own root with a certificate another CA issued.
        {FakeEnrolmentServer::ForeignLeafOwnRoot, {{}, true, {SaveQuestion}, 1, 0, 0}},
        {FakeEnrolmentServer::RootWithoutIntermediate, {{}, true, {SaveQuestion}, 1, 0, 0}},
    };
    LogCapture log;
    ASSERT_TRUE(log.ok());
    for (const Row& row : rows) {
        SCOPED_TRACE(qPrintable(row.scenario));
        EXPECT_EQ(runBothPaths(row.scenario, true), row.expected);
        EXPECT_EQ(statusLine(), "The process finished successfully. Your certificate is in your personal store.");
    }

    // One certificate for each answer, each for the order's one key pair, with the CAs of the chains:
    // the intermediate, and its copy made ahead of the clock.
    QString listing;
    const TokenCertificates token = tokenCertificates(&listing);
    EXPECT_EQ(token.issued, 13) << listing.toStdString();
    EXPECT_EQ(token.intermediate, 2) << listing.toStdString();
    // Neither the root's expired copy nor the cross-certificate (both named as the root), neither
    // the second root nor the TLS server's certificate.
    EXPECT_EQ(token.testRoot, 1) << listing.toStdString();
    EXPECT_EQ(token.foreign, 0) << listing.toStdString();
    EXPECT_FALSE(listing.contains("CN=localhost")) << listing.toStdString();
    EXPECT_EQ(listing.count("Private Key Object"), 2) << listing.toStdString();
    // Nothing failed, least of all a chain with nothing more to store.
    EXPECT_FALSE(log.text().contains("Failed to imported the CA Certificate (0x"));
}

// A CA certificate on the way up that fails, with nothing valid of its subject and key sent or
// trusted to stand in for it, has the answer refused on both paths naming it, and nothing reaches
// the token or the user's stores: a lapsed top of a line of 2, 5 and 15 CAs whose root is neither
// sent nor trusted, a top that starts in two days, a line whose only root sent has lapsed, an
// issuing CA without certificate signing, a CA:FALSE certificate between, and a self-signed top
// whose own signature does not verify. Beside a valid certificate of its subject and key the same
// lapsed certificate is left out and the chain taken: a renewed intermediate beside its expired
// copy in either order, and the expired cross-certificate above the intermediate for a user who
// trusts the root.
TEST_F(AnswerTest, ACaOnTheWayUpThatFailsWithNothingToStandInForItRefusesTheAnswerOnBothPaths)
{
    constexpr long Day = 24L * 3600;
    const auto refusal = [](const QString& text, const QString& name, const QString& more = QString()) {
        QString filled = text.arg(keptLeftToRight(name));
        return more.isNull() ? filled : filled.arg(more);
    };
    const QString expired = QStringLiteral("The CA certificate '%1' in the chain of your certificate has expired: it "
                                           "ended on %2 (0xa). Nothing was stored. Please contact your RA.");
    const QString notYetValid = QStringLiteral("The CA certificate '%1' in the chain of your certificate is not valid "
                                               "yet: it starts on %2 (0x9). Nothing was stored. Please contact your "
                                               "RA.");
    const QString maySignNot = QStringLiteral("The certificate '%1' in the chain of your certificate is not allowed to "
                                              "sign certificates (0x%2). Nothing was stored. Please contact your RA.")
                                   .arg("%1", QString::number(X509_V_ERR_INVALID_CA, 16));
    const QString signatureFails = QStringLiteral("The signature of the CA certificate '%1' in the chain of your "
                                                  "certificate does not verify (0x7). Nothing was stored. Please "
                                                  "contact your RA.");
    using CaMaking = FakeEnrolmentServer::CaMaking;
    const CaMaking ended = CaMaking::ended();
    const CaMaking startsLater = CaMaking::startsLater();
    const CaMaking noCertificateSigning = CaMaking::noCertificateSigning();
    const CaMaking noCa = CaMaking::noCa();
    const CaMaking spoiltRoot = CaMaking::spoiltRoot();
    const QByteArray lapsedRoot =
        m_server.authorityCertificate("keystead-test-ca", "keystead-test-ca", -30 * Day, -2 * Day);
    struct Row
    {
        QString scenario;
        QString refusal;
    };
    std::vector<Row> rows;
    const auto lineRow = [&](const QString& scenario, QVector<FakeEnrolmentServer::CaMaking> makings, int at,
                             const FakeEnrolmentServer::CaMaking& fault, bool withRoot, const QString& text) {
        makings[at - 1] = fault;
        QList<QByteArray> line;
        addLineScenario(scenario, makings, withRoot, &line);
        const QSslCertificate failing(line.value(at - 1), QSsl::Der);
        const QString name = QStringLiteral("%1 %2").arg(scenario).arg(at);
        const QString date = text == expired       ? localDateTimeText(failing.expiryDate())
                             : text == notYetValid ? localDateTimeText(failing.effectiveDate())
                                                   : QString();
        rows.push_back({scenario, refusal(text, name, date)});
    };
    for (const int levels : {2, 5, 15}) {
        lineRow(QStringLiteral("lapsed top of %1").arg(levels), QVector<FakeEnrolmentServer::CaMaking>(levels), 1,
                ended, false, expired);
    }
    lineRow(QStringLiteral("top starting later"), QVector<FakeEnrolmentServer::CaMaking>(2), 1, startsLater, false,
            notYetValid);
    lineRow(QStringLiteral("issuing CA that may not sign"), QVector<FakeEnrolmentServer::CaMaking>(3), 3,
            noCertificateSigning, true, maySignNot);
    lineRow(QStringLiteral("CA:FALSE between"), QVector<FakeEnrolmentServer::CaMaking>(3), 2, noCa, true, maySignNot);
    lineRow(QStringLiteral("spoilt self-signed top"), QVector<FakeEnrolmentServer::CaMaking>(2), 1, spoiltRoot, false,
            signatureFails);
    addLineScenario(QStringLiteral("only root sent lapsed"), QVector<FakeEnrolmentServer::CaMaking>(5), false, nullptr,
                    {lapsedRoot});
    rows.push_back({QStringLiteral("only root sent lapsed"),
                    refusal(expired, QStringLiteral("keystead test CA"),
                            localDateTimeText(QSslCertificate(lapsedRoot, QSsl::Der).expiryDate()))});
    const int certificatesBefore = tokenCertificateCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(qPrintable(row.scenario));
        EXPECT_EQ(runBothPaths(row.scenario, true), (BothPaths{{row.refusal}, false, {row.refusal}, 0, 0, 0}));
        EXPECT_EQ(tokenCertificateCount(), certificatesBefore);
    }

    // The renewed intermediate and its expired copy, without the root, in either order.
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    for (const bool expiredFirst : {true, false}) {
        const QString scenario = expiredFirst ? "expired copy first" : "expired copy last";
        m_server.addScenario(scenario, FakeEnrolmentServer::issuingScenario(
                                           [expiredFirst](FakeEnrolmentServer& server, const QByteArray& endUser,
                                                          const QByteArray&) {
                                               const QByteArray renewed =
                                                   pkiCertificate("keystead-test-intermediate.pem");
                                               const QByteArray lapsed = server.authorityCertificate(
                                                   "keystead-test-intermediate", "keystead-test-ca",
                                                   -3L * 365 * 24 * 3600, -24L * 3600);
                                               return QList<QPair<QByteArray, QByteArray>>{
                                                   {"endUser", endUser},
                                                   {"caCert", expiredFirst ? lapsed : renewed},
                                                   {"caCert", expiredFirst ? renewed : lapsed}};
                                           },
                                           byIntermediate));
        SCOPED_TRACE(qPrintable(scenario));
        EXPECT_EQ(runBothPaths(scenario, true), (BothPaths{{}, true, {SaveQuestion}, 1, 0, 1}));
    }
    // The user's store of each path holds the root, which stands in for its expired cross-certificate.
    EXPECT_EQ(runBothPaths(FakeEnrolmentServer::IntermediateAndExpiredCross, true, true),
              (BothPaths{{}, true, {SaveQuestion}, 1, 1, 1}));
}

// A line of three CAs under the server's root, as a CA with a deeper hierarchy sends it, is taken
// on both paths with all three CAs stored: with the root the user trusts already (not sent), with
// the root sent (and asked about), and without the root for a user who does not trust it (the
// chain ends at the highest CA sent).
TEST_F(AnswerTest, ALineOfCasUnderTheRootIsTakenOnBothPaths)
{
    addLineScenario("line, root trusted", QVector<FakeEnrolmentServer::CaMaking>(3), false);
    addLineScenario("line and root", QVector<FakeEnrolmentServer::CaMaking>(3), true);
    addLineScenario("line without root", QVector<FakeEnrolmentServer::CaMaking>(3), false);
    EXPECT_EQ(runBothPaths("line, root trusted", false, true), (BothPaths{{}, true, {SaveQuestion}, 1, 1, 3}));
    EXPECT_EQ(runBothPaths("line and root", true),
              (BothPaths{{}, true, {rootQuestion("keystead-test-ca.pem"), SaveQuestion}, 1, 1, 3}));
    EXPECT_EQ(runBothPaths("line without root", true), (BothPaths{{}, true, {SaveQuestion}, 1, 0, 3}));
}

// A certificate that starts three days ahead (a renewal that starts when the old one ends) is the
// server's to issue: both paths store it with its chain and end saying from when it is valid.
TEST_F(AnswerTest, ACertificateThatStartsLaterIsStoredOnBothPathsAndItsStartNamed)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addDays(3).addSecs(-1);
    const BothPaths seen = runBothPaths(FakeEnrolmentServer::StartsLater, true);
    const QDateTime after = QDateTime::currentDateTimeUtc().addDays(3).addSecs(1);
    EXPECT_EQ(seen, (BothPaths{{}, false, {rootQuestion("keystead-test-ca.pem"), SaveQuestion}, 1, 1, 0}));
    // Each issued certificate starts three days after the moment its request reached the server.
    const auto namesItsStart = [&](const QString& status, const QString& success) {
        if (!status.startsWith(success + " ") || !status.endsWith('.')) {
            return false;
        }
        const QString start = status.mid(success.size() + 1).chopped(1);
        for (QDateTime moment = before; moment <= after; moment = moment.addSecs(1)) {
            if (start == "It is valid from " + localDateTimeText(moment) ||
                start == "Your certificate is valid from " + localDateTimeText(moment)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(namesItsStart(m_tokenStatus, "Your certificate chain was imported successfully."))
        << m_tokenStatus.toStdString();
    EXPECT_TRUE(namesItsStart(m_storeStatus,
                              "The process finished successfully. Your certificate is in your personal store."))
        << m_storeStatus.toStdString();
    QString listing;
    EXPECT_EQ(tokenCertificates(&listing).issued, 1) << listing.toStdString();
}

// A chain that the server sends with a bridge from its root to another root ends, for a user who
// trusts the server's root, at that root: the other root is neither asked about nor stored, and
// the intermediate CA is.
TEST_F(AnswerTest, ABridgeToAnotherRootEndsAtTheRootTheUserTrusts)
{
    const BothPaths seen = runBothPaths(FakeEnrolmentServer::BridgeToForeignRoot, false, true);
    EXPECT_EQ(seen, (BothPaths{{}, true, {SaveQuestion}, 1, 1, 1}));
    QString listing;
    const TokenCertificates token = tokenCertificates(&listing);
    EXPECT_EQ(token.intermediate, 1) << listing.toStdString();
    EXPECT_EQ(token.foreign, 0) << listing.toStdString();
}

// For a user who trusts neither root, the same chain ends at the other root, which is asked about.
TEST_F(AnswerTest, ABridgeToAnotherRootEndsThereForAUserWhoTrustsNeither)
{
    const BothPaths seen = runBothPaths(FakeEnrolmentServer::BridgeToForeignRoot, false);
    EXPECT_EQ(seen.storeBoxes, (QStringList{rootQuestion("foreign-ca.pem"), SaveQuestion}));
    EXPECT_EQ(seen.storeRoots, 0);
    EXPECT_EQ(seen.storeAuthorities, 2);
}

// A root the user's store does not hold yet joins the user's roots only when the user agrees, as
// the system asks before a root joins the user's root store: the question shows its SHA-1
// thumbprint (and its name, as the dialog's own tests show). Declined, the root is left out and the
// rest of the answer kept. A server that issues from a CA of its own choosing cannot make the user
// trust that CA unasked.
TEST_F(AnswerTest, ARootJoinsTheUsersRootsOnlyWhenTheUserAgrees)
{
    const QByteArray foreign = pkiCertificate("foreign-ca.pem");
    const QString question = rootQuestion("foreign-ca.pem");
    EXPECT_EQ(RootCertificateQuestion::thumbprintText(foreign).replace('\n', ':'),
              opensslFingerprint(foreign));
    for (const bool trust : {false, true}) {
        SCOPED_TRACE(trust ? "trusted" : "declined");
        const BothPaths seen = runBothPaths(FakeEnrolmentServer::ForeignChain, trust);
        EXPECT_EQ(seen.storeBoxes, (QStringList{question, SaveQuestion}));
        EXPECT_EQ(seen.storeCertificates, 1);
        EXPECT_EQ(seen.storeRoots, trust ? 1 : 0);
        EXPECT_EQ(seen.storeAuthorities, 0);
    }
}

// Once the file is written and the offer has ended, the file's password is nowhere in the process
// any more: not in the destination dialog's fields, not in the copies the offer and its call to the
// worker made, not in what the worker handed to OpenSSL (as typed, as a QString or as PKCS#12's
// BMPString), freed memory included. The password is one the run made up, so any copy found is
// the program's. The worker is slow to let go of the call, as on a loaded machine: it returns from
// the export only once the window has ended the wait and cleared the dialog's fields.
TEST_F(SoftwareEnrolmentTest, TheFilesPasswordIsWipedOnceTheFileIsWritten)
{
    const QString file = m_folder + "/Maria_Exemplo.p12";
    const SecretScan password(12);
    {
        QString probe = QString::fromLatin1(password.text());
        ASSERT_FALSE(password.find({SecretScan::Utf16LittleEndian}).empty())
            << "the search does not see the heap";
        probe.fill(QChar(u'\0'));
    }
    auto exporting = std::make_shared<bool>(false);
    auto fieldsCleared = std::make_shared<std::atomic<bool>>(false);
    answerSave(true);
    chooseFolder(
        m_folder, true,
        [exporting, fieldsCleared](QDialog& dialog) {
            *exporting = true;
            auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("newPassword"));
            QObject::connect(field, &QLineEdit::textChanged, field, [fieldsCleared](const QString& text) {
                if (text.isEmpty()) {
                    *fieldsCleared = true;
                }
            });
        },
        password.text());
    m_script->on("QWaitDialog", [this, exporting, fieldsCleared](QDialog& wait) {
        if (*exporting) {
            // Connected after the wait's own end, so that this runs once that end is on its way.
            QObject::connect(
                worker(), &Features::closeWaitDialog, worker(),
                [fieldsCleared] {
                    for (int waited = 0; !*fieldsCleared && waited < FlowTimeoutMs; ++waited) {
                        QThread::msleep(1);
                    }
                },
                Qt::DirectConnection);
        }
        return wait.exec();
    });
    trustTheServersRoot();
    runSoftwareFlow();
    EXPECT_EQ(m_script->boxes,
              (QStringList{SaveQuestion, "Digital ID 'Maria_Exemplo.p12' was exported successfully."}));
    EXPECT_TRUE(*fieldsCleared);
    ASSERT_TRUE(QFile::exists(file));

    const auto found = password.find();
    EXPECT_TRUE(found.empty()) << SecretScan::describe(found);

    // The password made up is the file's.
    const QString info =
        opensslFile({"pkcs12", "-info", "-in", file, "-passin",
                     QStringLiteral("pass:") + QLatin1String(password.text()), "-nodes", "-noout"});
    EXPECT_FALSE(info.contains("invalid password", Qt::CaseInsensitive)) << info.toStdString();
}

// The order's password and the certificate password travel to the server in request bodies, Base64
// encoded, through Qt's network stack, which copies each body on its own thread (its TLS socket's
// write buffer, the request's upload) and frees those copies as they are; the file's password goes
// to the worker that writes the .p12 file. Each is wiped as soon as its step has ended: while the
// offer of the .p12 file is up, while its "exported" box is up, and while the "exported" box of a
// later export from the window's list is up, no copy of any of them is anywhere in the process, in
// any of their forms: not the program's, not the network stack's, freed memory included. Nothing
// turns the clearing of freed blocks on for the whole process here: the program does that itself,
// and only while its clients' network objects live.
TEST_F(SoftwareEnrolmentTest, NoPasswordOutlivesItsStepWhileTheFlowsLastBoxesAreUp)
{
    if (!KeysteadTest::CarriesTheClearing) {
        GTEST_SKIP() << KeysteadTest::NoClearingHere << ": a freed block keeps the password's bytes";
    }
    // An order's password has ten characters at most.
    const SecretScan orderPassword(10);
    const SecretScan certificatePassword(16);
    const SecretScan filePassword(14);
    const SecretScan laterFilePassword(15);
    {
        QByteArray probe = QByteArray::fromRawData(orderPassword.text(), int(orderPassword.length())).toBase64();
        ASSERT_FALSE(orderPassword.find({SecretScan::Base64OfUtf8}).empty()) << "the search does not see the heap";
        probe.fill('\0');
    }
    // Each copy left, by the password's name.
    const auto copiesLeft = [&] {
        return KeysteadTest::copiesLeft({{&orderPassword, "the order's password"},
                                         {&certificatePassword, "the certificate password"},
                                         {&filePassword, "the file's password"},
                                         {&laterFilePassword, "the later file's password"}});
    };
    const QString exported = QStringLiteral("Digital ID 'Maria_Exemplo.p12' was exported successfully.");

    SecretServer server(m_files, orderPassword, certificatePassword, {"--software-store"});
    ASSERT_FALSE(server.url().isEmpty());
    m_installation.writeConfiguration(QStringLiteral("[PREFIXES_CV]\n10_CERT=%1\n20_ACERT=%2\n")
                                          .arg(server.url(), QString(server.url()).replace("/enrol", "/attributes")));
    freeConfiguration();
    QString text;
    ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();

    newScript();
    m_script->on("QWaitDialog", [](QDialog& wait) { return wait.exec(); });
    enterCertificatePassword(certificatePassword.text());
    trustTheServersRoot();
    std::optional<std::string> atOffer;
    answerSave(true, [&] { atOffer = copiesLeft(); });
    chooseFolder(m_folder, true, {}, filePassword.text());
    std::optional<std::string> atExported;
    m_script->onBox(exported, [&](QDialog& box) {
        atExported = copiesLeft();
        box.reject();
        return box.result();
    });
    runSoftwareFlow(2, orderPassword.text());
    EXPECT_EQ(m_script->boxes, (QStringList{SaveQuestion, exported}));
    // The server took both passwords, the file its own.
    ASSERT_TRUE(QFile::exists(m_folder + "/Maria_Exemplo.p12"));
    EXPECT_EQ(atOffer.value_or("no offer"), "");
    EXPECT_EQ(atExported.value_or("no box"), "");
    EXPECT_EQ(copiesLeft(), "");

    // The later export, from the window's list of the user's digital IDs.
    newScript();
    m_script->on("QWaitDialog", [](QDialog& wait) { return wait.exec(); });
    const QString laterFolder = m_files.filePath("later");
    ASSERT_TRUE(QDir().mkpath(laterFolder));
    chooseFolder(laterFolder, true, {}, laterFilePassword.text());
    std::optional<std::string> whileShown;
    m_script->onBox(exported, [&](QDialog& box) {
        whileShown = copiesLeft();
        box.reject();
        return box.result();
    });
    m_window->on_digitalIDsRadioButton_clicked();
    auto* digitalIds = m_window->findChild<QTreeWidget*>("digitalIDsTreeWidget");
    ASSERT_NE(digitalIds, nullptr);
    QTreeWidgetItem* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            row = digitalIds->findItems("Maria Exemplo", Qt::MatchExactly, 0).value(0);
            return row != nullptr;
        },
        FlowTimeoutMs));
    digitalIds->setCurrentItem(row);
    m_window->onMenu_DigitalIDs_ExportDigitalID();
    ASSERT_TRUE(waitUntil([&] { return whileShown.has_value(); }, FlowTimeoutMs))
        << m_script->boxes.join('|').toStdString();
    ASSERT_TRUE(QFile::exists(laterFolder + "/Maria_Exemplo.p12"));
    EXPECT_EQ(*whileShown, "");

    // Each file opens with the password typed for it.
    for (const auto& [file, secret] : {std::make_pair(m_folder, &filePassword),
                                        std::make_pair(laterFolder, &laterFilePassword)}) {
        const QString info = opensslFile({"pkcs12", "-info", "-in", file + "/Maria_Exemplo.p12", "-passin",
                                          QStringLiteral("pass:") + QLatin1String(secret->text()), "-nodes",
                                          "-noout"});
        EXPECT_FALSE(info.contains("invalid password", Qt::CaseInsensitive)) << info.toStdString();
    }
}

// An order's log-in that is refused ends in a message: the proxy refuses the stored proxy password
// (407), nothing answers at the proxy's port, or the server answers with its fault. While that
// message is up, the order's password typed for the log-in is nowhere in the process, in any of its
// forms: neither in the log-in dialog behind the box nor in the worker that was given it.
TEST_F(SoftwareEnrolmentTest, NoCopyOfTheOrdersPasswordIsLeftAtTheMessageOfARefusedLogIn)
{
    if (!KeysteadTest::CarriesTheClearing) {
        GTEST_SKIP() << KeysteadTest::NoClearingHere << ": a freed block keeps the password's bytes";
    }
    enum Way
    {
        ProxyRefuses,
        ProxyDown,
        ServerRefuses,
    };
    const struct
    {
        const char* name;
        Way way;
        const char* message;
    } rows[] = {
        {"the proxy refuses its password", ProxyRefuses,
         "The proxy did not accept the user name and password. Please check them in the proxy settings."},
        {"the proxy is down", ProxyDown, "Proxy Connection Refused Error"},
        {"the server answers with its fault", ServerRefuses, "The server is not communicating. Maintenance"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SecretScan orderPassword(10);
        const SecretScan certificatePassword(16);
        // A server of its own that knows the password: the fixture's, in this process, keeps the
        // requests it took.
        TempDir files;
        SecretServer server(files, orderPassword, certificatePassword,
                            {"--software-store", "--scenario", row.way == ServerRefuses ? "fault-500" : "good"});
        ASSERT_FALSE(server.url().isEmpty());
        m_installation.writeConfiguration(QStringLiteral("[PREFIXES_CV]\n10_CERT=%1\n").arg(server.url()));
        freeConfiguration();
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
        FakeConnectProxy proxy;
        proxy.requireCredentials("user", "pass");
        ASSERT_TRUE(proxy.start());
        const QString port = QString::number(proxy.serverPort());
        if (row.way == ProxyDown) {
            proxy.close();
        }
        ASSERT_TRUE(writeProxyValues({"127.0.0.1", port, row.way == ServerRefuses ? "1" : "3", "user", "wrong"}));

        newScript();
        std::optional<std::string> atMessage;
        m_script->onBox(QString::fromLatin1(row.message), [&](QDialog& box) {
            atMessage = KeysteadTest::copiesLeft({{&orderPassword, "the order's password"}});
            box.reject();
            return box.result();
        });
        startVisit();
        EXPECT_EQ(logIn("1012345678", orderPassword.text()), SelfEnrollment::NoMode);
        EXPECT_EQ(atMessage.value_or("no message"), "") << m_script->boxes.join('|').toStdString();
        endVisit();
        EXPECT_EQ(proxy.connects().isEmpty(), row.way != ProxyRefuses);
    }
}

TEST_F(SoftwareEnrolmentTest, EachFailureEndsWithItsMessageAndLeavesNoFileOrCertificate)
{
    const QString invalidState =
        "Your request is in an invalid state. If you have any questions please, contact your RA.";
    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        int status;
        QStringList boxes;
        // Whether the certificate reached the user's store.
        bool stored;
    };
    const QString locked = m_folder;
    const Row rows[] = {
        {"an order that is not ready", [] {}, 3, {invalidState}, false},
        {"the certificate password cancelled",
         [this] { m_script->on("CertificatePassword", [](QDialog& dialog) {
                      dialog.reject();
                      return 0;
                  }); },
         2, {}, false},
        {"the server refuses the request",
         [this] { m_server.useScenario("ImportPKCS10", FakeEnrolmentServer::ServerErrorCode); }, 2, {"*"}, false},
        {"the server fails", [this] { m_server.useScenario("ImportPKCS10", FakeEnrolmentServer::Fault500); }, 2,
         {"*"}, false},
        {"saving declined", [this] { answerSave(false); }, 2, {SaveQuestion}, true},
        {"the folder choice cancelled",
         [this] {
             answerSave(true);
             m_script->on("SelectFolderST", [](QDialog& dialog) {
                 dialog.reject();
                 return 0;
             });
         },
         2, {SaveQuestion}, true},
        {"a folder that cannot be written",
         [this, locked] {
             answerSave(true);
             chooseFolder(locked, false);
         },
         2, {SaveQuestion, "You don't have permissions to write in path\n'" + locked + "'"}, true},
        {"the digital ID gone from the store before it is saved",
         [this] {
             answerSave(true, [] {
                 const std::u16string container = storetest::wide("10-1234-5678");
                 QDir(QString::fromStdString(wincrypt_compat::keyContainerFolder(container.c_str(), nullptr,
                                                                                 wincrypt_compat::PROV_RSA_AES)))
                     .removeRecursively();
             });
             chooseFolder(m_folder);
         },
         2, {SaveQuestion, "Your digital ID cannot be saved as a P12 file (0x80001009)."}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        newScript();
        m_script->on("QWaitDialog", [](QDialog& wait) { return wait.exec(); });
        enterCertificatePassword(PersonalisationPassword);
        m_server.useScenario("ImportPKCS10", FakeEnrolmentServer::Good);
        storetest::StoreRoot stores;
        trustTheServersRoot();
        row.arrange();
        runSoftwareFlow(row.status);
        if (row.boxes == QStringList{"*"}) {
            EXPECT_EQ(m_script->boxes.size(), 1) << m_script->boxes.join('|').toStdString();
        } else {
            EXPECT_EQ(m_script->boxes, row.boxes);
        }
        EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
        EXPECT_EQ(QDir(QString::fromStdString(stores.storeFolder(false, "MY"))).entryList({"*.cer"}).size(),
                  row.stored ? 1 : 0);
        EXPECT_TRUE(folderFiles().isEmpty()) << folderFiles().join(' ').toStdString();
    }
}

} // namespace
