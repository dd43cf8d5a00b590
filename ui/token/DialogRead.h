#pragma once

#include <deque>
#include <functional>
#include <memory>

#include <p11-kit/pkcs11.h>

#include "token/TokenCall.h"

class QBaseDialog;
class QPKCSManager;

// The token reads of one dialog. On a real card every module call is card input and output, so
// each read runs off the GUI thread through a TokenCall and its result is handed back to the
// dialog on the GUI thread. From a read's start to its result's handling the dialog is being
// prepared (QBaseDialog::beginPreparation), so exec() shows nothing until the result is in, and a
// dialog that the result ends is never shown. A read asked for while another runs follows it, in
// turn. A result that comes back after the dialog ended is dropped: the user has left it.
// GUI thread only; the dialog owns it, and the reads must own what they use (copies of handles and
// texts, the managers the dialog was given, which outlive it).
class DialogRead
{
public:
    explicit DialogRead(QBaseDialog* dialog);
    // Waits for the running read: none outlives the dialog.
    ~DialogRead();

    DialogRead(const DialogRead&) = delete;
    DialogRead& operator=(const DialogRead&) = delete;

    template <typename Result>
    void start(std::function<Result()> work, std::function<void(Result)> finished)
    {
        auto result = std::make_shared<Result>();
        enqueue({[work = std::move(work), result] { *result = work(); },
                 [finished = std::move(finished), result] { finished(std::move(*result)); }});
    }

    // The rule of a dialog on a caller's session, for an event of `eventSlot`: an event of the
    // session's slot ends the dialog with 0, and so does any event once the module no longer knows
    // the session (slot 0 is a slot like any other). The session's slot is asked in turn with the
    // other reads; when the answer is back, `busy` true (an operation of the dialog runs, whose own
    // result tells what happened) leaves the dialog open.
    void checkSessionEvent(QPKCSManager* manager, CK_SESSION_HANDLE session, CK_SLOT_ID eventSlot,
                           std::function<bool()> busy);

private:
    struct Step
    {
        std::function<void()> work;
        std::function<void()> finished;
    };

    void enqueue(Step step);
    void startNext();
    void handOver(const std::function<void()>& finished);

    QBaseDialog* m_dialog;
    std::deque<Step> m_waiting;
    // Last: destroyed first, so no read outlives the queue its end refers to.
    TokenCall m_call;
};
