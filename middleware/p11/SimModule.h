#pragma once

#include "middleware/p11/Backend.h"
#include "middleware/p11/ControlChannel.h"
#include "middleware/p11/ModuleConfig.h"
#include "middleware/p11/ObjectAttributes.h"
#include "middleware/p11/SlotEvents.h"
#include "middleware/p11/TokenState.h"

#include <p11-kit/pkcs11.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The token module stand-in: stable virtual readers over the backend's tokens, slot events,
// credential objects with a PIN policy, attribute certificates and vendor attributes, all kept
// per token across restarts. One instance lives for as long as the library is loaded.
//
// Locking: mutex_ guards the readers, sessions and token states. It is never held while the
// backend runs or while a caller waits for a slot event, so a long key generation on one thread
// never stalls another thread's calls.
class SimModule
{
public:
    static SimModule& instance();
    ~SimModule();

    bool initialised() const { return initialised_.load(); }
    CK_FUNCTION_LIST* backend() const { return backend_.functions(); }

    CK_RV initialize(CK_VOID_PTR args);
    CK_RV finalize();
    CK_RV getInfo(CK_INFO_PTR info);
    CK_RV getSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count);
    CK_RV getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info);
    CK_RV getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info);
    CK_RV waitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot);
    CK_RV getMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count);
    CK_RV getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info);
    CK_RV initToken(CK_SLOT_ID slot, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR label);
    CK_RV initPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen);
    CK_RV setPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen, CK_UTF8CHAR_PTR newPin,
                 CK_ULONG newLen);
    CK_RV openSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_SESSION_HANDLE_PTR session);
    CK_RV closeSession(CK_SESSION_HANDLE session);
    CK_RV closeAllSessions(CK_SLOT_ID slot);
    CK_RV getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info);
    CK_RV login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen);
    CK_RV logout(CK_SESSION_HANDLE session);
    CK_RV createObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                       CK_OBJECT_HANDLE_PTR object);
    CK_RV copyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                     CK_ULONG count, CK_OBJECT_HANDLE_PTR copy);
    CK_RV destroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
    CK_RV getObjectSize(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ULONG_PTR size);
    CK_RV getAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                            CK_ULONG count);
    CK_RV setAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                            CK_ULONG count);
    CK_RV findObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count);
    CK_RV findObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max,
                      CK_ULONG_PTR count);
    CK_RV findObjectsFinal(CK_SESSION_HANDLE session);
    CK_RV generateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                          CK_ATTRIBUTE_PTR publicTemplate, CK_ULONG publicCount,
                          CK_ATTRIBUTE_PTR privateTemplate, CK_ULONG privateCount,
                          CK_OBJECT_HANDLE_PTR publicKey, CK_OBJECT_HANDLE_PTR privateKey);

    // For the plain forwarders: CKR_OK when the module runs and the session is one of ours.
    CK_RV checkSession(CK_SESSION_HANDLE session);
    // CKR_MECHANISM_INVALID for a hidden mechanism.
    CK_RV checkMechanism(CK_MECHANISM_PTR mechanism) const;

    // Test control (the simp11_* functions). 0 on success, -1 for an unknown slot or a module
    // that is not running.
    int insertToken(CK_SLOT_ID slot, const char* tokenRef);
    int removeToken(CK_SLOT_ID slot);
    int setReaderPresent(CK_SLOT_ID slot, bool present);
    int postEvent(CK_SLOT_ID slot);
    int setModel(CK_SLOT_ID slot, const char* model);
    int setManufacturer(CK_SLOT_ID slot, const char* manufacturer);
    int setUnrecognised(CK_SLOT_ID slot, bool unrecognised);
    int setPinState(CK_SLOT_ID slot, CK_ULONG authId, CK_ULONG tries, CK_ULONG maxTries, bool locked,
                    bool toBeChanged);
    int setCredentialAttr(CK_SLOT_ID slot, CK_ULONG authId, CK_ATTRIBUTE_TYPE type, const void* value,
                          size_t length);
    int setObjectAttr(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const void* value, size_t length);
    int blankToken(const char* reader);
    // The sessions open now, on every slot; -1 when the module is not running.
    int openSessions() const;

private:
    struct Reader
    {
        SlotConfig config;
        std::string token; // bound serial, "free" for a blank token, empty for none
        bool tokenPresent = true;
        bool readerPresent = true;
        bool unrecognised = false;
        std::string model;
        std::string manufacturer;
    };
    struct Session
    {
        CK_SLOT_ID slot = 0;
        std::string serial; // empty on a blank token
        bool searching = false;
        std::vector<CK_OBJECT_HANDLE> found;
        size_t next = 0;
    };
    // What a stand-in object handle refers to.
    struct ShimRef
    {
        std::string serial;
        bool credential = false;
        unsigned long id = 0; // credential number or attribute-certificate number
    };
    // The backend side of a reader at the moment of a call.
    struct Bound
    {
        CK_SLOT_ID backendSlot = 0;
        std::string token;
    };

    SimModule() = default;

    static bool isBlank(const std::string& token) { return token == "free"; }
    bool tokenVisible(const Reader& r) const { return r.readerPresent && r.tokenPresent && !r.token.empty(); }

    CK_RV bind(CK_SLOT_ID slot, Bound* out, bool allowUnrecognised = false);
    CK_RV findBackendSlot(const std::string& token, CK_SLOT_ID* out, bool byLabel = false,
                          std::string* serial = nullptr);
    CK_RV sessionOf(CK_SESSION_HANDLE handle, Session* out);
    CK_ULONG sessionState(CK_SESSION_HANDLE handle);
    bool backendTokenFlags(const std::string& serial, CK_FLAGS* flags);

    TokenState* tokenLocked(const std::string& serial, const SlotConfig* defaults);
    void saveTokenLocked(const std::string& serial);
    void saveReadersLocked();
    void loadReadersLocked();
    CK_OBJECT_HANDLE shimHandleLocked(const std::string& serial, bool credential, unsigned long id);
    bool shimObjectLocked(CK_OBJECT_HANDLE handle, const std::string& serial, ObjectAttributes* out,
                          ShimRef* ref);
    std::vector<CK_SESSION_HANDLE> dropSessionsLocked(CK_SLOT_ID slot);
    void closeBackendSessions(const std::vector<CK_SESSION_HANDLE>& sessions);
    std::string stableKey(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
    CK_RV pinRange(CK_ULONG length) const;
    void credentialChanged(const std::string& serial, CK_ULONG authId);
    CK_RV backendSearch(CK_SESSION_HANDLE session, const std::vector<CK_ATTRIBUTE>& templ,
                        std::vector<CK_OBJECT_HANDLE>* out);
    // The key-container name (vendor attribute CKA_KEY_CONTAINER) that the object carries when it
    // has none yet: every RSA key, and an X.509 certificate whose key is on the token. Kept beside
    // the object once found; a name set by the caller stays.
    void nameKeyContainer(CK_SESSION_HANDLE session, const std::string& serial, CK_OBJECT_HANDLE object);
    std::string keyContainerFor(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
    bool keyOnToken(CK_SESSION_HANDLE session, const std::vector<unsigned char>& modulus);

    std::mutex lifecycle_; // serialises C_Initialize and C_Finalize
    std::atomic<bool> initialised_{false};
    Backend backend_;
    SlotEvents events_;
    ControlChannel control_;

    mutable std::mutex mutex_;
    ModuleConfig config_;
    std::map<CK_SLOT_ID, Reader> readers_;
    std::map<CK_SESSION_HANDLE, Session> sessions_;
    std::map<std::string, TokenState> tokens_;
    std::map<std::string, CK_SLOT_ID> backendSlots_;
    std::map<CK_OBJECT_HANDLE, ShimRef> shimRefs_;
    std::map<std::string, CK_OBJECT_HANDLE> shimHandles_;
    CK_OBJECT_HANDLE nextShimHandle_ = kShimBase;
    std::map<CK_OBJECT_HANDLE, std::string> stableKeys_;

public:
    // Handles of the stand-in's own objects; backend handles stay far below.
    static constexpr CK_OBJECT_HANDLE kShimBase = 0x7F000000UL;
};
