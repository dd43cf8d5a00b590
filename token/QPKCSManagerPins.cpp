/*
 * Changes a PIN, initialises the user PIN or initialises a token. The operations that need a
 * session open their own, log in, act, log out and close it. PinBytes holds each PIN as UTF-8 and
 * zeroes it when it goes out of scope. initToken and initTokenWithUserPIN serialise on the slot's
 * lock, and the token label is fitted to the 32-byte blank-padded field that PKCS#11 uses.
 */
#include "token/QPKCSManager.h"

#include <QByteArray>
#include <cstring>

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/SlotEventStatus.h"

namespace {

constexpr int Category = ModeExpert;

quint32 recorded(TraceScope& scope, CK_RV rv)
{
    scope.result = static_cast<int>(rv);
    return static_cast<quint32>(rv);
}

// The UTF-8 bytes of a PIN, cleared when they go.
class PinBytes
{
public:
    explicit PinBytes(const QString& pin) : m_bytes(pin.toUtf8()) {}
    // Zeroes the bytes in place before the QByteArray releases them; copying is deleted so no
    // second object shares them.
    ~PinBytes() { m_bytes.fill('\0'); }
    PinBytes(const PinBytes&) = delete;
    PinBytes& operator=(const PinBytes&) = delete;

    CK_UTF8CHAR_PTR data() { return reinterpret_cast<CK_UTF8CHAR_PTR>(m_bytes.data()); }
    CK_ULONG size() const { return static_cast<CK_ULONG>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace

// Example: 31 ASCII bytes followed by a 2-byte character make 33 bytes. Byte 32 is a continuation
// byte, so the cut moves to 31, and one space pads the field to 32.
QByteArray QPKCSManager::tokenLabelField(const QString& label)
{
    constexpr int FieldSize = 32;
    QByteArray bytes = label.toUtf8();
    if (bytes.size() > FieldSize) {
        // Cutting inside a multi-byte character would leave a broken sequence in the label; step back
        // to the start of the character that does not fit.
        int cut = FieldSize;
        // bytes.at(cut) is the first byte beyond the field; while it is a continuation byte
        // (10xxxxxx), the cut moves back to the start of its character.
        while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80) {
            --cut;
        }
        bytes.truncate(cut);
    }
    return bytes.leftJustified(FieldSize, ' ');
}

SessionLocks::Guard QPKCSManager::lockSlot(CK_SLOT_ID slot)
{
    return m_slotLocks.lock(slot);
}

// Uses a session of its own. A failed login returns the login's code with no PIN change attempted.
// The session is closed on every path after it opens, and the logout's result is ignored.
quint32 QPKCSManager::setPIN(CK_SLOT_ID slot, CK_USER_TYPE userType, const QString& oldPin,
                             const QString& newPin)
{
    TRACE_SCOPE(Category);
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    const quint32 opened = openSession(slot, &session);
    if (opened != CKR_OK) {
        return recorded(scope, opened);
    }

    quint32 rv = login(session, userType, oldPin);
    LOG_DEBUG << QStringLiteral("Login result (0x%1)").arg(hexCode(rv));
    // An expired PIN is the transport PIN: the module refuses everything with it except its change.
    if (rv == CKR_OK || rv == CKR_PIN_EXPIRED) {
        rv = setPINOnSession(session, oldPin, newPin);
        if (rv != CKR_OK) {
            LOG_ERROR << QStringLiteral("Error when doing set PIN (0x%1)").arg(hexCode(rv));
        } else {
            LOG_DEBUG << "Pin was set sucessfully";
        }
        logout(session);
    }
    closeSession(session);
    return recorded(scope, rv);
}

// Expects the session to be logged in already, or to hold an expired PIN as setPIN allows.
quint32 QPKCSManager::setPINOnSession(CK_SESSION_HANDLE session, const QString& oldPin, const QString& newPin)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "The PIN will be changed now.";
    PinBytes oldBytes(oldPin);
    PinBytes newBytes(newPin);
    return recorded(scope,
                    C_SetPIN(session, oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size()));
}

quint32 QPKCSManager::initPIN(CK_SESSION_HANDLE session, const QString& pin)
{
    TRACE_SCOPE(Category);
    PinBytes bytes(pin);
    return recorded(scope, C_InitPIN(session, bytes.data(), bytes.size()));
}

// Runs under the slot's lock. A successful init refreshes the slot's certificate cache.
quint32 QPKCSManager::initToken(CK_SLOT_ID slot, const QString& soPin, const QString& label)
{
    TRACE_SCOPE(Category);
    const SessionLocks::Guard slotGuard = lockSlot(slot);
    PinBytes bytes(soPin);
    QByteArray field = tokenLabelField(label);
    const CK_RV rv =
        C_InitToken(slot, bytes.data(), bytes.size(), reinterpret_cast<CK_UTF8CHAR_PTR>(field.data()));
    if (rv == CKR_OK) {
        cacheCertificates(slot, SlotTokenPresent);
    }
    return recorded(scope, rv);
}

// Holds the slot's lock across both steps, so other slot-locked operations cannot run between
// them. The lock is recursive, so initToken taking it again does not block.
quint32 QPKCSManager::initTokenWithUserPIN(CK_SLOT_ID slot, const QString& soPin, const QString& label,
                                           const QString& userPin)
{
    TRACE_SCOPE(Category);
    const SessionLocks::Guard slotGuard = lockSlot(slot);
    const quint32 rv = initToken(slot, soPin, label);
    if (rv != CKR_OK) {
        return recorded(scope, rv);
    }
    return recorded(scope, initUserPIN(slot, soPin, userPin));
}

// Logs in as SO, sets the user PIN and logs out; the session is closed whatever the login's
// result. No slot lock is taken here.
quint32 QPKCSManager::initUserPIN(CK_SLOT_ID slot, const QString& soPin, const QString& userPin)
{
    TRACE_SCOPE(Category);
    CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
    quint32 rv = openSession(slot, &session);
    if (rv != CKR_OK) {
        return recorded(scope, rv);
    }
    rv = login(session, CKU_SO, soPin);
    if (rv == CKR_OK) {
        rv = initPIN(session, userPin);
        logout(session);
    }
    closeSession(session);
    return recorded(scope, rv);
}
