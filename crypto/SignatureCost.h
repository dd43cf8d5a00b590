#pragma once

#include <openssl/evp.h>

// What the work of judging an issued certificate's chain costs, in ticks of about 1.2 µs of one
// core (a 2,048-bit RSA signature check with the exponent 65537 takes about 19). A signature check
// costs what its key's arithmetic costs, measured for each kind of key and size
// (bench/crypto/ChainJudgementBench.cpp), and the hashing of what was signed, so that a budget of
// ticks holds the time of the judgement whatever keys an answer carries. A key whose check would
// cost more than any honest CA's does is no issuer at all: an RSA key with a public exponent of
// more than 32 bits (Go's crypto/rsa takes at most 2^31 - 1) or a modulus of more than 16,384
// bits, an EC key whose curve is given by its parameters rather than named, a key of a kind no CA
// certificate carries.
class SignatureCost
{
public:
    // A check with a P-256 key: the unit the budget's text gives its size in.
    static constexpr long CheckTicks = 64;
    // Looking at one certificate of an issuer's name (comparing names and key identifiers).
    static constexpr long LookTicks = 1;
    // Reading a certificate whole, which decodes its public key through OpenSSL's providers (about
    // 150 µs); and the ticks of reading or hashing signed bytes, per KiB.
    static constexpr long ReadTicks = 128;
    static constexpr long TicksPerKib = 1;
    // Verifying one candidate chain besides its signatures: building it, its extensions, each
    // certificate's dates; the name constraints cost one tick per NameComparisonsPerTick names
    // compared.
    static constexpr long VerificationTicks = 16;
    static constexpr long VerificationTicksPerCertificate = 2;
    static constexpr long NameComparisonsPerTick = 16;

    // The ticks of checking a signature with `key`, hashing aside; -1 for a key that makes no
    // issuer.
    static long ofKey(EVP_PKEY* key);

    // The ticks of hashing or reading `bytes` bytes.
    static long ofBytes(long bytes) { return bytes / 1024 * TicksPerKib; }

    // The largest RSA public exponent and modulus, in bits, that an issuer's key may have.
    static constexpr int MaxRsaExponentBits = 32;
    static constexpr int MaxRsaModulusBits = 16384;
};
