#pragma once

// The digest and signature algorithm of a CMS signer. Both algorithm identifiers carry NULL
// parameters.
enum P7SignatureType : int
{
    SHA1_RSA = 0,             // SHA-1, sha1WithRSAEncryption
    SHA224_RSA = 1,           // SHA-224, sha224WithRSAEncryption
    SHA256_RSA = 2,           // SHA-256, sha256WithRSAEncryption
    SHA384_RSA = 3,           // SHA-384, sha384WithRSAEncryption
    SHA512_RSA = 4,           // SHA-512, sha512WithRSAEncryption
    CMC_SHA1_NOSIGNATURE = 5, // SHA-1, id-alg-noSignature: the digest stands in for the signature
};
