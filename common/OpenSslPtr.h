/*
 * One deleter type frees every OpenSSL object the program holds. Its call operator is overloaded
 * per pointer type, so each std::unique_ptr alias below picks the matching free function by
 * overload resolution, and a new type needs both an overload and an alias. The deleter holds no
 * state, so all aliases share the one type. unique_ptr calls it only for a non-null pointer, so no
 * overload ever meets null.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

// Owners for the OpenSSL objects the program creates. Every OpenSSL allocation is handed to one of
// these at once, so early returns cannot leak.

struct OpenSslDeleter
{
    // Frees this BIO and every BIO chained after it, so a filter chain is held by its head alone;
    // a BIO pushed onto the chain must not also have an owner of its own.
    void operator()(BIO* p) const { BIO_free_all(p); }
    // Zeroes the number's digits before freeing, as private key components need; BN_free would
    // leave them in the freed memory.
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
    // Drops one reference: a key that another owner took a reference to lives on.
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
    // For an array made by OSSL_PARAM_BLD_to_param, which is freed in one piece with its values.
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
    void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
    // Drops one reference, as X509_up_ref adds one: a certificate also held by a store or a stack
    // stays alive.
    void operator()(X509* p) const { X509_free(p); }
    void operator()(X509_REQ* p) const { X509_REQ_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    // Frees each extension, then the stack: every element pushed on belongs to the stack, and one
    // still owned elsewhere would be freed twice. The STACK_OF types are distinct, so each stack
    // gets its own overload.
    void operator()(STACK_OF(X509_EXTENSION) * p) const { sk_X509_EXTENSION_pop_free(p, X509_EXTENSION_free); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
    void operator()(PKCS12* p) const { PKCS12_free(p); }
    void operator()(PKCS7* p) const { PKCS7_free(p); }
    void operator()(STACK_OF(PKCS7) * p) const { sk_PKCS7_pop_free(p, PKCS7_free); }
    void operator()(STACK_OF(PKCS12_SAFEBAG) * p) const { sk_PKCS12_SAFEBAG_pop_free(p, PKCS12_SAFEBAG_free); }
    // Frees the key material cleared (OpenSSL wipes the key octets of a PKCS#8 structure it frees).
    void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
    // Each certificate loses the one reference the stack held; one pushed after X509_up_ref
    // outlives the stack.
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
    // ASN1_INTEGER, ASN1_BIT_STRING and the other string types are all ASN1_STRING.
    void operator()(ASN1_STRING* p) const { ASN1_STRING_free(p); }
    void operator()(AUTHORITY_INFO_ACCESS* p) const { AUTHORITY_INFO_ACCESS_free(p); }
    void operator()(EXTENDED_KEY_USAGE* p) const { EXTENDED_KEY_USAGE_free(p); }
    void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
    void operator()(GENERAL_NAME* p) const { GENERAL_NAME_free(p); }
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
    void operator()(ASN1_TYPE* p) const { ASN1_TYPE_free(p); }
    void operator()(STACK_OF(ASN1_TYPE) * p) const { sk_ASN1_TYPE_pop_free(p, ASN1_TYPE_free); }
    void operator()(AUTHORITY_KEYID* p) const { AUTHORITY_KEYID_free(p); }
};

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter>;
using BignumPtr = std::unique_ptr<BIGNUM, OpenSslDeleter>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter>;
using EvpCipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter>;
using OsslParamPtr = std::unique_ptr<OSSL_PARAM, OpenSslDeleter>;
using OsslParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, OpenSslDeleter>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter>;
using X509ReqPtr = std::unique_ptr<X509_REQ, OpenSslDeleter>;
using X509ExtensionPtr = std::unique_ptr<X509_EXTENSION, OpenSslDeleter>;
using X509ExtensionStackPtr = std::unique_ptr<STACK_OF(X509_EXTENSION), OpenSslDeleter>;
using X509StorePtr = std::unique_ptr<X509_STORE, OpenSslDeleter>;
using X509StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, OpenSslDeleter>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslDeleter>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, OpenSslDeleter>;
using Pkcs7StackPtr = std::unique_ptr<STACK_OF(PKCS7), OpenSslDeleter>;
using SafeBagStackPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), OpenSslDeleter>;
using Pkcs8KeyInfoPtr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, OpenSslDeleter>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), OpenSslDeleter>;
using Asn1IntegerPtr = std::unique_ptr<ASN1_INTEGER, OpenSslDeleter>;
using AuthorityInfoAccessPtr = std::unique_ptr<AUTHORITY_INFO_ACCESS, OpenSslDeleter>;
using ExtendedKeyUsagePtr = std::unique_ptr<EXTENDED_KEY_USAGE, OpenSslDeleter>;
using Asn1BitStringPtr = std::unique_ptr<ASN1_BIT_STRING, OpenSslDeleter>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, OpenSslDeleter>;
using GeneralNamePtr = std::unique_ptr<GENERAL_NAME, OpenSslDeleter>;
using CmsContentInfoPtr = std::unique_ptr<CMS_ContentInfo, OpenSslDeleter>;
using Asn1TypePtr = std::unique_ptr<ASN1_TYPE, OpenSslDeleter>;
using Asn1SequencePtr = std::unique_ptr<STACK_OF(ASN1_TYPE), OpenSslDeleter>;
using AuthorityKeyIdPtr = std::unique_ptr<AUTHORITY_KEYID, OpenSslDeleter>;
