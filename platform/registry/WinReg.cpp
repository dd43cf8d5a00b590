#include "platform/registry/WinReg.h"

#include "common/UserFolders.h"
#include "platform/registry/HiveFile.h"
#include "platform/registry/RegistryHive.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#ifndef KEYSTEAD_REGISTRY_MACHINE_DIR
#define KEYSTEAD_REGISTRY_MACHINE_DIR "/etc/keystead/registry"
#endif

namespace winreg_compat {

struct HKEY__
{
    int unused;
};

HKEY__ currentUserRoot{};
HKEY__ localMachineRoot{};

namespace {

constexpr const char* LocalMachineName = "HKEY_LOCAL_MACHINE";
constexpr const char* CurrentUserName = "HKEY_CURRENT_USER";

struct OpenKey
{
    bool machine = false;
    std::vector<std::u16string> path;
    REGSAM access = 0;
};

struct HandleTable
{
    std::mutex mutex;
    std::map<std::uintptr_t, OpenKey> keys;
    std::uintptr_t next = 0x1000;
};

HandleTable& handles()
{
    static HandleTable table;
    return table;
}

std::optional<OpenKey> resolve(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        OpenKey root;
        root.machine = key == HKEY_LOCAL_MACHINE;
        root.access = KEY_ALL_ACCESS;
        return root;
    }
    HandleTable& table = handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.keys.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == table.keys.end()) {
        return std::nullopt;
    }
    return it->second;
}

HKEY addHandle(OpenKey key)
{
    HandleTable& table = handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::uintptr_t id = table.next;
    table.next += 0x10;
    table.keys.emplace(id, std::move(key));
    return reinterpret_cast<HKEY>(id);
}

const char* rootName(bool machine)
{
    return machine ? LocalMachineName : CurrentUserName;
}

HiveFile hiveOf(const OpenKey& key)
{
    return HiveFile(hiveFilePath(key.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER), rootName(key.machine),
                    !key.machine);
}

std::u16string_view nameOf(const WCHAR* name)
{
    return name ? std::u16string_view(name) : std::u16string_view();
}

// Reads the key's hive and runs `read` on the key the handle names.
template <typename Read>
LONG withKey(HKEY handle, Read read)
{
    const std::optional<OpenKey> key = resolve(handle);
    if (!key) {
        return ERROR_INVALID_HANDLE;
    }
    std::shared_ptr<const RegistryHive> hive;
    const LONG status = hiveOf(*key).load(hive);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const RegistryKey* found = hive->find(key->path);
    return found ? read(*found) : ERROR_KEY_DELETED;
}

} // namespace

std::string hiveFilePath(HKEY root)
{
    if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER) {
        return {};
    }
    const bool machine = root == HKEY_LOCAL_MACHINE;
    const std::string fileName = std::string(rootName(machine)) + ".reg";
    const std::string overridden = environmentFolder("KEYSTEAD_REGISTRY_DIR");
    if (!overridden.empty()) {
        return overridden + "/" + fileName;
    }
    if (machine) {
        return std::string(KEYSTEAD_REGISTRY_MACHINE_DIR) + "/" + fileName;
    }
    return configHome() + "/keystead/registry/" + fileName;
}

LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD options, REGSAM access, HKEY* result)
{
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    std::optional<OpenKey> parent = resolve(key);
    if (!parent) {
        return ERROR_INVALID_HANDLE;
    }
    OpenKey opened;
    opened.machine = parent->machine;
    opened.access = access;
    opened.path = RegistryHive::canonicalPath(rootName(parent->machine), parent->path, nameOf(subKey));
    std::shared_ptr<const RegistryHive> hive;
    const LONG status = hiveOf(opened).load(hive);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (!hive->find(opened.path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = addHandle(std::move(opened));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options,
                     REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition)
{
    if (!result || !subKey) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    std::optional<OpenKey> parent = resolve(key);
    if (!parent) {
        return ERROR_INVALID_HANDLE;
    }
    OpenKey opened;
    opened.machine = parent->machine;
    opened.access = access;
    opened.path = RegistryHive::canonicalPath(rootName(parent->machine), parent->path, nameOf(subKey));
    // A key deeper than the registry holds would make the hive file one that reads as damaged.
    if (opened.path.size() > MaxKeyDepth) {
        return ERROR_INVALID_PARAMETER;
    }
    for (const std::u16string& name : opened.path) {
        if (!isStorableName(name)) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    bool created = false;
    const LONG status = hiveOf(opened).update([&](RegistryHive& hive, bool& changed) -> LONG {
        if (!hive.find(parent->path)) {
            return ERROR_KEY_DELETED;
        }
        if (!hive.find(opened.path) && !(parent->access & KEY_CREATE_SUB_KEY)) {
            return ERROR_ACCESS_DENIED;
        }
        hive.create(opened.path, created);
        changed = created;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (disposition) {
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = addHandle(std::move(opened));
    return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* reserved, WCHAR* keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime)
{
    if (!name || !nameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    return withKey(key, [&](const RegistryKey& found) -> LONG {
        if (index >= found.children.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        auto it = found.children.begin();
        std::advance(it, index);
        const std::u16string& childName = it->first;
        if (childName.size() + 1 > *nameLength) {
            return ERROR_MORE_DATA;
        }
        std::memcpy(name, childName.data(), childName.size() * sizeof(WCHAR));
        name[childName.size()] = 0;
        *nameLength = static_cast<DWORD>(childName.size());
        if (keyClass && classLength && *classLength > 0) {
            keyClass[0] = 0;
        }
        if (classLength) {
            *classLength = 0;
        }
        if (lastWriteTime) {
            *lastWriteTime = FILETIME{0, 0};
        }
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size) {
        return ERROR_INVALID_PARAMETER;
    }
    return withKey(key, [&](const RegistryKey& found) -> LONG {
        const RegistryValue* value = found.value(nameOf(valueName));
        if (!value) {
            return ERROR_FILE_NOT_FOUND;
        }
        if (type) {
            *type = value->type;
        }
        if (!size) {
            return ERROR_SUCCESS;
        }
        const auto needed = static_cast<DWORD>(value->data.size());
        if (data && *size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (data && needed > 0) {
            std::memcpy(data, value->data.data(), needed);
        }
        *size = needed;
        return ERROR_SUCCESS;
    });
}

LONG RegSetValueExW(HKEY key, const WCHAR* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size)
{
    if (!data && size > 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (!isStorableName(nameOf(valueName))) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::optional<OpenKey> target = resolve(key);
    if (!target) {
        return ERROR_INVALID_HANDLE;
    }
    if (!(target->access & KEY_SET_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    return hiveOf(*target).update([&](RegistryHive& hive, bool& changed) -> LONG {
        RegistryKey* found = hive.find(target->path);
        if (!found) {
            return ERROR_KEY_DELETED;
        }
        changed = found->setValue(nameOf(valueName), type, std::move(bytes));
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyExW(HKEY key, const WCHAR* subKey, REGSAM access, DWORD reserved)
{
    if (!subKey || !*subKey || reserved != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::optional<OpenKey> parent = resolve(key);
    if (!parent) {
        return ERROR_INVALID_HANDLE;
    }
    const std::vector<std::u16string> path =
        RegistryHive::canonicalPath(rootName(parent->machine), parent->path, nameOf(subKey));
    if (path.size() <= parent->path.size()) {
        return ERROR_INVALID_PARAMETER;
    }
    return hiveOf(*parent).update([&](RegistryHive& hive, bool& changed) -> LONG {
        const RegistryKey* target = hive.find(path);
        if (!target) {
            return ERROR_FILE_NOT_FOUND;
        }
        if (!target->children.empty()) {
            return ERROR_ACCESS_DENIED;
        }
        RegistryKey* above = hive.find(std::vector<std::u16string>(path.begin(), path.end() - 1));
        changed = above->removeChild(path.back());
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    HandleTable& table = handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.keys.erase(reinterpret_cast<std::uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                        : ERROR_INVALID_HANDLE;
}

LONG RegOpenCurrentUser(REGSAM access, HKEY* result)
{
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    OpenKey root;
    root.machine = false;
    root.access = access;
    *result = addHandle(std::move(root));
    return ERROR_SUCCESS;
}

} // namespace winreg_compat
