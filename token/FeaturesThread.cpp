#include "token/FeaturesThread.h"

FeaturesThread::FeaturesThread(std::unique_ptr<Features> worker)
    : m_thread(std::make_unique<QThread>()), m_worker(std::move(worker))
{
    m_worker->moveToThread(m_thread.get());
    m_thread->start(QThread::InheritPriority);
}

FeaturesThread::~FeaturesThread()
{
    stop();
}

void FeaturesThread::stop()
{
    if (!m_thread) {
        return;
    }
    m_thread->quit();
    m_thread->wait();
    // The thread has finished: deleting its objects from here is safe, and events still queued for
    // the worker are dropped with it.
    m_worker.reset();
    m_thread.reset();
}
