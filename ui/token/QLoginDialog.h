#pragma once

#include "ui/QBaseDialog.h"
#include "ui/token/PinLengthRule.h"

#include <QPixmap>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>
#include <p11-kit/pkcs11.h>

class QKSUBalloonTip;
class QPKCSManager;

namespace Ui {
class QLoginDialog;
}

// Logs the user in on a session the caller opened and keeps: shows the token's label, warns when
// earlier wrong entries have used up tries, checks the PIN's length while the user types, explains
// each refused log-in and lets the user try again while the token has tries left.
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
    void initialize();
    void on_cancelButton_clicked();

private:
    // Limits, label and flags of the session's token; false when nothing more can be prepared.
    bool readToken(QString* label);
    // The user PIN's credential objects of the session's token, with the search's result code.
    CK_RV findUserPin(QVector<CK_OBJECT_HANDLE>* found);
    void showTriesWarning();
    void updateOkButton();
    QString failureText(CK_RV rv) const;
    void readTokenFlags();
    bool flagsRead() const;
    // Ends a failed log-in: another try, or the end of the dialog when none is left.
    void afterFailedLogin(CK_RV rv);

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
};
