#include "crypto/OcspResult.h"
#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "crypto/X509AC.h"
#include "tests/crypto/OcspTestSupport.h"
#include "tests/support/OcspResponderProcess.h"
#include "tests/support/RefusedLoopbackPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using KeysteadTest::OcspResponderProcess;
using namespace ocsptest;

// Certificates that name a real responder on 127.0.0.1 as their OCSP address, checked through the
// certificate classes.
class OcspEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new KeysteadTest::TempDir;
        s_port = OcspResponderProcess::freeLoopbackPort();
        ASSERT_GT(s_port, 0);
        ASSERT_TRUE(issueWithResponderPort(s_folder->path(), s_port));
    }

    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }

    void SetUp() override
    {
        OcspResponderProcess::Options options;
        options.index = fixture("index.txt");
        options.caCertificate = fixture("int.pem");
        options.signerCertificate = fixture("int.pem");
        options.signerKey = fixture("int.key");
        ASSERT_TRUE(m_responder.start(options, s_port)) << qPrintable(m_responder.output());
    }

    static QString issued(const QString& name) { return s_folder->filePath(name); }

    // The certificate with the issuer and the root carried, in file order or as the viewer adds
    // them (issuer first, so the root ends up in front).
    static QCertificate withChain(const QString& path, bool viewerOrder)
    {
        QCertificate certificate;
        if (!viewerOrder) {
            const QByteArray bundle =
                readFile(path) + readFile(fixture("int.pem")) + readFile(fixture("root.pem"));
            EXPECT_EQ(certificate.open(bundle, FormatCertificate), 0u);
            return certificate;
        }
        EXPECT_EQ(certificate.open(path), 0u);
        for (const char* name : {"int.pem", "root.pem"}) {
            QCertificate ca;
            EXPECT_EQ(ca.open(fixture(name)), 0u);
            certificate.addCACertificate(&ca);
        }
        return certificate;
    }

    OcspResponderProcess m_responder;
    static KeysteadTest::TempDir* s_folder;
    static int s_port;
};

KeysteadTest::TempDir* OcspEndToEnd::s_folder = nullptr;
int OcspEndToEnd::s_port = 0;

TEST_F(OcspEndToEnd, CertificateAsksTheResponderOfItsAddress)
{
    const struct
    {
        const char* file;
        std::uint32_t expected;
    } rows[] = {
        {"leaf-1001-url.pem", OcspGood},
        {"leaf-1002-url.pem", OcspRevoked},
    };
    for (const auto& row : rows) {
        for (const bool viewerOrder : {false, true}) {
            SCOPED_TRACE(std::string(row.file) + (viewerOrder ? " in viewer order" : " in file order"));
            QCertificate certificate = withChain(issued(row.file), viewerOrder);
            EXPECT_EQ(QString::fromLocal8Bit(certificate.getUrlOCSP()), m_responder.url());
            EXPECT_EQ(certificate.validate(), row.expected);
            EXPECT_EQ(certificate.verifyCertificate(), row.expected);
        }
    }
}

// The certificate names a port that this test holds without listening.
TEST_F(OcspEndToEnd, NoResponderIsNeverGood)
{
    const RefusedLoopbackPort refused;
    ASSERT_GT(refused.port(), 0);
    KeysteadTest::TempDir folder;
    ASSERT_TRUE(issueWithResponderPort(folder.path(), refused.port()));
    QCertificate certificate = withChain(folder.filePath(QStringLiteral("leaf-1001-url.pem")), false);
    EXPECT_TRUE(QString::fromLocal8Bit(certificate.getUrlOCSP()).contains(QStringLiteral(":%1/").arg(refused.port())))
        << certificate.getUrlOCSP().constData();
    EXPECT_EQ(certificate.validate(), static_cast<std::uint32_t>(OcspConnectionFailed));
}

TEST_F(OcspEndToEnd, AttributeCertificateAsksFirstThenChecksItsChain)
{
    const struct
    {
        const char* name;
        QStringList added; // in this order, each in front of the ones before
        std::uint32_t ocsp;
        std::uint32_t validated;
    } rows[] = {
        {"issuer last, root first", {"int.pem", "root.pem"}, OcspGood, OcspGood},
        // The status is asked with the root as the issuer: the answer's signer is no responder of it.
        {"root last", {"root.pem", "int.pem"}, OcspInvalidResponse, OcspInvalidResponse},
        // Good status, but the chain check trusts the issuer without its root.
        {"issuer alone", {"int.pem"}, OcspGood, AcIssuerChainInvalid},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QACertificate ac;
        ASSERT_EQ(ac.open(issued("ac-2001-url.der")), 0u);
        EXPECT_EQ(QString::fromLocal8Bit(ac.getUrlOCSP()), m_responder.url());
        for (const QString& name : row.added) {
            QCertificate ca;
            ASSERT_EQ(ca.open(fixture(name)), 0u);
            ac.addCACertificate(&ca);
        }
        EXPECT_EQ(ac.verifyCertificate(), row.ocsp);
        EXPECT_EQ(ac.validate(), row.validated);
        // The holder data read on the way leaves the signature as it was.
        QStringList codes, texts;
        ac.getHolderData(codes, texts, ac.getAttribute(0), 0);
        EXPECT_EQ(ac.validate(), row.validated);
    }
    m_responder.stop();
    const RefusedLoopbackPort refused(s_port);
    if (refused.port() == 0) {
        GTEST_SKIP() << "another process took the stopped responder's port " << s_port;
    }
    QACertificate ac;
    ASSERT_EQ(ac.open(issued("ac-2001-url.der")), 0u);
    QCertificate issuer;
    ASSERT_EQ(issuer.open(fixture("int.pem")), 0u);
    ac.addCACertificate(&issuer);
    EXPECT_EQ(ac.validate(), static_cast<std::uint32_t>(OcspConnectionFailed));
}

} // namespace
