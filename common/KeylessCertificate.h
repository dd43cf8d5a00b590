#pragma once

#include "common/OpenSslPtr.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/provider.h>

// Certificates read without their public keys. OpenSSL 3 decodes a certificate's public key
// through its provider decoders as it reads the certificate, setting up a decoder context each
// time: many times the cost of the rest of the certificate, and nearly all the cost of listing a
// store of thousands. A certificate read in a library context without providers has everything
// else exactly as d2i_X509 reads it (names, dates, serial, extensions, its DER encoding), but no
// public key (X509_get0_pubkey gives null) and it can neither verify nor be verified: withKey()
// gives the same certificate in full for that.
class KeylessCertificate
{
public:
    // A new certificate for OpenSSL's readers that read into one (d2i_X509, d2i_X509_bio,
    // PEM_read_bio_X509); null when keyless reading cannot be had, and the reader reads in full.
    // A reader that fails frees it, except when it found no input at all.
    static X509* newCertificate()
    {
        return context() != nullptr ? X509_new_ex(context(), nullptr) : nullptr;
    }

    // As d2i_X509(nullptr, in, length) without the key.
    static X509Ptr fromDer(const unsigned char** in, long length)
    {
        X509* into = newCertificate();
        X509* read = d2i_X509(&into, in, length);
        if (read == nullptr) {
            X509_free(into);
            ERR_clear_error();
        }
        return X509Ptr(read);
    }

    // The certificate read in full, public key and all, from the encoding it was read from (the
    // bytes its holder keeps): exactly d2i_X509's read, without encoding the certificate again
    // first. The key cannot be added to the keyless certificate itself: a signature is checked in
    // the library context of the certificate it covers, and the keyless one has no providers.
    // Null when the bytes hold no certificate.
    static X509Ptr withKey(const unsigned char* der, long length)
    {
        const unsigned char* in = der;
        X509Ptr full(der != nullptr && length > 0 ? d2i_X509(nullptr, &in, length) : nullptr);
        ERR_clear_error();
        return full;
    }

private:
    // Made once for the whole program and never freed: every certificate read in it refers to it.
    // The "null" provider keeps OpenSSL from loading the default one into it on first use.
    static OSSL_LIB_CTX* context()
    {
        static OSSL_LIB_CTX* const made = [] {
            OSSL_LIB_CTX* candidate = OSSL_LIB_CTX_new();
            if (candidate != nullptr && OSSL_PROVIDER_load(candidate, "null") == nullptr) {
                OSSL_LIB_CTX_free(candidate);
                candidate = nullptr;
            }
            ERR_clear_error();
            return candidate;
        }();
        return made;
    }
};
