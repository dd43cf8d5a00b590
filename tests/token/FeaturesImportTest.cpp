// Imports on the worker: files made with the openssl command line while the test runs, the
// token's contents checked with pkcs11-tool.
#include <QFile>
#include <QProcess>
#include <optional>

#include "foundation/AppResult.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/token/WorkerFixture.h"

using namespace KeysteadTest;

namespace {


// Runs the worker's importDigitalID and importCertificate requests against a user session,
// checking the emitted signals and counting the token's objects through that same session; the
// tests assume the token starts with two certificates and one private key.
class FeaturesImportTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The worker is handed the same session the tests later count objects with, so what an
        // import writes is visible to count() without opening another session.
        m_session = openUserSession(0);
        worker()->setSession(m_session);
    }

    void openssl(const QStringList& arguments)
    {
        QProcess tool;
        // Merging stdout and stderr lets a failing command's whole output go into the assertion
        // message below.
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("openssl"), arguments);
        // A fatal assertion here returns only from this helper, so callers such as digitalId go on
        // to the next step.
        ASSERT_TRUE(tool.waitForFinished(120000));
        ASSERT_EQ(tool.exitCode(), 0) << arguments.join(' ').toStdString() << "\n"
                                      << tool.readAll().toStdString();
    }

    // A self-signed certificate of an RSA key of that size in a PKCS#12 file with the password.
    QString digitalId(const QString& name, int bits, const QString& password)
    {
        const QString key = m_dir.filePath(name + ".key");
        const QString certificate = m_dir.filePath(name + ".pem");
        const QString p12 = m_dir.filePath(name + ".p12");
        // -nodes leaves the key file unencrypted so the pkcs12 step can read it without a
        // passphrase; the .pem stays in m_dir under the given name, which is how a test can import
        // the certificate alone as name.pem.
        openssl({"req", "-x509", "-newkey", QString("rsa:%1").arg(bits), "-nodes", "-keyout", key, "-subj",
                 "/CN=" + name, "-days", "30", "-out", certificate});
        openssl({"pkcs12", "-export", "-in", certificate, "-inkey", key, "-passout", "pass:" + password,
                 "-out", p12});
        return p12;
    }

    QList<Emission> importId(const QString& path, const QString& password, const QString& label = QString(),
                             bool withCAs = false)
    {
        // The invoked method takes the label before the password, unlike this helper's parameters,
        // so the Q_ARG order must stay as written.
        return request("importDigitalID", Q_ARG(QString, path), Q_ARG(QString, label),
                       Q_ARG(QString, password), Q_ARG(bool, withCAs));
    }

    QList<Emission> importFile(const QString& path, bool withCAs = false)
    {
        return request("importCertificate", Q_ARG(QString, path), Q_ARG(bool, withCAs));
    }

    // The failure a dialog sees: the reason and its code, then done(0); the main window's error
    // signal stays quiet, because the dialog shows the reason with the file's name.
    static void expectFailure(const QList<Emission>& answer, const QString& text, uint code)
    {
        ASSERT_EQ(names(answer), (QStringList{"importFailed", "done"}));
        // The expected text keeps its unfilled %1; the code travels as a separate uint argument,
        // so text and code are compared as emitted.
        EXPECT_EQ(answer[0].arguments, (QVariantList{text, code}));
        EXPECT_EQ(answer[1].arguments.value(0).toInt(), 0);
    }

    static void expectSuccess(const QList<Emission>& answer)
    {
        // Success is a lone done(1) with no importFailed before it.
        ASSERT_EQ(names(answer), QStringList{"done"});
        EXPECT_EQ(answer[0].arguments.value(0).toInt(), 1);
    }

    int count(CK_OBJECT_CLASS objectClass) { return objects(m_session, objectClass).size(); }

    CK_SESSION_HANDLE m_session = 0;
};

TEST_F(FeaturesImportTest, FilesThatAreNoCertificate)
{
    const QString garbage = m_dir.writeFile("garbage.cer", "this is neither a certificate nor anything else");
    expectFailure(
        importFile(garbage),
        "Failed to import the Attribute Certificate. The format of the Certificate file is invalid (0x%1).",
        0x80001003u);
    expectFailure(importFile(m_dir.filePath("missing.cer")),
                  "Failed to import the Certificate. Cannot read from file (0x%1).", 0x80001004u);
    expectFailure(importId(garbage, "x"),
                  "Failed to import the Digital ID. The format of the Digital ID file is invalid (0x%1).",
                  0x80001003u);
    expectFailure(importId(m_dir.filePath("missing.p12"), "x"),
                  "Failed to import the Digital ID. Cannot read from file (0x%1).", 0x80001004u);
    // None of the four failed imports adds anything, so the count stays at the token's starting
    // two certificates.
    EXPECT_EQ(count(CKO_CERTIFICATE), 2);
}

TEST_F(FeaturesImportTest, ACertificateTwice)
{
    const QString ca = cryptotest::fixturePath("root.pem");
    // root.pem is imported once successfully, so the token goes from 2 to 3 certificates; the
    // second attempt is rejected with 0x80001005 and adds nothing.
    expectSuccess(importFile(ca));
    expectFailure(importFile(ca), "Failed to import the Certificate. Certificate already exist (0x%1).",
                  0x80001005u);
    EXPECT_EQ(count(CKO_CERTIFICATE), 3);
}

// A PKCS#7 bundle of a leaf, its intermediate and its root.
TEST_F(FeaturesImportTest, AChainWithItsCAs)
{
    expectSuccess(importFile(cryptotest::fixturePath("chain.p7b"), true));
    expectSuccess(importFile(cryptotest::fixturePath("ac-valid.der")));
    // Two starting certificates, plus leaf, intermediate and root from the bundle with withCAs
    // set, plus the attribute certificate: 2 + 3 + 1 = 6.
    EXPECT_EQ(count(CKO_CERTIFICATE), 2 + 3 + 1);

    // The skip comes after the worker-side checks, so those still run when pkcs11-tool cannot be
    // used.
    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    // The session is closed and the module released before pkcs11-tool reads slot 0 from its own
    // process.
    manager().closeSession(m_session);
    releaseModule();
    const QString listed = pkcs11Tool({"--slot", "0", "--list-objects"});
    EXPECT_EQ(listed.count("Certificate Object"), 2 + 3 + 1) << listed.toStdString();
    for (const char* name : {"Keystead Test Leaf", "Keystead Test Intermediate", "Keystead Test Root"}) {
        EXPECT_TRUE(listed.contains(name)) << name << "\n" << listed.toStdString();
    }
}

TEST_F(FeaturesImportTest, AChainWithoutItsCAs)
{
    expectSuccess(importFile(cryptotest::fixturePath("chain.p7b"), false));
    // With withCAs false only one certificate of the bundle is written: 2 + 1 = 3.
    EXPECT_EQ(count(CKO_CERTIFICATE), 2 + 1);
}

TEST_F(FeaturesImportTest, AnAttributeCertificate)
{
    expectSuccess(importFile(cryptotest::fixturePath("ac-valid.der")));
    CK_CERTIFICATE_TYPE type = CKC_X_509_ATTR_CERT;
    CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
    // Matching on both class and certificate type picks out attribute certificates only, not the
    // X.509 ones already on the token.
    CK_ATTRIBUTE templ[] = {{CKA_CLASS, &objectClass, sizeof(objectClass)},
                            {CKA_CERTIFICATE_TYPE, &type, sizeof(type)}};
    QVector<CK_OBJECT_HANDLE> found;
    ASSERT_EQ(manager().findObjects(m_session, templ, 2, &found), 0u);
    ASSERT_EQ(found.size(), 1);
    // The stored CKA_VALUE must be byte for byte the fixture file.
    EXPECT_EQ(attribute(m_session, found[0], CKA_VALUE), cryptotest::readFixture("ac-valid.der"));
    expectFailure(importFile(cryptotest::fixturePath("ac-valid.der")),
                  "Failed to import the Attribute Certificate. Certificate already exist (0x%1).",
                  0x80001005u);
}

// A module that holds the private key already may say so with its own code when the key is
// written: the import names that reason, and the token gains no key.
TEST_F(FeaturesImportTest, APrivateKeyTheModuleHoldsAlreadyIsNamed)
{
    const QString id = digitalId("held", 2048, "pw");
    // Its certificate is on the token already, so the key is the one object the import writes.
    expectSuccess(importFile(m_dir.filePath("held.pem")));
    const int keys = count(CKO_PRIVATE_KEY);
    // C_CreateObject is made to answer with PrivateKeyExists, giving code 0x8000100D; a key that
    // the import itself finds already present fails with 0x80001011 instead.
    inject("C_CreateObject", PrivateKeyExists);
    expectFailure(importId(id, "pw"), "Failed to import the Digital ID. Private Key already exist (0x%1).",
                  0x8000100Du);
    EXPECT_EQ(count(CKO_PRIVATE_KEY), keys);
}

TEST_F(FeaturesImportTest, DigitalIdsByKeySizeAndPassword)
{
    // 512 bits is below the 768-bit floor and 4096 is above the 2048-bit ceiling, so both are
    // rejected before the password matters.
    expectFailure(importId(digitalId("small", 512, "pw"), "pw"),
                  "Failed to import the Digital ID. Key size is smaller than 768 bits (0x%1).", 0x80001012u);
    expectFailure(importId(digitalId("large", 4096, "pw"), "pw"),
                  "Failed to import the Digital ID. Key size is larger than 2048 bits (0x%1).", 0x80001013u);
    const QString fitting = digitalId("fitting", 2048, "right");
    expectFailure(importId(fitting, "wrong"),
                  "Failed to import the Digital ID. The Digital ID file needs a different password (0x%1).",
                  0x80001016u);
    // None of the three failures writes a key, so the token keeps its starting single private key.
    EXPECT_EQ(count(CKO_PRIVATE_KEY), 1);

    expectSuccess(importId(fitting, "right", "Fitting Key"));
    EXPECT_EQ(count(CKO_PRIVATE_KEY), 2);
    // Importing the same Digital ID again is refused as a whole, so the key count stays at 2.
    expectFailure(
        importId(fitting, "right", "Fitting Key"),
        "Failed to import the Digital ID. Private Key already exist, the Digital ID has not been imported "
        "(0x%1).",
        0x80001011u);

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    // What another client sees on the token agrees.
    manager().closeSession(m_session);
    releaseModule();
    const QString listed =
        pkcs11Tool({"--slot", "0", "--login", "--pin", SoftHsmFixture::userPin(), "--list-objects"});
    EXPECT_EQ(listed.count("Private Key Object"), 2) << listed.toStdString();
    EXPECT_EQ(listed.count("Certificate Object"), 3) << listed.toStdString();
    EXPECT_TRUE(listed.contains("label:      Fitting Key")) << listed.toStdString();
}

} // namespace
