#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QPointer>
#include <memory>
#include <p11-kit/pkcs11.h>

class DialogRead;
class Features;
class QPKCSManager;
class QWaitDialog;

namespace Ui {
class QEditLabelDialog;
}

// Changes the label of one token object. Shows the current label, read off the GUI thread before
// the dialog is shown; the new one is written by the worker, behind a wait dialog. exec() gives 1 when the worker wrote the label; 0 when the write
// failed, after Cancel, or after an event of the object's token.
class QEditLabelDialog : public QBaseDialog
{
    Q_OBJECT

public:
    // The session is the caller's, logged in where the object needs it.
    QEditLabelDialog(Features* worker, QPKCSManager* manager, CK_SESSION_HANDLE session,
                     CK_OBJECT_HANDLE object, QWidget* parent);
    ~QEditLabelDialog() override;

private slots:
    void on_okButton_clicked();
    void slotsChanged(CK_ULONG slotID, int status);
    void dones(int v);

private:
    std::unique_ptr<Ui::QEditLabelDialog> ui;
    QPKCSManager* m_manager;
    Features* m_worker;
    CK_SESSION_HANDLE m_session;
    CK_OBJECT_HANDLE m_object;
    // Only while this dialog's write runs: the worker's end signal of any other request is not ours.
    QPointer<QWaitDialog> m_waitDialog;
    // Last: destroyed first, so no read outlives what the dialog was given.
    std::unique_ptr<DialogRead> m_read;
};
