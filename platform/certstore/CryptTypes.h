#pragma once

#include <cstdint>
#include <string>

// Types, constants and error handling shared by the certificate-store and key-container calls.
//
// Linux has no certificate stores and no key containers, so keystead keeps its own, file-backed,
// and offers them through the calls the certificate code makes, with their argument shapes,
// semantics and status codes. Everything lives in this namespace: pcsclite's headers define DWORD
// and friends globally, and both must be usable side by side.
//
// Every call that fails sets the calling thread's last error (GetLastError); a call that succeeds
// leaves it alone unless stated otherwise.
namespace wincrypt_compat {

using BYTE = std::uint8_t;
using DWORD = std::uint32_t;
using ALG_ID = std::uint32_t;
using WCHAR = char16_t;

// Encoding types.
constexpr DWORD X509_ASN_ENCODING = 0x00000001;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

// Provider types and key specs.
constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;
constexpr DWORD AT_KEYEXCHANGE = 1;
constexpr DWORD AT_SIGNATURE = 2;

// Algorithm identifiers.
constexpr ALG_ID CALG_RSA_SIGN = 0x00002400;
constexpr ALG_ID CALG_RSA_KEYX = 0x0000A400;
constexpr ALG_ID CALG_SHA1 = 0x00008004;
constexpr ALG_ID CALG_SHA_256 = 0x0000800C;

// Status codes: the Win32 ones and the HRESULT-style ones of the certificate and key services.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_MORE_DATA = 234;

constexpr DWORD E_FAIL = 0x80004005;
constexpr DWORD E_ACCESSDENIED = 0x80070005;
constexpr DWORD E_INVALIDARG = 0x80070057;

constexpr DWORD NTE_BAD_HASH = 0x80090002;
constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_LEN = 0x80090004;
constexpr DWORD NTE_BAD_DATA = 0x80090005;
constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000B;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000C;
constexpr DWORD NTE_NO_KEY = 0x8009000D;
constexpr DWORD NTE_EXISTS = 0x8009000F;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017;
constexpr DWORD NTE_PROV_TYPE_NO_MATCH = 0x8009001B;
constexpr DWORD NTE_BAD_KEYSET_PARAM = 0x8009001F;
constexpr DWORD NTE_FAIL = 0x80090020;

constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004;
constexpr DWORD CRYPT_E_EXISTS = 0x80092005;
constexpr DWORD CRYPT_E_NO_KEY_PROPERTY = 0x8009200B;
constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD code);

// A one-line English description of a status code of this layer, for logs; empty for a code the
// layer does not know (the caller then shows the number only).
std::string errorText(DWORD code);

// Conversions between the UTF-16 text of these calls and UTF-8. A null pointer reads as empty
// text; invalid sequences become U+FFFD.
std::string utf8FromWide(const WCHAR* text);
std::u16string wideFromUtf8(const std::string& text);

} // namespace wincrypt_compat
