/*
 * Checks the QOpenSSL conversion helpers against fixed expectations and against what the openssl
 * command line printed into fixture files. ASN.1 times are parsed from text through parameterised
 * cases. General names come both from a fixture certificate and from names built by hand, and
 * subject entries come from fixture certificates. Integers, octet strings, bignums and object
 * identifiers are turned into bytes or text, certificates into DER and PEM, and certificates, keys
 * and PKCS#12 bundles are copied. Most helpers are also given null and must answer with an empty
 * or invalid result.
 */
#include "common/OpenSslPtr.h"
#include "crypto/QOpenSSL.h"
#include "tests/crypto/CryptoTestSupport.h"

#include <openssl/pem.h>

#include <QRegularExpression>
#include <QVector>
#include <gtest/gtest.h>

using namespace cryptotest;

namespace {

X509Ptr loadCertificate(const QString& name)
{
    const QByteArray pem = readFixture(name);
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    // Returns null when the PEM does not parse; each test asserts on that itself.
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

struct TimeCase
{
    const char* text;
    int type;
    QDateTime expected; // invalid: the text must not parse
};

// Test names and failure messages show the time text instead of the struct's raw bytes.
void PrintTo(const TimeCase& c, std::ostream* out)
{
    *out << c.text;
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

class TimeConversion : public ::testing::TestWithParam<TimeCase>
{
};

} // namespace

TEST_P(TimeConversion, ReadsTheTextItsOwnWay)
{
    const TimeCase& c = GetParam();
    const Asn1BitStringPtr time(ASN1_STRING_type_new(c.type));
    // A length of -1 makes ASN1_STRING_set take strlen of the text, so the "" case yields a
    // zero-length time string.
    ASSERT_EQ(ASN1_STRING_set(time.get(), c.text, -1), 1);
    const QDateTime converted = QOpenSSL::ASNGetDateTime(time.get());
    if (!c.expected.isValid()) {
        EXPECT_FALSE(converted.isValid()) << converted.toString(Qt::ISODate).toStdString();
        return;
    }
    EXPECT_EQ(converted, c.expected);
    // QDateTime equality compares instants across time specs, so this second check is needed to
    // reject a local time that happens to name the same moment.
    EXPECT_EQ(converted.timeSpec(), Qt::UTC);
}

// Two-digit years pivot at 50: "49" reads as 2049 and "50" as 1950. A fractional ".5" second is
// dropped, and a UTC time without seconds ("2501011200Z") reads as 12:00:00. A non-digit, February
// 30 and hour 24 must all fail.
INSTANTIATE_TEST_SUITE_P(
    Texts, TimeConversion,
    ::testing::Values(TimeCase{"491231235959Z", V_ASN1_UTCTIME, utc(2049, 12, 31, 23, 59, 59)},
                      TimeCase{"500101000000Z", V_ASN1_UTCTIME, utc(1950, 1, 1, 0, 0, 0)},
                      TimeCase{"20250101000000Z", V_ASN1_GENERALIZEDTIME, utc(2025, 1, 1, 0, 0, 0)},
                      TimeCase{"250101000000Z", V_ASN1_UTCTIME, utc(2025, 1, 1, 0, 0, 0)},
                      // 13 characters are always UTC time: the month reads as 25.
                      TimeCase{"202501010000Z", V_ASN1_GENERALIZEDTIME, {}},
                      TimeCase{"251301000000Z", V_ASN1_UTCTIME, {}},
                      TimeCase{"250101000", V_ASN1_UTCTIME, {}},
                      TimeCase{"20250101120000+0100", V_ASN1_GENERALIZEDTIME, utc(2025, 1, 1, 12, 0, 0)},
                      TimeCase{"20250101120000.5Z", V_ASN1_GENERALIZEDTIME, utc(2025, 1, 1, 12, 0, 0)},
                      TimeCase{"2501011200Z", V_ASN1_UTCTIME, utc(2025, 1, 1, 12, 0, 0)},
                      TimeCase{"25010112a000Z", V_ASN1_UTCTIME, {}},
                      TimeCase{"250230000000Z", V_ASN1_UTCTIME, {}},
                      TimeCase{"250101240000Z", V_ASN1_UTCTIME, {}}, TimeCase{"", V_ASN1_UTCTIME, {}}));

TEST(TimeConversion, NullGivesInvalid)
{
    EXPECT_FALSE(QOpenSSL::ASNGetDateTime(nullptr).isValid());
}

namespace {

struct NameRow
{
    QString code;
    QString text;
    QString opensslText; // how `openssl x509 -text` shows the same name; empty: not shown there
};

} // namespace

TEST(GeneralNames, AlternativeNamesAgreeWithOpenssl)
{
    // names.pem carries one subject alternative name of every kind the rows below list.
    const X509Ptr certificate = loadCertificate("names.pem");
    ASSERT_TRUE(certificate);
    const GeneralNamesPtr names(static_cast<GENERAL_NAMES*>(
        X509_get_ext_d2i(certificate.get(), NID_subject_alt_name, nullptr, nullptr)));
    ASSERT_TRUE(names);

    // Codes are the GEN_* type numbers (1 email, 2 DNS, 6 URI, 7 IP, 8 registered ID). An other
    // name is coded by its dotted OID, and a directoryName is split into one pair per entry coded
    // by attribute NID. The IPv6 address prints each 16-bit group in decimal behind a colon:
    // 0x2001 is 8193 and 0x0DB8 is 3512.
    const QVector<NameRow> expected = {
        {"1", "alice@example.org", "email:alice@example.org"},
        {"2", "www.example.org", "DNS:www.example.org"},
        {"6", "http://example.org/", "URI:http://example.org/"},
        {"7", "192.0.2.1", "IP Address:192.0.2.1"},
        {"7", ":8193 :3512 :0 :0 :0 :0 :0 :1 ", "IP Address:2001:DB8:0:0:0:0:0:1"},
        {"1.3.6.1.4.1.311.20.2.3", "alice@upn.example.org", "othername: UPN::alice@upn.example.org"},
        // A directoryName lists its entries in the fixed attribute order, whatever the name's order.
        {"13", "A", "DirName:/CN=A/C=BR/O=B"},
        {"17", "B", ""},
        {"14", "BR", ""},
        {"8", "1.2.3.4", "Registered ID:1.2.3.4"},
    };

    QStringList codes;
    QStringList texts;
    // The return value 0 is expected even though every entry yields a pair; the counts are checked
    // separately so a mismatch prints every text joined by '|'.
    EXPECT_EQ(QOpenSSL::get_GeneralNames(names.get(), codes, texts), 0);
    ASSERT_EQ(codes.size(), expected.size()) << texts.join('|').toStdString();
    ASSERT_EQ(texts.size(), expected.size());

    const QStringList opensslText = fixtureLines("names.text");
    // The names sit on the line after the "Subject Alternative Name:" heading. If the heading is
    // missing, -1 + 1 picks the first line, and the contains checks below then fail.
    const QString alternativeNames =
        opensslText.value(opensslText.indexOf(QRegularExpression(".*Subject Alternative Name:.*")) + 1);
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(codes[i], expected[i].code) << i;
        EXPECT_EQ(texts[i], expected[i].text) << i;
        // The later directoryName entries have no text of their own in the dump; the combined
        // DirName row already covers them.
        if (!expected[i].opensslText.isEmpty()) {
            EXPECT_TRUE(alternativeNames.contains(expected[i].opensslText))
                << expected[i].opensslText.toStdString();
        }
    }
}

namespace {

GeneralNamePtr nameOfType(int type, const QByteArray& bytes)
{
    GeneralNamePtr name(GENERAL_NAME_new());
    // An IP address is held as an OCTET STRING; the other types built here are IA5String.
    ASN1_STRING* value = ASN1_STRING_type_new(type == GEN_IPADD ? V_ASN1_OCTET_STRING : V_ASN1_IA5STRING);
    ASN1_STRING_set(value, bytes.constData(), bytes.size());
    // set0 hands `value` to the name, so freeing the name frees it too.
    GENERAL_NAME_set0_value(name.get(), type, value);
    return name;
}

GeneralNamePtr otherName(const char* oid, ASN1_TYPE* value)
{
    GeneralNamePtr name(GENERAL_NAME_new());
    // With 1 as its last argument, OBJ_txt2obj accepts only the dotted numeric form. set0 makes
    // the name own both the OID and the value.
    GENERAL_NAME_set0_othername(name.get(), OBJ_txt2obj(oid, 1), value);
    return name;
}

ASN1_TYPE* stringValue(int type, const QByteArray& bytes)
{
    ASN1_STRING* text = ASN1_STRING_type_new(type);
    ASN1_STRING_set(text, bytes.constData(), bytes.size());
    ASN1_TYPE* value = ASN1_TYPE_new();
    // ASN1_TYPE_set takes ownership of `text`; the caller then owns only `value`.
    ASN1_TYPE_set(value, type, text);
    return value;
}

struct BuiltNameCase
{
    const char* name;
    // A plain function pointer: the captureless lambdas in the cases convert to it.
    GeneralNamePtr (*make)();
    QStringList codes;
    QStringList texts;
};

void PrintTo(const BuiltNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class BuiltGeneralName : public ::testing::TestWithParam<BuiltNameCase>
{
};

} // namespace

TEST_P(BuiltGeneralName, GivesItsPairOrNone)
{
    const BuiltNameCase& c = GetParam();
    const GeneralNamePtr name = c.make();
    QStringList codes;
    QStringList texts;
    // get_GeneralName must return 0 in every case, even when it adds nothing.
    EXPECT_EQ(QOpenSSL::get_GeneralName(name.get(), codes, texts), 0);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(texts, c.texts);
}

// Five address bytes are neither 4 (IPv4) nor 16 (IPv6) and give "invalid". X.400 and EDI party
// names give "unsupported". An empty email, an other name that holds no string, and a null name
// add nothing. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltGeneralName,
    ::testing::Values(
        BuiltNameCase{"five_byte_address",
                      [] { return nameOfType(GEN_IPADD, QByteArray("\x01\x02\x03\x04\x05", 5)); },
                      {"7"},
                      {"invalid"}},
        BuiltNameCase{"x400",
                      [] {
                          GeneralNamePtr name(GENERAL_NAME_new());
                          // The union member is filled with an empty string so the name can be
                          // freed normally.
                          name->type = GEN_X400;
                          name->d.x400Address = ASN1_STRING_new();
                          return name;
                      },
                      {"3"},
                      {"unsupported"}},
        BuiltNameCase{"edi_party",
                      [] {
                          GeneralNamePtr name(GENERAL_NAME_new());
                          name->type = GEN_EDIPARTY;
                          name->d.ediPartyName = EDIPARTYNAME_new();
                          return name;
                      },
                      {"5"},
                      {"unsupported"}},
        // A zero byte ends the text.
        BuiltNameCase{"dns_with_zero",
                      [] { return nameOfType(GEN_DNS, QByteArray("good.example\0evil", 17)); },
                      {"2"},
                      {"good.example"}},
        BuiltNameCase{"empty_email", [] { return nameOfType(GEN_EMAIL, QByteArray()); }, {}, {}},
        // Older CAs write names as BMPString: two bytes per character must not read as UTF-8.
        BuiltNameCase{"bmp_other_name",
                      [] {
                          // The six bytes are big-endian two-byte units for 'Z', 'o' and U+00EB,
                          // which must come out as "Zoë".
                          return otherName("1.3.6.1.4.1.311.20.2.3",
                                           stringValue(V_ASN1_BMPSTRING, QByteArray("\0Z\0o\0\xeb", 6)));
                      },
                      {"1.3.6.1.4.1.311.20.2.3"},
                      {QString::fromUtf8("Zoë")}},
        BuiltNameCase{"other_name_without_string",
                      [] {
                          ASN1_TYPE* value = ASN1_TYPE_new();
                          // A NULL value carries no string, so no pair may come out.
                          ASN1_TYPE_set(value, V_ASN1_NULL, nullptr);
                          return otherName("1.2.3.4", value);
                      },
                      {},
                      {}},
        BuiltNameCase{"null", [] { return GeneralNamePtr(); }, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameEntries, ReadInTheFixedAttributeOrderAsUtf8)
{
    const X509Ptr certificate = loadCertificate("names.pem");
    ASSERT_TRUE(certificate);
    QStringList codes;
    QStringList texts;
    EXPECT_EQ(QOpenSSL::ASNGetStrings(X509_get_subject_name(certificate.get()), codes, texts), 0);
    // Both commonName entries (13) come first, then unit 18, organisation 17, locality 15, state
    // 16 and country 14, and the rest follow in the same fixed order whatever order the
    // certificate uses.
    EXPECT_EQ(codes, QStringList(
                         {"13", "13", "18", "17", "15", "16", "14", "48", "48", "864", "391", "391", "649"}));
    EXPECT_EQ(texts,
              QStringList({"Alice", "Bob", "Unit", "Org", "Town", "State", "BR", "alice@example.org",
                           "bob@example.org", "+55 11 5555", "org", "example", "alice@upn.example.org"}));

    // BMPString entries: the value openssl prints with -nameopt utf8.
    const X509Ptr bmp = loadCertificate("bmp.pem");
    ASSERT_TRUE(bmp);
    const CertificateText oracle = certificateText("bmp");
    // Compared with the openssl dump and with a literal, so a mistake shared by both could not
    // hide.
    EXPECT_EQ(QOpenSSL::ASNGetStringItem(X509_get_subject_name(bmp.get()), NID_commonName),
              oracle.subjectValues("commonName").value(0));
    EXPECT_EQ(QOpenSSL::ASNGetStringItem(X509_get_subject_name(bmp.get()), NID_commonName),
              QString::fromUtf8("Zoë Müller"));

    // An attribute the name lacks gives a null QString, not just an empty one.
    EXPECT_TRUE(QOpenSSL::ASNGetStringItem(X509_get_subject_name(bmp.get()), NID_countryName).isNull());
    EXPECT_TRUE(QOpenSSL::ASNGetStringItem(nullptr, NID_commonName).isNull());
    EXPECT_TRUE(QOpenSSL::ASNGetStringItems(nullptr, NID_commonName).isEmpty());
}

namespace {

Asn1IntegerPtr integer(long value)
{
    Asn1IntegerPtr number(ASN1_INTEGER_new());
    ASN1_INTEGER_set(number.get(), value);
    return number;
}

} // namespace

TEST(IntegerAndStringBuffers, MagnitudeAndDerForms)
{
    struct Row
    {
        long value;
        QByteArray magnitude;
        QByteArray der;
    };
    // The magnitude is the unsigned big-endian value with no sign: 255 gives ff, -1 gives 01, and
    // 0 gives nothing. The DER form keeps tag 02 and its length and adds a leading 00 where the
    // top bit is set, so 255 becomes 02 02 00 ff and is not read as negative.
    const Row rows[] = {
        {255, QByteArray::fromHex("ff"), QByteArray::fromHex("020200ff")},
        {0, QByteArray(), QByteArray::fromHex("020100")},
        {1, QByteArray::fromHex("01"), QByteArray::fromHex("020101")},
        {-1, QByteArray::fromHex("01"), QByteArray::fromHex("0201ff")},
        {0x010000, QByteArray::fromHex("010000"), QByteArray::fromHex("0203010000")},
    };
    for (const Row& row : rows) {
        const Asn1IntegerPtr number = integer(row.value);
        EXPECT_EQ(QOpenSSL::ASNIntegerToBuffer(number.get()).toHex(), row.magnitude.toHex()) << row.value;
        EXPECT_EQ(QOpenSSL::ASNIntegerToASNBuffer(number.get()).toHex(), row.der.toHex()) << row.value;
    }
    EXPECT_TRUE(QOpenSSL::ASNIntegerToBuffer(nullptr).isEmpty());
    EXPECT_TRUE(QOpenSSL::ASNIntegerToASNBuffer(nullptr).isEmpty());

    const Asn1BitStringPtr octets(ASN1_OCTET_STRING_new());
    ASN1_OCTET_STRING_set(octets.get(), reinterpret_cast<const unsigned char*>("ab"), 2);
    // Tag 04, length 02, then the bytes of "ab" (61 62).
    EXPECT_EQ(QOpenSSL::ASNOctect_stringToASNBuffer(octets.get()).toHex(), "04026162");
    EXPECT_TRUE(QOpenSSL::ASNOctect_stringToASNBuffer(nullptr).isEmpty());

    const BignumPtr zero(BN_new());
    // BN_new yields zero, and zero gives empty bytes, as integer 0 does above.
    EXPECT_TRUE(QOpenSSL::BNToBuffer(zero.get()).isEmpty());
    EXPECT_TRUE(QOpenSSL::BNToBuffer(nullptr).isEmpty());
    BIGNUM* raw = nullptr;
    BN_hex2bn(&raw, "80000001");
    const BignumPtr big(raw);
    // The top bit is set, yet no 00 byte is added: BNToBuffer gives the bare magnitude.
    EXPECT_EQ(QOpenSSL::BNToBuffer(big.get()).toHex(), "80000001");
}

TEST(ObjectIdentifierText, DottedNeverNamedAtMost127Characters)
{
    // OBJ_nid2obj returns a built-in object, so it is not freed, unlike `raw` below.
    ASN1_OBJECT* upn = OBJ_nid2obj(NID_ms_upn);
    // The UPN and commonName come out dotted, never as the short names "msUPN" or "CN".
    EXPECT_EQ(QOpenSSL::ASNOBJECT_stringToASNBuffer(upn), "1.3.6.1.4.1.311.20.2.3");
    EXPECT_EQ(QOpenSSL::ASNOBJECT_stringToASNBuffer(OBJ_nid2obj(NID_commonName)), "2.5.4.3");

    // 3 + 10 × 20 = 203 characters, past the 200 the loop stops at.
    QByteArray longOid = "1.2";
    while (longOid.size() < 200) {
        longOid += ".123456789";
    }
    ASN1_OBJECT* raw = OBJ_txt2obj(longOid.constData(), 1);
    ASSERT_NE(raw, nullptr);
    const QByteArray text = QOpenSSL::ASNOBJECT_stringToASNBuffer(raw);
    ASN1_OBJECT_free(raw);
    // The text is cut to 127 characters, which must still be the start of the dotted form.
    EXPECT_EQ(text.size(), 127);
    EXPECT_TRUE(longOid.startsWith(text));
    EXPECT_TRUE(QOpenSSL::ASNOBJECT_stringToASNBuffer(nullptr).isEmpty());
}

TEST(CertificateBuffers, SameBytesAsTheOpensslCommandLine)
{
    const X509Ptr leaf = loadCertificate("leaf.pem");
    ASSERT_TRUE(leaf);
    // The DER output matches the fixture byte for byte, and FormatBundle reproduces leaf.pem,
    // which openssl wrote.
    EXPECT_EQ(QOpenSSL::X509ToBuffer(leaf.get(), FormatCertificate), readFixture("leaf.der"));
    EXPECT_EQ(QOpenSSL::X509ToBuffer(leaf.get(), FormatBundle), readFixture("leaf.pem"));
    EXPECT_TRUE(QOpenSSL::X509ToBuffer(nullptr, FormatCertificate).isEmpty());
    EXPECT_TRUE(QOpenSSL::X509NameToASNBuffer(nullptr).isEmpty());
}

TEST(Copies, AreIndependentDerRoundTrips)
{
    X509Ptr leaf = loadCertificate("leaf.pem");
    ASSERT_TRUE(leaf);
    const X509Ptr copy(QOpenSSL::copyX509(leaf.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), leaf.get());
    // The original is freed before the copy is read, so a copy that shared its data with the
    // original would fail here.
    leaf.reset();
    EXPECT_EQ(QOpenSSL::X509ToBuffer(copy.get(), FormatCertificate), readFixture("leaf.der"));

    for (const char* name : {"rsa1024.key", "ec.key"}) {
        const QByteArray pem = readFixture(name);
        const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
        const EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        ASSERT_TRUE(key) << name;
        const EvpPkeyPtr keyCopy(QOpenSSL::copyPKey(key.get()));
        ASSERT_TRUE(keyCopy) << name;
        // An RSA key and an EC key; EVP_PKEY_eq gives 1 when both the parameters and the public
        // part match.
        EXPECT_EQ(EVP_PKEY_eq(key.get(), keyCopy.get()), 1) << name;
    }

    const QByteArray der = readFixture("id-default.p12");
    const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
    const Pkcs12Ptr p12(d2i_PKCS12(nullptr, &in, der.size()));
    ASSERT_TRUE(p12);
    const Pkcs12Ptr p12Copy(QOpenSSL::copyPKCS12(p12.get()));
    ASSERT_TRUE(p12Copy);
    unsigned char* out = nullptr;
    const int length = i2d_PKCS12(p12Copy.get(), &out);
    // The copy re-encodes to exactly the bytes it was parsed from.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), length), der);
    OPENSSL_free(out);

    EXPECT_EQ(QOpenSSL::copyX509(nullptr), nullptr);
    EXPECT_EQ(QOpenSSL::copyPKey(nullptr), nullptr);
    EXPECT_EQ(QOpenSSL::copyPKCS12(nullptr), nullptr);
}
