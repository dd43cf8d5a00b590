#pragma once

#include <p11-kit/pkcs11.h>

#include <condition_variable>
#include <deque>
#include <mutex>

// The slot-event queue behind C_WaitForSlotEvent. A waiter blocks on the condition variable,
// never while holding any other lock of the module, and shutdown() releases every waiter before
// the module finalises.
class SlotEvents
{
public:
    void open();
    void post(CK_SLOT_ID slot);
    // CKR_OK with the slot, CKR_NO_EVENT without blocking, or CKR_CRYPTOKI_NOT_INITIALIZED when
    // the module finalises while waiting.
    CK_RV wait(bool block, CK_SLOT_ID* slot);
    // Wakes every waiter and returns once none is left inside wait().
    void shutdown();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CK_SLOT_ID> queue_;
    bool open_ = false;
    int waiters_ = 0;
};
