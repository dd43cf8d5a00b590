#pragma once

#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

// Runs one piece of token work on a thread of its own and hands its finished result to the thread
// that owns this object. On a real card every module call is card input and output, so the GUI
// thread starts the work here and only shows what comes back.
//
// The owner does not wait for the work when it goes (a dialog closed mid-read): the thread is handed
// over (ThreadHandover), the work finishes on it and its result is dropped; the token layer joins
// it before the module goes. So the work must own what it uses: copies of handles and texts, the
// managers, never the owner or its members.
class TokenCall : public QObject
{
public:
    explicit TokenCall(QObject* parent = nullptr);
    // Returns at once, whether or not the work has ended.
    ~TokenCall() override;

    TokenCall(const TokenCall&) = delete;
    TokenCall& operator=(const TokenCall&) = delete;

    // `work` runs on the new thread; `finished` then runs on this object's thread with its result.
    // When this object goes before the result has been handed over, `dropped` (where given) gets it
    // instead, on a thread other than this object's: what the work opened is closed there.
    // One call at a time: false, and nothing started, while an earlier one still runs.
    template <typename Result>
    bool start(std::function<Result()> work, std::function<void(Result)> finished,
               std::function<void(Result)> dropped = {})
    {
        auto result = std::make_shared<Result>();
        std::function<void()> drop;
        if (dropped) {
            drop = [dropped = std::move(dropped), result] { dropped(std::move(*result)); };
        }
        return startThread([work = std::move(work), result] { *result = work(); },
                           [finished = std::move(finished), result] { finished(std::move(*result)); },
                           std::move(drop));
    }

    bool isRunning() const;
    // Blocks until the running work has ended. Only for a caller that can no longer wait in an
    // event loop: once the application has been told to quit, every loop returns at once.
    void waitForWork();

    // Runs `work` on a thread of its own and returns its result. Meanwhile the calling thread goes
    // on handling its events except user input, which waits until the work has ended: the window
    // keeps drawing and hears slot events, but the user cannot start anything in between. A slot
    // event handled meanwhile may have changed the caller's state by the time this returns.
    template <typename Result>
    static Result runAndWait(std::function<Result()> work)
    {
        auto result = std::make_shared<Result>();
        bool finished = false;
        QEventLoop loop;
        TokenCall call;
        call.start<int>(
            [work = std::move(work), result] {
                *result = work();
                return 0;
            },
            [&](int) {
                finished = true;
                loop.quit();
            });
        if (!finished) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        // A loop ended by the application quitting returns early: the result is the work's own all
        // the same, never an unset value.
        call.waitForWork();
        return std::move(*result);
    }

private:
    struct Run;

    bool startThread(std::function<void()> work, std::function<void()> finished, std::function<void()> dropped);

    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<Run> m_run;
};
