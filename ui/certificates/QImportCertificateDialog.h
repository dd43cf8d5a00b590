#pragma once

#include "ui/certificates/TokenImportDialog.h"

#include <memory>

namespace Ui {
class QImportCertificateDialog;
}

// Puts one certificate file onto the token of a session: a certificate (DER or PEM, the further
// certificates of the file as its CA certificates, stored too when asked), a PKCS#7 bundle (".p7b")
// or an attribute certificate. The worker decides from the file's content and labels what it
// stores. The main window's "Import Certificate" and "Import Attribute Certificate" open it alike:
//     QImportCertificateDialog dialog(worker, manager, session, window);
//     if (ModalRunner::exec(dialog) == 1) ... the object list is read again
class QImportCertificateDialog : public TokenImportDialog
{
    Q_OBJECT

public:
    QImportCertificateDialog(Features* worker, QPKCSManager* manager, CK_SESSION_HANDLE session,
                             QWidget* parent);
    ~QImportCertificateDialog() override;

private slots:
    void on_fileButton_clicked();
    void on_okButton_clicked();
    void on_fileEdit_textEdited(const QString& text);

private:
    std::unique_ptr<Ui::QImportCertificateDialog> ui;
};
