#pragma once

#include "ui/framework/QBaseDialog.h"
#include "ui/token/PinLengthRule.h"

#include <QPixmap>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>
#include <p11-kit/pkcs11.h>

class DialogRead;
class QKSUBalloonTip;
class QPKCSManager;

namespace Ui {
class QLoginDialog;
}

// Logs the user in on a session the caller opened and keeps: shows the token's label, warns when
// earlier wrong entries have used up tries, checks the PIN's length while the user types, explains
// each refused log-in and lets the user try again while the token has tries left. The token is
// read off the GUI thread before the dialog is shown; the log-in, with the read after a refused
// one, runs off the GUI thread behind a wait dialog.
// exec() gives 1 when the session is logged in, else 0.
class QLoginDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // exec() gives 0 at once, without showing anything, when the token has no user PIN to log in
    // with.
    QLoginDialog(QPKCSManager* manager, CK_SESSION_HANDLE session, QWidget* parent);
    ~QLoginDialog() override;

    // What the caller asks after a dialog that did not log in, to decide whether the token is
    // still usable. Both read the token flags of the last reading; unreadable flags mean neither
    // locked nor working.
    bool isTokenLocked() const;
    bool isTokenWorking() const;

    // The warning about the user PIN's tries left, as the token's flags and the credential object's
    // counter tell them; empty when the token asks for none.
    static QString triesWarning(CK_FLAGS tokenFlags, int tries);

    // However the dialog ends, the PIN it was given is gone from its field.
    void done(int result) override;

private slots:
    void on_PINEdit_textEdited(const QString& PIN);
    void on_okButton_clicked();
    void slotsChanged(CK_ULONG slotID, int status);
    void on_cancelButton_clicked();

private:
    // What the dialog shows of the session's token.
    struct TokenFacts
    {
        bool sessionRead = false;
        CK_SLOT_ID slot = 0;
        bool tokenRead = false;
        CK_TOKEN_INFO tokenInfo{};
        // The search for the user PIN's credential object and whether it found one.
        CK_RV searchResult = CKR_OK;
        bool pinFound = false;
        CK_RV triesResult = CKR_OK;
        int tries = 0;
    };
    // What a refused log-in leaves to read: the token flags, and the token for another try.
    struct AfterRefusal
    {
        CK_FLAGS flags = 0;
        bool flagsRead = false;
        TokenFacts facts;
    };
    // Token input and output, off the GUI thread.
    static TokenFacts readToken(QPKCSManager* manager, CK_SESSION_HANDLE session);
    // Empties the PIN and hides the warning, for the first try and each one after.
    void resetForm();
    void showToken(const TokenFacts& facts);
    void showTriesWarning();
    void updateOkButton();
    // The refusal's message, with what a locked PIN means when the token reports it locked.
    QString failureText(CK_RV rv) const;
    QString refusalText(CK_RV rv) const;
    bool flagsRead() const;
    // Ends a failed log-in: another try, or the end of the dialog when none is left.
    void afterFailedLogin(CK_RV rv, const TokenFacts& facts);
    // Whether a slot event that came during the refused log-in ends the dialog, by the session's
    // state read after the refusal.
    bool endedByEventDuringLogIn(const TokenFacts& facts) const;

    std::unique_ptr<Ui::QLoginDialog> ui;
    QPKCSManager* m_manager;
    CK_SESSION_HANDLE m_session;
    CK_SLOT_ID m_slot = 0;
    // Until a token says otherwise any length is allowed: a dialog on a session that cannot be
    // read still lets the user try.
    PinLengthRule m_pinLength;
    CK_FLAGS m_tokenFlags;
    // Empty while the token has not told how many tries are left.
    std::optional<int> m_tries;
    QPixmap m_correctIcon;
    QPixmap m_wrongIcon;
    QKSUBalloonTip* m_balloon = nullptr;
    // While the log-in runs its own result tells what happened, slot events or not.
    bool m_loggingIn = false;
    // The slots of the events that came while the log-in ran.
    QVector<CK_SLOT_ID> m_eventsDuringLogIn;
    // Last: destroyed first, so no read outlives what the dialog was given.
    std::unique_ptr<DialogRead> m_read;
};
