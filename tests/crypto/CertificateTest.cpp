/*
 * Tests the certificate class with openssl's own output as the oracle. The tests cover parsing
 * PEM, DER and PKCS#7 from bytes and from paths, and compare the resulting chain fingerprints with
 * what openssl found. Every getter is compared with `openssl x509 -text` as the support helpers
 * read it, and a certificate whose key is decoded only on demand is checked against one read in
 * full, across threads. Issuer relations, saving, and chain validation are checked too, the last
 * against `openssl verify` error codes. fixturePath, readFixture, certificateOracle,
 * certificateText, verifyCode and runOpenssl come from the shared crypto test support.
 */
#include "common/KeylessCertificate.h"
#include "crypto/CryptoFile.h"
#include "crypto/OcspResult.h"
#include "crypto/QCertificate.h"
#include "crypto/QOpenSSL.h"
#include "foundation/AppResult.h"
#include "tests/crypto/CryptoTestSupport.h"

#include <openssl/objects.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace cryptotest;

namespace {

QCertificate openFixture(const QString& name)
{
    QCertificate certificate;
    // EXPECT, so a fixture that fails to open is reported while the test still receives the empty
    // object.
    EXPECT_EQ(certificate.open(fixturePath(name)), 0u) << name.toStdString();
    return certificate;
}

// The certificate followed by its carried CAs, as SHA-1 fingerprints.
QList<QByteArray> chainFingerprints(const QCertificate& certificate)
{
    QList<QByteArray> fingerprints;
    // An empty certificate gives an empty list, not a list holding the digest of nothing.
    if (certificate.isEmpty()) {
        return fingerprints;
    }
    fingerprints << certificate.digest(1);
    // parent() steps to the next carried CA and ends on an empty object; chain.pem gives three
    // entries, for leaf, int and root.
    for (QCertificate parent = certificate.parent(); !parent.isEmpty(); parent = parent.parent()) {
        fingerprints << parent.digest(1);
    }
    return fingerprints;
}

QList<QByteArray> oracleFingerprints(const QStringList& certificates)
{
    QList<QByteArray> fingerprints;
    for (const QString& name : certificates) {
        fingerprints << certificateOracle(name).sha1;
    }
    return fingerprints;
}

// What `openssl pkcs7 -print_certs` found in a bundle.
QList<QByteArray> printedFingerprints(const QString& bundle)
{
    QList<QByteArray> fingerprints;
    // The printout file beside each bundle holds one hex fingerprint per line.
    for (const QString& line : fixtureLines(bundle + ".print_certs")) {
        fingerprints << fromHexText(line);
    }
    return fingerprints;
}

// Whether a case hands bytes with an explicit format to open, or a path from which open picks the
// format itself.
enum class Source
{
    Bytes,
    Path,
};

// One parse input and the result and chain it must give.
struct ParseCase
{
    const char* name;
    Source source;
    const char* file;
    // Path cases pass 0 here, because the path form takes no format.
    int format; // for Source::Bytes
    std::uint32_t expected;
    // A function rather than a list, so the oracle files are read when the test runs rather than
    // when the case table is built.
    QList<QByteArray> (*fingerprints)();
};

// gtest prints a failing parameter through this, so a case shows by its name instead of its raw
// bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

QList<QByteArray> leafIntRoot()
{
    return oracleFingerprints({"leaf", "int", "root"});
}

QList<QByteArray> leafInt()
{
    return oracleFingerprints({"leaf", "int"});
}

QList<QByteArray> leafOnly()
{
    return oracleFingerprints({"leaf"});
}

QList<QByteArray> nothing()
{
    return {};
}

class CertificateParsing : public ::testing::TestWithParam<ParseCase>
{
};

} // namespace

TEST_P(CertificateParsing, AgreesWithOpenssl)
{
    const ParseCase& c = GetParam();
    QCertificate certificate;
    const std::uint32_t result = c.source == Source::Bytes ? certificate.open(readFixture(c.file), c.format)
                                                           : certificate.open(fixturePath(c.file));
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(chainFingerprints(certificate), c.fingerprints());
    // The object is empty exactly when open returned an error; no failure leaves a half-read
    // certificate behind.
    EXPECT_EQ(certificate.isEmpty(), result != 0);
}

// The last argument names each generated test after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CertificateParsing,
    ::testing::Values(
        ParseCase{"pem_chain", Source::Bytes, "chain.pem", 16, 0, leafIntRoot},
        ParseCase{"concatenated_der", Source::Bytes, "chain.der", 16, 0, leafIntRoot},
        ParseCase{"pkcs7_der", Source::Bytes, "chain.p7b", 32, 0,
                  [] {
                      return printedFingerprints("chain.p7b");
                  }},
        ParseCase{"pkcs7_pem", Source::Bytes, "chain.p7b.pem", 32, 0,
                  [] {
                      return printedFingerprints("chain.p7b.pem");
                  }},
        ParseCase{"pkcs7_one_certificate", Source::Bytes, "one.p7b", 32, 0,
                  [] {
                      return printedFingerprints("one.p7b");
                  }},
        ParseCase{"pkcs7_of_type_data", Source::Bytes, "data.p7b", 32, InvalidFormat,
                  [] {
                      return printedFingerprints("data.p7b");
                  }},
        // A parse that stops early keeps what it read before.
        ParseCase{"der_cut_in_second_certificate", Source::Bytes, "chain-truncated.der", 16, 0, leafOnly},
        ParseCase{"der_with_garbage_tail", Source::Bytes, "chain-garbage-tail.der", 16, 0, leafInt},
        ParseCase{"der_cut_in_first_certificate", Source::Bytes, "leaf-truncated.der", 16, InvalidFormat,
                  nothing},
        ParseCase{"empty", Source::Bytes, "empty.bin", 16, InvalidFormat, nothing},
        ParseCase{"text", Source::Bytes, "garbage.txt", 16, InvalidFormat, nothing},
        ParseCase{"text_as_pkcs7", Source::Bytes, "garbage.txt", 32, InvalidFormat, nothing},
        ParseCase{"der_with_impossible_length", Source::Bytes, "garbage.der", 16, InvalidFormat, nothing},
        ParseCase{"broken_pem_block", Source::Bytes, "broken.pem", 16, InvalidFormat, nothing},
        ParseCase{"certificates_read_as_pkcs7", Source::Bytes, "chain.pem", 32, InvalidFormat, nothing},
        ParseCase{"pkcs7_read_as_certificates", Source::Bytes, "chain.p7b", 16, InvalidFormat, nothing},
        ParseCase{"key_is_no_certificate", Source::Bytes, "leaf.key", 16, InvalidFormat, nothing},
        // Path rules: ".p7b" anywhere after the first character of the lower-cased path is PKCS#7.
        ParseCase{"path_pem", Source::Path, "chain.pem", 0, 0, leafIntRoot},
        ParseCase{"path_upper_case_p7b", Source::Path, "CHAIN.P7B", 0, 0,
                  [] {
                      return printedFingerprints("chain.p7b");
                  }},
        ParseCase{"path_p7b_inside_name", Source::Path, "chain.p7b.pem", 0, 0,
                  [] {
                      return printedFingerprints("chain.p7b.pem");
                  }},
        ParseCase{"path_missing", Source::Path, "no-such-file.pem", 0, FileAccess, nothing},
        ParseCase{"path_empty_file", Source::Path, "empty.bin", 0, InvalidFormat, nothing}),
    [](const auto& info) { return std::string(info.param.name); });

// The path ".p7b" holds the extension only at position 0, which the rule excludes, so the file is
// read as certificates.
TEST(CertificateParsingPaths, PathThatIsJustTheExtensionReadsAsCertificates)
{
    const QString previous = QDir::currentPath();
    // The working folder is switched so that the bare relative name resolves inside the fixtures.
    ASSERT_TRUE(QDir::setCurrent(fixturePath("")));
    QCertificate certificate;
    const std::uint32_t result = certificate.open(QStringLiteral(".p7b")); // holds chain.pem
    // It is restored straight after the open, before any check, so later tests see the original
    // folder.
    QDir::setCurrent(previous);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(chainFingerprints(certificate), leafIntRoot());
}

TEST(CertificateParsingPaths, FolderAndOversizedFileAreRefused)
{
    QCertificate certificate;
    // A folder given as the path is refused with FileAccess.
    EXPECT_EQ(certificate.open(fixturePath("")), static_cast<std::uint32_t>(FileAccess));

    QTemporaryDir dir;
    QFile big(dir.filePath("big.pem"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(readFixture("chain.pem"));
    // The file is grown to one byte over the limit without writing the data, so the test stays
    // cheap; too large a file gives InvalidFormat, not FileAccess.
    ASSERT_TRUE(big.resize(CryptoFile::MaxSize + 1)); // sparse
    big.close();
    EXPECT_EQ(certificate.open(big.fileName()), static_cast<std::uint32_t>(InvalidFormat));
    EXPECT_TRUE(certificate.isEmpty());
}

// A file to import that is a FIFO or a device is refused at once rather than waited on or read
// without end; a link to a certificate file, and a bundle of a few MiB, are read.
TEST(CertificateParsingPaths, AFifoOrADeviceIsRefusedAtOnceAndALinkToAFileIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("chain.pem");
    // Opening a FIFO for reading would wait for a writer, so getting FileAccess at once shows it
    // was refused before any read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath("zero.pem");
    // A link to /dev/zero is refused, while the link to a regular certificate file below is
    // followed and read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    QCertificate certificate;
    EXPECT_EQ(certificate.open(fifo), static_cast<std::uint32_t>(FileAccess));
    EXPECT_EQ(certificate.open(zero), static_cast<std::uint32_t>(FileAccess));
    EXPECT_TRUE(certificate.isEmpty());

    const QString link = dir.filePath("link.pem");
    ASSERT_TRUE(QFile::link(fixturePath("chain.pem"), link));
    EXPECT_EQ(certificate.open(link), 0u);
    EXPECT_EQ(chainFingerprints(certificate), leafIntRoot());

    // The chain, then comments up to 4 MiB: far more than any certificate file holds.
    QFile bundle(dir.filePath("bundle.pem"));
    ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
    bundle.write(readFixture("chain.pem"));
    const QByteArray line = QByteArray(1023, '#') + '\n';
    // Lines of 1024 bytes are added while the file stays within 4 << 20 = 4194304 bytes, so the
    // bundle ends just under 4 MiB.
    while (bundle.size() + line.size() <= (4 << 20)) {
        bundle.write(line);
    }
    bundle.close();
    EXPECT_EQ(certificate.open(bundle.fileName()), 0u);
    EXPECT_EQ(chainFingerprints(certificate), leafIntRoot());
}

TEST(CertificateParsing, EveryCutOfADerChainIsWholeOrRefused)
{
    const QByteArray der = readFixture("chain.der");
    const int leafSize = readFixture("leaf.der").size();
    // The loop cuts the chain after every third byte from 1; any cut shorter than the leaf must
    // fail, and any cut from the leaf's size on must succeed with at least the leaf.
    for (int length = 1; length < der.size(); length += 3) {
        QCertificate certificate;
        const std::uint32_t result = certificate.open(der.left(length), FormatCertificate);
        EXPECT_EQ(result, length < leafSize ? static_cast<std::uint32_t>(InvalidFormat) : 0u) << length;
        EXPECT_EQ(certificate.isEmpty(), result != 0) << length;
    }
}

TEST(CertificateParsing, OpenEmptiesTheObjectFirst)
{
    QCertificate certificate = openFixture("chain.pem");
    EXPECT_EQ(certificate.open(readFixture("garbage.txt"), FormatCertificate),
              static_cast<std::uint32_t>(InvalidFormat));
    EXPECT_TRUE(certificate.isEmpty());
    EXPECT_TRUE(certificate.parent().isEmpty());
    // The overload that takes an X509 pointer, given null, returns NothingToProcess.
    EXPECT_EQ(certificate.open(nullptr, nullptr), static_cast<std::uint32_t>(NothingToProcess));
}

namespace {

// Key usage and extended key usage names as `openssl x509 -text` prints them.
int keyUsageBits(const QStringList& names)
{
    static const QMap<QString, int> bits = {
        {"Digital Signature", 0x1}, {"Non Repudiation", 0x2}, {"Key Encipherment", 0x4},
        {"Data Encipherment", 0x8}, {"Key Agreement", 0x10},  {"Certificate Sign", 0x20},
        {"CRL Sign", 0x40},         {"Encipher Only", 0x80},  {"Decipher Only", 0x100},
    };
    int value = 0;
    for (const QString& name : names) {
        EXPECT_TRUE(bits.contains(name)) << name.toStdString();
        value |= bits.value(name);
    }
    return value;
}

int extendedKeyUsageBits(const QStringList& names)
{
    // The extended bits start at 0x200 above the key-usage bits. Client authentication with e-mail
    // protection gives 0x400 | 0x1000 = 0x1400.
    static const QMap<QString, int> bits = {
        {"TLS Web Server Authentication", 0x200},
        {"TLS Web Client Authentication", 0x400},
        {"Code Signing", 0x800},
        {"E-mail Protection", 0x1000},
        {"IPSec End System", 0x2000},
        {"IPSec Tunnel", 0x4000},
        {"IPSec User", 0x8000},
        {"Time Stamping", 0x10000},
        {"OCSP Signing", 0x20000},
    };
    int value = 0;
    for (const QString& name : names) {
        value |= bits.value(name); // other purposes set nothing
    }
    return value;
}

// Maps openssl's algorithm names to the words sizeAndTypePubKey uses; any other algorithm gives
// "?", which makes the check fail.
QString keyTypeText(const QString& opensslAlgorithm)
{
    if (opensslAlgorithm == "rsaEncryption") {
        return "RSA";
    }
    if (opensslAlgorithm == "id-ecPublicKey") {
        return "ECDSA";
    }
    if (opensslAlgorithm == "dsaEncryption") {
        return "DSA";
    }
    return "?";
}

using NameGetter = QString (QCertificate::*)() const;

// Pairs each issuer and subject getter with openssl's long name for the attribute.
struct NameGetterRow
{
    NameGetter issuer;
    NameGetter subject;
    const char* longName; // openssl's long name of the attribute
    // True when the getter joins every value of the type with " / ", false when it gives only the
    // first value.
    bool subjectJoinsAll;
    bool issuerJoinsAll;
};

const NameGetterRow NameGetters[] = {
    {&QCertificate::issuerBusinessCategory, &QCertificate::subjectBusinessCategory, "businessCategory", false,
     false},
    {&QCertificate::issuerCommonName, &QCertificate::subjectCommonName, "commonName", true, false},
    {&QCertificate::issuerCountry, &QCertificate::subjectCountry, "countryName", false, false},
    {&QCertificate::issuerDomainComponent, &QCertificate::subjectDomainComponent, "domainComponent", true,
     true},
    {&QCertificate::issuerHouseIdentifier, &QCertificate::subjectHouseIdentifier, "houseIdentifier", false,
     false},
    {&QCertificate::issuerLocality, &QCertificate::subjectLocality, "localityName", false, false},
    {&QCertificate::issuerOrganization, &QCertificate::subjectOrganization, "organizationName", false, false},
    {&QCertificate::issuerOrganizationUnit, &QCertificate::subjectOrganizationUnit, "organizationalUnitName",
     false, false},
    {&QCertificate::issuerPostalAddress, &QCertificate::subjectPostalAddress, "postalAddress", false, false},
    {&QCertificate::issuerPostalCode, &QCertificate::subjectPostalCode, "postalCode", false, false},
    {&QCertificate::issuerStateorProvince, &QCertificate::subjectStateorProvince, "stateOrProvinceName",
     false, false},
    {&QCertificate::issuerStreetAddress, &QCertificate::subjectStreetAddress, "streetAddress", false, false},
    {&QCertificate::issuerTelephoneNumber, &QCertificate::subjectTelephoneNumber, "telephoneNumber", false,
     false},
    {&QCertificate::issuerUPN, &QCertificate::subjectUPN, "Microsoft User Principal Name", false, false},
};

QString expectedName(const QStringList& values, bool joinsAll)
{
    // Given {"Alice", "Bob"}, joining gives "Alice / Bob"; with no values, value(0) gives a null
    // string, which matches the null issuerUPN checked later.
    return joinsAll ? values.join(" / ") : values.value(0);
}

// The name's entries for the listed types, in the fixed type order, as openssl printed them.
void expectedEntries(const QList<QPair<QString, QString>>& entries, QList<int>& nids, QStringList& values)
{
    // subject() and issuer() list entries grouped by type in this NID order, and keep printed
    // order within a type.
    const int order[] = {13, 18, 17, 15, 16, 14, 48, 864, 391, 649};
    for (const int nid : order) {
        for (const auto& entry : entries) {
            // Long names openssl does not know map to 0, which is not in the order list, so those
            // entries are left out.
            if (OBJ_ln2nid(entry.first.toLatin1().constData()) == nid) {
                nids << nid;
                values << entry.second;
            }
        }
    }
}

class CertificateGetters : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(CertificateGetters, AgreeWithOpensslText)
{
    const QString name = GetParam();
    const QCertificate certificate = openFixture(name + ".pem");
    const CertificateOracle oracle = certificateOracle(name);
    const CertificateText text = certificateText(name);

    EXPECT_EQ(certificate.digest(1), oracle.sha1);
    EXPECT_EQ(certificate.digest(2), oracle.md5);
    QByteArray serial = oracle.serial;
    // The oracle serial can carry leading zero bytes that serialNumber drops. The leaf's serial
    // 8000000000000001 has its top bit set, so its DER integer starts with a zero byte.
    while (serial.startsWith('\0')) {
        serial.remove(0, 1);
    }
    EXPECT_EQ(certificate.serialNumber().toHex(), serial.toHex());
    EXPECT_EQ(certificate.modulus().toHex(), oracle.modulus.toHex());
    EXPECT_EQ(certificate.publicExponent().toHex(), text.exponent.toHex());
    // RSA by its modulus, any other key (EC, DSA) by its public key's bits: never SHA-1 of nothing.
    ASSERT_FALSE(oracle.publicKeyBits.isEmpty());
    EXPECT_EQ(certificate.PKCS11ID(), QCryptographicHash::hash(oracle.modulus.isEmpty() ? oracle.publicKeyBits
                                                                                          : oracle.modulus,
                                                               QCryptographicHash::Sha1));
    EXPECT_EQ(certificate.version(), QString("V%1").arg(text.version));
    EXPECT_EQ(certificate.sizeAndTypePubKey(),
              QString("%1 (%2 bits)").arg(keyTypeText(text.publicKeyAlgorithm)).arg(text.publicKeyBits));
    EXPECT_EQ(certificate.issuingDate(), opensslDate(text.notBefore));
    EXPECT_EQ(certificate.expirationDate(), opensslDate(text.notAfter));
    EXPECT_EQ(certificate.keyUsage(), keyUsageBits(text.keyUsage));
    EXPECT_EQ(certificate.extendedKeyUsage(), extendedKeyUsageBits(text.extendedKeyUsage));
    EXPECT_EQ(certificate.getExtensionsNumber(), text.extensionCount);
    // The last OCSP address printed; value(-1) gives an empty string when openssl printed none.
    EXPECT_EQ(QString::fromLocal8Bit(certificate.getUrlOCSP()),
              text.ocspUrls.value(text.ocspUrls.size() - 1));
    EXPECT_EQ(certificate.subjectEmails(), text.subjectValues("emailAddress"));

    for (const NameGetterRow& row : NameGetters) {
        EXPECT_EQ((certificate.*row.subject)(),
                  expectedName(text.subjectValues(row.longName), row.subjectJoinsAll))
            << "subject " << row.longName;
        EXPECT_EQ((certificate.*row.issuer)(),
                  expectedName(text.issuerValues(row.longName), row.issuerJoinsAll))
            << "issuer " << row.longName;
    }

    QList<int> nids;
    QStringList values;
    QList<int> expectedNids;
    QStringList expectedValues;
    // subject() appends to the lists it is given, so they start cleared for issuer() below.
    EXPECT_EQ(certificate.subject(nids, values), 0u);
    expectedEntries(text.subject, expectedNids, expectedValues);
    EXPECT_EQ(nids, expectedNids);
    EXPECT_EQ(values, expectedValues);
    nids.clear();
    values.clear();
    expectedNids.clear();
    expectedValues.clear();
    EXPECT_EQ(certificate.issuer(nids, values), 0u);
    expectedEntries(text.issuer, expectedNids, expectedValues);
    EXPECT_EQ(nids, expectedNids);
    EXPECT_EQ(values, expectedValues);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CertificateGetters,
                         ::testing::Values("root", "int", "leaf", "names", "nocn", "v1", "usages", "bmp",
                                           "ec", "dsa", "expired"),
                         [](const auto& info) { return std::string(info.param); });

namespace {

// Every value a certificate gives, as text: two certificates that give the same are one to their
// users.
QStringList everyValue(const QCertificate& certificate)
{
    QStringList values{certificate.data().toHex(),
                       certificate.digest(1).toHex(),
                       certificate.digest(2).toHex(),
                       certificate.PKCS11ID().toHex(),
                       certificate.version(),
                       certificate.serialNumber().toHex(),
                       certificate.issuingDate().toString(Qt::ISODate),
                       certificate.expirationDate().toString(Qt::ISODate),
                       certificate.issuerData().toHex(),
                       certificate.subjectData().toHex(),
                       certificate.subjectEmails().join('|'),
                       certificate.subjectLabel(),
                       certificate.modulus().toHex(),
                       certificate.publicExponent().toHex(),
                       certificate.sizeAndTypePubKey(),
                       QString::number(certificate.keyUsage()),
                       QString::number(certificate.extendedKeyUsage()),
                       QString::number(certificate.getExtensionsNumber()),
                       QString::fromLocal8Bit(certificate.getUrlOCSP())};
    for (const NameGetterRow& row : NameGetters) {
        values << (certificate.*row.subject)() << (certificate.*row.issuer)();
    }
    QList<int> nids;
    QStringList names;
    certificate.subject(nids, names);
    // The issuer's entries are appended after the subject's into the same lists.
    certificate.issuer(nids, names);
    for (int nid : nids) {
        values << QString::number(nid);
    }
    values << names;
    for (const int format : {FormatCertificate, FormatBundle}) {
        QByteArray saved;
        certificate.save(saved, true, format);
        values << QString::fromLatin1(saved.toHex());
    }
    return values;
}

// The same fixtures as the getter suite above.
const char* const GetterFixtures[] = {"root", "int",  "leaf", "names", "nocn",   "v1",
                                      "usages", "bmp", "ec", "dsa", "expired"};

} // namespace

// A certificate read from bytes has its public key decoded only when something asks for it: it
// gives every value a certificate read in full gives, relations and verification included.
TEST(CertificateGetters, ReadingTheKeyOnlyWhenAskedGivesWhatAFullReadGives)
{
    for (const char* name : GetterFixtures) {
        for (const QString file : {QString::fromLatin1(name) + ".pem", QString::fromLatin1(name) + ".der"}) {
            SCOPED_TRACE(file.toStdString());
            // Some fixtures exist only as PEM, and the missing DER is skipped.
            if (!QFile::exists(fixturePath(file))) {
                continue;
            }
            QCertificate asRead;
            // Read from bytes, the key is decoded only when something asks for it; whole is built
            // from an X509 already decoded by openssl.
            ASSERT_EQ(asRead.open(readFixture(file), FormatCertificate), 0u);
            const QByteArray der = asRead.data();
            const unsigned char* in = reinterpret_cast<const unsigned char*>(der.constData());
            X509* full = d2i_X509(nullptr, &in, der.size());
            ASSERT_NE(full, nullptr);
            QCertificate whole;
            ASSERT_EQ(whole.open(full, nullptr), 0u);
            // The handle is freed right after open, and the object keeps working afterwards, which
            // the checks below rely on.
            X509_free(full);
            EXPECT_EQ(everyValue(asRead), everyValue(whole));
            // After everyValue has run, the key has been decoded into the object's X509.
            EXPECT_NE(X509_get0_pubkey(asRead.getX509()), nullptr);
            // Taken as another layer decoded it, without its key, with the bytes it came from.
            const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.constData());
            QCertificate adopted;
            // adopt takes a keyless certificate decoded from the DER, together with the bytes it
            // came from, and must then behave like the full read.
            ASSERT_EQ(adopted.adopt(KeylessCertificate::fromDer(&cursor, der.size()), der), 0u);
            EXPECT_EQ(everyValue(adopted), everyValue(whole));
            EXPECT_NE(X509_get0_pubkey(adopted.getX509()), nullptr);
            EXPECT_EQ(adopted.data(), der);
            // Issuer checks are compared in both directions, against every fixture as candidate.
            for (const char* other : GetterFixtures) {
                QCertificate candidate = openFixture(QString::fromLatin1(other) + ".pem");
                EXPECT_EQ(asRead.isCACertificate(&candidate), whole.isCACertificate(&candidate)) << other;
                EXPECT_EQ(candidate.isCACertificate(&asRead), candidate.isCACertificate(&whole)) << other;
            }
        }
    }
    // A chain read from bytes verifies as the same chain read in full.
    QCertificate chain;
    ASSERT_EQ(chain.open(readFixture("chain.pem"), FormatCertificate), 0u);
    EXPECT_EQ(chain.verifyPath(), 0u);
    EXPECT_EQ(chainFingerprints(chain), (QList<QByteArray>{certificateOracle("leaf").sha1, certificateOracle("int").sha1,
                                                           certificateOracle("root").sha1}));
}

// Threads that ask a shared certificate for its key at once all get it, decoded once.
TEST(CertificateGetters, TheKeyIsDecodedOnceWhateverThreadAsksFirst)
{
    QCertificate leaf;
    ASSERT_EQ(leaf.open(readFixture("leaf.der"), FormatCertificate), 0u);
    QCertificate issuer = openFixture("int.pem");
    const QByteArray modulus = certificateOracle("leaf").modulus;
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the vectors need no locking.
    std::vector<int> agreed(8, 0);
    std::vector<X509*> seen(8, nullptr);
    for (size_t i = 0; i < agreed.size(); ++i) {
        threads.emplace_back([&, i] {
            // Both the modulus and the issuer check need the key, so every thread triggers the
            // decode.
            agreed[i] = leaf.modulus() == modulus && leaf.isCACertificate(&issuer) == 0 ? 1 : 0;
            seen[i] = leaf.getX509();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::count(agreed.begin(), agreed.end(), 1), 8);
    // Every thread saw the same X509 pointer, so decoding the key did not replace the object under
    // another thread.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), seen.front()), 8);
}

// The same certificates, with the values written out: the table above only proves agreement with
// the way it reads openssl's text.
TEST(CertificateGetters, KnownValues)
{
    const QCertificate names = openFixture("names.pem");
    EXPECT_EQ(names.subjectCommonName(), "Alice / Bob");
    EXPECT_EQ(names.issuerCommonName(), "Multi CA A");
    EXPECT_EQ(names.issuerDomainComponent(), "org / example");
    EXPECT_EQ(names.subjectLabel(), "Alice / Bob");
    EXPECT_EQ(names.subjectUPN(), "alice@upn.example.org");
    EXPECT_EQ(names.subjectTelephoneNumber(), "+55 11 5555");
    // Digital Signature with Non Repudiation.
    EXPECT_EQ(names.keyUsage(), 0x3);
    EXPECT_EQ(names.extendedKeyUsage(), 0x1400);
    EXPECT_EQ(names.getUrlOCSP(), "http://ocsp2.example.org:8080/status");
    EXPECT_EQ(names.serialNumber().toHex(), "ff01");
    EXPECT_TRUE(names.issuerUPN().isNull());

    EXPECT_EQ(openFixture("nocn.pem").subjectLabel(), "first@example.org");
    EXPECT_EQ(openFixture("v1.pem").version(), "V1");
    EXPECT_EQ(openFixture("v1.pem").getExtensionsNumber(), 0);
    // All nine key-usage bits, 0x1 through 0x100, give 0x1ff; all nine extended bits, 0x200
    // through 0x20000, give 0x3fe00.
    EXPECT_EQ(openFixture("usages.pem").keyUsage(), 0x1ff);
    EXPECT_EQ(openFixture("usages.pem").extendedKeyUsage(), 0x3fe00);
    EXPECT_EQ(openFixture("ec.pem").sizeAndTypePubKey(), "ECDSA (256 bits)");
    EXPECT_TRUE(openFixture("ec.pem").modulus().isEmpty());
    EXPECT_EQ(openFixture("bmp.pem").subjectOrganization(), QString::fromUtf8("Ação"));
    EXPECT_EQ(openFixture("leaf.pem").serialNumber().toHex(), "8000000000000001");
    EXPECT_EQ(openFixture("leaf.pem").digest(1).size(), 20);
    EXPECT_EQ(openFixture("leaf.pem").digest(2).size(), 16);
    // daysToExpire turns negative once the certificate has expired.
    EXPECT_LT(openFixture("expired.pem").daysToExpire(), -365);
    EXPECT_GT(openFixture("leaf.pem").daysToExpire(), 2900);
}

TEST(CertificateGetters, EmptyObjectGivesEmptyValues)
{
    const QCertificate empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getX509(), nullptr);
    EXPECT_TRUE(empty.data().isEmpty());
    EXPECT_TRUE(empty.digest(1).isEmpty());
    EXPECT_TRUE(empty.version().isEmpty());
    EXPECT_TRUE(empty.serialNumber().isEmpty());
    EXPECT_FALSE(empty.expirationDate().isValid());
    EXPECT_TRUE(empty.subjectData().isEmpty());
    EXPECT_TRUE(empty.subjectCommonName().isEmpty());
    EXPECT_TRUE(empty.issuerUPN().isEmpty());
    EXPECT_TRUE(empty.subjectLabel().isEmpty());
    EXPECT_TRUE(empty.modulus().isEmpty());
    EXPECT_EQ(empty.keyUsage(), 0);
    EXPECT_EQ(empty.getExtensionsNumber(), 0);
    EXPECT_TRUE(empty.getUrlOCSP().isEmpty());
    EXPECT_TRUE(empty.parent().isEmpty());
    QByteArray out("kept");
    // Saving an empty object returns NothingToProcess and leaves the output untouched.
    EXPECT_EQ(empty.save(out, true, FormatCertificate), static_cast<std::uint32_t>(NothingToProcess));
    EXPECT_EQ(out, "kept");
    // The parser given a null extension returns a null string.
    EXPECT_TRUE(QCertificate::parse_authorityInfoAccess_ext(nullptr).isNull());
}

TEST(CertificateRelations, ParentWalksTheCarriedCertificates)
{
    const QCertificate leaf = openFixture("chain.pem");
    const QCertificate intermediate = leaf.parent();
    EXPECT_EQ(intermediate.digest(1), certificateOracle("int").sha1);
    const QCertificate root = intermediate.parent();
    EXPECT_EQ(root.digest(1), certificateOracle("root").sha1);
    EXPECT_TRUE(root.parent().isEmpty());
}

TEST(CertificateRelations, IssuerTest)
{
    struct Row
    {
        const char* certificate;
        const char* candidate; // nullptr: an empty object
        int expected;
    };
    // Each row gives 0 when the candidate signed the certificate and 1 otherwise; a self-signed
    // root is its own issuer.
    const Row rows[] = {
        {"leaf.pem", "int.pem", 0},       {"leaf.pem", "root.pem", 1}, {"leaf.pem", "ec.pem", 1},
        {"int.pem", "root.pem", 0},       {"root.pem", "root.pem", 0}, {"leaf.pem", nullptr, 1},
        {"names.pem", "names-ca.pem", 0},
    };
    for (const Row& row : rows) {
        const QCertificate certificate = openFixture(row.certificate);
        QCertificate candidate;
        if (row.candidate != nullptr) {
            candidate = openFixture(row.candidate);
        }
        EXPECT_EQ(certificate.isCACertificate(&candidate), row.expected)
            << row.certificate << " / " << row.candidate;
    }
    QCertificate empty;
    QCertificate intermediate = openFixture("int.pem");
    EXPECT_EQ(empty.isCACertificate(&intermediate), 1);
    EXPECT_EQ(intermediate.isCACertificate(nullptr), 1);
}

TEST(CertificateOutput, AddedCertificatesGoToTheFrontAndSaveKeepsTheOrder)
{
    QCertificate leaf = openFixture("leaf.pem");
    QCertificate intermediate = openFixture("int.pem");
    QCertificate root = openFixture("root.pem");
    EXPECT_EQ(leaf.addCACertificate(&intermediate), 0u);
    EXPECT_EQ(leaf.addCACertificate(&root), 0u);
    QCertificate empty;
    EXPECT_EQ(leaf.addCACertificate(&empty), static_cast<std::uint32_t>(NothingToProcess));
    // Each addCACertificate inserts at the front of the carried list, so adding int and then root
    // gives leaf, root, int. An empty candidate is refused with NothingToProcess and not added.
    EXPECT_EQ(chainFingerprints(leaf), oracleFingerprints({"leaf", "root", "int"}));

    QByteArray der("prefix");
    EXPECT_EQ(leaf.save(der, true, FormatCertificate), 0u);
    // Saving with the chain appends the DER of each certificate in that same order.
    EXPECT_EQ(der, "prefix" + readFixture("leaf.der") + readFixture("root.der") + readFixture("int.der"));

    QByteArray alone;
    EXPECT_EQ(leaf.save(alone, false, FormatCertificate), 0u);
    EXPECT_EQ(alone, readFixture("leaf.der"));
    EXPECT_EQ(leaf.data(), readFixture("leaf.der"));
}

TEST(CertificateOutput, SavedFilesAreWhatOpensslWrites)
{
    QTemporaryDir dir;
    const QCertificate chain = openFixture("chain.pem");
    const QString pemPath = dir.filePath("chain.cer");
    // A chain saved as a bundle to a file equals the fixture PEM byte for byte.
    EXPECT_EQ(chain.save(pemPath, true, FormatBundle), 0u);
    QFile pem(pemPath);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    EXPECT_EQ(pem.readAll(), readFixture("chain.pem"));

    const QString derPath = dir.filePath("leaf.der");
    EXPECT_EQ(chain.save(derPath, false, FormatCertificate), 0u);
    const QString printed =
        runOpenssl({"x509", "-inform", "DER", "-in", derPath, "-noout", "-fingerprint", "-sha1"});
    // Text after "=" in openssl's fingerprint line is the hex SHA-1 of the DER it read back.
    EXPECT_EQ(fromHexText(printed.section('=', 1)), certificateOracle("leaf").sha1);

    // An existing file is replaced as a whole.
    EXPECT_EQ(chain.save(pemPath, false, FormatBundle), 0u);
    QFile replaced(pemPath);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), readFixture("leaf.pem"));

    EXPECT_EQ(chain.save(dir.filePath("missing/folder/x.cer"), false, FormatBundle),
              static_cast<std::uint32_t>(FileAccess));
    // An empty object writes no file at all.
    EXPECT_EQ(QCertificate().save(dir.filePath("empty.cer"), false, FormatBundle),
              static_cast<std::uint32_t>(NothingToProcess));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.cer")));
}

namespace {

// One chain to validate: the certificate, the CAs it carries, how they are attached, and the code
// openssl gave.
struct ValidateCase
{
    const char* name;
    const char* certificate;
    QStringList carried; // opened after the certificate, in this order
    bool addedOneByOne;  // addCACertificate (front insertion) instead of a bundle
    const char* oracle;  // "<oracle>.code" from `openssl verify`; nullptr: none
    std::uint32_t expected;
};

void PrintTo(const ValidateCase& c, std::ostream* out)
{
    *out << c.name;
}

class CertificateValidation : public ::testing::TestWithParam<ValidateCase>
{
};

} // namespace

TEST_P(CertificateValidation, AgreesWithOpensslVerify)
{
    const ValidateCase& c = GetParam();
    QCertificate certificate = openFixture(c.certificate);
    for (const QString& name : c.carried) {
        QCertificate ca = openFixture(name);
        // One by one, each CA goes to the front, so the last name listed ends up first in the
        // carried list.
        if (c.addedOneByOne) {
            ASSERT_EQ(certificate.addCACertificate(&ca), 0u);
        }
    }
    if (!c.addedOneByOne && !c.carried.isEmpty()) {
        // Otherwise the certificate is reopened from a single concatenated PEM, so the carried CAs
        // follow in file order.
        QByteArray bundle = readFixture(c.certificate);
        for (const QString& name : c.carried) {
            bundle += readFixture(name);
        }
        ASSERT_EQ(certificate.open(bundle, FormatCertificate), 0u);
    }
    const std::uint32_t result = certificate.validate();
    EXPECT_EQ(result, c.expected);
    if (c.oracle != nullptr) {
        const int opensslCode = verifyCode(c.oracle);
        // openssl's 0 maps to OcspGood; any other result is openssl's own verify error number.
        // Here 20 is unable to get the local issuer, 18 a self-signed leaf, 10 expired, and 9 not
        // yet valid.
        EXPECT_EQ(opensslCode == 0 ? static_cast<std::uint32_t>(OcspGood)
                                   : static_cast<std::uint32_t>(opensslCode),
                  c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, CertificateValidation,
    ::testing::Values(
        ValidateCase{"three_levels_in_file_order",
                     "leaf.pem",
                     {"int.pem", "root.pem"},
                     false,
                     "verify-chain",
                     OcspGood},
        // The certificate viewer adds the issuer's CAs from the issuer upwards, so the direct issuer
        // is carried last; the chain still verifies.
        ValidateCase{
            "three_levels_in_viewer_order", "leaf.pem", {"int.pem", "root.pem"}, true, nullptr, OcspGood},
        ValidateCase{"no_carried_ca", "leaf.pem", {}, false, "verify-noca", 20},
        ValidateCase{"self_signed_alone", "root.pem", {}, false, "verify-selfsigned", 18},
        ValidateCase{"missing_root", "leaf.pem", {"int.pem"}, false, "verify-missing-root", 20},
        ValidateCase{"missing_intermediate", "leaf.pem", {"root.pem"}, false, "verify-missing-int", 20},
        ValidateCase{"expired_leaf", "expired.pem", {"int.pem", "root.pem"}, false, "verify-expired", 10},
        ValidateCase{"leaf_not_yet_valid", "future.pem", {"int.pem", "root.pem"}, false, "verify-future", 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CertificateValidation, TrustingOnlyTheLastCarriedCertificateWouldFailTheViewerOrder)
{
    // What the chain check would say if it trusted the last carried CA alone: openssl's answer.
    EXPECT_EQ(verifyCode("verify-last-ca-only"), 2);
}

// A responder that does not answer is covered against 127.0.0.1 with the OCSP tests: the address in
// these fixtures lies outside this machine.
TEST(CertificateValidation, RevocationIsNeverClaimedWithoutAnAnswer)
{
    // An empty object returns NothingToProcess before any chain or OCSP step.
    EXPECT_EQ(QCertificate().validate(), static_cast<std::uint32_t>(NothingToProcess));
    // With no carried CA, or a carried CA that did not sign the certificate, the result is
    // OcspNoIssuer and no responder is asked.
    EXPECT_EQ(openFixture("leaf.pem").verifyCertificate(), static_cast<std::uint32_t>(OcspNoIssuer));
    QCertificate unrelated = openFixture("leaf.pem");
    QCertificate ec = openFixture("ec.pem");
    unrelated.addCACertificate(&ec);
    EXPECT_EQ(unrelated.verifyCertificate(), static_cast<std::uint32_t>(OcspNoIssuer));
}
