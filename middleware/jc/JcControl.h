#pragma once

// Test control of libbrondeljc1.so. Tests and tools find these functions with dlsym on the handle
// that loaded the library; the declarations give them their types (decltype(&simjc_set_version)).
// Reader names are the same Latin-1 bytes the table entries receive. Functions returning int give 0
// on success and -1 for an invalid argument.

#include <cstddef>
#include <cstdint>

extern "C" {

// Drops every reader, override and log line, then reads the file named by SIMJC_CONFIG again.
void simjc_reset(void);
// Applies an INI file on top of the current state: 0, -1 when it cannot be read, otherwise the
// number of the first line that was not understood (the lines around it still apply).
int simjc_load_config(const char* path);

void simjc_set_version(std::uint32_t version);
int simjc_set_card(const char* reader, int isJavaCard, int initialised);
int simjc_set_card_info(const char* reader, const unsigned char* bytes, std::size_t len);
int simjc_set_card_key(const char* reader, const unsigned char* bytes, std::size_t len);
int simjc_set_applet_version(const char* reader, const unsigned char version[4]);
int simjc_set_recycle(const char* reader, unsigned used, unsigned max);
// A DER BIT STRING; anything else is refused.
int simjc_set_secure_messaging(const char* reader, const unsigned char* der, std::size_t len);

// From now on the named entry ("JC_GetAppletInfo", ...) returns rv without doing anything; rv 0
// removes the override and a null name removes all of them.
int simjc_set_result(const char* function, std::uint32_t rv);

// Where the PKCS#11 stand-in is loaded from, so recycling can find its blank-token hook.
void simjc_set_p11_module(const char* path);

// Copies the call log (one line per call, '\n' after each) NUL-terminated into buf when it fits in
// n bytes; returns the size needed including the NUL.
std::size_t simjc_call_log(char* buf, std::size_t n);
void simjc_clear_log(void);
}
