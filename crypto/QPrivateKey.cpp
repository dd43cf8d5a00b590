/*
 * Holds its own copy of an EVP_PKEY and hands out the key's size in bits and its RSA components as
 * big-endian bytes. open() first releases any key already held, and each component accessor
 * returns an empty value unless an RSA key is held.
 */
#include "crypto/QPrivateKey.h"

#include "crypto/QOpenSSL.h"
#include "foundation/AppResult.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"

#include <openssl/core_names.h>
#include <openssl/err.h>

namespace {

constexpr int Category = ModeExpert;

} // namespace

QPrivateKey::QPrivateKey() = default;
QPrivateKey::~QPrivateKey() = default;
QPrivateKey::QPrivateKey(QPrivateKey&& other) noexcept = default;
QPrivateKey& QPrivateKey::operator=(QPrivateKey&& other) noexcept = default;

std::uint32_t QPrivateKey::destroy()
{
    TRACE_SCOPE(Category);
    key.reset();
    scope.result = 0;
    return 0;
}

std::uint32_t QPrivateKey::open(EVP_PKEY* source)
{
    TRACE_SCOPE(Category);
    // Because the old key goes first, a failed open leaves the object empty rather than holding
    // the previous key.
    destroy();
    if (source == nullptr) {
        scope.result = static_cast<int>(NothingToProcess);
        return NothingToProcess;
    }
    key.reset(QOpenSSL::copyPKey(source));
    const std::uint32_t result = key ? 0 : static_cast<std::uint32_t>(OpenSslFailure);
    scope.result = static_cast<int>(result);
    return result;
}

int QPrivateKey::size() const
{
    TRACE_SCOPE(Category);
    // Example: a 2048-bit RSA key has a 256-byte maximum signature, which gives 2048.
    return key ? EVP_PKEY_get_size(key.get()) * 8 : 0;
}

QByteArray QPrivateKey::component(const char* name) const
{
    if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) {
        return {};
    }
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), name, &raw) != 1) {
        // A key without this component must not leave an error queued for later OpenSSL calls to
        // find.
        ERR_clear_error();
        return {};
    }
    const BignumPtr value(raw); // cleared when freed
    return QOpenSSL::BNToBuffer(value.get());
}

QByteArray QPrivateKey::privateExponent() const
{
    TRACE_SCOPE(Category);
    return component(OSSL_PKEY_PARAM_RSA_D);
}

QByteArray QPrivateKey::prime1() const
{
    TRACE_SCOPE(Category);
    return component(OSSL_PKEY_PARAM_RSA_FACTOR1);
}

QByteArray QPrivateKey::prime2() const
{
    TRACE_SCOPE(Category);
    return component(OSSL_PKEY_PARAM_RSA_FACTOR2);
}

QByteArray QPrivateKey::privateExponent1() const
{
    TRACE_SCOPE(Category);
    return component(OSSL_PKEY_PARAM_RSA_EXPONENT1);
}

QByteArray QPrivateKey::privateExponent2() const
{
    TRACE_SCOPE(Category);
    return component(OSSL_PKEY_PARAM_RSA_EXPONENT2);
}

QByteArray QPrivateKey::coeffecient() const
{
    TRACE_SCOPE(Category);
    return component(OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
}
