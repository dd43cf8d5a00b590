#pragma once

#include <QLibrary>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <mutex>

#include <p11-kit/pkcs11.h>

// The binding of the token module: the only place where the program calls into it. The module is
// loaded by absolute path, initialised for use from several threads (the module does its own
// locking) and finalised and unloaded once at the end.
//
// Every wrapper returns the module's CK_RV unchanged, or CKR_CRYPTOKI_NOT_INITIALIZED when the
// module is not bound (before initialize succeeded, or once finalize has begun), so a late call
// from a queued slot or a worker never jumps into a module that is gone.
class QPKCS : public QObject
{
public:
    QPKCS();
    // Leaves the module mapped: the owner calls finalize first.
    ~QPKCS() override;

    QPKCS(const QPKCS&) = delete;
    QPKCS& operator=(const QPKCS&) = delete;

    // 0, MissingComponent (no file), InvalidComponent (relative path, not loadable, no
    // C_GetFunctionList) or the module's CK_RV from C_GetFunctionList or C_Initialize.
    virtual quint32 initialize(const QString& path);

    // Unbinds, calls C_Finalize (which releases a blocked C_WaitForSlotEvent) and unloads the
    // module once no thread is inside it. 0 or the CK_RV of C_Finalize.
    virtual quint32 finalize();

    bool isBound() const;

    CK_RV C_GetInfo(CK_INFO_PTR info);
    CK_RV C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR slotList, CK_ULONG_PTR count);
    CK_RV C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR info);
    CK_RV C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR info);
    CK_RV C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR mechanismList, CK_ULONG_PTR count);
    CK_RV C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info);
    CK_RV C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR label);
    CK_RV C_InitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen);
    CK_RV C_SetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen, CK_UTF8CHAR_PTR newPin,
                   CK_ULONG newLen);
    CK_RV C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR application, CK_NOTIFY notify,
                        CK_SESSION_HANDLE_PTR session);
    CK_RV C_CloseSession(CK_SESSION_HANDLE session);
    CK_RV C_CloseAllSessions(CK_SLOT_ID slotID);
    CK_RV C_GetSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info);
    // A module that throws a C string out of C_Login is answered with CKR_CANCEL.
    CK_RV C_Login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen);
    CK_RV C_Logout(CK_SESSION_HANDLE session);
    CK_RV C_CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                         CK_OBJECT_HANDLE_PTR object);
    CK_RV C_DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
    CK_RV C_GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                              CK_ULONG count);
    CK_RV C_SetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                              CK_ULONG count);
    CK_RV C_FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count);
    CK_RV C_FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG maxCount,
                        CK_ULONG_PTR count);
    CK_RV C_FindObjectsFinal(CK_SESSION_HANDLE session);
    CK_RV C_DigestInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism);
    CK_RV C_Digest(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLen, CK_BYTE_PTR digest,
                   CK_ULONG_PTR digestLen);
    CK_RV C_SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key);
    CK_RV C_Sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLen, CK_BYTE_PTR signature,
                 CK_ULONG_PTR signatureLen);
    CK_RV C_SignFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR signature, CK_ULONG_PTR signatureLen);
    CK_RV C_GenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                            CK_ATTRIBUTE_PTR publicTemplate, CK_ULONG publicCount,
                            CK_ATTRIBUTE_PTR privateTemplate, CK_ULONG privateCount,
                            CK_OBJECT_HANDLE_PTR publicKey, CK_OBJECT_HANDLE_PTR privateKey);
    // Blocks until an event, or until finalize releases it with CKR_CRYPTOKI_NOT_INITIALIZED.
    CK_RV C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved);

    // How long finalize waits for blocked slot-event waits to leave the module before it gives up
    // unloading it; a module that never releases its wait stays mapped rather than being pulled away
    // under a running thread.
    static constexpr int UnloadWaitMs = 5000;

private:
    class ModuleCall;

    void unloadLibraries();

    QLibrary m_pinLibrary;
    QLibrary m_entryLibrary;

    // m_functions is null while unbound. A wrapper takes the pointer and counts itself in under
    // m_mutex, so finalize can unbind, let the ordinary calls finish before C_Finalize and let the
    // released waits leave before the module is unmapped.
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    CK_FUNCTION_LIST_PTR m_functions = nullptr;
    int m_callsInModule = 0;
    int m_waitsInModule = 0;
};
