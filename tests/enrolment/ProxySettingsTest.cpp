#include "enrolment/ACNetworkManager.h"
#include "enrolment/ACRequestBuilder.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/ProxyConnectionTest.h"
#include "enrolment/ProxySettings.h"
#include "foundation/Folders.h"
#include "foundation/UserSettings.h"
#include "platform/dataprotection/DataProtection.h"
#include "tests/enrolment/EnrolmentFixture.h"
#include "tests/support/ClearingBuild.h"
#include "tests/support/FakeConnectProxy.h"
#include "tests/support/KillPoints.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LowDelayStates.h"
#include "tests/support/SecretScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTranslator>
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <functional>
#include <sys/stat.h>

using KeysteadTest::FakeConnectProxy;
using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::KillPoints;
using KeysteadTest::TempDir;

namespace {

const QString PasswordKey = "Preferences/Password";
// A connection through the proxy that closed after the request went out, before any answer.
const QString ClosedThroughTheProxy = "replyError: The connection through the proxy was closed before the server "
                                      "answered: the proxy or the server closed it, and the server may not have "
                                      "received the whole request.";

QString storedPassword()
{
    return QSettings(getUserSettingsFilePath(), QSettings::IniFormat).value(PasswordKey).toString();
}

// Saves the password as Configure Proxy does, with the other values as they are stored.
bool savePassword(const QString& password)
{
    ProxyValues values = readProxyValues();
    values.password = password;
    return writeProxyValues(values);
}

void writeSettingsFile(const QByteArray& content)
{
    QFile file(getUserSettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// The stored value opened independently, by Python's pycryptodome with the user's key file:
// AES-256-GCM with the data-protection magic as associated data.
QString openedByPython(const QString& stored)
{
    const char* script = R"(
import base64, sys
from Cryptodome.Cipher import AES
key = open(sys.argv[1], 'rb').read()
marker, stored = sys.argv[2], sys.argv[3]
assert stored.startswith(marker)
blob = base64.b64decode(stored[len(marker):], validate=True)
magic = b'KSDP1'
assert blob.startswith(magic)
nonce, body = blob[5:17], blob[17:]
cipher = AES.new(key, AES.MODE_GCM, nonce=nonce)
cipher.update(magic)
sys.stdout.write(cipher.decrypt_and_verify(body[:-16], body[-16:]).decode('utf-8'))
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, Platform::dataProtectionKeyPath(), ProtectedPasswordMarker, stored});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().constData();
        return {};
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

// Qt speaking another language: each of Qt's own texts reads the same words, which name no failure
// in particular; the program's texts stay as they are.
class QtInAnotherLanguage : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override
    {
        Q_UNUSED(sourceText)
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        const QByteArray name(context);
        if (name == "QObject" || name.endsWith("NetworkManager")) {
            return {};
        }
        return QStringLiteral("Falha de rede");
    }
};

class ProxySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { installation.activate(); }

    InstallationFixture installation;
};

class ProxyLoopbackTest : public EnrolmentFixture
{
protected:
    void SetUp() override
    {
        EnrolmentFixture::SetUp();
        proxy.requireCredentials("user", "pass");
        ASSERT_TRUE(proxy.start());
        ASSERT_TRUE(setUserSetting("Preferences/HostName", "127.0.0.1"));
        ASSERT_TRUE(setUserSetting("Preferences/Port", QString::number(proxy.serverPort())));
        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "3"));
        ASSERT_TRUE(setUserSetting("Preferences/Username", "user"));
        ASSERT_TRUE(savePassword("pass"));
    }

    QByteArray personalDataBody() const
    {
        return EnrolmentRequestBuilder().buildGetRequestData(server.order().requestId, server.order().password);
    }

    // Each kind of proxy failure, through both clients.
    void expectProxyFailuresNamed();

    FakeConnectProxy proxy;
};

} // namespace

TEST_F(ProxySettingsTest, StoredValuesMakeTheProxy)
{
    const struct
    {
        const char* type;
        const char* port;
        const char* user;
        const char* password;
        bool configured;
        QNetworkProxy::ProxyType proxyType;
        quint16 proxyPort;
        bool credentials;
    } cases[] = {
        {"", "3128", "u", "p", false, QNetworkProxy::DefaultProxy, 3128, true},
        {"1", "3128", "u", "p", false, QNetworkProxy::NoProxy, 3128, true},
        {"2", "1080", "u", "p", true, QNetworkProxy::Socks5Proxy, 1080, true},
        {"3", "8080", "u", "", true, QNetworkProxy::HttpProxy, 8080, false},
        {"4", "65535", "", "p", true, QNetworkProxy::HttpCachingProxy, 65535, false},
        {"5", "21", "", "", true, QNetworkProxy::FtpCachingProxy, 21, false},
        // An unknown type leaves the application's default, which is no proxy.
        {"7", "3128", "u", "p", true, QNetworkProxy::DefaultProxy, 3128, true},
        {"0", "3128", "u", "p", true, QNetworkProxy::DefaultProxy, 3128, true},
        // A port that is no 16-bit number reads as 0.
        {"3", "abc", "u", "p", true, QNetworkProxy::HttpProxy, 0, true},
        {"3", "70000", "u", "p", true, QNetworkProxy::HttpProxy, 0, true},
        {"3", "-1", "u", "p", true, QNetworkProxy::HttpProxy, 0, true},
        {"3", "", "u", "p", true, QNetworkProxy::HttpProxy, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.port + "/" + c.user + "/" + c.password);
        ASSERT_TRUE(setUserSetting("Preferences/HostName", "proxy.example.org"));
        ASSERT_TRUE(setUserSetting("Preferences/Port", c.port));
        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", c.type));
        ASSERT_TRUE(setUserSetting("Preferences/Username", c.user));
        ASSERT_TRUE(savePassword(c.password));
        EXPECT_EQ(isProxyConfigured(), c.configured);
        const QNetworkProxy proxy = proxyFromUserSettings();
        EXPECT_EQ(proxy.type(), c.proxyType);
        EXPECT_EQ(proxy.hostName(), "proxy.example.org");
        EXPECT_EQ(proxy.port(), c.proxyPort);
        EXPECT_EQ(proxy.user(), c.credentials ? c.user : "");
        EXPECT_EQ(proxy.password(), c.credentials ? c.password : "");
    }
}

TEST_F(ProxySettingsTest, NothingSavedMeansNoProxy)
{
    EXPECT_FALSE(isProxyConfigured());
    EXPECT_EQ(readProxyPassword(), "");
    EXPECT_FALSE(QFile::exists(getUserSettingsFilePath()));
}

TEST_F(ProxySettingsTest, PasswordIsStoredProtectedInAPrivateFile)
{
    const QString password = QString::fromUtf8("s3cret-p\xc3\xa4ss");
    ASSERT_TRUE(savePassword(password));

    const QByteArray content = TempDir::readFile(getUserSettingsFilePath());
    EXPECT_FALSE(content.contains("s3cret"));
    EXPECT_FALSE(content.contains(password.toUtf8().toBase64()));
    const QString stored = storedPassword();
    EXPECT_TRUE(stored.startsWith(ProtectedPasswordMarker));
    EXPECT_EQ(openedByPython(stored), password);
    EXPECT_EQ(readProxyPassword(), password);
    // The settings layer keeps the value as it was given: protected once, here.
    EXPECT_EQ(getUserSetting(PasswordKey), stored);

    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(getUserSettingsFilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(savePassword(""));
    EXPECT_EQ(storedPassword(), "");
    EXPECT_EQ(readProxyPassword(), "");
}

TEST_F(ProxySettingsTest, PlainPasswordIsUsedAsItStandsAndProtectedAtTheNextSave)
{
    writeSettingsFile("[Preferences]\nProtocolType=3\nUsername=user\nPassword=\"old plain\"\n");
    EXPECT_EQ(readProxyPassword(), "old plain");
    EXPECT_EQ(proxyFromUserSettings().password(), "old plain");

    ASSERT_TRUE(savePassword(readProxyPassword()));
    EXPECT_TRUE(storedPassword().startsWith(ProtectedPasswordMarker));
    EXPECT_EQ(readProxyPassword(), "old plain");
}

TEST_F(ProxySettingsTest, DamagedOrForeignPasswordReadsEmptyWithAWarning)
{
    ASSERT_TRUE(savePassword("mine"));
    QByteArray tampered = QByteArray::fromBase64(storedPassword().mid(ProtectedPasswordMarker.size()).toLatin1());
    tampered[tampered.size() - 1] = char(tampered.at(tampered.size() - 1) ^ 1);
    const QByteArray foreign = [this] {
        QTemporaryDir otherHome;
        qputenv("XDG_DATA_HOME", QFile::encodeName(otherHome.path()));
        const QByteArray blob = Platform::protectForCurrentUser("theirs");
        qputenv("XDG_DATA_HOME", QFile::encodeName(installation.dataHome));
        return blob;
    }();
    ASSERT_FALSE(foreign.isEmpty());

    const QByteArray marker = ProtectedPasswordMarker.toLatin1();
    const QByteArray damaged[] = {marker + tampered.toBase64(), marker + foreign.toBase64(), marker + "not*base64!",
                                  marker, marker + QByteArray("plain text").toBase64()};
    for (const QByteArray& value : damaged) {
        SCOPED_TRACE(value.constData());
        KeysteadTest::LogCapture log;
        ASSERT_TRUE(log.ok());
        // Each value gives the file a new size: Qt's settings cache cannot tell apart two
        // versions of one size written within a millisecond.
        writeSettingsFile("[Preferences]\nUsername=user\nPassword=" + value + "\n" + QByteArray(value.size(), '#') + "\n");
        EXPECT_EQ(readProxyPassword(), "");
        EXPECT_EQ(proxyFromUserSettings().password(), "");
        EXPECT_TRUE(log.text().contains("The stored proxy password cannot be opened for this user"));
    }
}

TEST_F(ProxySettingsTest, PasswordThatCannotBeProtectedIsNotStored)
{
    ASSERT_TRUE(QDir().mkpath(Platform::dataProtectionKeyPath()));
    EXPECT_FALSE(savePassword("s3cret"));
    EXPECT_FALSE(TempDir::readFile(getUserSettingsFilePath()).contains("s3cret"));
}

namespace {

QString describe(const ProxyValues& values)
{
    return QStringList{values.hostName, values.port, values.protocolType, values.username, values.password}.join('|');
}

} // namespace

// Save in Configure Proxy replaces one proxy's settings with another's. A run killed at any moment
// of the save leaves the old settings whole or the new ones whole, never one proxy's password
// beside another proxy's host and user.
TEST_F(ProxySettingsTest, ARunKilledWhileSavingLeavesTheOldOrTheNewSettingsWhole)
{
    const ProxyValues before{"old-proxy.example.org", "3128", "3", "old-user", "old-pass"};
    const ProxyValues after{"new-proxy.example.org", "8080", "2", "new-user", "new-pass"};
    ASSERT_TRUE(writeProxyValues(before));
    const QByteArray saved = TempDir::readFile(getUserSettingsFilePath());
    ASSERT_FALSE(saved.isEmpty());
    // The killed runs' copies for Qt's reader stay in a temporary folder of the test's own.
    const TempDir temporary;
    const QByteArray temporaryPath = QFile::encodeName(temporary.path());

    const KillPoints::States states = KillPoints::everyPoint(
        [&saved] { writeSettingsFile(saved); },
        [&] {
            qputenv("TMPDIR", temporaryPath);
            return writeProxyValues(after) ? 0 : 1;
        },
        [] { return describe(readProxyValues()).toStdString(); },
        {QFile::encodeName(getUserSettingsFilePath()).toStdString()});
    if (states.outcome == KillPoints::Outcome::Untraceable) {
        GTEST_SKIP() << "A save cannot be killed at each system call here: " << states.reason;
    }
    EXPECT_EQ(states.result, 0);
    EXPECT_EQ(states.finished, describe(after).toStdString());
    const std::string old = describe(before).toStdString();
    const std::string now = describe(after).toStdString();
    const KillPoints::States::Seen seen = states.seen(old, now);
    EXPECT_EQ(seen.others, "");
    // The new settings come in as a whole file: never written over the old in place.
    EXPECT_EQ(seen.inPlace, "");
    RecordProperty("system_calls", static_cast<int>(states.calls));
    RecordProperty("killed_runs", static_cast<int>(states.killed.size()));
    // The kills fell both before the new settings reached the file and after.
    EXPECT_GT(seen.old, 0u);
    EXPECT_GT(seen.now, 0u);
}

TEST_F(ProxyLoopbackTest, RequestsGoThroughTheProxyWithItsCredentials)
{
    NetworkManager enrolment(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(), nullptr);
    EXPECT_EQ(send(enrolment), (QStringList{"dataToSign: ", "personalDataReceived"}));

    // Qt asks without credentials first, then answers the challenge with the stored ones.
    const QByteArray target = "localhost:" + QByteArray::number(server.serverPort());
    ASSERT_EQ(proxy.connects().size(), 2);
    EXPECT_EQ(proxy.connects().at(0).target, target);
    EXPECT_EQ(proxy.connects().at(0).authorization, "");
    EXPECT_EQ(proxy.connects().at(0).status, 407);
    EXPECT_EQ(proxy.connects().at(1).target, target);
    EXPECT_EQ(proxy.connects().at(1).authorization, "Basic " + QByteArray("user:pass").toBase64());
    EXPECT_EQ(proxy.connects().at(1).status, 200);
    EXPECT_EQ(server.requests().size(), 1);

    ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(server.order().requestId,
                                                                       server.order().password),
                                ObterCertsAttrKind, server.url(), nullptr);
    EXPECT_EQ(send(attributes), QStringList{"success"});
    EXPECT_EQ(proxy.connects().last().status, 200);
    EXPECT_EQ(server.requests().size(), 2);
}

// Through the proxy too, the body leaves without waiting for the head's acknowledgement: the client's
// connection to the proxy has Nagle's algorithm off while the server reads the request.
TEST_F(ProxyLoopbackTest, TheBodyLeavesWithoutWaitingForTheHeadsAcknowledgement)
{
    QList<QList<bool>> seen;
    QObject::connect(&server, &FakeEnrolmentServer::requestReceived, &server,
                     [&] { seen.append(KeysteadTest::lowDelayStates(proxy.serverPort())); });
    NetworkManager enrolment(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(), nullptr);
    EXPECT_EQ(send(enrolment), (QStringList{"dataToSign: ", "personalDataReceived"}));
    ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(server.order().requestId,
                                                                       server.order().password),
                                ObterCertsAttrKind, server.url(), nullptr);
    EXPECT_EQ(send(attributes), QStringList{"success"});
    EXPECT_EQ(seen, (QList<QList<bool>>{{true}, {true}}));
}

// Through the proxy, Nagle's algorithm goes off on the request's own connection to the proxy alone:
// not on another connection of the process to the proxy made before the request, nor on one to
// another host on the proxy's port made while the request's connection was being made.
TEST_F(ProxyLoopbackTest, OnlyTheRequestsConnectionToTheProxyHasNaglesAlgorithmOff)
{
    QTcpServer otherHost;
    if (!otherHost.listen(QHostAddress(QStringLiteral("127.0.0.2")), proxy.serverPort())) {
        GTEST_SKIP() << "no second loopback address to listen on: " << qPrintable(otherHost.errorString());
    }
    QTcpSocket toProxyBefore;
    toProxyBefore.connectToHost(QStringLiteral("127.0.0.1"), proxy.serverPort());
    ASSERT_TRUE(toProxyBefore.waitForConnected(30000));
    QList<bool> requestsConnection;
    QObject::connect(&server, &FakeEnrolmentServer::requestReceived, &server, [&] {
        requestsConnection.append(KeysteadTest::lowDelayStates(proxy.serverPort()).count(true) == 1);
    });
    NetworkManager enrolment(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(), nullptr);
    ClientSignals seen(&enrolment);
    enrolment.initialize();
    QTcpSocket toOtherHostMeanwhile;
    toOtherHostMeanwhile.connectToHost(QStringLiteral("127.0.0.2"), proxy.serverPort());
    ASSERT_TRUE(toOtherHostMeanwhile.waitForConnected(30000));
    ASSERT_TRUE(KeysteadTest::waitUntil([&] { return !seen.events.isEmpty(); }, 120000));
    EXPECT_EQ(seen.events, (QStringList{"dataToSign: ", "personalDataReceived"}));
    EXPECT_EQ(requestsConnection, QList<bool>{true});
    EXPECT_FALSE(KeysteadTest::lowDelayOn(toProxyBefore.socketDescriptor()));
    EXPECT_FALSE(KeysteadTest::lowDelayOn(toOtherHostMeanwhile.socketDescriptor()));
}

// A proxy given as an address is the request's peer as it is, with no lookup (which would ask the
// resolver for the address's name); one given by its name is looked up beside Qt's own lookup. The
// server's name behind the proxy is the proxy's to look up.
TEST_F(ProxyLoopbackTest, AProxyGivenAsAnAddressIsNotLookedUp)
{
    const struct
    {
        const char* host;
        bool lookedUp;
    } cases[] = {{"127.0.0.1", false}, {"localhost", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        ASSERT_TRUE(setUserSetting("Preferences/HostName", QLatin1String(c.host)));
        KeysteadTest::LogCapture log;
        ASSERT_TRUE(log.ok());
        QList<QList<bool>> seen;
        const QMetaObject::Connection watch = QObject::connect(
            &server, &FakeEnrolmentServer::requestReceived, &server,
            [&] { seen.append(KeysteadTest::lowDelayStates(proxy.serverPort())); });
        NetworkManager enrolment(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(),
                                 nullptr);
        EXPECT_EQ(send(enrolment), (QStringList{"dataToSign: ", "personalDataReceived"}));
        QObject::disconnect(watch);
        EXPECT_EQ(seen, QList<QList<bool>>{{true}});
        const QByteArray written = log.text();
        EXPECT_EQ(written.contains("The addresses of"), c.lookedUp) << written.toStdString();
    }
}

// A request deleted while the lookup of its proxy's name is pending leaves nothing of that lookup
// behind. Each request spells the proxy's name in its own mix of cases (the resolver takes any; Qt
// keeps each spelling apart), so that every lookup is a new one, not an answer from Qt's cache. A
// block left behind is only seen by LeakSanitizer: the glibc heap's figures move by more than that
// with each name Qt's cache keeps.
TEST_F(ProxyLoopbackTest, ARequestDeletedWhileItsLookupIsPendingLeavesNothingBehind)
{
    for (int n = 0; n < 64; ++n) {
        QString host = QStringLiteral("localhost");
        for (int i = 0; i < host.size(); ++i) {
            if ((n & (1 << i)) != 0) {
                host[i] = host[i].toUpper();
            }
        }
        ASSERT_TRUE(setUserSetting("Preferences/HostName", host));
        NetworkManager client(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(), nullptr);
        ClientSignals seen(&client);
        client.initialize();
        EXPECT_TRUE(seen.events.isEmpty());
    }
    // The lookups end on Qt's threads; what they post is taken in here.
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    GTEST_SKIP() << "only LeakSanitizer (the sanitizer build) sees a block a lookup leaves behind";
#endif
}

TEST_F(ProxyLoopbackTest, WrongProxyPasswordEndsInOneMessage)
{
    ASSERT_TRUE(savePassword("wrong"));
    NetworkManager client(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(), nullptr);
    const QStringList events = send(client);
    ASSERT_EQ(events.size(), 1) << qPrintable(events.join(" | "));
    // Told apart from a proxy that asked for credentials and got none.
    EXPECT_EQ(events.first(), "replyError: The proxy did not accept the user name and password. Please check them "
                              "in the proxy settings.")
        << qPrintable(events.first());
    EXPECT_TRUE(server.requests().isEmpty());
}

// A request that fails at the proxy says so with the proxy's texts, not as a missing connection to
// the Internet, for both clients, whatever language Qt speaks.
TEST_F(ProxyLoopbackTest, ProxyFailuresAreNamedAsSuch)
{
    for (const bool otherLanguage : {false, true}) {
        SCOPED_TRACE(otherLanguage ? "Qt in another language" : "Qt in English");
        QtInAnotherLanguage translator;
        if (otherLanguage) {
            QCoreApplication::installTranslator(&translator);
        }
        expectProxyFailuresNamed();
        QCoreApplication::removeTranslator(&translator);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

void ProxyLoopbackTest::expectProxyFailuresNamed()
{
    // A port where nothing listens.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString deadPort = QString::number(closed.serverPort());
    closed.close();
    const QString refused = "replyError: Proxy Connection Refused Error";
    const struct
    {
        const char* name;
        std::function<void()> arrange;
        QString expected;
    } cases[] = {
        {"wrong password", [] { ASSERT_TRUE(savePassword("wrong")); },
         "replyError: The proxy did not accept the user name and password. Please check them in the proxy "
         "settings."},
        {"no credentials",
         [] {
             ASSERT_TRUE(setUserSetting("Preferences/Username", ""));
             ASSERT_TRUE(savePassword(""));
         },
         "replyError: The authentication is required!"},
        {"an HTTP proxy where nothing listens",
         [deadPort] { ASSERT_TRUE(setUserSetting("Preferences/Port", deadPort)); }, refused},
        {"a SOCKS 5 proxy where nothing listens",
         [deadPort] {
             ASSERT_TRUE(setUserSetting("Preferences/Port", deadPort));
             ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "2"));
         },
         refused},
        {"a proxy that denies the connection", [this] { proxy.refuseWith(403, "Forbidden"); }, refused},
        {"a proxy that answers with a status of its own", [this] { proxy.refuseWith(502, "Bad Gateway"); },
         "replyError: The proxy could not connect to the server. Please try again later. If the error persists, "
         "contact your network administrator."},
        {"a proxy that answers with a status of its own once", [this] { proxy.refuseWith(502, "Bad Gateway", 1); },
         "replyError: The proxy did not open the connection to the server for this request, though it does now. "
         "Please try again."},
        {"a proxy that drops the connection after CONNECT", [this] { proxy.dropAfterConnect(true); },
         "replyError: Proxy Connection Closed Error"},
        {"a proxy that closes after passing on half of the request", [this] { proxy.cutTheRequest(true); },
         ClosedThroughTheProxy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setUserSetting("Preferences/Port", QString::number(proxy.serverPort())));
        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "3"));
        ASSERT_TRUE(setUserSetting("Preferences/Username", "user"));
        ASSERT_TRUE(savePassword("pass"));
        // Arranged for each client: a proxy may fail only once.
        c.arrange();
        NetworkManager enrolment(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(),
                                 nullptr);
        EXPECT_EQ(send(enrolment), QStringList{c.expected});
        c.arrange();
        ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(server.order().requestId,
                                                                           server.order().password),
                                    ObterCertsAttrKind, server.url(), nullptr);
        EXPECT_EQ(send(attributes), QStringList{c.expected});
        proxy.refuseWith(0, QByteArray());
        proxy.dropAfterConnect(false);
        proxy.cutTheRequest(false);
    }
    // The cut request reached the server in part.
    EXPECT_GT(proxy.requestBytesPassed(), 0);
    EXPECT_GT(proxy.requestBytesHeldBack(), 0);
}

// Once the request went out through the proxy, a close before the answer reaches the client as the
// proxy's close, whether the server closed first (having taken the whole request) or the proxy cut
// the request on its way (ProxyFailuresAreNamedAsSuch): the text names the proxy's connection and
// both, not the server alone.
TEST_F(ProxyLoopbackTest, AServerThatClosesThroughTheProxyIsNamedWithTheProxy)
{
    for (const QString& scenario : {FakeEnrolmentServer::Closed, FakeEnrolmentServer::Reset}) {
        SCOPED_TRACE(scenario.toStdString());
        server.useScenario(scenario);
        NetworkManager enrolment(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(),
                                 nullptr);
        EXPECT_EQ(send(enrolment), QStringList{ClosedThroughTheProxy});
        ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(server.order().requestId,
                                                                           server.order().password),
                                    ObterCertsAttrKind, server.url(), nullptr);
        EXPECT_EQ(send(attributes), QStringList{ClosedThroughTheProxy});
    }
    EXPECT_EQ(server.requests().size(), 4);
}

// Once the server's answer had begun, a close through the proxy cut the answer short: the server did
// answer, and the message is the one the same answer gives without a proxy, never the proxy's "closed
// before the server answered". Answers cut short: in the body its length promised, right after the
// head, and (ending with the connection) without a length.
TEST_F(ProxyLoopbackTest, AnAnswerCutShortThroughTheProxyIsToldAsWithoutOne)
{
    const auto cut = [](int keptPercent, bool promisedLength) {
        return [keptPercent, promisedLength](FakeEnrolmentServer& server, const FakeEnrolmentServer::Request& request) {
            FakeEnrolmentServer::Reply reply = server.goodReply(request);
            const int whole = reply.body.size();
            reply.body.truncate(whole * keptPercent / 100);
            reply.withoutLength = true;
            if (promisedLength) {
                reply.headers.append({"Content-Length", QByteArray::number(whole)});
            }
            return reply;
        };
    };
    const struct
    {
        const char* name;
        FakeEnrolmentServer::Scenario scenario;
    } cases[] = {
        {"cut in the body of a promised length", cut(50, true)},
        {"cut right after the head", cut(0, true)},
        {"cut without a length", cut(50, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.addScenario(c.name, c.scenario);
        server.useScenario(c.name);
        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "1"));
        NetworkManager direct(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(), nullptr);
        const QStringList withoutProxy = send(direct);
        ASSERT_EQ(withoutProxy.size(), 1) << qPrintable(withoutProxy.join(" | "));
        EXPECT_NE(withoutProxy.first(), ClosedThroughTheProxy);

        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", "3"));
        int connects = proxy.connects().size();
        NetworkManager enrolment(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(),
                                 nullptr);
        EXPECT_EQ(send(enrolment), withoutProxy);
        EXPECT_GT(proxy.connects().size(), connects);
        connects = proxy.connects().size();
        ACNetworkManager attributes(ACRequestBuilder().buildObterCertsAttr(server.order().requestId,
                                                                           server.order().password),
                                    ObterCertsAttrKind, server.url(), nullptr);
        const QStringList attributesSaid = send(attributes);
        ASSERT_EQ(attributesSaid.size(), 1);
        EXPECT_NE(attributesSaid.first(), ClosedThroughTheProxy);
        EXPECT_GT(proxy.connects().size(), connects);
    }
}

// The connection test goes a request's way through the proxy, with the proxy's user and password:
// it opens where the request could pass, and names the proxy's failure by the socket's code where
// it could not.
TEST_F(ProxyLoopbackTest, TheConnectionTestThroughTheProxyNamesItsFailureByCode)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    const QNetworkProxy good(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.serverPort(), "user", "pass");
    QNetworkProxy wrongPassword = good;
    wrongPassword.setPassword("wrong");
    QNetworkProxy nothingListens = good;
    nothingListens.setPort(deadPort);
    QNetworkProxy socks = nothingListens;
    socks.setType(QNetworkProxy::Socks5Proxy);
    using Error = QAbstractSocket::SocketError;
    const struct
    {
        const char* name;
        QNetworkProxy proxy;
        int refusal;
        bool connected;
        Error expected;
    } cases[] = {
        {"a way that opens", good, 0, true, Error::UnknownSocketError},
        {"a wrong password", wrongPassword, 0, false, Error::ProxyAuthenticationRequiredError},
        {"an HTTP proxy where nothing listens", nothingListens, 0, false, Error::ProxyConnectionRefusedError},
        {"a SOCKS 5 proxy where nothing listens", socks, 0, false, Error::ProxyConnectionRefusedError},
        {"a proxy that denies the way", good, 403, false, Error::SocketAccessError},
        {"a proxy that does not find the server", good, 404, false, Error::HostNotFoundError},
        {"a proxy that answers with a status of its own", good, 502, false, Error::ProxyProtocolError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.refuseWith(c.refusal, "Refused");
        ProxyConnectionTest test;
        test.setTimeout(30000);
        QList<bool> ends;
        QObject::connect(&test, &ProxyConnectionTest::finished,
                         [&ends](bool connected, const QString&) { ends.append(connected); });
        test.start("localhost", server.serverPort(), c.proxy);
        ASSERT_TRUE(KeysteadTest::waitUntil([&] { return !ends.isEmpty(); }, 30000));
        QCoreApplication::processEvents();
        EXPECT_EQ(ends, QList<bool>{c.connected});
        EXPECT_EQ(test.socketError(), c.expected);
    }
    // Nothing went through the way that opened.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ProxyLoopbackTest, NoProxyTypeGoesStraightToTheServer)
{
    for (const char* type : {"1", "7"}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(setUserSetting("Preferences/ProtocolType", type));
        NetworkManager client(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(), nullptr);
        EXPECT_EQ(send(client), (QStringList{"dataToSign: ", "personalDataReceived"}));
    }
    EXPECT_TRUE(proxy.connects().isEmpty());
    EXPECT_EQ(server.requests().size(), 2);
}

namespace {

// The CONNECT proxy as a process of its own, the only one that knows the password it requires: the
// test's own proxy would hold its credentials, Base64-encoded, and what it read of each request.
class ProxyProgram
{
public:
    explicit ProxyProgram(const QStringList& arguments)
    {
        m_process.start(QStringLiteral(KEYSTEAD_FAKE_CONNECT_PROXY), arguments);
        while (m_process.waitForReadyRead(30000) && !m_process.canReadLine()) {
        }
        m_port = m_process.readLine().trimmed().toUShort();
    }
    ~ProxyProgram()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // 0 when the proxy did not start.
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace

// The proxy's password is the request's to use: once a request through the proxy has ended, the
// client that sent it holds no copy of it, nor does the network stack, whether the proxy took the
// password, refused it, or denied the way after all (which the client looks into with a connection
// of its own, through the proxy): not as stored and typed, not in the Basic credentials the
// requests carried ("user:password" Base64-encoded). The password is one the run made up and only
// the proxy's process knows it besides this one, so any copy found is the program's.
TEST_F(ProxyLoopbackTest, NoCopyOfTheProxysPasswordOutlivesTheRequest)
{
    if (!KeysteadTest::CarriesTheClearing) {
        GTEST_SKIP() << KeysteadTest::NoClearingHere << ": a freed block keeps the password's bytes";
    }
    using KeysteadTest::SecretScan;
    const struct
    {
        const char* name;
        bool accepted;
        const char* refusal;
        QStringList events;
    } rows[] = {
        {"the proxy takes it", true, nullptr, {"dataToSign: ", "personalDataReceived"}},
        {"the proxy refuses it", false, nullptr,
         {"replyError: The proxy did not accept the user name and password. Please check them in the proxy "
          "settings."}},
        {"the proxy denies the way", true, "403", {"replyError: Proxy Connection Refused Error"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SecretScan password(15);
        TempDir folder;
        const QString required = folder.filePath("proxy-password");
        if (row.accepted) {
            ASSERT_TRUE(password.writeTo(QFile::encodeName(required).constData()));
        } else {
            folder.writeFile("proxy-password", "another");
        }
        QStringList arguments{"--user", "user", "--password-file", required};
        if (row.refusal != nullptr) {
            arguments << "--refuse" << row.refusal;
        }
        const ProxyProgram program(arguments);
        ASSERT_NE(program.port(), 0);
        ASSERT_TRUE(setUserSetting("Preferences/Port", QString::number(program.port())));
        {
            QString typed = QString::fromLatin1(password.text());
            ASSERT_TRUE(savePassword(typed));
            ASSERT_FALSE(password.find().empty()) << "the search does not see the heap";
            typed.fill(QChar(u'\0'));
        }
        NetworkManager client(personalDataBody(), GetRequestDataKind, server.order().requestId, server.url(), nullptr);
        EXPECT_EQ(send(client), row.events);
        const auto found = password.find();
        EXPECT_TRUE(found.empty()) << SecretScan::describe(found);
    }
}
