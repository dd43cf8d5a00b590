/*
 * Registers the one PolicyInformation as this sequence's only component.
 */
#include "crypto/cms/cades/POLICYINFORMATIONSEQ.h"

POLICYINFORMATIONSEQ::POLICYINFORMATIONSEQ()
{
    component(policyInformation, 1);
}
