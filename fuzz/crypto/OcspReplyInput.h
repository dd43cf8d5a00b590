#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// One input of the OCSP reply check's fuzz target: the issuer's DER certificate, then the DER
// certificate or attribute certificate asked about, then the DER response to a request for it
// without a nonce (as the seeds were made).
class OcspReplyInput
{
public:
    // Runs the input through the client's own check of an answer, against the request the client
    // would have sent for that certificate: the OcspResult, or none when the input does not parse.
    static std::optional<std::uint32_t> check(const std::uint8_t* data, std::size_t size);
};
