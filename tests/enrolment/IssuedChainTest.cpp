// The rule for the CA certificates an enrolment server sends with the certificate it issued: the
// chain is built from what was sent (ending at a sent root, at a root the user trusts already, or
// at the highest CA sent that makes a valid chain; of two valid chains, the one ending at a root
// the user trusts), only its certificates are kept, whatever else was sent beside it, CA
// certificates that are no part of any chain of it are left out as if they had not been sent, and
// an issued certificate that is expired, never valid, a CA's, or chained by what was sent only
// through a certificate out of its validity, is refused naming the certificate at fault. A
// certificate that starts later is judged at its start. A chain cut short below the highest CA
// sent is taken only where nothing sent above it leads on: a CA that fails anywhere between the
// issuing CA and the root refuses the answer naming it. Reaching a bound of the search refuses the
// answer. The certificates come from the fake enrolment server's CAs, the requests from the
// openssl command line.
#include "crypto/IssuedChain.h"
#include "crypto/SignatureCost.h"
#include "foundation/AppResult.h"
#include "tests/enrolment/EnrolmentFixture.h"
#include "tests/support/HostileKeys.h"
#include "tests/support/SanitizerBuild.h"

#include <algorithm>

#include <QFile>
#include <QSslCertificate>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <fstream>
#include <functional>
#include <string>
#include <time.h>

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

    // A CA certificate for the name and key of `subjectCa`, issued by `issuerCa`, whose validity
    // ended yesterday.
    QByteArray expiredAuthority(const char* subjectCa, const char* issuerCa)
    {
        const QByteArray certificate = server.authorityCertificate(QString::fromLatin1(subjectCa),
                                                                   QString::fromLatin1(issuerCa),
                                                                   -3L * 365 * 24 * 3600, -24L * 3600);
        EXPECT_FALSE(certificate.isEmpty());
        return certificate;
    }

    // A line of CAs under the test CA's root made as told (FakeEnrolmentServer::caLine), and a
    // certificate its lowest CA issued; the line as a server sends it, that CA first.
    struct Line
    {
        QByteArray endUser;
        QList<QByteArray> authorities;
    };
    Line line(const QString& name, const QVector<FakeEnrolmentServer::CaMaking>& makings)
    {
        const QList<QByteArray> made = server.caLine(name, makings);
        EXPECT_EQ(made.size(), makings.size()) << qPrintable(name);
        Issuance how;
        how.issuer = QStringLiteral("%1-%2").arg(name).arg(makings.size());
        return {issued(how), QList<QByteArray>(made.crbegin(), made.crend())};
    }

    QByteArray m_request;
};

constexpr long Day = 24L * 3600;

// A certificate the server issued that starts in the year 9999.
Issuance inTheYear9999()
{
    Issuance far;
    far.startsAt = QDateTime(QDate(9999, 1, 1), QTime(12, 0), Qt::UTC);
    far.endsAt = QDateTime(QDate(9999, 12, 31), QTime(12, 0), Qt::UTC);
    return far;
}

// The CPU time this thread has used, in seconds.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The kB of a "Vm..." line of /proc/self/status; -1 when it cannot be read.
long statusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Sets the process's peak resident size back to its present one; false when the kernel does not
// let it.
bool resetPeakResidentSize()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good() && statusKb("VmHWM") >= 0;
}

} // namespace

TEST_F(IssuedChainTest, TheChainIsWhatWasSentOfItAndEndsWhereAnHonestServerEndsIt)
{
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const QByteArray intermediate = pkiCertificate("keystead-test-intermediate.pem");
    const QByteArray foreign = pkiCertificate("foreign-ca.pem");
    const QByteArray tlsServer = pkiCertificate("server.pem");
    const QByteArray expiredRoot = expiredAuthority("keystead-test-ca", "keystead-test-ca");
    const QByteArray expiredCross = expiredAuthority("keystead-test-ca", "foreign-ca");
    const QByteArray expiredIntermediate = expiredAuthority("keystead-test-intermediate", "keystead-test-ca");
    QList<QByteArray> manyExpiredRoots;
    for (int i = 0; i < 200; ++i) {
        manyExpiredRoots << expiredAuthority("keystead-test-ca", "keystead-test-ca");
    }
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    const QByteArray leaf = issued();
    const QByteArray middleLeaf = issued(byIntermediate);
    Issuance ahead;
    ahead.startsIn = 5 * 60;
    // A cross-certificate of the root by the foreign CA that ends after the root: a bridge from
    // the root to another one.
    const QByteArray bridge = server.authorityCertificate("keystead-test-ca", "foreign-ca", -60, 20L * 365 * 24 * 3600);
    // The intermediate made ten minutes ahead of this clock, and a certificate it issued backdated
    // by an hour: the CA's maker's clock is ahead.
    const QByteArray intermediateAhead =
        server.authorityCertificate("keystead-test-intermediate", "keystead-test-ca", 10 * 60, 365L * 24 * 3600);
    Issuance backdated = byIntermediate;
    backdated.startsIn = -3600;
    Issuance byForeignCa;
    byForeignCa.issuer = QStringLiteral("foreign-ca");
    const Line three = line(QStringLiteral("honest line"), {{}, {}, {}});
    const QByteArray expiredHighest =
        server.authorityCertificate("honest line-1", "keystead-test-ca", -30 * Day, -2 * Day);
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
        // What is sent beside a valid chain is left out, before the chain or after it.
        {"an expired copy of the root first", leaf, {expiredRoot, root}, {}, {root}, root},
        {"an expired copy of the root last", leaf, {root, expiredRoot}, {}, {root}, root},
        {"two hundred expired copies of the root", leaf, manyExpiredRoots + QList<QByteArray>{root}, {}, {root}, root},
        {"an expired cross-certificate of the root", leaf, {expiredCross, root}, {}, {root}, root},
        {"a second root", leaf, {foreign, root}, {}, {root}, root},
        {"a TLS server's certificate", leaf, {tlsServer, root}, {}, {root}, root},
        {"the intermediate and an expired cross-certificate above it, the root trusted already", middleLeaf,
         {expiredCross, intermediate}, {root}, {intermediate}, {}},
        {"the intermediate and an expired copy of its root, the root trusted already", middleLeaf,
         {expiredRoot, intermediate}, {root}, {intermediate}, {}},
        {"an expired copy of the root, the root trusted already", leaf, {expiredRoot}, {root}, {}, {}},
        {"the intermediate, an expired cross-certificate above it and the other CA's root, the root trusted "
         "already",
         middleLeaf, {intermediate, expiredCross, foreign}, {root}, {intermediate}, {}},
        // A whole chain with its intermediate, whatever is sent beside it.
        {"the intermediate and the root, an expired cross-certificate and copy of the root beside them", middleLeaf,
         {expiredCross, root, expiredRoot, intermediate}, {}, {intermediate, root}, root},
        {"the intermediate, an expired copy of it and the root", middleLeaf, {expiredIntermediate, root, intermediate},
         {}, {intermediate, root}, root},
        {"an expired copy of the intermediate, the intermediate, its root trusted already", middleLeaf,
         {intermediate, expiredIntermediate}, {root}, {intermediate}, {}},
        // A renewed intermediate beside its expired copy, without the root, in either order.
        {"an expired copy of the intermediate before the intermediate", middleLeaf,
         {expiredIntermediate, intermediate}, {}, {intermediate}, {}},
        {"an expired copy of the intermediate after the intermediate", middleLeaf,
         {intermediate, expiredIntermediate}, {}, {intermediate}, {}},
        // Of two valid chains, the one that ends at a root the user trusts.
        {"a bridge to another root, the root trusted already", middleLeaf, {intermediate, bridge, foreign}, {root},
         {intermediate}, {}},
        {"a bridge to another root and the root, the root trusted already", middleLeaf,
         {bridge, foreign, intermediate, root}, {root}, {intermediate, root}, root},
        {"a bridge to another root, neither trusted", middleLeaf, {intermediate, bridge, foreign}, {},
         {intermediate, bridge, foreign}, foreign},
        // A CA certificate has the clock allowance of the certificate it issued.
        {"the intermediate made ten minutes ahead, the certificate backdated an hour", issued(backdated),
         {intermediateAhead, root}, {}, {intermediateAhead, root}, root},
        // CA certificates that are no part of any chain of the certificate: taken as an answer
        // without CA certificates is, none of them kept.
        {"only another CA's root", leaf, {foreign}, {}, {}, {}},
        {"another CA's certificate with the server's own root", issued(byForeignCa), {root}, {}, {}, {}},
        {"an intermediate that did not issue it", leaf, {intermediate}, {}, {}, {}},
        {"the root without the intermediate", middleLeaf, {root}, {}, {}, {}},
        {"the root without the intermediate, the root trusted already", middleLeaf, {root}, {root}, {}, {}},
        {"another CA's root and garbage", leaf, {"garbage", foreign}, {}, {}, {}},
        // A line of three CAs below the root, sent whole, without the root, or with the root
        // trusted already, and with an expired copy of its highest CA beside it.
        {"a line of three CAs and the root", three.endUser, three.authorities + QList<QByteArray>{root}, {},
         three.authorities + QList<QByteArray>{root}, root},
        {"a line of three CAs, the root trusted already", three.endUser, three.authorities, {root},
         three.authorities, {}},
        {"a line of three CAs without the root", three.endUser, three.authorities, {}, three.authorities, {}},
        {"a line of three CAs without their highest", three.endUser, three.authorities.mid(0, 2), {root},
         three.authorities.mid(0, 2), {}},
        {"a line of three CAs, an expired copy of the highest and the root", three.endUser,
         QList<QByteArray>{expiredHighest} + three.authorities + QList<QByteArray>{root}, {},
         three.authorities + QList<QByteArray>{root}, root},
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
    const QByteArray foreign = pkiCertificate("foreign-ca.pem");
    Issuance expired;
    expired.startsIn = -2L * 24 * 3600;
    expired.endsIn = -24L * 3600;
    Issuance authority;
    authority.authority = true;
    struct Row
    {
        const char* name;
        QByteArray endUser;
        QList<QByteArray> sent;
        IssuedChain::Verdict verdict;
        std::uint32_t code;
        // The CA certificate named as the one at fault.
        QByteArray authority;
    };
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    const QByteArray expiredRoot = expiredAuthority("keystead-test-ca", "keystead-test-ca");
    const QByteArray expiredIntermediate = expiredAuthority("keystead-test-intermediate", "keystead-test-ca");
    const QByteArray expiredCross = expiredAuthority("keystead-test-ca", "foreign-ca");
    const QByteArray intermediate = pkiCertificate("keystead-test-intermediate.pem");
    const QByteArray intermediateLater =
        server.authorityCertificate("keystead-test-intermediate", "keystead-test-ca", 2L * 24 * 3600, 365L * 24 * 3600);
    Issuance backwards;
    backwards.startsIn = 2L * 24 * 3600;
    backwards.endsIn = 24L * 3600;
    const Row rows[] = {
        {"expired", issued(expired), {root}, IssuedChain::Verdict::Expired, X509_V_ERR_CERT_HAS_EXPIRED, {}},
        {"expired, nothing sent", issued(expired), {}, IssuedChain::Verdict::Expired, X509_V_ERR_CERT_HAS_EXPIRED,
         {}},
        // A certificate out of its validity that the only chain needs.
        {"only an expired copy of the root", issued(), {expiredRoot}, IssuedChain::Verdict::NoChain,
         X509_V_ERR_CERT_HAS_EXPIRED, expiredRoot},
        {"an expired intermediate with the root", issued(byIntermediate), {root, expiredIntermediate},
         IssuedChain::Verdict::NoChain, X509_V_ERR_CERT_HAS_EXPIRED, expiredIntermediate},
        {"only an expired cross-certificate", issued(), {expiredCross}, IssuedChain::Verdict::NoChain,
         X509_V_ERR_CERT_HAS_EXPIRED, expiredCross},
        {"an expired copy of the root beside another CA's root", issued(), {foreign, expiredRoot},
         IssuedChain::Verdict::NoChain, X509_V_ERR_CERT_HAS_EXPIRED, expiredRoot},
        // The only way to a root sent leads through an expired cross-certificate: it is part of the
        // chain, not something sent beside it.
        {"the intermediate, an expired cross-certificate above it and the other CA's root", issued(byIntermediate),
         {intermediate, expiredCross, foreign}, IssuedChain::Verdict::NoChain, X509_V_ERR_CERT_HAS_EXPIRED,
         expiredCross},
        // An expired certificate above the intermediate with nothing valid of its name and key, sent
        // or trusted, to stand in for it: the chain is not cut short below it.
        {"the intermediate and an expired cross-certificate above it, the root not known here",
         issued(byIntermediate), {expiredCross, intermediate}, IssuedChain::Verdict::NoChain,
         X509_V_ERR_CERT_HAS_EXPIRED, expiredCross},
        {"the intermediate and an expired copy of its root, the only root sent", issued(byIntermediate),
         {intermediate, expiredRoot}, IssuedChain::Verdict::NoChain, X509_V_ERR_CERT_HAS_EXPIRED, expiredRoot},
        {"a CA certificate", issued(authority), {root}, IssuedChain::Verdict::IsAuthority, X509_V_ERR_INVALID_CA,
         {}},
        // A CA certificate that starts later than clocks drift apart.
        {"the intermediate made two days ahead", issued(byIntermediate), {intermediateLater, root},
         IssuedChain::Verdict::NoChain, X509_V_ERR_CERT_NOT_YET_VALID, intermediateLater},
        // The issued certificate is at fault, whatever came with it.
        {"a start after its end", issued(backwards), {root}, IssuedChain::Verdict::NeverValid,
         X509_V_ERR_CERT_HAS_EXPIRED, {}},
        {"a start after its end, nothing sent", issued(backwards), {}, IssuedChain::Verdict::NeverValid,
         X509_V_ERR_CERT_HAS_EXPIRED, {}},
        {"a start in the year 9999, with its root", issued(inTheYear9999()), {root},
         IssuedChain::Verdict::StartsAfterChain, X509_V_ERR_CERT_HAS_EXPIRED, {}},
        {"no certificate", "garbage", {root}, IssuedChain::Verdict::Unreadable, NothingToProcess, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IssuedChain::Result result = IssuedChain::build(row.endUser, row.sent, {});
        EXPECT_EQ(result.verdict, row.verdict);
        EXPECT_EQ(result.code, row.code);
        EXPECT_TRUE(result.authorities.isEmpty());
        EXPECT_TRUE(result.root.isEmpty());
        // A start that is at fault is named, and so is a CA certificate that is not valid yet.
        if (row.verdict == IssuedChain::Verdict::StartsAfterChain) {
            EXPECT_EQ(result.validFrom, QSslCertificate(row.endUser, QSsl::Der).effectiveDate());
        } else {
            EXPECT_TRUE(result.validFrom.isNull());
        }
        if (!row.authority.isEmpty()) {
            const QSslCertificate authority(row.authority, QSsl::Der);
            EXPECT_EQ(result.authorityName, authority.subjectInfo(QSslCertificate::CommonName).value(0));
            EXPECT_EQ(result.authorityValidFrom, authority.effectiveDate());
            EXPECT_EQ(result.authorityValidUntil, authority.expiryDate());
        } else {
            EXPECT_TRUE(result.authorityName.isEmpty());
            EXPECT_TRUE(result.authorityValidFrom.isNull());
            EXPECT_TRUE(result.authorityValidUntil.isNull());
        }
    }
}

// The search for the chain has a budget of work. Certificates that carry the issuer's name but
// another key (as big as an honest CA's) each cost a check of their key: an answer with more of
// them than the budget holds is refused wherever they stand and whatever the chain beside them is,
// since the search never saw all of it; within the budget the chain beside them decides.
TEST_F(IssuedChainTest, AnAnswerThatOutrunsTheSearchIsRefused)
{
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const QByteArray intermediate = pkiCertificate("keystead-test-intermediate.pem");
    const QByteArray expiredIntermediate = expiredAuthority("keystead-test-intermediate", "keystead-test-ca");
    const int withinCount = FakeEnrolmentServer::costlyNamesakesWithin();
    const int beyondCount = FakeEnrolmentServer::costlyNamesakesBeyond();
    const QList<QByteArray> beyond = server.costlyNamesakes("keystead-test-intermediate", beyondCount);
    const QList<QByteArray> within = beyond.mid(0, withinCount);
    ASSERT_EQ(beyond.size(), beyondCount);
    ASSERT_GT(withinCount, 250);
    ASSERT_LT(beyondCount - withinCount, 100);
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    const QByteArray leaf = issued(byIntermediate);
    struct Row
    {
        QString name;
        QList<QByteArray> sent;
        IssuedChain::Verdict verdict;
        std::uint32_t code;
        QList<QByteArray> authorities;
    };
    const QString count = QStringLiteral("%1 ");
    const Row rows[] = {
        {count.arg(beyondCount) + "before an expired intermediate", beyond + QList<QByteArray>{expiredIntermediate, root},
         IssuedChain::Verdict::SearchExhausted, X509_V_ERR_UNSPECIFIED, {}},
        {count.arg(beyondCount) + "after an expired intermediate", QList<QByteArray>{expiredIntermediate, root} + beyond,
         IssuedChain::Verdict::SearchExhausted, X509_V_ERR_UNSPECIFIED, {}},
        {count.arg(beyondCount) + "before a valid chain", beyond + QList<QByteArray>{intermediate, root},
         IssuedChain::Verdict::SearchExhausted, X509_V_ERR_UNSPECIFIED, {}},
        {count.arg(withinCount) + "before an expired intermediate", within + QList<QByteArray>{expiredIntermediate, root},
         IssuedChain::Verdict::NoChain, X509_V_ERR_CERT_HAS_EXPIRED, {}},
        {count.arg(withinCount) + "before a valid chain", within + QList<QByteArray>{intermediate, root},
         IssuedChain::Verdict::Chained, 0, {intermediate, root}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const IssuedChain::Result result = IssuedChain::build(leaf, row.sent, {});
        EXPECT_EQ(result.verdict, row.verdict);
        EXPECT_EQ(result.code, row.code);
        EXPECT_EQ(result.authorities, row.authorities);
        EXPECT_EQ(result.bound, row.verdict == IssuedChain::Verdict::SearchExhausted
                                    ? IssuedChain::Bound::SignatureChecks
                                    : IssuedChain::Bound::None);
    }
}

// A certificate that starts later than clocks drift apart is the server's to issue (a renewal that
// starts when the old certificate ends): it is taken, its chain judged at its start, and its start
// given. A start a few minutes ahead is the server's clock and needs no word.
TEST_F(IssuedChainTest, ACertificateThatStartsLaterIsJudgedAtItsStart)
{
    constexpr long Day = 24L * 3600;
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    // The test CA's root with other dates: one that ends before the certificate starts, one that
    // starts after this clock but before the certificate.
    const QByteArray rootEndingTomorrow = server.authorityCertificate("keystead-test-ca", "keystead-test-ca", -60, Day);
    const QByteArray rootStartingTomorrow =
        server.authorityCertificate("keystead-test-ca", "keystead-test-ca", Day, 365 * Day);
    Issuance later;
    later.startsIn = 3 * Day;
    Issuance ahead;
    ahead.startsIn = 5 * 60;
    struct Row
    {
        const char* name;
        Issuance how;
        QList<QByteArray> sent;
        IssuedChain::Verdict verdict;
        std::uint32_t code;
        bool startGiven;
    };
    const Row rows[] = {
        {"three days ahead, with its root", later, {root}, IssuedChain::Verdict::Chained, 0, true},
        {"three days ahead, nothing sent", later, {}, IssuedChain::Verdict::Chained, 0, true},
        {"three days ahead, with a root valid from tomorrow", later, {rootStartingTomorrow},
         IssuedChain::Verdict::Chained, 0, true},
        {"five minutes ahead", ahead, {root}, IssuedChain::Verdict::Chained, 0, false},
        {"in the year 9999, nothing sent", inTheYear9999(), {}, IssuedChain::Verdict::Chained, 0, true},
        // Its start, not the root, is at fault: the root is valid now.
        {"three days ahead, with a root that ends tomorrow", later, {rootEndingTomorrow},
         IssuedChain::Verdict::StartsAfterChain, X509_V_ERR_CERT_HAS_EXPIRED, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray certificate = issued(row.how);
        const IssuedChain::Result result = IssuedChain::build(certificate, row.sent, {});
        EXPECT_EQ(result.verdict, row.verdict);
        EXPECT_EQ(result.code, row.code);
        EXPECT_EQ(result.authorities, row.verdict == IssuedChain::Verdict::Chained ? row.sent : QList<QByteArray>());
        ASSERT_EQ(!result.validFrom.isNull(), row.startGiven);
        if (row.startGiven) {
            EXPECT_EQ(result.validFrom, QSslCertificate(certificate, QSsl::Der).effectiveDate());
        }
    }
}

// Leaf <- D3 <- D2 <- D1 <- the test CA's root: a CA of the line that ended two days ago, starts in
// two days or whose signature does not verify refuses the answer wherever it stands (the issuing
// CA, one between, the one under the root), naming it with its dates, whether the root was sent
// or is trusted already; the chain is never cut short below it.
TEST_F(IssuedChainTest, ACaThatFailsAnywhereOnTheWayToTheRootRefusesTheAnswerNamingIt)
{
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const struct
    {
        const char* name;
        FakeEnrolmentServer::CaMaking making;
        std::uint32_t code;
    } faults[] = {
        {"ended two days ago", {-30 * Day, -2 * Day}, X509_V_ERR_CERT_HAS_EXPIRED},
        {"starts in two days", {2 * Day, 365 * Day}, X509_V_ERR_CERT_NOT_YET_VALID},
        {"a spoilt signature", {-3600, 365 * Day, true}, X509_V_ERR_CERT_SIGNATURE_FAILURE},
    };
    int made = 0;
    for (const auto& fault : faults) {
        for (const int levels : {1, 2, 3}) {
            for (int at = 1; at <= levels; ++at) {
                QVector<FakeEnrolmentServer::CaMaking> makings(levels);
                makings[at - 1] = fault.making;
                const QString name = QStringLiteral("line %1").arg(++made);
                const Line faulty = line(name, makings);
                const QSslCertificate failing(faulty.authorities.at(levels - at), QSsl::Der);
                for (const bool rootSent : {true, false}) {
                    SCOPED_TRACE(QStringLiteral("%1 at level %2 of %3, the root %4")
                                     .arg(fault.name)
                                     .arg(at)
                                     .arg(levels)
                                     .arg(rootSent ? "sent" : "trusted")
                                     .toStdString());
                    const IssuedChain::Result result =
                        rootSent ? IssuedChain::build(faulty.endUser, faulty.authorities + QList<QByteArray>{root})
                                 : IssuedChain::build(faulty.endUser, faulty.authorities, {root});
                    EXPECT_EQ(result.verdict, IssuedChain::Verdict::NoChain);
                    EXPECT_EQ(result.code, fault.code);
                    EXPECT_TRUE(result.authorities.isEmpty());
                    EXPECT_TRUE(result.root.isEmpty());
                    EXPECT_EQ(result.authorityName, QStringLiteral("%1 %2").arg(name).arg(at));
                    EXPECT_EQ(result.authorityValidFrom, failing.effectiveDate());
                    EXPECT_EQ(result.authorityValidUntil, failing.expiryDate());
                }
            }
        }
    }
}

// A CA certificate on the way up that fails, with nothing valid of its subject and key sent or
// trusted to stand in for it, refuses the answer naming it, wherever it stands and whether the
// root was sent, is trusted or is not known here: a lapsed or not yet valid top of a line of 2, 5
// or 15 CAs without a root, a line whose only root sent has lapsed, a CA that may not sign
// certificates (its key usage without certificate signing, or CA:FALSE as well) at each level,
// the issuing CA among them, and a self-signed top whose own signature does not verify.
TEST_F(IssuedChainTest, ACaOnTheWayUpThatFailsWithNothingToStandInForItRefusesTheAnswerNamingIt)
{
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const QByteArray lapsedRoot =
        server.authorityCertificate("keystead-test-ca", "keystead-test-ca", -30 * Day, -2 * Day);
    using CaMaking = FakeEnrolmentServer::CaMaking;
    const CaMaking ended = CaMaking::ended();
    const CaMaking startsLater = CaMaking::startsLater();
    const CaMaking noCertificateSigning = CaMaking::noCertificateSigning();
    const CaMaking noCa = CaMaking::noCa();
    const CaMaking spoiltRoot = CaMaking::spoiltRoot();
    enum class Above
    {
        Nothing,
        RootSent,
        RootTrusted,
        LapsedRootSent,
    };
    const char* aboveNames[] = {"nothing", "the root sent", "the root trusted", "a lapsed root sent"};
    struct Row
    {
        QString name;
        QVector<FakeEnrolmentServer::CaMaking> makings;
        // The level of the CA at fault (1 the highest); 0 for the root sent.
        int at;
        Above above;
        std::uint32_t code;
    };
    std::vector<Row> rows;
    for (const int levels : {2, 5, 15}) {
        QVector<FakeEnrolmentServer::CaMaking> lapsedTop(levels);
        lapsedTop[0] = ended;
        rows.push_back({QStringLiteral("a top that ended, %1 levels").arg(levels), lapsedTop, 1, Above::Nothing,
                        X509_V_ERR_CERT_HAS_EXPIRED});
        QVector<FakeEnrolmentServer::CaMaking> laterTop(levels);
        laterTop[0] = startsLater;
        rows.push_back({QStringLiteral("a top that starts later, %1 levels").arg(levels), laterTop, 1,
                        Above::Nothing, X509_V_ERR_CERT_NOT_YET_VALID});
    }
    rows.push_back({QStringLiteral("five levels, the only root sent lapsed"),
                    QVector<FakeEnrolmentServer::CaMaking>(5), 0, Above::LapsedRootSent, X509_V_ERR_CERT_HAS_EXPIRED});
    const std::pair<const char*, FakeEnrolmentServer::CaMaking> mayNotSign[] = {
        {"no certificate signing", noCertificateSigning}, {"CA:FALSE", noCa}};
    for (const auto& [what, making] : mayNotSign) {
        for (int at = 1; at <= 3; ++at) {
            for (const Above above : {Above::Nothing, Above::RootSent, Above::RootTrusted}) {
                QVector<FakeEnrolmentServer::CaMaking> makings(3);
                makings[at - 1] = making;
                rows.push_back({QStringLiteral("%1 at level %2 of 3, above it %3")
                                    .arg(what)
                                    .arg(at)
                                    .arg(aboveNames[static_cast<int>(above)]),
                                makings, at, above, X509_V_ERR_INVALID_CA});
            }
        }
    }
    QVector<FakeEnrolmentServer::CaMaking> spoiltTop(3);
    spoiltTop[0] = spoiltRoot;
    rows.push_back({QStringLiteral("a self-signed top whose signature does not verify"), spoiltTop, 1, Above::Nothing,
                    X509_V_ERR_CERT_SIGNATURE_FAILURE});
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const QString name = QStringLiteral("failing %1").arg(++made);
        const Line faulty = line(name, row.makings);
        QList<QByteArray> sent = faulty.authorities;
        QList<QByteArray> trusted;
        if (row.above == Above::RootSent) {
            sent.append(root);
        } else if (row.above == Above::LapsedRootSent) {
            sent.append(lapsedRoot);
        } else if (row.above == Above::RootTrusted) {
            trusted.append(root);
        }
        const QSslCertificate failing(row.at == 0 ? lapsedRoot : faulty.authorities.at(row.makings.size() - row.at),
                                      QSsl::Der);
        const IssuedChain::Result result = IssuedChain::build(faulty.endUser, sent, trusted);
        EXPECT_EQ(result.verdict, IssuedChain::Verdict::NoChain);
        EXPECT_EQ(result.code, row.code);
        EXPECT_TRUE(result.authorities.isEmpty());
        EXPECT_TRUE(result.root.isEmpty());
        EXPECT_EQ(result.authorityName, failing.subjectInfo(QSslCertificate::CommonName).value(0));
        EXPECT_EQ(result.authorityValidFrom, failing.effectiveDate());
        EXPECT_EQ(result.authorityValidUntil, failing.expiryDate());
    }
}

// An issued certificate that names its CA's key (authority key identifier) but whose signature does
// not verify with it is refused, naming no CA: the CA is not at fault. Unspoilt, it is taken.
TEST_F(IssuedChainTest, AnIssuedCertificateWhoseSignatureFailsWithTheKeyItNamesIsRefused)
{
    const Line one = line(QStringLiteral("named key"), {{}});
    Issuance how;
    how.issuer = QStringLiteral("named key-1");
    how.namesIssuerKey = true;
    const QByteArray certificate = issued(how);
    QByteArray spoilt = certificate;
    // The last byte of the DER is the signature's own.
    spoilt[spoilt.size() - 1] = static_cast<char>(spoilt.at(spoilt.size() - 1) ^ 0x01);
    const QList<QByteArray> sent = one.authorities + QList<QByteArray>{pkiCertificate("keystead-test-ca.pem")};

    const IssuedChain::Result taken = IssuedChain::build(certificate, sent);
    EXPECT_EQ(taken.verdict, IssuedChain::Verdict::Chained);
    EXPECT_EQ(taken.authorities, sent);

    const IssuedChain::Result refused = IssuedChain::build(spoilt, sent);
    EXPECT_EQ(refused.verdict, IssuedChain::Verdict::NoChain);
    EXPECT_EQ(refused.code, static_cast<std::uint32_t>(X509_V_ERR_CERT_SIGNATURE_FAILURE));
    EXPECT_TRUE(refused.authorities.isEmpty());
    EXPECT_TRUE(refused.authorityName.isEmpty());
}

// The search for the chain stops at 16 CA certificates in one chain and at 64 ways up: an answer
// that reaches a bound is refused as one the search could not judge, whatever it found until
// then, and an honest answer at the bound is taken. (The bound of signature checks is
// AnAnswerThatOutrunsTheSearchIsRefused.)
TEST_F(IssuedChainTest, AnAnswerAtABoundOfTheSearchIsTakenAndOnePastItRefused)
{
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const QByteArray intermediate = pkiCertificate("keystead-test-intermediate.pem");
    const auto valid = [](int count) { return QVector<FakeEnrolmentServer::CaMaking>(count); };
    QVector<FakeEnrolmentServer::CaMaking> lapsedUnderTheRoot = valid(20);
    lapsedUnderTheRoot[0] = {-30 * Day, -2 * Day};
    const Line fifteen = line(QStringLiteral("fifteen"), valid(15));
    const Line sixteen = line(QStringLiteral("sixteen"), valid(16));
    const Line seventeen = line(QStringLiteral("seventeen"), valid(17));
    const Line twenty = line(QStringLiteral("twenty"), lapsedUnderTheRoot);
    // Self-signed copies of the intermediate CA that say CA:FALSE and end later than it: each is a
    // way up of its own, tried before the intermediate's.
    const QList<QByteArray> copies = server.nonCaCopies("keystead-test-intermediate", 65);
    ASSERT_EQ(copies.size(), 65);
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    const QByteArray middleLeaf = issued(byIntermediate);
    const QList<QByteArray> chain{intermediate, root};
    const QList<QByteArray> withRoot{root};
    struct Row
    {
        const char* name;
        QByteArray endUser;
        QList<QByteArray> sent;
        QList<QByteArray> trusted;
        IssuedChain::Bound bound;
        QList<QByteArray> authorities;
    };
    const Row rows[] = {
        {"15 CAs and the root", fifteen.endUser, fifteen.authorities + withRoot, {}, IssuedChain::Bound::None,
         fifteen.authorities + withRoot},
        {"15 CAs, the root trusted already", fifteen.endUser, fifteen.authorities, {root}, IssuedChain::Bound::None,
         fifteen.authorities},
        {"16 CAs without the root", sixteen.endUser, sixteen.authorities, {}, IssuedChain::Bound::None,
         sixteen.authorities},
        {"16 CAs and the root", sixteen.endUser, sixteen.authorities + withRoot, {}, IssuedChain::Bound::ChainLength,
         {}},
        {"16 CAs, the root trusted already", sixteen.endUser, sixteen.authorities, {root},
         IssuedChain::Bound::ChainLength, {}},
        {"17 CAs without the root", seventeen.endUser, seventeen.authorities, {}, IssuedChain::Bound::ChainLength,
         {}},
        {"20 CAs, the one under the trusted root expired", twenty.endUser, twenty.authorities, {root},
         IssuedChain::Bound::ChainLength, {}},
        {"63 ways up before the chain", middleLeaf, copies.mid(0, 63) + chain, {}, IssuedChain::Bound::None, chain},
        {"64 ways up before the chain", middleLeaf, copies.mid(0, 64) + chain, {},
         IssuedChain::Bound::CandidateChains, {}},
        {"65 ways up before the chain", middleLeaf, copies + chain, {}, IssuedChain::Bound::CandidateChains, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const IssuedChain::Result result = IssuedChain::build(row.endUser, row.sent, row.trusted);
        EXPECT_EQ(result.verdict, row.bound == IssuedChain::Bound::None ? IssuedChain::Verdict::Chained
                                                                         : IssuedChain::Verdict::SearchExhausted);
        EXPECT_EQ(result.bound, row.bound);
        EXPECT_EQ(result.code, row.bound == IssuedChain::Bound::None ? 0u : X509_V_ERR_UNSPECIFIED);
        EXPECT_EQ(result.authorities, row.authorities);
    }
}

// Layers of re-issued CA copies: each layer's CA has several certificates for its name and key
// (serials of their own), each signed by the layer above, under the test CA's root (valid) or an
// expired copy of it with nothing valid of its name and key beside it (lapsed). Every copy is an
// issuer of every copy below, so the ways up multiply by the width at each layer; the search
// follows each certificate once, and judges each answer in a fraction of a second and a few MB
// whatever its width and depth: the valid top's chain (one copy a layer) is taken, the lapsed top
// refuses the answer naming it, and 16 layers under the root reach the bound of 16 CA
// certificates. The CPU bound allows a loaded machine several times the half second an answer
// may cost; following every way up instead costs tens of seconds at 3 copies x 14 layers. The
// rows run cheapest first, and the first one past its bound ends the table.
TEST_F(IssuedChainTest, LayersOfReissuedCaCopiesAreJudgedWithinBoundsOfTimeAndMemory)
{
    constexpr double CpuSecondsAllowed = 2.0;
    constexpr long PeakGrowthKbAllowed = 50L * 1024;
    // The most CPU an answer took where the bound is not checked.
    double slowest = 0;
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const QByteArray lapsedRoot = server.authorityCertificate("keystead-test-ca", "keystead-test-ca", -30 * Day,
                                                              -2 * Day);
    const QSslCertificate lapsed(lapsedRoot, QSsl::Der);
    const struct
    {
        int width;
        int layers;
    } shapes[] = {{2, 8}, {2, 12}, {3, 8}, {2, 16}, {3, 10}, {4, 8}, {3, 12}, {3, 14}, {5, 8},
                  {4, 10}, {6, 8}, {8, 6}, {3, 15}, {4, 15}, {8, 10}, {6, 15}, {8, 15}, {8, 16}};
    bool peakMeasured = true;
    int made = 0;
    for (const auto& shape : shapes) {
        FakeEnrolmentServer::CaMaking layer;
        layer.copies = shape.width;
        const QString name = QStringLiteral("layers %1").arg(++made);
        const QList<QByteArray> copies =
            server.caLine(name, QVector<FakeEnrolmentServer::CaMaking>(shape.layers, layer));
        ASSERT_EQ(copies.size(), shape.width * shape.layers);
        Issuance how;
        how.issuer = QStringLiteral("%1-%2").arg(name).arg(shape.layers);
        const QByteArray leaf = issued(how);
        // The lowest layer first, as a server sends a chain.
        QList<QByteArray> sent;
        for (int level = shape.layers; level >= 1; --level) {
            sent += copies.mid((level - 1) * shape.width, shape.width);
        }
        const bool tooLong = shape.layers + 1 > IssuedChain::MaxChainLength;
        for (const bool topValid : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1 copies x %2 layers, the top %3")
                             .arg(shape.width)
                             .arg(shape.layers)
                             .arg(topValid ? "valid" : "lapsed")
                             .toStdString());
            const QList<QByteArray> answer = sent + QList<QByteArray>{topValid ? root : lapsedRoot};
            peakMeasured = resetPeakResidentSize() && peakMeasured;
            const long residentBefore = statusKb("VmRSS");
            const double cpuBefore = threadCpuSeconds();
            const IssuedChain::Result result = IssuedChain::build(leaf, answer);
            const double cpu = threadCpuSeconds() - cpuBefore;
            const long peakGrowth = statusKb("VmHWM") - residentBefore;
            if (KeysteadTest::SlowingSanitizer == nullptr) {
                ASSERT_LT(cpu, CpuSecondsAllowed);
            } else {
                slowest = std::max(slowest, cpu);
            }
            if (peakMeasured) {
                EXPECT_LT(peakGrowth, PeakGrowthKbAllowed);
            }
            if (tooLong) {
                EXPECT_EQ(result.verdict, IssuedChain::Verdict::SearchExhausted);
                EXPECT_EQ(result.bound, IssuedChain::Bound::ChainLength);
            } else if (topValid) {
                EXPECT_EQ(result.verdict, IssuedChain::Verdict::Chained);
                EXPECT_EQ(result.authorities.size(), shape.layers + 1);
                EXPECT_TRUE(result.root == root);
                // One copy of each layer, the lowest first.
                for (int level = 1; result.authorities.size() == shape.layers + 1 && level <= shape.layers; ++level) {
                    const QByteArray& taken = result.authorities.at(shape.layers - level);
                    EXPECT_TRUE(copies.mid((level - 1) * shape.width, shape.width).contains(taken)) << level;
                }
            } else {
                EXPECT_EQ(result.verdict, IssuedChain::Verdict::NoChain);
                EXPECT_EQ(result.code, static_cast<std::uint32_t>(X509_V_ERR_CERT_HAS_EXPIRED));
                EXPECT_EQ(result.authorityName, QStringLiteral("keystead test CA"));
                EXPECT_EQ(result.authorityValidUntil, lapsed.expiryDate());
                EXPECT_TRUE(result.authorities.isEmpty());
            }
        }
    }
    if (!peakMeasured) {
        GTEST_SKIP() << "The kernel does not reset the peak resident size: the memory bound was not checked.";
    }
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        GTEST_SKIP() << "The CPU bound was not checked under " << KeysteadTest::SlowingSanitizer
                     << ", which costs more than the search itself (the slowest answer took " << slowest
                     << " s of CPU).";
    }
}

// Every way up that may verify is tried, however the ways meet: the verification checks what the
// search does not (path lengths, unknown critical extensions), so a certificate reached again by
// another way is followed again. Of the valid chains, one ending at a root the user trusts is
// taken, then the shortest. Each shape with and without key identifiers, the root sent or trusted:
// - a root R whose path length is 1, a CA J under it, and the CA I twice with one key: I_a under R,
//   I_b under J and ending later (so met first), where R's path length refuses leaf <- I_b <- J;
//   and then also I_c, the same CA under an expired "Old Root": a cross-signed CA whose older root
//   has expired;
// - the CA twice under the root, the copy met first with an unknown critical extension;
// - the CA under a line of 14 (or 15) CAs up to the root and met first, and straight under it.
TEST_F(IssuedChainTest, EveryWayUpThatMayVerifyIsTriedAndTheShortestTrustedChainTaken)
{
    using CaMaking = FakeEnrolmentServer::CaMaking;
    const QByteArray testRoot = pkiCertificate("keystead-test-ca.pem");
    struct Row
    {
        QString name;
        QByteArray endUser;
        QList<QByteArray> sent;
        QList<QByteArray> trusted;
        QList<QByteArray> authorities;
        QByteArray root;
    };
    std::vector<Row> rows;
    for (const bool keyIdentifiers : {true, false}) {
        const QString with = keyIdentifiers ? QStringLiteral("with key identifiers") : QStringLiteral("without");
        CaMaking plain;
        plain.keyIdentifiers = keyIdentifiers;
        CaMaking later = plain;
        later.endsIn = 2 * 365 * Day;
        // One CA made under `top` as told: its certificate, known as "<name>-1".
        const auto ca = [&](const QString& name, const CaMaking& making, const QString& top) {
            const QList<QByteArray> made = server.caLine(name, {making}, top);
            EXPECT_EQ(made.size(), 1) << qPrintable(name);
            return made.value(0);
        };
        const auto issuedBy = [&](const QString& issuer) {
            Issuance how;
            how.issuer = issuer + QStringLiteral("-1");
            how.namesIssuerKey = keyIdentifiers;
            return issued(how);
        };

        CaMaking pathLengthOne = plain;
        pathLengthOne.selfSigned = true;
        pathLengthOne.basicConstraints = "critical,CA:TRUE,pathlen:1";
        CaMaking oldRootMaking = CaMaking::ended();
        oldRootMaking.selfSigned = true;
        oldRootMaking.keyIdentifiers = keyIdentifiers;
        const QString r = QStringLiteral("R ") + with;
        const QString i = QStringLiteral("I ") + with;
        const QByteArray root = ca(r, pathLengthOne, {});
        const QByteArray j = ca(QStringLiteral("J ") + with, plain, r + "-1");
        const QByteArray iA = ca(i, plain, r + "-1");
        const QByteArray iB = server.reissued(i + "-1", QStringLiteral("J ") + with + "-1", later);
        const QByteArray oldRoot = ca(QStringLiteral("Old Root ") + with, oldRootMaking, {});
        const QByteArray iC = server.reissued(i + "-1", QStringLiteral("Old Root ") + with + "-1", plain);
        const QByteArray leaf = issuedBy(i);
        rows.push_back({"path length: I_a, I_b, J and R sent, " + with, leaf, {iB, j, iA, root}, {}, {iA, root}, root});
        rows.push_back({"path length: I_a, I_b and J sent, R trusted, " + with, leaf, {iB, j, iA}, {root}, {iA}, {}});
        rows.push_back({"path length: with I_c under an expired root, R sent, " + with, leaf,
                        {iC, oldRoot, iB, j, iA, root}, {}, {iA, root}, root});
        rows.push_back({"path length: with I_c under an expired root, R trusted, " + with, leaf,
                        {iC, oldRoot, iB, j, iA}, {root}, {iA}, {}});

        CaMaking unknownCritical = later;
        unknownCritical.unknownCriticalExtension = true;
        const QString u = QStringLiteral("U ") + with;
        const QByteArray u1 = ca(u, unknownCritical, QStringLiteral("keystead-test-ca"));
        const QByteArray u2 = server.reissued(u + "-1", QStringLiteral("keystead-test-ca"), plain);
        const QByteArray uLeaf = issuedBy(u);
        rows.push_back({"an unknown critical extension first, the root sent, " + with, uLeaf, {u1, u2, testRoot}, {},
                        {u2, testRoot}, testRoot});
        rows.push_back({"an unknown critical extension first, the root trusted, " + with, uLeaf, {u1, u2},
                        {testRoot}, {u2}, {}});

        for (const int length : {14, 15}) {
            const QString lineName = QStringLiteral("line of %1 %2").arg(length).arg(with);
            const QList<QByteArray> made = server.caLine(lineName, QVector<CaMaking>(length, plain));
            EXPECT_EQ(made.size(), length);
            const QList<QByteArray> upwards(made.crbegin(), made.crend());
            const QString l = QStringLiteral("L %1 ").arg(length) + with;
            const QByteArray l1 = ca(l, later, QStringLiteral("%1-%2").arg(lineName).arg(length));
            const QByteArray l2 = server.reissued(l + "-1", QStringLiteral("keystead-test-ca"), plain);
            const QByteArray lLeaf = issuedBy(l);
            rows.push_back({QStringLiteral("a line of %1 first, the root sent, ").arg(length) + with, lLeaf,
                            QList<QByteArray>{l1} + upwards + QList<QByteArray>{l2, testRoot}, {},
                            {l2, testRoot}, testRoot});
            rows.push_back({QStringLiteral("a line of %1 first, the root trusted, ").arg(length) + with, lLeaf,
                            QList<QByteArray>{l1} + upwards + QList<QByteArray>{l2}, {testRoot}, {l2}, {}});
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const IssuedChain::Result result = IssuedChain::build(row.endUser, row.sent, row.trusted);
        EXPECT_EQ(result.verdict, IssuedChain::Verdict::Chained);
        EXPECT_EQ(result.code, 0u);
        EXPECT_EQ(result.authorities, row.authorities);
        EXPECT_EQ(result.root, row.root);
        EXPECT_TRUE(result.authorityName.isEmpty()) << qPrintable(result.authorityName);
    }
}

// One budget holds the whole judgement, and a signature check counts by what its key costs: certificates
// named as the issuing CA, each with a key of its own, before the chain that CA's certificate makes.
// A key no honest CA has (an RSA exponent of more than 32 bits, a modulus of more than 16,384 bits)
// makes no issuer: each costs a look and its reading, the chain is taken while the budget holds them,
// and many more (1,023) refuse the answer without a check of their keys. Keys that cost much each
// (16,384-bit RSA with a 32-bit exponent, P-384) refuse the answer once the budget cannot hold them,
// and the chain is taken while it can. Each judgement holds the thread within a CPU bound a loaded
// machine keeps, several times the half second an answer may cost.
TEST_F(IssuedChainTest, EachSignatureCheckCountsByWhatItsKeyCosts)
{
    constexpr double CpuSecondsAllowed = 2.0;
    double slowest = 0;
    constexpr long BudgetTicks = IssuedChain::MaxSignatureChecks * SignatureCost::CheckTicks;
    const QByteArray root = pkiCertificate("keystead-test-ca.pem");
    const QByteArray intermediate = pkiCertificate("keystead-test-intermediate.pem");
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    const QByteArray leaf = issued(byIntermediate);
    // An EC key is checked only against what an EC key signed: a P-256 CA under the root.
    const QByteArray ecIssuer = server.caLine(QStringLiteral("costs EC"), {{}}).value(0);
    Issuance byEcIssuer;
    byEcIssuer.issuer = QStringLiteral("costs EC-1");
    const QByteArray ecLeaf = issued(byEcIssuer);
    using Exponent = KeysteadTest::HostileKeys::Exponent;
    const auto rsa = [](int bits, Exponent exponent) {
        return [bits, exponent](int) { return KeysteadTest::HostileKeys::rsa(bits, exponent); };
    };
    const auto ec = [](const char* curve) { return [curve](int) { return EvpPkeyPtr(EVP_EC_gen(curve)); }; };
    struct Kind
    {
        const char* name;
        std::function<EvpPkeyPtr(int)> key;
        // No issuer: so many of them cost the budget a look and a reading each.
        bool noIssuer;
        bool ec = false;
    };
    const Kind kinds[] = {
        {"RSA 3,072 bits, the exponent n - 2", rsa(3072, Exponent::ModulusLessTwo), true},
        {"RSA 16,384 bits, a 64-bit exponent", rsa(16384, Exponent::Bits64), true},
        {"RSA 16,392 bits, the exponent 65537", rsa(16392, Exponent::Usual), true},
        {"RSA 16,384 bits, a 32-bit exponent", rsa(16384, Exponent::Bits32), false},
        {"RSA 3,072 bits, a 32-bit exponent", rsa(3072, Exponent::Bits32), false},
        {"EC P-384", ec("P-384"), false, true},
        {"EC P-521", ec("P-521"), false, true},
    };
    for (const Kind& kind : kinds) {
        const EvpPkeyPtr sample = kind.key(0);
        ASSERT_TRUE(sample) << kind.name;
        const long ticks = SignatureCost::ofKey(sample.get());
        std::vector<std::pair<int, bool>> counts;
        if (kind.noIssuer) {
            EXPECT_EQ(ticks, -1) << kind.name;
            const long reading = SignatureCost::LookTicks + SignatureCost::ReadTicks + SignatureCost::ofBytes(4096);
            counts.push_back({static_cast<int>((BudgetTicks - 1024) / reading), true});
            counts.push_back({1023, false});
        } else {
            ASSERT_GT(ticks, 0) << kind.name;
            // With room for the chain and the bytes of each, and past what the budget holds.
            const long each = ticks + SignatureCost::LookTicks + SignatureCost::ReadTicks + 2 * SignatureCost::ofBytes(4096);
            counts.push_back({static_cast<int>((BudgetTicks - 1024) / each), true});
            counts.push_back({static_cast<int>(BudgetTicks / ticks) + 1, false});
        }
        for (const auto& [count, taken] : counts) {
            SCOPED_TRACE(QStringLiteral("%1 namesakes, %2").arg(count).arg(kind.name).toStdString());
            const QList<QByteArray> chain{kind.ec ? ecIssuer : intermediate, root};
            const QList<QByteArray> sent =
                server.namesakes(kind.ec ? "costs EC-1" : "keystead-test-intermediate", count, kind.key) + chain;
            ASSERT_EQ(sent.size(), count + 2);
            const double cpuBefore = threadCpuSeconds();
            const IssuedChain::Result result = IssuedChain::build(kind.ec ? ecLeaf : leaf, sent);
            const double spent = threadCpuSeconds() - cpuBefore;
            slowest = std::max(slowest, spent);
            if (KeysteadTest::SlowingSanitizer == nullptr) {
                EXPECT_LT(spent, CpuSecondsAllowed);
            }
            if (taken) {
                EXPECT_EQ(result.verdict, IssuedChain::Verdict::Chained);
                EXPECT_EQ(result.authorities, chain);
            } else {
                EXPECT_EQ(result.verdict, IssuedChain::Verdict::SearchExhausted);
                EXPECT_EQ(result.bound, IssuedChain::Bound::SignatureChecks);
            }
        }
    }
    if (KeysteadTest::SlowingSanitizer != nullptr) {
        GTEST_SKIP() << "The CPU bound was not checked under " << KeysteadTest::SlowingSanitizer
                     << ", which costs more than the search itself (the slowest answer took " << slowest
                     << " s of CPU).";
    }
}

// A pair of certificates is checked once in the whole judgement, the candidates' verification
// included: 60 self-signed copies of a top CA, each ending a day after the one before and each with
// name constraints that exclude the holder's e-mail address, so that every chain through them fails
// only at its verification, once its signatures are checked, before the top itself, over a CA with
// a P-521 key that issued the certificate. Each candidate's verification checks the issued
// certificate's signature with that key; checked again for each, they outrun the budget, and the
// answer is refused.
TEST_F(IssuedChainTest, APairOfCertificatesIsCheckedOnceForEveryCandidate)
{
    using CaMaking = FakeEnrolmentServer::CaMaking;
    CaMaking top;
    top.selfSigned = true;
    const QByteArray original = server.caLine(QStringLiteral("checked once top"), {top}).value(0);
    CaMaking p521;
    p521.curve = "P-521";
    const QByteArray issuer =
        server.caLine(QStringLiteral("checked once CA"), {p521}, QStringLiteral("checked once top-1")).value(0);
    QList<QByteArray> sent{issuer};
    for (int copy = 1; copy <= 60; ++copy) {
        CaMaking failing = top;
        failing.nameConstraints = "critical,excluded;email:example.org";
        failing.endsIn = top.endsIn + copy * Day;
        sent.append(server.reissued(QStringLiteral("checked once top-1"), QStringLiteral("checked once top-1"),
                                    failing));
    }
    sent.append(original);
    ASSERT_FALSE(sent.contains(QByteArray()));
    Issuance how;
    how.issuer = QStringLiteral("checked once CA-1");
    const IssuedChain::Result result = IssuedChain::build(issued(how), sent);
    EXPECT_EQ(result.verdict, IssuedChain::Verdict::Chained);
    EXPECT_EQ(result.authorities, (QList<QByteArray>{issuer, original}));
    EXPECT_EQ(result.root, original);
}

// What the budget counts of a signature check is at least what the check costs: for each kind of
// key, the ticks a check counts, against those of a check with a 2,048-bit RSA key, are no smaller
// than a third of the CPU time the check takes against that one's (the third leaves room for a
// loaded machine's noise). Each check is the one the search makes: the issued certificate's
// signature against the key, whose private half need not exist; an RSA signature as long as the
// key's modulus, which OpenSSL checks whole.
TEST_F(IssuedChainTest, ACheckCountsAtLeastWhatItsKeyCosts)
{
    using Exponent = KeysteadTest::HostileKeys::Exponent;
    Issuance byIntermediate;
    byIntermediate.issuer = QStringLiteral("keystead-test-intermediate");
    const QByteArray rsaSigned = issued(byIntermediate);
    server.caLine(QStringLiteral("check costs EC"), {{}});
    Issuance byEc;
    byEc.issuer = QStringLiteral("check costs EC-1");
    const QByteArray ecSigned = issued(byEc);
    const auto certificate = [](const QByteArray& der) {
        const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
        return X509Ptr(d2i_X509(nullptr, &data, der.size()));
    };
    const X509Ptr rsaLeaf = certificate(rsaSigned);
    const X509Ptr ecLeaf = certificate(ecSigned);
    ASSERT_TRUE(rsaLeaf && ecLeaf);
    // The CPU seconds of one check: the least of five rounds of as many as take 50 ms each. Other
    // processes' work on the same core (caches, memory) only ever makes a round slower, so the
    // least round is the check's own cost on a loaded machine too.
    const auto secondsOfOne = [](X509* leaf, EVP_PKEY* key) {
        double least = 0;
        for (int round = 0; round < 5; ++round) {
            int checks = 0;
            const double start = threadCpuSeconds();
            while (threadCpuSeconds() - start < 0.05) {
                X509_verify(leaf, key);
                ++checks;
            }
            const double one = (threadCpuSeconds() - start) / checks;
            least = round == 0 ? one : std::min(least, one);
        }
        ERR_clear_error();
        return least;
    };
    const EvpPkeyPtr reference = KeysteadTest::HostileKeys::rsa(2048, Exponent::Usual);
    const double referenceSeconds = secondsOfOne(rsaLeaf.get(), reference.get());
    const double referenceTicks = static_cast<double>(SignatureCost::ofKey(reference.get()));
    struct Kind
    {
        const char* name;
        EvpPkeyPtr key;
        // The bytes of an RSA signature checked with it; 0 for an EC key.
        int signatureBytes;
    };
    Kind kinds[] = {
        {"RSA 16,384 bits, a 32-bit exponent", KeysteadTest::HostileKeys::rsa(16384, Exponent::Bits32), 2048},
        {"RSA 8,192 bits, a 32-bit exponent", KeysteadTest::HostileKeys::rsa(8192, Exponent::Bits32), 1024},
        {"RSA 3,072 bits, a 32-bit exponent", KeysteadTest::HostileKeys::rsa(3072, Exponent::Bits32), 384},
        {"RSA 4,096 bits, the exponent 65537", KeysteadTest::HostileKeys::rsa(4096, Exponent::Usual), 512},
        {"EC P-256", EvpPkeyPtr(EVP_EC_gen("P-256")), 0},
        {"EC P-384", EvpPkeyPtr(EVP_EC_gen("P-384")), 0},
        {"EC P-521", EvpPkeyPtr(EVP_EC_gen("P-521")), 0},
        {"EC brainpoolP512r1", EvpPkeyPtr(EVP_EC_gen("brainpoolP512r1")), 0},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(kind.key);
        const X509Ptr leaf = kind.signatureBytes > 0
                                 ? certificate(KeysteadTest::HostileKeys::withSignatureOf(rsaSigned, kind.signatureBytes))
                                 : X509Ptr();
        ASSERT_TRUE(kind.signatureBytes == 0 || leaf);
        const double ticks = static_cast<double>(SignatureCost::ofKey(kind.key.get()));
        const double seconds = secondsOfOne(kind.signatureBytes > 0 ? leaf.get() : ecLeaf.get(), kind.key.get());
        EXPECT_GE(3 * ticks / referenceTicks, seconds / referenceSeconds)
            << ticks << " ticks against " << referenceTicks << "; " << seconds * 1e6 << " us against "
            << referenceSeconds * 1e6;
    }
}
