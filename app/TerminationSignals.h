#pragma once

#include <QObject>
#include <array>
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
// previous ones come back. The first signal is reported; a later one of another kind is only
// logged, and a second one of the same kind ends the process at once, as without this object: a
// program whose ending waits on a card that no longer answers can still be stopped.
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

    static constexpr std::array<int, 3> Handled = {SIGTERM, SIGINT, SIGHUP};

signals:
    // The first signal read from the pipe; later ones are only logged.
    void received(int signalNumber);

private:
    void readPipe();

    int m_readEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::array<struct sigaction, Handled.size()> m_previous{};
    std::array<bool, Handled.size()> m_installed{};
    int m_received = 0;
};
