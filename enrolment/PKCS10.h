#pragma once

#include "crypto/cms/NameEntry.h"
#include "enrolment/DataRequestMessage.h"

#include <QList>
#include <vector>

// Turns the fields of an order into the entries of its certificate request: the server says, field
// by field, whether a value goes into the request, as a subject attribute or as an alternative
// name, and in which ASN.1 string type. Entries keep the order of the fields in the server's reply.
// Both functions keep no state and may run on any thread.
class PKCS10
{
public:
    // True for a field that becomes a subject entry: in the certificate, not an alternative name,
    // and not of the type "DN" (compared exactly).
    static bool isSubjectField(const DataRequestMessage& field);
    // True for a field that becomes an alternative-name entry.
    static bool isAlternativeName(const DataRequestMessage& field);

    // Fields in the certificate that are not alternative names and are not of the type "DN"
    // (compared exactly). A field without an encoding becomes a UTF8String. An encoding that a
    // directory string cannot take (anything but "IA5String", "PrintableString", "UTF8String")
    // throws std::runtime_error.
    static std::vector<certlib::NameEntry> MessageToRDN(QList<DataRequestMessage> fields);
    // Fields in the certificate that are alternative names. An encoding other than the three above
    // or "OCTET STRING", an empty one included, throws std::runtime_error.
    static std::vector<certlib::NameEntry> MessageToSAN(QList<DataRequestMessage> fields);
};
