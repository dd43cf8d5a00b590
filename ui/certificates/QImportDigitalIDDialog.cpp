/*
 * Lets the user choose a PKCS#12 file, give an optional label and a password, and hands the import
 * to the token worker through TokenImportDialog. updateButtonsState() decides whether OK is
 * enabled, and every change of the path, the label box or the label text calls it. On OK the
 * inputs are read and the password field is emptied. runImport() then gets a lambda that calls the
 * worker's importDigitalID by name and wipes the local password copy. askAgain() tells the base
 * which failure allows another try.
 */
#include "ui/certificates/QImportDigitalIDDialog.h"

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QImportDigitalIDDialog.h"

namespace {

constexpr int Category = ModeBasic;

} // namespace

QImportDigitalIDDialog::QImportDigitalIDDialog(Features* worker, QPKCSManager* manager, CK_SESSION_HANDLE session,
                                               QWidget* parent)
    : TokenImportDialog(worker, manager, session, parent), ui(std::make_unique<Ui::QImportDigitalIDDialog>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->fileEdit->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    showChosenPathOnly(ui->fileEdit);
    ui->fileButton->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    ui->importCACheckBox->setChecked(false);
    ui->customLabelEdit->show();
    updateButtonsState();
    // Makes the label field match the box's starting state: unticked empties and disables it.
    on_customLabelCheckBox_clicked();
}

QImportDigitalIDDialog::~QImportDigitalIDDialog() = default;

void QImportDigitalIDDialog::updateButtonsState()
{
    // With the box ticked, a label of only blanks counts as none: "  " trims to empty, so OK stays
    // disabled.
    const bool labelGiven =
        !ui->customLabelCheckBox->isChecked() || !ui->customLabelEdit->text().trimmed().isEmpty();
    ui->okButton->setEnabled(!chosenPath().isEmpty() && labelGiven);
}

void QImportDigitalIDDialog::on_customLabelCheckBox_clicked()
{
    if (!ui->customLabelCheckBox->isChecked()) {
        ui->customLabelEdit->clear();
        ui->customLabelEdit->setEnabled(false);
    } else {
        ui->customLabelEdit->setEnabled(true);
    }
    updateButtonsState();
}

void QImportDigitalIDDialog::on_customLabelEdit_textEdited(const QString& customLabel)
{
    Q_UNUSED(customLabel)
    updateButtonsState();
}

void QImportDigitalIDDialog::on_fileButton_clicked()
{
    TRACE_SCOPE(Category);
    if (!chooseFile(tr("Select a Digital ID file"), QStringLiteral("Digital ID Files (*.pfx *.p12);;All Files(*.*)"))) {
        return;
    }
    ui->fileEdit->setText(chosenPath());
    updateButtonsState();
}

void QImportDigitalIDDialog::on_fileEdit_textEdited(const QString& arg1)
{
    Q_UNUSED(arg1)
    // Paths come only from the chooser.
    ui->fileEdit->setText(chosenPath());
}

void QImportDigitalIDDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString path = chosenPath();
    // The label goes as typed, blanks and all; the box decides only whether one is given.
    const QString label = ui->customLabelEdit->text();
    const bool withCAs = ui->importCACheckBox->isChecked();
    // The password is read into a local copy and the field is emptied at once, before the import
    // runs.
    QString password = ui->passwordEdit->text();
    ui->passwordEdit->clear();
    Features* worker = this->worker();
    const bool again = runImport(tr("The Digital ID is being imported."), [&] {
        const bool queued =
            QMetaObject::invokeMethod(worker, "importDigitalID", Q_ARG(QString, path), Q_ARG(QString, label),
                                      Q_ARG(QString, password), Q_ARG(bool, withCAs));
        // The queued call holds its own copy, which the worker wipes; this one goes now.
        password.fill(QLatin1Char('\0'));
        password.clear();
        return queued;
    });
    // The local copy is wiped again after runImport(), whether or not the lambda reached its own
    // wipe.
    password.fill(QLatin1Char('\0'));
    password.clear();
    if (again) {
        ui->passwordEdit->setFocus(Qt::OtherFocusReason);
    }
}

bool QImportDigitalIDDialog::askAgain(quint32 failure) const
{
    // Only a wrong password lets the base ask for another try; any other failure code does not.
    return failure == WrongPassword;
}
