/*
 * Reads the module's INI file into ModuleConfig: backend and state paths, PIN length limits,
 * hidden mechanisms, and one SlotConfig per [slot.N] section. Relative paths are taken against the
 * folder of the INI file, not the working directory. load stops with a message in *error at the
 * first unreadable file, bad number list, bad slot id, over-long reader name, zero tries or
 * repeated slot id, leaving the fields it had already set.
 */
#include "middleware/p11/ModuleConfig.h"

#include "middleware/p11/IniFile.h"

#include <algorithm>

namespace {

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    // For /etc/x.ini the folder is /etc, for /x.ini it is / because a slash at 0 keeps one
    // character, and a bare x.ini gives the current folder.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string resolve(const std::string& folder, const std::string& path)
{
    // An empty path stays empty, so an unset backend conf is not turned into the folder name.
    if (path.empty() || path[0] == '/') {
        return path;
    }
    return folder + "/" + path;
}

// Appends to *out without clearing it, and stops at the first item parseNumber rejects, with the
// earlier items already appended.
bool numberList(const std::string& text, std::vector<CK_ULONG>* out)
{
    for (const auto& item : splitList(text, ',')) {
        unsigned long v = 0;
        if (!parseNumber(item, &v)) {
            return false;
        }
        out->push_back(v);
    }
    return true;
}

} // namespace

bool ModuleConfig::load(const std::string& path, std::string* error)
{
    IniFile ini;
    if (!ini.load(path)) {
        *error = "cannot read " + path;
        return false;
    }
    const std::string folder = folderOf(path);
    backendModule = resolve(folder, ini.value("backend", "module", kDefaultBackend));
    backendConf = resolve(folder, ini.value("backend", "conf"));
    stateDir = resolve(folder, ini.value("module", "state", "state"));
    minPinLen = ini.numberValue("module", "minPinLen", 0);
    maxPinLen = ini.numberValue("module", "maxPinLen", 0);
    transportExpired = ini.boolValue("module", "transportExpired", true);
    if (!numberList(ini.value("module", "hideMechanisms"), &hiddenMechanisms)) {
        *error = "bad hideMechanisms list";
        return false;
    }

    slots.clear();
    for (const auto& name : ini.sections()) {
        // rfind at position 0 is a prefix test, so only sections whose names start with slot. are
        // read as slots.
        if (name.rfind("slot.", 0) != 0) {
            continue;
        }
        SlotConfig slot;
        unsigned long id = 0;
        // The id is what follows the five-character prefix, so [slot.0x10] gives slot 16 and
        // [slot.a] fails the load.
        if (!parseNumber(name.substr(5), &id)) {
            *error = "bad slot section [" + name + "]";
            return false;
        }
        slot.id = id;
        slot.reader = ini.value(name, "reader", "Virtual Reader " + std::to_string(id));
        slot.token = ini.value(name, "token");
        slot.present = ini.boolValue(name, "present", true);
        slot.readerPresent = ini.boolValue(name, "readerPresent", true);
        slot.model = ini.value(name, "model");
        slot.manufacturer = ini.value(name, "manufacturer");
        slot.unrecognised = ini.boolValue(name, "unrecognised", false);
        slot.userTries = ini.numberValue(name, "userTries", 3);
        slot.soTries = ini.numberValue(name, "soTries", 10);
        slot.transport = ini.boolValue(name, "transport", false);
        slot.timeout = ini.numberValue(name, "timeout", 0);
        slot.vendorCredential = ini.boolValue(name, "vendorCredential", false);
        if (!numberList(ini.value(name, "extraCredentials"), &slot.extraCredentials)) {
            *error = "bad extraCredentials in [" + name + "]";
            return false;
        }
        if (slot.reader.size() > 64 || slot.userTries == 0 || slot.soTries == 0) {
            *error = "bad reader name or tries in [" + name + "]";
            return false;
        }
        slots.push_back(slot);
    }
    // Sorting by id puts any two sections with the same id side by side, so one pass over
    // neighbours finds a slot configured twice; slots also end up in ascending id order.
    std::sort(slots.begin(), slots.end(),
              [](const SlotConfig& a, const SlotConfig& b) { return a.id < b.id; });
    for (size_t i = 1; i < slots.size(); ++i) {
        if (slots[i].id == slots[i - 1].id) {
            *error = "slot " + std::to_string(slots[i].id) + " is configured twice";
            return false;
        }
    }
    return true;
}
