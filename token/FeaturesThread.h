#pragma once

#include <QThread>
#include <memory>

#include "token/Features.h"

// Runs one worker on a thread of its own and ends both in the one safe order: the thread is asked
// to quit and joined, and only then is the worker deleted, so no operation can still be running
// in it. The owner keeps this object for as long as it uses the worker.
class FeaturesThread
{
public:
    // Takes the worker, moves it to a new thread and starts that thread with the priority of the
    // calling thread.
    explicit FeaturesThread(std::unique_ptr<Features> worker);
    ~FeaturesThread();

    FeaturesThread(const FeaturesThread&) = delete;
    FeaturesThread& operator=(const FeaturesThread&) = delete;

    Features* worker() const { return m_worker.get(); }
    QThread* thread() const { return m_thread.get(); }

    // Lets the operation that runs finish, ends the thread and deletes the worker; nothing happens
    // the second time.
    void stop();

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<Features> m_worker;
};
