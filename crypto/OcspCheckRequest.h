#pragma once

#include "crypto/OcspStoreSettings.h"

#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/x509.h>

#include <QByteArray>

#include <cstdint>

struct X509AC;

// One OCSP status query, filled by the caller for a single check. The certificates and keys are
// borrowed from their owners and must outlive the check; the URL and the store settings belong to
// the request.
struct OcspCheckRequest
{
    QByteArray url;                         // the responder's address
    X509* certificate = nullptr;            // kind 1: the certificate to check
    X509AC* attributeCertificate = nullptr; // kind 2: the attribute certificate to check
    X509* issuer = nullptr;                 // the CA that issued what is checked
    OcspStoreSettings store;
    X509* signerCertificate = nullptr; // signs the request when both signer fields are set
    EVP_PKEY* signerKey = nullptr;
};

// The `kind` argument of QOpenSSL::spc_verify_via_ocsp.
enum OcspRequestKind : int
{
    OcspCheckCertificate = 1,
    OcspCheckAttributeCertificate = 2,
};

// Adds to `sent` the query about the certificate of `request`: its issuer's name and key hashes and
// its serial number, as the status is then looked up in the answer. False when the request names
// no certificate of that kind.
bool addOcspStatusQuery(OCSP_REQUEST* sent, const OcspCheckRequest& request, int kind);

// What a responder's answer to `sent` says about the certificate of `request` (an OcspResult): its
// response status, nonce, signature, the status of that certificate and whether it is current.
std::uint32_t evaluateOcspResponse(OCSP_RESPONSE* response, OCSP_REQUEST* sent, const OcspCheckRequest& request,
                                   int kind);
