// A responder's answer checked as the OCSP client checks it. The input is the issuer's DER
// certificate, then the DER certificate or attribute certificate asked about, then the DER
// response to a request without a nonce.
#include "crypto/OcspCheckRequest.h"
#include "crypto/OcspPtr.h"
#include "crypto/OcspResult.h"
#include "common/OpenSslPtr.h"
#include "crypto/QOpenSSL.h"
#include "crypto/X509AC.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <openssl/err.h>

namespace {

struct AcDeleter
{
    void operator()(X509AC* p) const { X509AC_free(p); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 16)
        return 0;
    const unsigned char* cursor = data;
    const unsigned char* const end = data + size;
    X509Ptr issuer(d2i_X509(nullptr, &cursor, end - cursor));
    if (!issuer)
        return 0;
    const unsigned char* checked = cursor;
    X509Ptr certificate(d2i_X509(nullptr, &cursor, end - cursor));
    std::unique_ptr<X509AC, AcDeleter> attributeCertificate;
    if (!certificate) {
        cursor = checked;
        attributeCertificate.reset(d2i_X509AC(nullptr, &cursor, end - cursor));
        if (!attributeCertificate)
            return 0;
    }
    OcspResponsePtr response(d2i_OCSP_RESPONSE(nullptr, &cursor, end - cursor));
    ERR_clear_error();
    if (!response)
        return 0;

    OcspCheckRequest request;
    QOpenSSL::spc_init_x509store(request.store);
    request.issuer = issuer.get();
    request.certificate = certificate.get();
    request.attributeCertificate = attributeCertificate.get();
    request.store.caFileText = QOpenSSL::X509ToBuffer(issuer.get(), FormatBundle);
    const int kind = certificate ? OcspCheckCertificate : OcspCheckAttributeCertificate;
    // Only the nonce of the request takes part in the check, and it carried none.
    OcspRequestPtr sent(OCSP_REQUEST_new());
    if (!sent)
        return 0;

    const std::uint32_t result = evaluateOcspResponse(response.get(), sent.get(), request, kind);
    ERR_clear_error();
    switch (result) {
    case OcspGood:
    case OcspRevoked:
    case OcspUnknownStatus:
    case OcspInvalidResponse:
    case OcspNoResponse:
    case OcspMalformedRequest:
    case OcspInternalError:
    case OcspTryLater:
    case OcspSignatureRequired:
    case OcspUnauthorized:
    case OcspUnknownError:
        return 0;
    default:
        std::abort();
    }
}
