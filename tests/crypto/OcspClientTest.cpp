/*
 * Tests QOpenSSL::spc_verify_via_ocsp against two kinds of responder. One is a real
 * OcspResponderProcess per signer fixture, whose answers are also checked against openssl's own
 * ocsp client. The other is an in-process OcspStubResponder whose replies each test builds with
 * makeOcspAnswer from the request body it receives. The fixture loads the intermediate issuer's
 * certificate and key once per suite and keeps the started responder processes in a static map
 * until suite teardown. Every check goes through check(), which fills an OcspCheckRequest the same
 * way each time and also requires that no OpenSSL errors stay queued. The groups cover URL
 * parsing, the request on the wire, mapping of response statuses, time limits, closed ports, TLS
 * and IPv6.
 */
#include "common/OpenSslPtr.h"
#include "crypto/OcspCheckRequest.h"
#include "crypto/OcspResult.h"
#include "crypto/QOpenSSL.h"
#include "crypto/X509AC.h"
#include "tests/crypto/OcspStubResponder.h"
#include "tests/crypto/OcspTestSupport.h"
#include "tests/support/OcspResponderProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <utility>

namespace {

using KeysteadTest::OcspResponderProcess;
using namespace ocsptest;

// Lets std::unique_ptr release an SSL_CTX with SSL_CTX_free.
struct SslCtxDeleter
{
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

// The responder signers of the CA fixture.
struct Signer
{
    const char* certificate;
    const char* key;
};
// Keys accepted by responder(), each mapped to a certificate and key fixture. The rows of
// RealResponderStatusesAndSigners describe each signer's relation to the issuer.
const std::map<std::string, Signer> Signers = {
    {"issuer", {"int.pem", "int.key"}},        {"delegated", {"responder.pem", "responder.key"}},
    {"rogue", {"rogue.pem", "rogue.key"}},     {"sibling", {"sibling.pem", "sibling.key"}},
    {"noPurpose", {"noeku.pem", "noeku.key"}},
};

class OcspClientTest : public ::testing::Test
{
protected:
    // The owning wrappers are released into raw static pointers so the issuer outlives every test.
    // TearDownTestSuite frees them.
    static void SetUpTestSuite()
    {
        s_issuer = loadCertificate("int.pem").release();
        s_issuerKey = loadKey("int.key").release();
    }

    static void TearDownTestSuite()
    {
        // Destroying the map's entries ends every responder process started during the suite.
        s_responders.clear();
        X509_free(s_issuer);
        EVP_PKEY_free(s_issuerKey);
    }

    // One real responder per signer and certificate choice, shared by the whole suite.
    static OcspResponderProcess& responder(const std::string& signer, bool withoutCertificates)
    {
        // The key separates the two modes of one signer, for example "delegated" and
        // "delegated/no-certs". operator[] creates an empty slot the first time, and the process
        // is started only then.
        const std::string key = signer + (withoutCertificates ? "/no-certs" : "");
        auto& slot = s_responders[key];
        if (!slot) {
            slot = std::make_unique<OcspResponderProcess>();
            OcspResponderProcess::Options options;
            options.index = fixture("index.txt");
            options.caCertificate = fixture("int.pem");
            options.signerCertificate = fixture(Signers.at(signer).certificate);
            options.signerKey = fixture(Signers.at(signer).key);
            options.withoutCertificates = withoutCertificates;
            // EXPECT rather than ASSERT, because this function returns a reference. A start
            // failure is recorded with the responder's output, and the checks against it then fail
            // too.
            EXPECT_TRUE(slot->start(options)) << qPrintable(slot->output());
        }
        return *slot;
    }

    // A check of the way the certificate classes fill it in.
    static std::uint32_t check(const QString& url, X509* certificate, X509AC* ac = nullptr,
                               X509* issuer = s_issuer, int timeoutSeconds = 0)
    {
        // The request is filled as the certificate classes fill it: store defaults first, then
        // URL, subject, issuer and trust.
        OcspCheckRequest request;
        QOpenSSL::spc_init_x509store(request.store);
        request.url = url.toLocal8Bit();
        request.certificate = certificate;
        request.attributeCertificate = ac;
        request.issuer = issuer;
        // The store's CA text is the issuer alone, serialized as a bundle. The openssl cross-check
        // below anchors at root.pem instead.
        request.store.caFileText = QOpenSSL::X509ToBuffer(issuer, FormatBundle);
        // A timeout of 0 keeps the value set by spc_init_x509store.
        if (timeoutSeconds > 0) {
            request.store.timeoutSeconds = timeoutSeconds;
        }
        // The check mode follows from whether an attribute certificate was given.
        const std::uint32_t result = QOpenSSL::spc_verify_via_ocsp(
            &request, ac != nullptr ? OcspCheckAttributeCertificate : OcspCheckCertificate);
        // A check must leave OpenSSL's error queue empty, even when it fails.
        EXPECT_EQ(ERR_peek_error(), 0u) << "the check left errors queued";
        return result;
    }

    // Answer signed by the issuer with its own key. Every other OcspAnswer field keeps its
    // default, which the "good" stub row shows gives OcspGood.
    static OcspAnswer goodAnswer()
    {
        OcspAnswer answer;
        answer.signer = s_issuer;
        answer.signerKey = s_issuerKey;
        return answer;
    }

    static X509* s_issuer;
    static EVP_PKEY* s_issuerKey;
    static std::map<std::string, std::unique_ptr<OcspResponderProcess>> s_responders;
};

X509* OcspClientTest::s_issuer = nullptr;
EVP_PKEY* OcspClientTest::s_issuerKey = nullptr;
std::map<std::string, std::unique_ptr<OcspResponderProcess>> OcspClientTest::s_responders;

// --- the real responder --------------------------------------------------------------------------

struct ResponderRow
{
    const char* name;
    const char* signer;
    bool withoutCertificates;
    // Files ending in ".der" are loaded as attribute certificates and skip the openssl
    // cross-check.
    const char* subject; // leaf-*.pem (a certificate) or ac-*.der (an attribute certificate)
    // Result spc_verify_via_ocsp must give, and also what openssl's verdict must map to.
    std::uint32_t expected;
};

TEST_F(OcspClientTest, RealResponderStatusesAndSigners)
{
    // The issuer may leave its certificate out and still be accepted, because the store already
    // holds it. A delegated responder that hides its certificate is refused.
    const ResponderRow rows[] = {
        {"issuer signs, good", "issuer", false, "leaf-good.pem", OcspGood},
        {"issuer signs, revoked", "issuer", false, "leaf-revoked.pem", OcspRevoked},
        {"issuer signs, unknown", "issuer", false, "leaf-unknown.pem", OcspUnknownStatus},
        {"issuer signs without its certificate", "issuer", true, "leaf-good.pem", OcspGood},
        {"issuer signs, attribute certificate good", "issuer", false, "ac-good.der", OcspGood},
        {"issuer signs, attribute certificate revoked", "issuer", false, "ac-revoked.der", OcspRevoked},
        {"issuer signs, attribute certificate unknown", "issuer", false, "ac-unknown.der", OcspUnknownStatus},
        {"delegated responder, good", "delegated", false, "leaf-good.pem", OcspGood},
        {"delegated responder, revoked", "delegated", false, "leaf-revoked.pem", OcspRevoked},
        {"delegated responder, unknown", "delegated", false, "leaf-unknown.pem", OcspUnknownStatus},
        {"delegated responder, attribute certificate", "delegated", false, "ac-good.der", OcspGood},
        {"delegated responder that hides its certificate", "delegated", true, "leaf-good.pem",
         OcspInvalidResponse},
        {"self-signed rogue signer", "rogue", false, "leaf-good.pem", OcspInvalidResponse},
        {"self-signed rogue signer, attribute certificate", "rogue", false, "ac-good.der",
         OcspInvalidResponse},
        {"responder of another CA", "sibling", false, "leaf-revoked.pem", OcspInvalidResponse},
        {"issued by the issuer without the OCSP purpose", "noPurpose", false, "leaf-good.pem",
         OcspInvalidResponse},
    };
    for (const ResponderRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Responders are started lazily and shared by every row with the same signer and mode.
        OcspResponderProcess& server = responder(row.signer, row.withoutCertificates);
        const QString subject = QString::fromLatin1(row.subject);
        if (subject.endsWith(".der")) {
            const X509AcPtr ac = loadAttributeCertificate(fixture(subject));
            EXPECT_EQ(check(server.url(), nullptr, ac.get()), row.expected);
            continue;
        }
        const X509Ptr certificate = loadCertificate(subject);
        EXPECT_EQ(check(server.url(), certificate.get()), row.expected);

        // openssl's own client, anchored at the root, must come to the same answer.
        const QString answer =
            run("openssl", {"ocsp", "-issuer", fixture("int.pem"), "-cert", fixture(subject), "-url",
                            server.url(), "-CAfile", fixture("root.pem")});
        // Anything openssl does not verify counts as an invalid response. Otherwise the word after
        // "<subject>: " decides, so "leaf-revoked.pem: revoked" gives OcspRevoked. The pattern is
        // unanchored and escaped, so it matches at the end of the full fixture path openssl
        // prints.
        std::uint32_t expectedByOpenssl = OcspInvalidResponse;
        if (answer.contains("Response verify OK")) {
            const QRegularExpressionMatch status =
                QRegularExpression(QRegularExpression::escape(subject) + ": (good|revoked|unknown)")
                    .match(answer);
            const QString word = status.captured(1);
            expectedByOpenssl = word == "good"      ? OcspGood
                                : word == "revoked" ? OcspRevoked
                                                    : OcspUnknownStatus;
        }
        // openssl's verdict must match the row too, which keeps the table honest.
        EXPECT_EQ(expectedByOpenssl, row.expected) << qPrintable(answer);
    }
}

// --- addresses and the request on the wire -------------------------------------------------------

TEST_F(OcspClientTest, AddressesThatDoNotParseMakeNoConnection)
{
    // The reply is never used: none of the URLs below may open a connection.
    OcspStubResponder stub;
    ASSERT_TRUE(stub.start([](const QByteArray&) { return OcspStubResponder::Reply{}; }));
    const X509Ptr leaf = loadCertificate("leaf-good.pem");
    const QString port = QString::number(stub.port());
    // Rejected in order: empty, no scheme, scheme-relative, ftp, upper-case HTTP, no host, empty
    // host, port 99999 (beyond 65535), and a non-numeric port.
    const QString urls[] = {
        "",
        "127.0.0.1:" + port + "/ocsp",
        "//127.0.0.1:" + port + "/ocsp",
        "ftp://127.0.0.1:" + port + "/ocsp",
        "HTTP://127.0.0.1:" + port + "/ocsp",
        "http://",
        "http://:" + port + "/ocsp",
        "http://127.0.0.1:99999/ocsp",
        "http://127.0.0.1:port/ocsp",
    };
    for (const QString& url : urls) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(check(url, leaf.get()), OcspBadUrl);
    }
    // Zero connections shows each URL was refused before any socket was opened.
    EXPECT_EQ(stub.connections(), 0);
}

// The request line keeps the URL's path and uses "/" when the path is empty. The head names the
// OCSP content type and carries no Host header.
TEST_F(OcspClientTest, RequestIsAnHttp10PostWithANonce)
{
    const X509Ptr leaf = loadCertificate("leaf-good.pem");
    OcspStubResponder stub;
    ASSERT_TRUE(stub.start([](const QByteArray& body) {
        return OcspStubResponder::httpReply(makeOcspAnswer(body, goodAnswer()));
    }));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(stub.port());
    const struct
    {
        QString url;
        QByteArray requestLine;
    } rows[] = {
        {base + "/path", "POST /path HTTP/1.0"},
        {base, "POST / HTTP/1.0"},
        {base + "/", "POST / HTTP/1.0"},
        {base + "/a/b", "POST /a/b HTTP/1.0"},
    };
    KeysteadTest::TempDir dir;
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        EXPECT_EQ(check(row.url, leaf.get()), OcspGood);
        // The stub records one request per check, so the count must grow by exactly one per row.
        ASSERT_EQ(stub.requests().size(), index + 1);
        const QByteArray raw = stub.requests().at(index++);
        // A blank line separates the HTTP head from the DER body.
        const int headEnd = raw.indexOf("\r\n\r\n");
        ASSERT_GT(headEnd, 0);
        const QList<QByteArray> head = raw.left(headEnd).split('\n');
        EXPECT_EQ(head.first().trimmed(), row.requestLine);
        EXPECT_TRUE(raw.left(headEnd).contains("Content-Type: application/ocsp-request"));
        // Lower-casing the head catches a Host header in any capitalization.
        EXPECT_FALSE(raw.left(headEnd).toLower().contains("\nhost:")) << raw.left(headEnd).constData();

        // openssl decodes what was sent: the leaf's serial under the issuer, and a 16-byte nonce.
        const QString path = dir.writeFile(QStringLiteral("request-%1.der").arg(index), raw.mid(headEnd + 4));
        const QString text = run("openssl", {"ocsp", "-reqin", path, "-req_text"});
        EXPECT_TRUE(text.contains("Serial Number: 1001")) << qPrintable(text);
        const QRegularExpressionMatch nonce =
            QRegularExpression("OCSP Nonce:\\s*\\n\\s*0410([0-9A-F]+)").match(text);
        ASSERT_TRUE(nonce.hasMatch()) << qPrintable(text);
        EXPECT_EQ(nonce.captured(1).size(), 32);
    }
}

// An attribute certificate's CertID must hash the issuer's DER subject name and the contents of
// its public key bit string with SHA-1, as an ordinary certificate's would. Upper-case hex matches
// openssl's printout.
TEST_F(OcspClientTest, AttributeCertificateIdNamesItsIssuerAndSerial)
{
    OcspStubResponder stub;
    ASSERT_TRUE(stub.start([](const QByteArray& body) {
        return OcspStubResponder::httpReply(makeOcspAnswer(body, goodAnswer()));
    }));
    const X509AcPtr ac = loadAttributeCertificate(fixture("ac-good.der"));
    EXPECT_EQ(check(QStringLiteral("http://127.0.0.1:%1/ocsp").arg(stub.port()), nullptr, ac.get()),
              OcspGood);
    ASSERT_EQ(stub.requests().size(), 1);
    const QByteArray raw = stub.requests().first();
    KeysteadTest::TempDir dir;
    const QString path = dir.writeFile("request.der", raw.mid(raw.indexOf("\r\n\r\n") + 4));
    const QString text = run("openssl", {"ocsp", "-reqin", path, "-req_text"});

    // The attribute certificate's issuer name is the issuer's subject, byte for byte.
    unsigned char* der = nullptr;
    // Given a pointer to null, i2d_X509_NAME allocates the buffer, which OPENSSL_free releases
    // below.
    const int length = i2d_X509_NAME(X509_get_subject_name(s_issuer), &der);
    const QByteArray nameHash =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<char*>(der), length), QCryptographicHash::Sha1)
            .toHex()
            .toUpper();
    OPENSSL_free(der);
    const ASN1_BIT_STRING* key = X509_get0_pubkey_bitstr(s_issuer);
    const QByteArray keyHash =
        QCryptographicHash::hash(
            QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(key)), ASN1_STRING_length(key)),
            QCryptographicHash::Sha1)
            .toHex()
            .toUpper();
    EXPECT_TRUE(text.contains("Issuer Name Hash: " + nameHash)) << qPrintable(text);
    EXPECT_TRUE(text.contains("Issuer Key Hash: " + keyHash)) << qPrintable(text);
    EXPECT_TRUE(text.contains("Serial Number: 2001")) << qPrintable(text);
}

// A signing key that does not match the signer certificate must fail as OcspSigningFailed before
// connecting. The matching key sends a signed request, which openssl shows signed with
// sha1WithRSAEncryption.
TEST_F(OcspClientTest, SignedRequestAndSigningFailure)
{
    OcspStubResponder stub;
    ASSERT_TRUE(stub.start([](const QByteArray& body) {
        return OcspStubResponder::httpReply(makeOcspAnswer(body, goodAnswer()));
    }));
    const X509Ptr leaf = loadCertificate("leaf-good.pem");
    const X509Ptr signer = loadCertificate("responder.pem");
    const EvpPkeyPtr signerKey = loadKey("responder.key");
    const EvpPkeyPtr otherKey = loadKey("leaf.key");
    const QString url = QStringLiteral("http://127.0.0.1:%1/ocsp").arg(stub.port());

    const auto signedCheck = [&](EVP_PKEY* key) {
        OcspCheckRequest request;
        QOpenSSL::spc_init_x509store(request.store);
        request.url = url.toLatin1();
        request.certificate = leaf.get();
        request.issuer = s_issuer;
        request.store.caFileText = QOpenSSL::X509ToBuffer(s_issuer, FormatBundle);
        request.signerCertificate = signer.get();
        request.signerKey = key;
        return QOpenSSL::spc_verify_via_ocsp(&request, OcspCheckCertificate);
    };
    EXPECT_EQ(signedCheck(otherKey.get()), OcspSigningFailed);
    EXPECT_EQ(stub.connections(), 0);

    EXPECT_EQ(signedCheck(signerKey.get()), OcspGood);
    ASSERT_EQ(stub.requests().size(), 1);
    const QByteArray raw = stub.requests().first();
    KeysteadTest::TempDir dir;
    const QString path = dir.writeFile("request.der", raw.mid(raw.indexOf("\r\n\r\n") + 4));
    const QString text = run("openssl", {"ocsp", "-reqin", path, "-req_text"});
    EXPECT_TRUE(text.contains("Signature Algorithm: sha1WithRSAEncryption")) << qPrintable(text);
}

// No CertID can be built for an attribute certificate without an issuer name, for a leaf without
// an issuer, or with no subject at all. Each gives OcspUnknownError without contacting the stub.
TEST_F(OcspClientTest, NoCertificateIdMakesNoConnection)
{
    OcspStubResponder stub;
    ASSERT_TRUE(stub.start([](const QByteArray&) { return OcspStubResponder::Reply{}; }));
    const QString url = QStringLiteral("http://127.0.0.1:%1/ocsp").arg(stub.port());
    const X509Ptr leaf = loadCertificate("leaf-good.pem");
    // Its issuer is a baseCertificateID alone: no name to hash.
    const X509AcPtr noIssuerName = loadAttributeCertificate(fixture("ac-noissuer.der"));
    EXPECT_EQ(check(url, nullptr, noIssuerName.get()), OcspUnknownError);
    EXPECT_EQ(check(url, leaf.get(), nullptr, nullptr), OcspUnknownError);
    EXPECT_EQ(check(url, nullptr), OcspUnknownError);
    EXPECT_EQ(stub.connections(), 0);
}

// --- what only a stub can answer -----------------------------------------------------------------

struct StubRow
{
    const char* name;
    // Builds the stub's reply from the raw request body it received.
    std::function<OcspStubResponder::Reply(const QByteArray&)> reply;
    std::uint32_t expected;
};

// Wraps the DER answer made for this request body in an HTTP reply.
OcspStubResponder::Reply answerWith(const QByteArray& body, OcspAnswer answer)
{
    return OcspStubResponder::httpReply(makeOcspAnswer(body, answer));
}

TEST_F(OcspClientTest, StubAnswers)
{
    const X509Ptr rogue = loadCertificate("rogue.pem");
    const EvpPkeyPtr rogueKey = loadKey("rogue.key");
    // Returns a reply builder that keeps the issuer-signed good answer but sets the top-level
    // response status.
    const auto withStatus = [](int status) {
        return [status](const QByteArray& body) {
            OcspAnswer answer = goodAnswer();
            answer.responseStatus = status;
            return answerWith(body, answer);
        };
    };
    // Returns a reply builder that applies one change to the good answer. The answer is built when
    // the request arrives, because it depends on the request body.
    const auto changed = [](std::function<void(OcspAnswer&)> change) {
        return [change](const QByteArray& body) {
            OcspAnswer answer = goodAnswer();
            change(answer);
            return answerWith(body, answer);
        };
    };
    // Error statuses map one to one. Status 4 gives OcspUnknownError. Nonce, CertID or signature
    // mismatches give OcspInvalidResponse. Stale or future answers and any transport failure give
    // OcspNoResponse.
    const StubRow rows[] = {
        {"good", changed([](OcspAnswer&) {}), OcspGood},
        {"revoked", changed([](OcspAnswer& a) { a.certificateStatus = V_OCSP_CERTSTATUS_REVOKED; }),
         OcspRevoked},
        {"unknown", changed([](OcspAnswer& a) { a.certificateStatus = V_OCSP_CERTSTATUS_UNKNOWN; }),
         OcspUnknownStatus},
        {"malformedRequest", withStatus(OCSP_RESPONSE_STATUS_MALFORMEDREQUEST), OcspMalformedRequest},
        {"internalError", withStatus(OCSP_RESPONSE_STATUS_INTERNALERROR), OcspInternalError},
        {"tryLater", withStatus(OCSP_RESPONSE_STATUS_TRYLATER), OcspTryLater},
        {"sigRequired", withStatus(OCSP_RESPONSE_STATUS_SIGREQUIRED), OcspSignatureRequired},
        {"unauthorized", withStatus(OCSP_RESPONSE_STATUS_UNAUTHORIZED), OcspUnauthorized},
        {"a status number no standard gives", withStatus(4), OcspUnknownError},
        {"successful without a basic response", changed([](OcspAnswer& a) { a.withBasicResponse = false; }),
         OcspInvalidResponse},
        {"no nonce", changed([](OcspAnswer& a) { a.nonce = OcspAnswer::NoNonce; }), OcspInvalidResponse},
        {"another nonce", changed([](OcspAnswer& a) { a.nonce = OcspAnswer::WrongNonce; }),
         OcspInvalidResponse},
        {"status of another certificate", changed([](OcspAnswer& a) { a.otherCertificate = true; }),
         OcspInvalidResponse},
        {"signed by a rogue key", changed([&](OcspAnswer& a) {
             a.signer = rogue.get();
             a.signerKey = rogueKey.get();
         }),
         OcspInvalidResponse},
        {"issuer's signature, certificate left out", changed([](OcspAnswer& a) { a.includeSigner = false; }),
         OcspGood},
        {"stale: next update passed yesterday", changed([](OcspAnswer& a) {
             // thisUpdate two days ago and nextUpdate one day ago: the answer has expired.
             a.thisUpdateSeconds = -2 * 86400;
             a.nextUpdateSeconds = -86400;
         }),
         OcspNoResponse},
        {"made an hour in the future", changed([](OcspAnswer& a) { a.thisUpdateSeconds = 3600; }),
         OcspNoResponse},
        {"next update a minute ago, within the tolerance", changed([](OcspAnswer& a) {
             // nextUpdate only 60 seconds past is still accepted.
             a.thisUpdateSeconds = -3600;
             a.nextUpdateSeconds = -60;
         }),
         OcspGood},
        {"no next update", changed([](OcspAnswer& a) { a.nextUpdateSeconds = LONG_MIN; }), OcspGood},
        {"connection closed without a reply",
         [](const QByteArray&) {
             return OcspStubResponder::Reply{OcspStubResponder::Reply::Close, {}};
         },
         OcspNoResponse},
        {"a body that is no OCSP response",
         [](const QByteArray&) { return OcspStubResponder::httpReply("this is not DER"); }, OcspNoResponse},
        {"a response cut short",
         [](const QByteArray& body) {
             // The first 40 bytes of a valid answer: the DER cannot parse.
             return OcspStubResponder::httpReply(makeOcspAnswer(body, goodAnswer()).left(40));
         },
         OcspNoResponse},
        {"HTTP error status",
         [](const QByteArray& body) {
             return OcspStubResponder::httpReply(makeOcspAnswer(body, goodAnswer()), 500);
         },
         OcspNoResponse},
        {"not HTTP at all",
         [](const QByteArray&) {
             return OcspStubResponder::Reply{OcspStubResponder::Reply::Send, "SSH-2.0-OpenSSH\r\n"};
         },
         OcspNoResponse},
    };
    // A fresh stub per row, so its request count belongs to that row alone.
    for (const StubRow& row : rows) {
        SCOPED_TRACE(row.name);
        OcspStubResponder stub;
        ASSERT_TRUE(stub.start(row.reply));
        const X509Ptr leaf = loadCertificate("leaf-good.pem");
        EXPECT_EQ(check(QStringLiteral("http://127.0.0.1:%1/ocsp").arg(stub.port()), leaf.get()),
                  row.expected);
        // Every row must send exactly one request, so each expected code comes from handling the
        // reply, not from failing before the request was sent.
        EXPECT_EQ(stub.requests().size(), 1);
    }
}

// The stub accepts and reads but never answers. A one-second timeout must end the check with
// OcspNoResponse.
TEST_F(OcspClientTest, SilentResponderEndsInTheTimeout)
{
    OcspStubResponder stub;
    ASSERT_TRUE(stub.start([](const QByteArray&) {
        return OcspStubResponder::Reply{OcspStubResponder::Reply::Silent, {}};
    }));
    const X509Ptr leaf = loadCertificate("leaf-good.pem");
    EXPECT_EQ(
        check(QStringLiteral("http://127.0.0.1:%1/ocsp").arg(stub.port()), leaf.get(), nullptr, s_issuer, 1),
        OcspNoResponse);
    // On a loaded machine the stub may record the request only after the client gave up waiting.
    QDeadlineTimer deadline(5000);
    // Polls every 10 ms for up to 5 seconds.
    while (stub.requests().isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    EXPECT_EQ(stub.requests().size(), 1);
}

// Nothing listens on the port freeLoopbackPort() returns, so the check fails to connect and
// spc_connect returns null.
TEST_F(OcspClientTest, ClosedPortIsAConnectionFailure)
{
    const int port = OcspResponderProcess::freeLoopbackPort();
    ASSERT_GT(port, 0);
    const X509Ptr leaf = loadCertificate("leaf-good.pem");
    EXPECT_EQ(check(QStringLiteral("http://127.0.0.1:%1/ocsp").arg(port), leaf.get()), OcspConnectionFailed);

    OcspStoreSettings settings;
    QOpenSSL::spc_init_x509store(settings);
    // Anything but null, to see it cleared.
    SSL_CTX* context = reinterpret_cast<SSL_CTX*>(std::uintptr_t{1});
    EXPECT_EQ(QOpenSSL::spc_connect("127.0.0.1", port, 0, &settings, &context), nullptr);
    // spc_connect must also null the context pointer it was given.
    EXPECT_EQ(context, nullptr);
    // Clears the errors the failed connect queued, which check() in later tests would otherwise
    // report.
    ERR_clear_error();
}

// --- https ---------------------------------------------------------------------------------------

using KeysteadTest::ScopedEnvironment;

// Server context with the given leaf, the intermediate as chain and tls.key as key, so both server
// certificates go with the same key. The SSL_CTX calls take their own references, so the local
// wrappers may free theirs on return.
SslCtxPtr tlsServer(const char* certificate)
{
    SslCtxPtr context(SSL_CTX_new(TLS_server_method()));
    const X509Ptr leaf = loadCertificate(certificate);
    const X509Ptr chain = loadCertificate("int.pem");
    const EvpPkeyPtr key = loadKey("tls.key");
    EXPECT_EQ(SSL_CTX_use_certificate(context.get(), leaf.get()), 1);
    EXPECT_EQ(SSL_CTX_add1_chain_cert(context.get(), chain.get()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey(context.get(), key.get()), 1);
    return context;
}

TEST_F(OcspClientTest, HttpsIsSpokenOverCheckedTls)
{
    const X509Ptr leaf = loadCertificate("leaf-good.pem");
    const auto good = [](const QByteArray& body) {
        return OcspStubResponder::httpReply(makeOcspAnswer(body, goodAnswer()));
    };
    // SSL_CERT_DIR names an empty directory and SSL_CERT_FILE either root.pem or a file that does
    // not exist, so only the test root can make a server trusted.
    KeysteadTest::TempDir dir;
    // The test root stands in for the system's CA certificates.
    ScopedEnvironment certificateDir("SSL_CERT_DIR", dir.path().toLocal8Bit());
    {
        SCOPED_TRACE("a plain HTTP responder on the https port");
        OcspStubResponder stub;
        ASSERT_TRUE(stub.start(good));
        ScopedEnvironment trust("SSL_CERT_FILE", fixture("root.pem").toLocal8Bit());
        // Nobody answers the client's hello: the time-out ends the handshake.
        EXPECT_EQ(check(QStringLiteral("https://127.0.0.1:%1/ocsp").arg(stub.port()), leaf.get(), nullptr,
                        s_issuer, 1),
                  OcspConnectionFailed);
        // Stopping the stub before reading its requests. What it received was the TLS ClientHello,
        // not an HTTP POST.
        stub.stop();
        ASSERT_EQ(stub.requests().size(), 1);
        EXPECT_FALSE(stub.requests().first().contains("POST"));
    }
    const struct
    {
        const char* name;
        const char* serverCertificate;
        bool trusted;
        std::uint32_t expected;
    } rows[] = {
        {"trusted, names 127.0.0.1", "tls-server.pem", true, OcspGood},
        {"not trusted", "tls-server.pem", false, OcspConnectionFailed},
        {"trusted, names another host", "tls-otherhost.pem", true, OcspConnectionFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SslCtxPtr context = tlsServer(row.serverCertificate);
        OcspStubResponder stub;
        ASSERT_TRUE(stub.start(good, context.get()));
        ScopedEnvironment trust("SSL_CERT_FILE", row.trusted ? fixture("root.pem").toLocal8Bit()
                                                             : dir.filePath("none.pem").toLocal8Bit());
        EXPECT_EQ(check(QStringLiteral("https://127.0.0.1:%1/ocsp").arg(stub.port()), leaf.get()),
                  row.expected);
        stub.stop();
        // Only a successful handshake lets the POST through. A refused server must see no HTTP
        // request.
        const bool answered = row.expected == OcspGood;
        EXPECT_EQ(!stub.requests().isEmpty() && stub.requests().first().startsWith("POST /ocsp HTTP/1.0"),
                  answered);
    }
}

// --- IPv6 ------------------------------------------------------------------------------------------

// A responder at an IPv6 address is reached at that address, over plain HTTP and over TLS, with the
// host written in the URL's brackets.
TEST_F(OcspClientTest, ResponderAtAnIpv6Address)
{
    // The test is skipped on machines where the IPv6 loopback is not usable.
    if (!OcspResponderProcess::ipv6LoopbackUsable()) {
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    }
    OcspResponderProcess& server = responder("issuer", false);
    // The same real responder as the issuer rows, addressed as [::1].
    const QString url = server.url(QStringLiteral("/ocsp"), QStringLiteral("[::1]"));
    for (const auto& [subject, expected] : {std::pair<const char*, std::uint32_t>{"leaf-good.pem", OcspGood},
                                            {"leaf-revoked.pem", OcspRevoked}}) {
        SCOPED_TRACE(subject);
        const X509Ptr certificate = loadCertificate(subject);
        EXPECT_EQ(check(url, certificate.get()), expected);
    }
    // openssl's own client finds the responder at the same address.
    const QString answer = run("openssl", {"ocsp", "-issuer", fixture("int.pem"), "-cert", fixture("leaf-good.pem"),
                                           "-url", url, "-CAfile", fixture("root.pem")});
    EXPECT_TRUE(answer.contains("leaf-good.pem: good")) << qPrintable(answer);
    // The connection takes the address with or without its brackets.
    for (const char* host : {"::1", "[::1]"}) {
        SCOPED_TRACE(host);
        OcspStoreSettings settings;
        QOpenSSL::spc_init_x509store(settings);
        // A plain connection passes no context pointer. BioPtr releases the BIO it returns.
        EXPECT_TRUE(BioPtr(QOpenSSL::spc_connect(host, server.port(), 0, &settings, nullptr)));
    }

    // Over TLS the server's certificate must name the address itself.
    KeysteadTest::TempDir dir;
    ScopedEnvironment certificateDir("SSL_CERT_DIR", dir.path().toLocal8Bit());
    ScopedEnvironment trust("SSL_CERT_FILE", fixture("root.pem").toLocal8Bit());
    const struct
    {
        const char* serverCertificate;
        std::uint32_t expected;
    } rows[] = {
        {"tls-server.pem", OcspGood},
        {"tls-otherhost.pem", OcspConnectionFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.serverCertificate);
        const SslCtxPtr context = tlsServer(row.serverCertificate);
        OcspStubResponder stub;
        // The stub listens on IPv6 with the TLS context of the row.
        ASSERT_TRUE(stub.start(
            [](const QByteArray& body) { return OcspStubResponder::httpReply(makeOcspAnswer(body, goodAnswer())); },
            context.get(), AF_INET6));
        const X509Ptr leaf = loadCertificate("leaf-good.pem");
        EXPECT_EQ(check(QStringLiteral("https://[::1]:%1/ocsp").arg(stub.port()), leaf.get()), row.expected);
    }
}

} // namespace
