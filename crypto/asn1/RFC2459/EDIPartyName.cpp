/*
 * Registers nameAssigner then partyName with context tags [0] and [1]; only nameAssigner gets an
 * optionality setting.
 */
#include "crypto/asn1/RFC2459/EDIPartyName.h"

namespace asn1_cv::RFC2459 {

EDIPartyName::EDIPartyName()
{
    component(nameAssigner, 1);
    nameAssigner.tagClass = 2;
    nameAssigner.tagNumber = 0;
    nameAssigner.optionality = 1;
    component(partyName, 1);
    partyName.tagClass = 2;
    partyName.tagNumber = 1;
}

} // namespace asn1_cv::RFC2459
