#include "crypto/cms/cades/ESSCERTIDV2.h"

ESSCERTIDV2::ESSCERTIDV2()
{
    // The calls register the members in the order they are encoded.
    component(hashAlgorithm, 1);
    component(certHash, 1);
    component(issuerSerial, 1);
}
