#pragma once

#include "crypto/CertificateFormat.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

struct X509AC;
struct OcspStoreSettings;
struct OcspCheckRequest;

// Static helpers between OpenSSL and the Qt value types: library start-up, conversions of OpenSSL
// values into texts and bytes, and copies of OpenSSL objects by a DER round trip. None of the
// conversions reports an error: a null input gives an empty result.
// The OCSP client (store settings, connection and the status query) is in QOpenSSLOcsp.cpp.
class QOpenSSL
{
public:
    // Start-up: must be the process's first OpenSSL call (only the first initialisation decides
    // whether the configuration file is read, and OpenSSL takes the functions that clear the memory
    // it frees only before it has allocated any).
    static int initialize();
    static void printInformation();

    static QDateTime ASNGetDateTime(const ASN1_TIME* time);
    static QString ASNGetStringItem(const X509_NAME* name, int nid);
    static QStringList ASNGetStringItems(const X509_NAME* name, int nid);
    static int ASNGetStrings(const X509_NAME* name, QStringList& codes, QStringList& texts);

    static QByteArray ASNIntegerToBuffer(const ASN1_INTEGER* value);
    static QByteArray ASNIntegerToASNBuffer(const ASN1_INTEGER* value);
    static QByteArray ASNOctect_stringToASNBuffer(const ASN1_OCTET_STRING* value);
    static QByteArray ASNOBJECT_stringToASNBuffer(const ASN1_OBJECT* object);
    static QByteArray BNToBuffer(const BIGNUM* number);
    static QByteArray X509NameToASNBuffer(const X509_NAME* name);
    static QByteArray X509ToBuffer(X509* certificate, int format);
    static QByteArray X509ACToBuffer(X509AC* certificate, int format);

    // New objects owned by the caller; null when the round trip fails.
    static X509* copyX509(X509* certificate);
    static EVP_PKEY* copyPKey(EVP_PKEY* key);
    static PKCS12* copyPKCS12(PKCS12* p12);

    static int get_GeneralName(const GENERAL_NAME* name, QStringList& codes, QStringList& texts);
    static int get_GeneralNames(const GENERAL_NAMES* names, QStringList& codes, QStringList& texts);

    // OCSP client. The check blocks its thread for the exchange, at most the settings' time-out
    // for connecting and again for sending and reading.
    static void spc_init_x509store(OcspStoreSettings& settings);
    // An open connection (TLS when `tls` is set) or null; `ctx` is always set to null.
    static BIO* spc_connect(const char* host, int port, int tls, OcspStoreSettings* settings, SSL_CTX** ctx);
    // An OcspResult; `kind` is an OcspRequestKind.
    static std::uint32_t spc_verify_via_ocsp(OcspCheckRequest* request, int kind);

private:
    static QString asn1StringToText(const ASN1_STRING* value);
};
