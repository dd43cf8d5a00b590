#pragma once

#include "common/OpenSslPtr.h"

#include <QByteArray>

#include <cstdint>

// The private key of a digital ID, handed out as its size and RSA components for writing into a
// token. The components are secrets: nothing here logs them.
class QPrivateKey
{
public:
    QPrivateKey();
    ~QPrivateKey();
    QPrivateKey(QPrivateKey&& other) noexcept;
    QPrivateKey& operator=(QPrivateKey&& other) noexcept;
    QPrivateKey(const QPrivateKey&) = delete;
    QPrivateKey& operator=(const QPrivateKey&) = delete;

    std::uint32_t destroy();
    // Keeps a copy of `key`; 0x80001019 for a null key.
    std::uint32_t open(EVP_PKEY* key);
    // Bits: the largest signature in bytes times 8; 0 without a key.
    int size() const;

    // Big-endian, no leading zero bytes; empty without a key or for a key that is not RSA.
    QByteArray privateExponent() const;
    QByteArray prime1() const;
    QByteArray prime2() const;
    QByteArray privateExponent1() const;
    QByteArray privateExponent2() const;
    QByteArray coeffecient() const;

private:
    QByteArray component(const char* name) const;

    EvpPkeyPtr key;
};
