#include "crypto/OcspResult.h"
#include "crypto/QCertificate.h"
#include "tests/crypto/OcspTestSupport.h"
#include "tests/support/OcspResponderProcess.h"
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

TEST_F(OcspEndToEnd, NoResponderIsNeverGood)
{
    m_responder.stop();
    QCertificate certificate = withChain(issued("leaf-1001-url.pem"), false);
    EXPECT_EQ(certificate.validate(), static_cast<std::uint32_t>(OcspConnectionFailed));
}

} // namespace
