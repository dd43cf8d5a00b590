/*
 * Provides the Windows registry calls over two hive files, one for the machine and one for the
 * current user, each kept as registry export text. A handle is an id in a process-wide table that
 * maps to an OpenKey (which hive, canonical path, access mask, optional transaction); the two
 * predefined roots resolve without the table. Reads load the hive and, for a key inside an active
 * transaction, replay the transaction's recorded changes onto a copy. Writes are Change callables:
 * run at once through HiveFile::update, or tried, recorded in a Transaction and replayed in one
 * update at commit. Registry calls return a LONG status; transaction calls return BOOL and set a
 * per-thread last error.
 */
#include "platform/registry/WinReg.h"

#include "common/UserFolders.h"
#include "platform/registry/HiveFile.h"
#include "platform/registry/RegistryHive.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#ifndef KEYSTEAD_REGISTRY_MACHINE_DIR
// Directory of the machine hive when KEYSTEAD_REGISTRY_DIR yields nothing; a build may define its
// own.
#define KEYSTEAD_REGISTRY_MACHINE_DIR "/etc/keystead/registry"
#endif

namespace winreg_compat {

// Nothing in this file reads the field; only the objects' distinct addresses can matter.
struct HKEY__
{
    int unused;
};

HKEY__ currentUserRoot{};
HKEY__ localMachineRoot{};

namespace {

// Passed as the root name to hive parsing and canonicalPath, and give the file names, e.g.
// "HKEY_LOCAL_MACHINE.reg".
constexpr const char* LocalMachineName = "HKEY_LOCAL_MACHINE";
constexpr const char* CurrentUserName = "HKEY_CURRENT_USER";

// The changes recorded for one transaction, applied in one update of its hive at commit.
struct Transaction
{
    // Guards every other field; held in applyChange, loadView, endTransaction and CloseHandle.
    std::mutex mutex;
    // Cleared by commit, rollback or close; after that applyChange refuses new changes and
    // loadView ignores the recorded ones.
    bool active = true;
    // Which hive the changes are for: the one of the first key that records a change.
    bool bound = false;
    // Meaningful only once bound is set.
    bool machine = false;
    // Replayed in this order, both for each trial and at commit.
    std::vector<HiveFile::Change> changes;
};

// What a key handle stands for; resolve hands out copies, so callers use it without holding the
// table lock.
struct OpenKey
{
    bool machine = false;
    // Canonical names below the root; empty for the root itself.
    std::vector<std::u16string> path;
    // Checked for KEY_SET_VALUE when setting values and, on the parent, for KEY_CREATE_SUB_KEY
    // when creating keys.
    REGSAM access = 0;
    // The transaction the key's writes are recorded in; null for keys that write at once.
    std::shared_ptr<Transaction> transaction;
};

// Keys and transactions draw ids from one counter, so a key handle never equals a transaction
// handle: the first id is 0x1000, the next 0x1010, and ids are not reused.
struct HandleTable
{
    std::mutex mutex;
    std::map<std::uintptr_t, OpenKey> keys;
    std::map<std::uintptr_t, std::shared_ptr<Transaction>> transactions;
    std::uintptr_t next = 0x1000;
};

// Set only by failWith; read by GetLastError on the same thread.
thread_local DWORD lastError = ERROR_SUCCESS;

BOOL failWith(LONG status)
{
    // Returns FALSE so a BOOL call can return the result directly.
    lastError = static_cast<DWORD>(status);
    return 0;
}

HandleTable& handles()
{
    static HandleTable table;
    return table;
}

std::optional<OpenKey> resolve(HKEY key)
{
    // A predefined root yields a fresh OpenKey: empty path, full access, no transaction.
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

// Shared ownership keeps the transaction alive for callers even after CloseHandle erases it from
// the table.
std::shared_ptr<Transaction> findTransaction(HANDLE handle)
{
    HandleTable& table = handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.transactions.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.transactions.end() ? nullptr : it->second;
}

const char* rootName(bool machine)
{
    return machine ? LocalMachineName : CurrentUserName;
}

// A new HiveFile for each call, naming the hive's path and root name; nothing is cached here.
HiveFile hiveOf(bool machine)
{
    return HiveFile(hiveFilePath(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER), rootName(machine), !machine);
}

// Applies changes in order; the first failure stops them. `changed` tells whether any changed the hive.
LONG applyAll(const std::vector<HiveFile::Change>& changes, RegistryHive& hive, bool& changed)
{
    // `changed` is only ever OR-ed, so the caller must start it at false.
    for (const HiveFile::Change& change : changes) {
        bool one = false;
        const LONG status = change(hive, one);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        changed = changed || one;
    }
    return ERROR_SUCCESS;
}

// Writes the change to the key's hive now or, for a key within a transaction, records it. A
// recorded change is first tried, with the changes recorded before it, on the hive's freshest
// content under the writers' lock, so that it fails now as the write would; nothing is written.
LONG applyChange(const OpenKey& key, HiveFile::Change change)
{
    // Without a transaction the change goes straight into the hive's update.
    if (!key.transaction) {
        return hiveOf(key.machine).update(change);
    }
    Transaction& transaction = *key.transaction;
    std::lock_guard<std::mutex> lock(transaction.mutex);
    if (!transaction.active) {
        return ERROR_TRANSACTION_NOT_ACTIVE;
    }
    // A transaction holds changes for a single hive: once bound, keys of the other hive are
    // refused.
    if (transaction.bound && transaction.machine != key.machine) {
        return ERROR_INVALID_PARAMETER;
    }
    // The trial replays every recorded change and then the new one on the current content, so a
    // change that depends on an earlier recorded one succeeds and a conflicting one fails with its
    // real status.
    const LONG status = hiveOf(key.machine).update([&](RegistryHive& hive, bool& changed) -> LONG {
        bool ignored = false;
        LONG tried = applyAll(transaction.changes, hive, ignored);
        if (tried == ERROR_SUCCESS) {
            tried = change(hive, ignored);
        }
        // Reporting no change keeps the trial out of the file.
        changed = false;
        return tried;
    });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Only a change whose trial succeeded is recorded and binds the transaction; a failing one
    // leaves it as it was.
    transaction.bound = true;
    transaction.machine = key.machine;
    transaction.changes.push_back(std::move(change));
    return ERROR_SUCCESS;
}

// The key's hive as reads through the key see it: with its transaction's recorded changes while
// the transaction is active.
LONG loadView(const OpenKey& key, std::shared_ptr<const RegistryHive>& hive)
{
    LONG status = hiveOf(key.machine).load(hive);
    if (status != ERROR_SUCCESS || !key.transaction) {
        return status;
    }
    std::vector<HiveFile::Change> recorded;
    {
        std::lock_guard<std::mutex> lock(key.transaction->mutex);
        if (key.transaction->active && key.transaction->machine == key.machine) {
            // Copied under the lock so the replay below runs without holding it.
            recorded = key.transaction->changes;
        }
    }
    if (recorded.empty()) {
        return ERROR_SUCCESS;
    }
    std::vector<RegistryHive::Problem> problems;
    // The loaded hive is const and shared, so the view is a private copy made by serializing and
    // parsing it; parse problems are ignored.
    auto view = std::make_shared<RegistryHive>(
        RegistryHive::parse(rootName(key.machine), hive->serialize(), problems));
    bool changed = false;
    status = applyAll(recorded, *view, changed);
    // The view replaces the hive even when replay fails; withKey stops on the failing status
    // before reading it.
    hive = std::move(view);
    return status;
}

std::u16string_view nameOf(const WCHAR* name)
{
    // A null name becomes the empty name.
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
    const LONG status = loadView(*key, hive);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    const RegistryKey* found = hive->find(key->path);
    // The handle is still open but its key is gone from this view, so the key was deleted after it
    // was opened.
    return found ? read(*found) : ERROR_KEY_DELETED;
}

} // namespace

// For example, with KEYSTEAD_REGISTRY_DIR giving "/tmp/r" the user hive is
// "/tmp/r/HKEY_CURRENT_USER.reg"; roots other than the two predefined ones yield an empty path.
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

// `options` is ignored and `access` is stored without checking it against the parent's; the new
// handle joins the parent's transaction, if any.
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
    // A null or empty subKey leaves the parent's path, so the call opens a second handle to the
    // parent key.
    opened.path = RegistryHive::canonicalPath(rootName(parent->machine), parent->path, nameOf(subKey));
    opened.transaction = parent->transaction;
    std::shared_ptr<const RegistryHive> hive;
    const LONG status = loadView(opened, hive);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Existence is judged on the view, so a key created earlier in the same transaction can be
    // opened.
    if (!hive->find(opened.path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    *result = addHandle(std::move(opened));
    return ERROR_SUCCESS;
}

namespace {

// RegCreateKeyExW, within `transaction` when given, else within the parent's when it has one.
LONG createKey(HKEY key, const WCHAR* subKey, REGSAM access, HKEY* result, DWORD* disposition,
               std::shared_ptr<Transaction> transaction)
{
    // Unlike opening, creating requires a subKey.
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
    // An explicit transaction takes precedence over the parent's.
    opened.transaction = transaction ? std::move(transaction) : parent->transaction;
    // A key deeper than the registry holds would make the hive file one that reads as damaged.
    if (opened.path.size() > MaxKeyDepth) {
        return ERROR_INVALID_PARAMETER;
    }
    for (const std::u16string& name : opened.path) {
        if (!isStorableName(name)) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    // A recorded change runs again at commit, after this call has returned: it holds its own copies.
    auto created = std::make_shared<std::atomic<bool>>(false);
    const LONG status = applyChange(
        opened, [parentPath = parent->path, parentAccess = parent->access, path = opened.path,
                 created](RegistryHive& hive, bool& changed) -> LONG {
            // The parent may have been deleted since its handle was opened.
            if (!hive.find(parentPath)) {
                return ERROR_KEY_DELETED;
            }
            // Opening an existing key needs no KEY_CREATE_SUB_KEY; only making a new one does.
            if (!hive.find(path) && !(parentAccess & KEY_CREATE_SUB_KEY)) {
                return ERROR_ACCESS_DENIED;
            }
            bool made = false;
            hive.create(path, made);
            *created = made;
            changed = made;
            return ERROR_SUCCESS;
        });
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (disposition) {
        *disposition = *created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    *result = addHandle(std::move(opened));
    return ERROR_SUCCESS;
}

} // namespace

LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options,
                     REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition)
{
    // The reserved, class, options and security arguments are not used.
    return createKey(key, subKey, access, result, disposition, nullptr);
}

LONG RegCreateKeyTransactedW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options,
                             REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result,
                             DWORD* disposition, HANDLE transaction, void* extendedParameter)
{
    // Cleared first so the result is null on every failure.
    if (result) {
        *result = nullptr;
    }
    if (extendedParameter) {
        return ERROR_INVALID_PARAMETER;
    }
    std::shared_ptr<Transaction> within = findTransaction(transaction);
    if (!within) {
        return ERROR_INVALID_HANDLE;
    }
    return createKey(key, subKey, access, result, disposition, std::move(within));
}

// All arguments are ignored; the new transaction is active and not yet bound to a hive.
HANDLE CreateTransaction(SECURITY_ATTRIBUTES* security, void* unitOfWork, DWORD createOptions,
                         DWORD isolationLevel, DWORD isolationFlags, DWORD timeout, WCHAR* description)
{
    HandleTable& table = handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    const std::uintptr_t id = table.next;
    table.next += 0x10;
    table.transactions.emplace(id, std::make_shared<Transaction>());
    return reinterpret_cast<HANDLE>(id);
}

namespace {

// Ends an active transaction: its changes are taken out of it, to be applied or dropped.
LONG endTransaction(HANDLE handle, std::shared_ptr<Transaction>* ended, std::vector<HiveFile::Change>* changes)
{
    std::shared_ptr<Transaction> transaction = findTransaction(handle);
    if (!transaction) {
        return ERROR_INVALID_HANDLE;
    }
    std::lock_guard<std::mutex> lock(transaction->mutex);
    if (!transaction->active) {
        return ERROR_TRANSACTION_NOT_ACTIVE;
    }
    // Ending it first means any later applyChange or loadView on its keys ignores it.
    transaction->active = false;
    *changes = std::move(transaction->changes);
    // A moved-from vector is valid but unspecified; clearing it leaves it certainly empty.
    transaction->changes.clear();
    *ended = std::move(transaction);
    return ERROR_SUCCESS;
}

} // namespace

BOOL CommitTransaction(HANDLE handle)
{
    std::shared_ptr<Transaction> transaction;
    std::vector<HiveFile::Change> changes;
    const LONG ended = endTransaction(handle, &transaction, &changes);
    if (ended != ERROR_SUCCESS) {
        return failWith(ended);
    }
    // Nothing recorded also means the transaction never bound a hive, so no update is needed.
    if (changes.empty()) {
        return 1;
    }
    // The changes run again on the hive's current content: one that succeeded when recorded can
    // fail now, e.g. with ERROR_KEY_DELETED if another writer removed its key, and applyAll stops
    // at that first failure.
    const LONG status = hiveOf(transaction->machine).update(
        [&changes](RegistryHive& hive, bool& changed) { return applyAll(changes, hive, changed); });
    return status == ERROR_SUCCESS ? 1 : failWith(status);
}

BOOL RollbackTransaction(HANDLE handle)
{
    std::shared_ptr<Transaction> transaction;
    std::vector<HiveFile::Change> changes;
    const LONG ended = endTransaction(handle, &transaction, &changes);
    // The taken changes are dropped when the local vector is destroyed.
    return ended == ERROR_SUCCESS ? 1 : failWith(ended);
}

// Closes only transaction handles; a key handle yields ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE handle)
{
    std::shared_ptr<Transaction> transaction;
    {
        HandleTable& table = handles();
        std::lock_guard<std::mutex> lock(table.mutex);
        const auto it = table.transactions.find(reinterpret_cast<std::uintptr_t>(handle));
        if (it == table.transactions.end()) {
            return failWith(ERROR_INVALID_HANDLE);
        }
        transaction = std::move(it->second);
        table.transactions.erase(it);
    }
    // Taken after the table lock is released: the two locks are never held together here.
    std::lock_guard<std::mutex> lock(transaction->mutex);
    transaction->active = false;
    transaction->changes.clear();
    return 1;
}

DWORD GetLastError()
{
    return lastError;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* reserved, WCHAR* keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime)
{
    if (!name || !nameLength) {
        return ERROR_INVALID_PARAMETER;
    }
    // The index walks the case-insensitive order of the children, and std::advance over the map
    // costs time in proportion to the index.
    return withKey(key, [&](const RegistryKey& found) -> LONG {
        if (index >= found.children.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        auto it = found.children.begin();
        std::advance(it, index);
        const std::u16string& childName = it->first;
        // nameLength is in characters and must include the terminator: "Run" needs 4, and on
        // success becomes 3; on ERROR_MORE_DATA it is left unchanged.
        if (childName.size() + 1 > *nameLength) {
            return ERROR_MORE_DATA;
        }
        std::memcpy(name, childName.data(), childName.size() * sizeof(WCHAR));
        name[childName.size()] = 0;
        *nameLength = static_cast<DWORD>(childName.size());
        // Classes and write times are not kept: they are reported as empty and zero.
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
        // The type is written even when the buffer turns out too small.
        if (type) {
            *type = value->type;
        }
        if (!size) {
            return ERROR_SUCCESS;
        }
        const auto needed = static_cast<DWORD>(value->data.size());
        // Sizes are in bytes: a 10-byte value with *size 8 returns ERROR_MORE_DATA and sets *size
        // to 10; a null data pointer just reports the size.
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
    // A null data pointer is accepted only with size 0, which stores empty data.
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
    return applyChange(*target, [path = target->path, name = std::u16string(nameOf(valueName)), type,
                                 bytes = std::string(reinterpret_cast<const char*>(data), data ? size : 0)](
                                    RegistryHive& hive, bool& changed) -> LONG {
        RegistryKey* found = hive.find(path);
        if (!found) {
            return ERROR_KEY_DELETED;
        }
        // Setting an identical value reports no change.
        changed = found->setValue(name, type, bytes);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyExW(HKEY key, const WCHAR* subKey, REGSAM access, DWORD reserved)
{
    // `access` is not used, and the deletion honours the parent handle's transaction.
    if (!subKey || !*subKey || reserved != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::optional<OpenKey> parent = resolve(key);
    if (!parent) {
        return ERROR_INVALID_HANDLE;
    }
    const std::vector<std::u16string> path =
        RegistryHive::canonicalPath(rootName(parent->machine), parent->path, nameOf(subKey));
    // The target must lie strictly below the parent: a subKey of only backslashes leaves the
    // parent's own path and is refused.
    if (path.size() <= parent->path.size()) {
        return ERROR_INVALID_PARAMETER;
    }
    return applyChange(*parent, [path](RegistryHive& hive, bool& changed) -> LONG {
        const RegistryKey* target = hive.find(path);
        if (!target) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Only a key without subkeys can be deleted.
        if (!target->children.empty()) {
            return ERROR_ACCESS_DENIED;
        }
        // This key exists because the target was found below it.
        RegistryKey* above = hive.find(std::vector<std::u16string>(path.begin(), path.end() - 1));
        changed = above->removeChild(path.back());
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key)
{
    // Closing a predefined root succeeds and does nothing; closing any other handle twice fails
    // the second time.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    HandleTable& table = handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.keys.erase(reinterpret_cast<std::uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                        : ERROR_INVALID_HANDLE;
}

// Unlike the predefined HKEY_CURRENT_USER, this handle carries only the access asked for and stays
// in the table until RegCloseKey.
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
