/*
 * Tests the attribute-certificate class against fixture files and the openssl command line. The
 * tests cover reading from DER and PEM bytes and from paths, saving, deep copies, and the holder,
 * issuer, attribute and extension values the viewer shows. They also cover the issuer check, which
 * asks whether a candidate's key verifies the signature. The helpers open fixtures under gtest
 * expectations rather than assertions, so a failed open is reported while the test goes on with an
 * empty object. holderOf and issuerOf call the getter and zip its parallel code and text lists
 * into pairs, so one comparison checks both lists and their order. The asn1parse helper runs the
 * openssl binary, so it must be on the PATH.
 */
#include "crypto/OcspResult.h"
#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "crypto/QSystemACertificate.h"
#include "foundation/AppResult.h"
#include "tests/support/TempDir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

QString fixture(const QString& name)
{
    // The macro must expand to a string literal, because it is joined to "/" by literal
    // concatenation; fixture("aa.pem") gives the fixture folder followed by "/aa.pem".
    return QStringLiteral(KEYSTEAD_AC_FIXTURES "/") + name;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // EXPECT rather than ASSERT, so an unreadable file fails the test but still returns, with
    // readAll giving empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

QACertificate openFixture(const QString& name)
{
    QACertificate ac;
    // A result of 0 means success; any other value is one of the AppResult or OCSP codes the tests
    // compare against.
    EXPECT_EQ(ac.open(fixture(name)), 0u) << qPrintable(name);
    return ac;
}

QCertificate certificateFixture(const QString& name)
{
    QCertificate certificate;
    EXPECT_EQ(certificate.open(fixture(name)), 0u) << qPrintable(name);
    return certificate;
}

QString asn1parse(const QString& path, const QString& inform = QStringLiteral("DER"))
{
    QProcess process;
    // stderr is merged into the returned text, so an openssl error appears in the compared output
    // instead of being dropped.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), {"asn1parse", "-inform", inform, "-in", path});
    // Waits up to 30 seconds; only after the process ends is all of its output read in one go.
    EXPECT_TRUE(process.waitForFinished(30000));
    return QString::fromUtf8(process.readAll());
}

using Pairs = QList<QPair<QString, QString>>;

Pairs zip(const QStringList& codes, const QStringList& texts)
{
    // Unequal lengths fail the test, and the loop then pairs only up to the shorter list so it
    // never reads past either end.
    EXPECT_EQ(codes.size(), texts.size());
    Pairs pairs;
    for (int i = 0; i < qMin(codes.size(), texts.size()); ++i) {
        pairs << qMakePair(codes.at(i), texts.at(i));
    }
    return pairs;
}

Pairs holderOf(const QACertificate& ac, std::uint32_t expected = 0)
{
    QStringList codes;
    QStringList texts;
    // The expected code defaults to 0; callers pass NothingToProcess for a certificate that has
    // neither entity name nor baseCertificateID.
    EXPECT_EQ(ac.getHolder(codes, texts), expected);
    return zip(codes, texts);
}

Pairs issuerOf(const QACertificate& ac, std::uint32_t expected = 0)
{
    QStringList codes;
    QStringList texts;
    EXPECT_EQ(ac.getIssuer(codes, texts), expected);
    return zip(codes, texts);
}

// These match the subject of the fixture AA, which appears in every issuer name below.
const QString AaCommonName = QStringLiteral("Keystead Test AA");
const QString Organization = QStringLiteral("Keystead Tests");

// --- reading and writing -------------------------------------------------------------------------

TEST(AttributeCertificateFile, PemAndDerReadTheSameCertificate)
{
    const QByteArray der = readFile(fixture("ac-full.der"));
    QACertificate fromDer;
    QACertificate fromPem;
    ASSERT_EQ(fromDer.open(der, FormatCertificate), 0u);
    ASSERT_EQ(fromPem.open(readFile(fixture("ac-full.pem")), FormatCertificate), 0u);
    // data() gives the DER however the input was encoded, so both objects, and a PEM opened by
    // path, compare equal to the raw fixture bytes.
    EXPECT_EQ(fromDer.data(), der);
    EXPECT_EQ(fromPem.data(), der);
    EXPECT_EQ(openFixture("ac-full.pem").data(), der);

    // digest(1) is SHA-1, any other kind MD5, both over the DER.
    EXPECT_EQ(fromDer.digest(1), QCryptographicHash::hash(der, QCryptographicHash::Sha1));
    EXPECT_EQ(fromDer.digest(2), QCryptographicHash::hash(der, QCryptographicHash::Md5));
    EXPECT_EQ(fromDer.digest(1).size(), 20);
    EXPECT_EQ(fromDer.digest(7).size(), 16);
}

TEST(AttributeCertificateFile, InputThatHoldsNoAttributeCertificate)
{
    KeysteadTest::TempDir dir;
    const QByteArray der = readFile(fixture("ac-full.der"));
    // The same valid DER saved under a .p7b name, in either letter case, is refused, so the path's
    // extension takes part in deciding how the file is read.
    const QString p7b = dir.writeFile("x.p7b", der);
    const QString upperP7b = dir.writeFile("x.P7B", der);
    const struct
    {
        const char* name;
        std::function<std::uint32_t(QACertificate&)> open;
        std::uint32_t expected;
    } rows[] = {
        {"empty bytes", [](QACertificate& ac) { return ac.open(QByteArray(), FormatCertificate); },
         InvalidFormat},
        {"bundle format", [&](QACertificate& ac) { return ac.open(der, FormatBundle); }, InvalidFormat},
        {"garbage",
         [](QACertificate& ac) { return ac.open(QByteArray("\x30\x03\x02\x01", 4), FormatCertificate); },
         InvalidFormat},
        {"a certificate PEM block",
         [](QACertificate& ac) { return ac.open(readFile(fixture("aa.pem")), FormatCertificate); },
         InvalidFormat},
        {"x.p7b", [&](QACertificate& ac) { return ac.open(p7b); }, InvalidFormat},
        {"x.P7B", [&](QACertificate& ac) { return ac.open(upperP7b); }, InvalidFormat},
        {"missing file", [&](QACertificate& ac) { return ac.open(dir.filePath("missing.der")); }, FileAccess},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A failed open also drops what the object held before.
        QACertificate ac = openFixture("ac-full.der");
        QCertificate ca = certificateFixture("aa.pem");
        ac.addCACertificate(&ca);
        EXPECT_EQ(row.open(ac), row.expected);
        EXPECT_TRUE(ac.isNull());
        EXPECT_TRUE(ac.data().isEmpty());
        EXPECT_EQ(ac.verifyCertificate(), static_cast<std::uint32_t>(OcspNoIssuer));
    }
}

TEST(AttributeCertificateFile, SavedFilesReadBackAndOpensslAgrees)
{
    KeysteadTest::TempDir dir;
    const QACertificate ac = openFixture("ac-full.der");
    const QString derPath = dir.filePath("saved.der");
    const QString pemPath = dir.filePath("saved.pem");
    // FormatCertificate writes DER and FormatBundle writes PEM, as the header check on the second
    // file shows.
    ASSERT_EQ(ac.save(derPath, FormatCertificate), 0u);
    ASSERT_EQ(ac.save(pemPath, FormatBundle), 0u);
    EXPECT_EQ(readFile(derPath), readFile(fixture("ac-full.der")));
    const QByteArray pem = readFile(pemPath);
    EXPECT_TRUE(pem.startsWith("-----BEGIN ATTRIBUTE CERTIFICATE-----\n"));
    // Comparing openssl's structure dump of the saved PEM with that of the fixture DER shows that
    // openssl reads the same ASN.1 from both.
    EXPECT_EQ(asn1parse(pemPath, "PEM"), asn1parse(fixture("ac-full.der")));
    QACertificate reread;
    EXPECT_EQ(reread.open(pemPath), 0u);
    EXPECT_EQ(reread.data(), ac.data());

    // Saving into a byte array appends to what it already holds rather than replacing it.
    QByteArray appended("prefix");
    EXPECT_EQ(ac.save(appended, FormatCertificate), 0u);
    EXPECT_EQ(appended, "prefix" + ac.data());

    // A folder that does not exist gives FileAccess rather than creating the path.
    EXPECT_EQ(ac.save(dir.filePath("no/such/folder/x.der"), FormatCertificate),
              static_cast<std::uint32_t>(FileAccess));
}

TEST(AttributeCertificateFile, CopiesAreDeepAndTravelAsMetaTypes)
{
    QACertificate original = openFixture("ac-full.der");
    QCertificate aa = certificateFixture("aa.pem");
    original.addCACertificate(&aa);
    // A copy and an assignment are taken before the original is destroyed; they still hold the DER
    // afterwards, so they own their data.
    const QACertificate copy = original;
    QACertificate assigned;
    assigned = copy;
    original.destroy();
    EXPECT_TRUE(original.isNull());
    EXPECT_EQ(copy.data(), readFile(fixture("ac-full.der")));
    EXPECT_EQ(assigned.data(), copy.data());

    // The carried CA comes along: a copy gets past "no issuer" to its (empty) address.
    QACertificate bare = openFixture("ac-bare.der");
    bare.addCACertificate(&aa);
    const QACertificate bareCopy = bare;
    bare.destroy();
    EXPECT_EQ(bareCopy.verifyCertificate(), static_cast<std::uint32_t>(OcspBadUrl));

    // The type travels through QVariant, and the reference and record-pointer types are registered
    // by name with the meta-type system.
    const QVariant variant = QVariant::fromValue(copy);
    EXPECT_EQ(variant.value<QACertificate>().data(), copy.data());
    EXPECT_NE(QMetaType::type("QACertificate&"), int(QMetaType::UnknownType));
    EXPECT_NE(QMetaType::type("QSystemACertificate*"), int(QMetaType::UnknownType));

    // A default record already holds objects behind its two pointers, since they are dereferenced
    // here; those objects start empty.
    QSystemACertificate record;
    EXPECT_TRUE(record.certificate->isEmpty());
    EXPECT_TRUE(record.attributeCertificate->isNull());
    EXPECT_TRUE(record.digest.isEmpty());
    EXPECT_FALSE(record.isCA);
    EXPECT_EQ(record.slotId, 0u);
}

// --- the parts the viewer shows ------------------------------------------------------------------

TEST(AttributeCertificateFields, FullCertificate)
{
    const QACertificate ac = openFixture("ac-full.der");
    // The serial and dates are checked against fixed values and against openssl's dump; a year
    // past 2049 is encoded as GeneralizedTime, so the notAfter check covers that form.
    EXPECT_EQ(ac.version(), "V2");
    EXPECT_EQ(ac.getSerialNumber(), QByteArray::fromHex("C0FFEE"));
    EXPECT_EQ(ac.getNotBefore(), QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0), Qt::UTC));
    EXPECT_EQ(ac.getNotAfter(), QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59), Qt::UTC));
    const QString parsed = asn1parse(fixture("ac-full.der"));
    EXPECT_TRUE(parsed.contains("INTEGER           :C0FFEE"));
    EXPECT_TRUE(parsed.contains("GENERALIZEDTIME   :20991231235959Z"));

    // The entity wins over the baseCertificateID; names come in the fixed attribute order.
    EXPECT_EQ(holderOf(ac), (Pairs{{"13", "Zoë Müller"}, {"17", Organization}, {"1", "zoe@example.org"}}));
    EXPECT_EQ(issuerOf(ac), (Pairs{{"13", AaCommonName}, {"17", Organization}, {"14", "BR"}}));
    EXPECT_EQ(ac.getHolder_entityName(), "Zoë Müller");
    EXPECT_EQ(ac.getHolder_baseCertificateID(), "02:02:10:01");
    // getOwner gives the entity name in Latin-1, while getFriendlyName gives its text in UTF-8.
    EXPECT_EQ(ac.getOwner(), QString("Zoë Müller").toLatin1());
    EXPECT_EQ(ac.getFriendlyName(), QString("Cartão da Zoë").toUtf8());
    // The last OCSP entry of the extension.
    EXPECT_EQ(ac.getUrlOCSP(), "http://ocsp2.example.org:8080/status");
}

TEST(AttributeCertificateFields, BaseCertificateIdentifiersOnly)
{
    const QACertificate ac = openFixture("ac-base.der");
    const QString holderSerial = QStringLiteral("02:09:00:80:00:00:00:00:00:00:01");
    // With only a baseCertificateID, the holder is the issuer name of that ID followed by its
    // serial as colon-separated hex text under code 105.
    EXPECT_EQ(holderOf(ac), (Pairs{{"13", "Holder CA"}, {"17", Organization}, {"105", holderSerial}}));
    EXPECT_EQ(issuerOf(ac),
              (Pairs{{"13", AaCommonName}, {"17", Organization}, {"14", "BR"}, {"105", "02:01:03"}}));
    EXPECT_TRUE(ac.getHolder_entityName().isNull());
    EXPECT_EQ(ac.getHolder_baseCertificateID(), holderSerial);
    // With no entity name, the owner falls back to the baseCertificateID text.
    EXPECT_EQ(ac.getOwner(), holderSerial.toLatin1());
    // The constructed value of the other friendly-name form is passed over.
    EXPECT_EQ(ac.getFriendlyName(), QString("Nome Amigável").toUtf8());
    EXPECT_TRUE(ac.getUrlOCSP().isNull());
}

TEST(AttributeCertificateFields, NeitherEntityNorBaseCertificateId)
{
    const QACertificate ac = openFixture("ac-bare.der");
    // With neither holder form, both name getters return NothingToProcess and add nothing, and the
    // owner becomes the literal "User".
    EXPECT_EQ(holderOf(ac, NothingToProcess), Pairs());
    EXPECT_EQ(issuerOf(ac, NothingToProcess), Pairs());
    EXPECT_TRUE(ac.getHolder_entityName().isNull());
    EXPECT_TRUE(ac.getHolder_baseCertificateID().isNull());
    EXPECT_EQ(ac.getOwner(), "User");
    EXPECT_EQ(ac.getExtensionsNumber(), 0);
    EXPECT_EQ(ac.getAttributesNumber(), 0);
    EXPECT_TRUE(ac.getUrlOCSP().isNull());
    EXPECT_TRUE(ac.getFriendlyName().isNull());

    // No carried CA: no issuer. One carried CA: the empty address is refused before any connection.
    QACertificate checked = ac;
    EXPECT_EQ(checked.validate(), static_cast<std::uint32_t>(OcspNoIssuer));
    QCertificate aa = certificateFixture("aa.pem");
    checked.addCACertificate(&aa);
    EXPECT_EQ(checked.validate(), static_cast<std::uint32_t>(OcspBadUrl));
}

TEST(AttributeCertificateFields, EmptyObjectYieldsEmptyResults)
{
    // A default object gives empty or invalid values from every getter, with no error raised.
    const QACertificate ac;
    EXPECT_TRUE(ac.isNull());
    EXPECT_TRUE(ac.version().isEmpty());
    EXPECT_TRUE(ac.getSerialNumber().isEmpty());
    EXPECT_FALSE(ac.getNotBefore().isValid());
    EXPECT_FALSE(ac.getNotAfter().isValid());
    EXPECT_EQ(holderOf(ac, NothingToProcess), Pairs());
    EXPECT_EQ(issuerOf(ac, NothingToProcess), Pairs());
    EXPECT_EQ(ac.getOwner(), "User");
    EXPECT_EQ(ac.getAttributesNumber(), 0);
    EXPECT_EQ(ac.getAttribute(0), nullptr);
    EXPECT_EQ(ac.getAttributeValuesNumber(0), 0);
    EXPECT_EQ(ac.getExtensionsNumber(), 0);
    EXPECT_TRUE(ac.data().isEmpty());
    EXPECT_TRUE(ac.digest(1).isEmpty());
    QCertificate aa = certificateFixture("aa.pem");
    // isCACertificate returns 0 when the candidate is the issuer and 1 otherwise, so an empty
    // object is never issued by anything.
    EXPECT_EQ(ac.isCACertificate(&aa), 1);
}

// One row per attribute: its index, expected NID, value count, and the main and sub pairs that
// getAttributes should give.
struct AttributeRow
{
    int index;
    int nid;
    int values;
    Pairs main;
    Pairs sub;
};

TEST(AttributeCertificateFields, Attributes)
{
    const QACertificate ac = openFixture("ac-full.der");
    // The full fixture carries six attributes in this fixed order, so the rows index them
    // directly.
    ASSERT_EQ(ac.getAttributesNumber(), 6);
    const AttributeRow rows[] = {
        // Value 0 is no SvceAuthInfo and is passed over; value 1 carries authInfo.
        {0,
         354,
         2,
         {{"10001", "1"}, {"10003", "Present"}},
         {{"1", "zoe@service.example.org"}, {"10002", ""}, {"6", "http://service.example.org/login"}}},
        {1,
         355,
         1,
         {{"10001", "0"}, {"10004", "Present"}},
         {{"10002", "Present"}, {"2", "printer.example.org"}}},
        // Octets and UTF8String values read as the UTF-8 text they hold.
        {2,
         356,
         1,
         {{"10005", "Present"}, {"10006", "Contabilidadeç"}, {"10006", "1.2.3.4"}, {"10006", "Açúcar Ltda"}},
         {{"6", "http://billing.example.org/"}}},
        {3, 357, 1, {{"10006", "operadores-ç"}}, {}},
        {4, NID_role, 1, {}, {}},
        {5, NID_unknownAttribute, 1, {}, {}},
    };
    for (const AttributeRow& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(ac.getAttributeNID(row.index), row.nid);
        EXPECT_EQ(ac.getAttributeValuesNumber(row.index), row.values);
        EXPECT_NE(ac.getAttribute(row.index), nullptr);
        // Only the four numeric NIDs go through getAttributes; the role and unknown attributes are
        // checked with their own calls below.
        if (row.nid < 354 || row.nid > 357) {
            continue;
        }
        QStringList codes, texts, subCodes, subTexts;
        // getAttributes takes both the index and the NID, and fills the main lists and the sub
        // lists separately.
        EXPECT_EQ(ac.getAttributes(codes, texts, subCodes, subTexts, row.index, row.nid), 0u);
        EXPECT_EQ(zip(codes, texts), row.main);
        EXPECT_EQ(zip(subCodes, subTexts), row.sub);
    }

    QStringList codes, texts, authorityCodes, authorityTexts;
    // getRole takes the attribute itself and a value index, and splits the role name from its
    // authority.
    EXPECT_EQ(ac.getRole(codes, texts, authorityCodes, authorityTexts, ac.getAttribute(4), 0), 0u);
    EXPECT_EQ(zip(codes, texts), (Pairs{{"6", "urn:keystead:role:admin"}}));
    EXPECT_EQ(zip(authorityCodes, authorityTexts), (Pairs{{"6", "http://aa.example.org/"}}));

    // A value that is no RoleSyntax adds nothing.
    codes.clear(), texts.clear(), authorityCodes.clear(), authorityTexts.clear();
    EXPECT_EQ(ac.getRole(codes, texts, authorityCodes, authorityTexts, ac.getAttribute(1), 0), 0u);
    EXPECT_TRUE(codes.isEmpty() && authorityCodes.isEmpty());

    // Another attribute type shows its first value's DER.
    codes.clear(), texts.clear();
    QStringList subCodes, subTexts;
    EXPECT_EQ(ac.getAttributes(codes, texts, subCodes, subTexts, 5, NID_unknownAttribute), 0u);
    // An attribute of another type gives one entry, code 10007, whose text is the colon hex of its
    // first value's DER; this agrees with getAttributeValue(5, 0) below, which starts with the
    // same bytes.
    ASSERT_EQ(codes, QStringList{"10007"});
    EXPECT_TRUE(texts.first().startsWith("31:25:81:11:63:61:72:6F:6C")) << qPrintable(texts.first());

    const QACertificate base = openFixture("ac-base.der");
    codes.clear(), texts.clear(), subCodes.clear(), subTexts.clear();
    EXPECT_EQ(base.getAttributes(codes, texts, subCodes, subTexts, 0, base.getAttributeNID(0)), 0u);
    // A group's policy authority has no text of its own.
    EXPECT_EQ(zip(codes, texts), (Pairs{{"10005", ""}, {"10006", "1.2.3.5"}}));
    EXPECT_EQ(zip(subCodes, subTexts), (Pairs{{"6", "http://groups.example.org/"}}));
}

TEST(AttributeCertificateFields, HolderDataLeavesTheSignatureIntact)
{
    const QACertificate ac = openFixture("ac-full.der");
    const QByteArray before = ac.data();
    QStringList codes, texts;
    // Attribute 5 is read as names here, although getAttributes treats its type as unknown.
    EXPECT_EQ(ac.getHolderData(codes, texts, ac.getAttribute(5), 0), 0u);
    EXPECT_EQ(zip(codes, texts), (Pairs{{"1", "carol@example.org"}, {"2", "host.example.org"}}));
    // The DER is unchanged after the call, and the AA still verifies the signature below, so
    // reading holder data alters nothing that the signature covers.
    EXPECT_EQ(ac.data(), before);
    QCertificate aa = certificateFixture("aa.pem");
    EXPECT_EQ(ac.isCACertificate(&aa), 0);

    // A value that is no SET OF GeneralName adds nothing.
    codes.clear(), texts.clear();
    EXPECT_EQ(ac.getHolderData(codes, texts, ac.getAttribute(0), 0), 0u);
    EXPECT_TRUE(codes.isEmpty());
}

// Any attribute, of a known type or not, can be shown as what it holds: its type's dotted OID and the
// DER of each value, as openssl reads them.
TEST(AttributeCertificateFields, AnyAttributeByItsOidAndValues)
{
    const QACertificate ac = openFixture("ac-full.der");
    // An index or value index past the end, or an empty object, gives empty bytes or text instead
    // of failing.
    EXPECT_EQ(ac.getAttributeOid(5), "1.3.6.1.4.1.99999.1");
    EXPECT_EQ(ac.getAttributeOid(4), "2.5.4.72");
    EXPECT_EQ(ac.getAttributeValue(0, 0), QByteArray::fromHex("020105"));
    EXPECT_EQ(ac.getAttributeValue(5, 0).left(2), QByteArray::fromHex("3125"));
    EXPECT_TRUE(ac.getAttributeOid(6).isEmpty());
    EXPECT_TRUE(ac.getAttributeValue(0, 2).isEmpty());
    EXPECT_TRUE(QACertificate().getAttributeOid(0).isEmpty());
}

TEST(AttributeCertificateFields, Extensions)
{
    const QACertificate ac = openFixture("ac-full.der");
    // Four extensions, so the row for index 4 is past the end and returns NothingToProcess.
    ASSERT_EQ(ac.getExtensionsNumber(), 4);
    const struct
    {
        int index;
        std::uint32_t expected;
        QStringList names;
        QStringList values;
    } rows[] = {
        {0, 0, {"2.16.76.2.3.6.4"}, {"Cartão da Zoë"}},
        // Constructed values are not shown here.
        {1, NothingToProcess, {}, {}},
        {2, NothingToProcess, {}, {}},
        {3, 0, {"1.3.6.1.4.1.99999.2"}, {"plain text"}},
        {4, NothingToProcess, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        QStringList names, values;
        EXPECT_EQ(ac.getExtension(names, values, row.index), row.expected);
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(values, row.values);
    }
    const QACertificate base = openFixture("ac-base.der");
    QStringList names, values;
    // In this fixture, extension 1 is named by the text "friendlyName" instead of a dotted OID.
    EXPECT_EQ(base.getExtension(names, values, 1), 0u);
    EXPECT_EQ(names, QStringList{"friendlyName"});
    EXPECT_EQ(values, QStringList{"Nome Amigável"});
}

TEST(AttributeCertificateChecks, IssuerIsTheKeyThatSigned)
{
    // The check is by signature, not by name: other-aa shares the AA's subject but not its key,
    // and an EC key cannot check the RSA signature at all.
    const QACertificate ac = openFixture("ac-full.der");
    const struct
    {
        const char* candidate;
        int expected;
    } rows[] = {
        {"aa.pem", 0},
        {"other-aa.pem", 1}, // same subject, another key
        {"ec-aa.pem", 1},    // a key that cannot verify an RSA signature at all
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.candidate);
        QCertificate candidate = certificateFixture(row.candidate);
        EXPECT_EQ(ac.isCACertificate(&candidate), row.expected);
    }
    QCertificate empty;
    // An empty candidate and a null pointer are both answered with 1, never with an error.
    EXPECT_EQ(ac.isCACertificate(&empty), 1);
    EXPECT_EQ(ac.isCACertificate(nullptr), 1);
}

} // namespace
