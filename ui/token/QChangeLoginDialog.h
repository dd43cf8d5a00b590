#pragma once

#include "ui/framework/QBaseDialog.h"
#include "ui/token/OffThreadCall.h"
#include "ui/token/PinLengthRule.h"

#include <QPixmap>
#include <QString>
#include <memory>
#include <optional>
#include <p11-kit/pkcs11.h>

class DialogRead;
class QKSUBalloonTip;
class QLabel;
class QLineEdit;
class QPKCSManager;

namespace Ui {
class QChangeLoginDialog;
}

// Carries out one credential operation on a token: changes the user PIN, the PUK or the transport
// PIN, or unlocks a blocked user PIN with the PUK. Shows the token's label, warns when earlier
// wrong entries have used up tries (both read off the GUI thread before it is shown), checks the new value's length and confirmation while the user
// types, and runs the operation once, off the GUI thread behind a wait dialog. exec() gives 1 when
// the operation succeeded; 0 after a failure (reported through messageError first), Cancel, or an
// event of the token's slot.
class QChangeLoginDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // What the dialog does; the choice of the PIN/PUK action dialog leads to one of them.
    enum ChangeLoginMode
    {
        ChangePinMode = 0,    // old PIN, new PIN
        ChangePukMode = 1,    // old PUK, new PUK
        UnlockPinMode = 2,    // PUK, new PIN
        TransportPinMode = 3, // transport PIN, new PIN
    };

    QChangeLoginDialog(QPKCSManager* manager, CK_SLOT_ID slot, int mode, QWidget* parent);
    ~QChangeLoginDialog() override;

    // Every PIN and PUK field is emptied and overwritten when the dialog ends.
    void done(int result) override;

signals:
    // The failure of the operation, in words for the user; the caller shows it.
    void messageError(QString message);

private slots:
    void on_PINEdit_textEdited(const QString& PIN);
    void on_newPINEdit_textEdited(const QString& newPIN);
    void on_confirmNewPINEdit_textEdited(const QString& confirmNewPIN);
    void focusChanged(QWidget* old, QWidget* now);
    void on_okButton_clicked();
    void slotsChanged(CK_ULONG slotID, int status);

private:
    // What the dialog shows of the token, read when it is built.
    struct TokenFacts
    {
        bool tokenRead = false;
        CK_TOKEN_INFO tokenInfo{};
        // The user PIN's tries left, from its credential object; empty when the object or its
        // counter cannot be read, with the result code that says why.
        std::optional<int> tries;
        quint32 triesResult = 0;
    };
    static TokenFacts readToken(QPKCSManager* manager, CK_SLOT_ID slot);
    static void readUserPinTries(QPKCSManager* manager, CK_SLOT_ID slot, TokenFacts* facts);
    void showToken(const TokenFacts& facts);

    // The first field holds a PUK in modes 1 and 2; the new value is a PUK in mode 1 only.
    PinLengthRule::Credential firstCredential() const;
    PinLengthRule::Credential newCredential() const;
    void applyModeTexts();
    void showWarning(CK_FLAGS tokenFlags, const std::optional<int>& tries);
    void updateOkButton();
    void showHint(QLineEdit* field, QLabel* status, const QString& hint);
    OffThreadCall::Call operation() const;
    QString waitMessage() const;
    // The refusal's message, with what the lock means when the token reports the credential of the
    // first field locked after it (`flagsAfter`: the token's flags then, when they could be read).
    QString failureText(quint32 rv, const std::optional<CK_FLAGS>& flagsAfter) const;
    QString refusalText(quint32 rv) const;
    void wipeFields();

    std::unique_ptr<Ui::QChangeLoginDialog> ui;
    QPKCSManager* m_manager;
    CK_SLOT_ID m_slot;
    int m_mode;
    // The old value's log-in costs a try: until the token tells its limits, and when it cannot,
    // nothing shorter than a PIN can be is sent.
    PinLengthRule m_pinLength = PinLengthRule::withoutTokenLimits();
    QPixmap m_correctIcon;
    QPixmap m_wrongIcon;
    QKSUBalloonTip* m_balloon = nullptr;
    // While the operation runs its own result tells what happened to the token, slot events or not.
    bool m_running = false;
    // Last: destroyed first, so no read outlives what the dialog was given.
    std::unique_ptr<DialogRead> m_read;
};
