#pragma once

#include "crypto/asn1/sequence.h"
#include "crypto/cms/cades/ESSCERTIDV2.h"

// A fixed SEQUENCE of exactly one ESSCertIDv2; it encodes like a SEQUENCE OF with one item.
class ESSCERTIDV2SEQ : public asn1_cv::sequence
{
public:
    ESSCERTIDV2SEQ();

    ESSCERTIDV2 certId;
};
