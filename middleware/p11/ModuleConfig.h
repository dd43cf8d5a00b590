#pragma once

#include <p11-kit/pkcs11.h>

#include <string>
#include <vector>

// One virtual reader as the INI file describes it ([slot.N]). The token fields are defaults for
// a token seen in this reader for the first time; after that the token's own state file holds
// them.
struct SlotConfig
{
    CK_SLOT_ID id = 0;
    std::string reader;
    std::string token; // backend serial or label, "free" for a blank token, empty for none
    bool present = true;
    bool readerPresent = true;
    std::string model;
    std::string manufacturer;
    bool unrecognised = false;
    CK_ULONG userTries = 3;
    CK_ULONG soTries = 10;
    bool transport = false;
    CK_ULONG timeout = 0;
    std::vector<CK_ULONG> extraCredentials;
    bool vendorCredential = false;
};

// The stand-in's configuration: the INI file that SIMP11_CONFIG names.
class ModuleConfig
{
public:
    static constexpr const char* kDefaultBackend = "/usr/lib/softhsm/libsofthsm2.so";

    bool load(const std::string& path, std::string* error);

    std::string backendModule = kDefaultBackend;
    std::string backendConf; // when set, exported as SOFTHSM2_CONF before the backend starts
    std::string stateDir;
    std::vector<CK_MECHANISM_TYPE> hiddenMechanisms;
    CK_ULONG minPinLen = 0; // 0: the backend's limits
    CK_ULONG maxPinLen = 0;
    bool transportExpired = true; // a log-in with a transport PIN answers CKR_PIN_EXPIRED
    std::vector<SlotConfig> slots;
};
