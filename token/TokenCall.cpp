#include "token/TokenCall.h"

#include <mutex>
#include <utility>

#include "token/ThreadHandover.h"

// What the work's thread and the owner share about one call: whether the work has ended, and what
// becomes of a result the owner will never take.
struct TokenCall::Run
{
    std::mutex mutex;
    bool ended = false;
    bool ownerGone = false;
    // Emptied once the owner has taken the result.
    std::function<void()> dropped;

    // The drop that is due now, if any: the work has ended and the owner is gone.
    std::function<void()> dueDrop()
    {
        return ended && ownerGone ? std::exchange(dropped, {}) : std::function<void()>();
    }
};

TokenCall::TokenCall(QObject* parent) : QObject(parent) {}

TokenCall::~TokenCall()
{
    if (!m_thread) {
        return;
    }
    std::function<void()> drop;
    {
        std::lock_guard<std::mutex> lock(m_run->mutex);
        m_run->ownerGone = true;
        drop = m_run->dueDrop();
    }
    // A result that was ready but not yet taken is dropped off this thread too: dropping may mean
    // closing a session, which is card input and output.
    if (drop) {
        ThreadHandover::run(std::move(drop));
    }
    if (m_thread->isFinished()) {
        // Its end may still be on its way: waiting makes deleting it safe, and does not block.
        m_thread->wait();
        return;
    }
    ThreadHandover::adopt(std::move(m_thread));
}

bool TokenCall::isRunning() const
{
    return m_thread && !m_thread->isFinished();
}

void TokenCall::waitForWork()
{
    if (m_thread) {
        m_thread->wait();
    }
}

bool TokenCall::startThread(std::function<void()> work, std::function<void()> finished,
                            std::function<void()> dropped)
{
    if (isRunning()) {
        return false;
    }
    if (m_thread) {
        // Finished, but its end may still be on its way: waiting makes deleting it safe.
        m_thread->wait();
    }
    auto run = std::make_shared<Run>();
    run->dropped = std::move(dropped);
    m_run = run;
    m_thread.reset(QThread::create([work = std::move(work), run] {
        work();
        std::function<void()> drop;
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            run->ended = true;
            drop = run->dueDrop();
        }
        if (drop) {
            drop();
        }
    }));
    // Queued to this object's thread; dropped with this object when it is gone first.
    connect(
        m_thread.get(), &QThread::finished, this,
        [run, finished = std::move(finished)] {
            {
                std::lock_guard<std::mutex> lock(run->mutex);
                run->dropped = nullptr;
            }
            finished();
        },
        Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
    return true;
}
