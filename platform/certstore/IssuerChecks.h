#pragma once

#include "common/OpenSslPtr.h"

#include <cstddef>
#include <openssl/x509.h>

// The checks of a certificate path on certificates read without their public keys
// (common/KeylessCertificate.h). OpenSSL 3.0 sets up its decoders anew for each public key it
// reads, which costs many times the rest of the certificate: the path walk builds the few keys it
// needs from their parameters instead, and asks OpenSSL's own checks with those keys.
class IssuerChecks
{
public:
    // The certificate's public key: the one it was read with, or, for an RSA key and an EC key on
    // a named curve, one made from the key's parameters. Null for any other key (the caller reads
    // the certificate in full) and for a key whose parameters do not make one.
    static EvpPkeyPtr publicKey(const X509* certificate);

    // As X509_check_issued(issuer, subject) == X509_V_OK with `issuerKey` as the issuer's key: the
    // issuer's subject name is the subject's issuer name, the subject's authority key identifier
    // matches the issuer, the issuer's key is of the kind of the subject's signature, and the
    // issuer's key usage allows it to sign certificates.
    static bool issued(X509* issuer, const EVP_PKEY* issuerKey, X509* subject);

    // As X509_verify(subject, key) == 1: the signature algorithm inside the subject is the one
    // outside it, and `key` verifies the signature over the signed part of `der`, the bytes the
    // subject was read from, exactly as they stand.
    static bool signatureVerifies(const X509* subject, const unsigned char* der, size_t length, EVP_PKEY* key);
};
