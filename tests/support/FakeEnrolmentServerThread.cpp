/*
 * Runs a FakeEnrolmentServer and its event loop on a QThread of their own. start waits on a
 * promise for the server's URL, run blocks until work posted to that thread has run, and the
 * destructor quits the loop and joins the thread.
 */
#include "tests/support/FakeEnrolmentServerThread.h"

#include <QEventLoop>
#include <QMetaObject>

#include <future>
#include <pthread.h>

namespace KeysteadTest {

FakeEnrolmentServerThread::~FakeEnrolmentServerThread()
{
    if (m_thread) {
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        m_thread->wait();
    }
}

bool FakeEnrolmentServerThread::start(const Work& setup)
{
    std::promise<QString> started;
    std::future<QString> address = started.get_future();
    // The promise is captured by reference because start does not return before address.get() has
    // received its value.
    m_thread.reset(QThread::create([this, &started, setup] {
        // The clock is taken on the new thread itself, so cpuMs reads that thread's CPU time
        // alone.
        pthread_getcpuclockid(pthread_self(), &m_clock);
        FakeEnrolmentServer server;
        QEventLoop loop;
        m_server = &server;
        m_loop = &loop;
        if (setup) {
            setup(server);
        }
        started.set_value(server.start() ? server.url() : QString());
        loop.exec();
    }));
    m_thread->start();
    m_url = address.get();
    return !m_url.isEmpty();
}

void FakeEnrolmentServerThread::run(const Work& work)
{
    FakeEnrolmentServer* server = m_server;
    QMetaObject::invokeMethod(
        server, [server, &work] { work(*server); }, Qt::BlockingQueuedConnection);
}

double FakeEnrolmentServerThread::cpuMs() const
{
    timespec now{};
    clock_gettime(m_clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace KeysteadTest
