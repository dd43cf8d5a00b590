/*
 * Checks that QOpenSSL::initialize leaves OpenSSL usable whatever OPENSSL_CONF names: a file that
 * is not a configuration, a FIPS-only algorithm policy, a provider module that does not exist, or
 * no file at all. Inside each death-test child, withConfiguration writes the configuration and
 * sets the variable, and only then is OpenSSL started. The child then checks that SHA-256 can be
 * fetched and that a legacy digital ID parses, and reports through its exit code. Two controls
 * leave out initialize, and a last test reads what printInformation logs at the info and debug
 * levels.
 */
#include "common/OpenSslPtr.h"
#include "crypto/QOpenSSL.h"
#include "foundation/LogMessage.h"
#include "tests/crypto/CryptoTestSupport.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

// No test here starts OpenSSL in the test process itself: only the first initialisation of a process
// decides whether the configuration is read, so each case runs in a fresh child (death-test
// machinery, "threadsafe" style re-executes the binary).

using namespace cryptotest;

namespace {

// The password of the id-legacy.p12 fixture.
constexpr char Password[] = "Secret-1";

bool legacyDigitalIdParses()
{
    const QByteArray der = readFixture("id-legacy.p12");
    const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &in, der.size()));
    if (!p12) {
        return false;
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* cas = nullptr;
    const bool parsed = PKCS12_parse(p12.get(), Password, &key, &certificate, &cas) == 1;
    // The outputs get owners right after the parse, so they are freed on every path, including a
    // failed parse that set some of them.
    const EvpPkeyPtr keyOwner(key);
    const X509Ptr certificateOwner(certificate);
    const X509StackPtr casOwner(cas);
    // The fixture carries exactly two CA certificates besides its own certificate.
    return parsed && key != nullptr && certificate != nullptr && sk_X509_num(cas) == 2;
}

bool sha256Available()
{
    // The default library context with no property query; a configuration that sets
    // default_properties to fips=yes makes this fetch fail when no FIPS provider is loaded.
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_free(md);
    // Only the pointer value is tested after the free.
    return md != nullptr;
}

// Runs `check` with OPENSSL_CONF naming a file with this content (nullptr: a file that does not
// exist) in a temporary folder, which is gone again when it returns.
template <typename Check>
bool withConfiguration(const char* content, Check check)
{
    // The directory and the file in it are removed when the function returns, after check has run.
    QTemporaryDir dir;
    const QString path = dir.filePath("openssl.cnf");
    if (content != nullptr) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0) {
            return false;
        }
    }
    // Set before check, so the first OpenSSL initialisation inside check sees it; 1 replaces any
    // value already present.
    setenv("OPENSSL_CONF", path.toLocal8Bit().constData(), 1);
    return check();
}

struct ConfigurationCase
{
    const char* name;
    const char* content;
};

// The FIPS entry doubles as the control below, and the null entry leaves the named file missing.
const ConfigurationCase BrokenConfigurations[] = {
    {"not a configuration", "this is [ not\n=\n[[[ a configuration\n"},
    {"asks for FIPS algorithms only", "openssl_conf = init\n[init]\nalg_section = algs\n[algs]\n"
                                      "default_properties = fips=yes\n"},
    {"activates a missing provider", "openssl_conf = init\n[init]\nproviders = provs\n[provs]\n"
                                     "nowhere = nowhere_sect\n[nowhere_sect]\nmodule = /nonexistent/x.so\n"
                                     "activate = 1\n"},
    {"does not exist", nullptr},
};

void PrintTo(const ConfigurationCase& config, std::ostream* out)
{
    *out << config.name;
}

class OpenSslStartup : public ::testing::TestWithParam<ConfigurationCase>
{
protected:
    // In the "threadsafe" style, gtest re-runs the test binary for just this test instead of
    // forking the current process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

TEST_P(OpenSslStartup, BrokenConfigurationDoesNotBreakStartUp)
{
    const ConfigurationCase& config = GetParam();
    EXPECT_EXIT(
        {
            const bool ok = withConfiguration(config.content, [] {
                return QOpenSSL::initialize() == 0 && sha256Available() && legacyDigitalIdParses();
            });
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << config.name;
}

INSTANTIATE_TEST_SUITE_P(Configurations, OpenSslStartup, ::testing::ValuesIn(BrokenConfigurations),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 // Test names may hold only letters, digits and underscores: "does
                                 // not exist" becomes "does_not_exist".
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// The controls show that the cases above test something: left to itself OpenSSL 3 reads
// OPENSSL_CONF, and it cannot open RC2-40 digital IDs without the legacy provider.
TEST(OpenSslStartupControl, WithoutInitializeTheConfigurationIsRead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool read =
                withConfiguration(BrokenConfigurations[1].content, [] { return !sha256Available(); });
            std::_Exit(read ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OpenSslStartupControl, WithoutInitializeLegacyDigitalIdsFail)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool failed = withConfiguration("", [] { return !legacyDigitalIdParses(); });
            std::_Exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OpenSslStartupInformation, VersionBlockAtDebugOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");

    ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogInfo, path), 0u);
    QOpenSSL::printInformation();
    closeLogger();
    // At info level the block writes nothing at all.
    EXPECT_EQ(QFile(path).size(), 0);

    ASSERT_EQ(initLogger(ModeBasic, LogToFile, LogDebug, path), 0u);
    QOpenSSL::printInformation();
    closeLogger();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Seven fixed lines and then one line for each of the four oracle files.
    ASSERT_EQ(lines.size(), 11);
    for (QString& line : lines) {
        line = line.section("] ", 2); // drop "[DEBUG] [ time ] "
    }
    EXPECT_EQ(lines[0], "Print OpenSSL and SSLeay information ");
    EXPECT_EQ(lines[1], QString("OpenSSL version number:  %1 ").arg(OpenSSL_version_num()));
    EXPECT_TRUE(lines[2].startsWith("OpenSSL version text:  OpenSSL 3.")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("OpenSSL version ptext:   part of OpenSSL 3.")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "SHLIB version history:   ");
    EXPECT_EQ(lines[5], "SHLIB version number:  3 ");
    EXPECT_EQ(lines[6], QString("SSLeay version:  %1 ").arg(OpenSSL_version(OPENSSL_VERSION)));
    // The same library as the command line: its texts must match `openssl version -f/-b/-p/-d`.
    const char* oracles[] = {"version-f.txt", "version-b.txt", "version-p.txt", "version-d.txt"};
    for (int i = 0; i < 4; ++i) {
        // Each oracle line is framed like the others: "SSLeay:  " in front, a space behind.
        EXPECT_EQ(lines[7 + i], "SSLeay:  " + fixtureLines(oracles[i]).value(0) + " ") << oracles[i];
    }
}
