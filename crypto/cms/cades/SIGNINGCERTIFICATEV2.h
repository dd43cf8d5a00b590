/*
 * Declares the signing-certificate SEQUENCE: a one-item certificate ID list followed by a one-item
 * policy list.
 */
#pragma once

#include "crypto/asn1/sequence.h"
#include "crypto/cms/cades/ESSCERTIDV2SEQ.h"
#include "crypto/cms/cades/POLICYINFORMATIONSEQ.h"

class SIGNINGCERTIFICATEV2 : public asn1_cv::sequence
{
public:
    SIGNINGCERTIFICATEV2();

    ESSCERTIDV2SEQ certs;
    POLICYINFORMATIONSEQ policies;
};
