#pragma once

#include <p11-kit/pkcs11.h>

#include <cstddef>

// Test control of the token module stand-in, exported next to C_GetFunctionList and found with
// dlsym on the module's handle. Every function returns 0 on success and -1 when the slot, object
// or state it names does not exist or the module is not initialised (the control of injections,
// hidden mechanisms and the call log works at any time). The same commands exist as text lines
// on the control FIFO (README.md).
#define SIMP11_EXPORT __attribute__((visibility("default")))

extern "C" {
SIMP11_EXPORT int simp11_insert_token(CK_SLOT_ID slot, const char* tokenRef);
SIMP11_EXPORT int simp11_remove_token(CK_SLOT_ID slot);
SIMP11_EXPORT int simp11_set_reader_present(CK_SLOT_ID slot, int present);
SIMP11_EXPORT int simp11_post_event(CK_SLOT_ID slot);
SIMP11_EXPORT int simp11_set_model(CK_SLOT_ID slot, const char* model);
SIMP11_EXPORT int simp11_set_manufacturer(CK_SLOT_ID slot, const char* manufacturer);
SIMP11_EXPORT int simp11_set_unrecognised(CK_SLOT_ID slot, int unrecognised);
SIMP11_EXPORT int simp11_set_pin_state(CK_SLOT_ID slot, CK_ULONG authId, CK_ULONG tries, CK_ULONG maxTries,
                                       int locked, int toBeChanged);
SIMP11_EXPORT int simp11_set_credential_attr(CK_SLOT_ID slot, CK_ULONG authId, CK_ATTRIBUTE_TYPE type,
                                             const void* value, size_t length);
SIMP11_EXPORT int simp11_set_object_attr(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const void* value,
                                         size_t length);
SIMP11_EXPORT int simp11_hide_mechanism(CK_MECHANISM_TYPE mechanism);
// C_SetAttributeValue of the attribute on any object of the class answers CKR_ATTRIBUTE_READ_ONLY
// from now on (until simp11_reset), as a module that never changes it.
SIMP11_EXPORT int simp11_fix_attribute(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type);
SIMP11_EXPORT int simp11_inject(const char* function, CK_RV rv, int count);
// The same once `after` calls of the function have gone to the module unchanged.
SIMP11_EXPORT int simp11_inject_after(const char* function, CK_RV rv, int count, int after);
// The same, but each of those calls is made first and only then answers `rv`, as a card that takes
// a command and is pulled out before its answer.
SIMP11_EXPORT int simp11_inject_made(const char* function, CK_RV rv, int count, int after);
SIMP11_EXPORT int simp11_inject_throw(const char* function);
SIMP11_EXPORT int simp11_blank_token(const char* reader);
// Copies the call log (one line per call) NUL-terminated into buf, cut to n - 1 characters, and
// returns its full length, so a call with n = 0 asks for the size.
SIMP11_EXPORT size_t simp11_call_log(char* buf, size_t n);
SIMP11_EXPORT int simp11_clear_log(void);
// The sessions open now on every slot (opened and not yet closed, refused opens not counted), or -1
// when the module is not running.
SIMP11_EXPORT int simp11_open_sessions(void);
// 1: every later line of the call log ends with " thread=" and the calling thread's kernel id (what
// gettid() gives), so a test can tell which thread called; 0: lines without it, as by default.
SIMP11_EXPORT int simp11_log_threads(int on);
// Calls of the function wait at their start (after their log line) until simp11_release, a minute
// at most: a slow card in a test's hands. simp11_held tells how many wait now.
SIMP11_EXPORT int simp11_hold(const char* function);
SIMP11_EXPORT int simp11_release(const char* function);
SIMP11_EXPORT int simp11_held(const char* function);
// Keeps the log lines of the calls made on the thread with this kernel id (0: none) apart from the
// call log, from now on and untouched by simp11_clear_log and simp11_reset.
SIMP11_EXPORT int simp11_watch_thread(long thread);
SIMP11_EXPORT long simp11_watched_thread(void);
// 1: the watched thread's calls from now on are not kept, until as many 0s (a test's own calls).
SIMP11_EXPORT int simp11_watch_pause(int pause);
// The watched thread's lines, as simp11_call_log gives the call log.
SIMP11_EXPORT size_t simp11_watched_calls(char* buf, size_t n);
// Clears injections, hidden mechanisms, fixed attributes, holds and the call log, and turns thread
// logging off.
SIMP11_EXPORT int simp11_reset(void);
}
