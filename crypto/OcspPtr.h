/*
 * Gives each OpenSSL object of an OCSP check a unique_ptr alias whose deleter calls that type's
 * own free function, picked by overload on the pointer type, so whatever holds one releases it on
 * any exit from its scope.
 */
#pragma once

#include <openssl/http.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <memory>

// Owners for the OpenSSL objects of an OCSP check, in the manner of OpenSslPtr.h.
struct OcspDeleter
{
    void operator()(OCSP_REQUEST* p) const { OCSP_REQUEST_free(p); }
    void operator()(OCSP_RESPONSE* p) const { OCSP_RESPONSE_free(p); }
    void operator()(OCSP_BASICRESP* p) const { OCSP_BASICRESP_free(p); }
    void operator()(OCSP_CERTID* p) const { OCSP_CERTID_free(p); }
    void operator()(OSSL_HTTP_REQ_CTX* p) const { OSSL_HTTP_REQ_CTX_free(p); }
    // The CRL stack is freed together with its contents: pop_free calls X509_CRL_free on each CRL
    // before the stack itself is freed.
    void operator()(STACK_OF(X509_CRL) * p) const { sk_X509_CRL_pop_free(p, X509_CRL_free); }
};

using OcspRequestPtr = std::unique_ptr<OCSP_REQUEST, OcspDeleter>;
using OcspResponsePtr = std::unique_ptr<OCSP_RESPONSE, OcspDeleter>;
using OcspBasicResponsePtr = std::unique_ptr<OCSP_BASICRESP, OcspDeleter>;
using OcspCertIdPtr = std::unique_ptr<OCSP_CERTID, OcspDeleter>;
using HttpRequestCtxPtr = std::unique_ptr<OSSL_HTTP_REQ_CTX, OcspDeleter>;
using X509CrlStackPtr = std::unique_ptr<STACK_OF(X509_CRL), OcspDeleter>;
