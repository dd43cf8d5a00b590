#include "token/ThreadHandover.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Handed
{
    std::unique_ptr<QThread> thread;
    std::function<void()> afterJoin;
};

// The threads handed over and not joined yet, in the order they came.
struct Registry
{
    // A thread left at the process's end is waited for: a QThread object must not go while its
    // thread runs.
    ~Registry()
    {
        for (Handed& handed : threads) {
            handed.thread->wait();
        }
    }

    std::mutex mutex;
    std::vector<Handed> threads;
};

Registry& registry()
{
    static Registry handed;
    return handed;
}

void join(Handed& handed)
{
    handed.thread->wait();
    handed.thread.reset();
    if (handed.afterJoin) {
        handed.afterJoin();
    }
}

// Takes the threads that have ended out of the registry.
std::vector<Handed> takeEnded()
{
    Registry& handed = registry();
    std::vector<Handed> ended;
    std::lock_guard<std::mutex> lock(handed.mutex);
    for (auto it = handed.threads.begin(); it != handed.threads.end();) {
        if (it->thread->isFinished()) {
            ended.push_back(std::move(*it));
            it = handed.threads.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

} // namespace

void ThreadHandover::adopt(std::unique_ptr<QThread> thread, std::function<void()> afterJoin)
{
    if (thread) {
        Registry& handed = registry();
        std::lock_guard<std::mutex> lock(handed.mutex);
        handed.threads.push_back({std::move(thread), std::move(afterJoin)});
    }
    // Those that have ended go now (this one too, when it has), so a long run keeps only the ones
    // at work.
    for (Handed& ended : takeEnded()) {
        join(ended);
    }
}

void ThreadHandover::run(std::function<void()> work)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
    thread->start(QThread::InheritPriority);
    adopt(std::move(thread));
}

void ThreadHandover::joinAll()
{
    Registry& handed = registry();
    for (;;) {
        Handed next;
        {
            std::lock_guard<std::mutex> lock(handed.mutex);
            if (handed.threads.empty()) {
                return;
            }
            next = std::move(handed.threads.front());
            handed.threads.erase(handed.threads.begin());
        }
        // Outside the lock: the work of a thread may itself hand one over.
        join(next);
    }
}

int ThreadHandover::pending()
{
    Registry& handed = registry();
    std::lock_guard<std::mutex> lock(handed.mutex);
    return static_cast<int>(handed.threads.size());
}
