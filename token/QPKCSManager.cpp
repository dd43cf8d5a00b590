/*
 * Implements the slot, token, session and log-in operations of QPKCSManager. Each one wraps one or
 * two calls into the module binding inside a trace scope, and recorded stores the returned code in
 * that scope. getSlotList counts the slots, then fills them, and retries when the list grows in
 * between. getTokenInfo swaps an unrecognised token for a synthetic record that
 * isUnknownTokenRecord can spot. Opening and closing sessions take the slot or session locks, so
 * they wait for token initialisation and for composite operations to finish. The destructor joins
 * handed-over threads before the binding goes.
 */
#include "token/QPKCSManager.h"

#include <QByteArray>
#include <QMetaType>
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/ThreadHandover.h"

namespace {

constexpr int Category = ModeExpert;

// Copies the code into the scope's result so the trace shows it, then returns it unchanged as
// quint32.
quint32 recorded(TraceScope& scope, CK_RV rv)
{
    scope.result = static_cast<int>(rv);
    return static_cast<quint32>(rv);
}

} // namespace

QPKCSManager::QPKCSManager()
{
    // slotsChanged reaches receivers on other threads through queued connections.
    qRegisterMetaType<CK_ULONG>("CK_ULONG");
}

QPKCSManager::~QPKCSManager()
{
    // Token work whose owner went first may still be using this binding: it ends before the binding.
    ThreadHandover::joinAll();
}

quint32 QPKCSManager::getInfo(CK_INFO* out)
{
    TRACE_SCOPE(Category);
    return recorded(scope, C_GetInfo(out));
}

quint32 QPKCSManager::getSlotList(bool tokenPresent, QVector<CK_SLOT_ID>* out)
{
    TRACE_SCOPE(Category);
    const CK_BBOOL present = tokenPresent ? CK_TRUE : CK_FALSE;
    CK_RV rv = CKR_BUFFER_TOO_SMALL;
    for (int attempt = 0; attempt < SlotListAttempts; ++attempt) {
        CK_ULONG count = 0;
        rv = C_GetSlotList(present, nullptr, &count);
        // A count of zero returns CKR_OK with nothing appended, so the module never sees a fill
        // call with an empty buffer.
        if (rv != CKR_OK || count == 0) {
            return recorded(scope, rv);
        }
        std::vector<CK_SLOT_ID> slotIds(count);
        rv = C_GetSlotList(present, slotIds.data(), &count);
        if (rv == CKR_BUFFER_TOO_SMALL) {
            // A reader appeared between the two calls: count again.
            continue;
        }
        if (rv != CKR_OK) {
            return recorded(scope, rv);
        }
        // The fill call may lower count when a reader went away, so only count ids are taken; the
        // min also guards a count above the buffer size. Example: 3 counted, 2 filled, so 2 are
        // appended.
        for (CK_ULONG i = 0; i < std::min<CK_ULONG>(count, slotIds.size()); ++i) {
            out->append(slotIds[i]);
        }
        return recorded(scope, CKR_OK);
    }
    // This is reached only when every attempt hit CKR_BUFFER_TOO_SMALL, so that code is returned.
    return recorded(scope, rv);
}

quint32 QPKCSManager::getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* out)
{
    TRACE_SCOPE(Category);
    return recorded(scope, C_GetSlotInfo(slot, out));
}

quint32 QPKCSManager::getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* out)
{
    TRACE_SCOPE(Category);
    const CK_RV rv = C_GetTokenInfo(slot, out);
    // Only CKR_TOKEN_NOT_RECOGNIZED is replaced; any other failure passes through, with `out` as
    // the module left it.
    if (rv != CKR_TOKEN_NOT_RECOGNIZED) {
        return recorded(scope, rv);
    }

    LOG_DEBUG << "Token not recognized.";
    *out = unknownTokenRecord();
    return recorded(scope, CKR_OK);
}

CK_TOKEN_INFO QPKCSManager::unknownTokenRecord()
{
    // A card the module cannot read still gets a row: an uninitialised token with a label that says
    // so, and no flags.
    CK_TOKEN_INFO record;
    // Zeroing leaves serialNumber all NUL bytes and flags 0, which is what isUnknownTokenRecord
    // matches on.
    std::memset(&record, 0, sizeof record);
    const QByteArray label = tr("Unknown Token").toUtf8();
    std::memset(record.label, ' ', sizeof(record.label));
    // The translated label is cut at the field size in bytes, and the blank padding fills the
    // rest.
    std::memcpy(record.label, label.constData(), std::min<size_t>(label.size(), sizeof(record.label)));
    std::memset(record.manufacturerID, ' ', sizeof(record.manufacturerID));
    std::memset(record.model, ' ', sizeof(record.model));
    return record;
}

bool QPKCSManager::isUnknownTokenRecord(const CK_TOKEN_INFO& info)
{
    // The texts and flags tell it apart: a token's serial number is text, never NUL bytes.
    const CK_TOKEN_INFO u = unknownTokenRecord();
    // sizeof of a fixed array field is its whole length, so each text field is compared byte for
    // byte, padding included.
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    return same(info.label, u.label) && same(info.manufacturerID, u.manufacturerID) && same(info.model, u.model) &&
           same(info.serialNumber, u.serialNumber) && info.flags == u.flags;
}

quint32 QPKCSManager::getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* out)
{
    TRACE_SCOPE(Category);
    return recorded(scope, C_GetMechanismInfo(slot, type, out));
}

quint32 QPKCSManager::openSession(CK_SLOT_ID slot, CK_SESSION_HANDLE* out)
{
    TRACE_SCOPE(Category);
    // Waits while another thread initialises the slot's token.
    const SessionLocks::Guard slotGuard = lockSlot(slot);
    return recorded(scope, C_OpenSession(slot, SessionFlags, nullptr, nullptr, out));
}

quint32 QPKCSManager::closeSession(CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    // A close never cuts into a composite operation on the session: a read or a signature whose
    // owner went and left it to finish holds the session's lock to its end.
    const SessionLocks::Guard guard = lockSession(session);
    return recorded(scope, C_CloseSession(session));
}

quint32 QPKCSManager::closeAllSessions(CK_SLOT_ID slot)
{
    TRACE_SCOPE(Category);
    return recorded(scope, C_CloseAllSessions(slot));
}

quint32 QPKCSManager::getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO* out)
{
    TRACE_SCOPE(Category);
    return recorded(scope, C_GetSessionInfo(session, out));
}

quint32 QPKCSManager::sessionSlotID(CK_SESSION_HANDLE session, CK_SLOT_ID* slot)
{
    TRACE_SCOPE(Category);
    CK_SESSION_INFO info = {};
    const CK_RV rv = C_GetSessionInfo(session, &info);
    if (rv == CKR_OK) {
        *slot = info.slotID;
    }
    return recorded(scope, rv);
}

quint32 QPKCSManager::loggedIn(CK_SESSION_HANDLE session, CK_USER_TYPE userType)
{
    TRACE_SCOPE(Category);
    CK_SESSION_INFO info = {};
    const CK_RV rv = C_GetSessionInfo(session, &info);
    if (rv != CKR_OK) {
        return recorded(scope, rv);
    }
    bool in = false;
    // Any user type other than CKU_USER or CKU_SO leaves `in` false, so the result is 1.
    if (userType == CKU_USER) {
        in = info.state == CKS_RO_USER_FUNCTIONS || info.state == CKS_RW_USER_FUNCTIONS;
    } else if (userType == CKU_SO) {
        in = info.state == CKS_RW_SO_FUNCTIONS;
    }
    return recorded(scope, in ? 0 : 1);
}

quint32 QPKCSManager::login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, const QString& pin)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "User Login";
    LOG_DEBUG << "Session = " << session;
    QByteArray bytes = pin.toUtf8();
    const CK_RV rv = C_Login(session, userType, reinterpret_cast<CK_UTF8CHAR_PTR>(bytes.data()),
                             static_cast<CK_ULONG>(bytes.size()));
    // Only this UTF-8 copy is wiped, after the call and whatever its result; the caller's QString
    // keeps the PIN.
    bytes.fill('\0');
    return recorded(scope, rv);
}

quint32 QPKCSManager::logout(CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    return recorded(scope, C_Logout(session));
}

quint32 QPKCSManager::waitForSlotEvent(CK_SLOT_ID* slot)
{
    TRACE_SCOPE(Category);
    // Flags 0 asks for a blocking wait under PKCS#11, and the reserved argument must be null.
    return recorded(scope, C_WaitForSlotEvent(0, slot, nullptr));
}

void QPKCSManager::notifySlotsChanged(CK_ULONG slotID, int status)
{
    TRACE_SCOPE(Category);
    // Receivers on other threads get this through queued connections, which rely on the CK_ULONG
    // registration in the constructor.
    emit slotsChanged(slotID, status);
}
