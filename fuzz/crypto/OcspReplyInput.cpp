/*
 * Reads one fuzz input as three DER objects in a row (the issuer's certificate, then a certificate
 * or an attribute certificate, then an OCSP response) and runs them through the client's
 * evaluation of an answer, against a request built for that certificate. A unique_ptr with
 * AcDeleter frees the attribute certificate.
 */
#include "fuzz/crypto/OcspReplyInput.h"

#include "common/OpenSslPtr.h"
#include "crypto/OcspCheckRequest.h"
#include "crypto/OcspPtr.h"
#include "crypto/QOpenSSL.h"
#include "crypto/X509AC.h"

#include <memory>
#include <openssl/err.h>

namespace {

struct AcDeleter
{
    void operator()(X509AC* p) const { X509AC_free(p); }
};

} // namespace

std::optional<std::uint32_t> OcspReplyInput::check(const std::uint8_t* data, std::size_t size)
{
    const unsigned char* cursor = data;
    const unsigned char* const end = data + size;
    X509Ptr issuer(d2i_X509(nullptr, &cursor, end - cursor));
    if (!issuer) {
        return std::nullopt;
    }
    const unsigned char* checked = cursor;
    X509Ptr certificate(d2i_X509(nullptr, &cursor, end - cursor));
    std::unique_ptr<X509AC, AcDeleter> attributeCertificate;
    if (!certificate) {
        // The cursor goes back to where the certificate was tried, so the attribute certificate is
        // read from the same bytes.
        cursor = checked;
        attributeCertificate.reset(d2i_X509AC(nullptr, &cursor, end - cursor));
        if (!attributeCertificate) {
            return std::nullopt;
        }
    }
    OcspResponsePtr response(d2i_OCSP_RESPONSE(nullptr, &cursor, end - cursor));
    // Clears errors queued by parses that failed, such as the certificate tried before an
    // attribute certificate, so that the checks below start from an empty queue.
    ERR_clear_error();
    if (!response) {
        return std::nullopt;
    }

    OcspCheckRequest request;
    QOpenSSL::spc_init_x509store(request.store);
    request.issuer = issuer.get();
    request.certificate = certificate.get();
    request.attributeCertificate = attributeCertificate.get();
    request.store.caFileText = QOpenSSL::X509ToBuffer(issuer.get(), FormatBundle);
    // For example, an input whose second object parses as X509 is checked as a certificate; any
    // other is checked as an attribute certificate.
    const int kind = certificate ? OcspCheckCertificate : OcspCheckAttributeCertificate;
    // The query the client sends for that certificate, so that a signed answer reaches the checks
    // of its signature, status, nonce and time.
    OcspRequestPtr sent(OCSP_REQUEST_new());
    if (!sent || !addOcspStatusQuery(sent.get(), request, kind)) {
        ERR_clear_error();
        return std::nullopt;
    }
    const std::uint32_t result = evaluateOcspResponse(response.get(), sent.get(), request, kind);
    ERR_clear_error();
    return result;
}
