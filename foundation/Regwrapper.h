#pragma once

#include "platform/registry/WinReg.h"

// The program's registry calls. Two rules hold for all of them:
// - keys are opened and created in the 32-bit registry view unless the access mask names a view
//   (neither KEY_WOW64_64KEY nor KEY_WOW64_32KEY set: KEY_WOW64_32KEY is added);
// - an open or create under the predefined HKEY_CURRENT_USER refused with ERROR_ACCESS_DENIED is
//   tried once more below the current user's own root (RegOpenCurrentUser with the same mask).
// Every function returns the registry's status (0 on success) and logs nothing; the size and length
// conventions are those of the underlying Reg*W calls. Keys returned by openKey and createKey are
// released with closeKey. No state; callable from any thread.
namespace Regwrapper {

using HKEY = winreg_compat::HKEY;
using TCHAR = winreg_compat::WCHAR; // a UTF-16 code unit
using DWORD = winreg_compat::DWORD;
using LONG = winreg_compat::LONG;
using REGSAM = winreg_compat::REGSAM;
using BYTE = winreg_compat::BYTE;
using HANDLE = winreg_compat::HANDLE;

using winreg_compat::ERROR_ACCESS_DENIED;
using winreg_compat::ERROR_DISK_FULL;
using winreg_compat::ERROR_FILE_NOT_FOUND;
using winreg_compat::ERROR_MORE_DATA;
using winreg_compat::ERROR_NO_MORE_ITEMS;
using winreg_compat::ERROR_SUCCESS;
using winreg_compat::HKEY_CURRENT_USER;
using winreg_compat::HKEY_LOCAL_MACHINE;
using winreg_compat::KEY_READ;
using winreg_compat::KEY_WOW64_32KEY;
using winreg_compat::KEY_WOW64_64KEY;
using winreg_compat::KEY_WRITE;
using winreg_compat::REG_BINARY;
using winreg_compat::REG_CREATED_NEW_KEY;
using winreg_compat::REG_DWORD;
using winreg_compat::REG_EXPAND_SZ;
using winreg_compat::REG_SZ;

LONG openKey(HKEY parent, const TCHAR* subKey, REGSAM access, HKEY* key);
LONG createKey(HKEY parent, const TCHAR* subKey, REGSAM access, HKEY* key, DWORD* disposition);
// nameLength in characters: in, the buffer's capacity; out, the characters written.
LONG enumKey(HKEY key, DWORD index, TCHAR* name, DWORD* nameLength);
// size in bytes: in, the buffer's capacity; out, the bytes stored or needed. A null data buffer
// asks for type and size only.
LONG queryValue(HKEY key, const TCHAR* name, DWORD* type, BYTE* data, DWORD* size);
LONG setValue(HKEY key, const TCHAR* name, DWORD type, const BYTE* data, DWORD size);
LONG closeKey(HKEY key);
// Deletes a subkey that has no subkeys of its own, with its values, in the view rule above.
LONG deleteKey(HKEY parent, const TCHAR* subKey);

// Transactions (see WinReg.h): the changes made through keys created within one reach the registry
// together at commitTransaction, in one write, or not at all. *transaction is null after a failure.
LONG createTransaction(HANDLE* transaction);
// createKey within the transaction.
LONG createKeyTransacted(HKEY parent, const TCHAR* subKey, REGSAM access, HKEY* key, DWORD* disposition,
                         HANDLE transaction);
LONG commitTransaction(HANDLE transaction);
// Releases the transaction, dropping its changes when it has not been committed.
LONG closeTransaction(HANDLE transaction);

// The registry calls underneath, replaceable so that tests can watch the masks and refuse calls.
struct Backend
{
    LONG (*openKeyEx)(HKEY, const TCHAR*, DWORD, REGSAM, HKEY*);
    LONG (*createKeyEx)
    (HKEY, const TCHAR*, DWORD, TCHAR*, DWORD, REGSAM, const winreg_compat::SECURITY_ATTRIBUTES*, HKEY*,
     DWORD*);
    LONG (*enumKeyEx)(HKEY, DWORD, TCHAR*, DWORD*, DWORD*, TCHAR*, DWORD*, winreg_compat::FILETIME*);
    LONG (*queryValueEx)(HKEY, const TCHAR*, DWORD*, DWORD*, BYTE*, DWORD*);
    LONG (*setValueEx)(HKEY, const TCHAR*, DWORD, DWORD, const BYTE*, DWORD);
    LONG (*closeKey)(HKEY);
    LONG (*openCurrentUser)(REGSAM, HKEY*);
    LONG (*deleteKeyEx)(HKEY, const TCHAR*, REGSAM, DWORD);
    LONG (*createKeyTransacted)
    (HKEY, const TCHAR*, DWORD, TCHAR*, DWORD, REGSAM, const winreg_compat::SECURITY_ATTRIBUTES*, HKEY*,
     DWORD*, HANDLE, void*);
    HANDLE (*createTransaction)(winreg_compat::SECURITY_ATTRIBUTES*, void*, DWORD, DWORD, DWORD, DWORD, TCHAR*);
    winreg_compat::BOOL (*commitTransaction)(HANDLE);
    winreg_compat::BOOL (*closeHandle)(HANDLE);
    DWORD (*lastError)();
};

const Backend& defaultBackend();
// Installs a backend that must outlive its use; nullptr restores the default.
void setBackend(const Backend* backend);

} // namespace Regwrapper
