#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

// The demo token's RSA key (SoftHsmFixture's "Demo Token", key id 01), used through SoftHSM2's
// PKCS#11 module directly: logged in for the lifetime of the object. Only valid while a
// SoftHsmFixture lives.
class TokenSigner
{
public:
    TokenSigner();
    ~TokenSigner();
    TokenSigner(const TokenSigner&) = delete;
    TokenSigner& operator=(const TokenSigner&) = delete;

    // Empty when the token could be used; otherwise why not.
    const std::string& error() const { return error_; }

    // CKA_MODULUS and CKA_PUBLIC_EXPONENT of the key pair's public key, as the token gives them.
    std::string modulus() const;
    std::string publicExponent() const;
    // C_Sign with the mechanism (CKM_SHA1_RSA_PKCS, CKM_SHA256_RSA_PKCS); empty on failure.
    std::string sign(CK_MECHANISM_TYPE mechanism, const std::string& data) const;

private:
    CK_OBJECT_HANDLE findObject(CK_OBJECT_CLASS objectClass) const;
    std::string attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;

    void* library_ = nullptr;
    CK_FUNCTION_LIST_PTR functions_ = nullptr;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
    bool initialized_ = false;
    std::string error_;
};
