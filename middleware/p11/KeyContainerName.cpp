/*
 * Derives a key container name from an RSA modulus and reads that modulus out of a DER
 * certificate, so a key pair and its certificates can be matched by the number alone.
 * certificateModulus parses the certificate with OpenSSL and fills the big-endian modulus.
 * fromModulus strips leading zero bytes through stripped, hashes the rest with SHA-256, and
 * formats the first 16 digest bytes as a braced GUID. The small deleters let unique_ptr free the
 * OpenSSL objects on every early return.
 */
#include "middleware/p11/KeyContainerName.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

namespace {

struct X509Free
{
    void operator()(X509* p) const { X509_free(p); }
};
struct BnFree
{
    void operator()(BIGNUM* p) const { BN_free(p); }
};

} // namespace

KeyContainerName::Bytes KeyContainerName::stripped(const Bytes& modulus)
{
    size_t first = 0;
    // For {0x00, 0x00, 0xC5, 0x01} the loop stops at first = 2 and the result is {0xC5, 0x01}; an
    // empty or all-zero modulus gives an empty vector.
    while (first < modulus.size() && modulus[first] == 0) {
        ++first;
    }
    return Bytes(modulus.begin() + static_cast<std::ptrdiff_t>(first), modulus.end());
}

std::string KeyContainerName::fromModulus(const Bytes& modulus)
{
    const Bytes number = stripped(modulus);
    if (number.empty()) {
        return std::string();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The format below reads digest[0] to digest[15], so a digest shorter than 16 bytes is
    // refused; SHA-256 gives 32.
    if (EVP_Digest(number.data(), number.size(), digest, &length, EVP_sha256(), nullptr) != 1 ||
        length < 16) {
        return std::string();
    }
    // 38 characters plus the NUL fit in 40: 32 hex digits, four dashes and two braces.
    char name[40];
    std::snprintf(name, sizeof(name),
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", digest[0],
                  digest[1], digest[2], digest[3], digest[4], digest[5], digest[6], digest[7], digest[8],
                  digest[9], digest[10], digest[11], digest[12], digest[13], digest[14], digest[15]);
    return name;
}

bool KeyContainerName::certificateModulus(const Bytes& der, Bytes* modulus)
{
    const unsigned char* p = der.data();
    const std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    if (!certificate) {
        return false;
    }
    EVP_PKEY* key = X509_get0_pubkey(certificate.get());
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        return false;
    }
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &raw) != 1) {
        return false;
    }
    const std::unique_ptr<BIGNUM, BnFree> n(raw);
    modulus->assign(static_cast<size_t>(BN_num_bytes(n.get())), 0);
    BN_bn2bin(n.get(), modulus->data());
    return !modulus->empty();
}
