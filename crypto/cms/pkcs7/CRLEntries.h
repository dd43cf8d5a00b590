/*
 * Declares the list of revoked entries as a SEQUENCE OF CRLEntry items.
 */
#pragma once

#include "crypto/asn1/sequence_of.h"
#include "crypto/cms/pkcs7/CRLEntry.h"

namespace asn1_cv::pkcs7 {

class CRLEntries : public _sequence_of<CRLEntry, 1>
{
};

} // namespace asn1_cv::pkcs7
