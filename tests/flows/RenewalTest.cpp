// The renewal from end to end, offscreen: the flow with the visit's worker on its own thread, the
// fake enrolment server, the token module stand-in over the demo tokens and the main window that
// shows the messages and wait dialogs. The signed term is checked with the openssl command line,
// the token's contents with pkcs11-tool.
#include "flows/Renewal.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "StoreTestSupport.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/Configuration.h"
#include "tests/flows/FlowTestSupport.h"
#include "tests/flows/SecretServer.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/SecretScan.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StandInControl.h"
#include "tests/support/StartedTokenLayer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/TokenRowsRead.h"
#include "token/QPKCSManager.h"
#include "token/RenewalFeatures.h"
#include "token/SlotEventStatus.h"
#include "token/ThreadHandover.h"
#include "ui/EnrolmentVisit.h"
#include "ui/MainWindow.h"
#include "ui/framework/QWaitDialog.h"

using namespace KeysteadTest;

namespace {

const QString OrderEmail = QStringLiteral("maria@example.org");
const QString NewEmail = QStringLiteral("maria.nova@example.org");
// The document the holder signs, as the server sends it Base64-encoded; the term is that text.
const QByteArray TermDocument = "<name>Maria Exemplo</name><term>I ask for the renewal of my certificate.</term>";
const QString StartIssuing = QStringLiteral("Start issuing process?");
constexpr int NormalRenewal = 1;
constexpr int AmendmentRenewal = 2;
// Long enough for key generation on a loaded machine.
constexpr int FlowTimeoutMs = 120000;

// The order's personal data with the term to sign.
QByteArray orderWithTerm()
{
    return FakeEnrolmentServer::defaultPersonalData() + "<docToSign>" + TermDocument.toBase64() + "</docToSign>";
}

class RenewalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        StandInControl::reset();
        ASSERT_TRUE(m_server.start());
        m_server.order().personalData = orderWithTerm();
        m_server.order().personalisationPassword = NewPassphrase;
        m_installation.writeConfiguration(QStringLiteral("[PREFIXES_CV]\n10_CERT=%1\n").arg(m_server.url("/enrol")) +
                                          RenewalPolicyLines);
        m_url = m_server.url("/enrol");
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
        m_script = std::make_unique<DialogScript>();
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

    QPKCSManager* manager() const { return m_window->pkcsManager(); }

    // The visit as the renewal page starts it, its worker with the order as the page hands it on
    // after the log-in.
    void startVisit(int renewalKind)
    {
        m_visit = m_window->startVisit(std::make_unique<RenewalFeatures>(manager()));
        handRenewalOrder(m_visit->worker(), OrderId, renewalKind);
    }

    // The renewal as the page starts it; runs until the flow has ended, and with it the visit: once
    // the window has let the visit go, whatever its worker said has reached the window.
    void runRenewal(const QString& keystore = QStringLiteral("HW_KEYSTORE"))
    {
        const QPointer<Renewal> flow = startRenewal(keystore);
        ASSERT_TRUE(waitUntil([&] { return flow.isNull(); }, FlowTimeoutMs)) << m_script->seen.join(' ').toStdString();
        ASSERT_TRUE(waitUntil([&] { return m_visit.isNull(); }, FlowTimeoutMs));
    }

    // The renewal as the page starts it; null when the token choice ended it at once.
    QPointer<Renewal> startRenewal(const QString& keystore)
    {
        QPointer<Renewal> flow = new Renewal(manager(), m_visit->worker(), m_window.get());
        m_visit->follow(flow);
        m_window->relayFlow(flow.data(), false);
        if (m_orderSecret != nullptr) {
            // The page's copy goes once the flow has its own.
            QString typed = QString::fromLatin1(m_orderSecret);
            flow->setPassword(typed);
            typed.fill(QChar(u'\0'));
        } else {
            flow->setPassword(OrderPassword);
        }
        flow->setEmail(OrderEmail);
        flow->setCertType(QStringLiteral("A3"));
        flow->setKeystore(keystore);
        flow->setUrl(m_url);
        if (keystore != QLatin1String("HW_KEYSTORE")) {
            m_window->setCurrentWaitDialog(
                QWaitDialog::create(QStringLiteral("Connection with Corvane..."), m_window.get(), 1.0));
            flow->ShowDigitalIdsA1();
        } else if (!flow->selectToken()) {
            // The page starts nothing more and lets the flow go.
            delete flow;
            return nullptr;
        } else {
            m_window->setCurrentWaitDialog(
                QWaitDialog::create(QStringLiteral("Connection with Corvane..."), m_window.get(), 1.0));
            flow->ShowDigitalIdsA3();
        }
        return flow;
    }

    // The answers of a renewal of the demo token's digital ID: UserPin and NewPassphrase, or the
    // characters of the secrets typed one key at a time.
    void answerForTheDemoToken(const char* pin = nullptr, const char* passPhrase = nullptr)
    {
        m_script->on("QSelectTokenDialog", [](QDialog& dialog) {
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
        m_script->on("QLoginDialog", [pin](QDialog& dialog) {
            auto* field = dialog.findChild<QLineEdit*>("PINEdit");
            if (pin != nullptr) {
                typeSecret(field, pin);
            } else {
                QTest::keyClicks(field, UserPin);
            }
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
        answerTheRenewalsChoices(*m_script, passPhrase);
        m_script->on("QDefineEmail", [](QDialog& dialog) {
            QTest::keyClicks(dialog.findChild<QLineEdit*>("newEmail"), NewEmail);
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
        m_script->on("ShowPersonalDataDialog", [](QDialog& dialog) {
            dialog.findChild<QPushButton*>("okButton")->click();
            return dialog.result();
        });
    }

    // The signed term as the server received it: verified as CAdES with the CA file, its content
    // the term's text itself, one certificate, one signer and the signed attributes of the policy.
    void expectVerifiableTerm(const QString& caFile)
    {
        m_scratch.writeFile("term.der", QByteArray::fromBase64(request("ValidateSignatureTerm").field("signature").toLatin1()));
        QString verified;
        EXPECT_EQ(openssl({"cms", "-verify", "-inform", "DER", "-binary", "-in", "term.der", "-CAfile", caFile,
                           "-cades", "-out", "content.bin"},
                          &verified),
                  0)
            << verified.toStdString();
        EXPECT_EQ(TempDir::readFile(m_scratch.filePath("content.bin")), TermDocument.toBase64());
        QString printed;
        ASSERT_EQ(openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", "term.der"}, &printed), 0);
        for (const char* needle : {"cert_info:", "d.issuerAndSerialNumber:", "(1.2.840.113549.1.9.3)",
                                   "(1.2.840.113549.1.9.4)", "(1.2.840.113549.1.9.16.2.47)",
                                   "(1.2.840.113549.1.9.16.2.15)", "2.16.76.1.7.1.1.2.1"}) {
            EXPECT_EQ(printed.count(QLatin1String(needle)), 1) << needle;
        }
    }

    // "Yes" to the start of the issuing.
    void answerYes()
    {
        m_script->onBox(StartIssuing, [](QDialog& box) {
            box.findChild<QPushButton*>("okButton")->click();
            return box.result();
        });
    }

    QStringList actions() const { return actionsOf(m_server); }
    const FakeEnrolmentServer::Request& request(const QString& action) const { return requestOf(m_server, action); }

    // Which pass phrase each request carried, as "action field=value".
    QStringList passPhrasesSent() const
    {
        QStringList sent;
        for (const FakeEnrolmentServer::Request& request : m_server.requests()) {
            for (const char* field : {"passphrase", "newpassphrase", "persoPassphrase"}) {
                const QString value = request.decodedField(QString::fromLatin1(field));
                if (!value.isEmpty()) {
                    sent << request.action + ' ' + field + '=' + value;
                }
            }
        }
        return sent;
    }

    // The openssl command line on files of the scratch folder; its exit code and merged output.
    int openssl(const QStringList& arguments, QString* output = nullptr)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.setWorkingDirectory(m_scratch.path());
        tool.start(QStringLiteral("openssl"), arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        if (output != nullptr) {
            *output = QString::fromUtf8(tool.readAll());
        }
        return tool.exitCode();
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

    static void removeDemoToken() { StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0); }
    static void insertDemoToken()
    {
        StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(0, "Demo Token");
    }

    // A store digital ID with its key in the user's store; the CA file that verifies what it signs.
    QString putStoreDigitalId(const storetest::StoreRoot& stores)
    {
        stores.putCertificate(false, "MY", "leaf", "renewal", "", 24, 2);
        stores.putKey("renewal", "", 24, "leaf.key", false);
        const std::string cas = stores.scratch("cas.pem");
        storetest::writeFile(cas, storetest::readFixture("inter.pem") + storetest::readFixture("root.pem"));
        return QString::fromStdString(cas);
    }

    // The renewal of a digital ID of the user's store, to its end: the new pass phrase replaces the
    // request password from the first request on, the term is signed with the store's key as
    // openssl verifies it, and the new certificate ends in the store.
    void renewAStoreDigitalId(int renewalKind)
    {
        storetest::StoreRoot stores;
        const QString cas = putStoreDigitalId(stores);
        // The user trusted the server's root when the renewed certificate was enrolled.
        trustTheServersRoot();
        const QStringList before = storeCertificates(stores);
        startVisit(renewalKind);
        answerForTheDemoToken();
        runRenewal(QStringLiteral("SW_KEYSTORE"));

        EXPECT_EQ(actions(),
                  (QStringList{"DefinePasswordAndEmail", "GetRequestData", "ValidateSignatureTerm", "ImportPKCS10"}));
        EXPECT_EQ(passPhrasesSent(),
                  (QStringList{"DefinePasswordAndEmail passphrase=" + OrderPassword,
                               "DefinePasswordAndEmail newpassphrase=" + NewPassphrase,
                               "GetRequestData passphrase=" + NewPassphrase,
                               "ValidateSignatureTerm passphrase=" + NewPassphrase,
                               "ImportPKCS10 persoPassphrase=" + NewPassphrase}));
        expectVerifiableTerm(cas);
        EXPECT_EQ(storeCertificates(stores).size(), before.size() + 1);
        EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
    }

    // The certificates in the user's store.
    static QStringList storeCertificates(const storetest::StoreRoot& stores)
    {
        return QDir(QString::fromStdString(stores.storeFolder(false, "MY"))).entryList({"*.cer"}, QDir::Files);
    }

    TestInstallation m_installation;
    TempDir m_scratch;
    FakeEnrolmentServer m_server;
    std::unique_ptr<TokenLayer> m_tokens;
    std::unique_ptr<MainWindow> m_window;
    // The window owns it.
    QPointer<EnrolmentVisit> m_visit;
    // What a row of a table of cases connects, disconnected with it.
    std::unique_ptr<QObject> m_rowHooks;
    std::unique_ptr<DialogScript> m_script;
    // The server's address the flow is given, and the order's password the page hands it when not
    // OrderPassword.
    QString m_url;
    const char* m_orderSecret = nullptr;
};

} // namespace

// A normal renewal asks no question: the new pass phrase replaces the request password from the
// first request on, the term is signed with the demo token's key as openssl verifies it, and the
// new certificate ends on the token with a key pair of its own.
TEST_F(RenewalTest, NormalRenewalOfATokenDigitalId)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    startVisit(NormalRenewal);
    answerForTheDemoToken();
    runRenewal();

    EXPECT_EQ(m_script->boxes, QStringList{});
    // The log-in's PIN is checked behind a wait of its own.
    EXPECT_EQ(m_script->seen, (QStringList{"QSelectTokenDialog", "QLoginDialog", "QWaitDialog",
                                           "QSelectDigitalIDDialog", "QDefinePassphrase",
                                           "ShowPersonalDataDialog"}));
    EXPECT_EQ(actions(), (QStringList{"DefinePasswordAndEmail", "GetRequestData", "ValidateSignatureTerm",
                                      "AssociateKeyPair", "ImportPKCS10"}));
    EXPECT_EQ(passPhrasesSent(),
              (QStringList{"DefinePasswordAndEmail passphrase=" + OrderPassword,
                           "DefinePasswordAndEmail newpassphrase=" + NewPassphrase,
                           "GetRequestData passphrase=" + NewPassphrase,
                           "ValidateSignatureTerm passphrase=" + NewPassphrase,
                           "AssociateKeyPair passphrase=" + NewPassphrase,
                           "ImportPKCS10 persoPassphrase=" + NewPassphrase}));
    EXPECT_EQ(request("DefinePasswordAndEmail").decodedField("email"), OrderEmail);
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);

    expectVerifiableTerm(QFileInfo(qEnvironmentVariable("SOFTHSM2_CONF")).absolutePath() + "/demo-ca.pem");

    const QString listing = pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"});
    EXPECT_EQ(listing.count("label:      Maria Exemplo"), 3) << "the certificate and both keys\n"
                                                            << listing.toStdString();
}

// The order's password, the new pass phrase and the token's PIN are each wiped once its step has
// ended: when the renewal has ended and the visit gone, no copy of any of them is anywhere in the
// process in any form (as typed, as the QStrings handed on, Base64-encoded in the request bodies, as
// given to the token module), freed memory included. The server and the change of the token's PIN
// run in processes of their own, so every copy found is the program's.
TEST_F(RenewalTest, NoSecretOutlivesTheRenewal)
{
    const QString unavailable = Pkcs11Tool::unavailable();
    if (!unavailable.isEmpty()) {
        GTEST_SKIP() << "the token's PIN cannot be changed: " << unavailable.toStdString();
    }
    // An order's password has ten characters at most, a pass phrase 6 to 10.
    const SecretScan orderPassword(10);
    const SecretScan passPhrase(10);
    const SecretScan pin(8);
    m_scratch.writeFile("personal-data", orderWithTerm());
    SecretServer server(m_scratch, orderPassword, passPhrase,
                        {"--personal-data-file", m_scratch.filePath("personal-data")});
    ASSERT_FALSE(server.url().isEmpty());
    m_url = server.url();
    m_installation.writeConfiguration(QStringLiteral("[PREFIXES_CV]\n10_CERT=%1\n").arg(m_url) + RenewalPolicyLines);
    freeConfiguration();
    QString text;
    ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    m_orderSecret = orderPassword.text();
    closeWindow();
    ASSERT_TRUE(giveTheDemoTokenPin(pin));
    openWindow();

    startVisit(NormalRenewal);
    answerForTheDemoToken(pin.text(), passPhrase.text());
    runRenewal();
    EXPECT_EQ(m_script->boxes, QStringList{});
    EXPECT_EQ(m_script->seen, (QStringList{"QSelectTokenDialog", "QLoginDialog", "QWaitDialog",
                                           "QSelectDigitalIDDialog", "QDefinePassphrase",
                                           "ShowPersonalDataDialog"}));
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
    EXPECT_EQ(copiesLeft({{&orderPassword, "the order's password"},
                          {&passPhrase, "the pass phrase"},
                          {&pin, "the PIN"}}),
              "");
}

// The window closes while the term is being signed on the token: the flow goes at once, the
// signature finishes on its own thread with its result dropped, and the flow's sessions are closed
// only after it.
TEST_F(RenewalTest, AFlowThatGoesMidSignatureDoesNotWaitForIt)
{
    startVisit(NormalRenewal);
    answerForTheDemoToken();
    ASSERT_TRUE(settleWindow(*m_window));
    StandInControl::clearLog();
    StandInControl::hold("C_Sign");
    QPointer<Renewal> flow = startRenewal(QStringLiteral("HW_KEYSTORE"));
    ASSERT_FALSE(flow.isNull());
    ASSERT_TRUE(StandInControl::awaitHeld("C_Sign"));
    delete flow.data();
    EXPECT_TRUE(StandInControl::awaitHeld("C_Sign"));
    StandInControl::release("C_Sign");
    ThreadHandover::joinAll();

    const std::string log = StandInControl::callLog();
    const size_t signature = log.find("C_Sign session=");
    ASSERT_NE(signature, std::string::npos) << log;
    // "C_Sign session=<n> ...": the signing session, closed after the signature only.
    const size_t number = signature + std::string("C_Sign session=").size();
    const std::string session = log.substr(number, log.find(' ', number) - number);
    const size_t closed = log.find("C_CloseSession session=" + session + "\n");
    EXPECT_NE(closed, std::string::npos) << log;
    EXPECT_GT(closed, signature) << log;
    EXPECT_EQ(StandInControl::callCount("C_OpenSession"), StandInControl::callCount("C_CloseSession")) << log;
    EXPECT_EQ(actions(), (QStringList{"DefinePasswordAndEmail", "GetRequestData"}));
}

// An amendment renewal asks for the new e-mail address first, and for the start of the issuing
// once the server has validated the term.
TEST_F(RenewalTest, AmendmentRenewalOfATokenDigitalId)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    startVisit(AmendmentRenewal);
    answerForTheDemoToken();
    answerYes();
    runRenewal();

    EXPECT_EQ(m_script->boxes, QStringList{"Start issuing process?"});
    // The log-in's PIN is checked behind a wait of its own.
    EXPECT_EQ(m_script->seen, (QStringList{"QSelectTokenDialog", "QLoginDialog", "QWaitDialog",
                                           "QSelectDigitalIDDialog", "QDefineEmail", "QDefinePassphrase",
                                           "ShowPersonalDataDialog"}));
    EXPECT_EQ(actions(), (QStringList{"DefinePasswordAndEmail", "GetRequestData", "ValidateSignatureTerm",
                                      "AssociateKeyPair", "ImportPKCS10"}));
    EXPECT_EQ(request("DefinePasswordAndEmail").decodedField("email"), NewEmail);
    EXPECT_EQ(request("ImportPKCS10").decodedField("persoPassphrase"), NewPassphrase);
    const QString listing = pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"});
    EXPECT_EQ(listing.count("label:      Maria Exemplo"), 3) << listing.toStdString();
}

// Every cancel and every failure ends the flow, with its message or none, closes the window's wait
// dialog and sends nothing after it.
TEST_F(RenewalTest, EachCancelAndFailureEndsTheFlow)
{
    const auto cancelled = [this](const char* dialog) {
        return [this, dialog] {
            m_script->on(QString::fromLatin1(dialog), [](QDialog& answered) {
                answered.reject();
                return 0;
            });
        };
    };
    struct Row
    {
        const char* name;
        int renewalKind;
        std::function<void()> prepare;
        QStringList actions;
        QStringList boxes;
    };
    // The module refuses the next call of the function once the server has received the action.
    const auto refuseAfter = [this](const char* action, const char* function) {
        return [this, action, function] {
            QObject::connect(&m_server, &FakeEnrolmentServer::requestReceived, m_rowHooks.get(),
                             [this, action, function] {
                                 if (m_server.requests().last().action == QLatin1String(action)) {
                                     StandInControl::inject(function, CKR_DEVICE_ERROR, 1);
                                 }
                             });
        };
    };
    const QStringList untilTheTerm{"DefinePasswordAndEmail", "GetRequestData"};
    // Once the server took the new pass phrase, every end but the renewed certificate says what the
    // order's password is now: a cancel with that alone, an error (the flow's own or one the worker
    // shows through the window) after its text.
    const QString passphraseNowAlone = "The password of your request is now the pass phrase you have just chosen.";
    const QString passphraseNow = "\n\n" + passphraseNowAlone;
    const QStringList untilTheSignature = untilTheTerm + QStringList{"ValidateSignatureTerm"};
    const QStringList untilTheRequest = untilTheSignature + QStringList{"AssociateKeyPair"};
    const Row rows[] = {
        {"the token choice is cancelled", NormalRenewal, cancelled("QSelectTokenDialog"), {}, {}},
        {"the digital-ID choice is cancelled", NormalRenewal, cancelled("QSelectDigitalIDDialog"), {}, {}},
        {"the e-mail is cancelled", AmendmentRenewal, cancelled("QDefineEmail"), {}, {}},
        {"the pass phrase is cancelled", NormalRenewal, cancelled("QDefinePassphrase"), {}, {}},
        {"the term is not signed", NormalRenewal, cancelled("ShowPersonalDataDialog"), untilTheTerm,
         {passphraseNowAlone}},
        {"the server refuses the new pass phrase", NormalRenewal,
         [this] { m_server.useScenario("DefinePasswordAndEmail", FakeEnrolmentServer::ServerErrorCode); },
         {"DefinePasswordAndEmail"},
         {"Error in personalization. Please, contact your RA to more informations.\nError code ERR00999."}},
        {"the server refuses the signature", NormalRenewal,
         [this] { m_server.useScenario("ValidateSignatureTerm", FakeEnrolmentServer::ServerErrorCode); },
         untilTheSignature,
         {"Error in personalization. Please, contact your RA to more informations.\nError code ERR00999: Refused "
          "ERR00999" + passphraseNow}},
        {"the server sends no term", NormalRenewal,
         [this] { m_server.order().personalData = FakeEnrolmentServer::defaultPersonalData(); },
         untilTheTerm,
         {"The server sent no renewal term to sign. Please contact your RA." + passphraseNow}},
        // Refused before it is confirmed, and before any key pair is made.
        {"the order's name is longer than a certificate allows", NormalRenewal,
         [this] {
             m_server.order().personalData =
                 orderWithTerm().replace(QByteArray("Maria Exemplo").toBase64(), QByteArray(65, 'x').toBase64());
         },
         untilTheTerm,
         {"The order's \"Name\" is longer than the 64 characters a certificate allows. If you have any questions "
          "please, contact your RA." + passphraseNow}},
        {"the token refuses to sign the term", NormalRenewal,
         [] { StandInControl::inject("C_Sign", CKR_DEVICE_ERROR, 1); },
         untilTheTerm,
         {"An error occured while signing. Please contact your RA." + passphraseNow}},
        {"the issuing is not started", AmendmentRenewal, [] {}, untilTheSignature,
         {"Start issuing process?", passphraseNowAlone}},
        // The worker's failures, which the window shows.
        {"the token makes no key pair", NormalRenewal,
         [] { StandInControl::inject("C_GenerateKeyPair", CKR_DEVICE_ERROR, 1); }, untilTheSignature,
         {"The key pair has not been generated. Error: (0x30)" + passphraseNow}},
        {"the token does not sign the request", NormalRenewal, refuseAfter("AssociateKeyPair", "C_Sign"),
         untilTheRequest, {"An error occured while signing P10. Please contact your RA (0x0)." + passphraseNow}},
        {"the server answers with two certificates for the key", NormalRenewal,
         [this] { m_server.useScenario("ImportPKCS10", FakeEnrolmentServer::TwoForTheKey); },
         untilTheRequest + QStringList{"ImportPKCS10"},
         {"The server sent more than one certificate for your key pair. Nothing was stored. Please contact your RA." +
          passphraseNow}},
        {"the token does not take the certificate", NormalRenewal, refuseAfter("ImportPKCS10", "C_CreateObject"),
         untilTheRequest + QStringList{"ImportPKCS10"}, {"Failed to import your certificate (0x30)." + passphraseNow}},
        {"the signing token is taken out and none is chosen again", AmendmentRenewal,
         [this] {
             int choices = 0;
             m_script->on("QSelectTokenDialog", [choices](QDialog& dialog) mutable {
                 if (++choices > 1) {
                     dialog.reject();
                     return 0;
                 }
                 dialog.findChild<QPushButton*>("okButton")->click();
                 return dialog.result();
             });
             m_script->onBox(StartIssuing, [this](QDialog& box) {
                 QSignalSpy events(manager(), &QPKCSManager::slotsChanged);
                 removeDemoToken();
                 EXPECT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 30000));
                 box.findChild<QPushButton*>("okButton")->click();
                 return box.result();
             });
         },
         untilTheSignature,
         {"Start issuing process?",
          "You did not select a token, you will have to start the whole process over again." + passphraseNow}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_server.useScenario(FakeEnrolmentServer::Good);
        m_server.order().password = OrderPassword;
        m_server.order().personalData = orderWithTerm();
        m_server.order().keyPairId.clear();
        m_rowHooks = std::make_unique<QObject>();
        const int before = m_server.requests().size();
        // The old script goes first: it gives the modal loop back to the handler it found.
        m_script.reset();
        m_script = std::make_unique<DialogScript>();
        answerForTheDemoToken();
        row.prepare();
        startVisit(row.renewalKind);
        runRenewal();
        EXPECT_EQ(actions().mid(before), row.actions);
        EXPECT_EQ(m_script->boxes, row.boxes);
        EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
        StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(0, "Demo Token");
    }
}

// The renewal of a digital ID of the user's store: the term is signed with the store's key, the new
// key is made in the store, where the issued certificate ends, and the digital ID is offered as a
// file once the flow has ended.
TEST_F(RenewalTest, NormalRenewalOfAStoreDigitalId)
{
    renewAStoreDigitalId(NormalRenewal);

    EXPECT_EQ(m_script->seen, (QStringList{"QSelectDigitalIDDialog", "QDefinePassphrase", "ShowPersonalDataDialog"}));
    EXPECT_EQ(m_script->boxes, QStringList{"Would you like to save your certificate on a P12 File?"});
}

// An amendment renewal of a store digital ID: the new address goes with the new pass phrase, the
// term is signed with the store's key, the issuing starts only after the question, and the new
// certificate ends in the store, with the offer of the file after the flow.
TEST_F(RenewalTest, AmendmentRenewalOfAStoreDigitalId)
{
    answerYes();
    renewAStoreDigitalId(AmendmentRenewal);

    EXPECT_EQ(m_script->seen, (QStringList{"QSelectDigitalIDDialog", "QDefineEmail", "QDefinePassphrase",
                                           "ShowPersonalDataDialog"}));
    EXPECT_EQ(m_script->boxes,
              (QStringList{"Start issuing process?", "Would you like to save your certificate on a P12 File?"}));
    EXPECT_EQ(request("DefinePasswordAndEmail").decodedField("email"), NewEmail);
}

// A store renewal of an order that is not yet ready for production: once the term is validated the
// worker says so while making the key, and no certificate is asked for.
TEST_F(RenewalTest, AStoreRenewalOfAnOrderNotYetReadyEndsWithTheWorkersMessage)
{
    storetest::StoreRoot stores;
    putStoreDigitalId(stores);
    const QStringList before = storeCertificates(stores);
    startVisit(NormalRenewal);
    m_visit->worker()->setStatus(1);
    answerForTheDemoToken();
    runRenewal(QStringLiteral("SW_KEYSTORE"));

    EXPECT_EQ(actions(), (QStringList{"DefinePasswordAndEmail", "GetRequestData", "ValidateSignatureTerm"}));
    EXPECT_EQ(m_script->boxes, QStringList{"Your request is not yet available to continue the process. If you have "
                                           "any questions please, contact your RA.\n\nThe password of your "
                                           "request is now the pass phrase you have just chosen."});
    EXPECT_EQ(storeCertificates(stores), before);
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
}

// A digital ID of the store whose certificate also lies on a token has its key there, where the
// store cannot sign: choosing it is refused before anything goes to the server.
TEST_F(RenewalTest, AStoreDigitalIdThatIsAlsoOnATokenIsRefused)
{
    storetest::StoreRoot stores;
    // The demo token's certificate, in the store with a key of the store's own.
    const QByteArray der = QSslCertificate(TempDir::readFile(
                                               QFileInfo(qEnvironmentVariable("SOFTHSM2_CONF")).absolutePath() +
                                               "/demo-user.pem"))
                               .toDer();
    ASSERT_FALSE(der.isEmpty());
    const QString base = QString::fromStdString(stores.storeFolder(false, "MY")) + '/' +
                         QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha1).toHex().toUpper());
    storetest::writeFile((base + ".cer").toStdString(), der.toStdString());
    storetest::writeFile((base + ".ini").toStdString(),
                         "[KeyProvInfo]\nContainerName=renewal\nProviderName=\nProviderType=24\nFlags=1\nKeySpec=2\n");
    stores.putKey("renewal", "", 24, "leaf.key", false);
    // The token layer knows the token's certificates once it has read the token.
    ASSERT_TRUE(waitUntil(
        [&] { return manager()->findCertificate(QCryptographicHash::hash(der, QCryptographicHash::Sha1)) != nullptr; },
        30000));

    startVisit(NormalRenewal);
    answerForTheDemoToken();
    runRenewal(QStringLiteral("SW_KEYSTORE"));

    EXPECT_EQ(m_script->seen, QStringList{"QSelectDigitalIDDialog"});
    EXPECT_EQ(m_script->boxes, QStringList{"Unfortunately the Digital ID selected is on token. Please confirm if the "
                                           "Digital ID chosen is the correct."});
    EXPECT_EQ(actions(), QStringList{});
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
}

// An amendment renewal whose signing token's slot has an event while the issuing question is open
// (the token taken out and put back) asks for the token again and goes on with the one chosen. None
// of the flow's module calls, from the first choice through the signature to the log-in for the new
// key, runs on the GUI thread.
TEST_F(RenewalTest, TokenAskedForAgainAndNoModuleCallRunsOnTheGuiThread)
{
    SKIP_WITHOUT_PKCS11_TOOL();
    startVisit(AmendmentRenewal);
    answerForTheDemoToken();
    m_script->onBox(StartIssuing, [this](QDialog& box) {
        // The event as the flow hears it; the window's own handling of a real one is not the flow's.
        manager()->notifySlotsChanged(0, SlotTokenRemoved);
        box.findChild<QPushButton*>("okButton")->click();
        return box.result();
    });
    ASSERT_TRUE(settleWindow(*m_window));
    StandInControl::clearLog();
    StandInControl::logThreads(true);
    runRenewal();
    const std::string log = StandInControl::callLog();
    StandInControl::logThreads(false);

    EXPECT_EQ(StandInControl::callsOnThread(log, StandInControl::currentThread()), std::vector<std::string>())
        << log;
    EXPECT_EQ(m_script->boxes, QStringList{"Start issuing process?"});
    EXPECT_EQ(m_script->seen.count("QSelectTokenDialog"), 2) << m_script->seen.join(' ').toStdString();
    EXPECT_EQ(actions(), (QStringList{"DefinePasswordAndEmail", "GetRequestData", "ValidateSignatureTerm",
                                      "AssociateKeyPair", "ImportPKCS10"}));
    const QString listing = pkcs11Tool({"--slot", "0", "--login", "--pin", UserPin, "--list-objects"});
    EXPECT_EQ(listing.count("label:      Maria Exemplo"), 3) << listing.toStdString();
}

// A renewal that could not sign its term (the signature policy is not configured) says so before
// its first request: the order's pass phrase on the server stays as it was, so the next attempt
// with the request password still works.
TEST_F(RenewalTest, ARenewalThatCouldNotSignStopsBeforeTheOrderChanges)
{
    m_installation.writeConfiguration(QStringLiteral("[PREFIXES_CV]\n10_CERT=%1\n").arg(m_server.url("/enrol")));
    freeConfiguration();
    QString text;
    ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    startVisit(NormalRenewal);
    answerForTheDemoToken();
    runRenewal();

    EXPECT_EQ(actions(), QStringList{});
    EXPECT_EQ(m_script->boxes,
              QStringList{"The renewal signature needs the configuration value \"Renewal/PolicyDigest\": the SHA-256 "
                          "digest of the signature policy document as 64 hexadecimal digits."});
    EXPECT_EQ(m_server.order().password, OrderPassword);
    EXPECT_EQ(m_window->currentWaitDialog(), nullptr);
}

// The rows of the term the user confirms and signs each show their own title (or none): neither the
// title nor a hidden mark of an order field before the term carries over into it.
TEST_F(RenewalTest, EachRowOfTheTermShowsItsOwnTitle)
{
    const QByteArray term = "<name title=\"Name\">Maria Exemplo</name><term>I ask for the renewal.</term>";
    QByteArray data = FakeEnrolmentServer::defaultPersonalData();
    data.replace("</noncertificate>", "<item title=\"Internal\" name=\"internal\" type=\"text\" encoding=\"UTF8String\" "
                                      "hidden=\"true\">eA==</item></noncertificate>");
    m_server.order().personalData = data + "<docToSign>" + term.toBase64() + "</docToSign>";
    startVisit(NormalRenewal);
    answerForTheDemoToken();
    QStringList rows;
    m_script->on("ShowPersonalDataDialog", [&rows](QDialog& dialog) {
        const auto* tree = dialog.findChild<QTreeWidget*>("informationTreeWidget");
        for (int i = 0; tree != nullptr && i < tree->topLevelItemCount(); ++i) {
            rows << tree->topLevelItem(i)->text(0) + '=' + tree->topLevelItem(i)->text(1);
        }
        dialog.reject();
        return 0;
    });
    runRenewal();

    EXPECT_EQ(rows, (QStringList{"Name=Maria Exemplo", "=I ask for the renewal."}));
    EXPECT_EQ(actions(), (QStringList{"DefinePasswordAndEmail", "GetRequestData"}));
}

// The renewal writes nothing of the term, the order's personal data, the request or the
// certificates to the log: their size and digest at most.
TEST_F(RenewalTest, TheLogHoldsNoPersonalData)
{
    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());
    startVisit(NormalRenewal);
    answerForTheDemoToken();
    runRenewal();
    ASSERT_EQ(actions().last(), QStringLiteral("ImportPKCS10"));

    const QByteArray text = log.text();
    const QByteArray p10 = request("ImportPKCS10").field("pkcs10").toLatin1();
    const QByteArray signedTerm = request("ValidateSignatureTerm").field("signature").toLatin1();
    EXPECT_TRUE(text.contains("Data to sign: ")) << "the log was written";
    for (const QByteArray& hidden :
         {QByteArray("Maria Exemplo"), QByteArray("maria@example.org"), QByteArray("maria@example.org").toBase64(),
          TermDocument.toBase64().left(40), p10.left(40), signedTerm.left(40), signedTerm.mid(400, 40),
          NewPassphrase.toUtf8(), OrderPassword.toUtf8()}) {
        EXPECT_FALSE(text.contains(hidden)) << hidden.constData();
    }
}
