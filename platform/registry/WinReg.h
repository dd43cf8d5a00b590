#pragma once

#include <cstdint>
#include <string>

// The registry calls keystead makes, with their Windows names, argument shapes and status codes,
// over file-backed hives. Linux has no registry; the middleware's installer, the Java Card
// registration and the tests read and write these hives as the Windows program reads and writes
// its registry.
//
// Semantics kept from Windows:
// - Two hives, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER; RegOpenCurrentUser opens the latter's root.
// - Key and value names compare case-insensitively and keep the case they were created with.
// - Under HKEY_LOCAL_MACHINE, "SOFTWARE\Wow6432Node\X" and "SOFTWARE\X" are one key. There is only
//   one view here, so both view bits of an access mask are accepted and name the same keys.
// - Subkeys enumerate sorted case-insensitively; an index past the end gives ERROR_NO_MORE_ITEMS.
// - Values are typed byte strings stored exactly as given; strings are UTF-16LE and a writer counts
//   the terminating NUL in the size when it wants it stored. A query with a null data pointer
//   reports type and size; a buffer that is too small gives ERROR_MORE_DATA and the needed size.
// - A handle opened without KEY_SET_VALUE cannot set values; a hive file that cannot be written
//   (read-only file or folder, or a file holding malformed lines that a rewrite would drop) gives
//   ERROR_ACCESS_DENIED on create or set; a file system without room for the new hive file gives
//   ERROR_DISK_FULL. Either way the hive file stays as it was.
//
// Storage: one text file per hive in the syntax of registry exports ("REGEDIT4" or "Windows
// Registry Editor Version 5.00" header, [key] sections, "name"="text", dword:, hex:, hex(N):,
// backslash continuations). Every call reads the file afresh, so other processes' writes are seen
// at once; the same bytes are parsed once and that parse is shared by every call that reads them.
// Writes happen under an exclusive lock on "<hive file>.lock", re-read the file inside the
// lock and replace it atomically (temporary file and rename), so concurrent writers never lose
// each other's values. A malformed line is reported (file and line) through the diagnostic handler
// and its data is treated as absent. A file with a key deeper than the registry holds (512 levels)
// is damaged as a whole: it is reported the same way and read as an empty hive.
//
// Transactions: a key created with RegCreateKeyTransactedW belongs to a transaction, and so do the
// keys created or opened below it. Creating keys, setting values and deleting keys through them is
// checked at once as a write would be (status codes included: a hive that cannot be written gives
// ERROR_ACCESS_DENIED) but only recorded; CommitTransaction applies all the recorded changes in one
// replacement of the hive file, under the lock, so the hive holds either none or all of them, even
// when the process dies at any moment. RollbackTransaction, or closing the transaction's handle
// without committing, drops them and writes nothing. Reads through a transaction's keys see the
// hive with its recorded changes. One transaction writes one hive: a key of the other hive gives
// ERROR_INVALID_PARAMETER. Once the transaction has ended, writes through its keys give
// ERROR_TRANSACTION_NOT_ACTIVE and reads see the hive as it is.
//
// All calls may be made from any thread.
namespace winreg_compat {

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using REGSAM = DWORD;
using WCHAR = char16_t;
using BOOL = int;
using HANDLE = void*;

struct HKEY__;
using HKEY = HKEY__*;
struct SECURITY_ATTRIBUTES;

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The predefined roots. Their addresses are constants, usable during static initialisation.
extern HKEY__ currentUserRoot;
extern HKEY__ localMachineRoot;
constexpr HKEY HKEY_CURRENT_USER = &currentUserRoot;
constexpr HKEY HKEY_LOCAL_MACHINE = &localMachineRoot;

// Status codes.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_KEY_DELETED = 1018;
constexpr LONG ERROR_TRANSACTION_NOT_ACTIVE = 6701;

// What CreateTransaction returns when it fails.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t(0));

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights and views.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Create options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `key`. A null or empty subkey opens `key` itself again.
// 2 when the key does not exist; *result is null after a failure.
LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD options, REGSAM access, HKEY* result);

// Opens the key, creating it and any missing parents. *disposition (when given) tells which.
// Key names holding CR or LF or an unpaired surrogate, and a key more than 512 levels below the
// root, give ERROR_INVALID_PARAMETER.
LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options,
                     REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition);

// RegCreateKeyExW within a transaction (see above). `extendedParameter` must be null.
LONG RegCreateKeyTransactedW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* keyClass, DWORD options,
                             REGSAM access, const SECURITY_ATTRIBUTES* security, HKEY* result,
                             DWORD* disposition, HANDLE transaction, void* extendedParameter);

// A new transaction, released with CloseHandle. The arguments are accepted and not used. On failure
// INVALID_HANDLE_VALUE, and GetLastError tells why.
HANDLE CreateTransaction(SECURITY_ATTRIBUTES* security, void* unitOfWork, DWORD createOptions,
                         DWORD isolationLevel, DWORD isolationFlags, DWORD timeout, WCHAR* description);

// Applies the transaction's changes in one write of its hive file and ends it. On failure (FALSE,
// with GetLastError's status) nothing is written and the transaction has ended all the same.
// ERROR_TRANSACTION_NOT_ACTIVE when it has ended already, ERROR_INVALID_HANDLE for an unknown handle.
BOOL CommitTransaction(HANDLE transaction);

// Drops the transaction's changes and ends it.
BOOL RollbackTransaction(HANDLE transaction);

// Releases a transaction's handle, rolling it back when it has not been committed.
BOOL CloseHandle(HANDLE transaction);

// The status of the calling thread's last failed transaction call.
DWORD GetLastError();

// The subkey at `index`. *nameLength: in, the buffer's capacity in characters (terminator
// included); out, the characters written without the terminator. A name that does not fit gives
// ERROR_MORE_DATA and leaves *nameLength unchanged.
LONG RegEnumKeyExW(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* reserved, WCHAR* keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime);

// A value's type and bytes. A null or empty name is the key's default value. *size: in, the
// buffer's capacity in bytes; out, the bytes stored or needed.
LONG RegQueryValueExW(HKEY key, const WCHAR* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);

// Stores `size` bytes of `data` as the value, replacing a value of the same name.
LONG RegSetValueExW(HKEY key, const WCHAR* valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);

// Deletes the subkey with its values. A key that still has subkeys is not deleted (5), a missing
// one gives 2; a null or empty subkey name gives 87. `access` names the view (one view here) and
// `reserved` must be 0. Handles still open on the deleted key then give ERROR_KEY_DELETED.
LONG RegDeleteKeyExW(HKEY key, const WCHAR* subKey, REGSAM access, DWORD reserved);

// Releases a handle; closing a predefined root is a no-op. An unknown handle gives 6.
LONG RegCloseKey(HKEY key);

// A handle to the root of the current user's hive, released with RegCloseKey.
LONG RegOpenCurrentUser(REGSAM access, HKEY* result);

// The file that holds a predefined root's hive: $KEYSTEAD_REGISTRY_DIR/<root name>.reg when the
// variable is set, else the build-time machine folder for HKEY_LOCAL_MACHINE and
// $XDG_CONFIG_HOME/keystead/registry (default ~/.config) for HKEY_CURRENT_USER. The root names are
// "HKEY_LOCAL_MACHINE" and "HKEY_CURRENT_USER". Empty for any other handle.
std::string hiveFilePath(HKEY root);

// Receives one line per problem found in a hive file ("<file>:<line>: <reason>"). Each distinct
// file content is reported once. The default handler (also restored by nullptr) writes to stderr.
using DiagnosticHandler = void (*)(const std::string& message);
void setDiagnosticHandler(DiagnosticHandler handler);

} // namespace winreg_compat
