/*
 * Gives each OpenSSL object type used by the store layer a unique_ptr alias whose deleter calls
 * that type's own free function, so an object is released once when its owner goes out of scope.
 * One deleter struct overloads operator() per type, and each alias picks its overload by pointer
 * type.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>

// Owners for the OpenSSL objects of the store layer.
namespace wincrypt_compat {

struct OsslDeleter
{
    // BIO_free_all frees the whole chain pushed onto this BIO, not only the first.
    void operator()(BIO* p) const { BIO_free_all(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    void operator()(PKCS12* p) const { PKCS12_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    // Frees every certificate in the stack and then the stack, so the owner owns the certificates
    // too.
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};

using BioPtr = std::unique_ptr<BIO, OsslDeleter>;
using BignumPtr = std::unique_ptr<BIGNUM, OsslDeleter>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, OsslDeleter>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, OsslDeleter>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OsslDeleter>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, OsslDeleter>;
using ParamBuildPtr = std::unique_ptr<OSSL_PARAM_BLD, OsslDeleter>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OsslDeleter>;
using X509Ptr = std::unique_ptr<X509, OsslDeleter>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), OsslDeleter>;

} // namespace wincrypt_compat
