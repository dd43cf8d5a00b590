#include "token/TokenCall.h"

TokenCall::TokenCall(QObject* parent) : QObject(parent) {}

TokenCall::~TokenCall()
{
    if (m_thread) {
        m_thread->wait();
    }
}

bool TokenCall::isRunning() const
{
    return m_thread && !m_thread->isFinished();
}

bool TokenCall::startThread(std::function<void()> work, std::function<void()> finished)
{
    if (isRunning()) {
        return false;
    }
    if (m_thread) {
        // Finished, but its end may still be on its way: waiting makes deleting it safe.
        m_thread->wait();
    }
    m_thread.reset(QThread::create(std::move(work)));
    // Queued to this object's thread; dropped with this object when it is gone first.
    connect(m_thread.get(), &QThread::finished, this, std::move(finished), Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
    return true;
}
