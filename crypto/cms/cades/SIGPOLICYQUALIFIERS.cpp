/*
 * Registers the single qualifier as this sequence's only component.
 */
#include "crypto/cms/cades/SIGPOLICYQUALIFIERS.h"

SIGPOLICYQUALIFIERS::SIGPOLICYQUALIFIERS()
{
    component(qualifier, 1);
}
