/*
 * lock finds or creates the session's recursive mutex in a table of weak entries, holding the
 * table's mutex only briefly and sweeping entries no guard holds. It then locks that mutex inside
 * a Guard. The guard's shared_ptr keeps the mutex alive, its destructor unlocks it, and a
 * moved-from guard unlocks nothing.
 */
#include "token/SessionLocks.h"

#include <iterator>

SessionLocks::Guard::Guard(std::shared_ptr<std::recursive_mutex> mutex) : m_mutex(std::move(mutex))
{
    m_mutex->lock();
}

SessionLocks::Guard::~Guard()
{
    if (m_mutex) {
        m_mutex->unlock();
    }
}

SessionLocks::Guard SessionLocks::lock(CK_SESSION_HANDLE session)
{
    std::shared_ptr<std::recursive_mutex> mutex;
    {
        std::lock_guard<std::mutex> table(m_tableMutex);
        for (auto it = m_locks.begin(); it != m_locks.end();) {
            it = it->second.expired() && it->first != session ? m_locks.erase(it) : std::next(it);
        }
        std::weak_ptr<std::recursive_mutex>& entry = m_locks[session];
        mutex = entry.lock();
        if (!mutex) {
            mutex = std::make_shared<std::recursive_mutex>();
            entry = mutex;
        }
    }
    // Taken outside the table's lock, so a long operation on one session never blocks others.
    return Guard(std::move(mutex));
}

size_t SessionLocks::size() const
{
    std::lock_guard<std::mutex> table(m_tableMutex);
    return m_locks.size();
}
