/*
 * Implements a PKCS#11 module that forwards to a loaded backend module and layers its own reader,
 * token and credential state on top. A single instance keeps readers keyed by the slot IDs it
 * reports, each bound to a backend token by serial or by a blank reference, and bind with
 * findBackendSlot turns a slot into a backend slot, caching serial-to-slot lookups in
 * backendSlots_. Per-token TokenState, loaded and saved under stateDir, holds PIN counters,
 * attribute certificates and vendor side attributes keyed by a content-derived stableKey; objects
 * held here get handles from kShimBase upward, and calls split on that value. mutex_ guards the
 * maps and is dropped before backend calls; initialize must succeed first, and the test-control
 * entry points change readers and post slot events.
 */
#include "middleware/p11/SimModule.h"

#include "middleware/p11/FaultControl.h"
#include "middleware/p11/IniFile.h"
#include "middleware/p11/KeyContainerName.h"
#include "middleware/p11/StateFile.h"
#include "vendorabi/VendorP11.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>

using namespace vendorp11;

namespace {

// Token-info bits the backend reports for its own PIN bookkeeping. The stand-in owns these
// states, so the backend's (a blank SoftHSM2 token claims a locked, to-be-changed SO PIN) go.
constexpr CK_FLAGS kPinStateBits = CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY | CKF_USER_PIN_LOCKED |
                                   CKF_USER_PIN_TO_BE_CHANGED | CKF_SO_PIN_COUNT_LOW | CKF_SO_PIN_FINAL_TRY |
                                   CKF_SO_PIN_LOCKED | CKF_SO_PIN_TO_BE_CHANGED;

// Fills a fixed-width PKCS#11 text field: spaces everywhere, then at most size bytes of text, so
// longer text is cut off and no terminating NUL is written.
void padded(unsigned char* field, size_t size, const std::string& text)
{
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Undoes padded: trailing spaces and NULs are dropped, a field of nothing but those gives an empty
// string, and inner spaces stay.
std::string fieldText(const unsigned char* field, size_t size)
{
    std::string text(reinterpret_cast<const char*>(field), size);
    auto end = text.find_last_not_of(std::string(" \0", 2));
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Takes the first entry of the type whose value is exactly CK_ULONG wide; entries of other widths
// are passed over, and out is left untouched when none fits, so callers preset it.
bool templUlong(const CK_ATTRIBUTE* templ, CK_ULONG count, CK_ATTRIBUTE_TYPE type, CK_ULONG* out)
{
    for (CK_ULONG i = 0; i < count; ++i) {
        if (templ[i].type == type && templ[i].pValue != nullptr && templ[i].ulValueLen == sizeof(CK_ULONG)) {
            std::memcpy(out, templ[i].pValue, sizeof(CK_ULONG));
            return true;
        }
    }
    return false;
}

// Same scan for a one-byte CK_BBOOL: any nonzero byte counts as true, and fallback answers when
// the type is absent or of another width.
bool templBool(const CK_ATTRIBUTE* templ, CK_ULONG count, CK_ATTRIBUTE_TYPE type, bool fallback)
{
    for (CK_ULONG i = 0; i < count; ++i) {
        if (templ[i].type == type && templ[i].pValue != nullptr && templ[i].ulValueLen == 1) {
            return *static_cast<const CK_BBOOL*>(templ[i].pValue) != 0;
        }
    }
    return fallback;
}

// Any type with the CKA_VENDOR_DEFINED bit set is kept beside backend objects by this module
// instead of being sent to the backend.
bool isVendor(CK_ATTRIBUTE_TYPE type)
{
    return (type & CKA_VENDOR_DEFINED) != 0;
}

// Logged in as normal user in either session mode; an SO session does not count, so it does not
// see private objects kept here.
bool userState(CK_ULONG state)
{
    return state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS;
}

// Both read-only states refuse writes to objects kept here.
bool readOnlyState(CK_ULONG state)
{
    return state == CKS_RO_PUBLIC_SESSION || state == CKS_RO_USER_FUNCTIONS;
}

std::string fingerprint(const std::vector<unsigned char>& bytes)
{
    // Starts from the same basis on every call, so an empty input still gives a fixed string and
    // equal bytes give equal fingerprints.
    std::uint64_t hash = 1469598103934665603ULL; // FNV-1a: stable across builds and runs
    for (unsigned char b : bytes) {
        hash = (hash ^ b) * 1099511628211ULL;
    }
    char text[24];
    // Zero-padded to 16 hex digits, so each fingerprint has the same width inside the keys built
    // from it.
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// One attribute of a backend object in its whole length; false when the backend has none to give.
bool readBackendBytes(CK_FUNCTION_LIST* backend, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                      CK_ATTRIBUTE_TYPE type, std::vector<unsigned char>* out)
{
    // The first call with a null buffer asks only for the length; the second fills a buffer of
    // that size. A sensitive or absent attribute reports CK_UNAVAILABLE_INFORMATION and gives
    // false before any buffer is sized.
    CK_ATTRIBUTE a{type, nullptr, 0};
    if (backend->C_GetAttributeValue(session, object, &a, 1) != CKR_OK ||
        a.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
        return false;
    }
    out->resize(a.ulValueLen);
    a.pValue = out->data();
    return backend->C_GetAttributeValue(session, object, &a, 1) == CKR_OK;
}

bool readBackendUlong(CK_FUNCTION_LIST* backend, CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                      CK_ATTRIBUTE_TYPE type, CK_ULONG* out)
{
    // Reads straight into out with a buffer exactly one CK_ULONG wide; the backend's return code
    // becomes a plain yes or no.
    CK_ATTRIBUTE a{type, out, sizeof(*out)};
    return backend->C_GetAttributeValue(session, object, &a, 1) == CKR_OK;
}

bool mentions(const std::vector<CK_ATTRIBUTE>& templ, CK_ATTRIBUTE_TYPE type)
{
    // Looks at the type only; values are not compared.
    return std::any_of(templ.begin(), templ.end(), [type](const CK_ATTRIBUTE& a) { return a.type == type; });
}

// The PKCS#11 two-call list protocol: a null list reports the count, a short buffer reports the
// needed count with CKR_BUFFER_TOO_SMALL, otherwise the items are copied. Example: 3 items and
// *count 2 give CKR_BUFFER_TOO_SMALL with *count set to 3.
CK_RV copyList(const std::vector<CK_ULONG>& items, CK_ULONG_PTR list, CK_ULONG_PTR count)
{
    if (count == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    const CK_ULONG n = items.size();
    if (list == nullptr) {
        *count = n;
        return CKR_OK;
    }
    if (*count < n) {
        *count = n;
        return CKR_BUFFER_TOO_SMALL;
    }
    std::copy(items.begin(), items.end(), list);
    *count = n;
    return CKR_OK;
}

// Creates each level in turn with mode 0700: for "a/b/c" mkdir runs on "a", "a/b", then "a/b/c".
// Starting at 1 skips the empty prefix of a path that begins with '/', and results of mkdir,
// including an existing folder, are not checked.
void makeFolder(const std::string& path)
{
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            ::mkdir(path.substr(0, pos).c_str(), 0700);
        }
    }
}

} // namespace

SimModule& SimModule::instance()
{
    // A function-local static: one module per process, built on first use and torn down at exit,
    // when the destructor below runs.
    static SimModule module;
    return module;
}

SimModule::~SimModule()
{
    // Unloaded or exiting without C_Finalize: no waiter and no control thread may outlive the
    // code they run. The backend is left alone; at exit its own statics may already be gone.
    events_.shutdown();
    control_.stop();
}

// ---- life cycle -------------------------------------------------------------------------------

CK_RV SimModule::initialize(CK_VOID_PTR args)
{
    // The four mutex callbacks must be all given or all absent; a partial set or a non-null
    // pReserved is refused before any state is touched.
    if (args != nullptr) {
        auto* a = static_cast<CK_C_INITIALIZE_ARGS*>(args);
        if (a->pReserved != nullptr) {
            return CKR_ARGUMENTS_BAD;
        }
        int given = (a->CreateMutex != nullptr) + (a->DestroyMutex != nullptr) + (a->LockMutex != nullptr) +
                    (a->UnlockMutex != nullptr);
        if (given != 0 && given != 4) {
            return CKR_ARGUMENTS_BAD;
        }
        // The module locks with its own OS primitives whatever the caller offers.
    }
    // lifecycle_ serialises initialize and finalize; mutex_ is taken separately below, so the
    // backend start and folder creation run without the map lock.
    std::lock_guard<std::mutex> life(lifecycle_);
    if (initialised_) {
        return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    }
    // All configuration comes from the file named by SIMP11_CONFIG; when it is unset, empty or
    // fails to load, the call fails with CKR_GENERAL_ERROR before the backend is started.
    const char* path = std::getenv("SIMP11_CONFIG");
    if (path == nullptr || *path == '\0') {
        return CKR_GENERAL_ERROR;
    }
    ModuleConfig config;
    std::string error;
    if (!config.load(path, &error)) {
        return CKR_GENERAL_ERROR;
    }
    // Set before backend_.start, so the variable is in the environment when the backend module
    // loads; the last argument 1 replaces any inherited value.
    if (!config.backendConf.empty()) {
        ::setenv("SOFTHSM2_CONF", config.backendConf.c_str(), 1);
    }
    CK_RV rv = backend_.start(config.backendModule);
    if (rv != CKR_OK) {
        return rv;
    }
    // The state folder must exist before the token and reader state below are loaded and saved.
    makeFolder(config.stateDir);

    {
        std::lock_guard<std::mutex> lock(mutex_);
        config_ = config;
        readers_.clear();
        sessions_.clear();
        tokens_.clear();
        backendSlots_.clear();
        shimRefs_.clear();
        shimHandles_.clear();
        stableKeys_.clear();
        nextShimHandle_ = kShimBase;
        // Each configured slot starts from its configured values; loadReadersLocked then overlays
        // what readers.state recorded, so test-control changes carry over to the next start.
        for (const auto& slot : config.slots) {
            Reader r;
            r.config = slot;
            r.token = slot.token;
            r.tokenPresent = slot.present;
            r.readerPresent = slot.readerPresent;
            r.unrecognised = slot.unrecognised;
            r.model = slot.model;
            r.manufacturer = slot.manufacturer;
            readers_[slot.id] = r;
        }
        loadReadersLocked();
    }

    // A reader may name its token by label; from here on it is bound by serial.
    std::map<CK_SLOT_ID, std::string> refs;
    {
        // The references are copied out so the lookups below can run without mutex_, which
        // findBackendSlot takes itself.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : readers_) {
            if (!entry.second.token.empty() && !isBlank(entry.second.token)) {
                refs[entry.first] = entry.second.token;
            }
        }
    }
    std::map<CK_SLOT_ID, std::string> serials;
    for (const auto& ref : refs) {
        CK_SLOT_ID backendSlot = 0;
        std::string serial;
        // With byLabel set a reference may match a token's label as well as its serial, and the
        // serial found is what the reader keeps. A reference that matches nothing keeps its text.
        if (findBackendSlot(ref.second, &backendSlot, true, &serial) == CKR_OK && !serial.empty()) {
            serials[ref.first] = serial;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& entry : readers_) {
            auto s = serials.find(entry.first);
            if (s != serials.end()) {
                entry.second.token = s->second;
            }
            if (!entry.second.token.empty() && !isBlank(entry.second.token)) {
                // Loads or creates each bound token's state now, with the reader's slot config as
                // defaults for a token that has no state file yet.
                tokenLocked(entry.second.token, &entry.second.config);
            }
        }
        // Saves the serial-bound references, so the next start finds the tokens by serial
        // directly.
        saveReadersLocked();
    }

    // The event queue opens and the control thread starts only after the steps above succeeded, so
    // an earlier failure leaves neither running.
    events_.open();
    initialised_ = true;
    // The control channel is optional and starts only when SIMP11_CONTROL names one.
    const char* control = std::getenv("SIMP11_CONTROL");
    if (control != nullptr && *control != '\0') {
        control_.start(control);
    }
    return CKR_OK;
}

CK_RV SimModule::finalize()
{
    std::lock_guard<std::mutex> life(lifecycle_);
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    // Cleared first so calls arriving during finalize see the module as not initialised; waiters
    // and the control thread stop before the backend they may call into.
    initialised_ = false;
    events_.shutdown();
    control_.stop();
    backend_.stop();
    // The maps are emptied under mutex_; config_ and nextShimHandle_ stay until the next
    // initialize resets them.
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.clear();
    readers_.clear();
    tokens_.clear();
    backendSlots_.clear();
    shimRefs_.clear();
    shimHandles_.clear();
    stableKeys_.clear();
    return CKR_OK;
}

CK_RV SimModule::getInfo(CK_INFO_PTR info)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    if (info == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    std::memset(info, 0, sizeof(*info));
    // Version 2.40 is reported whatever the backend supports.
    info->cryptokiVersion.major = 2;
    info->cryptokiVersion.minor = 40;
    padded(info->manufacturerID, sizeof(info->manufacturerID), "keystead");
    padded(info->libraryDescription, sizeof(info->libraryDescription), "keystead token module stand-in");
    info->libraryVersion.major = 1;
    info->libraryVersion.minor = 0;
    return CKR_OK;
}

// ---- readers and tokens -----------------------------------------------------------------------

CK_RV SimModule::getSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    std::vector<CK_ULONG> ids;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : readers_) {
            // With tokenPresent set, only readers whose token is visible are listed; IDs come out
            // in ascending order since readers_ is iterated in key order.
            if (!tokenPresent || tokenVisible(entry.second)) {
                ids.push_back(entry.first);
            }
        }
    }
    return copyList(ids, list, count);
}

CK_RV SimModule::getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    if (info == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(slot);
    if (it == readers_.end()) {
        return CKR_SLOT_ID_INVALID;
    }
    const Reader& r = it->second;
    std::memset(info, 0, sizeof(*info));
    padded(info->slotDescription, sizeof(info->slotDescription), r.config.reader);
    padded(info->manufacturerID, sizeof(info->manufacturerID), "keystead");
    // Each reader claims a removable hardware slot; token presence and reader absence come from
    // the simulated state, not from the backend.
    info->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT;
    if (tokenVisible(r)) {
        info->flags |= CKF_TOKEN_PRESENT;
    }
    if (!r.readerPresent) {
        info->flags |= CKF_READER_ABSENT;
    }
    info->hardwareVersion.major = 1;
    info->firmwareVersion.major = 1;
    return CKR_OK;
}

CK_RV SimModule::getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    if (info == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    Bound b;
    CK_TOKEN_INFO ti;
    // At most two passes: if the cached backend slot now shows another serial, the cache entry is
    // dropped and bind looks the token up again; the second pass is taken as it is.
    for (int attempt = 0;; ++attempt) {
        CK_RV rv = bind(slot, &b);
        if (rv != CKR_OK) {
            return rv;
        }
        rv = backend()->C_GetTokenInfo(b.backendSlot, &ti);
        if (rv != CKR_OK) {
            return rv;
        }
        if (isBlank(b.token) || fieldText(ti.serialNumber, sizeof(ti.serialNumber)) == b.token ||
            attempt > 0) {
            break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        backendSlots_.erase(b.token); // stale: look the token up again
    }
    // The backend's PIN flags are cleared here and rebuilt below from this module's credential
    // state.
    ti.flags &= ~kPinStateBits;

    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(slot);
    if (it == readers_.end()) {
        return CKR_SLOT_ID_INVALID;
    }
    Reader& r = it->second;
    // Configured model and manufacturer apply only when set; otherwise the backend's fields pass
    // through.
    if (!r.model.empty()) {
        padded(ti.model, sizeof(ti.model), r.model);
    }
    if (!r.manufacturer.empty()) {
        padded(ti.manufacturerID, sizeof(ti.manufacturerID), r.manufacturer);
    }
    if (isBlank(b.token)) {
        // The maker's module names a token that was never initialised this way.
        padded(ti.label, sizeof(ti.label), "Blank Token");
    } else {
        // tokenLocked builds the token's state from the reader's config when none is loaded yet,
        // so a token seen for the first time still gets flags from its defaults.
        TokenState* t = tokenLocked(b.token, &r.config);
        if (const Credential* user = t->credential(CKAID_USER_PIN)) {
            ti.flags |= (user->countLow() ? CKF_USER_PIN_COUNT_LOW : 0) |
                        (user->finalTry() ? CKF_USER_PIN_FINAL_TRY : 0) |
                        (user->locked() ? CKF_USER_PIN_LOCKED : 0) |
                        (user->toBeChanged() ? CKF_USER_PIN_TO_BE_CHANGED : 0);
        }
        if (const Credential* so = t->credential(CKAID_SO_PIN)) {
            ti.flags |= (so->countLow() ? CKF_SO_PIN_COUNT_LOW : 0) |
                        (so->finalTry() ? CKF_SO_PIN_FINAL_TRY : 0) | (so->locked() ? CKF_SO_PIN_LOCKED : 0) |
                        (so->toBeChanged() ? CKF_SO_PIN_TO_BE_CHANGED : 0);
        }
    }
    // A zero limit in the configuration leaves the backend's own PIN length limit in place.
    if (config_.minPinLen != 0) {
        ti.ulMinPinLen = config_.minPinLen;
    }
    if (config_.maxPinLen != 0) {
        ti.ulMaxPinLen = config_.maxPinLen;
    }
    *info = ti;
    return CKR_OK;
}

CK_RV SimModule::waitForSlotEvent(CK_FLAGS flags, CK_SLOT_ID_PTR slot)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    if (slot == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    // CKF_DONT_BLOCK makes the call a poll; without it the call waits in events_ for a posted slot
    // event.
    return events_.wait((flags & CKF_DONT_BLOCK) == 0, slot);
}

CK_RV SimModule::getMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    Bound b;
    CK_RV rv = bind(slot, &b);
    if (rv != CKR_OK) {
        return rv;
    }
    CK_ULONG n = 0;
    // Size first, then fill; the resize trims the vector in case fewer came back on the second
    // call.
    rv = backend()->C_GetMechanismList(b.backendSlot, nullptr, &n);
    if (rv != CKR_OK) {
        return rv;
    }
    std::vector<CK_MECHANISM_TYPE> all(n);
    rv = backend()->C_GetMechanismList(b.backendSlot, all.data(), &n);
    if (rv != CKR_OK) {
        return rv;
    }
    all.resize(n);
    std::vector<CK_ULONG> shown;
    // Each mechanism goes through checkMechanism, so a hidden mechanism disappears from the list
    // just as it is refused elsewhere.
    for (CK_MECHANISM_TYPE m : all) {
        CK_MECHANISM probe{m, nullptr, 0};
        if (checkMechanism(&probe) == CKR_OK) {
            shown.push_back(m);
        }
    }
    return copyList(shown, list, count);
}

CK_RV SimModule::getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR info)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    Bound b;
    CK_RV rv = bind(slot, &b);
    if (rv != CKR_OK) {
        return rv;
    }
    CK_MECHANISM probe{type, nullptr, 0};
    // A hidden mechanism reports CKR_MECHANISM_INVALID before the backend is asked.
    rv = checkMechanism(&probe);
    if (rv != CKR_OK) {
        return rv;
    }
    return backend()->C_GetMechanismInfo(b.backendSlot, type, info);
}

CK_RV SimModule::checkMechanism(CK_MECHANISM_PTR mechanism) const
{
    if (mechanism == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    // Two sources hide a mechanism: the run-time FaultControl setting, checked without mutex_, and
    // the configured list, read under it.
    if (FaultControl::instance().hidden(mechanism->mechanism)) {
        return CKR_MECHANISM_INVALID;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const auto& hidden = config_.hiddenMechanisms;
    if (std::find(hidden.begin(), hidden.end(), mechanism->mechanism) != hidden.end()) {
        return CKR_MECHANISM_INVALID;
    }
    return CKR_OK;
}

CK_RV SimModule::initToken(CK_SLOT_ID slot, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen, CK_UTF8CHAR_PTR label)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    Bound b;
    CK_RV rv = bind(slot, &b);
    if (rv != CKR_OK) {
        return rv;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // C_InitToken is refused while any session is open on this slot.
        for (const auto& s : sessions_) {
            if (s.second.slot == slot) {
                return CKR_SESSION_EXISTS;
            }
        }
        auto reader = readers_.find(slot);
        // A locked SO PIN blocks initialisation; a blank token has no credential state here to
        // check.
        if (reader != readers_.end() && !isBlank(b.token)) {
            Credential* so = tokenLocked(b.token, &reader->second.config)->credential(CKAID_SO_PIN);
            if (so != nullptr && so->locked()) {
                return CKR_PIN_LOCKED;
            }
        }
    }
    rv = backend()->C_InitToken(b.backendSlot, pin, pinLen, label);
    // A wrong SO PIN counts against this module's SO counter and is saved at once; other failures
    // pass through uncounted.
    if (rv == CKR_PIN_INCORRECT && !isBlank(b.token)) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Credential* so = tokenLocked(b.token, nullptr)->credential(CKAID_SO_PIN)) {
            so->wrongEntry();
            saveTokenLocked(b.token);
        }
        return rv;
    }
    if (rv != CKR_OK) {
        return rv;
    }
    CK_TOKEN_INFO ti;
    // Initialising may give the token a new serial; when the backend's info cannot be read, the
    // old reference is kept.
    std::string serial = b.token;
    if (backend()->C_GetTokenInfo(b.backendSlot, &ti) == CKR_OK) {
        serial = fieldText(ti.serialNumber, sizeof(ti.serialNumber));
    }

    std::lock_guard<std::mutex> lock(mutex_);
    auto reader = readers_.find(slot);
    if (reader == readers_.end()) {
        return CKR_SLOT_ID_INVALID;
    }
    Reader& r = reader->second;
    // State kept under the old serial is deleted together with its file; a blank token had none.
    if (!isBlank(b.token) && b.token != serial) {
        auto old = tokens_.find(b.token);
        if (old != tokens_.end()) {
            old->second.removeFile(config_.stateDir);
            tokens_.erase(old);
        }
    }
    // The reader is rebound only when it still names the token that was bound at the start of the
    // call.
    if (r.token == b.token) {
        r.token = serial;
    }
    // Records where the new serial lives, so the next bind finds it without scanning the backend.
    backendSlots_[serial] = b.backendSlot;
    // Handles of the objects the old token carried are gone with it.
    for (auto it = shimRefs_.begin(); it != shimRefs_.end();) {
        if (it->second.serial == serial || it->second.serial == b.token) {
            it = shimRefs_.erase(it);
        } else {
            ++it;
        }
    }
    // Reverse entries whose handle lost its ref are dropped too, keeping shimHandles_ and
    // shimRefs_ in step.
    for (auto it = shimHandles_.begin(); it != shimHandles_.end();) {
        it = shimRefs_.count(it->second) != 0 ? std::next(it) : shimHandles_.erase(it);
    }
    // New state for the token: the user PIN is not to be changed, and the SO PIN counts as changed
    // today.
    TokenState fresh(serial, r.config);
    fresh.credential(CKAID_USER_PIN)->setToBeChanged(false);
    fresh.credential(CKAID_SO_PIN)->changed(Credential::today());
    tokens_[serial] = fresh;
    saveTokenLocked(serial);
    saveReadersLocked();
    return CKR_OK;
}

// ---- sessions and log-in ----------------------------------------------------------------------

CK_RV SimModule::openSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_SESSION_HANDLE_PTR session)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    if (session == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    // Only serial sessions exist; a call without CKF_SERIAL_SESSION is refused as PKCS#11
    // requires.
    if ((flags & CKF_SERIAL_SESSION) == 0) {
        return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    }
    Bound b;
    CK_RV rv = bind(slot, &b);
    if (rv != CKR_OK) {
        return rv;
    }
    CK_SESSION_HANDLE handle = 0;
    // No callbacks: the backend would report its own slot numbers.
    rv = backend()->C_OpenSession(b.backendSlot, flags, nullptr, nullptr, &handle);
    if (rv != CKR_OK) {
        return rv;
    }
    // The reader is checked again after the unlocked backend call: it must still show a token and
    // still be bound to the same one.
    bool stillThere = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = readers_.find(slot);
        stillThere = it != readers_.end() && tokenVisible(it->second) && it->second.token == b.token;
        if (stillThere) {
            Session s;
            s.slot = slot;
            // A session on a blank token gets an empty serial, which the other methods take as no
            // per-token state.
            s.serial = isBlank(b.token) ? std::string() : b.token;
            sessions_[handle] = s;
        }
    }
    if (!stillThere) {
        // The token went away while the backend opened the session.
        backend()->C_CloseSession(handle);
        return CKR_TOKEN_NOT_PRESENT;
    }
    *session = handle;
    return CKR_OK;
}

int SimModule::openSessions() const
{
    if (!initialised_) {
        // -1 lets test control tell an uninitialised module apart from one with zero sessions.
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(sessions_.size());
}

CK_RV SimModule::closeSession(CK_SESSION_HANDLE session)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The local record goes first, so the handle is invalid here even if the backend close
        // then fails.
        if (sessions_.erase(session) == 0) {
            return CKR_SESSION_HANDLE_INVALID;
        }
    }
    return backend()->C_CloseSession(session);
}

CK_RV SimModule::closeAllSessions(CK_SLOT_ID slot)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    std::vector<CK_SESSION_HANDLE> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = readers_.find(slot);
        if (it == readers_.end()) {
            return CKR_SLOT_ID_INVALID;
        }
        if (!tokenVisible(it->second)) {
            return CKR_TOKEN_NOT_PRESENT;
        }
        // Sessions are taken out under the lock and closed on the backend after it is released.
        closing = dropSessionsLocked(slot);
    }
    closeBackendSessions(closing);
    return CKR_OK;
}

CK_RV SimModule::getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    rv = backend()->C_GetSessionInfo(session, info);
    if (rv == CKR_OK) {
        // The backend's info is returned with its slot ID replaced by this module's slot number.
        info->slotID = s.slot;
    }
    return rv;
}

CK_RV SimModule::login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    // Any user type other than CKU_SO is counted against the user PIN credential.
    const CK_ULONG authId = userType == CKU_SO ? CKAID_SO_PIN : CKAID_USER_PIN;
    bool transport = false;
    bool expire = false;
    if (!s.serial.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        Credential* c = tokenLocked(s.serial, nullptr)->credential(authId);
        // A credential locked here refuses the log-in before the backend sees the PIN, so the
        // backend's own counters do not move.
        if (c != nullptr && c->locked()) {
            return CKR_PIN_LOCKED;
        }
        transport = c != nullptr && c->toBeChanged();
        expire = config_.transportExpired;
    }
    rv = backend()->C_Login(session, userType, pin, pinLen);
    // Only CKR_OK and CKR_PIN_INCORRECT change the counters; blank tokens and other results pass
    // straight through.
    if (s.serial.empty() || (rv != CKR_OK && rv != CKR_PIN_INCORRECT)) {
        return rv;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Credential* c = tokenLocked(s.serial, nullptr)->credential(authId)) {
            if (rv == CKR_PIN_INCORRECT) {
                c->wrongEntry();
            } else {
                c->rightEntry();
            }
            saveTokenLocked(s.serial);
        }
    }
    if (rv == CKR_OK && transport && expire) {
        // The transport value proves who holds the token but unlocks nothing: the caller must
        // change it first, which C_SetPIN allows in a public session.
        backend()->C_Logout(session);
        return CKR_PIN_EXPIRED;
    }
    return rv;
}

CK_RV SimModule::logout(CK_SESSION_HANDLE session)
{
    CK_RV rv = checkSession(session);
    // Only checks that the handle is known here; log-out changes no credential state.
    return rv != CKR_OK ? rv : backend()->C_Logout(session);
}

CK_RV SimModule::initPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pinLen)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    // Configured length limits are checked before the backend; when the backend accepts the new
    // user PIN, its change date becomes today.
    rv = pinRange(pinLen);
    if (rv != CKR_OK) {
        return rv;
    }
    rv = backend()->C_InitPIN(session, pin, pinLen);
    if (rv == CKR_OK && !s.serial.empty()) {
        credentialChanged(s.serial, CKAID_USER_PIN);
    }
    return rv;
}

CK_RV SimModule::setPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen,
                        CK_UTF8CHAR_PTR newPin, CK_ULONG newLen)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    // The SO PIN is meant only in an SO read-write session; every other state, including the
    // public state reported when the query fails, changes the user PIN.
    const CK_ULONG authId = sessionState(session) == CKS_RW_SO_FUNCTIONS ? CKAID_SO_PIN : CKAID_USER_PIN;
    if (!s.serial.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        Credential* c = tokenLocked(s.serial, nullptr)->credential(authId);
        if (c != nullptr && c->locked()) {
            return CKR_PIN_LOCKED;
        }
    }
    // Length limits apply to the new PIN only; the old one is for the backend to judge.
    rv = pinRange(newLen);
    if (rv != CKR_OK) {
        return rv;
    }
    rv = backend()->C_SetPIN(session, oldPin, oldLen, newPin, newLen);
    if (s.serial.empty()) {
        return rv;
    }
    if (rv == CKR_OK) {
        credentialChanged(s.serial, authId);
    } else if (rv == CKR_PIN_INCORRECT) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Credential* c = tokenLocked(s.serial, nullptr)->credential(authId)) {
            c->wrongEntry();
            saveTokenLocked(s.serial);
        }
    }
    return rv;
}

// A zero bound is unset. Example: min 4 and max 8 accept lengths 4 to 8 and refuse 3 or 9 with
// CKR_PIN_INVALID.
CK_RV SimModule::pinRange(CK_ULONG length) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if ((config_.minPinLen != 0 && length < config_.minPinLen) ||
        (config_.maxPinLen != 0 && length > config_.maxPinLen)) {
        return CKR_PIN_INVALID;
    }
    return CKR_OK;
}

void SimModule::credentialChanged(const std::string& serial, CK_ULONG authId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stamps the change date and saves the token; an unknown credential is left alone.
    if (Credential* c = tokenLocked(serial, nullptr)->credential(authId)) {
        c->changed(Credential::today());
        saveTokenLocked(serial);
    }
}

// ---- objects ----------------------------------------------------------------------------------

CK_RV SimModule::createObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                              CK_OBJECT_HANDLE_PTR object)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    if ((templ == nullptr && count > 0) || object == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    // ~0UL marks a missing entry, so a template without a class or certificate type cannot take
    // the attribute-certificate branch.
    CK_ULONG cls = ~0UL;
    CK_ULONG certType = ~0UL;
    templUlong(templ, count, CKA_CLASS, &cls);
    templUlong(templ, count, CKA_CERTIFICATE_TYPE, &certType);

    if (cls == CKO_CERTIFICATE && certType == CKC_X_509_ATTR_CERT) {
        // The backend cannot hold attribute certificates; the stand-in keeps them per token.
        if (s.serial.empty()) {
            return CKR_TOKEN_NOT_RECOGNIZED;
        }
        // Attribute certificates are kept as token objects only; CKA_TOKEN must be present and
        // true.
        if (!templBool(templ, count, CKA_TOKEN, false)) {
            return CKR_TEMPLATE_INCONSISTENT;
        }
        const CK_ULONG state = sessionState(session);
        if (readOnlyState(state)) {
            return CKR_SESSION_READ_ONLY;
        }
        if (templBool(templ, count, CKA_PRIVATE, false) && !userState(state)) {
            return CKR_USER_NOT_LOGGED_IN;
        }
        // Defaults come first, public, modifiable and an empty label, and template entries then
        // overwrite them; a null value with zero length is stored as empty.
        ObjectAttributes a;
        a.setBool(CKA_PRIVATE, false);
        a.setBool(CKA_MODIFIABLE, true);
        a.setText(CKA_LABEL, "");
        for (CK_ULONG i = 0; i < count; ++i) {
            if (templ[i].pValue == nullptr && templ[i].ulValueLen != 0) {
                return CKR_ARGUMENTS_BAD;
            }
            a.setBytes(templ[i].type, templ[i].pValue, templ[i].ulValueLen);
        }
        // CKA_VALUE is the one attribute required; the others are stored as given.
        if (!a.has(CKA_VALUE)) {
            return CKR_TEMPLATE_INCOMPLETE;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // The object lives in the token's state, and its handle from kShimBase upward is the same
        // each time for this serial and id.
        unsigned long id = tokenLocked(s.serial, nullptr)->addObject(a);
        saveTokenLocked(s.serial);
        *object = shimHandleLocked(s.serial, false, id);
        return CKR_OK;
    }

    std::vector<CK_ATTRIBUTE> plain;
    std::vector<CK_ATTRIBUTE> vendor;
    // Vendor-defined entries are split off; only the rest go to the backend to create the object.
    for (CK_ULONG i = 0; i < count; ++i) {
        (isVendor(templ[i].type) ? vendor : plain).push_back(templ[i]);
    }
    rv = backend()->C_CreateObject(session, plain.data(), plain.size(), object);
    // Side attributes need a serial, so on a blank token the vendor entries are dropped and no
    // container is named.
    if (rv != CKR_OK || s.serial.empty()) {
        return rv;
    }
    if (!vendor.empty()) {
        // Computed before taking mutex_, since stableKey reads the object from the backend.
        const std::string key = stableKey(session, *object);
        std::lock_guard<std::mutex> lock(mutex_);
        ObjectAttributes& side = tokenLocked(s.serial, nullptr)->sideAttributes()[key];
        for (const auto& v : vendor) {
            // A null value is stored as empty whatever length the template gave.
            side.setBytes(v.type, v.pValue, v.pValue == nullptr ? 0 : v.ulValueLen);
        }
        saveTokenLocked(s.serial);
    }
    // A key or a certificate of a key pair is taken into its key container (unless the template
    // named one).
    nameKeyContainer(session, s.serial, *object);
    return CKR_OK;
}

CK_RV SimModule::copyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                            CK_ULONG count, CK_OBJECT_HANDLE_PTR copy)
{
    CK_RV rv = checkSession(session);
    if (rv != CKR_OK) {
        return rv;
    }
    // Objects held here cannot be copied.
    if (object >= kShimBase) {
        return CKR_ACTION_PROHIBITED;
    }
    return backend()->C_CopyObject(session, object, templ, count, copy);
}

CK_RV SimModule::destroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    const CK_ULONG state = sessionState(session);
    // Handles from kShimBase up are objects held here; they must belong to the session's token.
    if (object >= kShimBase) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto ref = shimRefs_.find(object);
        if (ref == shimRefs_.end() || ref->second.serial != s.serial) {
            return CKR_OBJECT_HANDLE_INVALID;
        }
        // Credential objects cannot be destroyed.
        if (ref->second.credential) {
            return CKR_ACTION_PROHIBITED;
        }
        auto& objects = tokenLocked(s.serial, nullptr)->objects();
        auto it = objects.find(ref->second.id);
        // A private object reads as an invalid handle outside a user session, so its existence
        // does not show; the read-only check only comes after that.
        if (it == objects.end() || (it->second.boolValue(CKA_PRIVATE, false) && !userState(state))) {
            return CKR_OBJECT_HANDLE_INVALID;
        }
        if (readOnlyState(state)) {
            return CKR_SESSION_READ_ONLY;
        }
        objects.erase(it);
        saveTokenLocked(s.serial);
        return CKR_OK;
    }
    // The stable key costs backend reads, so it is computed only when the token has side
    // attributes at all.
    bool hasSide = false;
    if (!s.serial.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        hasSide = !tokenLocked(s.serial, nullptr)->sideAttributes().empty();
    }
    // The key is read before destruction because the object's content cannot be read afterwards.
    const std::string key = hasSide ? stableKey(session, object) : std::string();
    rv = backend()->C_DestroyObject(session, object);
    if (rv == CKR_OK) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handle's cached key is dropped so an object that later gets the same handle gets its
        // own key.
        stableKeys_.erase(object);
        if (hasSide) {
            tokenLocked(s.serial, nullptr)->sideAttributes().erase(key);
            saveTokenLocked(s.serial);
        }
    }
    return rv;
}

CK_RV SimModule::getObjectSize(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ULONG_PTR size)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    // Backend objects are sized by the backend; side attributes are not added.
    if (object < kShimBase) {
        return backend()->C_GetObjectSize(session, object, size);
    }
    if (size == nullptr) {
        return CKR_ARGUMENTS_BAD;
    }
    ObjectAttributes a;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shimObjectLocked(object, s.serial, &a, nullptr)) {
        return CKR_OBJECT_HANDLE_INVALID;
    }
    // The size of an object held here is the sum of its value lengths, types not counted. Example:
    // a 1-byte flag and a 300-byte value give 301.
    CK_ULONG total = 0;
    for (const auto& entry : a.values()) {
        total += entry.second.size();
    }
    *size = total;
    return CKR_OK;
}

CK_RV SimModule::getAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                                   CK_ULONG count)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    if (templ == nullptr && count > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    if (object >= kShimBase) {
        CK_FLAGS tokenFlags = 0;
        // The backend's flags tell whether the SO and user PINs are initialised; when they cannot
        // be read, flags stay 0 and both count as not initialised.
        backendTokenFlags(s.serial, &tokenFlags);
        const CK_ULONG state = sessionState(session);
        ObjectAttributes a;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ShimRef ref;
            if (!shimObjectLocked(object, s.serial, &a, &ref)) {
                return CKR_OBJECT_HANDLE_INVALID;
            }
            if (ref.credential) {
                // IDs other than SO and user count as initialised.
                bool initialised = ref.id == CKAID_SO_PIN     ? (tokenFlags & CKF_TOKEN_INITIALIZED) != 0
                                   : ref.id == CKAID_USER_PIN ? (tokenFlags & CKF_USER_PIN_INITIALIZED) != 0
                                                              : true;
                Credential* c = tokenLocked(s.serial, nullptr)->credential(ref.id);
                a = c->attributes(initialised);
            } else if (a.boolValue(CKA_PRIVATE, false) && !userState(state)) {
                return CKR_OBJECT_HANDLE_INVALID;
            }
        }
        // Each entry is read even after a failure, and the first failure is the result.
        for (CK_ULONG i = 0; i < count; ++i) {
            rv = ObjectAttributes::combine(rv, a.read(&templ[i]));
        }
        return rv;
    }

    std::vector<CK_ULONG> vendorAt;
    std::vector<CK_ULONG> plainAt;
    for (CK_ULONG i = 0; i < count; ++i) {
        (isVendor(templ[i].type) ? vendorAt : plainAt).push_back(i);
    }
    // Without vendor entries the whole template goes to the backend unchanged.
    if (vendorAt.empty()) {
        return backend()->C_GetAttributeValue(session, object, templ, count);
    }
    if (!plainAt.empty()) {
        std::vector<CK_ATTRIBUTE> plain;
        for (CK_ULONG i : plainAt) {
            plain.push_back(templ[i]);
        }
        // The backend fills a copy of the plain entries; values land through the caller's own
        // pointers, and lengths are copied back to their original positions.
        rv = backend()->C_GetAttributeValue(session, object, plain.data(), plain.size());
        for (size_t k = 0; k < plainAt.size(); ++k) {
            templ[plainAt[k]].ulValueLen = plain[k].ulValueLen;
        }
        // These results are per-attribute outcomes that still let the vendor entries be filled;
        // any other error ends the call.
        if (rv != CKR_OK && rv != CKR_ATTRIBUTE_SENSITIVE && rv != CKR_ATTRIBUTE_TYPE_INVALID &&
            rv != CKR_BUFFER_TOO_SMALL) {
            return rv;
        }
    } else {
        // With only vendor entries, reading CKA_CLASS checks that the backend still knows the
        // handle before side attributes answer.
        CK_ULONG cls = 0;
        CK_ATTRIBUTE probe{CKA_CLASS, &cls, sizeof(cls)};
        rv = backend()->C_GetAttributeValue(session, object, &probe, 1);
        if (rv != CKR_OK) {
            return rv;
        }
    }
    const std::string key = s.serial.empty() ? std::string() : stableKey(session, object);
    for (CK_ULONG i : vendorAt) {
        // Asking for the key container names it on the spot, so objects never named before have an
        // answer.
        if (templ[i].type == CKA_KEY_CONTAINER) {
            nameKeyContainer(session, s.serial, object);
            break;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const ObjectAttributes* side = nullptr;
    if (!key.empty()) {
        auto& all = tokenLocked(s.serial, nullptr)->sideAttributes();
        auto it = all.find(key);
        side = it == all.end() ? nullptr : &it->second;
    }
    for (CK_ULONG i : vendorAt) {
        // Without a side entry each vendor attribute reports CKR_ATTRIBUTE_TYPE_INVALID with the
        // unavailable length.
        CK_RV entry = CKR_ATTRIBUTE_TYPE_INVALID;
        if (side != nullptr) {
            entry = side->read(&templ[i]);
        } else {
            templ[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
        }
        rv = ObjectAttributes::combine(rv, entry);
    }
    return rv;
}

CK_RV SimModule::setAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                                   CK_ULONG count)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    if (templ == nullptr && count > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    for (CK_ULONG i = 0; i < count; ++i) {
        // A null value with a nonzero length is refused before anything changes.
        if (templ[i].pValue == nullptr && templ[i].ulValueLen != 0) {
            return CKR_ARGUMENTS_BAD;
        }
    }
    if (object >= kShimBase) {
        const CK_ULONG state = sessionState(session);
        std::lock_guard<std::mutex> lock(mutex_);
        ShimRef ref;
        ObjectAttributes current;
        if (!shimObjectLocked(object, s.serial, &current, &ref)) {
            return CKR_OBJECT_HANDLE_INVALID;
        }
        TokenState* t = tokenLocked(s.serial, nullptr);
        if (ref.credential) {
            // Only the PIN time-out of a credential is the holder's to choose.
            for (CK_ULONG i = 0; i < count; ++i) {
                // Every entry is checked before any is applied, so a refused template changes
                // nothing.
                if (templ[i].type != CKA_AUTH_TIMEOUT || templ[i].ulValueLen != sizeof(CK_ULONG)) {
                    return CKR_ATTRIBUTE_READ_ONLY;
                }
            }
            for (CK_ULONG i = 0; i < count; ++i) {
                CK_ULONG seconds = 0;
                std::memcpy(&seconds, templ[i].pValue, sizeof(seconds));
                t->credential(ref.id)->setTimeout(seconds);
            }
        } else {
            if (current.boolValue(CKA_PRIVATE, false) && !userState(state)) {
                return CKR_OBJECT_HANDLE_INVALID;
            }
            if (readOnlyState(state)) {
                return CKR_SESSION_READ_ONLY;
            }
            for (CK_ULONG i = 0; i < count; ++i) {
                const CK_ATTRIBUTE_TYPE type = templ[i].type;
                // Class, certificate type, token and private are fixed once the object exists.
                if (type == CKA_CLASS || type == CKA_CERTIFICATE_TYPE || type == CKA_TOKEN ||
                    type == CKA_PRIVATE) {
                    return CKR_ATTRIBUTE_READ_ONLY;
                }
            }
            // Each entry is written as given, adding types the object did not have.
            auto& stored = t->objects()[ref.id];
            for (CK_ULONG i = 0; i < count; ++i) {
                stored.setBytes(templ[i].type, templ[i].pValue, templ[i].ulValueLen);
            }
        }
        saveTokenLocked(s.serial);
        return CKR_OK;
    }

    std::vector<CK_ATTRIBUTE> plain;
    std::vector<CK_ATTRIBUTE> vendor;
    for (CK_ULONG i = 0; i < count; ++i) {
        (isVendor(templ[i].type) ? vendor : plain).push_back(templ[i]);
    }
    // The backend is called with the plain entries, or with the empty template when there are no
    // vendor entries either; a backend failure stops the call before side attributes change.
    if (!plain.empty() || vendor.empty()) {
        rv = backend()->C_SetAttributeValue(session, object, plain.data(), plain.size());
        if (rv != CKR_OK || vendor.empty()) {
            return rv;
        }
    }
    // Vendor attributes need a serial to be stored against.
    if (s.serial.empty()) {
        return CKR_ATTRIBUTE_TYPE_INVALID;
    }
    const std::string key = stableKey(session, object);
    // An empty key means the backend could not read the object's class, taken here as an unknown
    // handle.
    if (key.empty()) {
        return CKR_OBJECT_HANDLE_INVALID;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ObjectAttributes& side = tokenLocked(s.serial, nullptr)->sideAttributes()[key];
    for (const auto& v : vendor) {
        side.setBytes(v.type, v.pValue, v.ulValueLen);
    }
    saveTokenLocked(s.serial);
    return CKR_OK;
}

CK_RV SimModule::backendSearch(CK_SESSION_HANDLE session, const std::vector<CK_ATTRIBUTE>& templ,
                               std::vector<CK_OBJECT_HANDLE>* out)
{
    // C_FindObjectsInit takes a non-const pointer, hence the copy; an empty template becomes a
    // null pointer, which matches every object.
    std::vector<CK_ATTRIBUTE> copy = templ;
    CK_RV rv = backend()->C_FindObjectsInit(session, copy.empty() ? nullptr : copy.data(), copy.size());
    if (rv != CKR_OK) {
        return rv;
    }
    CK_OBJECT_HANDLE batch[64];
    // Collects handles 64 at a time until an empty batch or an error; the search is finished
    // either way, and the error comes back with whatever was found before it.
    for (;;) {
        CK_ULONG got = 0;
        rv = backend()->C_FindObjects(session, batch, 64, &got);
        if (rv != CKR_OK || got == 0) {
            break;
        }
        out->insert(out->end(), batch, batch + got);
    }
    backend()->C_FindObjectsFinal(session);
    return rv;
}

CK_RV SimModule::findObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ, CK_ULONG count)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    if (templ == nullptr && count > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    {
        // An active search is refused before any backend search runs; it is checked again at the
        // end because the lock is dropped in between.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = sessions_.find(session);
        if (it == sessions_.end()) {
            return CKR_SESSION_HANDLE_INVALID;
        }
        if (it->second.searching) {
            return CKR_OPERATION_ACTIVE;
        }
    }
    bool hasClass = false;
    bool oddClass = false;
    CK_ULONG cls = 0;
    // The last well-formed CKA_CLASS entry decides cls, while any entry of another width makes the
    // whole search find nothing.
    for (CK_ULONG i = 0; i < count; ++i) {
        if (templ[i].type != CKA_CLASS) {
            continue;
        }
        hasClass = true;
        if (templ[i].pValue != nullptr && templ[i].ulValueLen == sizeof(CK_ULONG)) {
            std::memcpy(&cls, templ[i].pValue, sizeof(cls));
        } else {
            oddClass = true; // a class of another width matches nothing, as on the backend
        }
    }

    std::vector<CK_OBJECT_HANDLE> found;
    // A search for CKO_AUTH_OBJECT is answered from this module's credentials; the backend is not
    // searched.
    if (!oddClass && hasClass && cls == CKO_AUTH_OBJECT) {
        CK_FLAGS tokenFlags = 0;
        // Credentials are listed only when the token's flags can be read.
        if (!s.serial.empty() && backendTokenFlags(s.serial, &tokenFlags)) {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& entry : tokenLocked(s.serial, nullptr)->credentials()) {
                const CK_ULONG id = entry.first;
                bool initialised = id == CKAID_SO_PIN     ? (tokenFlags & CKF_TOKEN_INITIALIZED) != 0
                                   : id == CKAID_USER_PIN ? (tokenFlags & CKF_USER_PIN_INITIALIZED) != 0
                                                          : true;
                if (entry.second.attributes(initialised).matches(templ, count)) {
                    found.push_back(shimHandleLocked(s.serial, true, id));
                }
            }
        }
    } else if (!oddClass) {
        std::vector<CK_ATTRIBUTE> plain;
        std::vector<CK_ATTRIBUTE> vendor;
        for (CK_ULONG i = 0; i < count; ++i) {
            (isVendor(templ[i].type) ? vendor : plain).push_back(templ[i]);
        }
        // The backend searches with the plain entries; the vendor entries then filter its results
        // against side attributes.
        rv = backendSearch(session, plain, &found);
        if (rv != CKR_OK) {
            return rv;
        }
        if (!vendor.empty()) {
            std::vector<CK_OBJECT_HANDLE> kept;
            const bool byContainer = mentions(vendor, CKA_KEY_CONTAINER);
            for (CK_OBJECT_HANDLE h : found) {
                // When the key container is asked for, each candidate is named first, so objects
                // not yet named can still match.
                if (byContainer) {
                    nameKeyContainer(session, s.serial, h);
                }
                const std::string key = s.serial.empty() ? std::string() : stableKey(session, h);
                std::lock_guard<std::mutex> lock(mutex_);
                // Objects without a key, or without a side entry, cannot match a vendor entry and
                // are left out.
                if (key.empty()) {
                    continue;
                }
                auto& side = tokenLocked(s.serial, nullptr)->sideAttributes();
                auto it = side.find(key);
                if (it != side.end() && it->second.matches(vendor.data(), vendor.size())) {
                    kept.push_back(h);
                }
            }
            found.swap(kept);
        }
        if (!s.serial.empty() && (!hasClass || cls == CKO_CERTIFICATE)) {
            // Attribute certificates follow the backend's certificates.
            const bool user = userState(sessionState(session));
            std::lock_guard<std::mutex> lock(mutex_);
            // The full template, vendor entries included, is matched against the stored
            // attributes; private ones are skipped outside a user session.
            for (const auto& entry : tokenLocked(s.serial, nullptr)->objects()) {
                if (entry.second.boolValue(CKA_PRIVATE, false) && !user) {
                    continue;
                }
                if (entry.second.matches(templ, count)) {
                    found.push_back(shimHandleLocked(s.serial, false, entry.first));
                }
            }
        }
    }

    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) {
        return CKR_SESSION_HANDLE_INVALID;
    }
    if (it->second.searching) {
        return CKR_OPERATION_ACTIVE;
    }
    // The result list replaces any earlier one, and findObjects hands it out from index 0.
    it->second.searching = true;
    it->second.found.swap(found);
    it->second.next = 0;
    return CKR_OK;
}

CK_RV SimModule::findObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max,
                             CK_ULONG_PTR count)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) {
        return CKR_SESSION_HANDLE_INVALID;
    }
    Session& s = it->second;
    if (!s.searching) {
        return CKR_OPERATION_NOT_INITIALIZED;
    }
    if (count == nullptr || (objects == nullptr && max > 0)) {
        return CKR_ARGUMENTS_BAD;
    }
    CK_ULONG n = 0;
    // Hands out up to max of the remaining handles; once the list is used up the call returns
    // count 0 with CKR_OK.
    while (n < max && s.next < s.found.size()) {
        objects[n++] = s.found[s.next++];
    }
    *count = n;
    return CKR_OK;
}

CK_RV SimModule::findObjectsFinal(CK_SESSION_HANDLE session)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(session);
    if (it == sessions_.end()) {
        return CKR_SESSION_HANDLE_INVALID;
    }
    if (!it->second.searching) {
        return CKR_OPERATION_NOT_INITIALIZED;
    }
    // Clears the search so the session may start a new one.
    it->second.searching = false;
    it->second.found.clear();
    it->second.next = 0;
    return CKR_OK;
}

CK_RV SimModule::generateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                 CK_ATTRIBUTE_PTR publicTemplate, CK_ULONG publicCount,
                                 CK_ATTRIBUTE_PTR privateTemplate, CK_ULONG privateCount,
                                 CK_OBJECT_HANDLE_PTR publicKey, CK_OBJECT_HANDLE_PTR privateKey)
{
    Session s;
    CK_RV rv = sessionOf(session, &s);
    if (rv != CKR_OK) {
        return rv;
    }
    // A hidden mechanism is refused before the backend is called.
    rv = checkMechanism(mechanism);
    if (rv != CKR_OK) {
        return rv;
    }
    if (privateTemplate == nullptr && privateCount > 0) {
        return CKR_ARGUMENTS_BAD;
    }
    // Tokens take the key size from the public template; a private template that repeats it is
    // accepted there, but the backend refuses it.
    std::vector<CK_ATTRIBUTE> priv;
    for (CK_ULONG i = 0; i < privateCount; ++i) {
        if (privateTemplate[i].type != CKA_MODULUS_BITS) {
            // Every other private entry is passed on unchanged.
            priv.push_back(privateTemplate[i]);
        }
    }
    rv = backend()->C_GenerateKeyPair(session, mechanism, publicTemplate, publicCount,
                                      priv.empty() ? nullptr : priv.data(), priv.size(), publicKey,
                                      privateKey);
    if (rv == CKR_OK) {
        // A new key pair has a key container of its own from the start.
        nameKeyContainer(session, s.serial, *privateKey);
        nameKeyContainer(session, s.serial, *publicKey);
    }
    return rv;
}

// ---- helpers ----------------------------------------------------------------------------------

CK_RV SimModule::checkSession(CK_SESSION_HANDLE session)
{
    Session s;
    return sessionOf(session, &s);
}

CK_RV SimModule::sessionOf(CK_SESSION_HANDLE handle, Session* out)
{
    if (!initialised_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(handle);
    if (it == sessions_.end()) {
        return CKR_SESSION_HANDLE_INVALID;
    }
    // Slot and serial are copied out, since the map entry may be gone once mutex_ is released.
    out->slot = it->second.slot;
    out->serial = it->second.serial;
    return CKR_OK;
}

CK_ULONG SimModule::sessionState(CK_SESSION_HANDLE handle)
{
    CK_SESSION_INFO info{};
    // The state comes from the backend; an error reads as a read-only public session, the state
    // with the fewest rights.
    if (backend()->C_GetSessionInfo(handle, &info) != CKR_OK) {
        return CKS_RO_PUBLIC_SESSION;
    }
    return info.state;
}

bool SimModule::backendTokenFlags(const std::string& serial, CK_FLAGS* flags)
{
    CK_SLOT_ID backendSlot = 0;
    CK_TOKEN_INFO info;
    // False when the serial is empty or the token cannot be found or read; flags is then left
    // unchanged.
    if (serial.empty() || findBackendSlot(serial, &backendSlot) != CKR_OK ||
        backend()->C_GetTokenInfo(backendSlot, &info) != CKR_OK) {
        return false;
    }
    *flags = info.flags;
    return true;
}

CK_RV SimModule::bind(CK_SLOT_ID slot, Bound* out, bool allowUnrecognised)
{
    // Reader state is read under mutex_, then the lock is released for findBackendSlot, which may
    // call the backend; any lookup failure becomes CKR_TOKEN_NOT_PRESENT.
    std::string token;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = readers_.find(slot);
        if (it == readers_.end()) {
            return CKR_SLOT_ID_INVALID;
        }
        if (!tokenVisible(it->second)) {
            return CKR_TOKEN_NOT_PRESENT;
        }
        if (it->second.unrecognised && !allowUnrecognised) {
            return CKR_TOKEN_NOT_RECOGNIZED;
        }
        token = it->second.token;
    }
    CK_SLOT_ID backendSlot = 0;
    if (findBackendSlot(token, &backendSlot) != CKR_OK) {
        return CKR_TOKEN_NOT_PRESENT;
    }
    out->backendSlot = backendSlot;
    out->token = token;
    return CKR_OK;
}

CK_RV SimModule::findBackendSlot(const std::string& token, CK_SLOT_ID* out, bool byLabel,
                                 std::string* serialOut)
{
    // The cache is tried first; a blank reference is never looked up there, since blank tokens are
    // not cached by serial.
    if (!isBlank(token)) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = backendSlots_.find(token);
        if (it != backendSlots_.end()) {
            *out = it->second;
            if (serialOut != nullptr) {
                *serialOut = token;
            }
            return CKR_OK;
        }
    }
    // Otherwise every backend slot is scanned, with or without a token.
    CK_ULONG n = 0;
    if (backend()->C_GetSlotList(CK_FALSE, nullptr, &n) != CKR_OK) {
        return CKR_DEVICE_ERROR;
    }
    std::vector<CK_SLOT_ID> ids(n);
    if (backend()->C_GetSlotList(CK_FALSE, ids.data(), &n) != CKR_OK) {
        return CKR_DEVICE_ERROR;
    }
    ids.resize(n);
    CK_RV rv = CKR_TOKEN_NOT_PRESENT;
    for (CK_SLOT_ID id : ids) {
        CK_TOKEN_INFO info;
        if (backend()->C_GetTokenInfo(id, &info) != CKR_OK) {
            continue;
        }
        const bool initialised = (info.flags & CKF_TOKEN_INITIALIZED) != 0;
        // A blank reference takes the first backend token that is not initialised.
        if (isBlank(token)) {
            if (!initialised) {
                *out = id;
                return CKR_OK;
            }
            continue;
        }
        if (!initialised) {
            continue;
        }
        const std::string serial = fieldText(info.serialNumber, sizeof(info.serialNumber));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Each initialised token seen refreshes the cache, so one scan records the slots of
            // all tokens; the loop goes on past a match for that reason.
            backendSlots_[serial] = id;
        }
        const bool bySerial = serial == token;
        // The first match wins, by serial or, with byLabel, by label. Example: with two tokens
        // labelled alike, the one in the earlier backend slot is chosen.
        if (rv != CKR_OK && (bySerial || (byLabel && fieldText(info.label, sizeof(info.label)) == token))) {
            *out = id;
            if (serialOut != nullptr) {
                *serialOut = serial;
            }
            rv = CKR_OK;
        }
    }
    return rv;
}

TokenState* SimModule::tokenLocked(const std::string& serial, const SlotConfig* defaults)
{
    // Callers hold mutex_. State is created on first use: loaded from stateDir when a file exists,
    // otherwise built from defaults, or an empty config, and saved at once.
    auto it = tokens_.find(serial);
    if (it != tokens_.end()) {
        return &it->second;
    }
    TokenState t(serial, defaults != nullptr ? *defaults : SlotConfig());
    if (!t.load(config_.stateDir)) {
        t.save(config_.stateDir);
    }
    return &(tokens_[serial] = t);
}

void SimModule::saveTokenLocked(const std::string& serial)
{
    auto it = tokens_.find(serial);
    // A serial with no loaded state is skipped.
    if (it != tokens_.end()) {
        it->second.save(config_.stateDir);
    }
}

void SimModule::saveReadersLocked()
{
    StateFile::Map m;
    // Each reader becomes slot.<id>.<field> entries, with flags written as 1 or 0.
    for (const auto& entry : readers_) {
        const std::string p = "slot." + std::to_string(entry.first) + ".";
        const Reader& r = entry.second;
        m[p + "token"] = r.token;
        m[p + "tokenPresent"] = r.tokenPresent ? "1" : "0";
        m[p + "readerPresent"] = r.readerPresent ? "1" : "0";
        m[p + "unrecognised"] = r.unrecognised ? "1" : "0";
        m[p + "model"] = r.model;
        m[p + "manufacturer"] = r.manufacturer;
    }
    StateFile::save(config_.stateDir + "/readers.state", m);
}

void SimModule::loadReadersLocked()
{
    StateFile::Map m;
    // Saved values overlay the configured ones; a missing file or key keeps the configured value,
    // and saved slots that are not configured are ignored.
    if (!StateFile::load(config_.stateDir + "/readers.state", &m)) {
        return;
    }
    for (auto& entry : readers_) {
        const std::string p = "slot." + std::to_string(entry.first) + ".";
        Reader& r = entry.second;
        auto text = [&](const char* key, std::string* out) {
            auto it = m.find(p + key);
            if (it != m.end()) {
                *out = it->second;
            }
        };
        auto flag = [&](const char* key, bool* out) {
            auto it = m.find(p + key);
            if (it != m.end()) {
                parseBool(it->second, out);
            }
        };
        text("token", &r.token);
        text("model", &r.model);
        text("manufacturer", &r.manufacturer);
        flag("tokenPresent", &r.tokenPresent);
        flag("readerPresent", &r.readerPresent);
        flag("unrecognised", &r.unrecognised);
    }
}

CK_OBJECT_HANDLE SimModule::shimHandleLocked(const std::string& serial, bool credential, unsigned long id)
{
    // Handles are issued once per serial, kind and id and then reused; "/c/" and "/o/" keep a
    // credential and an object with the same id apart, and shimRefs_ maps each handle back to that
    // triple.
    const std::string key = serial + (credential ? "/c/" : "/o/") + std::to_string(id);
    auto it = shimHandles_.find(key);
    if (it != shimHandles_.end()) {
        return it->second;
    }
    const CK_OBJECT_HANDLE handle = nextShimHandle_++;
    shimHandles_[key] = handle;
    ShimRef ref;
    ref.serial = serial;
    ref.credential = credential;
    ref.id = id;
    shimRefs_[handle] = ref;
    return handle;
}

bool SimModule::shimObjectLocked(CK_OBJECT_HANDLE handle, const std::string& serial, ObjectAttributes* out,
                                 ShimRef* refOut)
{
    auto it = shimRefs_.find(handle);
    // The handle must belong to the given serial, so a session on one token cannot reach another
    // token's objects; an empty serial matches nothing.
    if (it == shimRefs_.end() || it->second.serial != serial || serial.empty()) {
        return false;
    }
    const ShimRef& ref = it->second;
    TokenState* t = tokenLocked(serial, nullptr);
    if (ref.credential) {
        Credential* c = t->credential(ref.id);
        if (c == nullptr) {
            return false;
        }
        *out = c->attributes(true);
    } else {
        auto obj = t->objects().find(ref.id);
        if (obj == t->objects().end()) {
            return false;
        }
        *out = obj->second;
    }
    if (refOut != nullptr) {
        *refOut = ref;
    }
    return true;
}

std::vector<CK_SESSION_HANDLE> SimModule::dropSessionsLocked(CK_SLOT_ID slot)
{
    // Sessions are only forgotten locally; the caller closes them on the backend after releasing
    // mutex_.
    std::vector<CK_SESSION_HANDLE> dropped;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (it->second.slot == slot) {
            dropped.push_back(it->first);
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

void SimModule::closeBackendSessions(const std::vector<CK_SESSION_HANDLE>& sessions)
{
    for (CK_SESSION_HANDLE h : sessions) {
        backend()->C_CloseSession(h);
    }
}

std::string SimModule::stableKey(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    {
        // A key per backend object that does not depend on the handle: the class in hex, then a
        // fingerprint of CKA_VALUE when readable, else fingerprints of CKA_ID and CKA_MODULUS.
        // Example: a certificate with a value, class 1, becomes "1-" and 16 hex digits. Results
        // are cached per handle.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = stableKeys_.find(object);
        if (it != stableKeys_.end()) {
            return it->second;
        }
    }
    auto read = [&](CK_ATTRIBUTE_TYPE type, std::vector<unsigned char>* out) {
        return readBackendBytes(backend(), session, object, type, out);
    };
    CK_ULONG cls = 0;
    CK_ATTRIBUTE a{CKA_CLASS, &cls, sizeof(cls)};
    if (backend()->C_GetAttributeValue(session, object, &a, 1) != CKR_OK) {
        return std::string();
    }
    // Backend handles change across restarts; the content does not.
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "%lx-", cls);
    std::string key = prefix;
    std::vector<unsigned char> bytes;
    if (read(CKA_VALUE, &bytes)) {
        key += fingerprint(bytes);
    } else {
        // For objects whose value cannot be read, the ID and modulus are used; a missing one
        // contributes the fingerprint of no bytes.
        std::vector<unsigned char> id;
        std::vector<unsigned char> modulus;
        read(CKA_ID, &id);
        read(CKA_MODULUS, &modulus);
        key += fingerprint(id) + "-" + fingerprint(modulus);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stableKeys_[object] = key;
    return key;
}

std::string SimModule::keyContainerFor(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object)
{
    // An RSA key is named from its modulus and an X.509 certificate from the modulus inside it;
    // any other object or failed read gives an empty name.
    CK_ULONG cls = 0;
    if (!readBackendUlong(backend(), session, object, CKA_CLASS, &cls)) {
        return std::string();
    }
    std::vector<unsigned char> modulus;
    if (cls == CKO_PRIVATE_KEY || cls == CKO_PUBLIC_KEY) {
        CK_ULONG keyType = 0;
        if (!readBackendUlong(backend(), session, object, CKA_KEY_TYPE, &keyType) || keyType != CKK_RSA ||
            !readBackendBytes(backend(), session, object, CKA_MODULUS, &modulus)) {
            return std::string();
        }
        return KeyContainerName::fromModulus(modulus);
    }
    CK_ULONG certificateType = 0;
    std::vector<unsigned char> value;
    if (cls != CKO_CERTIFICATE ||
        !readBackendUlong(backend(), session, object, CKA_CERTIFICATE_TYPE, &certificateType) ||
        certificateType != CKC_X_509 || !readBackendBytes(backend(), session, object, CKA_VALUE, &value) ||
        !KeyContainerName::certificateModulus(value, &modulus)) {
        return std::string();
    }
    // A certificate belongs to a key container only when its key pair is on the token: a CA
    // certificate stays outside.
    return keyOnToken(session, modulus) ? KeyContainerName::fromModulus(modulus) : std::string();
}

bool SimModule::keyOnToken(CK_SESSION_HANDLE session, const std::vector<unsigned char>& modulus)
{
    // A session of our own: the caller may be in a search of its own on theirs. The log-in state
    // is the token's, so the caller's private keys are seen as well.
    CK_SESSION_INFO info{};
    CK_SESSION_HANDLE own = CK_INVALID_HANDLE;
    if (backend()->C_GetSessionInfo(session, &info) != CKR_OK ||
        backend()->C_OpenSession(info.slotID, CKF_SERIAL_SESSION, nullptr, nullptr, &own) != CKR_OK) {
        return false;
    }
    CK_ULONG rsa = CKK_RSA;
    std::vector<CK_OBJECT_HANDLE> keys;
    // All RSA keys on the token are searched through the private session, and moduli are compared
    // in the form KeyContainerName::stripped gives them.
    backendSearch(own, {CK_ATTRIBUTE{CKA_KEY_TYPE, &rsa, sizeof(rsa)}}, &keys);
    const std::vector<unsigned char> wanted = KeyContainerName::stripped(modulus);
    bool found = false;
    for (CK_OBJECT_HANDLE key : keys) {
        std::vector<unsigned char> candidate;
        if (readBackendBytes(backend(), own, key, CKA_MODULUS, &candidate) &&
            KeyContainerName::stripped(candidate) == wanted) {
            found = true;
            break;
        }
    }
    // The private session is closed whether or not a key was found.
    backend()->C_CloseSession(own);
    return found;
}

void SimModule::nameKeyContainer(CK_SESSION_HANDLE session, const std::string& serial,
                                 CK_OBJECT_HANDLE object)
{
    // CKA_KEY_CONTAINER is set once and never overwritten, so a name given in a template stays.
    // The check is repeated after the unlocked backend reads in case another call named the object
    // meanwhile.
    if (serial.empty()) {
        return;
    }
    const std::string key = stableKey(session, object);
    if (key.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto& side = tokenLocked(serial, nullptr)->sideAttributes();
        const auto it = side.find(key);
        if (it != side.end() && it->second.has(CKA_KEY_CONTAINER)) {
            return;
        }
    }
    const std::string name = keyContainerFor(session, object);
    if (name.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ObjectAttributes& side = tokenLocked(serial, nullptr)->sideAttributes()[key];
    if (!side.has(CKA_KEY_CONTAINER)) {
        side.setText(CKA_KEY_CONTAINER, name);
        saveTokenLocked(serial);
    }
}

// ---- test control -----------------------------------------------------------------------------

int SimModule::insertToken(CK_SLOT_ID slot, const char* tokenRef)
{
    if (!initialised_) {
        return -1;
    }
    // Returns 0 or -1 for test control. A reference is turned into a serial first, by serial or
    // label; an unknown one fails before anything changes.
    std::string token = tokenRef != nullptr ? trimmed(tokenRef) : std::string();
    if (!token.empty() && !isBlank(token)) {
        CK_SLOT_ID backendSlot = 0;
        std::string serial;
        if (findBackendSlot(token, &backendSlot, true, &serial) != CKR_OK) {
            return -1;
        }
        token = serial;
    }
    std::vector<CK_SESSION_HANDLE> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = readers_.find(slot);
        if (it == readers_.end()) {
            return -1;
        }
        Reader& r = it->second;
        // Putting in another token drops the slot's sessions; inserting the same one again keeps
        // them, and an empty reference keeps the current token.
        if (!token.empty() && token != r.token) {
            dropped = dropSessionsLocked(slot);
            r.token = token;
        }
        if (!r.token.empty() && !isBlank(r.token)) {
            tokenLocked(r.token, &r.config);
        }
        r.tokenPresent = true;
        saveReadersLocked();
    }
    closeBackendSessions(dropped);
    // Each change to a slot posts an event so waitForSlotEvent wakes up.
    events_.post(slot);
    return 0;
}

int SimModule::removeToken(CK_SLOT_ID slot)
{
    if (!initialised_) {
        return -1;
    }
    std::vector<CK_SESSION_HANDLE> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = readers_.find(slot);
        if (it == readers_.end()) {
            return -1;
        }
        // The reader keeps its token binding while the token is out, so an insertToken with no
        // reference puts the same token back.
        it->second.tokenPresent = false;
        dropped = dropSessionsLocked(slot);
        saveReadersLocked();
    }
    closeBackendSessions(dropped);
    events_.post(slot);
    return 0;
}

int SimModule::setReaderPresent(CK_SLOT_ID slot, bool present)
{
    if (!initialised_) {
        return -1;
    }
    std::vector<CK_SESSION_HANDLE> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = readers_.find(slot);
        if (it == readers_.end()) {
            return -1;
        }
        it->second.readerPresent = present;
        // Only taking the reader away ends its sessions.
        if (!present) {
            dropped = dropSessionsLocked(slot);
        }
        saveReadersLocked();
    }
    closeBackendSessions(dropped);
    events_.post(slot);
    return 0;
}

int SimModule::postEvent(CK_SLOT_ID slot)
{
    if (!initialised_) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (readers_.count(slot) == 0) {
            return -1;
        }
    }
    // Posts an event for a known slot without changing anything.
    events_.post(slot);
    return 0;
}

int SimModule::setModel(CK_SLOT_ID slot, const char* model)
{
    if (!initialised_ || model == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(slot);
    // Limits follow the PKCS#11 field widths, 16 bytes for the model and 32 for the manufacturer;
    // a newline is refused.
    if (it == readers_.end() || std::strlen(model) > 16 || std::strchr(model, '\n') != nullptr) {
        return -1;
    }
    it->second.model = model;
    saveReadersLocked();
    return 0;
}

int SimModule::setManufacturer(CK_SLOT_ID slot, const char* manufacturer)
{
    if (!initialised_ || manufacturer == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(slot);
    if (it == readers_.end() || std::strlen(manufacturer) > 32 ||
        std::strchr(manufacturer, '\n') != nullptr) {
        return -1;
    }
    it->second.manufacturer = manufacturer;
    saveReadersLocked();
    return 0;
}

int SimModule::setUnrecognised(CK_SLOT_ID slot, bool unrecognised)
{
    if (!initialised_) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(slot);
    if (it == readers_.end()) {
        return -1;
    }
    // An unrecognised reader makes bind refuse the slot with CKR_TOKEN_NOT_RECOGNIZED unless the
    // caller allows it.
    it->second.unrecognised = unrecognised;
    saveReadersLocked();
    return 0;
}

int SimModule::setPinState(CK_SLOT_ID slot, CK_ULONG authId, CK_ULONG tries, CK_ULONG maxTries, bool locked,
                           bool toBeChanged)
{
    // maxTries 0 is refused; a credential not yet kept is created with maxTries before its state
    // is set.
    if (!initialised_ || maxTries == 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(slot);
    if (it == readers_.end() || it->second.token.empty() || isBlank(it->second.token)) {
        return -1;
    }
    TokenState* t = tokenLocked(it->second.token, &it->second.config);
    auto& creds = t->credentials();
    if (creds.count(authId) == 0) {
        creds[authId] = Credential(authId, maxTries);
    }
    creds[authId].setState(tries, maxTries, locked, toBeChanged);
    saveTokenLocked(it->second.token);
    return 0;
}

int SimModule::setCredentialAttr(CK_SLOT_ID slot, CK_ULONG authId, CK_ATTRIBUTE_TYPE type, const void* value,
                                 size_t length)
{
    if (!initialised_ || (value == nullptr && length != 0)) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = readers_.find(slot);
    if (it == readers_.end() || it->second.token.empty() || isBlank(it->second.token)) {
        return -1;
    }
    Credential* c = tokenLocked(it->second.token, &it->second.config)->credential(authId);
    // setAttribute decides which types a credential accepts; a refusal returns -1 and nothing is
    // saved.
    if (c == nullptr || !c->setAttribute(type, static_cast<const unsigned char*>(value), length)) {
        return -1;
    }
    saveTokenLocked(it->second.token);
    return 0;
}

int SimModule::setObjectAttr(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const void* value,
                             size_t length)
{
    if (!initialised_ || (value == nullptr && length != 0)) {
        return -1;
    }
    // Objects held here are changed directly, credential or not, without session or access checks.
    if (object >= kShimBase) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto ref = shimRefs_.find(object);
        if (ref == shimRefs_.end()) {
            return -1;
        }
        TokenState* t = tokenLocked(ref->second.serial, nullptr);
        if (ref->second.credential) {
            Credential* c = t->credential(ref->second.id);
            if (c == nullptr || !c->setAttribute(type, static_cast<const unsigned char*>(value), length)) {
                return -1;
            }
        } else {
            auto obj = t->objects().find(ref->second.id);
            if (obj == t->objects().end()) {
                return -1;
            }
            obj->second.setBytes(type, value, length);
        }
        saveTokenLocked(ref->second.serial);
        return 0;
    }

    // A backend object: find the token that holds it through a search on each present token
    // (object handles alone do not tell which token they belong to).
    std::set<std::string> serials;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : readers_) {
            if (tokenVisible(entry.second) && !isBlank(entry.second.token)) {
                serials.insert(entry.second.token);
            }
        }
    }
    // Each token gets a private session: a full search shows whether the handle is one of its
    // objects, and if so its stable key is taken before the session closes.
    for (const auto& serial : serials) {
        CK_SLOT_ID backendSlot = 0;
        CK_SESSION_HANDLE probe = 0;
        if (findBackendSlot(serial, &backendSlot) != CKR_OK ||
            backend()->C_OpenSession(backendSlot, CKF_SERIAL_SESSION, nullptr, nullptr, &probe) != CKR_OK) {
            continue;
        }
        std::vector<CK_OBJECT_HANDLE> all;
        backendSearch(probe, {}, &all);
        std::string key;
        if (std::find(all.begin(), all.end(), object) != all.end()) {
            key = stableKey(probe, object);
        }
        backend()->C_CloseSession(probe);
        if (key.empty()) {
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        tokenLocked(serial, nullptr)->sideAttributes()[key].setBytes(type, value, length);
        saveTokenLocked(serial);
        // The first token that holds the handle gets the attribute.
        return 0;
    }
    return -1;
}

int SimModule::blankToken(const char* reader)
{
    if (!initialised_ || reader == nullptr) {
        return -1;
    }
    // The reader is found by its trimmed configured name, not by slot ID.
    const std::string wanted = trimmed(reader);
    CK_SLOT_ID slot = 0;
    std::vector<CK_SESSION_HANDLE> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it =
            std::find_if(readers_.begin(), readers_.end(), [&](const std::pair<const CK_SLOT_ID, Reader>& r) {
                return trimmed(r.second.config.reader) == wanted;
            });
        if (it == readers_.end()) {
            return -1;
        }
        slot = it->first;
        Reader& r = it->second;
        dropped = dropSessionsLocked(slot);
        // The old backend token stays behind, unreferenced; the reader now holds a blank token
        // that C_InitToken turns into a new one.
        const std::string old = r.token;
        // The reader now carries "free" where a serial was; its sessions are dropped and the old
        // token's state file is removed.
        r.token = "free";
        auto t = tokens_.find(old);
        if (t != tokens_.end()) {
            t->second.removeFile(config_.stateDir);
            tokens_.erase(t);
        }
        saveReadersLocked();
    }
    closeBackendSessions(dropped);
    events_.post(slot);
    return 0;
}
