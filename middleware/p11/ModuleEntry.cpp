// The module's exported surface: C_GetFunctionList with the function table, and the test
// control functions. Only these symbols leave the library (it is built with hidden visibility),
// so nothing in it can interpose on the backend's own C_* symbols.
#include "middleware/p11/ControlApi.h"
#include "middleware/p11/FaultControl.h"
#include "middleware/p11/SimModule.h"
#include "middleware/p11/StateFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Shorthand for SimModule::instance(); each sim_ function and control call below reaches the
// module through it rather than holding a reference.
SimModule& mod()
{
    return SimModule::instance();
}

// Lowercase hex with a 0x prefix for the call log, so 592 logs as 0x250; 24 bytes hold the longest
// 64-bit form, 18 characters plus the NUL.
std::string hex(CK_ULONG value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%lx", value);
    return text;
}

// Decimal form, used in the log for slots, session handles, counts and lengths.
std::string num(CK_ULONG value)
{
    return std::to_string(value);
}

// Only attribute types go into the log, never their values: {CKA_CLASS, CKA_LABEL} logs as
// types=0x0,0x3, and a null template gives just types= whatever the count says.
std::string types(const CK_ATTRIBUTE* templ, CK_ULONG count)
{
    std::string text = "types=";
    for (CK_ULONG i = 0; templ != nullptr && i < count; ++i) {
        text += (i == 0 ? "" : ",") + hex(templ[i].type);
    }
    return text;
}

// A null mechanism is logged as mech=null without being read, so the log line is written before
// forwardMech or the module meets the null pointer.
std::string mech(const CK_MECHANISM* mechanism)
{
    return "mech=" + (mechanism == nullptr ? std::string("null") : hex(mechanism->mechanism));
}

// Every session-based call starts its log arguments with this, so log lines can be matched to a
// session by its decimal handle.
std::string sess(CK_SESSION_HANDLE session)
{
    return "session=" + num(session);
}

// Copies the text NUL-terminated into buf, cut to n - 1 characters, and returns its full length.
size_t copyText(const std::string& text, char* buf, size_t n)
{
    // A null buffer or n of zero makes this a length query: nothing is written, yet the full
    // length comes back. With text abc and n = 2 the buffer gets a and its NUL and 3 is returned,
    // so a result of n or more means the text was cut.
    if (buf != nullptr && n > 0) {
        const size_t copied = std::min(n - 1, text.size());
        std::memcpy(buf, text.data(), copied);
        buf[copied] = '\0';
    }
    return text.size();
}

// The answer of the call running on this thread when an injection lets it be made first.
thread_local std::optional<CK_RV> answerAfterCall;

// Logs the call and applies an injected fault: true when the call ends with *rv at once. An
// injected throw leaves here as a char* exception, the way the maker's module fails. A call that is
// made before it fails goes on; its answer is replaced on its way out (AnsweredAfterCall).
bool intercept(const char* name, const std::string& args, CK_RV* rv)
{
    FaultControl& fc = FaultControl::instance();
    // The call is logged before any hold or injection, so a call that is held or answered by an
    // injection still appears in the log with its arguments.
    fc.log(args.empty() ? std::string(name) : std::string(name) + " " + args);
    // The wait comes before take, so the injection for this name is looked up only after the wait
    // ends.
    fc.waitWhileHeld(name);
    switch (fc.take(name, rv)) {
    case FaultControl::Action::Throw:
        // INTERCEPT runs outside guarded, and guarded catches only std::bad_alloc and
        // std::exception, so this throw reaches whoever called through the function list.
        throw FaultControl::thrownText();
    case FaultControl::Action::Return:
        return true;
    case FaultControl::Action::MadeThenReturn:
        // The call then runs for real; AnsweredAfterCall::call finds this value once the sim_
        // function returns and puts it in place of the module's answer.
        answerAfterCall = *rv;
        return false;
    case FaultControl::Action::None:
        break;
    }
    return false;
}

// Every entry point of the function list: the call as the module makes it, then the injected answer
// of a call that was to be made before it fails.
template <auto Function>
struct AnsweredAfterCall;

// The partial specialisation deduces the parameter list from the function pointer, so call has
// exactly the signature of the sim_ function it wraps and fits the matching CK_FUNCTION_LIST slot.
template <typename... Args, CK_RV (*Function)(Args...)>
struct AnsweredAfterCall<Function>
{
    // Clearing before the call means only an answer set during this call counts; exchange then
    // reads and clears it in one step, so nothing is left over for the next call on this thread.
    static CK_RV call(Args... args)
    {
        answerAfterCall.reset();
        const CK_RV rv = Function(args...);
        const std::optional<CK_RV> answer = std::exchange(answerAfterCall, std::nullopt);
        return answer ? *answer : rv;
    }
};

// No C++ exception of ours may cross into a C caller.
template <typename F>
CK_RV guarded(F&& body)
{
    // bad_alloc must be caught before std::exception, which it derives from; in the other order a
    // failed allocation would answer CKR_GENERAL_ERROR instead of CKR_HOST_MEMORY. Anything not
    // derived from std::exception passes through.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return CKR_HOST_MEMORY;
    } catch (const std::exception&) {
        return CKR_GENERAL_ERROR;
    }
}

template <typename Field, typename... Args>
CK_RV forward(Field CK_FUNCTION_LIST::*field, CK_SESSION_HANDLE session, Args... args)
{
    // The module vets the handle first; only a session it accepts reaches the backend, with the
    // handle and the other arguments unchanged.
    CK_RV rv = mod().checkSession(session);
    if (rv != CKR_OK) {
        return rv;
    }
    // The member pointer picks the function out of the backend's table at call time, so one
    // template serves every forwarded call.
    return (mod().backend()->*field)(session, args...);
}

template <typename Field, typename... Args>
CK_RV forwardMech(Field CK_FUNCTION_LIST::*field, CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                  Args... args)
{
    // The mechanism is checked only once the session has passed, so a bad session reports its own
    // code even when the mechanism would be refused too; a refused mechanism never reaches the
    // backend.
    CK_RV rv = mod().checkSession(session);
    if (rv == CKR_OK) {
        rv = mod().checkMechanism(mechanism);
    }
    if (rv != CKR_OK) {
        return rv;
    }
    return (mod().backend()->*field)(session, mechanism, args...);
}

// do/while(0) makes the macro a single statement that is safe after an if; its return leaves the
// sim_ function that uses it, with the injected code, before guarded or the module runs.
#define INTERCEPT(name, args)                                                                                \
    do {                                                                                                     \
        CK_RV injected_ = CKR_OK;                                                                            \
        if (intercept(name, args, &injected_)) {                                                             \
            return injected_;                                                                                \
        }                                                                                                    \
    } while (0)

// A process the test cannot reach in-process (a command-line tool) leaves its call log in the file
// SIMP11_CALL_LOG names: appended at C_Finalize, C_Finalize itself included. A link is not followed.
void appendCallLogToFile()
{
    // An unset or empty variable writes nothing; otherwise the log as callLog returns it is
    // appended as a whole.
    const char* path = std::getenv("SIMP11_CALL_LOG");
    if (path != nullptr && *path != '\0') {
        StateFile::append(path, FaultControl::instance().callLog());
    }
}

CK_RV sim_Initialize(CK_VOID_PTR args)
{
    // An injected answer here returns before mod().initialize runs, so the module is not set up by
    // this call.
    INTERCEPT("C_Initialize", "");
    return guarded([&] { return mod().initialize(args); });
}

CK_RV sim_Finalize(CK_VOID_PTR reserved)
{
    // intercept is called directly, not through INTERCEPT, so an injected return code does not
    // skip the log file or the finalisation below; an injected throw still leaves before either.
    CK_RV injected = CKR_OK;
    const bool inject = intercept("C_Finalize", "", &injected);
    appendCallLogToFile();
    // Checked after the log file is written, so a call with a bad argument is still recorded, but
    // it returns before the module is finalised.
    if (reserved != nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    // The module always finalises, so that an unload after a failed C_Finalize stays safe; an
    // injected value is only what the caller hears.
    CK_RV rv = guarded([&] { return mod().finalize(); });
    return inject ? injected : rv;
}

CK_RV sim_GetInfo(CK_INFO_PTR info)
{
    INTERCEPT("C_GetInfo", "");
    return guarded([&] { return mod().getInfo(info); });
}

// Declared ahead because makeFunctionList stores its address; its body comes after functionList,
// which it hands out.
CK_RV sim_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list);

CK_RV sim_GetSlotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    // A null list is the count-only form of the call and is marked in the log; present is logged
    // as its numeric byte value.
    INTERCEPT("C_GetSlotList", "present=" + num(present) + (list == nullptr ? " list=null" : ""));
    return guarded([&] { return mod().getSlotList(present, list, count); });
}

CK_RV sim_GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info)
{
    INTERCEPT("C_GetSlotInfo", "slot=" + num(slot));
    return guarded([&] { return mod().getSlotInfo(slot, info); });
}

CK_RV sim_GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info)
{
    INTERCEPT("C_GetTokenInfo", "slot=" + num(slot));
    return guarded([&] { return mod().getTokenInfo(slot, info); });
}

CK_RV sim_GetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count)
{
    INTERCEPT("C_GetMechanismList", "slot=" + num(slot));
    return guarded([&] { return mod().getMechanismList(slot, list, count); });
}

CK_RV sim_GetMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info)
{
    // The mechanism type is logged in hex, the same form mech() uses.
    INTERCEPT("C_GetMechanismInfo", "slot=" + num(slot) + " mech=" + hex(type));
    return guarded([&] { return mod().getMechanismInfo(slot, type, info); });
}

CK_RV sim_InitToken(CK_SLOT_ID slot, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR label)
{
    // The label is a fixed 32-byte field that need not end in NUL, so exactly 32 bytes are copied
    // for the log, padding included.
    std::string text =
        label == nullptr ? std::string("null") : std::string(reinterpret_cast<char*>(label), 32);
    INTERCEPT("C_InitToken", "slot=" + num(slot) + " label=\"" + text + "\"");
    return guarded([&] { return mod().initToken(slot, pin, pinLen, label); });
}

CK_RV sim_InitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen)
{
    // Only the PIN length is logged, never its bytes; C_SetPIN and C_Login do the same.
    INTERCEPT("C_InitPIN", sess(session) + " pinLen=" + num(pinLen));
    return guarded([&] { return mod().initPIN(session, pin, pinLen); });
}

CK_RV sim_SetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen, CK_UTF8CHAR_PTR newPin,
                 CK_ULONG newLen)
{
    INTERCEPT("C_SetPIN", sess(session) + " oldLen=" + num(oldLen) + " newLen=" + num(newLen));
    return guarded([&] { return mod().setPIN(session, oldPin, oldLen, newPin, newLen); });
}

// The notify callback and its application pointer are unnamed and never handed on, so the module
// opens the session without them; flags are logged in hex as they are bit masks.
CK_RV sim_OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR session)
{
    INTERCEPT("C_OpenSession", "slot=" + num(slot) + " flags=" + hex(flags));
    return guarded([&] { return mod().openSession(slot, flags, session); });
}

CK_RV sim_CloseSession(CK_SESSION_HANDLE session)
{
    INTERCEPT("C_CloseSession", sess(session));
    return guarded([&] { return mod().closeSession(session); });
}

CK_RV sim_CloseAllSessions(CK_SLOT_ID slot)
{
    INTERCEPT("C_CloseAllSessions", "slot=" + num(slot));
    return guarded([&] { return mod().closeAllSessions(slot); });
}

CK_RV sim_GetSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info)
{
    INTERCEPT("C_GetSessionInfo", sess(session));
    return guarded([&] { return mod().getSessionInfo(session, info); });
}

CK_RV sim_GetOperationState(CK_SESSION_HANDLE session, CK_BYTE_PTR state, CK_ULONG_PTR length)
{
    INTERCEPT("C_GetOperationState", sess(session));
    // Operation state is handled by the backend alone; the module only vets the session through
    // forward.
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_GetOperationState, session, state, length); });
}

CK_RV sim_SetOperationState(CK_SESSION_HANDLE session, CK_BYTE_PTR state, CK_ULONG length,
                            CK_OBJECT_HANDLE enc, CK_OBJECT_HANDLE auth)
{
    INTERCEPT("C_SetOperationState", sess(session));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_SetOperationState, session, state, length, enc, auth); });
}

CK_RV sim_Login(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen)
{
    INTERCEPT("C_Login", sess(session) + " user=" + num(user) + " pinLen=" + num(pinLen));
    return guarded([&] { return mod().login(session, user, pin, pinLen); });
}

CK_RV sim_Logout(CK_SESSION_HANDLE session)
{
    INTERCEPT("C_Logout", sess(session));
    return guarded([&] { return mod().logout(session); });
}

CK_RV sim_CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                       CK_OBJECT_HANDLE_PTR object)
{
    // Object and session calls go to the module's own methods; most cryptographic and state calls
    // below pass to the backend through forward or forwardMech instead.
    INTERCEPT("C_CreateObject", sess(session) + " " + types(templ, count));
    return guarded([&] { return mod().createObject(session, templ, count, object); });
}

CK_RV sim_CopyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                     CK_ULONG count, CK_OBJECT_HANDLE_PTR copy)
{
    // Object handles are logged in hex, unlike session handles, which are decimal.
    INTERCEPT("C_CopyObject", sess(session) + " object=" + hex(object));
    return guarded([&] { return mod().copyObject(session, object, templ, count, copy); });
}

CK_RV sim_DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    INTERCEPT("C_DestroyObject", sess(session) + " object=" + hex(object));
    return guarded([&] { return mod().destroyObject(session, object); });
}

CK_RV sim_GetObjectSize(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ULONG_PTR size)
{
    INTERCEPT("C_GetObjectSize", sess(session) + " object=" + hex(object));
    return guarded([&] { return mod().getObjectSize(session, object, size); });
}

CK_RV sim_GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                            CK_ULONG count)
{
    // Types are logged, but not the buffers the call will fill.
    INTERCEPT("C_GetAttributeValue", sess(session) + " object=" + hex(object) + " " + types(templ, count));
    return guarded([&] { return mod().getAttributeValue(session, object, templ, count); });
}

// True when the template writes an attribute the test control holds fixed for the object's class.
bool writesFixedAttribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                          CK_ULONG count)
{
    const FaultControl& fc = FaultControl::instance();
    // The class is read only for a template type that is fixed for some class, so a template with
    // no such type costs no extra call; for each such type the class is read again.
    for (CK_ULONG i = 0; templ != nullptr && i < count; ++i) {
        if (!fc.fixedForAnyClass(templ[i].type)) {
            continue;
        }
        CK_OBJECT_CLASS objectClass = 0;
        CK_ATTRIBUTE read = {CKA_CLASS, &objectClass, sizeof(objectClass)};
        // The class comes through the module's own getAttributeValue, so the session and handle
        // are checked the usual way; if that read fails, the attribute is not counted as fixed.
        if (mod().getAttributeValue(session, object, &read, 1) == CKR_OK && fc.fixed(objectClass, templ[i].type)) {
            return true;
        }
    }
    return false;
}

CK_RV sim_SetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                            CK_ULONG count)
{
    INTERCEPT("C_SetAttributeValue", sess(session) + " object=" + hex(object) + " " + types(templ, count));
    return guarded([&] {
        // One fixed attribute refuses the whole template before the module is called, so none of
        // its attributes is written, including those not held fixed.
        if (writesFixedAttribute(session, object, templ, count)) {
            return static_cast<CK_RV>(CKR_ATTRIBUTE_READ_ONLY);
        }
        return mod().setAttributeValue(session, object, templ, count);
    });
}

CK_RV sim_FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count)
{
    INTERCEPT("C_FindObjectsInit", sess(session) + " " + types(templ, count));
    return guarded([&] { return mod().findObjectsInit(session, templ, count); });
}

CK_RV sim_FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max,
                      CK_ULONG_PTR count)
{
    // max is the caller's room for handles; the count found is not logged, as it is known only
    // after the call.
    INTERCEPT("C_FindObjects", sess(session) + " max=" + num(max));
    return guarded([&] { return mod().findObjects(session, objects, max, count); });
}

CK_RV sim_FindObjectsFinal(CK_SESSION_HANDLE session)
{
    INTERCEPT("C_FindObjectsFinal", sess(session));
    return guarded([&] { return mod().findObjectsFinal(session); });
}

CK_RV sim_EncryptInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    INTERCEPT("C_EncryptInit", sess(session) + " " + mech(mechanism) + " key=" + hex(key));
    // Init calls that name a mechanism use forwardMech, so a mechanism the module refuses never
    // reaches the backend; the data calls that follow, such as C_Encrypt, use forward and check
    // only the session.
    return guarded([&] { return forwardMech(&CK_FUNCTION_LIST::C_EncryptInit, session, mechanism, key); });
}

CK_RV sim_Encrypt(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                  CK_ULONG_PTR outLen)
{
    // Data calls log only the input length, not the output buffers or their sizes.
    INTERCEPT("C_Encrypt", sess(session) + " len=" + num(len));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_Encrypt, session, data, len, out, outLen); });
}

CK_RV sim_EncryptUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                        CK_ULONG_PTR outLen)
{
    INTERCEPT("C_EncryptUpdate", sess(session) + " len=" + num(len));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_EncryptUpdate, session, data, len, out, outLen); });
}

CK_RV sim_EncryptFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG_PTR outLen)
{
    INTERCEPT("C_EncryptFinal", sess(session));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_EncryptFinal, session, out, outLen); });
}

CK_RV sim_DecryptInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    INTERCEPT("C_DecryptInit", sess(session) + " " + mech(mechanism) + " key=" + hex(key));
    return guarded([&] { return forwardMech(&CK_FUNCTION_LIST::C_DecryptInit, session, mechanism, key); });
}

CK_RV sim_Decrypt(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                  CK_ULONG_PTR outLen)
{
    INTERCEPT("C_Decrypt", sess(session) + " len=" + num(len));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_Decrypt, session, data, len, out, outLen); });
}

CK_RV sim_DecryptUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                        CK_ULONG_PTR outLen)
{
    INTERCEPT("C_DecryptUpdate", sess(session) + " len=" + num(len));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_DecryptUpdate, session, data, len, out, outLen); });
}

CK_RV sim_DecryptFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG_PTR outLen)
{
    INTERCEPT("C_DecryptFinal", sess(session));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_DecryptFinal, session, out, outLen); });
}

CK_RV sim_DigestInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism)
{
    INTERCEPT("C_DigestInit", sess(session) + " " + mech(mechanism));
    return guarded([&] { return forwardMech(&CK_FUNCTION_LIST::C_DigestInit, session, mechanism); });
}

CK_RV sim_Digest(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                 CK_ULONG_PTR outLen)
{
    // A null output buffer is the length-only form of C_Digest, so it is marked in the log; C_Sign
    // does the same.
    INTERCEPT("C_Digest", sess(session) + " len=" + num(len) + (out == nullptr ? " out=null" : ""));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_Digest, session, data, len, out, outLen); });
}

CK_RV sim_DigestUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len)
{
    INTERCEPT("C_DigestUpdate", sess(session) + " len=" + num(len));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_DigestUpdate, session, data, len); });
}

CK_RV sim_DigestKey(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key)
{
    INTERCEPT("C_DigestKey", sess(session) + " key=" + hex(key));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_DigestKey, session, key); });
}

CK_RV sim_DigestFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG_PTR outLen)
{
    INTERCEPT("C_DigestFinal", sess(session));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_DigestFinal, session, out, outLen); });
}

CK_RV sim_SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    INTERCEPT("C_SignInit", sess(session) + " " + mech(mechanism) + " key=" + hex(key));
    return guarded([&] { return forwardMech(&CK_FUNCTION_LIST::C_SignInit, session, mechanism, key); });
}

CK_RV sim_Sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
               CK_ULONG_PTR outLen)
{
    INTERCEPT("C_Sign", sess(session) + " len=" + num(len) + (out == nullptr ? " out=null" : ""));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_Sign, session, data, len, out, outLen); });
}

CK_RV sim_SignUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len)
{
    INTERCEPT("C_SignUpdate", sess(session) + " len=" + num(len));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_SignUpdate, session, data, len); });
}

CK_RV sim_SignFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG_PTR outLen)
{
    INTERCEPT("C_SignFinal", sess(session));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_SignFinal, session, out, outLen); });
}

CK_RV sim_SignRecoverInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    // Unlike C_SignInit, the key handle is not logged here or in C_VerifyRecoverInit.
    INTERCEPT("C_SignRecoverInit", sess(session) + " " + mech(mechanism));
    return guarded(
        [&] { return forwardMech(&CK_FUNCTION_LIST::C_SignRecoverInit, session, mechanism, key); });
}

CK_RV sim_SignRecover(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                      CK_ULONG_PTR outLen)
{
    INTERCEPT("C_SignRecover", sess(session) + " len=" + num(len));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_SignRecover, session, data, len, out, outLen); });
}

CK_RV sim_VerifyInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    INTERCEPT("C_VerifyInit", sess(session) + " " + mech(mechanism) + " key=" + hex(key));
    return guarded([&] { return forwardMech(&CK_FUNCTION_LIST::C_VerifyInit, session, mechanism, key); });
}

CK_RV sim_Verify(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR sig, CK_ULONG sigLen)
{
    INTERCEPT("C_Verify", sess(session) + " len=" + num(len));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_Verify, session, data, len, sig, sigLen); });
}

CK_RV sim_VerifyUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len)
{
    INTERCEPT("C_VerifyUpdate", sess(session) + " len=" + num(len));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_VerifyUpdate, session, data, len); });
}

CK_RV sim_VerifyFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR sig, CK_ULONG sigLen)
{
    INTERCEPT("C_VerifyFinal", sess(session));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_VerifyFinal, session, sig, sigLen); });
}

CK_RV sim_VerifyRecoverInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    INTERCEPT("C_VerifyRecoverInit", sess(session) + " " + mech(mechanism));
    return guarded(
        [&] { return forwardMech(&CK_FUNCTION_LIST::C_VerifyRecoverInit, session, mechanism, key); });
}

CK_RV sim_VerifyRecover(CK_SESSION_HANDLE session, CK_BYTE_PTR sig, CK_ULONG sigLen, CK_BYTE_PTR out,
                        CK_ULONG_PTR outLen)
{
    INTERCEPT("C_VerifyRecover", sess(session));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_VerifyRecover, session, sig, sigLen, out, outLen); });
}

CK_RV sim_DigestEncryptUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                              CK_ULONG_PTR outLen)
{
    // The dual-function updates log only the session, not the length.
    INTERCEPT("C_DigestEncryptUpdate", sess(session));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_DigestEncryptUpdate, session, data, len, out, outLen); });
}

CK_RV sim_DecryptDigestUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                              CK_ULONG_PTR outLen)
{
    INTERCEPT("C_DecryptDigestUpdate", sess(session));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_DecryptDigestUpdate, session, data, len, out, outLen); });
}

CK_RV sim_SignEncryptUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                            CK_ULONG_PTR outLen)
{
    INTERCEPT("C_SignEncryptUpdate", sess(session));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_SignEncryptUpdate, session, data, len, out, outLen); });
}

CK_RV sim_DecryptVerifyUpdate(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                              CK_ULONG_PTR outLen)
{
    INTERCEPT("C_DecryptVerifyUpdate", sess(session));
    return guarded(
        [&] { return forward(&CK_FUNCTION_LIST::C_DecryptVerifyUpdate, session, data, len, out, outLen); });
}

CK_RV sim_GenerateKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_ATTRIBUTE_PTR templ,
                      CK_ULONG count, CK_OBJECT_HANDLE_PTR key)
{
    INTERCEPT("C_GenerateKey", sess(session) + " " + mech(mechanism) + " " + types(templ, count));
    return guarded(
        [&] { return forwardMech(&CK_FUNCTION_LIST::C_GenerateKey, session, mechanism, templ, count, key); });
}

CK_RV sim_GenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_ATTRIBUTE_PTR pubTempl,
                          CK_ULONG pubCount, CK_ATTRIBUTE_PTR privTempl, CK_ULONG privCount,
                          CK_OBJECT_HANDLE_PTR pubKey, CK_OBJECT_HANDLE_PTR privKey)
{
    // Key pair generation goes to the module rather than forwardMech, and both templates are
    // logged by type under public and private.
    INTERCEPT("C_GenerateKeyPair", sess(session) + " " + mech(mechanism) + " public " +
                                       types(pubTempl, pubCount) + " private " + types(privTempl, privCount));
    return guarded([&] {
        return mod().generateKeyPair(session, mechanism, pubTempl, pubCount, privTempl, privCount, pubKey,
                                     privKey);
    });
}

CK_RV sim_WrapKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE wrapping,
                  CK_OBJECT_HANDLE key, CK_BYTE_PTR out, CK_ULONG_PTR outLen)
{
    // Wrap, unwrap and derive log only the session and mechanism, not the key handles or
    // templates.
    INTERCEPT("C_WrapKey", sess(session) + " " + mech(mechanism));
    return guarded([&] {
        return forwardMech(&CK_FUNCTION_LIST::C_WrapKey, session, mechanism, wrapping, key, out, outLen);
    });
}

CK_RV sim_UnwrapKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE unwrapping,
                    CK_BYTE_PTR wrapped, CK_ULONG wrappedLen, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                    CK_OBJECT_HANDLE_PTR key)
{
    INTERCEPT("C_UnwrapKey", sess(session) + " " + mech(mechanism));
    return guarded([&] {
        return forwardMech(&CK_FUNCTION_LIST::C_UnwrapKey, session, mechanism, unwrapping, wrapped,
                           wrappedLen, templ, count, key);
    });
}

CK_RV sim_DeriveKey(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE base,
                    CK_ATTRIBUTE_PTR templ, CK_ULONG count, CK_OBJECT_HANDLE_PTR key)
{
    INTERCEPT("C_DeriveKey", sess(session) + " " + mech(mechanism));
    return guarded([&] {
        return forwardMech(&CK_FUNCTION_LIST::C_DeriveKey, session, mechanism, base, templ, count, key);
    });
}

CK_RV sim_SeedRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR seed, CK_ULONG len)
{
    INTERCEPT("C_SeedRandom", sess(session));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_SeedRandom, session, seed, len); });
}

CK_RV sim_GenerateRandom(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG len)
{
    // The requested length is logged; the random bytes are not.
    INTERCEPT("C_GenerateRandom", sess(session) + " len=" + num(len));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_GenerateRandom, session, out, len); });
}

CK_RV sim_GetFunctionStatus(CK_SESSION_HANDLE session)
{
    // Status and cancel calls reach the backend after the session check, like the other forwarded
    // calls.
    INTERCEPT("C_GetFunctionStatus", sess(session));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_GetFunctionStatus, session); });
}

CK_RV sim_CancelFunction(CK_SESSION_HANDLE session)
{
    INTERCEPT("C_CancelFunction", sess(session));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_CancelFunction, session); });
}

CK_RV sim_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved)
{
    INTERCEPT("C_WaitForSlotEvent", "flags=" + hex(flags));
    // The reserved check comes after the intercept, so an injected answer wins over a bad
    // argument; CKR_ARGUMENTS_BAD returns before the module is asked to wait.
    if (reserved != nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    return guarded([&] { return mod().waitForSlotEvent(flags, slot); });
}

CK_FUNCTION_LIST makeFunctionList()
{
    CK_FUNCTION_LIST f;
    // Zeroing first leaves any slot not assigned below as a null pointer; every assigned slot
    // except C_GetFunctionList goes through AnsweredAfterCall.
    std::memset(&f, 0, sizeof(f));
    // The interface version callers read from the table is 2.40.
    f.version.major = 2;
    f.version.minor = 40;
    f.C_Initialize = AnsweredAfterCall<sim_Initialize>::call;
    f.C_Finalize = AnsweredAfterCall<sim_Finalize>::call;
    f.C_GetInfo = AnsweredAfterCall<sim_GetInfo>::call;
    // Left unwrapped: sim_GetFunctionList has no intercept, so nothing could set an answer for a
    // wrapper to pick up.
    f.C_GetFunctionList = sim_GetFunctionList;
    f.C_GetSlotList = AnsweredAfterCall<sim_GetSlotList>::call;
    f.C_GetSlotInfo = AnsweredAfterCall<sim_GetSlotInfo>::call;
    f.C_GetTokenInfo = AnsweredAfterCall<sim_GetTokenInfo>::call;
    f.C_GetMechanismList = AnsweredAfterCall<sim_GetMechanismList>::call;
    f.C_GetMechanismInfo = AnsweredAfterCall<sim_GetMechanismInfo>::call;
    f.C_InitToken = AnsweredAfterCall<sim_InitToken>::call;
    f.C_InitPIN = AnsweredAfterCall<sim_InitPIN>::call;
    f.C_SetPIN = AnsweredAfterCall<sim_SetPIN>::call;
    f.C_OpenSession = AnsweredAfterCall<sim_OpenSession>::call;
    f.C_CloseSession = AnsweredAfterCall<sim_CloseSession>::call;
    f.C_CloseAllSessions = AnsweredAfterCall<sim_CloseAllSessions>::call;
    f.C_GetSessionInfo = AnsweredAfterCall<sim_GetSessionInfo>::call;
    f.C_GetOperationState = AnsweredAfterCall<sim_GetOperationState>::call;
    f.C_SetOperationState = AnsweredAfterCall<sim_SetOperationState>::call;
    f.C_Login = AnsweredAfterCall<sim_Login>::call;
    f.C_Logout = AnsweredAfterCall<sim_Logout>::call;
    f.C_CreateObject = AnsweredAfterCall<sim_CreateObject>::call;
    f.C_CopyObject = AnsweredAfterCall<sim_CopyObject>::call;
    f.C_DestroyObject = AnsweredAfterCall<sim_DestroyObject>::call;
    f.C_GetObjectSize = AnsweredAfterCall<sim_GetObjectSize>::call;
    f.C_GetAttributeValue = AnsweredAfterCall<sim_GetAttributeValue>::call;
    f.C_SetAttributeValue = AnsweredAfterCall<sim_SetAttributeValue>::call;
    f.C_FindObjectsInit = AnsweredAfterCall<sim_FindObjectsInit>::call;
    f.C_FindObjects = AnsweredAfterCall<sim_FindObjects>::call;
    f.C_FindObjectsFinal = AnsweredAfterCall<sim_FindObjectsFinal>::call;
    f.C_EncryptInit = AnsweredAfterCall<sim_EncryptInit>::call;
    f.C_Encrypt = AnsweredAfterCall<sim_Encrypt>::call;
    f.C_EncryptUpdate = AnsweredAfterCall<sim_EncryptUpdate>::call;
    f.C_EncryptFinal = AnsweredAfterCall<sim_EncryptFinal>::call;
    f.C_DecryptInit = AnsweredAfterCall<sim_DecryptInit>::call;
    f.C_Decrypt = AnsweredAfterCall<sim_Decrypt>::call;
    f.C_DecryptUpdate = AnsweredAfterCall<sim_DecryptUpdate>::call;
    f.C_DecryptFinal = AnsweredAfterCall<sim_DecryptFinal>::call;
    f.C_DigestInit = AnsweredAfterCall<sim_DigestInit>::call;
    f.C_Digest = AnsweredAfterCall<sim_Digest>::call;
    f.C_DigestUpdate = AnsweredAfterCall<sim_DigestUpdate>::call;
    f.C_DigestKey = AnsweredAfterCall<sim_DigestKey>::call;
    f.C_DigestFinal = AnsweredAfterCall<sim_DigestFinal>::call;
    f.C_SignInit = AnsweredAfterCall<sim_SignInit>::call;
    f.C_Sign = AnsweredAfterCall<sim_Sign>::call;
    f.C_SignUpdate = AnsweredAfterCall<sim_SignUpdate>::call;
    f.C_SignFinal = AnsweredAfterCall<sim_SignFinal>::call;
    f.C_SignRecoverInit = AnsweredAfterCall<sim_SignRecoverInit>::call;
    f.C_SignRecover = AnsweredAfterCall<sim_SignRecover>::call;
    f.C_VerifyInit = AnsweredAfterCall<sim_VerifyInit>::call;
    f.C_Verify = AnsweredAfterCall<sim_Verify>::call;
    f.C_VerifyUpdate = AnsweredAfterCall<sim_VerifyUpdate>::call;
    f.C_VerifyFinal = AnsweredAfterCall<sim_VerifyFinal>::call;
    f.C_VerifyRecoverInit = AnsweredAfterCall<sim_VerifyRecoverInit>::call;
    f.C_VerifyRecover = AnsweredAfterCall<sim_VerifyRecover>::call;
    f.C_DigestEncryptUpdate = AnsweredAfterCall<sim_DigestEncryptUpdate>::call;
    f.C_DecryptDigestUpdate = AnsweredAfterCall<sim_DecryptDigestUpdate>::call;
    f.C_SignEncryptUpdate = AnsweredAfterCall<sim_SignEncryptUpdate>::call;
    f.C_DecryptVerifyUpdate = AnsweredAfterCall<sim_DecryptVerifyUpdate>::call;
    f.C_GenerateKey = AnsweredAfterCall<sim_GenerateKey>::call;
    f.C_GenerateKeyPair = AnsweredAfterCall<sim_GenerateKeyPair>::call;
    f.C_WrapKey = AnsweredAfterCall<sim_WrapKey>::call;
    f.C_UnwrapKey = AnsweredAfterCall<sim_UnwrapKey>::call;
    f.C_DeriveKey = AnsweredAfterCall<sim_DeriveKey>::call;
    f.C_SeedRandom = AnsweredAfterCall<sim_SeedRandom>::call;
    f.C_GenerateRandom = AnsweredAfterCall<sim_GenerateRandom>::call;
    f.C_GetFunctionStatus = AnsweredAfterCall<sim_GetFunctionStatus>::call;
    f.C_CancelFunction = AnsweredAfterCall<sim_CancelFunction>::call;
    f.C_WaitForSlotEvent = AnsweredAfterCall<sim_WaitForSlotEvent>::call;
    return f;
}

// Built once during static initialisation and kept for the library's lifetime, so the pointer
// handed out stays valid.
CK_FUNCTION_LIST functionList = makeFunctionList();

// Hands out the address of the one shared table, not a copy, so every caller gets the same entry
// points.
CK_RV sim_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    if (list == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    *list = &functionList;
    return CKR_OK;
}

} // namespace

extern "C" SIMP11_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list)
{
    CK_RV injected = CKR_OK;
    // take is asked directly, with no log, no hold and no thread-local answer; only Action::Return
    // changes the result, and any other action falls through to the normal answer.
    if (FaultControl::instance().take("C_GetFunctionList", &injected) == FaultControl::Action::Return) {
        return injected;
    }
    return sim_GetFunctionList(list);
}

extern "C" {

// Test control entry points as plain C functions: the module's answer is passed back as it is, and
// most FaultControl calls answer 0, or -1 for a null function name.
int simp11_insert_token(CK_SLOT_ID slot, const char* tokenRef)
{
    return mod().insertToken(slot, tokenRef);
}

int simp11_remove_token(CK_SLOT_ID slot)
{
    return mod().removeToken(slot);
}

// Any non-zero int counts as true, here and for the other int flags below.
int simp11_set_reader_present(CK_SLOT_ID slot, int present)
{
    return mod().setReaderPresent(slot, present != 0);
}

int simp11_post_event(CK_SLOT_ID slot)
{
    return mod().postEvent(slot);
}

int simp11_set_model(CK_SLOT_ID slot, const char* model)
{
    return mod().setModel(slot, model);
}

int simp11_set_manufacturer(CK_SLOT_ID slot, const char* manufacturer)
{
    return mod().setManufacturer(slot, manufacturer);
}

int simp11_set_unrecognised(CK_SLOT_ID slot, int unrecognised)
{
    return mod().setUnrecognised(slot, unrecognised != 0);
}

int simp11_set_pin_state(CK_SLOT_ID slot, CK_ULONG authId, CK_ULONG tries, CK_ULONG maxTries, int locked,
                         int toBeChanged)
{
    // locked and toBeChanged are turned into bool; authId, tries and maxTries pass unchanged.
    return mod().setPinState(slot, authId, tries, maxTries, locked != 0, toBeChanged != 0);
}

int simp11_set_credential_attr(CK_SLOT_ID slot, CK_ULONG authId, CK_ATTRIBUTE_TYPE type, const void* value,
                               size_t length)
{
    return mod().setCredentialAttr(slot, authId, type, value, length);
}

int simp11_set_object_attr(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const void* value, size_t length)
{
    // Works on an object handle alone, with no session, and skips the fixed-attribute check that
    // C_SetAttributeValue makes.
    return mod().setObjectAttr(object, type, value, length);
}

int simp11_hide_mechanism(CK_MECHANISM_TYPE mechanism)
{
    FaultControl::instance().hideMechanism(mechanism);
    return 0;
}

int simp11_fix_attribute(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type)
{
    // writesFixedAttribute consults what this records before each C_SetAttributeValue reaches the
    // module.
    FaultControl::instance().fixAttribute(objectClass, type);
    return 0;
}

int simp11_inject(const char* function, CK_RV rv, int count)
{
    // A null name is refused with -1 before FaultControl is touched; the same guard stands in each
    // control call that takes a function name.
    if (function == nullptr) {
        return -1;
    }
    FaultControl::instance().inject(function, rv, count);
    return 0;
}

int simp11_inject_after(const char* function, CK_RV rv, int count, int after)
{
    if (function == nullptr) {
        return -1;
    }
    // Same as simp11_inject, with after passed on to the four-argument inject.
    FaultControl::instance().inject(function, rv, count, after);
    return 0;
}

int simp11_inject_made(const char* function, CK_RV rv, int count, int after)
{
    if (function == nullptr) {
        return -1;
    }
    // Records through injectMade instead of inject; the arguments are those of
    // simp11_inject_after.
    FaultControl::instance().injectMade(function, rv, count, after);
    return 0;
}

int simp11_inject_throw(const char* function)
{
    if (function == nullptr) {
        return -1;
    }
    // The name given here is the one intercept later checks, so the throw surfaces from that
    // function's entry point.
    FaultControl::instance().injectThrow(function);
    return 0;
}

int simp11_blank_token(const char* reader)
{
    // Takes a reader name, not a slot id, unlike the other token calls.
    return mod().blankToken(reader);
}

size_t simp11_call_log(char* buf, size_t n)
{
    // Call first with a null buffer to learn the length, then with n at least one more than that
    // for the NUL, or the text is cut.
    return copyText(FaultControl::instance().callLog(), buf, n);
}

int simp11_hold(const char* function)
{
    if (function == nullptr) {
        return -1;
    }
    FaultControl::instance().hold(function);
    return 0;
}

int simp11_release(const char* function)
{
    if (function == nullptr) {
        return -1;
    }
    FaultControl::instance().release(function);
    return 0;
}

int simp11_held(const char* function)
{
    // A null name gives -1; otherwise held's answer is converted to int.
    return function == nullptr ? -1 : FaultControl::instance().held(function);
}

int simp11_watch_thread(long thread)
{
    FaultControl::instance().watchThread(thread);
    return 0;
}

long simp11_watched_thread(void)
{
    return FaultControl::instance().watchedThread();
}

int simp11_watch_pause(int pause)
{
    FaultControl::instance().pauseWatch(pause != 0);
    return 0;
}

size_t simp11_watched_calls(char* buf, size_t n)
{
    // Same buffer rules as simp11_call_log: the full length comes back even when the text is cut.
    return copyText(FaultControl::instance().watchedCalls(), buf, n);
}

int simp11_clear_log(void)
{
    FaultControl::instance().clearLog();
    return 0;
}

int simp11_open_sessions(void)
{
    return mod().openSessions();
}

int simp11_log_threads(int on)
{
    FaultControl::instance().setLogThreads(on != 0);
    return 0;
}

int simp11_reset(void)
{
    // Only FaultControl is reset; the module's slots, tokens and sessions are left as they are.
    FaultControl::instance().reset();
    return 0;
}

} // extern "C"
