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
// The owner keeps the object for as long as the work may run: the destructor waits for the work to
// end, so the work never outlives the managers it uses, and a result that comes back after the
// owner has gone is dropped.
class TokenCall : public QObject
{
public:
    explicit TokenCall(QObject* parent = nullptr);
    ~TokenCall() override;

    TokenCall(const TokenCall&) = delete;
    TokenCall& operator=(const TokenCall&) = delete;

    // `work` runs on the new thread; `finished` then runs on this object's thread with its result.
    // One call at a time: false, and nothing started, while an earlier one still runs.
    template <typename Result>
    bool start(std::function<Result()> work, std::function<void(Result)> finished)
    {
        auto result = std::make_shared<Result>();
        return startThread([work = std::move(work), result] { *result = work(); },
                           [finished = std::move(finished), result] { finished(std::move(*result)); });
    }

    bool isRunning() const;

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
        {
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
            // The call's end joins its thread: the result is whole even when the loop ended early
            // (the application quitting).
        }
        return std::move(*result);
    }

private:
    bool startThread(std::function<void()> work, std::function<void()> finished);

    std::unique_ptr<QThread> m_thread;
};
