/*
 * Registers the certificate IDs, then the policies, as this sequence's components.
 */
#include "crypto/cms/cades/SIGNINGCERTIFICATEV2.h"

SIGNINGCERTIFICATEV2::SIGNINGCERTIFICATEV2()
{
    component(certs, 1);
    component(policies, 1);
}
