#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include "token/QPKCS.h"

// The program's one object for talking to tokens: slots, tokens and sessions over the module
// binding. Every operation returns the module's CK_RV unchanged unless its comment says otherwise.
// Safe to call from several threads: the module is initialised with OS locking, and the operations
// keep no state between calls.
class QPKCSManager : public QPKCS
{
    Q_OBJECT

public:
    // Every session the program opens is a read/write serial session.
    static constexpr CK_FLAGS SessionFlags = CKF_SERIAL_SESSION | CKF_RW_SESSION;

    QPKCSManager();
    // The owner calls finalize first.
    ~QPKCSManager() override;

    // --- slots and tokens -----------------------------------------------------------------------
    quint32 getInfo(CK_INFO* out);
    // Appends the module's slot ids to `out` (never cleared); nothing is appended on failure. A slot
    // list that grows between the count and the fill is asked for again.
    quint32 getSlotList(bool tokenPresent, QVector<CK_SLOT_ID>* out);
    quint32 getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* out);
    // A token the module does not recognise comes back as the "Unknown Token" record with result 0.
    quint32 getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* out);
    quint32 getMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* out);

    // --- sessions -------------------------------------------------------------------------------
    quint32 openSession(CK_SLOT_ID slot, CK_SESSION_HANDLE* out);
    quint32 closeSession(CK_SESSION_HANDLE session);
    quint32 closeAllSessions(CK_SLOT_ID slot);
    quint32 getSessionInfo(CK_SESSION_HANDLE session, CK_SESSION_INFO* out);
    // The session's slot in `slot` on success; on failure the CK_RV and `slot` untouched, so a
    // closed session is never mistaken for one on slot 0.
    quint32 sessionSlotID(CK_SESSION_HANDLE session, CK_SLOT_ID* slot);

    // --- log-in ---------------------------------------------------------------------------------
    // 0 when the session's state shows this user type logged in, 1 when not, or the CK_RV of the
    // session query. Callers take every non-zero result as "not logged in".
    quint32 loggedIn(CK_SESSION_HANDLE session, CK_USER_TYPE userType);
    // The PIN goes to the module as UTF-8 and is never logged.
    quint32 login(CK_SESSION_HANDLE session, CK_USER_TYPE userType, const QString& pin);
    quint32 logout(CK_SESSION_HANDLE session);

    // --- PINs and token initialisation (QPKCSManagerPins.cpp) -----------------------------------
    // PINs, PUKs and labels go to the module as UTF-8; PINs are never logged and their bytes are
    // cleared after the call.
    //
    // Changes the PIN of userType in a session of its own: log-in with the old PIN, C_SetPIN only
    // when that log-in succeeds or reports the transport PIN (CKR_PIN_EXPIRED). 0 or the CK_RV of the
    // first step that failed.
    quint32 setPIN(CK_SLOT_ID slot, CK_USER_TYPE userType, const QString& oldPin, const QString& newPin);
    // C_SetPIN for whoever is logged in on the session (the user when nobody is).
    quint32 setPINOnSession(CK_SESSION_HANDLE session, const QString& oldPin, const QString& newPin);
    // C_InitPIN; the session must be logged in as security officer.
    quint32 initPIN(CK_SESSION_HANDLE session, const QString& pin);
    // C_InitToken with the label as its 32-byte field.
    quint32 initToken(CK_SLOT_ID slot, const QString& soPin, const QString& label);
    // initToken, then the user PIN through a security-officer log-in. The login's CK_RV when it
    // failed, else that of C_InitPIN; the session it opens is closed on every path.
    quint32 initTokenWithUserPIN(CK_SLOT_ID slot, const QString& soPin, const QString& label,
                                 const QString& userPin);
    // The label's UTF-8 bytes blank-padded to 32; a longer label is cut at the last whole character
    // that fits.
    static QByteArray tokenLabelField(const QString& label);

    // --- slot events ----------------------------------------------------------------------------
    // Blocks until the module reports an event; only the slot-event thread calls it.
    quint32 waitForSlotEvent(CK_SLOT_ID* slot);
    // GUI thread only: tells every receiver about one slot event.
    void notifySlotsChanged(CK_ULONG slotID, int status);

    // How often getSlotList asks again when readers keep appearing between its two calls.
    static constexpr int SlotListAttempts = 3;

signals:
    void slotsChanged(CK_ULONG slotID, int status);
};
