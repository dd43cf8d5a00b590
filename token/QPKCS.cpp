/*
 * Binds a PKCS#11 module by absolute path and forwards each call to its function list, so that
 * finalize can tear the module down while other threads may be calling it. Every call builds a
 * ModuleCall, which takes the function list under m_mutex and counts itself until it returns,
 * either as an ordinary call or as a slot-event wait. finalize clears the list, waits for the
 * ordinary calls and runs C_Finalize. It then gives blocked waits up to UnloadWaitMs to leave
 * before unloading the library handles. From then until initialize succeeds again, every call
 * returns CKR_CRYPTOKI_NOT_INITIALIZED without entering the module.
 */
#include "token/QPKCS.h"

#include <QThread>
#include <chrono>

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/ComponentFile.h"

// Counts one call into the module for as long as it runs. The function list is taken under the
// binding's lock, so a call either sees the module bound and is waited for by finalize, or sees it
// unbound and never enters it.
class QPKCS::ModuleCall
{
public:
    // The list is copied and the counter raised in one locked step. finalize clears the list under
    // the same lock, so no call can be counted after finalize's wait has begun.
    ModuleCall(QPKCS& binding, bool isWait) : m_binding(binding), m_isWait(isWait)
    {
        std::lock_guard<std::mutex> lock(m_binding.m_mutex);
        m_functions = m_binding.m_functions;
        if (!m_functions) {
            return;
        }
        ++(m_isWait ? m_binding.m_waitsInModule : m_binding.m_callsInModule);
    }

    ~ModuleCall()
    {
        // Only a call that found the module bound raised a counter, so only such a call lowers
        // one; notify_all wakes finalize to recheck its counter.
        if (!m_functions) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_binding.m_mutex);
        --(m_isWait ? m_binding.m_waitsInModule : m_binding.m_callsInModule);
        m_binding.m_idle.notify_all();
    }

    ModuleCall(const ModuleCall&) = delete;
    ModuleCall& operator=(const ModuleCall&) = delete;

    CK_FUNCTION_LIST_PTR functions() const { return m_functions; }

private:
    QPKCS& m_binding;
    bool m_isWait;
    CK_FUNCTION_LIST_PTR m_functions = nullptr;
};

namespace {

constexpr int Category = ModeExpert;

// Calls one entry of the function list while the module is bound and records the result in the
// caller's trace scope.
template <typename Entry, typename... Args>
CK_RV callEntry(CK_FUNCTION_LIST_PTR functions, TraceScope& scope, Entry CK_FUNCTION_LIST::*entry,
                Args... args)
{
    // A null list, meaning not bound, returns CKR_CRYPTOKI_NOT_INITIALIZED without calling
    // anything; QKSUThread::run takes that answer as the end of slot events.
    CK_RV rv = CKR_CRYPTOKI_NOT_INITIALIZED;
    if (functions) {
        rv = (functions->*entry)(args...);
    }
    scope.result = static_cast<int>(rv);
    return rv;
}

} // namespace

// scope and call are declared in the calling function, so the ModuleCall is destroyed only after
// callEntry returns, and the counter covers the whole call into the module.
#define QPKCS_CALL(name, ...)                                                                                \
    TRACE_SCOPE(Category);                                                                                   \
    ModuleCall call(*this, false);                                                                           \
    return callEntry(call.functions(), scope, &CK_FUNCTION_LIST::name, __VA_ARGS__)

QPKCS::QPKCS() = default;

QPKCS::~QPKCS() = default;

bool QPKCS::isBound() const
{
    // The same lock finalize clears the list under.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_functions != nullptr;
}

quint32 QPKCS::initialize(const QString& path)
{
    TRACE_SCOPE(Category);
    LOG_TRACE << "QPKCSManager thread = " << QThread::currentThreadId();

    const quint32 unusable = ComponentFile::check(path);
    if (unusable != 0) {
        scope.result = static_cast<int>(unusable);
        return unusable;
    }

    // The same file is loaded through two QLibrary objects, and entry points are resolved only
    // from m_entryLibrary. By QLibrary's rules the file leaves memory only once every instance
    // that loaded it has unloaded.
    m_pinLibrary.setFileName(path);
    if (!m_pinLibrary.load()) {
        LOG_DEBUG << "It was not possible load the library0" << m_pinLibrary.errorString();
        scope.result = static_cast<int>(InvalidComponent);
        return InvalidComponent;
    }
    m_entryLibrary.setFileName(path);
    if (!m_entryLibrary.load()) {
        LOG_DEBUG << "It was not possible load the library1:" << m_entryLibrary.errorString();
        scope.result = static_cast<int>(InvalidComponent);
        return InvalidComponent;
    }

    auto getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(m_entryLibrary.resolve("C_GetFunctionList"));
    if (!getFunctionList) {
        m_entryLibrary.unload();
        LOG_DEBUG << "It was not possible resolve the method";
        scope.result = static_cast<int>(InvalidComponent);
        return InvalidComponent;
    }

    CK_FUNCTION_LIST_PTR functions = nullptr;
    CK_RV rv = getFunctionList(&functions);
    // A module that reports success but gives no list is treated as CKR_GENERAL_ERROR, so
    // C_Initialize is never called through a null pointer.
    if (rv == CKR_OK && !functions) {
        rv = CKR_GENERAL_ERROR;
    }
    if (rv != CKR_OK) {
        m_entryLibrary.unload();
        scope.result = static_cast<int>(rv);
        return static_cast<quint32>(rv);
    }

    // The module is called from the GUI thread, the workers and the token layer's threads at once, so
    // it must do its own locking.
    CK_C_INITIALIZE_ARGS args = {};
    args.flags = CKF_OS_LOCKING_OK;
    rv = functions->C_Initialize(&args);
    if (rv != CKR_OK) {
        LOG_DEBUG << "The pkcs11 lib did not initialize";
        m_entryLibrary.unload();
        scope.result = static_cast<int>(rv);
        return static_cast<quint32>(rv);
    }

    {
        // Published only after C_Initialize succeeded, so a ModuleCall never reaches an
        // uninitialised module.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_functions = functions;
    }
    scope.result = 0;
    return 0;
}

quint32 QPKCS::finalize()
{
    TRACE_SCOPE(Category);

    CK_FUNCTION_LIST_PTR functions = nullptr;
    {
        // Only m_callsInModule is awaited here; slot-event waits are dealt with after C_Finalize.
        std::unique_lock<std::mutex> lock(m_mutex);
        functions = m_functions;
        m_functions = nullptr;
        // From here on no new call enters the module; C_Finalize must not overlap the calls that are
        // already running.
        m_idle.wait(lock, [this] { return m_callsInModule == 0; });
    }
    // A second finalize, or one without a successful initialize, finds no list and reports
    // success.
    if (!functions) {
        LOG_DEBUG << "PKCS11 was finalized successfully.";
        scope.result = 0;
        return 0;
    }

    // Called outside m_mutex, so calls ending in other threads can still take the lock. Under
    // PKCS#11, a C_WaitForSlotEvent blocked in the module returns CKR_CRYPTOKI_NOT_INITIALIZED
    // once C_Finalize runs.
    const CK_RV rv = functions->C_Finalize(nullptr);

    bool waitsLeft = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for with a predicate returns the predicate's last value. waitsLeft is therefore
        // true only when every wait has left the module within UnloadWaitMs.
        waitsLeft = m_idle.wait_for(lock, std::chrono::milliseconds(UnloadWaitMs),
                                    [this] { return m_waitsInModule == 0; });
    }
    // A wait still running module code keeps the libraries loaded, since unloading would remove
    // the code it runs.
    if (waitsLeft) {
        unloadLibraries();
    } else {
        LOG_ERROR << "A slot-event wait did not leave the PKCS11 library; it stays loaded.";
    }

    // C_Finalize's own result is reported whatever happened to the libraries.
    if (rv != CKR_OK) {
        LOG_WARN << QStringLiteral("PKCS11 was not finalized successfully (0x%1)").arg(hexCode(rv));
        scope.result = static_cast<int>(rv);
        return static_cast<quint32>(rv);
    }
    LOG_DEBUG << "PKCS11 was finalized successfully.";
    scope.result = 0;
    return 0;
}

void QPKCS::unloadLibraries()
{
    // m_pinLibrary goes first, so the unload of m_entryLibrary is the one whose failure is logged.
    m_pinLibrary.unload();
    if (m_entryLibrary.isLoaded() && !m_entryLibrary.unload()) {
        LOG_ERROR << QStringLiteral("Library PKCS11 was NOT unloaded successfuly. %1")
                         .arg(m_entryLibrary.errorString());
    }
}

CK_RV QPKCS::C_GetInfo(CK_INFO_PTR info)
{
    // Each of these forwards its arguments, in order, to the module entry of the same name.
    QPKCS_CALL(C_GetInfo, info);
}

CK_RV QPKCS::C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR slotList, CK_ULONG_PTR count)
{
    QPKCS_CALL(C_GetSlotList, tokenPresent, slotList, count);
}

CK_RV QPKCS::C_GetSlotInfo(CK_SLOT_ID slotID, CK_SLOT_INFO_PTR info)
{
    QPKCS_CALL(C_GetSlotInfo, slotID, info);
}

CK_RV QPKCS::C_GetTokenInfo(CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR info)
{
    QPKCS_CALL(C_GetTokenInfo, slotID, info);
}

CK_RV QPKCS::C_GetMechanismList(CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR mechanismList, CK_ULONG_PTR count)
{
    QPKCS_CALL(C_GetMechanismList, slotID, mechanismList, count);
}

CK_RV QPKCS::C_GetMechanismInfo(CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info)
{
    QPKCS_CALL(C_GetMechanismInfo, slotID, type, info);
}

CK_RV QPKCS::C_InitToken(CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR label)
{
    QPKCS_CALL(C_InitToken, slotID, pin, pinLen, label);
}

CK_RV QPKCS::C_InitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen)
{
    QPKCS_CALL(C_InitPIN, session, pin, pinLen);
}

CK_RV QPKCS::C_SetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen,
                      CK_UTF8CHAR_PTR newPin, CK_ULONG newLen)
{
    QPKCS_CALL(C_SetPIN, session, oldPin, oldLen, newPin, newLen);
}

CK_RV QPKCS::C_OpenSession(CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR application, CK_NOTIFY notify,
                           CK_SESSION_HANDLE_PTR session)
{
    QPKCS_CALL(C_OpenSession, slotID, flags, application, notify, session);
}

CK_RV QPKCS::C_CloseSession(CK_SESSION_HANDLE session)
{
    QPKCS_CALL(C_CloseSession, session);
}

CK_RV QPKCS::C_CloseAllSessions(CK_SLOT_ID slotID)
{
    QPKCS_CALL(C_CloseAllSessions, slotID);
}

CK_RV QPKCS::C_GetSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info)
{
    QPKCS_CALL(C_GetSessionInfo, session, info);
}

CK_RV QPKCS::C_Login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen)
{
    TRACE_SCOPE(Category);
    // call lives outside the try, so its counter is lowered whether C_Login returns or throws.
    ModuleCall call(*this, false);
    // The maker's module can throw a C string out of C_Login; it must not unwind through the
    // dialogs. A handler for const char* also takes a thrown char*, and only it takes a literal.
    try {
        return callEntry(call.functions(), scope, &CK_FUNCTION_LIST::C_Login, session, userType, pin, pinLen);
    } catch (const char*) {
        LOG_ERROR << "Error doing login...";
        // A throw leaves callEntry before it records a result, so the scope is set here.
        scope.result = static_cast<int>(CKR_CANCEL);
        return CKR_CANCEL;
    }
}

CK_RV QPKCS::C_Logout(CK_SESSION_HANDLE session)
{
    QPKCS_CALL(C_Logout, session);
}

CK_RV QPKCS::C_CreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                            CK_OBJECT_HANDLE_PTR object)
{
    QPKCS_CALL(C_CreateObject, session, templ, count, object);
}

CK_RV QPKCS::C_DestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    QPKCS_CALL(C_DestroyObject, session, object);
}

CK_RV QPKCS::C_GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                                 CK_ULONG count)
{
    QPKCS_CALL(C_GetAttributeValue, session, object, templ, count);
}

CK_RV QPKCS::C_SetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                                 CK_ULONG count)
{
    QPKCS_CALL(C_SetAttributeValue, session, object, templ, count);
}

CK_RV QPKCS::C_FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count)
{
    QPKCS_CALL(C_FindObjectsInit, session, templ, count);
}

CK_RV QPKCS::C_FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG maxCount,
                           CK_ULONG_PTR count)
{
    QPKCS_CALL(C_FindObjects, session, objects, maxCount, count);
}

CK_RV QPKCS::C_FindObjectsFinal(CK_SESSION_HANDLE session)
{
    QPKCS_CALL(C_FindObjectsFinal, session);
}

CK_RV QPKCS::C_DigestInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism)
{
    QPKCS_CALL(C_DigestInit, session, mechanism);
}

CK_RV QPKCS::C_Digest(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLen, CK_BYTE_PTR digest,
                      CK_ULONG_PTR digestLen)
{
    QPKCS_CALL(C_Digest, session, data, dataLen, digest, digestLen);
}

CK_RV QPKCS::C_SignInit(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism, CK_OBJECT_HANDLE key)
{
    QPKCS_CALL(C_SignInit, session, mechanism, key);
}

CK_RV QPKCS::C_Sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG dataLen, CK_BYTE_PTR signature,
                    CK_ULONG_PTR signatureLen)
{
    QPKCS_CALL(C_Sign, session, data, dataLen, signature, signatureLen);
}

CK_RV QPKCS::C_SignFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR signature, CK_ULONG_PTR signatureLen)
{
    QPKCS_CALL(C_SignFinal, session, signature, signatureLen);
}

CK_RV QPKCS::C_GenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                               CK_ATTRIBUTE_PTR publicTemplate, CK_ULONG publicCount,
                               CK_ATTRIBUTE_PTR privateTemplate, CK_ULONG privateCount,
                               CK_OBJECT_HANDLE_PTR publicKey, CK_OBJECT_HANDLE_PTR privateKey)
{
    QPKCS_CALL(C_GenerateKeyPair, session, mechanism, publicTemplate, publicCount, privateTemplate,
               privateCount, publicKey, privateKey);
}

CK_RV QPKCS::C_WaitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved)
{
    TRACE_SCOPE(Category);
    // Counted apart from the other calls: finalize cannot wait for a blocked wait before C_Finalize,
    // which is what releases it, but it must wait for it before unloading.
    ModuleCall call(*this, true);
    // With flags 0 the wait blocks in the module until a slot changes or C_Finalize releases it.
    return callEntry(call.functions(), scope, &CK_FUNCTION_LIST::C_WaitForSlotEvent, flags, slot, reserved);
}
