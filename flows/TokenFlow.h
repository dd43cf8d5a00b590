#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <p11-kit/pkcs11.h>

#include "flows/EnrolmentFlow.h"
#include "token/TokenCall.h"

class Features;
class QPKCSManager;

// What the server-driven flows that work on a token share: the choice of the token, the PIN
// log-in and the signals through which they drive the main window's wait dialog. A flow drives the
// visit's worker by queued invocations and goes on when the worker or a network client answers.
//
// A flow ends once (EnrolmentFlow); the sessions it opened are closed before it goes. Its network
// clients are children and go with it.
//
// On a real card every module call is card input and output: the flow makes none on the GUI thread.
// Its own calls run on a thread of their own while the window's wait dialog shows (callModule), and
// the dialogs it runs read the token the same way.
class TokenFlow : public EnrolmentFlow
{
    Q_OBJECT

public:
    ~TokenFlow() override;

signals:
    // Status texts of the flow.
    void updateMainStatus(QString text);
    // The flow ended where the user is best back on the token page.
    void showTokensWidget();
    void sig_changeMessageWithoutAppend(QString text);
    void sig_changeMessage(QString text);
    void sig_startShow();
    void sig_startExec();
    // Closes the window's wait dialog and makes a new one with the text of the kind.
    void sig_newWaitDialog(int kind);

public slots:
    // Lets the user choose the token (blank ones too; the only one is taken without asking) and
    // opens a session on it for the worker where the token gives one; ends when the choice is
    // cancelled or there is no token.
    void updateTokens();
    void changeMessage(QString text);
    void changeMessageWithoutAppend(QString text);
    void startShow();
    void startExec();
    // The worker's end: after its success, or after the failure it showed through the window.
    void closeThisWindow();
    // Logs the user in on a session of the flow's own on the chosen token unless the token is
    // logged in already (the argument is not used); a cancelled or failed log-in ends the flow.
    void doTokenLogin(CK_SESSION_HANDLE hSession);

protected:
    // Neither is owned; both outlive the flow.
    TokenFlow(QPKCSManager* manager, Features* worker, QObject* parent);

    // What follows the choice of the token (the session is set on the worker).
    virtual void tokenChosen() = 0;
    // What follows the log-in.
    virtual void loggedIn() = 0;
    // The flow's sessions are closed on a thread of their own before it goes.
    void release(std::function<void()> then) override;

    // Replaces the window's wait dialog by one with the text of the kind, and shows it.
    void showWait(int kind);

    enum class LogIn
    {
        Done,
        NoSession,
        NoSessionInfo,
        Cancelled,
        // The flow ended while the token was asked (its worker's end came meanwhile).
        Ended,
    };
    // Opens a session of the flow's own on the chosen slot into m_session and logs the user in on
    // it unless the token is logged in already.
    LogIn logIn();
    // False when the chosen slot's token is known to have gone (asked on a thread of its own).
    bool tokenPresent();
    // Ends the flow with `error`, or with the message that the token was removed when it has gone:
    // the user learns the cause, not the call that noticed it.
    void finishForToken(const QString& error);
    // Keeps a session opened elsewhere on the chosen slot to be closed when the flow ends.
    void adoptSession(CK_SESSION_HANDLE session);
    // Opens a session on the chosen slot that the flow closes when it ends; false when the module
    // refuses or the flow ended meanwhile.
    bool openSession(CK_SESSION_HANDLE* session);
    // Runs `call` with the token manager on a thread of its own while the window's wait dialog
    // shows, and returns its result; `whenGone` when the token layer is gone. Meanwhile the GUI
    // thread goes on handling events other than user input, so the flow may have ended by the time
    // this returns (hasEnded()). The call must own what it uses: copies of handles, never members.
    template <typename Result>
    Result callModule(std::function<Result(QPKCSManager&)> call, Result whenGone)
    {
        QPKCSManager* manager = m_manager;
        if (manager == nullptr) {
            return whenGone;
        }
        emit sig_startShow();
        return TokenCall::runAndWait<Result>([manager, call = std::move(call)] { return call(*manager); });
    }

    QPointer<QPKCSManager> m_manager;
    CK_SLOT_ID m_slot = 0;
    // The session of the latest log-in; 0 before the first.
    CK_SESSION_HANDLE m_session = 0;

private:
    QList<CK_SESSION_HANDLE> m_sessions;
    // Handed over when the flow goes, its end dropped: the sessions are closed all the same.
    TokenCall m_closing;
};
