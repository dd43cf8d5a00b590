#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

void (*handlerOf(int signalNumber))(int)
{
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

} // namespace

// Each signal to end reaches the object's thread through its event loop, once; a later one of
// another kind is only logged, and the same kind again would take its default action.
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

        EXPECT_EQ(handlerOf(signalNumber), SIG_DFL);

        // raise() returns once the handler has written into the pipe, which the next events read.
        const int another = signalNumber == SIGTERM ? SIGHUP : SIGTERM;
        ASSERT_EQ(::raise(another), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(received.size(), 1);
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
    }
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    ::signal(SIGHUP, previousHangUp);
    ::signal(SIGTERM, previousTerm);
}
