/*
 * Registers the policy identifier as this sequence's only component.
 */
#include "crypto/cms/cades/POLICYINFORMATION.h"

POLICYINFORMATION::POLICYINFORMATION()
{
    component(policyIdentifier, 1);
}
