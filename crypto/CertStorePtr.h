/*
 * Lets each handle of the certificate-store and key-container layer be owned by a std::unique_ptr,
 * which releases it with the matching wincrypt_compat call when it goes out of scope. One deleter
 * serves every alias: overload resolution picks the release call by the pointer's type, so a new
 * handle type needs both an overload here and an alias below.
 */
#pragma once

#include "platform/certstore/CertStore.h"
#include "platform/certstore/KeyContainer.h"

#include <memory>

// Owners for the handles of the certificate-store and key-container layer.
struct CertStoreDeleter
{
    void operator()(wincrypt_compat::CertStoreState* store) const
    {
        // The force flag is passed, so closing is not held back by contexts from this store that
        // are still around.
        wincrypt_compat::CertCloseStore(store, wincrypt_compat::CERT_CLOSE_STORE_FORCE_FLAG);
    }
    // The const overloads match the aliases whose pointee is const. Without them, those pointers
    // could not bind to the non-const overloads.
    void operator()(const wincrypt_compat::CERT_CONTEXT* context) const
    {
        wincrypt_compat::CertFreeCertificateContext(context);
    }
    void operator()(const wincrypt_compat::CERT_CHAIN_CONTEXT* chain) const
    {
        wincrypt_compat::CertFreeCertificateChain(chain);
    }
    void operator()(wincrypt_compat::CryptProvider* provider) const
    {
        wincrypt_compat::CryptReleaseContext(provider, 0);
    }
    void operator()(wincrypt_compat::CryptKey* key) const { wincrypt_compat::CryptDestroyKey(key); }
    void operator()(wincrypt_compat::CryptHash* hash) const { wincrypt_compat::CryptDestroyHash(hash); }
};

using CertStorePtr = std::unique_ptr<wincrypt_compat::CertStoreState, CertStoreDeleter>;
using CertContextPtr = std::unique_ptr<const wincrypt_compat::CERT_CONTEXT, CertStoreDeleter>;
using CertChainPtr = std::unique_ptr<const wincrypt_compat::CERT_CHAIN_CONTEXT, CertStoreDeleter>;
using CryptProviderPtr = std::unique_ptr<wincrypt_compat::CryptProvider, CertStoreDeleter>;
using CryptKeyPtr = std::unique_ptr<wincrypt_compat::CryptKey, CertStoreDeleter>;
using CryptHashPtr = std::unique_ptr<wincrypt_compat::CryptHash, CertStoreDeleter>;
