#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

void (*handlerOf(int signalNumber))(int)
{
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

} // namespace

// Each signal to end reaches the object's thread through its event loop, once; from then on a
// second one, of the same kind or another, would take its default action and end the process.
TEST(TerminationSignals, ASignalToEndIsReportedFromTheEventLoop)
{
    for (const int signalNumber : TerminationSignals::Handled) {
        SCOPED_TRACE(strsignal(signalNumber));
        TerminationSignals termination;
        QSignalSpy received(&termination, &TerminationSignals::received);
        EXPECT_FALSE(termination.wasReceived());
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(received.wait(10000));
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received.first().first().toInt(), signalNumber);
        EXPECT_TRUE(termination.wasReceived());

        for (const int handled : TerminationSignals::Handled) {
            EXPECT_EQ(handlerOf(handled), SIG_DFL) << strsignal(handled);
        }
    }
}

// Before any event loop runs (a start that reads its files), a signal is found by asking: raise()
// returns once the handler has written into the pipe. Work that cannot stop to ask (a decode) looks
// at the flag the handler sets itself, which a new object starts unset.
TEST(TerminationSignals, ASignalIsFoundWithoutAnEventLoop)
{
    TerminationSignals termination;
    QSignalSpy received(&termination, &TerminationSignals::received);
    EXPECT_FALSE(termination.poll());
    EXPECT_FALSE(termination.endAsked().load());
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_TRUE(termination.endAsked().load());
    EXPECT_TRUE(termination.poll());
    EXPECT_TRUE(termination.wasReceived());
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toInt(), SIGHUP);
    EXPECT_TRUE(termination.poll());
    QCoreApplication::processEvents();
    EXPECT_EQ(received.size(), 1);
}

// A second signal of another kind ends the process at once, as the same kind again does, while
// the first one's orderly end is still under way.
TEST(TerminationSignals, ASecondSignalOfAnyKindEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int first : TerminationSignals::Handled) {
        for (const int second : TerminationSignals::Handled) {
            SCOPED_TRACE(std::string(strsignal(first)) + " then " + strsignal(second));
            EXPECT_EXIT(
                {
                    TerminationSignals termination;
                    ::raise(first);
                    ::raise(second);
                    // The orderly end that the first signal began, were the process still there.
                    _exit(termination.poll() ? 0 : 1);
                },
                ::testing::KilledBySignal(second), "");
        }
    }
}

// A signal the process was started with ignored (nohup, a shell's background job) stays ignored;
// the handlers go when the object goes, and the earlier ones come back.
TEST(TerminationSignals, IgnoredSignalsStayIgnoredAndThePreviousHandlersComeBack)
{
    const auto previousHangUp = ::signal(SIGHUP, SIG_IGN);
    const auto previousTerm = ::signal(SIGTERM, SIG_DFL);
    {
        TerminationSignals termination;
        EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
        EXPECT_NE(handlerOf(SIGTERM), SIG_DFL);
        EXPECT_NE(handlerOf(SIGTERM), SIG_IGN);
        // A first signal hands the others back to their default action, and the ignored one stays
        // ignored.
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_TRUE(termination.poll());
        EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
        EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    }
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    ::signal(SIGHUP, previousHangUp);
    ::signal(SIGTERM, previousTerm);
}
