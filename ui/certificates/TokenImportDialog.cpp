#include "ui/certificates/TokenImportDialog.h"

#include <QDir>
#include <utility>

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "token/QPKCSManager.h"
#include "token/TokenCall.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/token/DialogRead.h"
#include "ui/token/QLoginDialog.h"

namespace {

constexpr int Category = ModeBasic;

} // namespace

TokenImportDialog::TokenImportDialog(Features* worker, QPKCSManager* manager, CK_SESSION_HANDLE session,
                                     QWidget* parent)
    : QBaseDialog(parent), m_worker(worker), m_manager(manager), m_session(session)
{
    LOG_DEBUG << QStringLiteral("Session 0x%1").arg(hexCode(static_cast<std::uint32_t>(session)));
    // The worker lives on its own thread: its answers arrive queued, in the order it sent them.
    connect(m_worker, &Features::done, this, &TokenImportDialog::dones);
    connect(m_worker, &Features::importFailed, this, &TokenImportDialog::noteFailure);
    connect(m_manager, &QPKCSManager::slotsChanged, this, &TokenImportDialog::slotsChanged);
    m_read = std::make_unique<DialogRead>(this);
    m_read->start<std::optional<CK_SLOT_ID>>(
        [manager, session]() -> std::optional<CK_SLOT_ID> {
            CK_SLOT_ID slot = 0;
            if (manager->sessionSlotID(session, &slot) != CKR_OK) {
                return std::nullopt;
            }
            return slot;
        },
        [this](std::optional<CK_SLOT_ID> slot) {
            m_sessionSlot = slot;
            m_sessionRead = true;
            for (const CK_SLOT_ID event : std::exchange(m_earlyEvents, {})) {
                sessionEvent(event);
            }
        });
}

TokenImportDialog::~TokenImportDialog() = default;

int TokenImportDialog::exec()
{
    for (;;) {
        m_tryAgain = false;
        const int result = QBaseDialog::exec();
        if (!m_tryAgain) {
            return result;
        }
    }
}

bool TokenImportDialog::chooseFile(const QString& caption, const QString& filter)
{
    const QString fileName = askOpenFileName(this, caption, filter);
    if (fileName.isEmpty()) {
        return false;
    }
    m_chosenPath = fileName;
    return true;
}

bool TokenImportDialog::runImport(const QString& waitText, const std::function<bool()>& request)
{
    TRACE_SCOPE(Category);
    m_ended = false;
    hide();
    // Card input and output, off the GUI thread; no other call may come between on the session.
    const quint32 state = TokenCall::runAndWait<quint32>([manager = m_manager, session = m_session] {
        const SessionLocks::Guard guard = manager->lockSession(session);
        return manager->loggedIn(session, CKU_USER);
    });
    if (m_ended) {
        // A slot event of the session's token came meanwhile.
        return false;
    }
    if (state == 1) {
        QLoginDialog login(m_manager, m_session, this);
        if (ModalRunner::exec(login) != 1) {
            done(0);
            return false;
        }
        // A slot event of the token while the user logged in has ended this dialog: the token
        // may not be the one the user chose to import to.
        if (m_ended) {
            return false;
        }
    } else if (state != 0) {
        showFailure(tr("Failed to import the Certficate. Login error (0x%1)."), state, this);
        done(0);
        return false;
    }

    m_wait = QWaitDialog::create(waitText, this, 1.0);
    LOG_DEBUG << QStringLiteral("Session_ 0x%1").arg(hexCode(static_cast<std::uint32_t>(m_session)));
    m_worker->setSession(m_session);
    m_failureText.clear();
    m_failure = 0;
    m_tryAgain = false;
    m_waiting = true;
    if (!request()) {
        LOG_ERROR << "The import request could not be queued to the worker.";
        m_waiting = false;
        endWait();
        done(0);
        return false;
    }
    m_wait->startExec();
    if (!m_tryAgain) {
        return false;
    }
    show();
    return true;
}

bool TokenImportDialog::askAgain(quint32 failure) const
{
    Q_UNUSED(failure)
    return false;
}

void TokenImportDialog::noteFailure(const QString& message, uint code)
{
    if (m_waiting) {
        m_failureText = message;
        m_failure = code;
    }
}

void TokenImportDialog::dones(int v)
{
    TRACE_SCOPE(Category);
    // Only the answer to this dialog's own request ends it.
    if (!m_waiting) {
        return;
    }
    m_waiting = false;
    endWait();
    if (v != 0) {
        done(1);
        return;
    }
    if (!m_failureText.isEmpty()) {
        showFailure(m_failureText, m_failure, parentWidget());
    }
    // The token may have gone while the message was up: that ended the dialog already.
    if (m_ended) {
        return;
    }
    if (askAgain(m_failure)) {
        m_tryAgain = true;
        return;
    }
    done(0);
}

void TokenImportDialog::slotsChanged(CK_ULONG slotID, int status)
{
    TRACE_SCOPE(Category);
    Q_UNUSED(status)
    if (!m_sessionRead) {
        m_earlyEvents.append(slotID);
        return;
    }
    sessionEvent(slotID);
}

void TokenImportDialog::sessionEvent(CK_SLOT_ID slotID)
{
    // Slot 0 is a slot like any other: only an unreadable session counts as the session's token gone.
    if (m_sessionSlot && *m_sessionSlot != slotID) {
        return;
    }
    m_waiting = false;
    m_tryAgain = false;
    m_ended = true;
    endWait();
    done(0);
}

void TokenImportDialog::endWait()
{
    if (m_wait != nullptr) {
        m_wait->close();
    }
}

void TokenImportDialog::showFailure(const QString& text, quint32 code, QWidget* parent)
{
    // One pass over both values: a file name that holds "%1" stays as it is.
    const QString shown =
        QStringLiteral("%1\n%2").arg(text.arg(hexCode(code)), QDir::toNativeSeparators(m_chosenPath));
    QMessageDialog::showError(shown, parent, nullptr);
}
