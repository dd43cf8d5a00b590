#pragma once

#include "ui/framework/QBaseDialog.h"
#include "ui/token/PinLengthRule.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class Features;
class QKSUBalloonTip;
class QLabel;
class QLineEdit;
class QShortcut;
class QWaitDialog;

namespace Ui {
class QInitTokenDialog;
}

// The wizard with which the user initialises a token (new label, PUK and PIN, then optionally CA
// certificates to store on it) or wipes one, proven with its current PUK. It does no token work
// itself: it drives the worker, whose slot and operation kind the caller set before (setSlotID,
// setType with the kind). Escape does nothing; Cancel ends it at once.
// exec() gives 1 when the worker reports success, else 0 (failure, Cancel, or a slot event of the
// token, which the worker reports). The worker's failure messages go to the main window.
class QInitTokenDialog : public QBaseDialog
{
    Q_OBJECT

public:
    enum Kind
    {
        Initialize = 0,
        Wipe = 1,
        Recycle = 2,
    };

    // `pukOnly`: only the PUK and PIN page, for a token that enrolment finds uninitialised; the label
    // the worker proposes is shown there too, so the user can give one when none is proposed.
    QInitTokenDialog(int kind, Features* worker, bool pukOnly, QWidget* parent);
    ~QInitTokenDialog() override;

public slots:
    void on_PUKEdit_textEdited(const QString& PUK);
    void on_confirmPUKEdit_textEdited(const QString& confirmPUK);
    void on_newPINEdit_textEdited(const QString& newPIN);
    void on_confirmNewPINEdit_textEdited(const QString& confirmNewPIN);
    void on_labelEdit_textEdited(const QString& label);
    void on_nextButton_clicked();
    void on_previousButton_clicked();
    void on_fileButton_clicked();
    void on_okButton_clicked();
    void tokenInfoPinValues(int min, int max);
    void focusChanged(QWidget* old, QWidget* now);
    void on_fileEdit_textEdited(const QString& text);
    // Removes the selected CA file from the list and from what the worker will store.
    void onDelete();
    void dones(int v);
    // The run under way was refused for a wrong PUK that the token still takes: the PUK is asked for
    // again, under the token's warning as it is now.
    void pukRefused(const QString& warning);
    void setModel(QString msg);
    void setTextInLabelToken(QString label);

    void done(int result) override;

protected:
    // Keys that reach the dialog itself do nothing: neither Escape nor Enter ends the wizard.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The PUK or the PIN: its field, its confirmation and what their checks say.
    struct SecretRow
    {
        QLineEdit* edit;
        QLabel* status;
        QLineEdit* confirm;
        QLabel* confirmStatus;
        PinLengthRule::Credential credential;
    };
    SecretRow pukRow() const;
    SecretRow pinRow() const;

    void checkLabel(const QString& label);
    // `showsConfirmation`: the confirmation's picture follows the secret's check too.
    void checkSecret(const QString& secret, const SecretRow& row, bool showsConfirmation);
    void checkConfirmation(const QString& confirmation, const SecretRow& row);
    QString labelErrors(const QString& label) const;
    // Shows the error beside the edit, or the "correct" picture when there is none.
    void showCheck(const QString& errors, QLineEdit* edit, QLabel* status);
    void applyOkRule();
    void updatePage();
    void showLabelWithPins();
    // The hidden wait dialog of the next run, which the worker's progress texts reach.
    void makeWaitDialog();
    void forgetSecrets();
    // After a wipe the token refused for its PUK: back to the PUK, which is emptied, with the rest
    // as it was typed.
    void askForPukAgain();

    std::unique_ptr<Ui::QInitTokenDialog> ui;
    Features* m_worker;
    int m_kind;
    bool m_pukOnly;
    // Until the worker sends the token's own limits.
    PinLengthRule m_lengths{4, 15};
    QPixmap m_correctIcon;
    QPixmap m_wrongIcon;
    QKSUBalloonTip* m_balloon = nullptr;
    // Closes itself, and is then gone, when the worker's run ends.
    QPointer<QWaitDialog> m_waitDialog;
    QString m_waitText;
    QString m_caFolder;
    QStringList m_caFiles;
    QShortcut* m_deleteShortcut = nullptr;
    QMetaObject::Connection m_focusConnection;
    bool m_started = false;
    // The run under way was refused for a PUK that may be typed again.
    bool m_askAgain = false;
    // The warning of a token whose PUK was never entered wrongly.
    QString m_openingWarning;
};
