#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <p11-kit/pkcs11.h>

class DialogRead;
class Features;
class QPKCSManager;
class QWaitDialog;

// What the certificate and digital-ID import dialogs share: the file chooser, the log-in check and
// the worker's import request behind a wait dialog. The import runs on the worker's thread; the
// worker ends it with done(1) or done(0), after the reason for its failure, which this dialog
// shows with the name of the file, so the user knows which file was refused and why. A slot event
// for the session's token ends the dialog with 0, closing the wait dialog too; so does any event
// when the session could not be read. The session's slot is read once, off the GUI thread, when the
// dialog is made: an event asks the token nothing, so it never comes between the worker's calls on
// the session.
//
// exec() gives 1 when the worker imported, 0 on Cancel, a refused or failed log-in, a failed import
// or a slot event.
class TokenImportDialog : public QBaseDialog
{
    Q_OBJECT

public:
    ~TokenImportDialog() override;

    // Runs again after an import that asks the user to try again (askAgain()).
    int exec() override;

public slots:
    void dones(int v);
    void slotsChanged(CK_ULONG slotID, int status);

protected:
    // Neither `worker` nor `manager` is owned; both outlive the dialog.
    TokenImportDialog(Features* worker, QPKCSManager* manager, CK_SESSION_HANDLE session, QWidget* parent);

    // Asks for the file; false (nothing changed) when the user cancels.
    bool chooseFile(const QString& caption, const QString& filter);
    const QString& chosenPath() const { return m_chosenPath; }
    Features* worker() const { return m_worker; }

    // OK: hides the dialog, logs the user in when the session is not, then queues the import with
    // `request` (which invokes the worker's slot and returns whether it was queued) and waits behind
    // a wait dialog with `waitText` until the worker answers. Ends the dialog, unless the worker's
    // failure is one after which askAgain() says the user may try again: the dialog then shows
    // itself again and the call returns true.
    bool runImport(const QString& waitText, const std::function<bool()>& request);

    // Whether a failure with this code lets the user correct the dialog and try again.
    virtual bool askAgain(quint32 failure) const;

private:
    // The worker's reason for the running request's failure, when it sent one.
    void noteFailure(const QString& message, uint code);
    // What the dialog does about an event of this slot once the session's slot is known.
    void sessionEvent(CK_SLOT_ID slotID);
    void endWait();
    // An error box: the text with the code, then the chosen file on a line of its own.
    void showFailure(const QString& text, quint32 code, QWidget* parent);

    Features* m_worker;
    QPKCSManager* m_manager;
    CK_SESSION_HANDLE m_session;
    QString m_chosenPath;
    QPointer<QWaitDialog> m_wait;
    bool m_waiting = false;
    QString m_failureText;
    quint32 m_failure = 0;
    bool m_tryAgain = false;
    // Set by a slot event that ended the dialog, so that nothing after it shows the dialog again.
    bool m_ended = false;
    // The session's slot once read; none when the session could not be read.
    std::optional<CK_SLOT_ID> m_sessionSlot;
    bool m_sessionRead = false;
    // Events that came before the session's slot was known.
    QVector<CK_SLOT_ID> m_earlyEvents;
    // Last: destroyed first, so no read outlives what the dialog was given.
    std::unique_ptr<DialogRead> m_read;
};
