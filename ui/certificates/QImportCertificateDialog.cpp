/*
 * Lets the user choose one certificate file and hands its import to the token worker through
 * TokenImportDialog. The path lives only in chosenPath(), set by chooseFile(); the file field
 * mirrors it, typing into it is undone, and OK is enabled only while a path is chosen. On OK the
 * path and the CA box are read once, and runImport() receives a lambda that calls the worker's
 * importCertificate by name through QMetaObject::invokeMethod and returns whether that call could
 * be made.
 */
#include "ui/certificates/QImportCertificateDialog.h"

#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QImportCertificateDialog.h"

namespace {

constexpr int Category = ModeBasic;

} // namespace

QImportCertificateDialog::QImportCertificateDialog(Features* worker, QPKCSManager* manager,
                                                   CK_SESSION_HANDLE session, QWidget* parent)
    : TokenImportDialog(worker, manager, session, parent), ui(std::make_unique<Ui::QImportCertificateDialog>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->fileEdit->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    showChosenPathOnly(ui->fileEdit);
    ui->fileButton->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    ui->importCACheckBox->setChecked(false);
    // OK starts enabled only if a path is already chosen.
    ui->okButton->setEnabled(!chosenPath().isEmpty());
}

QImportCertificateDialog::~QImportCertificateDialog() = default;

void QImportCertificateDialog::on_fileButton_clicked()
{
    TRACE_SCOPE(Category);
    if (!chooseFile(tr("Select a Certificate file"),
                    QStringLiteral("Certificate Files (*.pem *.cer *.crt *.p7b *.der);;All Files(*.*)"))) {
        return;
    }
    ui->fileEdit->setText(chosenPath());
    ui->okButton->setEnabled(!chosenPath().isEmpty());
}

void QImportCertificateDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString path = chosenPath();
    const bool withCAs = ui->importCACheckBox->isChecked();
    Features* worker = this->worker();
    // The lambda captures by value, so it uses the inputs of this click rather than reading the
    // widgets again.
    runImport(tr("The Certificate is being imported."), [worker, path, withCAs] {
        return QMetaObject::invokeMethod(worker, "importCertificate", Q_ARG(QString, path), Q_ARG(bool, withCAs));
    });
}

void QImportCertificateDialog::on_fileEdit_textEdited(const QString& text)
{
    Q_UNUSED(text)
    // Paths come only from the chooser.
    ui->fileEdit->setText(chosenPath());
}
