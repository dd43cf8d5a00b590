#pragma once

#include <QMap>
#include <QThread>

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// Waits for one slot event of the token module, works out what changed in that slot and ends; the
// owner publishes the event (QPKCSManager::notifySlotsChanged) and starts the thread again.
//
// The owner reads the results only after `finished` and before the next start; between runs the
// fields are stable, so no lock guards them. A run that ends without an event (the module failed,
// or it was finalised) leaves hasEvent() false and must not be published: a module that cannot wait
// would otherwise replay the previous event without end.
class QKSUThread : public QThread
{
    Q_OBJECT

public:
    enum Operation : int
    {
        WaitForSlotChange = 0,
    };

    // For WaitForSlotChange takes a snapshot of every slot's information; any other operation does
    // nothing at all.
    QKSUThread(QPKCSManager* manager, int operation);
    // The owner deletes the thread only once it has finished (after QPKCS::finalize released it).
    ~QKSUThread() override;

    // The slot and SlotEventStatus of the last run that saw an event.
    CK_SLOT_ID slotID() const { return m_slotId; }
    int status() const { return m_status; }
    // True when the last run ended with an event to publish (its status may be 0).
    bool hasEvent() const { return m_hasEvent; }
    // True once the module can report no more events (it is not initialised, or was finalised):
    // starting the thread again would return at once.
    bool stopped() const { return m_stopped; }
    // The last known information of the slot; all zero for a slot never seen.
    CK_SLOT_INFO slotInfo(CK_SLOT_ID slot) const { return m_slotInfo.value(slot, CK_SLOT_INFO{}); }

    // How often the slots are read when the module cannot wait for events.
    static constexpr int PollIntervalMs = 500;
    // Pause after a failed wait, doubled on each further failure up to the maximum.
    static constexpr int FirstBackOffMs = 250;
    static constexpr int MaxBackOffMs = 8000;

protected:
    void run() override;

private:
    // CKR_OK with the slot whose presence bits differ from the snapshot, or the module's error.
    CK_RV pollForChange(CK_SLOT_ID* slot);
    // Sleeps unless the thread is asked to stop or the module goes away; false when it should stop.
    bool pause(int ms) const;
    bool shouldStop() const;
    void backOff();

    QPKCSManager* m_manager;
    int m_operation;
    CK_SLOT_ID m_slotId = 0;
    int m_status = 0;
    QMap<CK_SLOT_ID, CK_SLOT_INFO> m_slotInfo;

    bool m_hasEvent = false;
    bool m_stopped = false;
    // Set for good once the module answers the wait with CKR_FUNCTION_NOT_SUPPORTED.
    bool m_polling = false;
    int m_backOffMs = 0;
};
