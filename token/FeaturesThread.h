#pragma once

#include <QThread>
#include <functional>
#include <memory>

#include "token/Features.h"

// Runs one worker on a thread of its own and ends both in the one safe order: the thread is asked
// to quit, and the worker is deleted on that thread as it ends, so no operation can still be
// running in it and what it lets go of (its own session) is let go of off the GUI thread. The owner
// keeps this object for as long as it uses the worker.
class FeaturesThread
{
public:
    // Takes the worker, moves it to a new thread and starts that thread with the priority of the
    // calling thread.
    explicit FeaturesThread(std::unique_ptr<Features> worker);
    // Returns at once (handOver()).
    ~FeaturesThread();

    FeaturesThread(const FeaturesThread&) = delete;
    FeaturesThread& operator=(const FeaturesThread&) = delete;

    // Null once the thread has been ended or handed over.
    Features* worker() const { return m_worker; }
    QThread* thread() const { return m_thread.get(); }

    // Lets the operation that runs finish, ends the thread and so deletes the worker, waiting for all
    // of it; nothing happens the second time. `last` runs on the thread after that operation,
    // before the thread ends (a session the operation used, closed once it is done with it).
    void stop(std::function<void()> last = {});
    // The same without waiting: the thread is handed over (ThreadHandover). An operation still
    // running finishes on it; what it says reaches no one.
    void handOver(std::function<void()> last = {});

private:
    // Asks the thread to end after the running operation and `last`.
    void endAfter(std::function<void()> last);

    std::unique_ptr<QThread> m_thread;
    // Deleted on its own thread as that thread ends.
    Features* m_worker;
};
