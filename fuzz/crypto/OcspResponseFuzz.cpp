// A responder's answer checked as the OCSP client checks it (OcspReplyInput): every result must be
// one of the check's own.
#include "crypto/OcspResult.h"
#include "fuzz/crypto/OcspReplyInput.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1u << 16)
        return 0;
    const std::optional<std::uint32_t> result = OcspReplyInput::check(data, size);
    if (!result)
        return 0;
    switch (*result) {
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
