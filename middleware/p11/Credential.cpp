/*
 * Models one authentication object's counters and flags and turns them into the attribute set a
 * token would report. Login outcomes arrive through wrongEntry, rightEntry and changed. Raw
 * attribute bytes arrive through setAttribute. store and restore flatten the whole state into
 * prefixed string keys. Attribute types without a field of their own are kept in overrides_ and
 * are set last in attributes().
 */
#include "middleware/p11/Credential.h"

#include "middleware/p11/IniFile.h"
#include "vendorabi/VendorP11.h"

#include <cstring>
#include <ctime>

using namespace vendorp11;

namespace {

std::string labelOf(CK_ULONG authId)
{
    // Any other authentication id gets a numbered label, e.g. 5 gives "Credential 5".
    if (authId == CKAID_SO_PIN) {
        return "SO PIN";
    }
    if (authId == CKAID_USER_PIN) {
        return "User PIN";
    }
    return "Credential " + std::to_string(authId);
}

} // namespace

Credential::Credential(CK_ULONG authId, CK_ULONG maxTries)
    : authId_(authId), tries_(maxTries), maxTries_(maxTries)
{
}

void Credential::wrongEntry()
{
    // Floors at zero; at zero locked() turns true without touching lockedFlag_.
    if (tries_ > 0) {
        --tries_;
    }
}

void Credential::rightEntry()
{
    tries_ = maxTries_;
}

void Credential::changed(const std::string& date)
{
    tries_ = maxTries_;
    lockedFlag_ = false;
    toBeChanged_ = false;
    lastChange_ = date;
}

void Credential::setState(CK_ULONG tries, CK_ULONG maxTries, bool locked, bool toBeChanged)
{
    maxTries_ = maxTries;
    // Tries are clamped to the new maximum: setState(5, 3, ...) leaves 3.
    tries_ = tries > maxTries ? maxTries : tries;
    lockedFlag_ = locked;
    toBeChanged_ = toBeChanged;
}

bool Credential::setAttribute(CK_ATTRIBUTE_TYPE type, const unsigned char* value, size_t length)
{
    CK_ULONG number = 0;
    // Numbers arrive as raw CK_ULONG bytes in host order, so their length must be exactly
    // sizeof(CK_ULONG); flags must be exactly one byte.
    const bool isUlong = length == sizeof(CK_ULONG);
    if (isUlong) {
        std::memcpy(&number, value, sizeof(number));
    }
    const bool isByte = length == 1;
    switch (type) {
    case CKA_TRIES_REMAINING:
        if (!isUlong) {
            return false;
        }
        tries_ = number > maxTries_ ? maxTries_ : number;
        return true;
    case CKA_MAX_TRY:
        // A zero maximum is refused; a smaller one also cuts the remaining tries, e.g. tries 3
        // with the maximum set to 2 leaves 2.
        if (!isUlong || number == 0) {
            return false;
        }
        maxTries_ = number;
        tries_ = tries_ > maxTries_ ? maxTries_ : tries_;
        return true;
    case CKA_AUTH_TIMEOUT:
        // The comma expression stores the value only when the length fits, and then yields true.
        return isUlong && (timeout_ = number, true);
    case CKA_AUTH_VALUE12:
        return isUlong && (value12_ = number, true);
    case CKA_AUTH_VALUE1A:
        return isUlong && (value1A_ = number, true);
    case CKA_AUTH_VALUE1B:
        return isUlong && (value1B_ = number, true);
    case CKA_AUTH_LOCKED:
        return isByte && (lockedFlag_ = value[0] != 0, true);
    case CKA_AUTH_TO_BE_CHANGED:
        return isByte && (toBeChanged_ = value[0] != 0, true);
    case CKA_AUTH_FLAG04:
        return isByte && (flag04_ = value[0], true);
    case CKA_AUTH_FLAG05:
        return isByte && (flag05_ = value[0], true);
    case CKA_AUTH_FLAG0E:
        return isByte && (flag0E_ = value[0], true);
    case CKA_AUTH_LAST_CHANGE:
        // Taken as eight characters without checking that they are digits.
        if (length != 8) {
            return false;
        }
        lastChange_.assign(reinterpret_cast<const char*>(value), 8);
        return true;
    default:
        // Any other type is accepted at whatever length it has.
        overrides_.setBytes(type, value, length);
        return true;
    }
}

ObjectAttributes Credential::attributes(bool initialised) const
{
    ObjectAttributes a;
    a.setUlong(CKA_CLASS, CKO_AUTH_OBJECT);
    a.setBool(CKA_TOKEN, true);
    a.setBool(CKA_PRIVATE, false);
    a.setBool(CKA_MODIFIABLE, true);
    a.setText(CKA_LABEL, labelOf(authId_));
    a.setUlong(CKA_AUTH_ID, authId_);
    // A flagged lock reports zero tries even when tries_ is above zero. Example: tries 2 of 3 with
    // lockedFlag_ set reports 0 remaining, locked, not final try, and count low since 2 < 3.
    a.setUlong(CKA_TRIES_REMAINING, locked() ? 0 : tries_);
    a.setUlong(CKA_MAX_TRY, maxTries_);
    a.setBool(CKA_AUTH_FLAG04, flag04_ != 0);
    a.setBool(CKA_AUTH_FLAG05, flag05_ != 0);
    a.setBool(CKA_AUTH_COUNT_LOW, countLow());
    a.setBool(CKA_AUTH_FINAL_TRY, finalTry());
    a.setBool(CKA_AUTH_LOCKED, locked());
    a.setBool(CKA_AUTH_TO_BE_CHANGED, toBeChanged_);
    a.setText(CKA_AUTH_LAST_CHANGE, lastChange_);
    a.setBool(CKA_AUTH_FLAG0E, flag0E_ != 0);
    a.setBool(CKA_AUTH_INITIALIZED, initialised);
    a.setUlong(CKA_AUTH_VALUE12, value12_);
    a.setUlong(CKA_AUTH_VALUE1A, value1A_);
    a.setUlong(CKA_AUTH_VALUE1B, value1B_);
    a.setUlong(CKA_AUTH_TIMEOUT, timeout_);
    // The overrides are set after every computed attribute.
    for (const auto& entry : overrides_.values()) {
        a.set(entry.first, entry.second);
    }
    return a;
}

void Credential::store(const std::string& prefix, std::map<std::string, std::string>* out) const
{
    auto& m = *out;
    m[prefix + "tries"] = std::to_string(tries_);
    m[prefix + "max"] = std::to_string(maxTries_);
    m[prefix + "locked"] = lockedFlag_ ? "1" : "0";
    m[prefix + "toBeChanged"] = toBeChanged_ ? "1" : "0";
    m[prefix + "lastChange"] = lastChange_;
    m[prefix + "timeout"] = std::to_string(timeout_);
    m[prefix + "value12"] = std::to_string(value12_);
    m[prefix + "value1A"] = std::to_string(value1A_);
    m[prefix + "value1B"] = std::to_string(value1B_);
    // The three raw flag bytes go into one key as decimal numbers joined by commas, e.g. "0,1,0".
    m[prefix + "flags"] =
        std::to_string(flag04_) + "," + std::to_string(flag05_) + "," + std::to_string(flag0E_);
    overrides_.store(prefix + "attr.", out);
}

bool Credential::restore(const std::string& prefix, const std::map<std::string, std::string>& in)
{
    auto number = [&](const char* key, CK_ULONG* out) {
        auto it = in.find(prefix + key);
        unsigned long v = 0;
        if (it != in.end() && parseNumber(it->second, &v)) {
            *out = v;
        }
    };
    auto flag = [&](const char* key, bool* out) {
        auto it = in.find(prefix + key);
        if (it != in.end()) {
            parseBool(it->second, out);
        }
    };
    // Without a stored maximum the prefix counts as absent and nothing changes.
    if (in.count(prefix + "max") == 0) {
        return false;
    }
    // A key that is missing or fails to parse leaves the current value as it is.
    number("max", &maxTries_);
    number("tries", &tries_);
    number("timeout", &timeout_);
    number("value12", &value12_);
    number("value1A", &value1A_);
    number("value1B", &value1B_);
    flag("locked", &lockedFlag_);
    flag("toBeChanged", &toBeChanged_);
    auto last = in.find(prefix + "lastChange");
    // A last-change text of any other length is ignored.
    if (last != in.end() && last->second.size() == 8) {
        lastChange_ = last->second;
    }
    auto flags = in.find(prefix + "flags");
    if (flags != in.end()) {
        auto parts = splitList(flags->second, ',');
        unsigned long v = 0;
        // A list without exactly three parts is ignored entirely; within a three-part list, an
        // unparsable part becomes 0.
        if (parts.size() == 3) {
            flag04_ = parseNumber(parts[0], &v) ? static_cast<unsigned char>(v) : 0;
            flag05_ = parseNumber(parts[1], &v) ? static_cast<unsigned char>(v) : 0;
            flag0E_ = parseNumber(parts[2], &v) ? static_cast<unsigned char>(v) : 0;
        }
    }
    overrides_.restore(prefix + "attr.", in);
    return true;
}

std::string Credential::today()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[16];
    // Local time as year, month and day in eight digits; the 16-byte buffer leaves room for the
    // terminator.
    std::strftime(text, sizeof(text), "%Y%m%d", &parts);
    return text;
}
