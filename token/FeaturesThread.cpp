#include "token/FeaturesThread.h"

#include "token/ThreadHandover.h"

FeaturesThread::FeaturesThread(std::unique_ptr<Features> worker)
    : m_thread(std::make_unique<QThread>()), m_worker(std::move(worker))
{
    m_worker->moveToThread(m_thread.get());
    m_thread->start(QThread::InheritPriority);
}

FeaturesThread::~FeaturesThread()
{
    handOver();
}

void FeaturesThread::stop(std::function<void()> last)
{
    if (!m_thread) {
        return;
    }
    endAfter(std::move(last));
    m_thread->wait();
    // The thread has finished: deleting its objects from here is safe, and events still queued for
    // the worker are dropped with it.
    m_worker.reset();
    m_thread.reset();
}

void FeaturesThread::handOver(std::function<void()> last)
{
    if (!m_thread) {
        return;
    }
    endAfter(std::move(last));
    // Deleted by whoever joins the thread, once it has finished.
    std::shared_ptr<Features> worker(std::move(m_worker));
    ThreadHandover::adopt(std::move(m_thread), [worker]() mutable { worker.reset(); });
}

void FeaturesThread::endAfter(std::function<void()> last)
{
    if (!last) {
        m_thread->quit();
        return;
    }
    // Queued behind the operation that runs, and the thread's end behind it: a quit at once would
    // drop it.
    QThread* thread = m_thread.get();
    QMetaObject::invokeMethod(
        m_worker.get(),
        [last = std::move(last), thread] {
            last();
            thread->quit();
        },
        Qt::QueuedConnection);
}
