/*
 * Routes every registry call through a Backend of function pointers, the default Reg* functions or
 * one installed by setBackend, looked up afresh on each call. Open and create calls pass their
 * access mask through withView and, when refused under HKEY_CURRENT_USER, through
 * retryBelowCurrentUser. Transaction calls turn handle and BOOL results into registry statuses.
 */
#include "foundation/Regwrapper.h"

#include <atomic>

namespace Regwrapper {

namespace {

constexpr REGSAM ViewBits = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// Null means the default backend; atomic so that a replacement stored by a test is read without a
// data race on other threads.
std::atomic<const Backend*> currentBackend{nullptr};

const Backend& backend()
{
    const Backend* installed = currentBackend.load();
    return installed ? *installed : defaultBackend();
}

REGSAM withView(REGSAM access)
{
    // KEY_READ becomes KEY_READ | KEY_WOW64_32KEY; a mask already naming either view passes
    // unchanged.
    return (access & ViewBits) == 0 ? access | KEY_WOW64_32KEY : access;
}

// The current user's root is opened for the one retry and closed right after it: the retry's own
// key is what the caller receives.
template <typename Call>
LONG retryBelowCurrentUser(const Backend& calls, HKEY parent, REGSAM mask, LONG status, Call call)
{
    // Success, any other failure, or a parent other than the predefined root returns the first
    // status as it is.
    if (status != ERROR_ACCESS_DENIED || parent != HKEY_CURRENT_USER) {
        return status;
    }
    HKEY user = nullptr;
    status = calls.openCurrentUser(mask, &user);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    status = call(user);
    // The root is closed whether the retry succeeded or not.
    calls.closeKey(user);
    return status;
}

} // namespace

const Backend& defaultBackend()
{
    // Built once on first use; function-local statics are initialised thread-safely.
    static const Backend registry = {
        winreg_compat::RegOpenKeyExW,      winreg_compat::RegCreateKeyExW, winreg_compat::RegEnumKeyExW,
        winreg_compat::RegQueryValueExW,   winreg_compat::RegSetValueExW,  winreg_compat::RegCloseKey,
        winreg_compat::RegOpenCurrentUser, winreg_compat::RegDeleteKeyExW, winreg_compat::RegCreateKeyTransactedW,
        winreg_compat::CreateTransaction,  winreg_compat::CommitTransaction, winreg_compat::CloseHandle,
        winreg_compat::GetLastError,
    };
    return registry;
}

void setBackend(const Backend* replacement)
{
    currentBackend.store(replacement);
}

LONG openKey(HKEY parent, const TCHAR* subKey, REGSAM access, HKEY* key)
{
    // Computed once, so the first try and the retry ask with the same mask.
    const REGSAM mask = withView(access);
    const Backend& calls = backend();
    const LONG status = calls.openKeyEx(parent, subKey, 0, mask, key);
    return retryBelowCurrentUser(calls, parent, mask, status,
                                 [&](HKEY user) { return calls.openKeyEx(user, subKey, 0, mask, key); });
}

LONG createKey(HKEY parent, const TCHAR* subKey, REGSAM access, HKEY* key, DWORD* disposition)
{
    const REGSAM mask = withView(access);
    const Backend& calls = backend();
    // Called at most twice: with the parent, then, on a retry, with the user's own root.
    const auto create = [&](HKEY below) {
        return calls.createKeyEx(below, subKey, 0, nullptr, winreg_compat::REG_OPTION_NON_VOLATILE, mask,
                                 nullptr, key, disposition);
    };
    return retryBelowCurrentUser(calls, parent, mask, create(parent), create);
}

LONG enumKey(HKEY key, DWORD index, TCHAR* name, DWORD* nameLength)
{
    return backend().enumKeyEx(key, index, name, nameLength, nullptr, nullptr, nullptr, nullptr);
}

LONG queryValue(HKEY key, const TCHAR* name, DWORD* type, BYTE* data, DWORD* size)
{
    return backend().queryValueEx(key, name, nullptr, type, data, size);
}

LONG setValue(HKEY key, const TCHAR* name, DWORD type, const BYTE* data, DWORD size)
{
    return backend().setValueEx(key, name, 0, type, data, size);
}

LONG closeKey(HKEY key)
{
    return backend().closeKey(key);
}

LONG deleteKey(HKEY parent, const TCHAR* subKey)
{
    // withView(0) gives KEY_WOW64_32KEY alone: the deletion happens in the 32-bit view.
    return backend().deleteKeyEx(parent, subKey, withView(0), 0);
}

LONG createTransaction(HANDLE* transaction)
{
    const Backend& calls = backend();
    *transaction = calls.createTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    // INVALID_HANDLE_VALUE is turned into null, the value RegistryTransaction's destructor tests.
    if (*transaction == winreg_compat::INVALID_HANDLE_VALUE) {
        *transaction = nullptr;
        return static_cast<LONG>(calls.lastError());
    }
    return ERROR_SUCCESS;
}

LONG createKeyTransacted(HKEY parent, const TCHAR* subKey, REGSAM access, HKEY* key, DWORD* disposition,
                         HANDLE transaction)
{
    const REGSAM mask = withView(access);
    const Backend& calls = backend();
    const auto create = [&](HKEY below) {
        return calls.createKeyTransacted(below, subKey, 0, nullptr, winreg_compat::REG_OPTION_NON_VOLATILE, mask,
                                         nullptr, key, disposition, transaction, nullptr);
    };
    return retryBelowCurrentUser(calls, parent, mask, create(parent), create);
}

LONG commitTransaction(HANDLE transaction)
{
    const Backend& calls = backend();
    // The BOOL result becomes a status: failure reports the thread's last error.
    return calls.commitTransaction(transaction) ? ERROR_SUCCESS : static_cast<LONG>(calls.lastError());
}

LONG closeTransaction(HANDLE transaction)
{
    const Backend& calls = backend();
    return calls.closeHandle(transaction) ? ERROR_SUCCESS : static_cast<LONG>(calls.lastError());
}

} // namespace Regwrapper
