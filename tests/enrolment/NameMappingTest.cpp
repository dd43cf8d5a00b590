// The subject and alternative-name entries an order's fields give, as a table: which groups reach
// which list, in what order, with which string type, and which encodings are refused.
#include "enrolment/PKCS10.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A field as the reply parser makes it for each group of the GetRequestData answer.
enum class Group
{
    Certificate,
    NonCertificate,
    DocToSign,
    Ous,
    Sans,
};

// Builds one field with its name set to the lowercased type, so a case sets only the group, type,
// value and encoding; for example, field(G::Ous, "OU", "Unit", ...) gets the name "ou".
DataRequestMessage field(Group group, const QString& type, const QString& value, const QString& encoding)
{
    DataRequestMessage message;
    message.setName(type.toLower());
    message.setType(type);
    message.setValue(value);
    message.setEncoding(encoding);
    // Certificate, Ous and Sans fields are marked as in the certificate, only Sans fields as
    // alternative names, and only DocToSign fields as documents to sign; NonCertificate fields get
    // none of the three flags.
    message.setInCertificate(group == Group::Certificate || group == Group::Ous || group == Group::Sans);
    message.setIsSan(group == Group::Sans);
    message.setIsDocToSign(group == Group::DocToSign);
    return message;
}

// "attribute=value/stringType" for each entry, or "throws: <text>".
using Result = std::vector<std::string>;

// Runs one mapping over the fields and renders each entry as attribute, value and the string
// type's number. For example, CN with UTF8String gives "CN=Maria/2". A std::runtime_error becomes
// the single line "throws: " plus its text, so a refusal is compared like any other result.
Result describe(std::vector<certlib::NameEntry> (*mapping)(QList<DataRequestMessage>),
                const QList<DataRequestMessage>& fields)
{
    try {
        Result result;
        for (const certlib::NameEntry& entry : mapping(fields)) {
            result.push_back(entry.attribute + "=" + entry.value + "/" + std::to_string(entry.stringType));
        }
        return result;
    } catch (const std::runtime_error& error) {
        return {std::string("throws: ") + error.what()};
    }
}

// One table row: the fields in reply order and, kept apart, the expected output of each mapping,
// so a row can throw for one list and give entries for the other.
struct Case
{
    const char* name;
    QList<DataRequestMessage> fields;
    Result subject;
    Result alternativeNames;
};

} // namespace

TEST(NameMappingTest, FieldsBecomeSubjectAndAlternativeNameEntries)
{
    using G = Group;
    // Every row feeds the same fields to both mappings. An empty expected list means that mapping
    // took none of them, and a refusal shows as its one "throws:" line.
    const Case cases[] = {
        {"an empty order", {}, {}, {}},
        {"groups reach their lists in reply order",
         {field(G::Certificate, "CN", "Maria", "UTF8String"), field(G::NonCertificate, "text", "HW_KEYSTORE", "UTF8String"),
          field(G::Sans, "dNSName", "host.example", "IA5String"), field(G::Ous, "OU", "Unit B", "PrintableString"),
          field(G::DocToSign, "term", "I agree", "UTF8String"), field(G::Certificate, "C", "PT", "PrintableString"),
          field(G::Ous, "OU", "Unit A", "UTF8String"), field(G::Sans, "emailAddress", "m@example.org", "IA5String")},
         {"CN=Maria/2", "OU=Unit B/1", "C=PT/1", "OU=Unit A/2"},
         {"dNSName=host.example/0", "emailAddress=m@example.org/0"}},
        {"the type DN is no subject entry; dn is",
         {field(G::Certificate, "DN", "cn=x", "UTF8String"), field(G::Certificate, "dn", "y", "UTF8String")},
         {"dn=y/2"},
         {}},
        {"an empty encoding is a UTF8String subject entry",
         {field(G::Certificate, "CN", "Maria", "")},
         {"CN=Maria/2"},
         {}},
        {"an empty encoding is refused for an alternative name",
         {field(G::Sans, "dNSName", "host.example", "")},
         {},
         {"throws: Unknown string type \"\""}},
        {"OCTET STRING is for alternative names only",
         {field(G::Sans, "oid:1.2.3.4", "\x01", "OCTET STRING")},
         {},
         {"oid:1.2.3.4=\x01/3"}},
        {"OCTET STRING is refused for the subject",
         {field(G::Certificate, "serialNumber", "123", "OCTET STRING")},
         {"throws: Unknown string type \"OCTET STRING\""},
         {}},
        {"encoding names are compared exactly",
         {field(G::Ous, "OU", "Unit", "utf8string")},
         {"throws: Unknown string type \"utf8string\""},
         {}},
        {"values travel as UTF-8",
         {field(G::Certificate, "CN", QString::fromUtf8("Jos\xc3\xa9 \xd8\xb9\xd9\x84\xd9\x8a"), "UTF8String")},
         {"CN=Jos\xc3\xa9 \xd8\xb9\xd9\x84\xd9\x8a/2"},
         {}},
        {"fields outside the certificate are never entries, whatever their encoding",
         {field(G::NonCertificate, "text", "x", "bogus"), field(G::DocToSign, "term", "y", "")},
         {},
         {}},
    };
    // SCOPED_TRACE puts the row's name on any failure. Both lists are checked on every row, so a
    // field meant for one list is also proven absent from the other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(&PKCS10::MessageToRDN, c.fields), c.subject);
        EXPECT_EQ(describe(&PKCS10::MessageToSAN, c.fields), c.alternativeNames);
    }
}
