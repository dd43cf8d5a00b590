#pragma once

#include "tests/support/FakeEnrolmentServer.h"

#include <QString>
#include <QThread>

#include <ctime>
#include <functional>
#include <memory>

class QEventLoop;

namespace KeysteadTest {

// The fake enrolment server in a thread of its own: its work (the TLS of every connection, the
// writing of a reply of megabytes) is done off the thread that runs the client, so that what that
// thread does is the client's alone, and a process that the client's thread waits for is answered
// meanwhile.
class FakeEnrolmentServerThread
{
public:
    using Work = std::function<void(FakeEnrolmentServer&)>;

    FakeEnrolmentServerThread() = default;
    ~FakeEnrolmentServerThread();
    FakeEnrolmentServerThread(const FakeEnrolmentServerThread&) = delete;
    FakeEnrolmentServerThread& operator=(const FakeEnrolmentServerThread&) = delete;

    // Starts the server on its thread, first set up there by `setup` (scenarios, the order); false
    // when it does not start.
    bool start(const Work& setup = Work());
    // Runs `work` on the server's thread and returns once it has run.
    void run(const Work& work);

    const QString& url() const { return m_url; }
    // The CPU time the server's thread has used, in milliseconds.
    double cpuMs() const;

private:
    std::unique_ptr<QThread> m_thread;
    clockid_t m_clock{};
    FakeEnrolmentServer* m_server = nullptr;
    QEventLoop* m_loop = nullptr;
    QString m_url;
};

} // namespace KeysteadTest
