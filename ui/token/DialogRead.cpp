/*
 * Runs a dialog's token reads one after another off the GUI thread. enqueue opens a preparation
 * and queues a step, startNext hands the front step's work to the TokenCall, and handOver runs the
 * step's finishing part, unless the dialog has ended, then starts the next step and closes that
 * preparation. Each enqueue is matched by one endPreparation.
 */
#include "ui/token/DialogRead.h"

#include "token/QPKCSManager.h"
#include "ui/framework/QBaseDialog.h"

#include <utility>

DialogRead::DialogRead(QBaseDialog* dialog) : m_dialog(dialog) {}

DialogRead::~DialogRead() = default;

void DialogRead::enqueue(Step step)
{
    m_dialog->beginPreparation();
    m_waiting.push_back(std::move(step));
    // When a read is running, its handOver starts this step later.
    if (!m_call.isRunning()) {
        startNext();
    }
}

void DialogRead::startNext()
{
    if (m_waiting.empty()) {
        return;
    }
    Step step = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_call.start<int>(
        [work = std::move(step.work)] {
            work();
            return 0;
        },
        [this, finished = std::move(step.finished)](int) { handOver(finished); });
}

void DialogRead::handOver(const std::function<void()>& finished)
{
    if (!m_dialog->hasEnded()) {
        finished();
    }
    // The next step starts before this preparation closes, so a queued read is already running
    // when endPreparation is called.
    startNext();
    m_dialog->endPreparation();
}

void DialogRead::checkSessionEvent(QPKCSManager* manager, CK_SESSION_HANDLE session, CK_SLOT_ID eventSlot,
                                   std::function<bool()> busy)
{
    start<std::pair<quint32, CK_SLOT_ID>>(
        [manager, session] {
            CK_SLOT_ID slot = 0;
            const quint32 rv = manager->sessionSlotID(session, &slot);
            return std::make_pair(rv, slot);
        },
        [this, eventSlot, busy = std::move(busy)](std::pair<quint32, CK_SLOT_ID> answer) {
            if (busy && busy()) {
                return;
            }
            if (answer.first != CKR_OK || answer.second == eventSlot) {
                m_dialog->done(0);
            }
        });
}
