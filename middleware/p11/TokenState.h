#pragma once

#include "middleware/p11/Credential.h"
#include "middleware/p11/ModuleConfig.h"
#include "middleware/p11/ObjectAttributes.h"

#include <map>
#include <string>

// What the stand-in adds to one backend token, keyed by the token's serial number and kept in a
// state file beside the backend's tokens: the credentials with their counters, the attribute
// certificates, and the vendor attributes of backend objects.
class TokenState
{
public:
    TokenState() = default;
    // A token seen for the first time takes its credentials from the reader's defaults.
    TokenState(const std::string& serial, const SlotConfig& defaults);

    const std::string& serial() const { return serial_; }

    Credential* credential(CK_ULONG authId);
    std::map<CK_ULONG, Credential>& credentials() { return credentials_; }

    // Attribute certificates the backend cannot hold, by a number that stays the same across
    // restarts.
    std::map<unsigned long, ObjectAttributes>& objects() { return objects_; }
    unsigned long addObject(const ObjectAttributes& attributes);

    // Vendor attributes of backend objects, by a key derived from the object's content (backend
    // handles change across restarts).
    std::map<std::string, ObjectAttributes>& sideAttributes() { return side_; }

    // After C_InitToken: fresh credentials, no objects of our own.
    void reset(const SlotConfig& defaults);

    bool load(const std::string& folder);
    bool save(const std::string& folder) const;
    void removeFile(const std::string& folder) const;

    static std::string fileName(const std::string& folder, const std::string& serial);

private:
    std::string serial_;
    std::map<CK_ULONG, Credential> credentials_;
    std::map<unsigned long, ObjectAttributes> objects_;
    unsigned long nextObject_ = 1;
    std::map<std::string, ObjectAttributes> side_;
};
