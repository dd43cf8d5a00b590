#pragma once

#include "middleware/p11/ObjectAttributes.h"

#include <p11-kit/pkcs11.h>

#include <map>
#include <string>

// The simulated state of one PIN or PUK of a token: tries, lock-out, transport value, last
// change and time-out. The flags a token reports (count low, final try, locked) follow from the
// counters, so they cannot disagree with each other.
class Credential
{
public:
    Credential() = default;
    Credential(CK_ULONG authId, CK_ULONG maxTries);

    CK_ULONG authId() const { return authId_; }
    CK_ULONG triesRemaining() const { return tries_; }
    CK_ULONG maxTries() const { return maxTries_; }
    bool locked() const { return lockedFlag_ || tries_ == 0; }
    bool countLow() const { return tries_ < maxTries_; }
    bool finalTry() const { return !locked() && tries_ == 1; }
    bool toBeChanged() const { return toBeChanged_; }
    CK_ULONG timeout() const { return timeout_; }

    // A wrong entry costs one try; the last one locks the credential.
    void wrongEntry();
    // A right entry restores every try.
    void rightEntry();
    // A new value was set (C_SetPIN, C_InitPIN, C_InitToken): unlocked, full tries, no longer
    // the transport value.
    void changed(const std::string& date);
    void setState(CK_ULONG tries, CK_ULONG maxTries, bool locked, bool toBeChanged);
    void setTimeout(CK_ULONG seconds) { timeout_ = seconds; }
    void setToBeChanged(bool value) { toBeChanged_ = value; }
    // Sets one attribute the way a token would report it; types without a counter behind them
    // are kept as they are given. False when the value does not fit the attribute.
    bool setAttribute(CK_ATTRIBUTE_TYPE type, const unsigned char* value, size_t length);

    // The attributes of the credential object; `initialised` comes from the backend token.
    ObjectAttributes attributes(bool initialised) const;

    void store(const std::string& prefix, std::map<std::string, std::string>* out) const;
    bool restore(const std::string& prefix, const std::map<std::string, std::string>& in);

    // Today as the eight ASCII digits of a CK_DATE.
    static std::string today();

private:
    CK_ULONG authId_ = 0;
    CK_ULONG tries_ = 3;
    CK_ULONG maxTries_ = 3;
    bool lockedFlag_ = false;
    bool toBeChanged_ = false;
    std::string lastChange_ = "00000000";
    CK_ULONG timeout_ = 0;
    CK_ULONG value12_ = 1;
    CK_ULONG value1A_ = 0;
    CK_ULONG value1B_ = 0;
    unsigned char flag04_ = 0;
    unsigned char flag05_ = 0;
    unsigned char flag0E_ = 0;
    ObjectAttributes overrides_;
};
