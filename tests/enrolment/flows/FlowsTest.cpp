// The token enrolment and the attribute-certificate synchronisation from end to end, offscreen:
// the order log-in against the fake enrolment server, the flow with the visit's worker on its own
// thread, the token module stand-in over the demo tokens and the main window that shows the
// messages and wait dialogs. The token's contents are checked with pkcs11-tool, the request with
// the openssl command line.
#include "enrolment/flows/SEHardware.h"
#include "enrolment/flows/SelfEnrollment.h"
#include "enrolment/flows/SyncronizeAttrCerts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "enrolment/OrderDataFields.h"
#include "foundation/Configuration.h"
#include "tests/enrolment/flows/FlowTestSupport.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StandInControl.h"
#include "tests/support/StartedTokenLayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "token/FeaturesThread.h"
#include "token/QPKCSManager.h"
#include "token/SelfEnrollFeatures.h"
#include "ui/MainWindow.h"
#include "ui/QWaitDialog.h"

using namespace KeysteadTest;

namespace {

const QString UserPin = QStringLiteral("123456");
const QString OrderId = QStringLiteral("10-1234-5678");
const QString OrderPassword = QStringLiteral("order-pw");
const QString PersonalisationPassword = QStringLiteral("perso pw");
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
        m_tokens = startedTokenLayer();
        ASSERT_TRUE(m_tokens);
        m_window = std::make_unique<MainWindow>(*m_tokens);
        m_window->setStatusLineInterval(3600000);
        m_window->show();
        newScript();
    }

    void TearDown() override
    {
        m_script.reset();
        m_visit.reset();
        m_window.reset();
        m_tokens.reset();
        freeConfiguration();
        StandInControl::reset();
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

    // The visit's worker as the self-enrolment page makes it, its messages shown by the window.
    void startVisit()
    {
        m_visit = std::make_unique<FeaturesThread>(std::make_unique<SelfEnrollFeatures>(manager()));
        MainWindow* window = m_window.get();
        QObject::connect(worker(), &Features::messageError, window, &MainWindow::replyError);
        QObject::connect(worker(), &Features::updateMainStatus, window, &MainWindow::updateMainStatusSlot);
        QObject::connect(worker(), &Features::messageDialogQuint32, window, &MainWindow::messageDialogQuint32);
        QObject::connect(worker(), &Features::messageInformation, window, &MainWindow::showInformation);
        QObject::connect(worker(), &Features::closeWaitDialog, window, &MainWindow::closeWaitDialog);
    }

    // Ends the visit: its thread is joined and its worker deleted.
    void endVisit() { m_visit.reset(); }

    // The order log-in; on success the worker holds the order as the page hands it on.
    SelfEnrollment::OperationMode logIn(const QString& typedId, const QString& password)
    {
        SelfEnrollment dialog(worker(), m_window.get());
        dialog.show();
        QSignalSpy finished(&dialog, &QDialog::finished);
        QTest::keyClicks(dialog.findChild<QLineEdit*>("reqId"), typedId);
        QTest::keyClicks(dialog.findChild<QLineEdit*>("password"), password);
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

    // The flow with the window's wait dialog and relays, as the page starts it; runs until it ends.
    template <typename Flow, typename... Arguments>
    void runFlow(Arguments... arguments)
    {
        QWaitDialog* wait = QWaitDialog::create(QStringLiteral("Connection with Corvane..."), m_window.get(), 1.0);
        m_window->setCurrentWaitDialog(wait);
        QPointer<Flow> flow = new Flow(manager(), worker(), wait, arguments..., m_window.get());
        MainWindow* window = m_window.get();
        QObject::connect(flow, &Flow::closeThis, window, &MainWindow::closeWaitDialog);
        // Not relayed: the token page reads every token, and its sessions would blur the count of the
        // flow's own.
        QObject::connect(flow, &Flow::sig_changeMessageWithoutAppend, window, &MainWindow::setMessageWithoutAppend);
        QObject::connect(flow, &Flow::sig_changeMessage, window, &MainWindow::setMessageAppend);
        QObject::connect(flow, &Flow::sig_startShow, window, &MainWindow::startShow);
        QObject::connect(flow, &Flow::sig_startExec, window, &MainWindow::starExec);
        QObject::connect(flow, &Flow::sig_newWaitDialog, window, &MainWindow::newWaitDialog);
        QSignalSpy tokensShown(flow.data(), &Flow::showTokensWidget);
        flow->updateTokens();
        ASSERT_TRUE(waitUntil([&] { return flow.isNull(); }, FlowTimeoutMs)) << m_script->seen.join(' ').toStdString();
        m_tokensShown = !tokensShown.isEmpty();
        // Whatever the worker still had queued for the window.
        QTest::qWait(50);
    }

    void runTokenFlow() { runFlow<SEHardware>(m_url); }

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

    QStringList actions() const
    {
        QStringList names;
        for (const FakeEnrolmentServer::Request& request : m_server.requests()) {
            names << request.action;
        }
        return names;
    }

    const FakeEnrolmentServer::Request& request(const QString& action) const
    {
        for (const FakeEnrolmentServer::Request& request : m_server.requests()) {
            if (request.action == action) {
                return request;
            }
        }
        ADD_FAILURE() << "no " << action.toStdString();
        return m_server.requests().first();
    }

    QString statusLine() const { return m_window->findChild<QLabel*>("mainStatusLabel")->text(); }

    // The token still works: a session opens, the user logs in and its objects can be listed.
    void expectUsable(CK_SLOT_ID slot, const QString& pin)
    {
        CK_SESSION_HANDLE session = 0;
        ASSERT_EQ(manager()->openSession(slot, &session), 0u);
        const quint32 login = manager()->login(session, CKU_USER, pin);
        EXPECT_TRUE(login == CKR_OK || login == CKR_USER_ALREADY_LOGGED_IN) << login;
        QVector<CK_OBJECT_HANDLE> objects;
        EXPECT_EQ(manager()->findObjectsByClass(session, CKO_PRIVATE_KEY, false, &objects), 0u);
        manager()->logout(session);
        manager()->closeSession(session);
    }

    // Waits until the window has read the tokens again after the slot events of a token taken out
    // and put back: its reads must not mingle with the flow's calls.
    static void waitForQuietModule()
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

    // Sessions opened and not closed since the call log was cleared.
    static int openedSessions()
    {
        return StandInControl::callCount("C_OpenSession") - StandInControl::callCount("C_CloseSession");
    }

    // pkcs11-tool over the stand-in (the window and the token layer, and with it the module, gone
    // first).
    QString pkcs11Tool(const QStringList& arguments)
    {
        m_script.reset();
        m_visit.reset();
        m_window.reset();
        m_tokens.reset();
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("pkcs11-tool"), QStringList{"--module", TestInstallation::standInModule()} + arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        return QString::fromUtf8(tool.readAll());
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
    std::unique_ptr<FeaturesThread> m_visit;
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
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    // Two tokens are present (the blank one too): the user chooses the demo token.
    answerForTheDemoToken();
    runTokenFlow();

    EXPECT_TRUE(m_script->boxes.isEmpty()) << m_script->boxes.join('|').toStdString();
    EXPECT_EQ(m_script->seen, (QStringList{"QSelectTokenDialog", "QLoginDialog", "CertificatePassword"}));
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "ValidateToken", "AssociateKeyPair", "ImportPKCS10"}));
    EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);

    // What the server received: the order's password with the token and the key, the certificate
    // password with the request, and the token's texts.
    CK_TOKEN_INFO info{};
    ASSERT_EQ(manager()->getTokenInfo(0, &info), 0u);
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
    EXPECT_EQ(openedSessions(), 0);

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
    startVisit();
    ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
    chooseToken(1);
    initialiseWith("24681357", "135790");
    enterPin("135790");
    enterCertificatePassword(PersonalisationPassword);
    runTokenFlow();

    EXPECT_EQ(m_script->boxes, QStringList{});
    EXPECT_EQ(m_script->seen,
              (QStringList{"QSelectTokenDialog", "QInitTokenDialog", "QLoginDialog", "CertificatePassword"}));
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
    ASSERT_EQ(manager()->openSession(0, &session), 0u);
    ASSERT_EQ(manager()->login(session, CKU_USER, UserPin), 0u);
    {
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
    manager()->logout(session);
    manager()->closeSession(session);

    EXPECT_TRUE(m_script->boxes.isEmpty()) << m_script->boxes.join('|').toStdString();
    EXPECT_EQ(m_script->seen, (QStringList{"QSelectTokenDialog", "CertificatePassword"}));
    EXPECT_EQ(actions(), (QStringList{"GetRequestData", "ValidateToken", "ImportPKCS10"}));
    const QByteArray p10 = QByteArray::fromBase64(request("ImportPKCS10").field("pkcs10").toLatin1());
    EXPECT_EQ(openssl({"req", "-inform", "DER", "-noout", "-modulus"}, p10).trimmed().section('=', 1).toLatin1(),
              modulus.toHex().toUpper());
    EXPECT_EQ(statusLine(), "Your certificate chain was imported sucessfully");
}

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
         {QStringLiteral("Cannot read contents of the 'modulus' object (0x%1). Please contact your RA.")
              .arg(QString::number(CKR_SESSION_HANDLE_INVALID, 16))},
         false, false},
        {"the module does not recognise the token",
         [this] {
             StandInControl::setUnrecognised(0, true);
             chooseToken(0);
         },
         {"Token isn't recognized."}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_server.useScenario(FakeEnrolmentServer::Good);
        newScript();
        waitForQuietModule();
        startVisit();
        ASSERT_EQ(logIn("1012345678", OrderPassword), SelfEnrollment::Personalise);
        row.prepare();
        runTokenFlow();
        EXPECT_EQ(m_script->boxes, row.boxes);
        EXPECT_EQ(m_tokensShown, row.tokensShown);
        EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
        endVisit();
        if (row.sessionsBalance) {
            EXPECT_EQ(openedSessions(), 0);
        }
        StandInControl::reset();
        StandInControl::setUnrecognised(0, false);
        // A token taken out is put back as it was before it is used again.
        StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(0, "Demo Token");
        expectUsable(0, UserPin);
    }
}

TEST_F(TokenEnrolmentTest, AttributeCertificatesOfAnOrderAreSynchronisedOnce)
{
    QList<QByteArray> received;
    for (const char* name : {"ac-full.der", "ac-base.der", "ac-bare.der"}) {
        received.append(TempDir::readFile(QStringLiteral(KEYSTEAD_AC_FIXTURES "/") + name));
    }
    m_server.order().requestId = QStringLiteral("20-1234-5678");
    m_server.order().attributeCertificates = received;
    // One of them is on the token already.
    {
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
    EXPECT_EQ(m_script->seen, QStringList{"QLoginDialog"});
    EXPECT_EQ(m_script->boxes, QStringList{"Synchronized 2 new certificates successfully"});
    EXPECT_EQ(actions(), QStringList{"ObterCertsAttr"});

    // No token to choose: nothing happens, nothing is asked again.
    StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0);
    newScript();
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
