#pragma once

#include <QObject>
#include <array>
#include <atomic>
#include <signal.h>

class QSocketNotifier;

// The signals that ask the process to end (SIGTERM: a session log-out, a service manager or `kill`;
// SIGINT: Ctrl+C on its terminal; SIGHUP: its terminal gone), turned into `received` on the
// thread that made this object, from its event loop: the program then ends in order, as when its
// window is closed, instead of at once in the middle of a token write. The handler only writes the
// signal's number into a pipe that the event loop reads. A signal the process was started with
// ignored (nohup, a shell's background job) stays ignored.
//
// One object at a time; it holds the handlers from its construction to its destruction, when the
// previous ones come back. The handlers serve once: the first signal is reported, and a second
// one, of the same kind or another, ends the process at once, as without this object: a program
// whose ending waits on a card that no longer answers can still be stopped.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether a signal has been received (and `received` emitted) since construction.
    bool wasReceived() const { return m_received != 0; }
    // Set by the handler itself, at the first signal, from then on: for work that runs before any
    // event loop and ends itself when asked (the start's decoding of the theme's pictures).
    const std::atomic<bool>& endAsked() const;
    // Takes what the handler has written so far, as the event loop would, and tells whether a
    // signal has been received: for the steps of a start that runs before any event loop.
    bool poll();

    static constexpr std::array<int, 3> Handled = {SIGTERM, SIGINT, SIGHUP};

signals:
    // The first signal read from the pipe; a later one is only logged (one that came before the
    // handlers were gone).
    void received(int signalNumber);

private:
    void readPipe();

    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, Handled.size()> m_previous{};
    std::array<bool, Handled.size()> m_installed{};
    int m_received = 0;
};
