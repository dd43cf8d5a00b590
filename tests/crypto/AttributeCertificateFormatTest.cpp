/*
 * Checks the attribute certificate support end to end with fixture files: decoding and re-encoding
 * DER and PEM, refusal of cut and flipped input, the accessors and the three attribute value
 * syntaxes, and the issuer name for each issuer form. The helpers at the top wrap the d2i and i2d
 * calls in owning pointers, so each test frees what it decodes. A table-driven suite builds a
 * store from trusted certificates and a stack of untrusted candidates, runs
 * verifyAttributeCertificate on one context, and checks both its returned code and a line it must
 * have written to its two streams.
 */
#include "common/OpenSslPtr.h"
#include "crypto/QOpenSSL.h"
#include "crypto/X509AC.h"
#include "tests/crypto/CryptoTestSupport.h"

#include <openssl/pem.h>

#include <QVector>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace cryptotest;

namespace {

// One deleter with an overload per type, so a single deleter argument serves the certificate and
// each value syntax; decodeValue relies on it for every T it is given.
struct AcDeleter
{
    void operator()(X509AC* p) const { X509AC_free(p); }
    void operator()(RoleSyntax* p) const { RoleSyntax_free(p); }
    void operator()(IetfAttrSyntax* p) const { IetfAttrSyntax_free(p); }
    void operator()(SvceAuthInfo* p) const { SvceAuthInfo_free(p); }
};
using X509AcPtr = std::unique_ptr<X509AC, AcDeleter>;

// A null first argument makes d2i allocate a fresh object; it moves in past what it read and
// yields null on any failure, which the tests see as an empty pointer.
X509AcPtr decode(const QByteArray& der)
{
    const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
    return X509AcPtr(d2i_X509AC(nullptr, &in, der.size()));
}

// With out null, i2d allocates the buffer itself, so it is copied and then freed with
// OPENSSL_free; a failed encoding gives an empty array, which the byte-flip test treats as not
// re-encodable.
QByteArray encode(const X509AC* ac)
{
    unsigned char* out = nullptr;
    const int length = i2d_X509AC(ac, &out);
    if (length <= 0) {
        return {};
    }
    QByteArray bytes(reinterpret_cast<char*>(out), length);
    OPENSSL_free(out);
    return bytes;
}

// Reads the first PEM certificate of a fixture through a memory BIO; null when the fixture holds
// none.
X509Ptr loadCertificate(const QString& name)
{
    const QByteArray pem = readFixture(name);
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// The DER of value 0 of the attribute with this OID.
QByteArray attributeValue(const X509AC* ac, const char* oid)
{
    // Attributes are matched by the dotted text of their OID; the first match wins, only its value
    // 0 is encoded, and no match gives an empty array.
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(ac->info->attributes); ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(ac->info->attributes, i);
        if (QOpenSSL::ASNOBJECT_stringToASNBuffer(X509_ATTRIBUTE_get0_object(attribute)) != oid) {
            continue;
        }
        const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
        unsigned char* out = nullptr;
        const int length = i2d_ASN1_TYPE(value, &out);
        QByteArray bytes(reinterpret_cast<char*>(out), length);
        OPENSSL_free(out);
        return bytes;
    }
    return {};
}

// Takes any d2i function of the usual shape, so T is deduced from it and the result is freed by
// the matching AcDeleter overload.
template <typename T>
std::unique_ptr<T, AcDeleter> decodeValue(T* (*d2i)(T**, const unsigned char**, long), const QByteArray& der)
{
    const auto* in = reinterpret_cast<const unsigned char*>(der.constData());
    return std::unique_ptr<T, AcDeleter>(d2i(nullptr, &in, der.size()));
}

// Every fixture here must decode and re-encode unchanged, including those the verification table
// expects to fail.
const char* const AttributeCertificates[] = {"ac-valid.der",    "ac-expired.der", "ac-future.der",
                                             "ac-baseonly.der", "ac-v1form.der",  "ac-root.der"};

} // namespace

TEST(AttributeCertificateFormat, DecodesAndReencodesByteForByte)
{
    for (const char* name : AttributeCertificates) {
        const QByteArray der = readFixture(name);
        const X509AcPtr ac = decode(der);
        ASSERT_TRUE(ac) << name;
        // Equality with the input shows nothing is re-canonicalized on the way back, both through
        // i2d directly and through the DER path of X509ACToBuffer.
        EXPECT_EQ(encode(ac.get()), der) << name;
        EXPECT_EQ(QOpenSSL::X509ACToBuffer(ac.get(), FormatCertificate), der) << name;
    }
}

TEST(AttributeCertificateFormat, PemUsesItsOwnLabel)
{
    const QByteArray pem = readFixture("ac-valid.pem");
    const BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    const X509AcPtr ac(PEM_read_bio_X509AC(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(ac);
    EXPECT_EQ(encode(ac.get()), readFixture("ac-valid.der"));
    // The bundle format gives PEM text equal to the fixture byte for byte, label and line breaks
    // included.
    EXPECT_EQ(QOpenSSL::X509ACToBuffer(ac.get(), FormatBundle), pem);

    // A certificate's PEM block is not an attribute certificate.
    const QByteArray certificatePem = readFixture("leaf.pem");
    const BioPtr other(BIO_new_mem_buf(certificatePem.constData(), certificatePem.size()));
    EXPECT_EQ(PEM_read_bio_X509AC(other.get(), nullptr, nullptr, nullptr), nullptr);
}

TEST(AttributeCertificateFormat, BrokenInputDecodesToNothing)
{
    const QByteArray der = readFixture("ac-valid.der");
    // Every strict prefix, from zero bytes up to one short of the whole, must be refused.
    for (int length = 0; length < der.size(); ++length) {
        EXPECT_FALSE(decode(der.left(length))) << length;
    }
    // Every single flipped byte either decodes to something that re-encodes, or to nothing.
    for (int at = 0; at < der.size(); ++at) {
        QByteArray mutated = der;
        // XOR with 0x5a changes the byte whatever it held, so each position really differs from
        // the fixture.
        mutated[at] = static_cast<char>(mutated.at(at) ^ 0x5a);
        const X509AcPtr ac = decode(mutated);
        if (ac) {
            EXPECT_FALSE(encode(ac.get()).isEmpty()) << at;
        }
    }
    // A plain certificate's DER has the wrong structure, and empty input has none.
    EXPECT_FALSE(decode(readFixture("leaf.der")));
    EXPECT_FALSE(decode(QByteArray()));
}

TEST(AttributeCertificateFormat, AccessorsAndValueSyntaxes)
{
    const X509AcPtr ac = decode(readFixture("ac-valid.der"));
    ASSERT_TRUE(ac);
    const X509Ptr aa = loadCertificate("aa.pem");
    ASSERT_TRUE(aa);

    ASSERT_NE(X509AC_get0_issuerName(ac.get()), nullptr);
    EXPECT_EQ(X509_NAME_cmp(X509AC_get0_issuerName(ac.get()), X509_get_subject_name(aa.get())), 0);
    EXPECT_EQ(QOpenSSL::ASNIntegerToBuffer(X509AC_get0_serial(ac.get())).toHex(), "0a1b2c");
    EXPECT_EQ(X509AC_get_versionNumber(ac.get()), 2u);
    EXPECT_EQ(QOpenSSL::ASNGetDateTime(ac->info->validity->notBefore),
              QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    // The fixture's parse dump shows the same notBefore time, so the date conversion is checked
    // against a separate reading.
    EXPECT_TRUE(readFixture("ac-valid.asn1parse").contains(":20200101000000Z"));

    // Holder: base certificate and entity name.
    ASSERT_NE(ac->info->holder->baseCertID, nullptr);
    EXPECT_EQ(QOpenSSL::ASNIntegerToBuffer(ac->info->holder->baseCertID->serial).toHex(), "8000000000000001");
    // get_GeneralName and get_GeneralNames append to both lists in pairs, which is why they are
    // cleared before each new syntax.
    QStringList codes;
    QStringList texts;
    QOpenSSL::get_GeneralNames(ac->info->holder->entity, codes, texts);
    EXPECT_EQ(codes, QStringList({"1"}));
    EXPECT_EQ(texts, QStringList({"alice@example.org"}));

    // The three value syntaxes the viewers read.
    const auto role = decodeValue(d2i_RoleSyntax, attributeValue(ac.get(), "2.5.4.72"));
    ASSERT_TRUE(role);
    codes.clear();
    texts.clear();
    // The role name is read first, then its authority, so the lists hold them in that order.
    QOpenSSL::get_GeneralName(role->roleName, codes, texts);
    QOpenSSL::get_GeneralNames(role->roleAuthority, codes, texts);
    EXPECT_EQ(codes, QStringList({"6", "6"}));
    EXPECT_EQ(texts, QStringList({"urn:keystead:role:operator", "http://aa.example.org/"}));

    const auto group = decodeValue(d2i_IetfAttrSyntax, attributeValue(ac.get(), "1.3.6.1.5.5.7.10.4"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->policyAuthority, nullptr);
    ASSERT_EQ(sk_IetfAttrSyntaxV_num(group->values), 3);
    // The three values are taken in their order in the attribute, and each union member read below
    // matches the type checked just before it.
    const IetfAttrSyntaxV* text = sk_IetfAttrSyntaxV_value(group->values, 0);
    const IetfAttrSyntaxV* oid = sk_IetfAttrSyntaxV_value(group->values, 1);
    const IetfAttrSyntaxV* octets = sk_IetfAttrSyntaxV_value(group->values, 2);
    EXPECT_EQ(text->type, 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text->value.string))), "admins");
    EXPECT_EQ(oid->type, 1);
    EXPECT_EQ(QOpenSSL::ASNOBJECT_stringToASNBuffer(oid->value.oid), "1.2.3.4");
    EXPECT_EQ(octets->type, 0);
    EXPECT_EQ(QOpenSSL::ASNOctect_stringToASNBuffer(octets->value.octets).toHex(), "0403726177");

    const auto access = decodeValue(d2i_SvceAuthInfo, attributeValue(ac.get(), "1.3.6.1.5.5.7.10.2"));
    ASSERT_TRUE(access);
    // authInfo is optional and absent in this fixture; service and ident are each a single
    // GeneralName.
    EXPECT_EQ(access->authInfo, nullptr);
    codes.clear();
    texts.clear();
    QOpenSSL::get_GeneralName(access->service, codes, texts);
    QOpenSSL::get_GeneralName(access->ident, codes, texts);
    EXPECT_EQ(texts, QStringList({"http://service.example.org/", "alice@service.example.org"}));
}

TEST(AttributeCertificateFormat, IssuerNameByIssuerForm)
{
    const X509Ptr aa = loadCertificate("aa.pem");
    const X509AcPtr v1Form = decode(readFixture("ac-v1form.der"));
    ASSERT_TRUE(v1Form);
    // Issuer type 0 still yields a name, the same as the authority's subject.
    EXPECT_EQ(v1Form->info->issuer->type, 0);
    ASSERT_NE(X509AC_get0_issuerName(v1Form.get()), nullptr);
    EXPECT_EQ(X509_NAME_cmp(X509AC_get0_issuerName(v1Form.get()), X509_get_subject_name(aa.get())), 0);

    const X509AcPtr baseOnly = decode(readFixture("ac-baseonly.der"));
    ASSERT_TRUE(baseOnly);
    EXPECT_EQ(baseOnly->info->issuer->type, 1);
    ASSERT_NE(baseOnly->info->issuer->d.v2Form->baseCertID, nullptr);
    // Type 1 with only baseCertID gives no name, which the verification table expects to end in an
    // error.
    EXPECT_EQ(X509AC_get0_issuerName(baseOnly.get()), nullptr);

    // Null input gives null or zero instead of a crash.
    EXPECT_EQ(X509AC_get0_issuerName(nullptr), nullptr);
    EXPECT_EQ(X509AC_get0_serial(nullptr), nullptr);
    EXPECT_EQ(X509AC_get_versionNumber(nullptr), 0u);
}

namespace {

// One row of the verification table: the fixtures for the store and the candidates, and what the
// check must return and write.
struct VerifyCase
{
    const char* name;
    const char* attributeCertificate;
    QStringList trusted;
    QStringList untrusted;
    int expected;
    const char* line; // a line the check must have written
};

// Lets GoogleTest name a row by its name instead of dumping the struct's bytes.
void PrintTo(const VerifyCase& c, std::ostream* out)
{
    *out << c.name;
}

class AttributeCertificateVerification : public ::testing::TestWithParam<VerifyCase>
{
};

// The check wrote to the file and left its position at the end, so it is rewound first; Latin-1
// turns any byte into a character.
QString readAll(FILE* file)
{
    std::rewind(file);
    QByteArray bytes;
    char buffer[512];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, static_cast<int>(read));
    }
    return QString::fromLatin1(bytes);
}

} // namespace

TEST_P(AttributeCertificateVerification, GivesItsCode)
{
    const VerifyCase& c = GetParam();
    const X509AcPtr ac = decode(readFixture(c.attributeCertificate));
    ASSERT_TRUE(ac);

    const X509StorePtr store(X509_STORE_new());
    for (const QString& name : c.trusted) {
        const X509Ptr certificate = loadCertificate(name);
        ASSERT_TRUE(certificate);
        // X509_STORE_add_cert takes its own reference, so the local pointer may free its copy at
        // the end of the loop.
        X509_STORE_add_cert(store.get(), certificate.get());
    }
    const X509StackPtr untrusted(sk_X509_new_null());
    for (const QString& name : c.untrusted) {
        X509Ptr certificate = loadCertificate(name);
        ASSERT_TRUE(certificate);
        // release hands the certificate to the stack, so it outlives this loop for the check that
        // reads it.
        sk_X509_push(untrusted.get(), certificate.release());
    }
    const X509StoreCtxPtr context(X509_STORE_CTX_new());
    ASSERT_EQ(X509_STORE_CTX_init(context.get(), store.get(), nullptr, untrusted.get()), 1);

    const std::unique_ptr<FILE, int (*)(FILE*)> out(std::tmpfile(), &std::fclose);
    const std::unique_ptr<FILE, int (*)(FILE*)> err(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(out && err);
    // Both streams are read back, since the expected line may go to either one.
    EXPECT_EQ(verifyAttributeCertificate(context.get(), ac.get(), out.get(), err.get()), c.expected);
    const QString written = readAll(out.get()) + readAll(err.get());
    EXPECT_TRUE(written.contains(QString::fromLatin1(c.line))) << written.toStdString();
    // On success the check leaves the issuer it found as the context's certificate; in this table
    // that is always the first candidate, root.pem in the self-signed row.
    if (c.expected == 0) {
        // The context's certificate is the issuer found.
        const X509Ptr issuer = loadCertificate(c.untrusted.first());
        EXPECT_EQ(X509_cmp(X509_STORE_CTX_get0_cert(context.get()), issuer.get()), 0);
    }
}

// The last two rows still write the signature line before failing with their code, so the
// signature passes before the issuer's chain to a trusted root is judged; a rogue candidate placed
// after the right one changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeCertificateVerification,
    ::testing::Values(
        VerifyCase{"valid", "ac-valid.der", {"root.pem"}, {"aa.pem"}, 0, "AC signature verified\n"},
        VerifyCase{
            "v1_form_issuer", "ac-v1form.der", {"root.pem"}, {"aa.pem"}, 0, "Found issuer certificate \n"},
        VerifyCase{
            "expired", "ac-expired.der", {"root.pem"}, {"aa.pem"}, 0x906, "Attribute certificate expired \n"},
        VerifyCase{"not_yet_valid",
                   "ac-future.der",
                   {"root.pem"},
                   {"aa.pem"},
                   0x905,
                   "Attribute certificate not yet valid\n"},
        VerifyCase{"base_certificate_id_only",
                   "ac-baseonly.der",
                   {"root.pem"},
                   {"aa.pem"},
                   0x901,
                   "Error getting AC issuer name \n"},
        VerifyCase{
            "no_candidates", "ac-valid.der", {"root.pem"}, {}, 0x908, "Untrusted chain holds 0 certs\n"},
        VerifyCase{"no_candidate_with_the_issuer_name",
                   "ac-valid.der",
                   {"root.pem"},
                   {"int.pem", "leaf.pem"},
                   0x908,
                   "Unable to find issuer certificate \n"},
        // Only the first candidate with the issuer's name is tried.
        VerifyCase{"first_candidate_has_the_wrong_key",
                   "ac-valid.der",
                   {"root.pem"},
                   {"rogue-aa.pem", "aa.pem"},
                   0x910,
                   "Error verifying AC signature\n"},
        VerifyCase{"right_candidate_first",
                   "ac-valid.der",
                   {"root.pem"},
                   {"aa.pem", "rogue-aa.pem"},
                   0,
                   "Issuer cert subject: /C=BR/O=Keystead Tests/CN=Keystead Test AA \n"},
        VerifyCase{"self_signed_issuer_is_the_anchor",
                   "ac-root.der",
                   {"root.pem"},
                   {"root.pem"},
                   0,
                   "AC signature verified\n"},
        VerifyCase{
            "issuer_chain_not_trusted", "ac-valid.der", {}, {"aa.pem"}, 0x911, "AC signature verified\n"},
        VerifyCase{"issuer_chain_to_another_root",
                   "ac-valid.der",
                   {"ec.pem"},
                   {"aa.pem"},
                   0x911,
                   "AC signature verified\n"}),
    [](const auto& info) { return std::string(info.param.name); });
