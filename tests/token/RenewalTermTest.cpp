#include "crypto/cms/RenewalTerm.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/AppResult.h"
#include "foundation/Configuration.h"
#include "foundation/Logger.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestInstallation.h"
#include "token/QPKCSManager.h"
#include "token/TokenRenewalTerm.h"

#include "StoreTestSupport.h"

#include <QFileInfo>
#include <QVector>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <stdexcept>

using KeysteadTest::TempDir;
using KeysteadTest::TestInstallation;

namespace {

const QString PolicyDigest =
    QStringLiteral("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
const QString PolicyUrl = QStringLiteral("https://policy.example.org/docs/PA_AD_RB_v2_1.der");

// The term's text as the server sends it: Base64 characters, signed as they are.
const QString Term = QStringLiteral("QUJD");

QString policyLines(const QString& digest, const QString& url)
{
    QString lines = QStringLiteral("[Renewal]\n");
    if (!digest.isNull()) {
        lines += QStringLiteral("PolicyDigest=%1\n").arg(digest);
    }
    if (!url.isNull()) {
        lines += QStringLiteral("PolicyURL=\"%1\"\n").arg(url);
    }
    return lines;
}

// The signed term as openssl sees it; empty when every check passed, else what failed.
std::string opensslFindsFault(const TempDir& dir, const QByteArray& contentInfo, const std::string& caFile)
{
    const std::string in = dir.filePath("term.p7").toStdString();
    const std::string out = dir.filePath("term.content").toStdString();
    storetest::writeFile(in, contentInfo.toStdString());
    std::string verifyOutput;
    if (storetest::runOpenssl({"cms", "-verify", "-inform", "DER", "-binary", "-in", in, "-CAfile", caFile,
                               "-cades", "-out", out},
                              &verifyOutput, true) != 0) {
        return "cms -verify -cades refused it: " + verifyOutput;
    }
    // 51 55 4A 44: the text itself, not the three octets it decodes to.
    if (storetest::readFile(out) != "QUJD") {
        return "the content is " + storetest::toHex(storetest::readFile(out));
    }
    std::string printed;
    storetest::runOpenssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", in}, &printed);
    const auto count = [&printed](const std::string& needle) {
        int n = 0;
        for (std::size_t at = printed.find(needle); at != std::string::npos;
             at = printed.find(needle, at + 1)) {
            ++n;
        }
        return n;
    };
    const struct
    {
        const char* needle;
        int times;
    } expected[] = {
        {"contentType: pkcs7-signedData", 1},
        {"eContentType: pkcs7-data", 1},
        {"cert_info:", 1},               // one certificate
        {"d.issuerAndSerialNumber:", 1}, // one signer, named by issuer and serial
        {"object: contentType (1.2.840.113549.1.9.3)", 1},
        {"object: messageDigest (1.2.840.113549.1.9.4)", 1},
        {"object: id-smime-aa-signingCertificateV2 (1.2.840.113549.1.9.16.2.47)", 1},
        {"object: id-smime-aa-ets-sigPolicyId (1.2.840.113549.1.9.16.2.15)", 1},
        {"2.16.76.1.7.1.1.2.1", 1},
    };
    for (const auto& e : expected) {
        if (count(e.needle) != e.times) {
            return std::string("\"") + e.needle + "\" not seen " + std::to_string(e.times) +
                   " time(s) in:\n" + printed;
        }
    }
    for (const QString& policyValue : {PolicyDigest, PolicyUrl}) {
        if (printed.find(policyValue.toStdString()) == std::string::npos) {
            return "the policy value " + policyValue.toStdString() + " is missing";
        }
    }
    const std::size_t signer = printed.find("signerInfos:");
    if (printed.find("signatureAlgorithm: \n          algorithm: sha256WithRSAEncryption", signer) ==
        std::string::npos) {
        return "the signer's algorithm is not sha256WithRSAEncryption:\n" + printed.substr(signer);
    }
    return {};
}

// A test installation with the renewal policy in its configuration, the log in a file, the token
// manager on the module stand-in over the demo tokens, and a store root of its own.
class RenewalTermTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_installation.ok());
        configure(PolicyDigest, PolicyUrl);
        ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, m_logPath), 0u);
        StandInControl::reset();
        ASSERT_EQ(m_manager.initialize(TestInstallation::standInModule()), 0u);
    }

    void TearDown() override
    {
        StandInControl::reset();
        m_manager.finalize();
        closeLogger();
        initLogger(ModeBasic, LogOff, LogInfo, QString());
        freeConfiguration();
    }

    void configure(const QString& digest, const QString& url)
    {
        freeConfiguration();
        m_installation.writeConfiguration(policyLines(digest, url));
        QString text;
        ASSERT_EQ(loadConfiguration(text), 0u) << text.toStdString();
    }

    // The handle of the demo token's certificate with that label, on a logged-in session.
    CK_OBJECT_HANDLE demoCertificate(const char* label)
    {
        if (m_session == 0) {
            EXPECT_EQ(m_manager.openSession(0, &m_session), 0u);
            EXPECT_EQ(m_manager.login(m_session, CKU_USER, QString::fromLatin1(SoftHsmFixture::userPin())),
                      0u);
        }
        QVector<CK_OBJECT_HANDLE> certificates;
        EXPECT_EQ(m_manager.findObjectsByClass(m_session, CKO_CERTIFICATE, false, &certificates), 0u);
        for (const CK_OBJECT_HANDLE handle : certificates) {
            QVariant value;
            if (m_manager.getAttributeValue(m_session, handle, CKA_LABEL, &value) == 0 &&
                value.toByteArray() == label) {
                return handle;
            }
        }
        ADD_FAILURE() << "no certificate " << label;
        return 0;
    }

    static std::string demoCaPem()
    {
        return QFileInfo(qEnvironmentVariable("SOFTHSM2_CONF")).absolutePath().toStdString() + "/demo-ca.pem";
    }

    QString logText() const { return QString::fromUtf8(TempDir::readFile(m_logPath)); }

    TestInstallation m_installation;
    TempDir m_scratch;
    QString m_logPath = m_installation.scratchFolder() + QStringLiteral("/keystead.log");
    QPKCSManager m_manager;
    CK_SESSION_HANDLE m_session = 0;
};

// The key of a digital ID on a token signs a term that openssl verifies as CAdES with the token's
// CA, carrying the text itself, one certificate, one signer and the four signed attributes.
TEST_F(RenewalTermTest, TokenKeySignsATermThatOpensslVerifies)
{
    const CK_OBJECT_HANDLE certificate = demoCertificate("Demo User");
    const RenewalTerm::Result term = TokenRenewalTerm::sign(m_manager, m_session, certificate, Term);
    ASSERT_TRUE(term.ok()) << term.error.toStdString();
    ASSERT_EQ(term.contentInfo.at(0), '\x30');
    EXPECT_EQ(opensslFindsFault(m_scratch, term.contentInfo, demoCaPem()), "");
    // The certificate names its holder: the log has its size and digest, not its content.
    EXPECT_TRUE(logText().contains(QRegularExpression(QStringLiteral("Certificate A3: \\d+ bytes, SHA-256 [0-9a-f]{16}"))));
    EXPECT_EQ(StandInControl::callCount("C_SignInit"), 1) << StandInControl::callLog();
}

// Each failure on the token side ends with its own message, and nothing signed comes back.
TEST_F(RenewalTermTest, TokenFailuresEachGiveTheirMessage)
{
    const CK_OBJECT_HANDLE user = demoCertificate("Demo User");
    const CK_OBJECT_HANDLE caWithoutKey = demoCertificate("keystead Demo CA");
    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        CK_OBJECT_HANDLE certificate;
        QString message;
    };
    const Row rows[] = {
        {"handle no longer valid", [] {}, 0x7FFFFF,
         QStringLiteral("It was not possible get the certificate value (0x82).")},
        {"certificate without a key", [] {}, caWithoutKey,
         QStringLiteral("The key of the Digital ID selected was not found on the token. Please start the "
                        "renewal again.")},
        {"the token refuses to sign", [] { StandInControl::inject("C_Sign", CKR_DEVICE_ERROR, 1); }, user,
         QStringLiteral("An error occured while signing. Please contact your RA.")},
        {"policy digest missing", [this] { configure(QString(), PolicyUrl); }, user,
         QStringLiteral("\"Renewal/PolicyDigest\"")},
        {"policy URL malformed", [this] { configure(PolicyDigest, QStringLiteral("a b")); }, user,
         QStringLiteral("\"Renewal/PolicyURL\"")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        const RenewalTerm::Result term = TokenRenewalTerm::sign(m_manager, m_session, row.certificate, Term);
        EXPECT_TRUE(term.contentInfo.isEmpty());
        EXPECT_TRUE(term.error.contains(row.message)) << term.error.toStdString();
        configure(PolicyDigest, PolicyUrl);
    }
}

// The builders' failures, whatever the key: an empty or unreadable certificate, and an exception
// raised while signing.
TEST_F(RenewalTermTest, BuilderFailuresEndWithAMessage)
{
    const auto neverSigns = [](const std::string&) -> RenewalTerm::Signature {
        ADD_FAILURE() << "signed";
        return {};
    };
    EXPECT_EQ(RenewalTerm::sign(Term, QByteArray(), neverSigns, "A1").error,
              QStringLiteral("It was not possible get the certificate value."));
    EXPECT_EQ(RenewalTerm::sign(Term, "not a certificate", neverSigns, "A1").error,
              QStringLiteral("It wasn't possible get the certificate, please try again."));

    storetest::StoreRoot root;
    const QByteArray certificate = QByteArray::fromStdString(storetest::readFixture("leaf.der"));
    const RenewalTerm::Result thrown = RenewalTerm::sign(
        Term, certificate,
        [](const std::string&) -> RenewalTerm::Signature { throw std::runtime_error("card gone"); }, "A1");
    EXPECT_EQ(thrown.error, QStringLiteral("It was not possible to do the signature"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Error: card gone")));
}

// A digital ID of the user's store signs through its key container; openssl verifies the term
// with the store's CA certificates.
TEST_F(RenewalTermTest, StoreKeySignsATermThatOpensslVerifies)
{
    storetest::StoreRoot root;
    root.putCertificate(false, "MY", "leaf", "renewal", "", 24, 2);
    root.putKey("renewal", "", 24, "leaf.key", false);
    QList<QSystemCertificate*> records;
    ASSERT_EQ(QOSManager::enumerateSystemCertificates(records, nullptr), 0u);
    ASSERT_EQ(records.size(), 1);
    const std::string cas = root.scratch("cas.pem");
    storetest::writeFile(cas, storetest::readFixture("inter.pem") + storetest::readFixture("root.pem"));

    const RenewalTerm::Result term = RenewalTerm::signInStore(Term, *records.first());
    qDeleteAll(records);
    ASSERT_TRUE(term.ok()) << term.error.toStdString();
    EXPECT_EQ(opensslFindsFault(m_scratch, term.contentInfo, cas), "");
    // The certificate names its holder: the log has its size and digest, not its content.
    EXPECT_TRUE(logText().contains(QRegularExpression(QStringLiteral("Certificate A1: \\d+ bytes, SHA-256 [0-9a-f]{16}"))));
}

// The store's codes, through the store where it can produce them, and the message of each.
TEST_F(RenewalTermTest, StoreCodesGiveTheirMessages)
{
    struct Row
    {
        std::uint32_t code;
        const char* message;
    };
    const Row rows[] = {
        {0x80001000,
         "The Digital ID selected was not found in Windows Store (0x80001000). Please contact your RA."},
        {0x8000101c,
         "The Digital ID selected was not found in Windows Store (0x8000101c). Please contact your RA."},
        {0x8000101d,
         "The Digital ID selected was not found in Windows Store (0x8000101d). Please contact your RA."},
        {0x8000101f,
         "Error signing the data. The size of signature is invalid (0x8000101f). Please contact your RA."},
        {0x80090008, "The algorithm specified is invalid (0x80090008). Please contact your RA."},
        {0x80090016, "The key set of Digital ID selected was not found in Windows Store (0x80090016). Please "
                     "contact your RA."},
        {0x80090019, "The key of Digital ID selected was not found in Windows Store, probably it is on token "
                     "(0x80090019). Please contact your RA."},
        {0x8009001b, "The key of Digital ID selected was not found in Windows Store (0x8009001b). Please "
                     "contact your RA."},
        {0x80090020, "Error signing the data. Crypto Api error (0x80090020)."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RenewalTerm::storeSigningMessage(row.code), QString::fromLatin1(row.message));
    }

    // A record whose certificate left the store, and one whose key container was never made.
    storetest::StoreRoot root;
    root.putCertificate(false, "MY", "leaf", "no-such-container", "", 24, 2);
    QList<QSystemCertificate*> records;
    ASSERT_EQ(QOSManager::enumerateSystemCertificates(records, nullptr), 0u);
    ASSERT_EQ(records.size(), 1);
    const RenewalTerm::Result noKey = RenewalTerm::signInStore(Term, *records.first());
    EXPECT_TRUE(noKey.error.startsWith(QStringLiteral("The key set of Digital ID selected was not found")))
        << noKey.error.toStdString();
    records.first()->digest = QByteArray(20, '\x01');
    EXPECT_EQ(RenewalTerm::signInStore(Term, *records.first()).error,
              RenewalTerm::storeSigningMessage(0x80001000));
    qDeleteAll(records);
}

} // namespace
