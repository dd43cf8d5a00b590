/*
 * Wraps one EVP digest context that is created on first use and reused. Update starts a digest
 * when none is in progress, then feeds it data; Final ends it and returns the raw digest octets as
 * a string.
 */
#include "crypto/asn1/OSSLHash.h"

#include "crypto/asn1/OSSLException.h"

// The digest starts at once, so a failing initialisation throws from the constructor even for
// empty data.
OSSLHash::OSSLHash(const EVP_MD* digest, const std::string& data) : digest_(digest), started_(false)
{
    Update(data);
}

OSSLHash::~OSSLHash() = default;

void OSSLHash::Update(const std::string& data)
{
    if (!started_) {
        // The context is allocated once and reinitialised for each new digest.
        if (!context_)
            context_.reset(EVP_MD_CTX_new());
        if (!context_ || EVP_DigestInit_ex(context_.get(), digest_, nullptr) != 1)
            throw OSSLException("OSSLHash::Update() : EVP_DigestInit_ex() failed", true, "");
        started_ = true;
    }
    // Empty data only starts the digest.
    if (data.empty())
        return;
    if (EVP_DigestUpdate(context_.get(), data.data(), data.size()) != 1)
        throw OSSLException("OSSLHash::Update() : EVP_DigestUpdate() failed", true, "");
}

std::string OSSLHash::Final()
{
    if (!started_)
        throw OSSLException("OSSLHash::Final() : Not initialised", true, "");
    // Whatever the outcome, the next Update starts a new digest.
    started_ = false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1)
        throw OSSLException("OSSLHash::Final() : EVP_DigestFinal() failed", true, "");
    return std::string(reinterpret_cast<const char*>(digest), length);
}
