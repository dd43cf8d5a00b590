#include "enrolment/flows/TokenFlow.h"

#include "crypto/CertificateChain.h"
#include "enrolment/SoapClientBase.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "token/QPKCSManager.h"
#include "ui/ModalRunner.h"
#include "ui/QMessageDialog.h"
#include "ui/token/QLoginDialog.h"
#include "ui/token/QSelectTokenDialog.h"

#include <QWidget>

namespace {

constexpr int Category = ModeBasic;

} // namespace

TokenFlow::TokenFlow(QPKCSManager* manager, Features* worker, QObject* parent)
    : QObject(parent), m_manager(manager), m_worker(worker)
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
    // as long as the token layer is there to close them.
    closeSessions();
}

QWidget* TokenFlow::window() const
{
    return qobject_cast<QWidget*>(parent());
}

bool TokenFlow::openSession(CK_SESSION_HANDLE* session)
{
    *session = 0;
    if (!m_manager || m_manager->openSession(m_slot, session) != CKR_OK) {
        *session = 0;
        return false;
    }
    m_sessions.append(*session);
    return true;
}

void TokenFlow::adoptSession(CK_SESSION_HANDLE session)
{
    if (session != 0) {
        m_sessions.append(session);
    }
}

void TokenFlow::showWait(int kind)
{
    emit sig_newWaitDialog(kind);
    emit sig_startShow();
}

void TokenFlow::closeSessions()
{
    if (m_manager) {
        for (const CK_SESSION_HANDLE session : m_sessions) {
            m_manager->closeSession(session);
        }
    }
    m_sessions.clear();
}

void TokenFlow::finish(const QString& error)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    // The wait dialog goes first, so the message does not stand beside a spinner that waits for
    // nothing.
    emit closeThis();
    if (!error.isEmpty()) {
        QMessageDialog::showError(error, window(), nullptr);
    }
    closeSessions();
    ended();
}

void TokenFlow::ended()
{
    deleteLater();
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
    m_worker->setSession(session);
    tokenChosen();
}

TokenFlow::LogIn TokenFlow::logIn()
{
    TRACE_SCOPE(Category);
    if (!openSession(&m_session)) {
        return LogIn::NoSession;
    }
    CK_SESSION_INFO info{};
    if (m_manager->getSessionInfo(m_session, &info) != CKR_OK) {
        return LogIn::NoSessionInfo;
    }
    if (m_manager->loggedIn(m_session, CKU_USER) == 0) {
        LOG_DEBUG << "The user is already authenticated.";
        return LogIn::Done;
    }
    QLoginDialog login(m_manager, m_session, window());
    return ModalRunner::exec(login) == 1 ? LogIn::Done : LogIn::Cancelled;
}

void TokenFlow::doTokenLogin(CK_SESSION_HANDLE /*hSession*/)
{
    TRACE_SCOPE(Category);
    switch (logIn()) {
    case LogIn::NoSession:
        finish(tr("Unable to contact token."));
        return;
    case LogIn::NoSessionInfo:
        finish(tr("Session failed."));
        return;
    case LogIn::Cancelled:
        emit showTokensWidget();
        finish();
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
    finish();
}
