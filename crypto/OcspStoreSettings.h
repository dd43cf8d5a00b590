#pragma once

#include "common/OpenSslPtr.h"
#include "crypto/OcspPtr.h"

#include <openssl/x509_vfy.h>

#include <QByteArray>

// The trust settings of one OCSP check: what the responder's signature is verified against.
// QOpenSSL::spc_init_x509store gives every field its starting value; the owner releases the lists
// and the key with the record.
struct OcspStoreSettings
{
    QByteArray caFileText; // PEM text of the trusted certificates (the issuer); null for none
    QByteArray caPath;     // folder of hashed certificate files; null for none
    QByteArray crlFile;    // PEM file of CRLs; null for none
    X509_STORE_CTX_verify_cb verifyCallback = nullptr;
    X509StackPtr certificates; // further trusted certificates
    X509CrlStackPtr crls;
    QByteArray useCertFile;
    X509StackPtr useCertificates;
    QByteArray useKeyFile;
    EvpPkeyPtr useKey;
    unsigned long flags = 0; // X509_V_FLAG_* added to the verification

    // Connecting, sending and reading together may take this long before the check gives up.
    int timeoutSeconds = DefaultTimeoutSeconds;
    static constexpr int DefaultTimeoutSeconds = 12;
};
