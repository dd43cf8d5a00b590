/*
 * Keeps a per-thread last-error value and turns status codes into short English texts for logs. It
 * also converts between the UTF-16 text of the calls and UTF-8. The calls in this layer use these
 * to report failures: a failing call stores its code with SetLastError, and a caller reads it back
 * on the same thread.
 */
#include "platform/certstore/CryptTypes.h"

#include "common/Utf16.h"

namespace wincrypt_compat {

namespace {

// thread_local gives each thread its own value, so one thread's failure never overwrites
// another's. It starts as ERROR_SUCCESS until the thread's first failing call.
thread_local DWORD lastError = ERROR_SUCCESS;

struct ErrorEntry
{
    DWORD code;
    const char* text;
};

// Win32 and HRESULT-style codes with the same meaning (ERROR_ACCESS_DENIED and E_ACCESSDENIED) are
// different numbers, so each needs its own entry.
constexpr ErrorEntry errorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_MORE_DATA, "More data is available."},
    {E_FAIL, "Unspecified error."},
    {E_ACCESSDENIED, "Access is denied."},
    {E_INVALIDARG, "The parameter is incorrect."},
    {NTE_BAD_HASH, "Invalid hash."},
    {NTE_BAD_KEY, "Invalid key."},
    {NTE_BAD_LEN, "Bad length."},
    {NTE_BAD_DATA, "Invalid data."},
    {NTE_BAD_SIGNATURE, "Invalid signature."},
    {NTE_BAD_ALGID, "Invalid algorithm specified."},
    {NTE_BAD_FLAGS, "Invalid flags specified."},
    {NTE_BAD_TYPE, "Invalid type specified."},
    {NTE_BAD_KEY_STATE, "Key not valid for use in specified state."},
    {NTE_BAD_HASH_STATE, "Hash not valid for use in specified state."},
    {NTE_NO_KEY, "Key does not exist."},
    {NTE_EXISTS, "Object already exists."},
    {NTE_BAD_KEYSET, "Keyset does not exist."},
    {NTE_PROV_TYPE_NOT_DEF, "Provider type not defined."},
    {NTE_PROV_TYPE_NO_MATCH, "The provider type does not match the provider."},
    {NTE_BAD_KEYSET_PARAM, "The keyset parameter is invalid."},
    {NTE_FAIL, "An internal error occurred."},
    {CRYPT_E_NOT_FOUND, "Cannot find object or property."},
    {CRYPT_E_EXISTS, "The object or property already exists."},
    {CRYPT_E_NO_KEY_PROPERTY, "Cannot find the certificate and private key for decryption."},
    {CRYPT_E_ASN1_BADTAG, "ASN1 bad tag value met."},
};

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD code)
{
    lastError = code;
}

std::string errorText(DWORD code)
{
    // A linear search. The first entry whose code matches wins.
    for (const ErrorEntry& entry : errorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // An unknown code gives an empty string.
    return {};
}

std::string utf8FromWide(const WCHAR* text)
{
    std::string out;
    // A null pointer leaves the result empty.
    if (text != nullptr) {
        // A lone surrogate becomes U+FFFD instead of making the conversion fail.
        utf16::toUtf8(text, out, utf16::LoneSurrogate::Replacement);
    }
    return out;
}

std::u16string wideFromUtf8(const std::string& text)
{
    return utf16::fromUtf8(text, utf16::InvalidUtf8::Replacement);
}

} // namespace wincrypt_compat
