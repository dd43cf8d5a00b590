/*
 * Registers the policy identifier, the policy hash and the qualifiers as components, in that
 * order.
 */
#include "crypto/cms/cades/SIGNATUREPOLICYID.h"

SIGNATUREPOLICYID::SIGNATUREPOLICYID()
{
    component(sigPolicyId, 1);
    component(sigPolicyHash, 1);
    component(sigPolicyQualifiers, 1);
}
