#include "crypto/cms/cades/ESSCERTIDV2SEQ.h"

ESSCERTIDV2SEQ::ESSCERTIDV2SEQ()
{
    // certId is registered as this SEQUENCE's one component.
    component(certId, 1);
}
