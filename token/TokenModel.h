#pragma once

#include <p11-kit/pkcs11.h>

// Rules read from the token's 16-character model field.
class TokenModel
{
public:
    // The field ends in "C0" or "c0": a token of such a model can be initialised again. The window's
    // row flags and the token information both decide on it, so they must agree.
    static bool endsInC0(const CK_TOKEN_INFO& info);
};
