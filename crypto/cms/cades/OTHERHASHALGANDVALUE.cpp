/*
 * Registers the hash algorithm, then the hash value, as sequence components.
 */
#include "crypto/cms/cades/OTHERHASHALGANDVALUE.h"

OTHERHASHALGANDVALUE::OTHERHASHALGANDVALUE()
{
    component(hashAlgorithm, 1);
    component(hashValue, 1);
}
