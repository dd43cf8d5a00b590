// The rule for the CA certificates an enrolment server sends with the certificate it issued: the
// chain is built from what was sent (ending at a sent root, at a root the user trusts already, or
// at the highest CA sent), only its certificates are kept, and an issued certificate that is
// expired, not valid for a day yet, a CA's, or not chained by what was sent is refused. The
// certificates come from the fake enrolment server's CAs, the requests from the openssl command line.
#include "crypto/IssuedChain.h"
#include "foundation/AppResult.h"
#include "tests/enrolment/EnrolmentFixture.h"

#include <QFile>
#include <QSslCertificate>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

using KeysteadTest::FakeEnrolmentServer;
using KeysteadTest::Issuance;

namespace {

QByteArray pkiCertificate(const char* name)
{
    QFile file(FakeEnrolmentServer::testPkiFile(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QSslCertificate(file.readAll(), QSsl::Pem).toDer();
}

class IssuedChainTest : public EnrolmentFixture
{
protected:
    QByteArray issued(const Issuance& how = Issuance())
    {
        if (m_request.isEmpty()) {
            m_request = makeCertificateRequest().toBase64();
        }
        const QByteArray certificate = server.issue(m_request, how);
        EXPECT_FALSE(certificate.isEmpty());
        return certificate;
    }

    QByteArray m_request;
};

} // namespace

TEST_F(IssuedChainTest, TheChainIsWhatWasSentOfItAndEndsWhereAnHonestServerEndsIt)
{
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const QByteArray intermediate = pkiCertificate("keystead-test-intermediate.pem");
    const QByteArray foreign = pkiCertificate("foreign-ca.pem");
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    const QByteArray leaf = issued();
    const QByteArray middleLeaf = issued(byIntermediate);
    Issuance ahead;
    ahead.startsIn = 5 * 60;
    struct Row
    {
        const char* name;
        QByteArray endUser;
        QList<QByteArray> sent;
        QList<QByteArray> trusted;
        QList<QByteArray> authorities;
        QByteArray root;
    };
    const Row rows[] = {
        {"the root", leaf, {root}, {}, {root}, root},
        {"the intermediate and the root, in any order", middleLeaf, {root, intermediate}, {}, {intermediate, root},
         root},
        {"the intermediate only", middleLeaf, {intermediate}, {}, {intermediate}, {}},
        {"the intermediate, its root trusted already", middleLeaf, {intermediate}, {root}, {intermediate}, {}},
        {"the root, trusted already", leaf, {root}, {root}, {root}, root},
        {"nothing", leaf, {}, {}, {}, {}},
        {"only what is no certificate", leaf, {"garbage"}, {}, {}, {}},
        {"a CA besides the chain", leaf, {foreign, root, "garbage"}, {}, {root}, root},
        {"a start five minutes ahead of this clock", issued(ahead), {root}, {}, {root}, root},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IssuedChain::Result result = IssuedChain::build(row.endUser, row.sent, row.trusted);
        EXPECT_EQ(result.verdict, IssuedChain::Verdict::Chained);
        EXPECT_EQ(result.code, 0u);
        EXPECT_EQ(result.authorities, row.authorities);
        EXPECT_EQ(result.root, row.root);
    }
}

TEST_F(IssuedChainTest, WhatNoHonestServerIssuesIsRefusedWithItsReason)
{
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const QByteArray intermediate = pkiCertificate("keystead-test-intermediate.pem");
    const QByteArray foreign = pkiCertificate("foreign-ca.pem");
    Issuance expired;
    expired.startsIn = -2L * 24 * 3600;
    expired.endsIn = -24L * 3600;
    Issuance farAhead;
    farAhead.startsIn = 2L * 24 * 3600;
    Issuance authority;
    authority.authority = true;
    Issuance byForeignCa;
    byForeignCa.issuer = QStringLiteral("foreign-ca");
    struct Row
    {
        const char* name;
        QByteArray endUser;
        QList<QByteArray> sent;
        IssuedChain::Verdict verdict;
        std::uint32_t code;
    };
    const Row rows[] = {
        {"expired", issued(expired), {root}, IssuedChain::Verdict::Expired, X509_V_ERR_CERT_HAS_EXPIRED},
        {"expired, nothing sent", issued(expired), {}, IssuedChain::Verdict::Expired, X509_V_ERR_CERT_HAS_EXPIRED},
        {"valid two days from now", issued(farAhead), {root}, IssuedChain::Verdict::NotYetValid,
         X509_V_ERR_CERT_NOT_YET_VALID},
        {"a CA certificate", issued(authority), {root}, IssuedChain::Verdict::IsAuthority, X509_V_ERR_INVALID_CA},
        {"another CA's root", issued(), {foreign}, IssuedChain::Verdict::NoChain,
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"another CA's certificate with the server's own root", issued(byForeignCa), {root},
         IssuedChain::Verdict::NoChain, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"an intermediate that did not issue it", issued(), {intermediate}, IssuedChain::Verdict::NoChain,
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        {"no certificate", "garbage", {root}, IssuedChain::Verdict::Unreadable, NothingToProcess},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IssuedChain::Result result = IssuedChain::build(row.endUser, row.sent, {});
        EXPECT_EQ(result.verdict, row.verdict);
        EXPECT_EQ(result.code, row.code);
        EXPECT_TRUE(result.authorities.isEmpty());
        EXPECT_TRUE(result.root.isEmpty());
    }
}
