#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

// Incremental message digest over an OpenSSL EVP digest. After Final the same object can start a
// new digest. Failures throw OSSLException.
class OSSLHash
{
public:
    OSSLHash(const EVP_MD* digest, const std::string& data);
    OSSLHash(const OSSLHash&) = delete;
    OSSLHash& operator=(const OSSLHash&) = delete;
    ~OSSLHash();

    void Update(const std::string& data);
    // The digest octets (20 for SHA-1 up to 64 for SHA-512).
    std::string Final();

private:
    struct ContextFree
    {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };

    std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
    const EVP_MD* digest_;
    bool started_;
};
