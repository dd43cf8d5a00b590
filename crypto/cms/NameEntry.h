#pragma once

#include <string>

namespace certlib {

// The ASN.1 string type of an entry's value. Subject entries take the first three; OctetString is
// for subjectAltName "oid:" entries only.
enum StringType : int
{
    IA5String = 0,
    PrintableString = 1,
    UTF8String = 2,
    OctetString = 3,
};

// One subject or subjectAltName entry. Subject: an attribute name of the request's table ("CN",
// "emailAddress", ...). subjectAltName: "dNSName", "emailAddress", "otherNameIA5String",
// "userPrincipalName", "permanentIdentifier[:<oid>]" or "oid:<oid>". The value holds UTF-8 octets.
struct NameEntry
{
    std::string attribute;
    std::string value;
    StringType stringType = UTF8String;
};

} // namespace certlib
