#pragma once

#include <string>
#include <vector>

// The name of the key container that a key pair lives in. The maker's module names one for every
// key pair it makes or takes in and gives the same name to the certificates of that key pair; the
// program hands it on when it registers a token certificate in the user's store. The stand-in
// derives the name from the RSA modulus, so the two halves of a key pair and its certificates
// share it without a record of what belongs together, across restarts and for objects that were
// written straight into the backend.
class KeyContainerName
{
public:
    using Bytes = std::vector<unsigned char>;

    // A name in the form of a GUID in braces, from the SHA-256 of the modulus (leading zero bytes
    // do not count); empty for an empty modulus or when the digest cannot be made.
    static std::string fromModulus(const Bytes& modulus);

    // The RSA modulus of a DER X.509 certificate (big-endian, no leading zero bytes). False for
    // bytes that are no certificate and for a key of another kind.
    static bool certificateModulus(const Bytes& der, Bytes* modulus);

    // The modulus without its leading zero bytes, as two encodings of one number compare equal.
    static Bytes stripped(const Bytes& modulus);
};
