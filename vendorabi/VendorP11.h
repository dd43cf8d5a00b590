#pragma once

#include <p11-kit/pkcs11.h>

// Values the maker's module defines outside the standard ranges. keystead reads them and the
// module stand-in serves them, so both sides take them from here. Every ULONG-typed attribute is
// sizeof(CK_ULONG) bytes wide; byte-typed ones are one byte.
namespace vendorp11 {

// Object class of a credential (one PIN or PUK of the token).
constexpr CK_OBJECT_CLASS CKO_AUTH_OBJECT = 0x80000003UL;

// Attributes of a credential object.
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_ID = 0x8000000FUL;            // CK_ULONG: which credential
constexpr CK_ATTRIBUTE_TYPE CKA_TRIES_REMAINING = 0x80000002UL;    // CK_ULONG
constexpr CK_ATTRIBUTE_TYPE CKA_MAX_TRY = 0x80000003UL;            // CK_ULONG
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_FLAG04 = 0x80000004UL;        // byte
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_FLAG05 = 0x80000005UL;        // byte
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_COUNT_LOW = 0x80000007UL;     // byte: entered wrongly at least once
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_FINAL_TRY = 0x80000008UL;     // byte: one try left
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_LOCKED = 0x80000009UL;        // byte
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_TO_BE_CHANGED = 0x8000000AUL; // byte: still the transport value
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_LAST_CHANGE = 0x8000000BUL;   // CK_DATE
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_FLAG0E = 0x8000000EUL;        // byte
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_INITIALIZED = 0x80000010UL;   // byte
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_VALUE12 = 0x80000012UL;       // CK_ULONG: credential 20 counts when 1
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_VALUE1A = 0x8000001AUL;       // CK_ULONG
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_VALUE1B = 0x8000001BUL;       // CK_ULONG
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_TIMEOUT = 0x8000001DUL;       // CK_ULONG seconds

// Attribute of a certificate object: the name of its key container (UTF-8 bytes).
constexpr CK_ATTRIBUTE_TYPE CKA_KEY_CONTAINER = 0x80000032UL;

// Credential numbers (values of CKA_AUTH_ID).
constexpr CK_ULONG CKAID_SO_PIN = 1;
constexpr CK_ULONG CKAID_USER_PIN = 2;
constexpr CK_ULONG CKAID_GATED = 20;
constexpr CK_ULONG CKAID_VENDOR = 0x80000001UL;

// Bit of CK_SLOT_INFO.flags set while the slot's reader is absent.
constexpr CK_FLAGS CKF_READER_ABSENT = 0x80000000UL;

} // namespace vendorp11
