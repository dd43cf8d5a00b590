#include "crypto/SignatureCost.h"

#include "common/OpenSslPtr.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <algorithm>

namespace {

// A public operation with a modulus of `modulusBits` and an exponent of `exponentBits` bits, `ones`
// of them set: one Montgomery squaring a bit of the exponent and one multiplication a set bit, each
// costing the square of the modulus's 64-bit words (about 1.2 ns a word product).
long modularPowerTicks(int modulusBits, int exponentBits, int ones)
{
    const long words = (modulusBits + 63) / 64;
    return std::max(1L, (words * words * (exponentBits + ones) + 1023) / 1024);
}

BignumPtr bignumParameter(EVP_PKEY* key, const char* name)
{
    BIGNUM* value = nullptr;
    return BignumPtr(EVP_PKEY_get_bn_param(key, name, &value) == 1 ? value : nullptr);
}

long rsaTicks(EVP_PKEY* key)
{
    const BignumPtr modulus = bignumParameter(key, OSSL_PKEY_PARAM_RSA_N);
    const BignumPtr exponent = bignumParameter(key, OSSL_PKEY_PARAM_RSA_E);
    if (!modulus || !exponent) {
        return -1;
    }
    const int modulusBits = BN_num_bits(modulus.get());
    const int exponentBits = BN_num_bits(exponent.get());
    if (modulusBits > SignatureCost::MaxRsaModulusBits || exponentBits > SignatureCost::MaxRsaExponentBits) {
        return -1;
    }
    int ones = 0;
    for (int bit = 0; bit < exponentBits; ++bit) {
        ones += BN_is_bit_set(exponent.get(), bit);
    }
    return modularPowerTicks(modulusBits, exponentBits, ones);
}

// P-256 has code of its own in OpenSSL; the other curves take the generic arithmetic, whose cost
// grows with the square of the field's size (P-384: about 850 ticks), three times that over a
// binary field.
long ecTicks(EVP_PKEY* key)
{
    char name[80] = {};
    size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &length) != 1) {
        return -1;
    }
    int nid = OBJ_sn2nid(name);
    if (nid == NID_undef) {
        nid = EC_curve_nist2nid(name);
    }
    if (nid == NID_X9_62_prime256v1) {
        return SignatureCost::CheckTicks;
    }
    const std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(EC_GROUP_new_by_curve_name(nid), EC_GROUP_free);
    if (!group) {
        return -1;
    }
    const long degree = EC_GROUP_get_degree(group.get());
    const long prime = std::max(1L, (850 * degree * degree + 384L * 384 - 1) / (384L * 384));
    return EC_GROUP_get_field_type(group.get()) == NID_X9_62_characteristic_two_field ? 3 * prime : prime;
}

// Two exponentiations with exponents of the size of q.
long dsaTicks(EVP_PKEY* key)
{
    const BignumPtr q = bignumParameter(key, OSSL_PKEY_PARAM_FFC_Q);
    if (!q) {
        return -1;
    }
    const int qBits = BN_num_bits(q.get());
    return 2 * modularPowerTicks(EVP_PKEY_get_bits(key), qBits, 0);
}

} // namespace

long SignatureCost::ofKey(EVP_PKEY* key)
{
    long ticks = -1;
    if (key == nullptr) {
        return ticks;
    }
    if (EVP_PKEY_is_a(key, "RSA") || EVP_PKEY_is_a(key, "RSA-PSS")) {
        ticks = rsaTicks(key);
    } else if (EVP_PKEY_is_a(key, "EC") || EVP_PKEY_is_a(key, "SM2")) {
        ticks = ecTicks(key);
    } else if (EVP_PKEY_is_a(key, "ED25519")) {
        ticks = 100;
    } else if (EVP_PKEY_is_a(key, "ED448")) {
        ticks = 240;
    } else if (EVP_PKEY_is_a(key, "DSA")) {
        ticks = dsaTicks(key);
    }
    ERR_clear_error();
    return ticks;
}
