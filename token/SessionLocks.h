#pragma once

#include <map>
#include <memory>
#include <mutex>

#include <p11-kit/pkcs11.h>

// One lock per session for the operations that take several module calls on it (a search from
// init to final, a two-call attribute read, a dump). The module keeps one search and one pending
// read per session, so two threads interleaving such calls on one session would see each other's
// state; calls on different sessions never wait for each other.
//
// The locks are recursive: a composite operation may call another one on the same session.
class SessionLocks
{
public:
    // Holds its session's lock until it goes out of scope.
    class Guard
    {
    public:
        explicit Guard(std::shared_ptr<std::recursive_mutex> mutex);
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        // Keeps the mutex alive while it is held; the table only remembers it weakly.
        std::shared_ptr<std::recursive_mutex> m_mutex;
    };

    Guard lock(CK_SESSION_HANDLE session);

    // How many sessions the table remembers; for tests of its clean-up.
    size_t size() const;

private:
    mutable std::mutex m_tableMutex;
    // An entry lives only while a guard holds its mutex, so closed sessions leave nothing behind
    // once the expired entries are swept.
    std::map<CK_SESSION_HANDLE, std::weak_ptr<std::recursive_mutex>> m_locks;
};
