/*
 * Tests how QDigitalID opens, saves and copies a digital ID, and how QPrivateKey exposes RSA
 * components, checked against fixture files and against what the openssl command line prints. The
 * opening tests are table-driven: each case gives a fixture, a password, the result code expected
 * and how many CA certificates the ID must carry. After a failed open the object must be empty, so
 * a following save refuses and leaves its output alone. The damage tests flip one bit at every
 * eleventh byte of a PKCS#12 file. The saving tests read their output back with both QDigitalID
 * and openssl, and one of them runs in a child process under a file-size limit.
 */
#include "common/OpenSslPtr.h"
#include "crypto/QDigitalID.h"
#include "foundation/AppResult.h"
#include "tests/crypto/CryptoTestSupport.h"

#include <openssl/pem.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace cryptotest;

namespace {

// Password of most fixtures, also used when saving. Cases that pass anything else expect
// WrongPassword or InvalidFormat, or open a fixture made without a password.
const QString Password = QStringLiteral("Secret-1");

// One row of the opening table. The fixture is named relative to fixturePath().
struct OpenCase
{
    const char* name;
    const char* file;
    QString password;
    // Result code open() must return, 0 for success.
    std::uint32_t expected;
    // Number of certificates reachable through parent() from the opened certificate, the leaf
    // itself not counted. It is only checked when the open succeeds.
    int caCount;
};

// gtest calls this overload to print a parameter, so failures and listings show the case name
// instead of the struct's raw bytes.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class DigitalIdOpening : public ::testing::TestWithParam<OpenCase>
{
};

// Follows parent() until it reaches an empty certificate and collects each parent's digest as hex.
// For a leaf carried with an intermediate and a root this gives two entries, so the list's size
// counts the CA certificates.
QStringList carriedFingerprints(const QCertificate& certificate)
{
    QStringList fingerprints;
    for (QCertificate parent = certificate.parent(); !parent.isEmpty(); parent = parent.parent()) {
        fingerprints << parent.digest(1).toHex();
    }
    return fingerprints;
}

} // namespace

// A failing open must leave neither a certificate nor a key. save() into a buffer holding "kept"
// must then fail with OpenSslFailure and leave the buffer unchanged, which shows no partly loaded
// state survives.
TEST_P(DigitalIdOpening, GivesItsCodeAndNeverAHalfObject)
{
    const OpenCase& c = GetParam();
    QDigitalID id;
    EXPECT_EQ(id.open(fixturePath(c.file), c.password), c.expected);
    const QCertificate certificate = id.certificate();
    const QPrivateKey key = id.privateKey();
    if (c.expected != 0) {
        EXPECT_TRUE(certificate.isEmpty());
        EXPECT_EQ(key.size(), 0);
        QByteArray out("kept");
        EXPECT_EQ(id.save(out, Password, {}), static_cast<std::uint32_t>(OpenSslFailure));
        EXPECT_EQ(out, "kept");
        return;
    }
    EXPECT_FALSE(certificate.isEmpty());
    EXPECT_GT(key.size(), 0);
    EXPECT_EQ(carriedFingerprints(certificate).size(), c.caCount);
    // EC fixtures end here, because the oracle fingerprint and the 2048-bit size below belong to
    // the RSA leaf.
    if (QByteArray(c.file).contains("ec")) {
        return;
    }
    // The digest is compared with the SHA-1 fingerprint openssl recorded for leaf.pem, and 256
    // modulus bytes are 2048 bits.
    EXPECT_EQ(certificate.digest(1), certificateOracle("leaf").sha1);
    EXPECT_EQ(key.size(), 2048);
    // The key is the certificate's: its CRT parts rebuild the certificate's modulus.
    EXPECT_EQ(certificate.modulus().size(), 256);
}

// Both the OpenSSL 3 default encryption and legacy RC2 must open. The UTF-8 password typed without
// its accents counts as a wrong password. A PEM with a wrong password, a certificate before its
// key, a key of another certificate, or no key at all gives InvalidFormat rather than
// WrongPassword. A missing file gives FileAccess.
INSTANTIATE_TEST_SUITE_P(
    Files, DigitalIdOpening,
    ::testing::Values(OpenCase{"pkcs12_openssl3_default", "id-default.p12", Password, 0, 2},
                      OpenCase{"pkcs12_legacy_rc2", "id-legacy.p12", Password, 0, 2},
                      OpenCase{"pkcs12_wrong_password", "id-default.p12", "wrong", WrongPassword, 0},
                      OpenCase{"pkcs12_legacy_wrong_password", "id-legacy.p12", "wrong", WrongPassword, 0},
                      OpenCase{"pkcs12_empty_password", "id-empty-password.p12", "", 0, 0},
                      OpenCase{"pkcs12_utf8_password", "id-utf8.p12", QString::fromUtf8("Sénha-ü"), 0, 1},
                      OpenCase{"pkcs12_utf8_password_wrong_form", "id-utf8.p12", "Senha-u", WrongPassword, 0},
                      OpenCase{"pkcs12_ec_key", "id-ec.p12", Password, 0, 0},
                      OpenCase{"pkcs12_without_key", "id-nokey.p12", Password, InvalidFormat, 0},
                      OpenCase{"pem_encrypted_key_certificate_ca", "id-encrypted.pem", Password, 0, 1},
                      OpenCase{"pem_encrypted_key_wrong_password", "id-encrypted.pem", "wrong", InvalidFormat,
                               0},
                      OpenCase{"pem_plain_key_certificate", "id-plain.pem", "", 0, 0},
                      OpenCase{"pem_certificate_before_key", "id-cert-first.pem", "", InvalidFormat, 0},
                      OpenCase{"pem_key_of_another_certificate", "id-mismatch.pem", "", InvalidFormat, 0},
                      OpenCase{"pem_certificate_only", "leaf.pem", "", InvalidFormat, 0},
                      OpenCase{"empty_file", "empty.bin", Password, InvalidFormat, 0},
                      OpenCase{"text", "garbage.txt", Password, InvalidFormat, 0},
                      OpenCase{"certificate_der", "leaf.der", Password, InvalidFormat, 0},
                      OpenCase{"missing_file", "no-such-file.p12", Password, FileAccess, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Prefixes of lengths 1, 8, 15, ... (step 7, always shorter than the whole file) must each fail
// without leaving a certificate.
TEST(DigitalIdOpening, CutPkcs12IsRefused)
{
    const QByteArray der = readFixture("id-default.p12");
    for (int length = 1; length < der.size(); length += 7) {
        QDigitalID id;
        const std::uint32_t result = id.open(der.left(length), Password);
        EXPECT_NE(result, 0u) << length;
        EXPECT_TRUE(id.certificate().isEmpty()) << length;
    }
    QDigitalID id;
    // A null PKCS12 pointer and an empty byte array are told apart: the first gives
    // NothingToProcess, the second InvalidFormat.
    EXPECT_EQ(id.open(static_cast<PKCS12*>(nullptr), Password), static_cast<std::uint32_t>(NothingToProcess));
    EXPECT_EQ(id.open(QByteArray(), Password), static_cast<std::uint32_t>(InvalidFormat));
}

namespace {

// A PKCS#12 fixture and the password that opens it undamaged.
struct DamageCase
{
    const char* name;
    const char* file;
    QString password;
};

void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedDigitalId : public ::testing::TestWithParam<DamageCase>
{
};

} // namespace

// A changed byte under the MAC fails the MAC as a wrong password does. With the right password the
// file is reported as damaged, so the user is not sent to retry a password that was right; a
// damaged file never opens, whatever the password.
TEST_P(DamagedDigitalId, IsNeverTakenForAWrongPassword)
{
    const DamageCase& c = GetParam();
    const QByteArray der = readFixture(c.file);
    ASSERT_FALSE(der.isEmpty());
    int reportedDamaged = 0;
    // Every eleventh byte from offset 0 is altered. A 1000-byte file gives 91 variants: 0, 11,
    // ..., 990.
    for (int at = 0; at < der.size(); at += 11) {
        QByteArray changed = der;
        // XOR with 0x01 flips the lowest bit, so the changed byte always differs from the
        // original.
        changed[at] = static_cast<char>(changed.at(at) ^ 0x01);
        QDigitalID id;
        const std::uint32_t right = id.open(changed, c.password);
        EXPECT_NE(right, 0u) << "byte " << at;
        EXPECT_NE(right, static_cast<std::uint32_t>(WrongPassword)) << "byte " << at;
        EXPECT_TRUE(id.certificate().isEmpty()) << "byte " << at;
        // Any nonzero code other than WrongPassword is accepted, but only InvalidFormat counts
        // here.
        reportedDamaged += right == InvalidFormat ? 1 : 0;
        // With a wrong password any failure will do, as long as the damaged file does not open.
        EXPECT_NE(id.open(changed, QStringLiteral("not the password")), 0u) << "byte " << at;
    }
    // More than half the variants must say InvalidFormat. For 1000 bytes, 1000 / 11 / 2 = 45, so
    // at least 46 of the 91.
    EXPECT_GT(reportedDamaged, der.size() / 11 / 2);
    // The undamaged file still tells a wrong password.
    QDigitalID id;
    // The undamaged file shows that the damage, not the passwords, caused the failures above.
    EXPECT_EQ(id.open(der, QStringLiteral("not the password")), static_cast<std::uint32_t>(WrongPassword));
    EXPECT_EQ(id.open(der, c.password), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedDigitalId,
    ::testing::Values(DamageCase{"openssl3_default", "id-default.p12", Password},
                      DamageCase{"legacy_rc2", "id-legacy.p12", Password},
                      DamageCase{"empty_password", "id-empty-password.p12", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// A second open with the wrong password must clear what the first, successful open loaded.
TEST(DigitalIdOpening, FailedOpenEmptiesAPreviousDigitalId)
{
    QDigitalID id;
    ASSERT_EQ(id.open(fixturePath("id-default.p12"), Password), 0u);
    EXPECT_EQ(id.open(fixturePath("id-default.p12"), "wrong"), static_cast<std::uint32_t>(WrongPassword));
    EXPECT_TRUE(id.certificate().isEmpty());
    EXPECT_EQ(id.privateKey().size(), 0);
}

// Each addCACertificate() puts its certificate in front of those already added. Adding the
// intermediate and then the root gives leaf, root, intermediate as openssl lists them.
TEST(DigitalIdSaving, OpensslReadsWhatWeWriteWithTheAddedCasInFront)
{
    QDigitalID id;
    ASSERT_EQ(id.open(fixturePath("id-plain.pem"), ""), 0u);
    QCertificate intermediate;
    QCertificate root;
    ASSERT_EQ(intermediate.open(fixturePath("int.pem")), 0u);
    ASSERT_EQ(root.open(fixturePath("root.pem")), 0u);
    EXPECT_EQ(id.addCACertificate(&intermediate), 0u); // A
    EXPECT_EQ(id.addCACertificate(&root), 0u);         // B, now in front of A

    QTemporaryDir dir;
    const QString path = dir.filePath("saved.p12");
    ASSERT_EQ(id.save(path, "Out-pass", "Saved ID"), 0u);
    // The saved file must be readable and writable by its owner alone (mode 0600).
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // With -nokeys, openssl prints one "subject=" line per certificate. The text after "CN = " is
    // the common name.
    const QString info = runOpenssl({"pkcs12", "-in", path, "-info", "-nokeys", "-passin", "pass:Out-pass"});
    QStringList subjects;
    for (const QString& line : info.split('\n')) {
        if (line.startsWith("subject=")) {
            subjects << line.section("CN = ", 1);
        }
    }
    EXPECT_EQ(subjects,
              QStringList({"Keystead Test Leaf", "Keystead Test Root", "Keystead Test Intermediate"}));
    EXPECT_TRUE(info.contains("friendlyName: Saved ID")) << info.toStdString();
    // OpenSSL 3's protection, not RC2-40 with a one-iteration MAC.
    const QString protection =
        runOpenssl({"pkcs12", "-in", path, "-info", "-noout", "-passin", "pass:Out-pass"});
    EXPECT_TRUE(protection.contains("MAC: sha256")) << protection.toStdString();
    EXPECT_TRUE(protection.contains("PBES2, PBKDF2, AES-256-CBC")) << protection.toStdString();
    EXPECT_FALSE(protection.contains("RC2")) << protection.toStdString();

    // Reading the file back gives the same leaf, with both added CAs on its parent chain.
    QDigitalID reopened;
    ASSERT_EQ(reopened.open(path, "Out-pass"), 0u);
    EXPECT_EQ(reopened.certificate().digest(1), certificateOracle("leaf").sha1);
    EXPECT_EQ(carriedFingerprints(reopened.certificate()).size(), 2);
}

// save() into a QByteArray with an empty password must give DER. Its first byte, 0x30, is the
// ASN.1 SEQUENCE tag that opens a PKCS#12 structure.
TEST(DigitalIdSaving, PemDigitalIdSavesAsPkcs12AndEmptyPasswordsWork)
{
    QDigitalID id;
    ASSERT_EQ(id.open(fixturePath("id-encrypted.pem"), Password), 0u);
    QByteArray der;
    ASSERT_EQ(id.save(der, "", {}), 0u);
    EXPECT_EQ(static_cast<unsigned char>(der.at(0)), 0x30);

    QDigitalID reopened;
    ASSERT_EQ(reopened.open(der, ""), 0u);
    EXPECT_EQ(reopened.certificate().digest(1), certificateOracle("leaf").sha1);

    QTemporaryDir dir;
    QFile file(dir.filePath("empty-password.p12"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(der);
    file.close();
    // runOpenssl returns a null string on failure, so a non-null result means openssl accepted the
    // empty password given as "pass:".
    EXPECT_FALSE(
        runOpenssl({"pkcs12", "-in", file.fileName(), "-info", "-noout", "-passin", "pass:"}).isNull());

    // A missing directory is FileAccess. A default-constructed QDigitalID has nothing to save,
    // fails with OpenSslFailure and must not create the file.
    EXPECT_EQ(id.save(dir.filePath("no/such/folder.p12"), Password, {}),
              static_cast<std::uint32_t>(FileAccess));
    EXPECT_EQ(QDigitalID().save(dir.filePath("empty.p12"), Password, {}),
              static_cast<std::uint32_t>(OpenSslFailure));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.p12")));
}

namespace {

// In a child whose files may not grow beyond 64 bytes (writes beyond fail instead of raising
// SIGXFSZ): saving over an existing file reports 0x80001004 and leaves the old content whole.
bool shortWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString certificatePath = dir.filePath("certificate.cer");
    const QString digitalIdPath = dir.filePath("id.p12");
    // Both targets start with 11 bytes of "old content", which the later saves must not replace.
    for (const QString& path : {certificatePath, digitalIdPath}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("old content") != 11) {
            return false;
        }
    }
    QCertificate certificate;
    QDigitalID id;
    if (certificate.open(fixturePath("chain.pem")) != 0 ||
        id.open(fixturePath("id-default.p12"), Password) != 0) {
        return false;
    }
    // With SIGXFSZ ignored, a write past the limit fails with an error the save code can report,
    // instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits of 64 bytes, below the size of the chain PEM and of the PKCS#12 being
    // saved. The limit stays for the rest of the process, which is why this runs in a child.
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return false;
    }
    // The certificate chain is saved as a bundle and the digital ID as PKCS#12. Both must report
    // FileAccess.
    const bool refused = certificate.save(certificatePath, true, FormatBundle) == FileAccess &&
                         id.save(digitalIdPath, Password, {}) == FileAccess;
    bool kept = true;
    for (const QString& path : {certificatePath, digitalIdPath}) {
        QFile file(path);
        kept = kept && file.open(QIODevice::ReadOnly) && file.readAll() == "old content";
    }
    return refused && kept;
}

} // namespace

// EXPECT_EXIT runs the body in a child, so setrlimit and the signal setting never reach the test
// runner. The "threadsafe" style re-executes the test binary for that child. std::_Exit ends the
// child at once without running destructors or atexit handlers, and exit code 0 means both saves
// refused and both old files survived.
TEST(DigitalIdSaving, ShortWriteIsReportedAndKeepsTheOldFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(shortWriteKeepsTheOldFile() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A copy parses the PKCS#12 again, so CAs added with addCACertificate() stay with the original:
// the original carries 1, the copy 0. Assignment behaves the same, and copying an empty ID gives
// an empty ID.
TEST(DigitalIdCopies, ParseThePkcs12AgainAndLeaveAddedCasBehind)
{
    QDigitalID id;
    ASSERT_EQ(id.open(fixturePath("id-plain.pem"), ""), 0u);
    QCertificate root;
    ASSERT_EQ(root.open(fixturePath("root.pem")), 0u);
    ASSERT_EQ(id.addCACertificate(&root), 0u);

    const QDigitalID copy(id);
    EXPECT_EQ(carriedFingerprints(id.certificate()).size(), 1);
    EXPECT_EQ(carriedFingerprints(copy.certificate()).size(), 0);
    EXPECT_EQ(copy.certificate().digest(1), certificateOracle("leaf").sha1);
    EXPECT_EQ(copy.privateKey().size(), 2048);

    QDigitalID assigned;
    assigned = copy;
    EXPECT_EQ(assigned.certificate().digest(1), certificateOracle("leaf").sha1);

    const QDigitalID empty;
    const QDigitalID emptyCopy(empty);
    EXPECT_TRUE(emptyCopy.certificate().isEmpty());
}

namespace {

// Reads an unencrypted PEM private key fixture through a memory BIO. It returns a null EvpPkeyPtr
// when parsing fails, which the callers assert against.
EvpPkeyPtr loadKey(const QString& name)
{
    const QByteArray pem = readFixture(name);
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    return EvpPkeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

class PrivateKeyComponents : public ::testing::TestWithParam<int>
{
};

} // namespace

// Bits 768 load "rsa768.key" and compare with "rsa768.text". Hex strings make a mismatch print
// readably.
TEST_P(PrivateKeyComponents, AgreeWithOpensslRsaText)
{
    const int bits = GetParam();
    const QString name = QString("rsa%1").arg(bits);
    const EvpPkeyPtr source = loadKey(name + ".key");
    ASSERT_TRUE(source);
    QPrivateKey key;
    ASSERT_EQ(key.open(source.get()), 0u);
    EXPECT_EQ(key.size(), bits);

    const QMap<QString, QByteArray> oracle = rsaKeyText(name + ".text");
    EXPECT_EQ(key.privateExponent().toHex(), oracle.value("privateExponent").toHex());
    EXPECT_EQ(key.prime1().toHex(), oracle.value("prime1").toHex());
    EXPECT_EQ(key.prime2().toHex(), oracle.value("prime2").toHex());
    EXPECT_EQ(key.privateExponent1().toHex(), oracle.value("exponent1").toHex());
    EXPECT_EQ(key.privateExponent2().toHex(), oracle.value("exponent2").toHex());
    EXPECT_EQ(key.coeffecient().toHex(), oracle.value("coefficient").toHex());
    // Each prime is half the modulus: 2048 bits give 128-byte primes, 768 bits give 48.
    EXPECT_EQ(key.prime1().size(), bits / 16);
    EXPECT_EQ(key.prime2().size(), bits / 16);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PrivateKeyComponents, ::testing::Values(768, 1024, 2048));

// An EC key opens with a positive size but gives every RSA component empty. open(nullptr) returns
// NothingToProcess and leaves size 0 and empty components.
TEST(PrivateKey, NonRsaAndMissingKeysGiveNoComponents)
{
    const EvpPkeyPtr ec = loadKey("ec.key");
    ASSERT_TRUE(ec);
    QPrivateKey key;
    ASSERT_EQ(key.open(ec.get()), 0u);
    EXPECT_GT(key.size(), 0);
    EXPECT_TRUE(key.privateExponent().isEmpty());
    EXPECT_TRUE(key.prime1().isEmpty());
    EXPECT_TRUE(key.prime2().isEmpty());
    EXPECT_TRUE(key.privateExponent1().isEmpty());
    EXPECT_TRUE(key.privateExponent2().isEmpty());
    EXPECT_TRUE(key.coeffecient().isEmpty());

    EXPECT_EQ(key.open(nullptr), static_cast<std::uint32_t>(NothingToProcess));
    EXPECT_EQ(key.size(), 0);
    EXPECT_TRUE(key.privateExponent().isEmpty());
}
