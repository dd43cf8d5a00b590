#pragma once

#include "token/PinTimeout.h"
#include "ui/framework/QBaseDialog.h"

#include <QPixmap>
#include <QString>
#include <memory>
#include <p11-kit/pkcs11.h>

class DialogRead;
class QKSUBalloonTip;
class QPKCSManager;

namespace Ui {
class QAuthTimeOut;
}

// Shows and changes the PIN time-out of a token: the seconds, from 20 to 1800, after which the
// token forgets the user's log-in, or none at all. The value lives in the user PIN's credential
// object, read off the GUI thread before the dialog is shown. The caller passes a session on the
// token; the dialog logs the user in when needed,
// writes the value off the GUI thread behind a wait dialog, and logs the session out afterwards.
// exec() gives 1 when the value was written, else 0; 0 at once, without showing anything, when the
// current value cannot be read.
class QAuthTimeOut : public QBaseDialog
{
    Q_OBJECT

public:
    // The value of the credential object for "no time-out".
    static constexpr CK_ULONG NoTimeout = PinTimeout::NoTimeout;
    static constexpr int MinimumSeconds = 20;
    static constexpr int MaximumSeconds = 1800;

    QAuthTimeOut(QPKCSManager* manager, CK_SESSION_HANDLE session, QWidget* parent);
    ~QAuthTimeOut() override;

private slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_timeoutEdit_textEdited(const QString& text);
    void on_checkBox_stateChanged(int state);
    void slotsChanged(CK_ULONG slotID, int status);

private:
    // What the dialog reads of the session's token before it is shown.
    struct TimeoutFacts
    {
        bool sessionRead = false;
        CK_SLOT_ID slot = 0;
        CK_TOKEN_INFO tokenInfo{};
        quint32 searchResult = 0;
        CK_OBJECT_HANDLE pinObject = CK_INVALID_HANDLE;
        quint32 timeoutResult = 0;
        CK_ULONG seconds = 0;
    };
    static TimeoutFacts readTimeout(QPKCSManager* manager, CK_SESSION_HANDLE session);
    void showTimeout(const TimeoutFacts& facts);

    // The typed number; 0 when the text is not a number.
    int typedSeconds() const;
    void updateOkButton();
    // Writes the value to the PIN object and logs the session out, off the GUI thread; a failure
    // is explained in a box. True when the value was written.
    bool setTimeOutValue(CK_ULONG value);

    std::unique_ptr<Ui::QAuthTimeOut> ui;
    QPKCSManager* m_manager;
    CK_SESSION_HANDLE m_session;
    CK_SLOT_ID m_slot = 0;
    CK_OBJECT_HANDLE m_pinObject = CK_INVALID_HANDLE;
    QKSUBalloonTip* m_balloon = nullptr;
    QPixmap m_correctIcon;
    QPixmap m_wrongIcon;
    // While the value is written its own result tells what happened, slot events or not.
    bool m_writing = false;
    // Last: destroyed first, so no read outlives what the dialog was given.
    std::unique_ptr<DialogRead> m_read;
};
