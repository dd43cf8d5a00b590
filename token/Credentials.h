#pragma once

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// The state of one PIN or PUK as the module's credential object holds it. Filled by GetInfo; the
// fields keep their initial values until then. A plain value: copies copy every field.
class Credentials
{
public:
    explicit Credentials(QPKCSManager* manager);

    // Fills the record from the credential object with this number, read in a session of its own.
    // False when the object cannot be found or its flags and counters cannot be read.
    bool GetInfo(CK_SLOT_ID slot, CK_ULONG credentialId);
    // The same on the caller's session, which several reads can share.
    bool GetInfoOnSession(CK_SESSION_HANDLE session, CK_ULONG credentialId);

    QPKCSManager* manager;
    CK_BYTE flag04 = 0;
    CK_BYTE flag05 = 0;
    CK_BYTE countLow = 0;    // 1: entered wrongly at least once
    CK_BYTE finalTry = 0;    // 1: one try left
    CK_BYTE locked = 0;      // 1: locked
    CK_BYTE toBeChanged = 0; // 1: still the transport value
    bool hasTimeout = false; // authTimeout could be read
    CK_BYTE flag0E = 0;
    CK_BYTE initialized = 0; // non-zero: initialised
    CK_ULONG value12 = 16;
    CK_ULONG maxTries = 0;
    CK_ULONG triesRemaining = 0;
    CK_ULONG value1A = 0;
    CK_ULONG value1B = 0;
    CK_ULONG authTimeout = 0;
    CK_DATE lastChange = {{'0', '0', '0', '0'}, {'0', '0'}, {'0', '0'}};
    // Room for a PIN validity that nothing fills yet.
    bool validityKnown = false;
    int daysValid = 0;
};
