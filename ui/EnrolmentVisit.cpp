#include "ui/EnrolmentVisit.h"

#include <QThread>

#include "flows/EnrolmentFlow.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/FeaturesThread.h"

namespace {

constexpr int Category = ModeBasic;

} // namespace

EnrolmentVisit::EnrolmentVisit(std::unique_ptr<Features> worker, QObject* parent)
    : QObject(parent), m_thread(std::make_unique<FeaturesThread>(std::move(worker)))
{
}

EnrolmentVisit::~EnrolmentVisit()
{
    TRACE_SCOPE(Category);
    // The flow drives the worker and calls the module itself; it goes before the thread.
    delete m_flow.data();
    m_thread.reset();
}

Features* EnrolmentVisit::worker() const
{
    return m_thread ? m_thread->worker() : nullptr;
}

QString EnrolmentVisit::workerMessage(const QString& text) const
{
    const auto* flow = qobject_cast<const EnrolmentFlow*>(m_flow.data());
    return flow != nullptr ? flow->workerMessage(text) : text;
}

void EnrolmentVisit::follow(QObject* flow)
{
    m_flow = flow;
    // Queued: the flow is half taken apart when it says it is destroyed.
    connect(flow, &QObject::destroyed, this, &EnrolmentVisit::end, Qt::QueuedConnection);
}

void EnrolmentVisit::end()
{
    TRACE_SCOPE(Category);
    if (m_ending || !m_thread) {
        return;
    }
    // The flow drives the worker and holds it by a plain pointer: it goes first, and the visit ends
    // once it is destroyed (follow()). So the worker, deleted on its thread as that thread ends,
    // is never reached by a flow that outlived it.
    if (m_flow) {
        m_flow->deleteLater();
        return;
    }
    m_ending = true;
    QThread* thread = m_thread->thread();
    // Connected before the quit, so an end that comes at once is not missed.
    connect(thread, &QThread::finished, this, &EnrolmentVisit::release, Qt::QueuedConnection);
    thread->quit();
    if (thread->isFinished()) {
        release();
        return;
    }
    LOG_DEBUG << "The worker of the visit ends once its step is over.";
}

void EnrolmentVisit::release()
{
    if (!m_thread) {
        return;
    }
    // The thread has finished: the worker is deleted with it at once.
    m_thread.reset();
    emit ended();
}
