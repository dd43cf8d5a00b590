#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class Features;
class FeaturesThread;

// One visit of the self-enrolment or renewal page: the worker that the visit's flow drives, on a
// thread of its own, and that flow. A visit that starts no flow is ended by the page at once; one
// that starts a flow ends when the flow is destroyed (a flow deletes itself once it has ended).
//
// Ending asks the thread to quit and joins it. A thread still inside a worker step after the grace
// time is joined as soon as the step is over, never cut short: a thread killed inside the token
// module, or while it holds the log's lock, would leave them locked for the rest of the run.
class EnrolmentVisit : public QObject
{
    Q_OBJECT

public:
    // How long ending a visit waits for its thread before it lets the thread finish on its own.
    static constexpr int GraceMs = 3000;

    // Moves the worker to a new thread and starts it.
    explicit EnrolmentVisit(std::unique_ptr<Features> worker);
    // A flow still running goes first, then the thread is joined however long its step takes: after
    // this nothing of the visit calls the token module.
    ~EnrolmentVisit() override;

    EnrolmentVisit(const EnrolmentVisit&) = delete;
    EnrolmentVisit& operator=(const EnrolmentVisit&) = delete;

    // Null once the visit has ended.
    Features* worker() const;
    // The flow the visit serves from now on; the visit ends once the flow is destroyed.
    void follow(QObject* flow);
    // Ends the visit; nothing happens the second time.
    void end();
    // True until the thread has been joined and the worker deleted.
    bool running() const { return m_thread != nullptr; }

signals:
    // The thread has been joined and the worker deleted.
    void ended();

private:
    void release();

    std::unique_ptr<FeaturesThread> m_thread;
    QPointer<QObject> m_flow;
    bool m_ending = false;
};
