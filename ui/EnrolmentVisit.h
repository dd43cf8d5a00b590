#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class Features;
class FeaturesThread;

// One visit of the self-enrolment or renewal page: the worker that the visit's flow drives, on a
// thread of its own, and that flow. A visit that starts no flow is ended by the page at once; one
// that starts a flow ends when the flow is destroyed (a flow deletes itself once it has ended). A
// flow never outlives the worker: a visit ended while its flow runs takes the flow down first.
//
// Ending asks the thread to quit and never waits for it: the visit is over once the thread has
// finished, at once when it is idle. A thread still inside a worker step finishes it first, never
// cut short: a thread killed inside the token module, or while it holds the log's lock, would leave
// them locked for the rest of the run.
class EnrolmentVisit : public QObject
{
    Q_OBJECT

public:
    // Moves the worker to a new thread and starts it. The parent, when given, only lists the visit
    // among its children: whoever made it deletes it.
    explicit EnrolmentVisit(std::unique_ptr<Features> worker, QObject* parent = nullptr);
    // A flow still running goes first; a thread still at work is handed over (ThreadHandover) and
    // joined by the token layer before the module goes. Returns at once.
    ~EnrolmentVisit() override;

    EnrolmentVisit(const EnrolmentVisit&) = delete;
    EnrolmentVisit& operator=(const EnrolmentVisit&) = delete;

    // Null once the visit has ended.
    Features* worker() const;
    // The flow the visit serves from now on; the visit ends once the flow is destroyed.
    void follow(QObject* flow);
    // Ends the visit; nothing happens the second time. A flow still running is deleted (later,
    // from the event loop) without its end, and the visit ends once it is gone.
    void end();
    // True until the thread has finished and the worker has been deleted.
    bool running() const { return m_thread != nullptr; }
    // A message of the worker's as the window shows it: with what the flow adds to it while it runs.
    QString workerMessage(const QString& text) const;

signals:
    // The thread has finished and the worker has been deleted.
    void ended();

private:
    void release();

    std::unique_ptr<FeaturesThread> m_thread;
    QPointer<QObject> m_flow;
    bool m_ending = false;
};
