/*
 * Registers issuer, then serialNumber, as the sequence's components in declared order.
 */
#include "crypto/cms/cades/ISSUERSERIAL.h"

ISSUERSERIAL::ISSUERSERIAL()
{
    component(issuer, 1);
    component(serialNumber, 1);
}
