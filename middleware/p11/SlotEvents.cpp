/*
 * Queues posted slot IDs and hands them out in posting order to callers of wait, which block or
 * return CKR_NO_EVENT; shutdown wakes every blocked waiter with CKR_CRYPTOKI_NOT_INITIALIZED and
 * returns only once all have left.
 */
#include "middleware/p11/SlotEvents.h"

void SlotEvents::open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Reopening discards any events left from an earlier run.
    queue_.clear();
    open_ = true;
}

void SlotEvents::post(CK_SLOT_ID slot)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Events posted while closed are dropped, not kept.
        if (!open_) {
            return;
        }
        queue_.push_back(slot);
    }
    changed_.notify_all();
}

CK_RV SlotEvents::wait(bool block, CK_SLOT_ID* slot)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!open_) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    if (queue_.empty() && !block) {
        return CKR_NO_EVENT;
    }
    ++waiters_;
    changed_.wait(lock, [this] { return !open_ || !queue_.empty(); });
    --waiters_;
    if (!open_) {
        changed_.notify_all(); // shutdown() waits for the last waiter to leave
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    *slot = queue_.front();
    queue_.pop_front();
    return CKR_OK;
}

void SlotEvents::shutdown()
{
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    queue_.clear();
    changed_.notify_all();
    changed_.wait(lock, [this] { return waiters_ == 0; });
}
