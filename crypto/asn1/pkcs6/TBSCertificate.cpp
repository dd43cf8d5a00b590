/*
 * Registers the ten members of the to-be-signed certificate in ASN.1 order, each EXPLICIT unless
 * already set. It then gives the optional members their context-specific tags and bounds version
 * to 0..2.
 */
#include "crypto/asn1/pkcs6/TBSCertificate.h"

namespace asn1_cv::pkcs6 {

TBSCertificate::TBSCertificate()
{
    component(version, 2);
    version.tagClass = 2;
    version.tagNumber = 0;
    version.optionality = 2;
    component(serialNumber, 2);
    component(signature, 2);
    component(issuer, 2);
    component(validity, 2);
    component(subject, 2);
    component(subjectPublicKeyInfo, 2);
    component(issuerUniqueID, 2);
    issuerUniqueID.tagClass = 2;
    issuerUniqueID.tagNumber = 1;
    // This is set after registration, so it overrides the EXPLICIT default that component may have
    // applied; both unique IDs end up IMPLICIT.
    issuerUniqueID.tagging = 1;
    issuerUniqueID.optionality = 1;
    component(subjectUniqueID, 2);
    subjectUniqueID.tagClass = 2;
    subjectUniqueID.tagNumber = 2;
    subjectUniqueID.tagging = 1;
    subjectUniqueID.optionality = 1;
    component(extensions, 2);
    extensions.tagClass = 2;
    extensions.tagNumber = 3;
    extensions.optionality = 1;
    version.valueMin = 0;
    version.valueMax = 2;
}

} // namespace asn1_cv::pkcs6
