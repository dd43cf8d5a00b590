#include "app/TerminationSignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/LogMessage.h"

namespace {

// The handler's end of the pipe, -1 until the pipe exists.
std::atomic<int> signalWriteEnd{-1};
// The signals whose handler the current object installed, one bit per entry of Handled.
std::atomic<unsigned> installedHandlers{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "read and written by a signal handler");
// Whether the handlers wait for their first signal (1) or have taken it (2); 0 without an object.
std::atomic<int> handlerState{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written by a signal handler");
// Set by the handler at the first signal: whoever looks at it learns at once that the end is asked.
std::atomic<bool> endAskedFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "written by a signal handler");

// The pipe lives as long as the process: a handler that began just before its object put the
// previous handlers back may still be writing, and a closed descriptor could by then name another
// file. The read end, or -1 when no pipe can be made.
int signalPipeReadEnd()
{
    static const int readEnd = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            return -1;
        }
        signalWriteEnd.store(ends[1]);
        return ends[0];
    }();
    return readEnd;
}

extern "C" void writeSignalToPipe(int signalNumber)
{
    // Only async-signal-safe calls here; errno belongs to the code the signal interrupted.
    const int savedErrno = errno;
    int waiting = 1;
    if (!handlerState.compare_exchange_strong(waiting, 2) && waiting == 2) {
        // A second signal, which reached another thread while the first one's handler had not yet
        // put the default actions back: its own is back already (SA_RESETHAND), and it takes it as
        // soon as this handler returns.
        (void)::raise(signalNumber);
        errno = savedErrno;
        return;
    }
    // The program now ends in order, which may wait on a card that no longer answers: any further
    // signal to end, of whichever kind, takes its default action and ends the process at once.
    const unsigned installed = installedHandlers.exchange(0);
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (std::size_t i = 0; i < TerminationSignals::Handled.size(); ++i) {
        if ((installed & (1u << i)) != 0) {
            (void)::sigaction(TerminationSignals::Handled[i], &defaultAction, nullptr);
        }
    }
    endAskedFlag.store(true);
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds requests to end: the byte may be dropped.
    (void)::write(signalWriteEnd.load(), &number, 1);
    errno = savedErrno;
}

bool startedIgnored(int signalNumber)
{
    struct sigaction current = {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent), m_readEnd(signalPipeReadEnd())
{
    endAskedFlag.store(false);
    if (m_readEnd < 0) {
        LOG_WARN << "No pipe for the termination signals (errno" << errno
                 << "): they end the program at once.";
        return;
    }
    // What signals left for an earlier object is not this one's to report.
    unsigned char stale[64];
    while (::read(m_readEnd, stale, sizeof stale) > 0) {
    }
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction handler = {};
    handler.sa_handler = writeSignalToPipe;
    sigemptyset(&handler.sa_mask);
    // While the handler runs on one thread, the other signals to end wait for it on that thread:
    // by then they take their default action.
    for (const int signalNumber : Handled) {
        sigaddset(&handler.sa_mask, signalNumber);
    }
    // Calls that the signal interrupts on any thread (a card reader's wait, a file write) go on.
    // The handlers serve once: a second signal, of any kind, takes its default action.
    handler.sa_flags = SA_RESTART | SA_RESETHAND;
    unsigned installed = 0;
    for (std::size_t i = 0; i < Handled.size(); ++i) {
        if (!startedIgnored(Handled[i])) {
            m_installed[i] = ::sigaction(Handled[i], &handler, &m_previous[i]) == 0;
            installed |= m_installed[i] ? 1u << i : 0u;
        }
    }
    installedHandlers.store(installed);
    handlerState.store(1);
}

TerminationSignals::~TerminationSignals()
{
    handlerState.store(0);
    installedHandlers.store(0);
    for (std::size_t i = 0; i < Handled.size(); ++i) {
        if (m_installed[i]) {
            ::sigaction(Handled[i], &m_previous[i], nullptr);
        }
    }
}

const std::atomic<bool>& TerminationSignals::endAsked() const
{
    return endAskedFlag;
}

bool TerminationSignals::poll()
{
    if (m_readEnd >= 0) {
        readPipe();
    }
    return wasReceived();
}

void TerminationSignals::readPipe()
{
    unsigned char numbers[64];
    ssize_t count = 0;
    while ((count = ::read(m_readEnd, numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            const int number = numbers[i];
            if (m_received != 0) {
                LOG_INFO << "Signal" << number << "received while the program is ending.";
                continue;
            }
            m_received = number;
            LOG_INFO << "Signal" << number << "received: the program ends.";
            emit received(number);
        }
    }
}
