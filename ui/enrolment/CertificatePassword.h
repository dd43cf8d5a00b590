#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <memory>

namespace Ui {
class CertificatePassword;
}

// Asks for the password that goes to the enrolment server with the certificate request. Any text
// that is not empty is accepted as typed, blanks included. exec() gives 1 on OK, 0 on Cancel or
// Escape; the caller then reads getPassword().
class CertificatePassword : public QBaseDialog
{
    Q_OBJECT

public:
    explicit CertificatePassword(QWidget* parent);
    ~CertificatePassword() override;

    QString getPassword() const;

public slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();
    void on_lineEdit_textChanged(QString pass);

private:
    std::unique_ptr<Ui::CertificatePassword> ui;
};
