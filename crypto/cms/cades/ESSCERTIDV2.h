#pragma once

#include "crypto/asn1/octet_string.h"
#include "crypto/asn1/pkcs/AlgorithmIdentifier.h"
#include "crypto/asn1/sequence.h"
#include "crypto/cms/cades/ISSUERSERIAL.h"

// Every member is always written: unlike the ESS module, nothing here is OPTIONAL or DEFAULT.
class ESSCERTIDV2 : public asn1_cv::sequence
{
public:
    ESSCERTIDV2();

    asn1_cv::pkcs::AlgorithmIdentifier hashAlgorithm;
    asn1_cv::octet_string certHash;
    ISSUERSERIAL issuerSerial;
};
