/*
 * A password dialog with one line edit. OK is enabled only while that field holds text. The
 * destructor wipes the field, so the caller must read getPassword() before the dialog is
 * destroyed.
 */
#include "ui/enrolment/CertificatePassword.h"

#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/token/SecretField.h"
#include "ui_CertificatePassword.h"

namespace {

constexpr int Category = ModeBasic;

} // namespace

CertificatePassword::CertificatePassword(QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::CertificatePassword>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->okButton->setEnabled(false);
    ui->lineEdit->setFocus(Qt::OtherFocusReason);
    // Replaces the setting just above with one taken from the field's initial text. A form that
    // fills the field in advance thus starts with OK enabled.
    ui->okButton->setEnabled(!ui->lineEdit->text().isEmpty());
    LOG_INFO << "'CertificatePassword' dialog is open.";
}

CertificatePassword::~CertificatePassword()
{
    // The caller holds what it read of the password; what the field holds goes now.
    SecretField::wipe(ui->lineEdit);
    LOG_DEBUG << "~CertificatePassword()";
}

QString CertificatePassword::getPassword() const
{
    return ui->lineEdit->text();
}

void CertificatePassword::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Button 'Ok' was pressed.";
    done(1);
}

void CertificatePassword::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Button 'Cancel' was pressed.";
    done(0);
}

void CertificatePassword::on_lineEdit_textChanged(QString pass)
{
    // textChanged fires on changes made by code as well as by typing, so OK always follows what
    // the field holds.
    ui->okButton->setEnabled(!pass.isEmpty());
}
