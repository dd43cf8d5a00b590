#pragma once

#include <p11-kit/pkcs11.h>

// The user PIN's time-out as its credential object stores it (CKA_AUTH_TIMEOUT): the seconds after
// which the token forgets the user's log-in, or none. "None" is written as 0xFFFFFFFF, and a token
// that nobody set one on holds 0, which means none as well. Whatever shows or edits the value reads
// it through here, so that every place tells the same.
class PinTimeout
{
public:
    // What is written for "no time-out".
    static constexpr CK_ULONG NoTimeout = 0xFFFFFFFFUL;

    explicit PinTimeout(CK_ULONG stored);

    bool isDisabled() const { return m_seconds == 0; }
    // The seconds of a time-out; 0 when there is none.
    int seconds() const { return m_seconds; }

private:
    int m_seconds = 0;
};
