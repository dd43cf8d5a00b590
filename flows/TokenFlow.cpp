#include "flows/TokenFlow.h"

#include "crypto/CertificateChain.h"
#include "enrolment/SoapClientBase.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "token/QPKCSManager.h"
#include "token/ThreadHandover.h"
#include "ui/framework/ModalRunner.h"
#include "ui/token/QLoginDialog.h"
#include "ui/token/QSelectTokenDialog.h"

#include <utility>

namespace {

constexpr int Category = ModeBasic;

// The close of these sessions, for a thread of its own.
std::function<int()> closeEach(QPKCSManager* manager, QList<CK_SESSION_HANDLE> sessions)
{
    return [manager, sessions = std::move(sessions)] {
        for (const CK_SESSION_HANDLE session : sessions) {
            manager->closeSession(session);
        }
        return 0;
    };
}

} // namespace

TokenFlow::TokenFlow(QPKCSManager* manager, Features* worker, QObject* parent)
    : EnrolmentFlow(worker, parent), m_manager(manager)
{
    qRegisterMetaType<CK_SESSION_HANDLE>("CK_SESSION_HANDLE");
    qRegisterMetaType<CK_TOKEN_INFO>("CK_TOKEN_INFO");
    qRegisterMetaType<CertificateChain>("CertificateChain");
    // Queued: the worker lives on its own thread.
    connect(m_worker, &Features::closeThatWindow, this, &TokenFlow::closeThisWindow);
    connect(m_worker, &Features::changeMessageDialog, this, &TokenFlow::changeMessageWithoutAppend);
}

TokenFlow::~TokenFlow()
{
    // The clients are children and go after this body: nothing they still say may reach the flow.
    for (SoapClientBase* client : findChildren<SoapClientBase*>()) {
        disconnect(client, nullptr, this, nullptr);
    }
    // A flow taken down without its end (its window closed mid-flow) still closes its sessions,
    // as long as the token layer is there to close them. No event loop while the flow goes, and no
    // wait: the close runs on a thread of its own, after whatever of the flow still reads or signs
    // on them (a close waits for the session's lock).
    QPKCSManager* manager = m_manager;
    if (manager == nullptr || m_sessions.isEmpty()) {
        return;
    }
    ThreadHandover::run([close = closeEach(manager, m_sessions)] { close(); });
}

bool TokenFlow::openSession(CK_SESSION_HANDLE* session)
{
    *session = 0;
    const CK_SESSION_HANDLE opened = callModule<CK_SESSION_HANDLE>(
        [slot = m_slot](QPKCSManager& manager) {
            CK_SESSION_HANDLE handle = 0;
            return manager.openSession(slot, &handle) == CKR_OK ? handle : 0;
        },
        0);
    if (opened == 0) {
        return false;
    }
    // Kept even when the flow ended meanwhile: whatever closes the others closes it too.
    m_sessions.append(opened);
    if (hasEnded()) {
        return false;
    }
    *session = opened;
    return true;
}

void TokenFlow::adoptSession(CK_SESSION_HANDLE session)
{
    if (session != 0) {
        m_sessions.append(session);
    }
}

bool TokenFlow::tokenPresent()
{
    return callModule<bool>(
        [slot = m_slot](QPKCSManager& manager) {
            CK_SLOT_INFO info{};
            return manager.getSlotInfo(slot, &info) != CKR_OK || (info.flags & CKF_TOKEN_PRESENT) != 0;
        },
        true);
}

void TokenFlow::finishForToken(const QString& error)
{
    if (hasEnded()) {
        return;
    }
    const bool present = tokenPresent();
    if (hasEnded()) {
        return;
    }
    finish(present ? error : Features::tokenRemovedText());
}

void TokenFlow::showWait(int kind)
{
    emit sig_newWaitDialog(kind);
    emit sig_startShow();
}

void TokenFlow::release(std::function<void()> then)
{
    QPKCSManager* manager = m_manager;
    if (manager == nullptr || m_sessions.isEmpty()) {
        then();
        return;
    }
    // No event loop of the flow's own here: the dialog the end came from may still be on the stack.
    m_closing.start<int>(closeEach(manager, std::exchange(m_sessions, {})),
                         [then = std::move(then)](int) { then(); });
}

void TokenFlow::updateTokens()
{
    TRACE_SCOPE(Category);
    QSelectTokenDialog chooser(m_manager, true, false, window());
    // With no token the chooser ends itself and exec() gives 0 at once.
    if (chooser.nReadyTokens() != 1 && ModalRunner::exec(chooser) != 1) {
        LOG_INFO << "User canceled operation to select token.";
        finish();
        return;
    }
    LOG_INFO << "User confirmed operation.";
    m_slot = chooser.getSelectedSlotID();
    m_worker->setSlotID(m_slot);
    // A blank token has no session to give before it is initialised: the worker then gets none, and
    // each later step opens, and checks, a session of its own.
    CK_SESSION_HANDLE session = 0;
    openSession(&session);
    if (hasEnded()) {
        return;
    }
    m_worker->setSession(session);
    tokenChosen();
}

TokenFlow::LogIn TokenFlow::logIn()
{
    TRACE_SCOPE(Category);
    if (!openSession(&m_session)) {
        return hasEnded() ? LogIn::Ended : LogIn::NoSession;
    }
    struct State
    {
        quint32 info = CKR_GENERAL_ERROR;
        quint32 loggedIn = 1;
    };
    const State state = callModule<State>(
        [session = m_session](QPKCSManager& manager) {
            State read;
            CK_SESSION_INFO info{};
            read.info = manager.getSessionInfo(session, &info);
            if (read.info == CKR_OK) {
                read.loggedIn = manager.loggedIn(session, CKU_USER);
            }
            return read;
        },
        State{});
    if (hasEnded()) {
        return LogIn::Ended;
    }
    if (state.info != CKR_OK) {
        return LogIn::NoSessionInfo;
    }
    if (state.loggedIn == 0) {
        LOG_DEBUG << "The user is already authenticated.";
        return LogIn::Done;
    }
    QLoginDialog login(m_manager, m_session, window());
    return ModalRunner::exec(login) == 1 ? LogIn::Done : LogIn::Cancelled;
}

void TokenFlow::doTokenLogin(CK_SESSION_HANDLE /*hSession*/)
{
    TRACE_SCOPE(Category);
    if (hasEnded()) {
        return;
    }
    switch (logIn()) {
    case LogIn::NoSession:
        finishForToken(tr("Unable to contact token."));
        return;
    case LogIn::NoSessionInfo:
        finishForToken(tr("Session failed."));
        return;
    case LogIn::Cancelled:
        // The log-in dialog also ends itself when its token is taken out.
        emit showTokensWidget();
        finishForToken(QString());
        return;
    case LogIn::Ended:
        return;
    case LogIn::Done:
        loggedIn();
        return;
    }
}

void TokenFlow::changeMessage(QString text)
{
    emit sig_changeMessage(text);
}

void TokenFlow::changeMessageWithoutAppend(QString text)
{
    emit sig_changeMessageWithoutAppend(text);
}

void TokenFlow::startShow()
{
    emit sig_startShow();
}

void TokenFlow::startExec()
{
    emit sig_startExec();
}

void TokenFlow::closeThisWindow()
{
    TRACE_SCOPE(Category);
    finishAfterWorker();
}
