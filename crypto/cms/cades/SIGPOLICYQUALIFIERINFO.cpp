/*
 * Registers the qualifier's identifier, then its IA5 text, as components.
 */
#include "crypto/cms/cades/SIGPOLICYQUALIFIERINFO.h"

SIGPOLICYQUALIFIERINFO::SIGPOLICYQUALIFIERINFO()
{
    component(sigPolicyQualifierId, 1);
    component(sigQualifier, 1);
}
