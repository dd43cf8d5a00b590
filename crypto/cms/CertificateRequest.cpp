/*
 * Turns NameEntry lists from order data into a request's subject RDNSequence and its
 * subjectAltName GeneralNames. Subject attribute names are looked up in attributeMap_, which the
 * constructor loads from a fixed table. Each value goes into the DirectoryString alternative
 * chosen by its string type. A subjectAltName entry is first built in full into a SanContent,
 * including any nested otherName encoding, and only then appended. An entry that throws therefore
 * adds no name of its own, though names appended before it stay.
 */
#include "crypto/cms/CertificateRequest.h"

#include "crypto/asn1/Conversions.h"
#include "crypto/asn1/Der.h"
#include "crypto/asn1/OidConstants.h"
#include "crypto/asn1/RFC4043/PermanentIdentifier.h"
#include "crypto/asn1/TlvHelpers.h"
#include "crypto/cms/CmsOidConstants.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace certlib {

namespace {

using asn1_cv::byte_buffer;
namespace oid = asn1_cv::oid;

// Error message prefixes. SanPrefix is also used by the helpers, which are reached only from
// subjectAltName entries.
constexpr char RdnPrefix[] = "CertificateRequest::SetRDNSequence() : ";
constexpr char SanPrefix[] = "CertificateRequest::FillSubjectAltName() : ";
// Matched as prefixes. "permanentIdentifier" and "permanentIdentifier:1.2.3" both select the
// permanentIdentifier branch, and the text after the colon, if any, is the assigner.
constexpr char PermanentIdentifierForm[] = "permanentIdentifier";
constexpr char PermanentIdentifierWithAssigner[] = "permanentIdentifier:";
constexpr char OidForm[] = "oid:";

struct AttributeName
{
    const char* name;
    const char* oid;
};

// Several spellings map to one OID. A name listed twice only overwrites its map entry with the
// same OID.
constexpr AttributeName AttributeNames[] = {
    {"CN", oid::commonName},
    {"commonName", oid::commonName},
    {"L", oid::localityName},
    {"locality", oid::localityName},
    {"ST", oid::stateOrProvinceName},
    {"stateOrProvince", oid::stateOrProvinceName},
    {"O", oid::organizationName},
    {"organization", oid::organizationName},
    {"OU", oid::organizationalUnitName},
    {"organizationalUnit", oid::organizationalUnitName},
    {"C", oid::countryName},
    {"country", oid::countryName},
    {"DC", oid::domainComponent},
    {"domainComponent", oid::domainComponent},
    {"UID", oid::userId},
    {"userid", oid::userId},
    {"givenName", oid::givenName},
    {"surname", oid::surname},
    {"pseudonym", oid::pseudonym},
    {"serialNumber", oid::serialNumber},
    {"title", oid::title},
    {"initials", oid::initials},
    {"generationQualifier", oid::generationQualifier},
    {"name", oid::name},
    {"pseudonym", oid::pseudonym},
    {"emailAddress", oid::emailAddress},
};

// compare takes at most the prefix's length from position 0, so a shorter text compares unequal.
// For example, "oid" against "oid:" is false.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Quotes the text in error messages so that empty or space-padded input stays visible.
std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Server data names these OIDs: only the canonical dotted form is taken, the one that converts to
// contents octets and back to the same text. "1.2.03" or "1.2.3." would otherwise name 1.2.3.
byte_buffer CanonicalOid(const std::string& text)
{
    byte_buffer contents;
    byte_buffer back;
    // The round trip is what rejects non-canonical spellings. For example, "1.2.840" converts and
    // prints back identically, so it passes.
    if (!asn1_cv::StringToOid(text.c_str(), contents) || !asn1_cv::OidToString(contents, back) ||
        back.toString() != text)
        throw std::runtime_error(SanPrefix + std::string("Invalid OID ") + Quoted(text));
    return contents;
}

// Wraps the value octets in the TLV of the chosen type. The switch has no default, so the throw
// below is reached only by a type value outside the four enumerators.
byte_buffer StringTlv(StringType type, const std::string& value)
{
    const byte_buffer contents(value);
    switch (type) {
    case IA5String:
        return asn1_cv::EncodeIa5String(contents);
    case PrintableString:
        return asn1_cv::EncodePrintableString(contents);
    case UTF8String:
        return asn1_cv::EncodeUtf8String(contents);
    case OctetString:
        return asn1_cv::EncodeOctetString(contents);
    }
    throw std::runtime_error(SanPrefix + std::string("Unknown attribute ASN1 encoding"));
}

// Builds the DER of a PermanentIdentifier. An empty value leaves identifierValue unset.
// "permanentIdentifier:" with nothing after the colon leaves the assigner unset. For example,
// "permanentIdentifier:1.2.3" skips the 20-character prefix and takes "1.2.3" as the assigner,
// which must be canonical.
byte_buffer PermanentIdentifierValue(const NameEntry& entry)
{
    asn1_cv::RFC4043::PermanentIdentifier identifier;
    if (!entry.value.empty())
        identifier.identifierValue.value = byte_buffer(entry.value);
    const std::size_t assignerStart = std::char_traits<char>::length(PermanentIdentifierWithAssigner);
    if (StartsWith(entry.attribute, PermanentIdentifierWithAssigner) &&
        entry.attribute.size() > assignerStart)
        identifier.assigner.value = CanonicalOid(entry.attribute.substr(assignerStart));
    return asn1_cv::EncodeDer(identifier, 0);
}

// What one subjectAltName entry becomes, worked out in full before anything is appended.
struct SanContent
{
    // Selects which GeneralName alternative FillSubjectAltName sets.
    enum Kind
    {
        Dns,
        Email,
        Other,
    } kind = Dns;
    byte_buffer text;    // dNSName and rfc822Name
    byte_buffer typeId;  // otherName
    byte_buffer wrapped; // otherName's value, already inside its [0]
};

// dNSName and emailAddress take the value octets as they are. In subjectAltName, emailAddress
// means rfc822Name, not the subject attribute. Every other form yields OID contents for typeId
// plus a value TLV. The permanentIdentifier test comes before "oid:", and "oid:" with nothing
// after it falls through to the unknown-attribute error.
SanContent SanContentOf(const NameEntry& entry)
{
    SanContent content;
    const std::string& attribute = entry.attribute;
    if (attribute == "dNSName" || attribute == "emailAddress") {
        content.kind = attribute == "dNSName" ? SanContent::Dns : SanContent::Email;
        content.text = byte_buffer(entry.value);
        return content;
    }

    content.kind = SanContent::Other;
    byte_buffer value;
    if (attribute == "otherNameIA5String") {
        content.typeId = asn1_cv::StringToOid(oid::otherNameIa5String);
        value = asn1_cv::EncodeIa5String(byte_buffer(entry.value));
    } else if (attribute == "userPrincipalName") {
        content.typeId = asn1_cv::StringToOid(oid::userPrincipalName);
        value = asn1_cv::EncodeUtf8String(byte_buffer(entry.value));
    } else if (StartsWith(attribute, PermanentIdentifierForm)) {
        content.typeId = asn1_cv::StringToOid(oid::permanentIdentifier);
        value = PermanentIdentifierValue(entry);
    } else if (StartsWith(attribute, OidForm) && attribute.size() > std::char_traits<char>::length(OidForm)) {
        content.typeId = CanonicalOid(attribute.substr(std::char_traits<char>::length(OidForm)));
        value = StringTlv(entry.stringType, entry.value);
    } else {
        throw std::runtime_error(SanPrefix + std::string("Unknown attribute type: ") + Quoted(attribute));
    }
    // The otherName value is stored with its [0] tag already applied.
    content.wrapped = asn1_cv::EncodeContextTagIfPresent(0, value);
    return content;
}

// Clamps instead of truncating. With a 64-bit size_t, 2^32 + 1 would otherwise cast to 1 and pass
// a size check it should fail.
unsigned ItemCount(std::size_t size)
{
    return static_cast<unsigned>(std::min<std::size_t>(size, std::numeric_limits<unsigned>::max()));
}

} // namespace

CertificateRequest::CertificateRequest()
{
    InitAttributeMap();
}

CertificateRequest::~CertificateRequest() = default;

// Does nothing once the map holds entries, so a repeat call from a derived constructor is
// harmless.
void CertificateRequest::InitAttributeMap()
{
    if (!attributeMap_.empty())
        return;
    for (const AttributeName& entry : AttributeNames)
        attributeMap_[entry.name] = asn1_cv::StringToOid(entry.oid);
}

// Only the exact text "OCTET STRING" is added to the DirectoryString names; anything else is
// resolved or refused by DirectoryStringTypeFromName.
StringType CertificateRequest::StringTypeFromName(const std::string& name)
{
    if (name == "OCTET STRING")
        return OctetString;
    return DirectoryStringTypeFromName(name);
}

StringType CertificateRequest::DirectoryStringTypeFromName(const std::string& name)
{
    if (name == "IA5String")
        return IA5String;
    if (name == "PrintableString")
        return PrintableString;
    if (name == "UTF8String")
        return UTF8String;
    throw std::runtime_error("Unknown string type " + Quoted(name));
}

void CertificateRequest::SetRDNSequence(const std::vector<NameEntry>& entries,
                                        asn1_cv::RFC2459::RDNSequence& sequence) const
{
    // The sequence is resized to the entry count up front. An entry that throws leaves earlier
    // components filled and later ones as they were.
    sequence.SetNumComponents(ItemCount(entries.size()));
    for (unsigned i = 0; i < entries.size(); ++i) {
        const NameEntry& entry = entries[i];
        // A fresh item each time, so that no value of an earlier call lingers in another
        // alternative of the DirectoryString.
        asn1_cv::RFC2459::RelativeDistinguishedName& rdn = sequence.GetComponent(i);
        rdn.SetNumComponents(0);
        rdn.SetNumComponents(1);
        asn1_cv::RFC2459::AttributeTypeAndDistinguishedValue& pair = rdn.GetComponent(0);

        const auto found = attributeMap_.find(entry.attribute);
        if (found == attributeMap_.end())
            throw std::runtime_error(RdnPrefix + std::string("Unknown attribute in subject: ") +
                                     Quoted(entry.attribute));
        // The RDN's attribute type is the OID contents octets from the map.
        pair.type.value = found->second;

        const byte_buffer value(entry.value);
        // A DirectoryString has no octet-string alternative, so OctetString lands in the default
        // case and throws.
        switch (entry.stringType) {
        case IA5String:
            pair.value.ia5String.value = value;
            break;
        case PrintableString:
            pair.value.printableString.value = value;
            break;
        case UTF8String:
            pair.value.utf8String.value = value;
            break;
        default:
            throw std::runtime_error(RdnPrefix + std::string("Unknown string type"));
        }
    }
}

void CertificateRequest::FillSubjectAltName(const std::vector<NameEntry>& entries,
                                            asn1_cv::RFC2459::GeneralNames& names) const
{
    // Existing names are kept, and each entry grows the list by one only after its content has
    // been built without throwing.
    for (const NameEntry& entry : entries) {
        const SanContent content = SanContentOf(entry);
        names.SetNumComponents(names.GetNumComponents() + 1);
        asn1_cv::RFC2459::GeneralName& name = names.GetComponent(names.GetNumComponents() - 1);
        // Each case sets the value and marks the alternative selected. One GeneralName carries one
        // selected alternative.
        switch (content.kind) {
        case SanContent::Dns:
            name.dNSName.value = content.text;
            name.dNSName.selected = true;
            break;
        case SanContent::Email:
            name.rfc822Name.value = content.text;
            name.rfc822Name.selected = true;
            break;
        case SanContent::Other:
            name.otherName.typeId.value = content.typeId;
            name.otherName.value.value = content.wrapped;
            name.otherName.selected = true;
            break;
        }
    }
}

} // namespace certlib
