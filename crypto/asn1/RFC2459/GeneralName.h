#pragma once

#include "crypto/asn1/RFC2459/EDIPartyName.h"
#include "crypto/asn1/RFC2459/Name.h"
#include "crypto/asn1/RFC2459/OtherName.h"
#include "crypto/asn1/choice.h"
#include "crypto/asn1/ia5string.h"
#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/octet_string.h"

namespace asn1_cv::RFC2459 {

// There is no x400Address [3]: a general name with that tag matches no alternative. Mark the chosen
// alternative selected when encoding: an unselected directoryName encodes successfully when empty.
class GeneralName : public choice
{
public:
    GeneralName();

    OtherName otherName;
    ia5string rfc822Name;
    ia5string dNSName;
    Name directoryName;
    EDIPartyName ediPartyName;
    ia5string uniformResourceIdentifier;
    octet_string iPAddress;
    object_identifier registeredID;
};

} // namespace asn1_cv::RFC2459
