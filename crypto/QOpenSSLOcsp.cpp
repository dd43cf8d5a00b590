/*
 * Checks the revocation status of a certificate or attribute certificate with an OCSP responder
 * over HTTP or HTTPS. spc_verify_via_ocsp runs verifyViaOcsp, which parses the responder URL and
 * builds a request holding one certificate ID and a nonce, signed when the request carries a
 * signer. It then connects through spc_connect, sends the request in exchange and passes the
 * answer to evaluateOcspResponse and checkBasicResponse. Sockets are non-blocking, so
 * finishConnect and exchange poll with BIO_wait until a deadline taken from the store settings'
 * timeout. The responder's signature is checked against a trust store built from the request's
 * OcspStoreSettings, which spc_init_x509store resets.
 */
#include "crypto/QOpenSSL.h"

#include "common/OpenSslPtr.h"
#include "crypto/OcspCheckRequest.h"
#include "crypto/OcspPtr.h"
#include "crypto/OcspResult.h"
#include "crypto/X509AC.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"

#include <openssl/err.h>
#include <openssl/http.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace {

// Lets a unique_ptr free an SSL_CTX; SSL objects made from the context hold their own reference to
// it, so the pointer may be released while they live.
struct SslCtxDeleter
{
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxDeleter>;

// Frees strings that OpenSSL allocated, such as the host, port and path returned by
// OSSL_HTTP_parse_url.
struct OpenSslTextDeleter
{
    void operator()(char* p) const { OPENSSL_free(p); }
};
using OpenSslText = std::unique_ptr<char, OpenSslTextDeleter>;

// Between two looks at a socket that is not ready yet.
constexpr unsigned PollMilliseconds = 100;
// thisUpdate may lie this far ahead of our clock, and nextUpdate this far behind it.
constexpr long ValiditySlackSeconds = 300;

// Reads the earliest queued OpenSSL error without removing it, so the queue is unchanged for later
// callers; empty when nothing is queued, and cut to 255 characters.
QString oldestErrorText()
{
    const unsigned long code = ERR_peek_error();
    if (code == 0) {
        return {};
    }
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

bool isIpAddress(const char* host)
{
    // a2i_IPADDRESS queues an error for every host name it is given.
    ERR_set_mark();
    const bool isAddress = std::unique_ptr<ASN1_OCTET_STRING, OpenSslDeleter>(a2i_IPADDRESS(host)) != nullptr;
    ERR_pop_to_mark();
    return isAddress;
}

// Bounded by the deadline: a responder that accepts and then stays silent must not hold
// the (GUI) thread for good.
bool finishConnect(BIO* bio, time_t deadline)
{
    // On a TLS chain BIO_do_connect also drives the handshake, so this one loop covers both; a
    // retryable state waits for the socket, and a passed deadline or an error returns false.
    for (;;) {
        if (BIO_do_connect(bio) > 0) {
            return true;
        }
        if (!BIO_should_retry(bio)) {
            return false;
        }
        if (BIO_wait(bio, deadline, PollMilliseconds) <= 0) {
            return false;
        }
    }
}

// TLS over the connection, trusting the system's CA certificates and checking that the server's
// certificate names `host`.
BIO* tlsOver(BIO* connection, const char* host)
{
    SslCtxPtr context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_set_default_verify_paths(context.get()) != 1) {
        return nullptr;
    }
    // Without SSL_VERIFY_PEER the handshake would accept any certificate; the default verify paths
    // loaded above are what the peer's chain must lead to.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    BioPtr tls(BIO_new_ssl(context.get(), 1));
    SSL* ssl = nullptr;
    if (!tls || BIO_get_ssl(tls.get(), &ssl) != 1 || ssl == nullptr) {
        return nullptr;
    }
    X509_VERIFY_PARAM* parameters = SSL_get0_param(ssl);
    // An address literal gets an IP check and no SNI, since SNI carries only host names; a host
    // name gets both SNI and a name check.
    if (isIpAddress(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(parameters, host) != 1) {
            return nullptr;
        }
    } else if (SSL_set_tlsext_host_name(ssl, host) != 1 || SSL_set1_host(ssl, host) != 1) {
        return nullptr;
    }
    // From here the TLS BIO owns `connection`; on any earlier return the caller still owns it.
    BIO_push(tls.get(), connection);
    return tls.release();
}

// Collects what the responder's signature is checked against: certificates and CRLs from PEM text,
// a CA directory, a CRL file, and the certificates and CRLs held in stacks. A null QByteArray
// skips its source.
X509StorePtr buildTrustStore(const OcspStoreSettings& settings)
{
    X509StorePtr store(X509_STORE_new());
    if (!store) {
        return nullptr;
    }
    if (!settings.caFileText.isNull()) {
        BioPtr text(BIO_new_mem_buf(settings.caFileText.constData(), settings.caFileText.size()));
        // Text that does not parse leaves `items` null; sk_X509_INFO_num then gives -1, so the
        // loop runs zero times and pop_free does nothing.
        STACK_OF(X509_INFO)* items =
            text ? PEM_X509_INFO_read_bio(text.get(), nullptr, nullptr, nullptr) : nullptr;
        for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
            const X509_INFO* item = sk_X509_INFO_value(items, i);
            if (item->x509 != nullptr) {
                X509_STORE_add_cert(store.get(), item->x509);
            }
            if (item->crl != nullptr) {
                X509_STORE_add_crl(store.get(), item->crl);
            }
        }
        sk_X509_INFO_pop_free(items, X509_INFO_free);
    }
    if (!settings.caPath.isNull()) {
        X509_STORE_load_path(store.get(), settings.caPath.constData());
    }
    if (!settings.crlFile.isNull()) {
        X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_file());
        if (lookup != nullptr) {
            X509_load_crl_file(lookup, settings.crlFile.constData(), X509_FILETYPE_PEM);
        }
    }
    for (int i = 0; i < sk_X509_num(settings.certificates.get()); ++i) {
        X509_STORE_add_cert(store.get(), sk_X509_value(settings.certificates.get(), i));
    }
    for (int i = 0; i < sk_X509_CRL_num(settings.crls.get()); ++i) {
        X509_STORE_add_crl(store.get(), sk_X509_CRL_value(settings.crls.get(), i));
    }
    if (settings.verifyCallback != nullptr) {
        X509_STORE_set_verify_cb(store.get(), settings.verifyCallback);
    }
    // The issuer is the anchor of the responder's trust although it is not self-signed: the
    // responder is the issuer itself or a certificate the issuer delegated.
    X509_STORE_set_flags(store.get(), settings.flags | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

// Builds a SHA-1 CertID. For a certificate it uses the issuer's name and key and the certificate's
// serial; for an attribute certificate it uses the issuer name and serial the attribute
// certificate carries, with the key of `request.issuer`. Null without an issuer, without a
// certificate, or for any other kind.
OCSP_CERTID* makeCertificateId(const OcspCheckRequest& request, int kind)
{
    if (request.issuer == nullptr) {
        return nullptr;
    }
    if (kind == OcspCheckCertificate) {
        return request.certificate == nullptr
                   ? nullptr
                   : OCSP_cert_to_id(EVP_sha1(), request.certificate, request.issuer);
    }
    if (kind == OcspCheckAttributeCertificate) {
        const X509_NAME* issuerName = X509AC_get0_issuerName(request.attributeCertificate);
        const ASN1_INTEGER* serial = X509AC_get0_serial(request.attributeCertificate);
        if (issuerName == nullptr || serial == nullptr) {
            return nullptr;
        }
        return OCSP_cert_id_new(EVP_sha1(), issuerName, X509_get0_pubkey_bitstr(request.issuer), serial);
    }
    return nullptr;
}

// Maps each non-successful responder status to a result; any value not listed gives
// OcspUnknownError.
std::uint32_t responderStatusResult(int status)
{
    switch (status) {
    case OCSP_RESPONSE_STATUS_MALFORMEDREQUEST:
        return OcspMalformedRequest;
    case OCSP_RESPONSE_STATUS_INTERNALERROR:
        return OcspInternalError;
    case OCSP_RESPONSE_STATUS_TRYLATER:
        return OcspTryLater;
    case OCSP_RESPONSE_STATUS_SIGREQUIRED:
        return OcspSignatureRequired;
    case OCSP_RESPONSE_STATUS_UNAUTHORIZED:
        return OcspUnauthorized;
    default:
        return OcspUnknownError;
    }
}

// Sends the request as "POST <path> HTTP/1.0" and reads the DER answer; null when nothing usable
// came back before the deadline.
OCSP_RESPONSE* exchange(BIO* connection, const char* path, OCSP_REQUEST* request, time_t deadline)
{
    // Each nbio_d2i call moves the send and the read forward: 1 gives the decoded response, 0 a
    // failure, and -1 means the socket would block.
    HttpRequestCtxPtr http(OCSP_sendreq_new(connection, path, request, 0));
    if (!http) {
        return nullptr;
    }
    OCSP_RESPONSE* response = nullptr;
    for (;;) {
        const int state = OSSL_HTTP_REQ_CTX_nbio_d2i(http.get(), reinterpret_cast<ASN1_VALUE**>(&response),
                                                     ASN1_ITEM_rptr(OCSP_RESPONSE));
        if (state != -1) {
            return state == 1 ? response : nullptr;
        }
        // BIO_wait gives 0 once the deadline has passed and -1 on error; both end the exchange
        // with null.
        if (BIO_wait(connection, deadline, PollMilliseconds) <= 0) {
            return nullptr;
        }
    }
}

// The checks after the responder said "successful".
std::uint32_t checkBasicResponse(OCSP_RESPONSE* response, OCSP_REQUEST* ocspRequest, OCSP_CERTID* id,
                                 const OcspCheckRequest& request)
{
    OcspBasicResponsePtr basic(OCSP_response_get1_basic(response));
    if (!basic) {
        LOG_DEBUG << "The OCSP response holds no basic response.";
        return OcspInvalidResponse;
    }
    // 1 equal, 2 no nonce on either side, 3 a nonce only in the response.
    const int nonce = OCSP_check_nonce(ocspRequest, basic.get());
    // A result of 0 means the nonces differ, and -1 means the request carried a nonce that the
    // response lacks; both reject the answer.
    if (nonce <= 0) {
        LOG_DEBUG << "The OCSP response nonce does not match the request: " << nonce;
        return OcspInvalidResponse;
    }
    X509StorePtr store = buildTrustStore(request.store);
    X509StackPtr issuerOnly(sk_X509_new_null());
    // The issuer goes in as an extra certificate so OCSP_basic_verify can find a responder that is
    // the issuer or a certificate it delegated to; the partial-chain flag lets the chain end
    // there.
    if (!store || !issuerOnly || sk_X509_push(issuerOnly.get(), request.issuer) <= 0) {
        return OcspInvalidResponse;
    }
    // The stack borrows the issuer; release it before the owner frees the stack.
    const int verified = OCSP_basic_verify(basic.get(), issuerOnly.get(), store.get(), 0);
    sk_X509_pop(issuerOnly.get());
    if (verified <= 0) {
        LOG_DEBUG << "The OCSP response signature is not valid: " << oldestErrorText();
        return OcspInvalidResponse;
    }
    int status = -1;
    int reason = -1;
    ASN1_GENERALIZEDTIME* revoked = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    // Looks for the CertID the request carried among the response's entries; the result is 1 only
    // when one of them matches.
    if (OCSP_resp_find_status(basic.get(), id, &status, &reason, &revoked, &thisUpdate, &nextUpdate) != 1) {
        LOG_DEBUG << "The OCSP response holds no status for the certificate.";
        return OcspInvalidResponse;
    }
    // The nonce ties the answer to this request, but a responder may still hand out a status it
    // made long ago; such an answer says nothing about now.
    if (OCSP_check_validity(thisUpdate, nextUpdate, ValiditySlackSeconds, -1) != 1) {
        // An answer that fails the time check counts as no answer. With the 300-second slack, a
        // nextUpdate of 10:00 still passes at 10:04 but fails at 10:06; the -1 sets no limit on
        // how old thisUpdate may be.
        LOG_WARN << "The OCSP response is out of date.";
        return OcspNoResponse;
    }
    // A status that is neither good nor revoked gives OcspUnknownStatus.
    switch (status) {
    case V_OCSP_CERTSTATUS_GOOD:
        return OcspGood;
    case V_OCSP_CERTSTATUS_REVOKED:
        LOG_DEBUG << "Certificate revoked. Reason: " << OCSP_crl_reason_str(reason);
        return OcspRevoked;
    default:
        return OcspUnknownStatus;
    }
}

// Each failure before a response arrives has its own result code: a bad URL, no memory, an ID that
// cannot be built, a failed signature, a failed connection, or no usable answer.
std::uint32_t verifyViaOcsp(OcspCheckRequest& request, int kind)
{
    LOG_DEBUG << "OCSP URL: " << QString::fromLocal8Bit(request.url);
    // OpenSSL's parser takes an address without a scheme, even an empty one, as a host name.
    const QByteArray& url = request.url;
    if (!url.startsWith("http://") && !url.startsWith("https://")) {
        return OcspBadUrl;
    }
    int tls = 0;
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    // Fills host, port and path with strings that OpenSSL allocated and sets `tls` for https; the
    // parser gives the scheme's default port when the URL names none.
    if (OSSL_HTTP_parse_url(url.constData(), &tls, nullptr, &host, &port, nullptr, &path, nullptr, nullptr) !=
        1) {
        return OcspBadUrl;
    }
    const OpenSslText hostText(host);
    const OpenSslText portText(port);
    const OpenSslText pathText(path);
    bool portValid = false;
    // A null or non-decimal port fails the conversion: "8080" gives 8080, while an empty port
    // gives invalid and so OcspBadUrl.
    const int portNumber = QByteArray(port).toInt(&portValid, 10);
    if (!portValid || host == nullptr || *host == '\0') {
        return OcspBadUrl;
    }

    OcspRequestPtr ocspRequest(OCSP_REQUEST_new());
    if (!ocspRequest) {
        return OcspOutOfMemory;
    }
    // The query and the nonce must be in place before signing, so that the signature covers both.
    if (!addOcspStatusQuery(ocspRequest.get(), request, kind)) {
        return OcspUnknownError;
    }
    // Adds a random nonce of OpenSSL's default length, which checkBasicResponse requires the
    // response to echo.
    if (OCSP_request_add1_nonce(ocspRequest.get(), nullptr, -1) != 1) {
        return OcspOutOfMemory;
    }
    // The request is signed only when both a signer certificate and a key are set; otherwise it
    // goes unsigned.
    if (request.signerCertificate != nullptr && request.signerKey != nullptr &&
        OCSP_request_sign(ocspRequest.get(), request.signerCertificate, request.signerKey, EVP_sha1(),
                          nullptr, 0) != 1) {
        return OcspSigningFailed;
    }

    // Connecting and exchanging share this deadline: with a 10-second timeout and a connection
    // that takes 4 seconds, the request and its answer get about 6.
    const time_t deadline = std::time(nullptr) + request.store.timeoutSeconds;
    SSL_CTX* unusedContext = nullptr;
    BioPtr connection(QOpenSSL::spc_connect(host, portNumber, tls, &request.store, &unusedContext));
    if (!connection) {
        return OcspConnectionFailed;
    }
    OcspResponsePtr response(exchange(connection.get(), path, ocspRequest.get(), deadline));
    // Logs the earliest queued error whether or not a response came; spc_verify_via_ocsp clears
    // the queue afterwards.
    const QString error = oldestErrorText();
    if (!error.isEmpty()) {
        LOG_WARN << error;
    }
    if (!response) {
        return OcspNoResponse;
    }
    return evaluateOcspResponse(response.get(), ocspRequest.get(), request, kind);
}

} // namespace

// When no ID can be built or adding it fails, returns false without changing `sent`, and the ID is
// freed here.
bool addOcspStatusQuery(OCSP_REQUEST* sent, const OcspCheckRequest& request, int kind)
{
    OcspCertIdPtr id(makeCertificateId(request, kind));
    // The request takes the id.
    if (!id || OCSP_request_add0_id(sent, id.get()) == nullptr) {
        return false;
    }
    // On success `sent` owns the ID, so the pointer gives it up to avoid freeing it twice.
    id.release();
    return true;
}

// A non-successful responder status returns its code before the response body is read.
std::uint32_t evaluateOcspResponse(OCSP_RESPONSE* response, OCSP_REQUEST* sent, const OcspCheckRequest& request,
                                   int kind)
{
    const int status = OCSP_response_status(response);
    if (status != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        return responderStatusResult(status);
    }
    // The status is looked up by the id the request carries.
    OCSP_ONEREQ* one = OCSP_request_onereq_get0(sent, 0);
    // Only the first ID is checked; a request built by addOcspStatusQuery holds exactly one.
    if (one == nullptr) {
        return OcspUnknownError;
    }
    return checkBasicResponse(response, sent, OCSP_onereq_get0_id(one), request);
}

// Null QByteArrays and empty stacks leave buildTrustStore with no source to load, and the timeout
// returns to its default.
void QOpenSSL::spc_init_x509store(OcspStoreSettings& settings)
{
    TRACE_SCOPE(4);
    settings.caFileText = QByteArray();
    settings.caPath = QByteArray();
    settings.crlFile = QByteArray();
    settings.verifyCallback = nullptr;
    settings.certificates.reset(sk_X509_new_null());
    settings.crls.reset(sk_X509_CRL_new_null());
    settings.useCertFile = QByteArray();
    settings.useCertificates.reset(sk_X509_new_null());
    settings.useKeyFile = QByteArray();
    settings.useKey.reset();
    settings.flags = 0;
    settings.timeoutSeconds = OcspStoreSettings::DefaultTimeoutSeconds;
}

// Opens a non-blocking TCP connection to the host and port, wrapped in TLS when `tls` is non-zero,
// and waits until it is up or the timeout passes. `*ctx` is set to null, and the caller owns the
// returned chain. Returns null on an empty host or any failure, after logging the earliest OpenSSL
// error.
BIO* QOpenSSL::spc_connect(const char* host, int port, int tls, OcspStoreSettings* settings, SSL_CTX** ctx)
{
    TRACE_SCOPE(4);
    if (ctx != nullptr) {
        *ctx = nullptr;
    }
    if (host == nullptr || *host == '\0') {
        return nullptr;
    }
    const int timeout =
        settings != nullptr ? settings->timeoutSeconds : OcspStoreSettings::DefaultTimeoutSeconds;
    const time_t deadline = std::time(nullptr) + timeout;

    // The URL parser leaves an IPv6 address in its brackets. The connection needs them, or the
    // address's colons read as the port separator; the certificate check needs the bare address.
    QByteArray bare(host);
    // Example: "[2001:db8::1]" gives the bare form "2001:db8::1" and the address "[2001:db8::1]".
    // "example.org" is the same in both forms, and an unbracketed "::1" gains brackets for the
    // connection.
    if (bare.size() > 2 && bare.startsWith('[') && bare.endsWith(']')) {
        bare = bare.mid(1, bare.size() - 2);
    }
    const QByteArray address = bare.contains(':') ? '[' + bare + ']' : bare;
    BioPtr connection(BIO_new_connect(address.constData()));
    if (connection) {
        BIO_set_conn_port(connection.get(), QByteArray::number(port).constData());
        // Non-blocking, so finishConnect can stop at the deadline rather than wait for the
        // system's connect timeout.
        BIO_set_nbio(connection.get(), 1);
        if (tls != 0) {
            BIO* plain = connection.release();
            connection.reset(tlsOver(plain, bare.constData()));
            if (!connection) {
                // tlsOver has not taken `plain` when it fails, so it is freed here.
                BIO_free_all(plain);
            }
        }
    }
    if (connection && finishConnect(connection.get(), deadline)) {
        return connection.release();
    }
    LOG_ERROR << "OPENSSL: " << oldestErrorText();
    LOG_TRACE << "connect exit with error";
    return nullptr;
}

std::uint32_t QOpenSSL::spc_verify_via_ocsp(OcspCheckRequest* request, int kind)
{
    TRACE_SCOPE(4);
    // A null request gives OcspBadUrl.
    const std::uint32_t result =
        request == nullptr ? std::uint32_t(OcspBadUrl) : verifyViaOcsp(*request, kind);
    // Nothing of this check may be mistaken later for another operation's failure.
    ERR_clear_error();
    scope.result = static_cast<int>(result);
    return result;
}
