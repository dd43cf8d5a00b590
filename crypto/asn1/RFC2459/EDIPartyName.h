#pragma once

#include "crypto/asn1/RFC2459/DirectoryString.h"
#include "crypto/asn1/sequence.h"

namespace asn1_cv::RFC2459 {

// Both members are tagged CHOICEs, so each is written as a constructed [n] wrapper around the chosen
// string's own TLV.
class EDIPartyName : public sequence
{
public:
    EDIPartyName();

    DirectoryString nameAssigner;
    DirectoryString partyName;
};

} // namespace asn1_cv::RFC2459
