/*
 * Keeps one backend token's credentials, its added objects and the side attributes of its backend
 * objects, and saves them to one state file per token serial in a folder. save flattens each map
 * into keys prefixed "cred.<id>.", "object.<id>." or "side.<key>.", under which each element
 * stores its own fields. load reads the file back, groups keys by the prefix up to their second
 * dot and lets each element restore itself from the whole map.
 */
#include "middleware/p11/TokenState.h"

#include "middleware/p11/IniFile.h"
#include "middleware/p11/StateFile.h"
#include "vendorabi/VendorP11.h"

#include <cctype>
#include <set>

using namespace vendorp11;

TokenState::TokenState(const std::string& serial, const SlotConfig& defaults) : serial_(serial)
{
    // reset builds the credentials first; only then is the user PIN marked with the reader's
    // transport setting.
    reset(defaults);
    credentials_[CKAID_USER_PIN].setToBeChanged(defaults.transport);
}

Credential* TokenState::credential(CK_ULONG authId)
{
    auto it = credentials_.find(authId);
    return it == credentials_.end() ? nullptr : &it->second;
}

unsigned long TokenState::addObject(const ObjectAttributes& attributes)
{
    // Numbers only rise; after load, nextObject_ is already past every loaded number.
    unsigned long id = nextObject_++;
    objects_[id] = attributes;
    return id;
}

void TokenState::reset(const SlotConfig& defaults)
{
    credentials_.clear();
    credentials_[CKAID_SO_PIN] = Credential(CKAID_SO_PIN, defaults.soTries);
    credentials_[CKAID_USER_PIN] = Credential(CKAID_USER_PIN, defaults.userTries);
    // Extra credentials take the user PIN's try count, and an id that repeats a built-in one
    // replaces it.
    for (CK_ULONG id : defaults.extraCredentials) {
        credentials_[id] = Credential(id, defaults.userTries);
    }
    if (defaults.vendorCredential) {
        credentials_[CKAID_VENDOR] = Credential(CKAID_VENDOR, defaults.userTries);
    }
    // The timeout reaches every credential, the extra and vendor ones included.
    for (auto& entry : credentials_) {
        entry.second.setTimeout(defaults.timeout);
    }
    objects_.clear();
    side_.clear();
}

std::string TokenState::fileName(const std::string& folder, const std::string& serial)
{
    // The serial comes from the backend token: only plain characters reach the file name.
    std::string safe;
    for (unsigned char c : serial) {
        // Letters and digits pass through and every other byte becomes two hex digits: serial
        // "AB-1" gives "token-AB2d1.state".
        if (std::isalnum(c)) {
            safe += static_cast<char>(c);
        } else {
            safe += StateFile::toHex({c});
        }
    }
    return folder + "/token-" + safe + ".state";
}

bool TokenState::load(const std::string& folder)
{
    StateFile::Map m;
    // When the file cannot be read, the state in memory is left unchanged.
    if (!StateFile::load(fileName(folder, serial_), &m)) {
        return false;
    }
    credentials_.clear();
    objects_.clear();
    side_.clear();
    std::set<std::string> seen;
    for (const auto& entry : m) {
        const std::string& key = entry.first;
        // The second dot ends the group: "cred.2.tries" has it at index 6, giving group "cred.2.".
        // A key with fewer than two dots is skipped.
        auto dot = key.find('.', key.find('.') + 1);
        if (dot == std::string::npos) {
            continue;
        }
        std::string group = key.substr(0, dot + 1); // "cred.2." / "object.1." / "side.<key>."
        // A group has many keys but is restored only once, from the first of them.
        if (!seen.insert(group).second) {
            continue;
        }
        unsigned long id = 0;
        // The id sits between the prefix and the closing dot: "cred.2." yields "2".
        if (group.rfind("cred.", 0) == 0 && parseNumber(group.substr(5, group.size() - 6), &id)) {
            Credential c(id, 3);
            // A credential whose fields fail to restore is left out.
            if (c.restore(group, m)) {
                credentials_[id] = c;
            }
        } else if (group.rfind("object.", 0) == 0 && parseNumber(group.substr(7, group.size() - 8), &id)) {
            objects_[id].restore(group, m);
            // Keeps addObject from reusing a number that was loaded.
            nextObject_ = std::max(nextObject_, id + 1);
        } else if (group.rfind("side.", 0) == 0) {
            side_[group.substr(5, group.size() - 6)].restore(group, m);
        }
    }
    return true;
}

bool TokenState::save(const std::string& folder) const
{
    StateFile::Map m;
    for (const auto& entry : credentials_) {
        entry.second.store("cred." + std::to_string(entry.first) + ".", &m);
    }
    for (const auto& entry : objects_) {
        entry.second.store("object." + std::to_string(entry.first) + ".", &m);
    }
    for (const auto& entry : side_) {
        entry.second.store("side." + entry.first + ".", &m);
    }
    return StateFile::save(fileName(folder, serial_), m);
}

void TokenState::removeFile(const std::string& folder) const
{
    // The result is not reported; a missing file is not an error here.
    StateFile::remove(fileName(folder, serial_));
}
