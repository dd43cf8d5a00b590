/*
 * Builds malformed keys and certificates with OpenSSL. rsa makes a public-only RSA key from a
 * random odd modulus and an exponent of the chosen kind. withSignatureOf replaces a certificate's
 * signature with random bytes and re-encodes it. Any OpenSSL failure gives an empty result.
 */
#include "tests/support/HostileKeys.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

namespace KeysteadTest {

EvpPkeyPtr HostileKeys::rsa(int modulusBits, Exponent exponent)
{
    const BignumPtr modulus(BN_new());
    const BignumPtr power(BN_new());
    // TOP_ONE sets the highest bit, so the modulus has exactly modulusBits bits, and BOTTOM_ODD
    // makes it odd; its factors are never checked.
    if (!modulus || !power || BN_rand(modulus.get(), modulusBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD) != 1) {
        return {};
    }
    bool made = false;
    switch (exponent) {
    case Exponent::Usual:
        made = BN_set_word(power.get(), 65537) == 1;
        break;
    case Exponent::Bits32:
        made = BN_set_word(power.get(), 0xffffffffUL) == 1;
        break;
    case Exponent::Bits64:
        // Gives 2^64 - 1: bit 64 is set on zero and then one is subtracted, which leaves
        // sixty-four one bits.
        made = BN_set_word(power.get(), 0) == 1 && BN_set_bit(power.get(), 64) == 1 &&
               BN_sub_word(power.get(), 1) == 1;
        break;
    case Exponent::ModulusLessTwo:
        // The exponent is the modulus minus two; for example, a modulus of 1001 gives an exponent
        // of 999.
        made = BN_copy(power.get(), modulus.get()) != nullptr && BN_sub_word(power.get(), 2) == 1;
        break;
    }
    const OsslParamBldPtr builder(OSSL_PARAM_BLD_new());
    if (!made || !builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, power.get()) != 1) {
        return {};
    }
    const OsslParamPtr parameters(OSSL_PARAM_BLD_to_param(builder.get()));
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!parameters || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, parameters.get()) != 1) {
        return {};
    }
    return EvpPkeyPtr(key);
}

QByteArray HostileKeys::withSignatureOf(const QByteArray& der, int bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(der.constData());
    const X509Ptr certificate(d2i_X509(nullptr, &data, der.size()));
    QByteArray value(bytes, '\0');
    auto* raw = reinterpret_cast<unsigned char*>(value.data());
    if (!certificate || bytes < 1 || RAND_bytes(raw, bytes) != 1) {
        return {};
    }
    raw[0] &= 0x7f;
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, certificate.get());
    // The bit string is changed in place through the certificate's own pointer, so the encoding
    // below carries the new signature.
    if (ASN1_BIT_STRING_set(const_cast<ASN1_BIT_STRING*>(signature), raw, bytes) != 1) {
        return {};
    }
    // The first i2d_X509 call, with a null pointer, only measures the length; the second writes
    // the encoding into the buffer.
    QByteArray out(i2d_X509(certificate.get(), nullptr), '\0');
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    i2d_X509(certificate.get(), &at);
    return out;
}

} // namespace KeysteadTest
