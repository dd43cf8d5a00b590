#pragma once

#include <QMap>
#include <QThread>
#include <QVector>
#include <mutex>

#include <p11-kit/pkcs11.h>

class QPKCSManager;

// Waits for one slot event of the token module, works out what changed in that slot and ends; the
// owner (the token layer's reading thread) starts it again, then handles the event.
//
// The owner reads the results after `finished` and before the next start, when they are stable. A
// run that ends without an event (the module was finalised, or the thread was asked to stop)
// leaves hasEvent() false and must not be published: replaying the previous event would close
// every dialog that listens for slot events. A failed wait never ends a run: the thread waits again
// after a pause, and reads the slots every half second when the module cannot wait at all.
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
    CK_SLOT_ID slotID() const;
    int status() const;
    // True when the last run ended with an event to publish (its status may be 0).
    bool hasEvent() const;
    // True once the module can report no more events (it is not initialised, or was finalised):
    // starting the thread again would return at once.
    bool stopped() const;
    // The last known information of the slot; all zero for a slot never seen.
    CK_SLOT_INFO slotInfo(CK_SLOT_ID slot) const;
    // The slots known so far: those of the snapshot in the module's order, then those first seen
    // since, in that order.
    QVector<CK_SLOT_ID> knownSlots() const;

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
    // Records the event of the slot against what was known of it.
    void publish(CK_SLOT_ID slot, const CK_SLOT_INFO& now);
    void setEnded(bool stopped);
    bool knows(CK_SLOT_ID slot) const;
    void remember(CK_SLOT_ID slot, const CK_SLOT_INFO& info);
    // With the fields' lock held.
    void store(CK_SLOT_ID slot, const CK_SLOT_INFO& info);

    QPKCSManager* m_manager;
    int m_operation;

    // The fields the owner reads. The owner reads them only between runs, so the lock is never
    // contended; it makes the hand-over visible to race checkers that cannot see Qt's thread join.
    mutable std::mutex m_fieldsMutex;
    CK_SLOT_ID m_slotId = 0;
    int m_status = 0;
    QMap<CK_SLOT_ID, CK_SLOT_INFO> m_slotInfo;
    QVector<CK_SLOT_ID> m_slotOrder;

    bool m_hasEvent = false;
    bool m_stopped = false;
    // Set for good once the module answers the wait with CKR_FUNCTION_NOT_SUPPORTED.
    bool m_polling = false;
    int m_backOffMs = 0;
};
