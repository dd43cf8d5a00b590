#pragma once

// The binary interface between keystead and the Java Card management library: the function table
// that JC_GetFunctionList returns, the entry signatures and the library's result codes. Both the
// program and our own library include this one header, so the layout cannot drift between them.

#include <cstddef>
#include <cstdint>

// The maker's "ulong" is 32 bits wide on every platform it ships on; a fixed width keeps the length
// arguments identical on LP64 Linux, where a plain unsigned long would be 64 bits.
typedef std::uint32_t JC_ULONG;
typedef std::uint32_t JC_RV;

// Every slot of the table holds a function pointer; callers convert it to the entry's own type below
// (a void (void) function type is the generic one compilers accept for such conversions).
typedef void (*JC_FunctionPtr)(void);

enum : unsigned
{
    JC_FUNCTION_COUNT = 21,
    JC_INDEX_IS_A_JAVA_CARD = 0,
    JC_INDEX_GET_CARD_INFO = 1,
    JC_INDEX_GET_CARD_KEY = 8,
    JC_INDEX_TERMINATE_CURRENT_APP = 15,
    JC_INDEX_GET_APPLET_INFO = 20,
};

struct JavaCardFunctionTable
{
    std::uint32_t version;
    std::uint32_t reserved;
    JC_FunctionPtr fn[JC_FUNCTION_COUNT];
};

static_assert(sizeof(void*) == 8, "the table layout is defined for 64-bit pointers");
static_assert(sizeof(JC_FunctionPtr) == 8, "table slots are 8 bytes wide");
static_assert(offsetof(JavaCardFunctionTable, version) == 0, "version at byte 0");
static_assert(offsetof(JavaCardFunctionTable, fn) == 8, "first entry at byte 8");
static_assert(offsetof(JavaCardFunctionTable, fn) + JC_INDEX_GET_CARD_INFO * sizeof(JC_FunctionPtr) == 16,
              "JC_GetCardInfo at byte 16");
static_assert(offsetof(JavaCardFunctionTable, fn) + JC_INDEX_GET_CARD_KEY * sizeof(JC_FunctionPtr) == 72,
              "JC_GetCardKey at byte 72");
static_assert(offsetof(JavaCardFunctionTable, fn) + JC_INDEX_TERMINATE_CURRENT_APP * sizeof(JC_FunctionPtr) ==
                  128,
              "JC_TerminateCurrentApp at byte 128");
static_assert(offsetof(JavaCardFunctionTable, fn) + JC_INDEX_GET_APPLET_INFO * sizeof(JC_FunctionPtr) == 168,
              "JC_GetAppletInfo at byte 168");
static_assert(sizeof(JavaCardFunctionTable) == 8 + 8 * JC_FUNCTION_COUNT,
              "21 entries and nothing after them");

// Every entry takes the reader name first: the trimmed slot description as a NUL-terminated Latin-1
// string. Buffer entries: a null buffer asks for the length in *len; otherwise *len gives the buffer
// size and returns the number of bytes written.
typedef JC_RV (*JC_IsAJavaCard_t)(char* reader, int* isJavaCard, int* cardInitialised);
typedef JC_RV (*JC_GetCardInfo_t)(char* reader, unsigned char* buf, JC_ULONG* len);
typedef JC_RV (*JC_GetCardKey_t)(char* reader, unsigned char* buf, JC_ULONG* len);
typedef JC_RV (*JC_TerminateCurrentApp_t)(char* reader);
typedef JC_RV (*JC_GetAppletInfo_t)(char* reader, unsigned int kind, unsigned char* buf, JC_ULONG* len);

typedef JavaCardFunctionTable* (*JC_GetFunctionList_t)(void);

// Kinds of JC_GetAppletInfo. For JC_APPLET_SECURE_MESSAGING the buffer is really an unsigned char**:
// the library stores there the address of its own DER BIT STRING (valid while the library stays
// loaded) and its size in *len; the caller passes *len = sizeof(unsigned char*).
enum : unsigned
{
    JC_APPLET_VERSION = 0,         // 4 bytes
    JC_APPLET_RECYCLE_COUNTER = 1, // 2 bytes: [0] recycles used, [1] maximum
    JC_APPLET_SECURE_MESSAGING = 2,
};

// Results of the library. 0x8000200A is the program's own "applet information unavailable" and is
// never returned by the library.
enum : JC_RV
{
    JC_OK = 0,
    JC_E_NOT_A_JAVA_CARD = 0x80002001,
    JC_E_BUFFER_TOO_SMALL = 0x80002002,
    JC_E_INVALID_ARGUMENT = 0x80002003,
    JC_E_NOT_SUPPORTED = 0x80002004,
    JC_E_RECYCLE_LIMIT = 0x80002005,
    JC_E_RECYCLE_FAILED = 0x80002006,
};

extern "C" JavaCardFunctionTable* JC_GetFunctionList(void);
