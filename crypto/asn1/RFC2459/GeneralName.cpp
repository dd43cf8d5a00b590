/*
 * Registers the eight GeneralName alternatives and gives each a context-specific tag: 0, 1, 2,
 * then 4 through 8. rfc822Name, dNSName and uniformResourceIdentifier are all ia5string, so only
 * their tag numbers 1, 2 and 6 tell them apart.
 */
#include "crypto/asn1/RFC2459/GeneralName.h"

namespace asn1_cv::RFC2459 {

GeneralName::GeneralName()
{
    component(otherName, 1);
    otherName.tagClass = 2;
    otherName.tagNumber = 0;
    component(rfc822Name, 1);
    rfc822Name.tagClass = 2;
    rfc822Name.tagNumber = 1;
    component(dNSName, 1);
    dNSName.tagClass = 2;
    dNSName.tagNumber = 2;
    component(directoryName, 1);
    directoryName.tagClass = 2;
    directoryName.tagNumber = 4;
    component(ediPartyName, 1);
    ediPartyName.tagClass = 2;
    ediPartyName.tagNumber = 5;
    component(uniformResourceIdentifier, 1);
    uniformResourceIdentifier.tagClass = 2;
    uniformResourceIdentifier.tagNumber = 6;
    component(iPAddress, 1);
    iPAddress.tagClass = 2;
    iPAddress.tagNumber = 7;
    component(registeredID, 1);
    registeredID.tagClass = 2;
    registeredID.tagNumber = 8;
}

} // namespace asn1_cv::RFC2459
