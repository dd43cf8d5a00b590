#include "enrolment/ACNetworkManager.h"
#include "enrolment/ACRequestBuilder.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/TextHelpers.h"
#include "tests/enrolment/ClientSignals.h"
#include "tests/enrolment/EnrolmentFixture.h"
#include "tests/support/FakeEnrolmentServerThread.h"
#include "tests/support/HeapInUse.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LongestStep.h"
#include "tests/support/LowDelayStates.h"
#include "tests/support/OrderStateFile.h"
#include "tests/support/ReplyInjector.h"
#include "tests/support/SanitizerBuild.h"
#include "tests/support/SecretScan.h"
#include "tests/support/SilentListener.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QString>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Both clients against the fake enrolment server on a loopback port, over TLS with the test CA.
using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::ReplyInjector;

namespace {

class LoopbackTest : public EnrolmentFixture
{
};

} // namespace

TEST_F(LoopbackTest, EveryRequestKindSucceeds)
{
    const QByteArray request = makeCertificateRequest();
    ASSERT_FALSE(request.isEmpty());
    const QString id = server.order().requestId;
    const QString password = server.order().password;
    const struct
    {
        const char* action;
        int kind;
        QByteArray body;
        QStringList expected;
    } cases[] = {
        {"GetRequestData", GetRequestDataKind, EnrolmentRequestBuilder().buildGetRequestData(id, password),
         {"dataToSign: ", "personalDataReceived"}},
        {"ValidateToken", ValidateTokenKind,
         EnrolmentRequestBuilder().buildValidateToken(id, password, "0123", "SoftHSM v2", "SoftHSM project"),
         {"tokenInfoReceived: true: "}},
        {"AssociateKeyPair", AssociateKeyPairKind, EnrolmentRequestBuilder().buildAssociateKeyPair(id, password, "AQAB"),
         {"replyModulusKey: true: "}},
        {"ImportPKCS10", ImportPKCS10Kind,
         EnrolmentRequestBuilder().buildImportPKCS10(request.toBase64(), id, "perso", "", "", ""),
         {"certificateReceived"}},
        {"ValidateSignatureTerm", ValidateSignatureTermKind,
         EnrolmentRequestBuilder().buildValidateSignatureTerm(id, password, "signed term"),
         {"replyValidateTerm: true: "}},
        {"DefinePasswordAndEmail", DefinePasswordAndEmailKind,
         EnrolmentRequestBuilder().buildDefinePasswordAndEmail(id, password, password, "maria@example.org"),
         {"definePassAndEmailReceived"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        NetworkManager client(c.body, c.kind, id, server.url(), nullptr);
        EXPECT_EQ(send(client), c.expected);

        // What went over the wire, as the server saw it.
        ASSERT_FALSE(server.requests().isEmpty());
        const FakeEnrolmentServer::Request& seen = server.requests().last();
        EXPECT_EQ(seen.method, "POST");
        EXPECT_EQ(seen.path, "/enrol");
        EXPECT_EQ(seen.action, c.action);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.header("Content-Type"), "text/xml;charset=UTF-8");
        EXPECT_EQ(seen.header("SOAPAction"), "CorvaneMLRequestMessage");
        EXPECT_EQ(seen.header("Connection").toLower(), "keep-alive");
        // Replies as they are: Qt offers no compression of its own.
        EXPECT_EQ(seen.header("Accept-Encoding"), "identity");

        if (c.kind == GetRequestDataKind) {
            const PersonalData data = client.personalData();
            EXPECT_EQ(data.getOrderId(), id);
            EXPECT_EQ(data.valueOf("CN"), "Maria Exemplo");
            EXPECT_EQ(data.valueOf("ncaKeystore"), "HW_KEYSTORE");
            EXPECT_EQ(data.valueOf("ncaKeySize"), "2048");
        }
        if (c.kind == ImportPKCS10Kind) {
            const CertificateChain chain = client.certificateChain();
            ASSERT_EQ(chain.getCertsMY_List().size(), 1);
            ASSERT_EQ(chain.getCertsROOT_List().size(), 1);
            EXPECT_TRUE(chain.getCertsCA_List().isEmpty());
            EXPECT_TRUE(issuedForRequest(QByteArray::fromBase64(chain.getCertsMY_List().first())));
        }
    }
}

// An order whose data give its status twice, with two values, is refused as a reply not recognised:
// neither value is taken. The same status twice is one status.
TEST_F(LoopbackTest, AnOrderWithTwoStatusesIsRefused)
{
    const QByteArray status = "<item title=\"Status\" name=\"ncaProductionstatus\" type=\"text\" "
                              "encoding=\"UTF8String\" hidden=\"true\">" +
                              QByteArray("2").toBase64() + "</item>";
    const QByteArray body = EnrolmentRequestBuilder().buildGetRequestData(server.order().requestId,
                                                                          server.order().password);
    for (const char* second : {"1", "2"}) {
        SCOPED_TRACE(second);
        QByteArray data = FakeEnrolmentServer::defaultPersonalData();
        data.replace(status, status + QByteArray(status).replace(QByteArray("2").toBase64(),
                                                                   QByteArray(second).toBase64()));
        server.order().personalData = data;
        NetworkManager client(body, GetRequestDataKind, server.order().requestId, server.url(), nullptr);
        const QStringList events = send(client);
        if (QByteArray(second) == "2") {
            EXPECT_EQ(events, (QStringList{"dataToSign: ", "personalDataReceived"}));
            EXPECT_EQ(client.personalData().valueOf("ncaProductionstatus"), "2");
        } else {
            EXPECT_EQ(events, QStringList{"replyError: Unknown error. Reply isn't recognized."});
            EXPECT_TRUE(client.personalData().getFields().isEmpty());
        }
    }
}

TEST_F(LoopbackTest, AttributeCertificatesArrive)
{
    const QByteArray body = ACRequestBuilder().buildObterCertsAttr(server.order().requestId, server.order().password);
    ACNetworkManager client(body, ObterCertsAttrKind, server.url("/acert"), nullptr);
    EXPECT_EQ(send(client), QStringList{"success"});
    QList<QByteArray> expected;
    for (const QByteArray& certificate : server.order().attributeCertificates) {
        expected.append(certificate.toBase64());
    }
    EXPECT_EQ(client.certificateChain().getCertsMY_List(), expected);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().action, "ObterCertsAttr");
    EXPECT_EQ(server.requests().first().header("SOAPAction"), "CorvaneMLRequestMessage");
}

// Qt writes the request's head and its body as two writes; the body must not wait for the head's
// acknowledgement, which a server that delays it sends up to 40 ms later. While the server reads the
// request, the client's connection to it has Nagle's algorithm off, for both clients.
TEST_F(LoopbackTest, TheBodyLeavesWithoutWaitingForTheHeadsAcknowledgement)
{
    QList<QList<bool>> seen;
    QObject::connect(&server, &FakeEnrolmentServer::requestReceived, &server,
                     [&] { seen.append(KeysteadTest::lowDelayStates(server.serverPort())); });
    NetworkManager enrolment(EnrolmentRequestBuilder().buildGetRequestData(server.order().requestId,
                                                                           server.order().password),
                             GetRequestDataKind, server.order().requestId, server.url(), nullptr);
    EXPECT_EQ(send(enrolment), (QStringList{"dataToSign: ", "personalDataReceived"}));
    ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(server.order().requestId,
                                                                       server.order().password),
                                ObterCertsAttrKind, server.url("/acert"), nullptr);
    EXPECT_EQ(send(attributes), QStringList{"success"});
    EXPECT_EQ(seen, (QList<QList<bool>>{{true}, {true}}));
}

TEST_F(LoopbackTest, EveryFailureEndsInExactlyOneMessage)
{
    const QString id = server.order().requestId;
    const QString password = server.order().password;
    const QByteArray personalData = EnrolmentRequestBuilder().buildGetRequestData(id, password);
    const QByteArray tokenCheck = EnrolmentRequestBuilder().buildValidateToken(id, password, "1", "2", "3");
    const QByteArray attributes = ACRequestBuilder().buildObterCertsAttr(id, password);
    const QString unrecognised = "replyError: Unknown error. Reply isn't recognized.";
    const struct
    {
        QString scenario;
        int kind;
        QByteArray body;
        QString expected; // the whole text, or its start when it ends in "*"
    } cases[] = {
        {FakeEnrolmentServer::UnknownId, GetRequestDataKind, personalData,
         "replyError: The certificate requested was not found. Please, contact your RA to more informations.\n"
         "Error code ERR00024."},
        {FakeEnrolmentServer::BadPassword, GetRequestDataKind, personalData,
         "replyError: The personalization password is not correct. Please, contact your RA to more informations.\n"
         "Error code ERR00023."},
        {FakeEnrolmentServer::ServerErrorCode, ValidateTokenKind, tokenCheck,
         "tokenInfoReceived: false: Error in personalization. Please, contact your RA to more informations.\n"
         "Error code ERR00999."},
        {FakeEnrolmentServer::Fault500, GetRequestDataKind, personalData,
         "replyError: The server is not communicating. Maintenance"},
        {FakeEnrolmentServer::Fault500, ValidateTokenKind, tokenCheck,
         "replyError: The server is not communicating. Maintenance"},
        {FakeEnrolmentServer::NotFound404, GetRequestDataKind, personalData, "replyError: Network error: *"},
        {FakeEnrolmentServer::Unavailable503, GetRequestDataKind, personalData, "replyError: Network error: *"},
        {FakeEnrolmentServer::ProxyAuth407, GetRequestDataKind, personalData, "replyError: Network error: *"},
        {FakeEnrolmentServer::EmptyBody, GetRequestDataKind, personalData, unrecognised},
        {FakeEnrolmentServer::EmptyBody, ValidateTokenKind, tokenCheck, unrecognised},
        {FakeEnrolmentServer::Redirect302, GetRequestDataKind, personalData, unrecognised},
        {FakeEnrolmentServer::DeepNesting, GetRequestDataKind, personalData, unrecognised},
        {FakeEnrolmentServer::Silence, GetRequestDataKind, personalData, "replyError: Time out Error"},
        {FakeEnrolmentServer::Closed, GetRequestDataKind, personalData, "replyError: Remote Host Closed Error"},

        {FakeEnrolmentServer::UnknownId, ObterCertsAttrKind, attributes,
         "replyError: RequestID not found.\nError code 00001"},
        {FakeEnrolmentServer::BadPassword, ObterCertsAttrKind, attributes,
         "replyError: Password is wrong.\nError code 00002"},
        {FakeEnrolmentServer::ServerErrorCode, ObterCertsAttrKind, attributes,
         "replyError: Error in server while processing your request. Please confirm the data.\nError code 00003"},
        {FakeEnrolmentServer::Fault500, ObterCertsAttrKind, attributes, unrecognised},
        {FakeEnrolmentServer::NotFound404, ObterCertsAttrKind, attributes, "replyError: Network error: *"},
        {FakeEnrolmentServer::Unavailable503, ObterCertsAttrKind, attributes, "replyError: Network error: *"},
        {FakeEnrolmentServer::ProxyAuth407, ObterCertsAttrKind, attributes, "replyError: Network error: *"},
        {FakeEnrolmentServer::EmptyBody, ObterCertsAttrKind, attributes, unrecognised},
        {FakeEnrolmentServer::Redirect302, ObterCertsAttrKind, attributes, unrecognised},
        {FakeEnrolmentServer::DeepNesting, ObterCertsAttrKind, attributes, unrecognised},
        {FakeEnrolmentServer::Silence, ObterCertsAttrKind, attributes, "replyError: Time out Error"},
        {FakeEnrolmentServer::Closed, ObterCertsAttrKind, attributes, "replyError: Remote Host Closed Error"},
    };
    // Every reply's network outcome is logged, and for these the outcome is a failure, never "No
    // error".
    const QStringList networkFailures{FakeEnrolmentServer::Fault500,       FakeEnrolmentServer::NotFound404,
                                      FakeEnrolmentServer::Unavailable503, FakeEnrolmentServer::ProxyAuth407,
                                      FakeEnrolmentServer::Silence,        FakeEnrolmentServer::Closed};
    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.scenario + " " + QString::number(c.kind)));
        const int logged = log.text().size();
        server.useScenario(c.scenario);
        // Only the silent server is waited out quickly; the others answer at their own pace.
        const int timeout = c.scenario == FakeEnrolmentServer::Silence ? ShortTimeout
                                                                       : SoapClientBase::DefaultTransferTimeout;
        QStringList events;
        if (c.kind == ObterCertsAttrKind) {
            ACNetworkManager client(c.body, c.kind, server.url(), nullptr);
            client.setTransferTimeout(timeout);
            events = send(client);
        } else {
            NetworkManager client(c.body, c.kind, id, server.url(), nullptr);
            client.setTransferTimeout(timeout);
            events = send(client);
        }
        ASSERT_EQ(events.size(), 1) << qPrintable(events.join(" | "));
        if (c.expected.endsWith('*')) {
            EXPECT_TRUE(events.first().startsWith(c.expected.chopped(1))) << qPrintable(events.first());
        } else {
            EXPECT_EQ(events.first(), c.expected);
        }
        const QByteArray caseLog = log.text().mid(logged);
        EXPECT_TRUE(caseLog.contains("Network:  ")) << caseLog.constData();
        if (networkFailures.contains(c.scenario)) {
            EXPECT_FALSE(caseLog.contains("Network:  No error")) << caseLog.constData();
        }
    }
}

// A server that reads a request and closes the connection without an answer may have acted on it
// (issued the certificate, taken the key pair): the request is never sent a second time, on this
// connection or a new one. Each client ends with the one message of the closed connection and the
// server has seen the request once; the same requests answered are taken, each sent once.
TEST_F(LoopbackTest, ARequestIsSentOnceWhenTheServerClosesWithoutAnAnswer)
{
    const QString id = server.order().requestId;
    const QString password = server.order().password;
    const QByteArray request = makeCertificateRequest();
    const struct
    {
        const char* action;
        int kind;
        QByteArray body;
        QString answered; // the first event of the answered request
    } cases[] = {
        {"GetRequestData", GetRequestDataKind, EnrolmentRequestBuilder().buildGetRequestData(id, password),
         "dataToSign: "},
        {"ValidateToken", ValidateTokenKind,
         EnrolmentRequestBuilder().buildValidateToken(id, password, "1", "2", "3"), "tokenInfoReceived: true: "},
        {"AssociateKeyPair", AssociateKeyPairKind,
         EnrolmentRequestBuilder().buildAssociateKeyPair(id, password, "AQAB"), "replyModulusKey: true: "},
        {"ImportPKCS10", ImportPKCS10Kind,
         EnrolmentRequestBuilder().buildImportPKCS10(request.toBase64(), id, "perso", "", "", ""),
         "certificateReceived"},
        {"ValidateSignatureTerm", ValidateSignatureTermKind,
         EnrolmentRequestBuilder().buildValidateSignatureTerm(id, password, "signed term"),
         "replyValidateTerm: true: "},
        {"DefinePasswordAndEmail", DefinePasswordAndEmailKind,
         EnrolmentRequestBuilder().buildDefinePasswordAndEmail(id, password, password, "maria@example.org"),
         "definePassAndEmailReceived"},
        {"ObterCertsAttr", ObterCertsAttrKind, ACRequestBuilder().buildObterCertsAttr(id, password),
         "success"},
    };
    const QString closed = "replyError: Remote Host Closed Error";
    // Everything the client says until its end. The client then goes, closing its connections, and
    // the server has its account once it has seen every connection close: a request sent again
    // before the end has reached it by then, and none is sent after the end.
    const auto run = [this](auto client) {
        ClientSignals seen(client.get());
        client->initialize();
        EXPECT_TRUE(KeysteadTest::waitUntil([&] { return !seen.events.isEmpty(); }, 30000));
        client.reset();
        EXPECT_TRUE(KeysteadTest::waitUntil([&] { return server.connectionsClosed(); }, 30000));
        return seen.events;
    };
    for (const QString& scenario :
         {FakeEnrolmentServer::Closed, FakeEnrolmentServer::Reset, FakeEnrolmentServer::TakenUnanswered,
          FakeEnrolmentServer::Good}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(qPrintable(scenario + " " + c.action));
            server.useScenario(scenario);
            const int before = server.requests().size();
            QStringList events;
            if (c.kind == ObterCertsAttrKind) {
                events =
                    run(std::make_unique<ACNetworkManager>(c.body, c.kind, server.url("/acert"), nullptr));
            } else {
                events = run(std::make_unique<NetworkManager>(c.body, c.kind, id, server.url(), nullptr));
            }
            if (scenario == FakeEnrolmentServer::Good) {
                ASSERT_FALSE(events.isEmpty());
                EXPECT_EQ(events.first(), c.answered);
            } else {
                EXPECT_EQ(events, QStringList{closed});
            }
            EXPECT_EQ(server.requests().size(), before + 1);
            for (const FakeEnrolmentServer::Request& seen : server.requests().mid(before)) {
                EXPECT_EQ(seen.action, c.action);
                EXPECT_EQ(seen.body, c.body);
            }
        }
    }
}

// The client asks for replies as they are. A server that compresses its answer all the same is not
// understood: nothing unpacks it, so nothing can unpack it past the reply's cap either.
TEST_F(LoopbackTest, ACompressedReplyIsNotUnpacked)
{
    server.useScenario(FakeEnrolmentServer::GzipBody);
    NetworkManager enrolment(EnrolmentRequestBuilder().buildGetRequestData(server.order().requestId,
                                                                           server.order().password),
                             GetRequestDataKind, server.order().requestId, server.url(), nullptr);
    EXPECT_EQ(send(enrolment), QStringList{"replyError: Unknown error. Reply isn't recognized."});
    EXPECT_TRUE(enrolment.personalData().getFields().isEmpty());

    ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(server.order().requestId,
                                                                       server.order().password),
                                ObterCertsAttrKind, server.url(), nullptr);
    EXPECT_EQ(send(attributes), QStringList{"replyError: Unknown error. Reply isn't recognized."});
}

TEST_F(LoopbackTest, ServerOfAnotherCaIsRefusedWithBothMessages)
{
    FakeEnrolmentServer foreign;
    ASSERT_TRUE(foreign.start(FakeEnrolmentServer::foreignCaServer()));
    NetworkManager enrolment(EnrolmentRequestBuilder().buildGetRequestData("10-1234-5678", "order-pw"),
                             GetRequestDataKind, "10-1234-5678", foreign.url(), nullptr);
    ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr("10-1234-5678", "order-pw"),
                                ObterCertsAttrKind, foreign.url(), nullptr);
    for (const QStringList& events : {send(enrolment), send(attributes)}) {
        ASSERT_EQ(events.size(), 1) << qPrintable(events.join(" | "));
        EXPECT_TRUE(events.first().startsWith("replyError: SSL error. ")) << qPrintable(events.first());
        EXPECT_TRUE(events.first().endsWith(".\nSSL configurations are wrong!")) << qPrintable(events.first());
    }
    // Nothing was sent to a server that could not prove itself.
    EXPECT_TRUE(foreign.requests().isEmpty());
}

TEST_F(LoopbackTest, OnlyTheEmbeddedCaIsTrusted)
{
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration used = SoapClientBase::tlsConfiguration();
    EXPECT_EQ(used.caCertificates(), SoapClientBase::embeddedCaCertificates());
    ASSERT_EQ(used.caCertificates().size(), 1);
    EXPECT_EQ(used.caCertificates().first().subjectInfo(QSslCertificate::CommonName),
              QStringList{"keystead test CA"});
    EXPECT_EQ(used.peerVerifyMode(), QSslSocket::VerifyPeer);
    EXPECT_EQ(used.protocol(), QSsl::TlsV1_2OrLater);

    NetworkManager client(EnrolmentRequestBuilder().buildValidateToken("10-1234-5678", "order-pw", "", "", ""),
                          ValidateTokenKind, "10-1234-5678", server.url(), nullptr);
    EXPECT_EQ(send(client), QStringList{"tokenInfoReceived: true: "});
    // The application's default, which other code may use, is left as it was.
    EXPECT_EQ(QSslConfiguration::defaultConfiguration(), before);
}

TEST_F(LoopbackTest, PasswordsNeverTravelOutsideTls)
{
    const QString plain = server.url().replace("https://", "http://");
    const QByteArray body = EnrolmentRequestBuilder().buildGetRequestData("10-1234-5678", "order-pw");
    for (const QString& url : {plain, QString("localhost:1/enrol"), QString()}) {
        SCOPED_TRACE(qPrintable(url));
        NetworkManager client(body, GetRequestDataKind, "10-1234-5678", url, nullptr);
        ClientSignals seen(&client);
        client.initialize();
        // The owner hears of it through the event loop, after it has finished starting the request.
        EXPECT_TRUE(seen.events.isEmpty());
        ASSERT_TRUE(KeysteadTest::waitUntil([&] { return !seen.events.isEmpty(); }));
        EXPECT_EQ(seen.events,
                  QStringList{QString("replyError: The server address \"%1\" is not an HTTPS address.").arg(url)});
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LoopbackTest, TheLogHoldsNoPasswordOrPersonalData)
{
    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());
    const QString id = server.order().requestId;
    NetworkManager personal(EnrolmentRequestBuilder().buildGetRequestData(id, "order-pw"), GetRequestDataKind, id,
                            server.url(), nullptr);
    EXPECT_EQ(send(personal).size(), 2);
    const QByteArray request = makeCertificateRequest();
    NetworkManager issue(EnrolmentRequestBuilder().buildImportPKCS10(request.toBase64(), id, "perso-pw", "", "", ""),
                         ImportPKCS10Kind, id, server.url(), nullptr);
    EXPECT_EQ(send(issue), QStringList{"certificateReceived"});

    const QByteArray text = log.text();
    EXPECT_TRUE(text.contains("Reply Size = "));
    // Each reply's network outcome is logged, and for these, that none went wrong: not Qt's text for
    // a reply without error, "Unknown error".
    EXPECT_EQ(text.count("Network:  No error"), 2) << text.constData();
    EXPECT_FALSE(text.contains("Unknown error")) << text.constData();
    for (const QByteArray& hidden :
         {QByteArray("order-pw"), QByteArray("order-pw").toBase64(), QByteArray("perso-pw").toBase64(),
          QByteArray("Maria Exemplo"), QByteArray("Maria Exemplo").toBase64(), QByteArray("maria@example.org"),
          QByteArray("maria@example.org").toBase64(), request.toBase64().left(40),
          issue.certificateChain().getCertsMY_List().value(0).left(40)}) {
        EXPECT_FALSE(text.contains(hidden)) << hidden.constData();
    }
}

TEST_F(LoopbackTest, FakeServerRunsAsAProgramOfItsOwn)
{
    QProcess program;
    program.start(KEYSTEAD_FAKE_ENROLMENT_SERVER, {"--scenario", FakeEnrolmentServer::BadPassword});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return program.canReadLine(); }, 30000));
    const QString url = QString::fromUtf8(program.readLine()).trimmed();
    ASSERT_TRUE(url.startsWith("https://localhost:")) << qPrintable(url);

    NetworkManager client(EnrolmentRequestBuilder().buildGetRequestData("10-1234-5678", "order-pw"),
                          GetRequestDataKind, "10-1234-5678", url, nullptr);
    EXPECT_EQ(send(client), QStringList{"replyError: The personalization password is not correct. Please, contact your "
                                        "RA to more informations.\nError code ERR00023."});
    program.kill();
    program.waitForFinished();
}

namespace {

// The fake server as the demo runs it, holding the demo's orders and keeping their state in a file.
class DemoServerProgram
{
public:
    // Started; url() is empty when it did not start.
    explicit DemoServerProgram(const QString& stateFile)
    {
        m_program.start(KEYSTEAD_FAKE_ENROLMENT_SERVER, {"--demo-orders", "--state", stateFile});
        // The URL, then one line per order.
        const bool listed = m_program.waitForStarted() && KeysteadTest::waitUntil(
                                                              [&] {
                                                                  m_output +=
                                                                      m_program.readAllStandardOutput();
                                                                  return m_output.count("\norder\t") == 3;
                                                              },
                                                              30000);
        if (listed) {
            m_url = QString::fromUtf8(m_output.left(m_output.indexOf('\n'))).trimmed();
        }
    }
    // Killed, as a demo whose terminal went: the state must be on disk after every change.
    ~DemoServerProgram()
    {
        m_program.kill();
        m_program.waitForFinished();
    }

    QString url() const { return m_url; }
    QByteArray output() const { return m_output; }
    // What it said on its error output so far.
    QByteArray errors()
    {
        m_errors += m_program.readAllStandardError();
        return m_errors;
    }

private:
    QProcess m_program;
    QByteArray m_output;
    QByteArray m_errors;
    QString m_url;
};

const QString TokenOrder = QStringLiteral("10-1234-5678");
const QString RenewalOrder = QStringLiteral("10-2345-6789");
const QString RenewalPassword = QStringLiteral("renewal-pw");
const QString ChosenPassPhrase = QStringLiteral("Renew2026");
const QString WrongPassword =
    "replyError: The personalization password is not correct. Please, contact your RA to "
    "more informations.\nError code ERR00023.";

} // namespace

// The demo's server keeps what changed in its orders across runs: the pass phrase a renewal chose
// stays that order's password, and the key pair associated with an order stays named by it. The
// state is the owner's alone and holds no password it could give back.
TEST_F(LoopbackTest, TheDemoServerKeepsItsOrdersStateAcrossRuns)
{
    KeysteadTest::TempDir folder;
    const QString state = folder.filePath("enrolment-server-state.json");
    {
        DemoServerProgram program(state);
        ASSERT_TRUE(program.url().startsWith("https://localhost:")) << program.output().constData();
        NetworkManager define(EnrolmentRequestBuilder().buildDefinePasswordAndEmail(
                                  RenewalOrder, RenewalPassword, ChosenPassPhrase, ""),
                              DefinePasswordAndEmailKind, RenewalOrder, program.url(), nullptr);
        ASSERT_EQ(send(define), QStringList{"definePassAndEmailReceived"});
        NetworkManager associate(
            EnrolmentRequestBuilder().buildAssociateKeyPair(TokenOrder, "order-pw", "QUJDRA=="),
            AssociateKeyPairKind, TokenOrder, program.url(), nullptr);
        ASSERT_EQ(send(associate), QStringList{"replyModulusKey: true: "});
    }
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(state).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    const QByteArray kept = KeysteadTest::TempDir::readFile(state);
    EXPECT_TRUE(kept.contains("pbkdf2-sha256$")) << kept.constData();
    for (const QString& secret : {ChosenPassPhrase, RenewalPassword}) {
        EXPECT_FALSE(kept.contains(secret.toUtf8())) << kept.constData();
        EXPECT_FALSE(kept.contains(secret.toUtf8().toBase64())) << kept.constData();
    }

    DemoServerProgram program(state);
    ASSERT_TRUE(program.url().startsWith("https://localhost:")) << program.output().constData();
    EXPECT_TRUE(program.output().contains("order\t" + RenewalOrder.toUtf8() +
                                          "\t(the pass phrase last chosen for it)\t"))
        << program.output().constData();
    EXPECT_TRUE(program.output().contains("order\t" + TokenOrder.toUtf8() + "\torder-pw\t"))
        << program.output().constData();
    const auto getRequestData = [&](const QString& order, const QString& password) {
        return std::make_unique<NetworkManager>(
            EnrolmentRequestBuilder().buildGetRequestData(order, password), GetRequestDataKind, order,
            program.url(), nullptr);
    };
    const auto old = getRequestData(RenewalOrder, RenewalPassword);
    EXPECT_EQ(send(*old), QStringList{WrongPassword});
    for (int time = 0; time < 2; ++time) {
        const auto renewal = getRequestData(RenewalOrder, ChosenPassPhrase);
        ASSERT_EQ(send(*renewal).value(1), "personalDataReceived");
        EXPECT_EQ(renewal->personalData().valueOf("ncaIsRenewal"), "1");
    }
    const auto token = getRequestData(TokenOrder, "order-pw");
    ASSERT_EQ(send(*token).value(1), "personalDataReceived");
    EXPECT_EQ(token->personalData().valueOf("ncaKeyPairId"), "QUJDRA==");
    EXPECT_FALSE(program.errors().contains("state")) << program.errors().constData();
}

// A state the server cannot read is set aside whole with a message that says so, and the orders
// start as they were made; the state the next change writes is whole again.
TEST_F(LoopbackTest, TheDemoServerSetsADamagedStateAsideAndStartsAfresh)
{
    KeysteadTest::TempDir folder;
    const QString state = folder.filePath("enrolment-server-state.json");
    const QByteArray damaged[] = {
        "{\"format\": 1, \"orders\": {\"10-2345-6789\": {\"password\": \"Renew2026\"}}}",
        "{\"format\": 1, \"orders\": {\"10-2345-6789\": {\"password\": \"pbkdf2-sha",
        "{\"format\": 7, \"orders\": {}}",
        QByteArray("\x00\xff\x10", 3),
    };
    for (const QByteArray& content : damaged) {
        SCOPED_TRACE(content.constData());
        folder.writeFile("enrolment-server-state.json", content);
        DemoServerProgram program(state);
        ASSERT_TRUE(program.url().startsWith("https://localhost:")) << program.output().constData();
        EXPECT_TRUE(
            KeysteadTest::waitUntil([&] { return program.errors().contains("cannot be read"); }, 10000));
        EXPECT_FALSE(QFile::exists(state));
        EXPECT_EQ(KeysteadTest::TempDir::readFile(state + ".damaged"), content);
        NetworkManager fresh(EnrolmentRequestBuilder().buildGetRequestData(RenewalOrder, RenewalPassword),
                             GetRequestDataKind, RenewalOrder, program.url(), nullptr);
        EXPECT_EQ(send(fresh).value(1), "personalDataReceived");
        NetworkManager define(EnrolmentRequestBuilder().buildDefinePasswordAndEmail(
                                  RenewalOrder, RenewalPassword, ChosenPassPhrase, ""),
                              DefinePasswordAndEmailKind, RenewalOrder, program.url(), nullptr);
        EXPECT_EQ(send(define), QStringList{"definePassAndEmailReceived"});
        KeysteadTest::OrderStateFile::Entries entries;
        QString problem;
        EXPECT_TRUE(KeysteadTest::OrderStateFile::read(state, &entries, &problem)) << problem.toStdString();
        EXPECT_TRUE(KeysteadTest::OrderStateFile::matches(entries.value(RenewalOrder).passwordDigest,
                                                          ChosenPassPhrase));
    }
}

// The body carries the order's password. Once the request has ended no copy of it is left that the
// program holds, nor of the password as the builder read and encoded it: not while the client is
// still there, not once it has gone. The request goes to a server that never answers and ends with
// the reply handed in, so the copies counted are the program's and the manager's, not those the
// network stack makes of what it sends (Qt lets those go without overwriting them).
TEST_F(LoopbackTest, NoCopyOfARequestsPasswordOutlivesTheRequest)
{
    KeysteadTest::SilentListener silent;
    ASSERT_TRUE(silent.ok());
    const QString url = QStringLiteral("https://127.0.0.1:%1/enrol").arg(silent.port());
    const KeysteadTest::SecretScan password(16);
    const std::vector<KeysteadTest::SecretScan::Form>& forms = KeysteadTest::SecretScan::everyForm();
    QString typed = QString::fromLatin1(password.text());
    ASSERT_FALSE(password.find(forms).empty()) << "the search does not see the heap";
    auto client = std::make_unique<ReplyInjector<NetworkManager>>(
        EnrolmentRequestBuilder().buildGetRequestData("10-1234-5678", typed), GetRequestDataKind,
        "10-1234-5678", url, nullptr);
    typed.fill(QChar(u'\0'));
    ClientSignals seen(client.get());
    const int attempts = silent.waitingAttempts();
    client->initialize();
    // The manager has started the request and waits for the connection.
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return silent.waitingAttempts() > attempts; }, 30000));
    client->deliver(QByteArray(), QNetworkReply::ConnectionRefusedError, 0, QStringLiteral("refused"));
    EXPECT_EQ(seen.events, QStringList{"replyError: Connection Refused Error"});

    auto found = password.find(forms);
    EXPECT_TRUE(found.empty()) << "with the client:\n" << KeysteadTest::SecretScan::describe(found);
    client.reset();
    found = password.find(forms);
    EXPECT_TRUE(found.empty()) << "without the client:\n" << KeysteadTest::SecretScan::describe(found);
}

// A reply larger than any answer of the server is refused while it arrives, with one message; nothing
// of it is parsed. One compressed to a few KiB is taken as it is, never unpacked: not understood.
TEST_F(LoopbackTest, RepliesLargerThanAnyAnswerAreRefused)
{
    const QString refused = "replyError: The server sent a reply larger than 4 MiB, which no answer of the server "
                            "needs; it was refused. Please try again. If the error persists, contact your RA.";
    const QString unrecognised = "replyError: Unknown error. Reply isn't recognized.";
    const QString id = server.order().requestId;
    const QString password = server.order().password;
    const std::pair<QString, QString> cases[] = {{FakeEnrolmentServer::OversizedBody, refused},
                                                 {FakeEnrolmentServer::OversizedGzipBody, unrecognised}};
    for (const auto& [scenario, expected] : cases) {
        SCOPED_TRACE(qPrintable(scenario));
        server.useScenario(scenario);
        NetworkManager enrolment(EnrolmentRequestBuilder().buildGetRequestData(id, password), GetRequestDataKind, id,
                                 server.url(), nullptr);
        EXPECT_EQ(send(enrolment), QStringList{expected});
        EXPECT_TRUE(enrolment.personalData().getFields().isEmpty());
        ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(id, password), ObterCertsAttrKind,
                                    server.url(), nullptr);
        EXPECT_EQ(send(attributes), QStringList{expected});
    }
}

// A reply of up to the size cap arrives in short steps of the window's thread, with the clearing of
// freed blocks on as the request has it: with its length, without a length (ending with
// the connection) or in chunks, and one that runs on past the cap until it is refused; one compressed
// is not understood. The server runs in a thread
// of its own, so that the thread's time is the client's alone. While the answer goes out, the
// window's thread is held up a moment without working (a sleep, as a loaded machine keeps it
// waiting for a core): what the network's thread reads meanwhile is taken in at its next step.
// Unbounded, that was all the server had sent, taken in, freed and overwritten inside the clearing
// window in one step: the reply counts what waits for the thread whenever its loop comes round, at
// most the read-ahead's worth (2 to 3.6 MiB, in every request, with the read-ahead unbounded). The
// step is also held to 20 ms of the thread's CPU time, the least of up to three requests of a case:
// in a virtual machine a core taken away in the middle of a copy still counts as the thread's time,
// now and then, in one request. Under the address or
// thread sanitizer the compressed reply's inflation takes several times that in one step, the
// sanitizer's unwinding and filling of each block it allocates and frees: its bound is left
// unchecked there, and the test says so.
TEST_F(LoopbackTest, AReplyUpToTheCapArrivesInShortStepsOfTheWindowsThread)
{
    constexpr int NearTheCap = SoapClientBase::MaxReplySize - 4096;
    constexpr int PastTheCap = 32 * 1024 * 1024;
    const QString refused = "replyError: The server sent a reply larger than 4 MiB, which no answer of the server "
                            "needs; it was refused. Please try again. If the error persists, contact your RA.";
    const struct
    {
        const char* name;
        int bytes;
        bool withoutLength;
        int chunkBytes;
        QStringList expected;
        bool compressed = false;
    } cases[] = {
        {"just under the cap, with its length", NearTheCap, false, 0, {"dataToSign: ", "personalDataReceived"}},
        // Not unpacked: the client asked for the reply as it is.
        {"just under the cap, compressed", NearTheCap, false, 0, {"replyError: Unknown error. Reply isn't recognized."},
         true},
        {"just under the cap, without a length", NearTheCap, true, 0, {"dataToSign: ", "personalDataReceived"}},
        {"just under the cap, in chunks of 16 KiB", NearTheCap, false, 16 * 1024,
         {"dataToSign: ", "personalDataReceived"}},
        {"past the cap, without a length", PastTheCap, true, 0, {refused}},
        {"past the cap, in chunks of 16 KiB", PastTheCap, false, 16 * 1024, {refused}},
    };
    KeysteadTest::FakeEnrolmentServerThread remote;
    std::atomic<int> requests{0};
    ASSERT_TRUE(remote.start([&cases, &requests](FakeEnrolmentServer& server) {
        for (const auto& c : cases) {
            const FakeEnrolmentServer::Scenario padded =
                FakeEnrolmentServer::paddedAnswer(c.bytes, c.withoutLength, c.chunkBytes);
            const bool compressed = c.compressed;
            server.addScenario(c.name, [padded, compressed](FakeEnrolmentServer& server,
                                                            const FakeEnrolmentServer::Request& request) {
                FakeEnrolmentServer::Reply reply = padded(server, request);
                reply.gzip = compressed;
                return reply;
            });
        }
        QObject::connect(&server, &FakeEnrolmentServer::requestReceived, [&requests] { ++requests; });
    }));
    const FakeEnrolmentServer::Order order;
    const QByteArray body = EnrolmentRequestBuilder().buildGetRequestData(order.requestId, order.password);
    // What a first request does once for the process (the embedded CA certificates read, the TLS
    // library set up) is not the reply's work.
    NetworkManager first(body, GetRequestDataKind, order.requestId, remote.url(), nullptr);
    ASSERT_EQ(send(first), (QStringList{"dataToSign: ", "personalDataReceived"}));
    // The most bytes the reply held for this thread to take in whenever its loop came round.
    qint64 mostWaiting = 0;
    // The longest step of one request of the case, its answer checked.
    const auto longestStep = [&](const auto& c) {
        remote.run([&c](FakeEnrolmentServer& server) { server.useScenario(c.name); });
        NetworkManager client(body, GetRequestDataKind, order.requestId, remote.url(), nullptr);
        // Once the server has the request (it answers in its next step), this thread sleeps a moment.
        const int before = requests;
        QTimer heldUp;
        heldUp.setInterval(1);
        QObject::connect(&heldUp, &QTimer::timeout, [&] {
            if (requests > before) {
                heldUp.stop();
                QThread::msleep(1000);
            }
        });
        QTimer waiting;
        waiting.setInterval(1);
        QObject::connect(&waiting, &QTimer::timeout, [&] {
            for (const QNetworkReply* reply : client.findChildren<QNetworkReply*>()) {
                mostWaiting = std::max(mostWaiting, reply->bytesAvailable());
            }
        });
        KeysteadTest::LongestStep step;
        step.start();
        heldUp.start();
        waiting.start();
        EXPECT_EQ(send(client), c.expected);
        step.stop();
        QThreadPool::globalInstance()->waitForDone();
        return step.longestCpuMs();
    };
    // A bound left unchecked in this build, and why.
    std::string unchecked;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mostWaiting = 0;
        // The reply piles up while the thread sleeps in every request alike, so a step that takes it
        // in whole is as long in each. A step made long by other processes' work (a virtual machine's
        // core taken away in the middle of a copy counts as the thread's time) is not: a request over
        // the bound is made again, up to three in all, and the least of them is held to it.
        double least = longestStep(c);
        for (int again = 0; again < 2 && least >= 20.0; ++again) {
            least = std::min(least, longestStep(c));
        }
        if (c.compressed && KeysteadTest::SlowingSanitizer != nullptr) {
            unchecked = std::string("the compressed reply's longest step (") + std::to_string(least) +
                        " ms of CPU) is not held to 20 ms under " + KeysteadTest::SlowingSanitizer;
        } else {
            EXPECT_LT(least, 20.0);
        }
        // The work itself: whenever the loop comes round, at most the read-ahead's worth waits to be
        // taken in, however long the thread was held up.
        EXPECT_LE(mostWaiting, SoapClientBase::ReadAheadSize);
    }
    if (!unchecked.empty()) {
        GTEST_SKIP() << unchecked;
    }
}

// Nagle's algorithm goes off on the request's own connection alone: not on the process's other
// connections to the same port, whether to the server itself, made before the request, or to
// another host, made before the request or while its connection was being made.
TEST_F(LoopbackTest, OnlyTheRequestsConnectionHasNaglesAlgorithmOff)
{
    QTcpServer otherHost;
    if (!otherHost.listen(QHostAddress(QStringLiteral("127.0.0.2")), server.serverPort())) {
        GTEST_SKIP() << "no second loopback address to listen on: " << qPrintable(otherHost.errorString());
    }
    const auto connectTo = [](QTcpSocket& socket, const QString& host, quint16 port) {
        socket.connectToHost(host, port);
        return socket.waitForConnected(30000);
    };
    QTcpSocket toServerBefore;
    QTcpSocket toOtherHostBefore;
    QTcpSocket toOtherHostMeanwhile;
    ASSERT_TRUE(connectTo(toServerBefore, QStringLiteral("127.0.0.1"), server.serverPort()));
    ASSERT_TRUE(connectTo(toOtherHostBefore, QStringLiteral("127.0.0.2"), server.serverPort()));

    QList<bool> requestsConnection;
    QObject::connect(&server, &FakeEnrolmentServer::requestReceived, &server, [&] {
        const QList<bool> states = KeysteadTest::lowDelayStates(server.serverPort());
        requestsConnection.append(states.count(true) == 1);
    });
    NetworkManager enrolment(EnrolmentRequestBuilder().buildGetRequestData(server.order().requestId,
                                                                           server.order().password),
                             GetRequestDataKind, server.order().requestId, server.url(), nullptr);
    ClientSignals seen(&enrolment);
    enrolment.initialize();
    // The request's connection is not ready before this thread serves the server's handshake.
    ASSERT_TRUE(connectTo(toOtherHostMeanwhile, QStringLiteral("127.0.0.2"), server.serverPort()));
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return !seen.events.isEmpty(); }, 120000));
    EXPECT_EQ(seen.events, (QStringList{"dataToSign: ", "personalDataReceived"}));
    // The request's connection alone had it off, while the server read the request.
    EXPECT_EQ(requestsConnection, QList<bool>{true});
    EXPECT_FALSE(KeysteadTest::lowDelayOn(toServerBefore.socketDescriptor()));
    EXPECT_FALSE(KeysteadTest::lowDelayOn(toOtherHostBefore.socketDescriptor()));
    EXPECT_FALSE(KeysteadTest::lowDelayOn(toOtherHostMeanwhile.socketDescriptor()));
}

// The request's connection is told apart by its peer's addresses. A server given by its name has them
// looked up beside Qt's own lookup; one given as an address is that address, with no lookup at all
// (which would ask the resolver for the address's name). Either way Nagle's algorithm goes off on
// the request's connection while the server reads the request.
TEST_F(LoopbackTest, AServerGivenAsAnAddressIsNotLookedUp)
{
    const struct
    {
        const char* host;
        bool lookedUp;
    } cases[] = {{"localhost", true}, {"127.0.0.1", false}};
    const QByteArray body = EnrolmentRequestBuilder().buildGetRequestData(server.order().requestId,
                                                                          server.order().password);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        KeysteadTest::LogCapture log;
        ASSERT_TRUE(log.ok());
        QList<bool> requestsConnection;
        const QMetaObject::Connection watch =
            QObject::connect(&server, &FakeEnrolmentServer::requestReceived, &server, [&] {
                requestsConnection.append(KeysteadTest::lowDelayStates(server.serverPort()).count(true) == 1);
            });
        const QString url = QStringLiteral("https://%1:%2/enrol").arg(QLatin1String(c.host)).arg(server.serverPort());
        NetworkManager enrolment(body, GetRequestDataKind, server.order().requestId, url, nullptr);
        EXPECT_EQ(send(enrolment), (QStringList{"dataToSign: ", "personalDataReceived"}));
        QObject::disconnect(watch);
        EXPECT_EQ(requestsConnection, QList<bool>{true});
        const QByteArray written = log.text();
        EXPECT_EQ(written.contains("The addresses of"), c.lookedUp) << written.toStdString();
    }
}

// A reply of up to the size cap leaves no memory behind once it has been handled: what reading it
// took is freed, though the client stays as long as its owner, and only the certificates it hands
// over stay. A reply of a million empty elements left the process 270 MiB larger. Measured as the
// bytes allocated and not freed, from just before the reply: the resident size also counts the
// free pages the allocator keeps, which depend on whatever ran before in the process.
TEST_F(LoopbackTest, ALargeReplyLeavesNoMemoryBehind)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps no glibc heap figures";
#endif
    if (KeysteadTest::heapInUse() < 0) {
        GTEST_SKIP() << "the C library does not count the bytes in use (glibc's mallinfo2)";
    }
    const QByteArray envelope = FakeEnrolmentServer::enrolmentReply("<certificateChain></certificateChain>");
    const int room = SoapClientBase::MaxReplySize - envelope.size() - 1024;
    const struct
    {
        const char* name;
        QByteArray body;
        QString expected;
    } cases[] = {
        {"a million empty elements",
         QByteArray(envelope).replace("</certificateChain>",
                                      QByteArray("<e/>").repeated(room / 4) +
                                          "<c type=\"endUser\">TUlJ</c></certificateChain>"),
         "replyError: Unknown error. Reply isn't recognized."},
        {"a certificate of 4 MiB",
         QByteArray(envelope).replace("</certificateChain>", "<c type=\"endUser\">" + QByteArray(room, 'A') +
                                                                 "</c></certificateChain>"),
         "certificateReceived"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long before = KeysteadTest::heapInUse();
        ReplyInjector<NetworkManager> client(QByteArray(), ImportPKCS10Kind, "10-1234-5678", server.url(),
                                             nullptr);
        ClientSignals seen(&client);
        client.deliver(c.body);
        EXPECT_EQ(seen.events, QStringList{c.expected});
        // The client lets a large reply go on a thread of the pool.
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        // What the client keeps for its owner, as allocated; the body is this test's.
        long long handedOver = 0;
        for (const QByteArray& certificate : client.certificateChain().getCertsMY_List()) {
            handedOver += certificate.capacity();
        }
        const long long left = KeysteadTest::heapInUse() - before - handedOver;
        EXPECT_LT(left, 1024 * 1024) << "handed over " << handedOver;
    }
}

// A server that keeps a request alive by sending a byte now and then is given up at the request's
// deadline, with the time-out's message, although the transfer never stands still long enough for
// the transfer time-out.
TEST_F(LoopbackTest, ATricklingReplyEndsAtTheRequestsDeadline)
{
    server.useScenario(FakeEnrolmentServer::TrickleBody);
    const QString id = server.order().requestId;
    NetworkManager enrolment(EnrolmentRequestBuilder().buildGetRequestData(id, server.order().password),
                             GetRequestDataKind, id, server.url(), nullptr);
    enrolment.setRequestDeadline(1500);
    EXPECT_EQ(send(enrolment), QStringList{"replyError: Time out Error"});
    ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(id, server.order().password),
                                ObterCertsAttrKind, server.url(), nullptr);
    attributes.setRequestDeadline(1500);
    EXPECT_EQ(send(attributes), QStringList{"replyError: Time out Error"});
    EXPECT_EQ(server.requests().size(), 2);
}

// What a server sends reaches the log by kind and size, never whole: large faults and certificate
// fields leave a log of a few KiB, and the next start does not find it too big.
TEST_F(LoopbackTest, TheLogHoldsWhatTheServerSendsBySizeOnly)
{
    KeysteadTest::LogCapture log;
    ASSERT_TRUE(log.ok());
    const QString id = server.order().requestId;
    const QByteArray request = makeCertificateRequest();
    const QByteArray personal = EnrolmentRequestBuilder().buildGetRequestData(id, server.order().password);
    const QByteArray issuing = EnrolmentRequestBuilder().buildImportPKCS10(request.toBase64(), id, "perso", "", "", "");
    const struct
    {
        QString scenario;
        int kind;
        QByteArray body;
        QString expected; // the start of the one event
    } cases[] = {
        {FakeEnrolmentServer::OversizedFault, GetRequestDataKind, personal, "replyError: The server is not communicating. FFFF"},
        {FakeEnrolmentServer::OversizedFault, ImportPKCS10Kind, issuing, "replyError: The server is not communicating. FFFF"},
        {FakeEnrolmentServer::BulkyCaField, ImportPKCS10Kind, issuing, "certificateReceived"},
        // One line for the whole answer, however many entries it has.
        {FakeEnrolmentServer::ManyEmptyEntries, ImportPKCS10Kind, issuing, "certificateReceived"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.scenario));
        server.useScenario(c.scenario);
        NetworkManager client(c.body, c.kind, id, server.url(), nullptr);
        const QStringList events = send(client);
        ASSERT_EQ(events.size(), 1);
        EXPECT_TRUE(events.first().startsWith(c.expected)) << qPrintable(events.first().left(100));
    }
    ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(id, server.order().password),
                                ObterCertsAttrKind, server.url(), nullptr);
    EXPECT_EQ(send(attributes).size(), 1);

    const QByteArray text = log.text();
    EXPECT_LT(text.size(), 64 * 1024);
    EXPECT_FALSE(text.contains("FFFFFFFFFFFFFFFF"));
    EXPECT_FALSE(text.contains("CCCCCCCCCCCCCCCC"));
    EXPECT_TRUE(text.contains("1048576 characters")) << text.left(4000).constData();
    EXPECT_TRUE(text.contains("Certificate chain: 5002 entries, 2 certificates kept: \""))
        << text.left(4000).constData();
}

// An answer that ends with the connection is read as far as it came: one that is not whole (cut in
// the order's data, in the issued certificate or right after it) is refused with one message, and
// nothing of it is kept. The same answers whole, without a Content-Length, are taken.
TEST_F(LoopbackTest, AnswersCutShortAreRefusedWhole)
{
    const QString id = server.order().requestId;
    const QByteArray request = makeCertificateRequest();
    const QByteArray personal = EnrolmentRequestBuilder().buildGetRequestData(id, server.order().password);
    const QByteArray issuing = EnrolmentRequestBuilder().buildImportPKCS10(request.toBase64(), id, "perso", "", "", "");
    const QString unrecognised = "replyError: Unknown error. Reply isn't recognized.";
    const struct
    {
        QString scenario;
        int kind;
        QByteArray body;
        QStringList expected;
    } cases[] = {
        {FakeEnrolmentServer::UnsizedBody, GetRequestDataKind, personal, {"dataToSign: ", "personalDataReceived"}},
        {FakeEnrolmentServer::UnsizedBody, ImportPKCS10Kind, issuing, {"certificateReceived"}},
        {FakeEnrolmentServer::CutPersonalData, GetRequestDataKind, personal, {unrecognised}},
        {FakeEnrolmentServer::CutInCertificate, ImportPKCS10Kind, issuing, {unrecognised}},
        {FakeEnrolmentServer::CutAfterCertificate, ImportPKCS10Kind, issuing, {unrecognised}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.scenario));
        server.useScenario(c.scenario);
        NetworkManager client(c.body, c.kind, id, server.url(), nullptr);
        EXPECT_EQ(send(client), c.expected);
        const bool taken = c.expected != QStringList{unrecognised};
        EXPECT_EQ(client.personalData().getFields().isEmpty(), !taken || c.kind != GetRequestDataKind);
        EXPECT_EQ(client.certificateChain().getCertsMY_List().isEmpty(), !taken || c.kind != ImportPKCS10Kind);
        EXPECT_TRUE(!taken || c.kind != ImportPKCS10Kind ||
                    issuedForRequest(QByteArray::fromBase64(client.certificateChain().getCertsMY_List().value(0))));
    }
}

// What the server says reaches the message short and inert: a fault string of 100,000 letters
// with a right-to-left override, an HTTP reason phrase of 2,000 characters with a terminal escape.
TEST_F(LoopbackTest, ServerTextsReachTheMessageShortAndInert)
{
    const QString id = server.order().requestId;
    const QByteArray personal = EnrolmentRequestBuilder().buildGetRequestData(id, server.order().password);
    const struct
    {
        QString scenario;
        QString start;
    } cases[] = {
        {FakeEnrolmentServer::FaultWithOverride, "replyError: The server is not communicating. Maintenance \\u202EFFF"},
        {FakeEnrolmentServer::LongReasonPhrase, "replyError: Network error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.scenario));
        server.useScenario(c.scenario);
        NetworkManager client(personal, GetRequestDataKind, id, server.url(), nullptr);
        const QStringList events = send(client);
        ASSERT_EQ(events.size(), 1);
        const QString& message = events.first();
        EXPECT_TRUE(message.startsWith(c.start)) << qPrintable(message.left(200));
        EXPECT_LE(message.size(), c.start.size() + ShownForeignTextLength + 3) << qPrintable(message.left(200));
        for (const QChar character : message) {
            EXPECT_TRUE(character.isPrint()) << std::hex << character.unicode();
        }
    }
}
