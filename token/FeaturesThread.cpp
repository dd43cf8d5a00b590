#include "token/FeaturesThread.h"

#include "token/ThreadHandover.h"

FeaturesThread::FeaturesThread(std::unique_ptr<Features> worker)
    : m_thread(std::make_unique<QThread>()), m_worker(worker.release())
{
    m_worker->moveToThread(m_thread.get());
    // The worker goes on its own thread once that thread has ended, so what it still holds (the
    // session of its last step) is let go of there, never on the GUI thread.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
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
    // The worker is gone with the thread, and events still queued for it with the worker.
    m_thread->wait();
    m_worker = nullptr;
    m_thread.reset();
}

void FeaturesThread::handOver(std::function<void()> last)
{
    if (!m_thread) {
        return;
    }
    endAfter(std::move(last));
    m_worker = nullptr;
    ThreadHandover::adopt(std::move(m_thread));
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
        m_worker,
        [last = std::move(last), thread] {
            last();
            thread->quit();
        },
        Qt::QueuedConnection);
}
