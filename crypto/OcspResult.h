#pragma once

#include <cstdint>

// Outcome of an OCSP status query, beside AppResult and the chain-verification error numbers.
enum OcspResult : std::uint32_t
{
    OcspInvalidResponse = 0x3001,
    OcspConnectionFailed = 0x3002,
    OcspSigningFailed = 0x3003,
    OcspBadUrl = 0x3004,
    OcspOutOfMemory = 0x3005,
    OcspUnknownError = 0x3006,
    OcspUnauthorized = 0x3007,
    OcspSignatureRequired = 0x3008,
    OcspTryLater = 0x3009,
    OcspInternalError = 0x300A,
    OcspMalformedRequest = 0x300B,
    OcspGood = 0x300C,
    OcspRevoked = 0x300D,
    OcspUnknownStatus = 0x300E,
    OcspNoIssuer = 0x300F,
    OcspNoResponse = 0x3010,
};
