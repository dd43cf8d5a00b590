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
#include <stdexcept>
#include <string>

namespace {

SimModule& mod()
{
    return SimModule::instance();
}

std::string hex(CK_ULONG value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%lx", value);
    return text;
}

std::string num(CK_ULONG value)
{
    return std::to_string(value);
}

std::string types(const CK_ATTRIBUTE* templ, CK_ULONG count)
{
    std::string text = "types=";
    for (CK_ULONG i = 0; templ != nullptr && i < count; ++i) {
        text += (i == 0 ? "" : ",") + hex(templ[i].type);
    }
    return text;
}

std::string mech(const CK_MECHANISM* mechanism)
{
    return "mech=" + (mechanism == nullptr ? std::string("null") : hex(mechanism->mechanism));
}

std::string sess(CK_SESSION_HANDLE session)
{
    return "session=" + num(session);
}

// Copies the text NUL-terminated into buf, cut to n - 1 characters, and returns its full length.
size_t copyText(const std::string& text, char* buf, size_t n)
{
    if (buf != nullptr && n > 0) {
        const size_t copied = std::min(n - 1, text.size());
        std::memcpy(buf, text.data(), copied);
        buf[copied] = '\0';
    }
    return text.size();
}

// Logs the call and applies an injected fault: true when the call ends with *rv at once. An
// injected throw leaves here as a char* exception, the way the maker's module fails.
bool intercept(const char* name, const std::string& args, CK_RV* rv)
{
    FaultControl& fc = FaultControl::instance();
    fc.log(args.empty() ? std::string(name) : std::string(name) + " " + args);
    fc.waitWhileHeld(name);
    switch (fc.take(name, rv)) {
    case FaultControl::Action::Throw:
        throw FaultControl::thrownText();
    case FaultControl::Action::Return:
        return true;
    case FaultControl::Action::None:
        break;
    }
    return false;
}

// No C++ exception of ours may cross into a C caller.
template <typename F>
CK_RV guarded(F&& body)
{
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
    CK_RV rv = mod().checkSession(session);
    if (rv != CKR_OK) {
        return rv;
    }
    return (mod().backend()->*field)(session, args...);
}

template <typename Field, typename... Args>
CK_RV forwardMech(Field CK_FUNCTION_LIST::*field, CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                  Args... args)
{
    CK_RV rv = mod().checkSession(session);
    if (rv == CKR_OK) {
        rv = mod().checkMechanism(mechanism);
    }
    if (rv != CKR_OK) {
        return rv;
    }
    return (mod().backend()->*field)(session, mechanism, args...);
}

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
    const char* path = std::getenv("SIMP11_CALL_LOG");
    if (path != nullptr && *path != '\0') {
        StateFile::append(path, FaultControl::instance().callLog());
    }
}

CK_RV sim_Initialize(CK_VOID_PTR args)
{
    INTERCEPT("C_Initialize", "");
    return guarded([&] { return mod().initialize(args); });
}

CK_RV sim_Finalize(CK_VOID_PTR reserved)
{
    CK_RV injected = CKR_OK;
    const bool inject = intercept("C_Finalize", "", &injected);
    appendCallLogToFile();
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

CK_RV sim_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list);

CK_RV sim_GetSlotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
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
    INTERCEPT("C_GetMechanismInfo", "slot=" + num(slot) + " mech=" + hex(type));
    return guarded([&] { return mod().getMechanismInfo(slot, type, info); });
}

CK_RV sim_InitToken(CK_SLOT_ID slot, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR label)
{
    std::string text =
        label == nullptr ? std::string("null") : std::string(reinterpret_cast<char*>(label), 32);
    INTERCEPT("C_InitToken", "slot=" + num(slot) + " label=\"" + text + "\"");
    return guarded([&] { return mod().initToken(slot, pin, pinLen, label); });
}

CK_RV sim_InitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen)
{
    INTERCEPT("C_InitPIN", sess(session) + " pinLen=" + num(pinLen));
    return guarded([&] { return mod().initPIN(session, pin, pinLen); });
}

CK_RV sim_SetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen, CK_UTF8CHAR_PTR newPin,
                 CK_ULONG newLen)
{
    INTERCEPT("C_SetPIN", sess(session) + " oldLen=" + num(oldLen) + " newLen=" + num(newLen));
    return guarded([&] { return mod().setPIN(session, oldPin, oldLen, newPin, newLen); });
}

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
    INTERCEPT("C_CreateObject", sess(session) + " " + types(templ, count));
    return guarded([&] { return mod().createObject(session, templ, count, object); });
}

CK_RV sim_CopyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                     CK_ULONG count, CK_OBJECT_HANDLE_PTR copy)
{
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
    INTERCEPT("C_GetAttributeValue", sess(session) + " object=" + hex(object) + " " + types(templ, count));
    return guarded([&] { return mod().getAttributeValue(session, object, templ, count); });
}

// True when the template writes an attribute the test control holds fixed for the object's class.
bool writesFixedAttribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                          CK_ULONG count)
{
    const FaultControl& fc = FaultControl::instance();
    for (CK_ULONG i = 0; templ != nullptr && i < count; ++i) {
        if (!fc.fixedForAnyClass(templ[i].type)) {
            continue;
        }
        CK_OBJECT_CLASS objectClass = 0;
        CK_ATTRIBUTE read = {CKA_CLASS, &objectClass, sizeof(objectClass)};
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
    return guarded([&] { return forwardMech(&CK_FUNCTION_LIST::C_EncryptInit, session, mechanism, key); });
}

CK_RV sim_Encrypt(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG len, CK_BYTE_PTR out,
                  CK_ULONG_PTR outLen)
{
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
    INTERCEPT("C_GenerateRandom", sess(session) + " len=" + num(len));
    return guarded([&] { return forward(&CK_FUNCTION_LIST::C_GenerateRandom, session, out, len); });
}

CK_RV sim_GetFunctionStatus(CK_SESSION_HANDLE session)
{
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
    if (reserved != nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    return guarded([&] { return mod().waitForSlotEvent(flags, slot); });
}

CK_FUNCTION_LIST makeFunctionList()
{
    CK_FUNCTION_LIST f;
    std::memset(&f, 0, sizeof(f));
    f.version.major = 2;
    f.version.minor = 40;
    f.C_Initialize = sim_Initialize;
    f.C_Finalize = sim_Finalize;
    f.C_GetInfo = sim_GetInfo;
    f.C_GetFunctionList = sim_GetFunctionList;
    f.C_GetSlotList = sim_GetSlotList;
    f.C_GetSlotInfo = sim_GetSlotInfo;
    f.C_GetTokenInfo = sim_GetTokenInfo;
    f.C_GetMechanismList = sim_GetMechanismList;
    f.C_GetMechanismInfo = sim_GetMechanismInfo;
    f.C_InitToken = sim_InitToken;
    f.C_InitPIN = sim_InitPIN;
    f.C_SetPIN = sim_SetPIN;
    f.C_OpenSession = sim_OpenSession;
    f.C_CloseSession = sim_CloseSession;
    f.C_CloseAllSessions = sim_CloseAllSessions;
    f.C_GetSessionInfo = sim_GetSessionInfo;
    f.C_GetOperationState = sim_GetOperationState;
    f.C_SetOperationState = sim_SetOperationState;
    f.C_Login = sim_Login;
    f.C_Logout = sim_Logout;
    f.C_CreateObject = sim_CreateObject;
    f.C_CopyObject = sim_CopyObject;
    f.C_DestroyObject = sim_DestroyObject;
    f.C_GetObjectSize = sim_GetObjectSize;
    f.C_GetAttributeValue = sim_GetAttributeValue;
    f.C_SetAttributeValue = sim_SetAttributeValue;
    f.C_FindObjectsInit = sim_FindObjectsInit;
    f.C_FindObjects = sim_FindObjects;
    f.C_FindObjectsFinal = sim_FindObjectsFinal;
    f.C_EncryptInit = sim_EncryptInit;
    f.C_Encrypt = sim_Encrypt;
    f.C_EncryptUpdate = sim_EncryptUpdate;
    f.C_EncryptFinal = sim_EncryptFinal;
    f.C_DecryptInit = sim_DecryptInit;
    f.C_Decrypt = sim_Decrypt;
    f.C_DecryptUpdate = sim_DecryptUpdate;
    f.C_DecryptFinal = sim_DecryptFinal;
    f.C_DigestInit = sim_DigestInit;
    f.C_Digest = sim_Digest;
    f.C_DigestUpdate = sim_DigestUpdate;
    f.C_DigestKey = sim_DigestKey;
    f.C_DigestFinal = sim_DigestFinal;
    f.C_SignInit = sim_SignInit;
    f.C_Sign = sim_Sign;
    f.C_SignUpdate = sim_SignUpdate;
    f.C_SignFinal = sim_SignFinal;
    f.C_SignRecoverInit = sim_SignRecoverInit;
    f.C_SignRecover = sim_SignRecover;
    f.C_VerifyInit = sim_VerifyInit;
    f.C_Verify = sim_Verify;
    f.C_VerifyUpdate = sim_VerifyUpdate;
    f.C_VerifyFinal = sim_VerifyFinal;
    f.C_VerifyRecoverInit = sim_VerifyRecoverInit;
    f.C_VerifyRecover = sim_VerifyRecover;
    f.C_DigestEncryptUpdate = sim_DigestEncryptUpdate;
    f.C_DecryptDigestUpdate = sim_DecryptDigestUpdate;
    f.C_SignEncryptUpdate = sim_SignEncryptUpdate;
    f.C_DecryptVerifyUpdate = sim_DecryptVerifyUpdate;
    f.C_GenerateKey = sim_GenerateKey;
    f.C_GenerateKeyPair = sim_GenerateKeyPair;
    f.C_WrapKey = sim_WrapKey;
    f.C_UnwrapKey = sim_UnwrapKey;
    f.C_DeriveKey = sim_DeriveKey;
    f.C_SeedRandom = sim_SeedRandom;
    f.C_GenerateRandom = sim_GenerateRandom;
    f.C_GetFunctionStatus = sim_GetFunctionStatus;
    f.C_CancelFunction = sim_CancelFunction;
    f.C_WaitForSlotEvent = sim_WaitForSlotEvent;
    return f;
}

CK_FUNCTION_LIST functionList = makeFunctionList();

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
    if (FaultControl::instance().take("C_GetFunctionList", &injected) == FaultControl::Action::Return) {
        return injected;
    }
    return sim_GetFunctionList(list);
}

extern "C" {

int simp11_insert_token(CK_SLOT_ID slot, const char* tokenRef)
{
    return mod().insertToken(slot, tokenRef);
}

int simp11_remove_token(CK_SLOT_ID slot)
{
    return mod().removeToken(slot);
}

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
    return mod().setPinState(slot, authId, tries, maxTries, locked != 0, toBeChanged != 0);
}

int simp11_set_credential_attr(CK_SLOT_ID slot, CK_ULONG authId, CK_ATTRIBUTE_TYPE type, const void* value,
                               size_t length)
{
    return mod().setCredentialAttr(slot, authId, type, value, length);
}

int simp11_set_object_attr(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const void* value, size_t length)
{
    return mod().setObjectAttr(object, type, value, length);
}

int simp11_hide_mechanism(CK_MECHANISM_TYPE mechanism)
{
    FaultControl::instance().hideMechanism(mechanism);
    return 0;
}

int simp11_fix_attribute(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE_TYPE type)
{
    FaultControl::instance().fixAttribute(objectClass, type);
    return 0;
}

int simp11_inject(const char* function, CK_RV rv, int count)
{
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
    FaultControl::instance().inject(function, rv, count, after);
    return 0;
}

int simp11_inject_throw(const char* function)
{
    if (function == nullptr) {
        return -1;
    }
    FaultControl::instance().injectThrow(function);
    return 0;
}

int simp11_blank_token(const char* reader)
{
    return mod().blankToken(reader);
}

size_t simp11_call_log(char* buf, size_t n)
{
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
    FaultControl::instance().reset();
    return 0;
}

} // extern "C"
