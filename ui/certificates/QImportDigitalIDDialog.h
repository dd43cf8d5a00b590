#pragma once

#include "ui/certificates/TokenImportDialog.h"

#include <memory>

namespace Ui {
class QImportDigitalIDDialog;
}

// Puts a digital ID from a PKCS#12 file (its private key, its certificate and, when asked, its CA
// certificates) onto the token of a session, under the label the user gives or, without one, the
// label the token layer makes. A wrong password asks again; the password field is emptied as soon
// as the password is on its way to the worker. The main window's "Import Digital ID" opens it:
//     QImportDigitalIDDialog dialog(worker, manager, session, window);
//     const int result = ModalRunner::exec(dialog);   // 1: imported
class QImportDigitalIDDialog : public TokenImportDialog
{
    Q_OBJECT

public:
    QImportDigitalIDDialog(Features* worker, QPKCSManager* manager, CK_SESSION_HANDLE session, QWidget* parent);
    ~QImportDigitalIDDialog() override;

private slots:
    void on_fileButton_clicked();
    void on_okButton_clicked();
    void on_customLabelCheckBox_clicked();
    void on_customLabelEdit_textEdited(const QString& customLabel);
    void on_fileEdit_textEdited(const QString& arg1);

private:
    bool askAgain(quint32 failure) const override;
    void updateButtonsState();

    std::unique_ptr<Ui::QImportDigitalIDDialog> ui;
};
