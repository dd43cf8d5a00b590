#pragma once

#include "common/OpenSslPtr.h"

#include <QByteArray>

namespace KeysteadTest {

// Public keys that only a hostile server sends, made from their numbers alone (no private half
// exists): what checking a signature with each costs is what a judgement of the certificates that
// carry it must hold.
class HostileKeys
{
public:
    // The public exponent of an RSA key.
    enum class Exponent
    {
        // 65537, as honest keys have it.
        Usual,
        // 2^32 - 1 and 2^64 - 1: every bit set.
        Bits32,
        Bits64,
        // The modulus less two: as many bits as the modulus, about half of them set.
        ModulusLessTwo,
    };

    // An RSA public key with a random odd modulus of `modulusBits` bits (its top bit set) and the
    // exponent told; null when OpenSSL does not take it.
    static EvpPkeyPtr rsa(int modulusBits, Exponent exponent);

    // The certificate `der` with its signature replaced by `bytes` random bytes, below any RSA
    // modulus of that many bytes: OpenSSL checks an RSA signature only against a modulus of its own
    // length, so a hostile server signs what its namesakes are to cost it with that length.
    static QByteArray withSignatureOf(const QByteArray& der, int bytes);
};

} // namespace KeysteadTest
