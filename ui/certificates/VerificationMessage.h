#pragma once

#include <QString>

#include <cstdint>

// What the certificate viewers tell the user about one verification result: whether it is good
// news (an information box) or a failure (an error box), and the translated text.
struct VerificationMessage
{
    bool information = false;
    QString text;

    // The message for a result of certificate validation: an OpenSSL chain error, an
    // attribute-certificate check result, an OCSP result or the code of a validation that could not
    // be set up. Only the listed codes have texts of their own; any other (0 included) asks the
    // user to try again. Texts are translated in the certificate viewer's context.
    static VerificationMessage forCode(std::uint32_t code);
};
