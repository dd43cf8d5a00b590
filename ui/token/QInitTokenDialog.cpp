#include "ui/token/QInitTokenDialog.h"

#include "crypto/QCertificate.h"
#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/token/SecretField.h"
#include "ui_QInitTokenDialog.h"
#include "ui/framework/ThemePicture.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QShortcut>

namespace {

constexpr int Category = ModeBasic;

// The token's label field holds 32 bytes.
constexpr CK_ULONG MaxLabelBytes = 32;

} // namespace

QInitTokenDialog::QInitTokenDialog(int kind, Features* worker, bool pukOnly, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QInitTokenDialog>()), m_worker(worker), m_kind(kind),
      m_pukOnly(pukOnly)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    // Made first: the page update hides it.
    m_balloon = new QKSUBalloonTip(this);
    m_balloon->configureForInputChecks();
    if (m_pukOnly) {
        ui->previousButton->hide();
        ui->nextButton->hide();
        ui->dialogAlarmFrame->hide();
        ui->progressLabel->hide();
        showLabelWithPins();
        ui->stackedWidget->setCurrentIndex(1);
    } else {
        ui->stackedWidget->setCurrentIndex(0);
        updatePage();
        applyOkRule();
        if (ui->labelEdit->text().isEmpty()) {
            ui->nextButton->setEnabled(false);
        }
    }
    ui->profilesComboBox->setEnabled(false);
    showChosenPathOnly(ui->fileEdit);

    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    m_correctIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_correct.png"));
    m_wrongIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_wrong.png"));
    for (QLabel* status : {ui->labelStatus, ui->PUKStatus, ui->confirmPUKStatus, ui->newPINStatus,
                           ui->confirmNewPINStatus}) {
        status->setPixmap(m_wrongIcon);
    }
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &QInitTokenDialog::focusChanged);

    QString waitText;
    if (m_kind == Wipe) {
        ui->confirmLabel->hide();
        ui->confirmPUKEdit->hide();
        ui->confirmPUKStatus->hide();
        ui->titleLabel->setText(tr("Wipe Token"));
        ui->warningLabel->setText(ui->warningLabel->text() +
                                  tr(" Wiping a Token will delete all existing data stored on it."));
        waitText = tr("%1 wiped!\n%2");
    } else if (m_kind == Recycle) {
        ui->titleLabel->setText(tr("Recycle Token"));
        ui->warningLabel->setText(ui->warningLabel->text() +
                                  tr(" Recycling a Token will delete all existing data stored on it."));
        waitText = tr("%1 recycled!\n%2");
    } else {
        waitText = tr("%1 initialized!\n%2");
    }
    m_openingWarning = ui->warningLabel->text();

    m_deleteShortcut = new QShortcut(QKeySequence(QStringLiteral("Del")), this);
    m_waitText = waitText.arg(tr("Your token is being"), tr("This operation may take up to 90 seconds to complete."));
    makeWaitDialog();

    connect(m_deleteShortcut, &QShortcut::activated, this, &QInitTokenDialog::onDelete);
    connect(m_worker, &Features::tokenInfoPinValues, this, &QInitTokenDialog::tokenInfoPinValues);
    connect(m_worker, &Features::tokenLabel, this, &QInitTokenDialog::setTextInLabelToken);
    connect(m_worker, &Features::tokenModel, ui->tokenModelEdit, &QLineEdit::setText);
    connect(m_worker, &Features::dialogAlarmeFrame, ui->dialogAlarmFrame, &QWidget::setVisible);
    connect(m_worker, &Features::messageErrorPIN, ui->warningLabel, &QLabel::setText);
    connect(m_worker, &Features::done, this, &QInitTokenDialog::dones);
    // The main window shows the worker's failures; the wizard only needs to know whether it may ask
    // for the PUK again.
    connect(m_worker, &Features::pukRefused, this, &QInitTokenDialog::pukRefused);
    if (m_kind == Wipe) {
        // The confirmation field is hidden: Return goes on to the PIN.
        connect(ui->PUKEdit, &QLineEdit::returnPressed, ui->newPINEdit, qOverload<>(&QWidget::setFocus));
    } else {
        connect(ui->PUKEdit, &QLineEdit::returnPressed, ui->confirmPUKEdit, qOverload<>(&QWidget::setFocus));
    }
    connect(ui->labelEdit, &QLineEdit::returnPressed, ui->nextButton, &QPushButton::click);
    connect(ui->confirmPUKEdit, &QLineEdit::returnPressed, ui->newPINEdit, qOverload<>(&QWidget::setFocus));
    connect(ui->newPINEdit, &QLineEdit::returnPressed, ui->confirmNewPINEdit, qOverload<>(&QWidget::setFocus));
    connect(ui->confirmNewPINEdit, &QLineEdit::returnPressed, ui->nextButton, &QPushButton::click);

    ui->labelEdit->setFocus(Qt::OtherFocusReason);
    QMetaObject::invokeMethod(m_worker, "getValuesToken", Qt::AutoConnection);
}

QInitTokenDialog::~QInitTokenDialog()
{
    // Hiding the dialog, which the base class does after the form is gone, moves the focus.
    disconnect(m_focusConnection);
    forgetSecrets();
}

void QInitTokenDialog::makeWaitDialog()
{
    m_waitDialog = QWaitDialog::create(m_waitText, this, 1.0);
    connect(m_worker, &Features::setMessage, m_waitDialog.data(), &QWaitDialog::setMessage);
}

void QInitTokenDialog::showLabelWithPins()
{
    // Enrolment proposes the label; without a proposal the user must be able to give one.
    auto* page = static_cast<QVBoxLayout*>(ui->page2->layout());
    auto* row = new QHBoxLayout;
    row->addWidget(ui->labelEdit);
    row->addWidget(ui->labelStatus);
    page->insertWidget(0, ui->label_4);
    page->insertLayout(1, row);
}

void QInitTokenDialog::keyPressEvent(QKeyEvent* /*event*/) {}

void QInitTokenDialog::forgetSecrets()
{
    for (QLineEdit* edit : {ui->PUKEdit, ui->confirmPUKEdit, ui->newPINEdit, ui->confirmNewPINEdit}) {
        SecretField::wipe(edit);
    }
}

QString QInitTokenDialog::labelErrors(const QString& label) const
{
    QString errors;
    if (PinLengthRule::byteLength(label) > MaxLabelBytes) {
        errors += tr("Lable length more than maximum (32 bytes).\n");
    }
    if (label.trimmed().isEmpty()) {
        errors += tr("Empty value, you must provide a label.\n");
    }
    return errors.trimmed();
}

void QInitTokenDialog::showCheck(const QString& errors, QLineEdit* edit, QLabel* status)
{
    if (errors.isEmpty()) {
        m_balloon->hide();
        status->setPixmap(m_correctIcon);
        return;
    }
    m_balloon->play(errors, edit);
    status->setPixmap(m_wrongIcon);
}

void QInitTokenDialog::applyOkRule()
{
    if (m_kind == Wipe) {
        ui->confirmPUKEdit->setText(ui->PUKEdit->text());
    }
    const QString puk = ui->PUKEdit->text();
    const QString pin = ui->newPINEdit->text();
    // The label's byte limit belongs here too: the token would get a cut label otherwise.
    const bool ok = labelErrors(ui->labelEdit->text()).isEmpty() && m_lengths.accepts(puk) &&
                    puk == ui->confirmPUKEdit->text() && m_lengths.accepts(pin) && pin == ui->confirmNewPINEdit->text();
    ui->okButton->setEnabled(ok);
    ui->nextButton->setEnabled(ok);
}

void QInitTokenDialog::checkLabel(const QString& label)
{
    applyOkRule();
    const QString errors = labelErrors(label);
    showCheck(errors, ui->labelEdit, ui->labelStatus);
    ui->nextButton->setEnabled(errors.isEmpty());
}

QInitTokenDialog::SecretRow QInitTokenDialog::pukRow() const
{
    return {ui->PUKEdit, ui->PUKStatus, ui->confirmPUKEdit, ui->confirmPUKStatus, PinLengthRule::Puk};
}

QInitTokenDialog::SecretRow QInitTokenDialog::pinRow() const
{
    return {ui->newPINEdit, ui->newPINStatus, ui->confirmNewPINEdit, ui->confirmNewPINStatus, PinLengthRule::Pin};
}

void QInitTokenDialog::checkSecret(const QString& secret, const SecretRow& row, bool showsConfirmation)
{
    applyOkRule();
    const QString errors = m_lengths.hint(secret, row.credential).trimmed();
    showCheck(errors, row.edit, row.status);
    if (showsConfirmation) {
        const bool confirmed = !secret.isEmpty() && errors.isEmpty() && secret == row.confirm->text();
        row.confirmStatus->setPixmap(confirmed ? m_correctIcon : m_wrongIcon);
    }
}

void QInitTokenDialog::checkConfirmation(const QString& confirmation, const SecretRow& row)
{
    applyOkRule();
    QString errors = m_lengths.hint(confirmation, row.credential);
    if (confirmation != row.edit->text()) {
        errors += PinLengthRule::mismatch(row.credential);
    }
    showCheck(errors.trimmed(), row.confirm, row.confirmStatus);
}

void QInitTokenDialog::on_PUKEdit_textEdited(const QString& PUK)
{
    // The wipe's confirmation is hidden: it always equals the PUK.
    checkSecret(PUK, pukRow(), m_kind != Wipe);
}

void QInitTokenDialog::on_confirmPUKEdit_textEdited(const QString& confirmPUK)
{
    checkConfirmation(confirmPUK, pukRow());
}

void QInitTokenDialog::on_newPINEdit_textEdited(const QString& newPIN)
{
    checkSecret(newPIN, pinRow(), true);
}

void QInitTokenDialog::on_confirmNewPINEdit_textEdited(const QString& confirmNewPIN)
{
    checkConfirmation(confirmNewPIN, pinRow());
}

void QInitTokenDialog::on_labelEdit_textEdited(const QString& label)
{
    checkLabel(label);
}

void QInitTokenDialog::focusChanged(QWidget* /*old*/, QWidget* now)
{
    if (now == ui->labelEdit) {
        on_labelEdit_textEdited(ui->labelEdit->text());
    } else if (now == ui->PUKEdit) {
        on_PUKEdit_textEdited(ui->PUKEdit->text());
    } else if (now == ui->confirmPUKEdit) {
        on_confirmPUKEdit_textEdited(ui->confirmPUKEdit->text());
    } else if (now == ui->newPINEdit) {
        on_newPINEdit_textEdited(ui->newPINEdit->text());
    } else if (now == ui->confirmNewPINEdit) {
        on_confirmNewPINEdit_textEdited(ui->confirmNewPINEdit->text());
    }
}

void QInitTokenDialog::updatePage()
{
    // A balloon of the page left behind would point at a field no longer shown.
    m_balloon->hide();
    switch (ui->stackedWidget->currentIndex()) {
    case 0:
        ui->progressLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("other/step1of3.png")));
        ui->previousButton->setEnabled(false);
        // Back on the label page, Next follows the label alone.
        ui->nextButton->setEnabled(labelErrors(ui->labelEdit->text()).isEmpty());
        ui->nextButton->setFocus(Qt::OtherFocusReason);
        break;
    case 1:
        ui->progressLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("other/step2of3.png")));
        ui->nextButton->setEnabled(false);
        ui->previousButton->setEnabled(true);
        ui->PUKEdit->setFocus(Qt::OtherFocusReason);
        break;
    default:
        ui->progressLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("other/step3of3.png")));
        ui->nextButton->setEnabled(false);
        ui->okButton->setFocus(Qt::OtherFocusReason);
        break;
    }
}

void QInitTokenDialog::on_nextButton_clicked()
{
    TRACE_SCOPE(Category);
    // Return in the last field clicks Next, which has no page to go to in the PUK-only mode.
    if (m_pukOnly || ui->stackedWidget->currentIndex() >= 2) {
        return;
    }
    ui->stackedWidget->setCurrentIndex(ui->stackedWidget->currentIndex() + 1);
    updatePage();
}

void QInitTokenDialog::on_previousButton_clicked()
{
    TRACE_SCOPE(Category);
    if (m_pukOnly || ui->stackedWidget->currentIndex() <= 0) {
        return;
    }
    ui->stackedWidget->setCurrentIndex(ui->stackedWidget->currentIndex() - 1);
    updatePage();
}

void QInitTokenDialog::on_fileButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString folder =
        askExistingFolder(this, tr("Select CA Certificates Folder (*.p7b, *.der, *.cer, *.crt)"), lastUsedFolder);
    if (folder.isEmpty()) {
        return;
    }
    lastUsedFolder = folder;
    m_caFiles.clear();
    ui->filesListWidget->clear();

    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.p7b"), QStringLiteral("*.der"), QStringLiteral("*.cer"),
                                QStringLiteral("*.crt")},
                               QDir::Files, QDir::Name | QDir::IgnoreCase);
    QSet<QByteArray> taken;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        QCertificate certificate;
        if (certificate.open(path) != 0) {
            continue;
        }
        const QByteArray digest = certificate.digest(1);
        if (taken.contains(digest)) {
            continue;
        }
        taken.insert(digest);
        m_caFiles.append(path);
        ui->filesListWidget->addItem(name);
    }
    m_caFolder = folder;
    ui->fileEdit->setText(folder);
    m_worker->setCACertificateFiles(m_caFiles);
    m_worker->setCACertificatePath(m_caFolder);
}

void QInitTokenDialog::on_fileEdit_textEdited(const QString& /*text*/)
{
    // The field only ever shows the folder chosen.
    ui->fileEdit->undo();
}

void QInitTokenDialog::onDelete()
{
    TRACE_SCOPE(Category);
    const int row = ui->filesListWidget->currentRow();
    if (!ui->filesListWidget->hasFocus() || row < 0 || row >= m_caFiles.size()) {
        return;
    }
    delete ui->filesListWidget->takeItem(row);
    m_caFiles.removeAt(row);
    if (m_caFiles.isEmpty()) {
        m_caFolder.clear();
        ui->fileEdit->clear();
    }
    // The worker stores what the list shows, not what it showed when the folder was chosen.
    m_worker->setCACertificateFiles(m_caFiles);
    m_worker->setCACertificatePath(m_caFolder);
}

void QInitTokenDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    if (m_started) {
        return;
    }
    m_started = true;
    m_askAgain = false;
    m_balloon->hide();
    m_waitDialog->setWindowModality(Qt::WindowModal);
    m_waitDialog->startShow();
    QMetaObject::invokeMethod(m_worker, "setValuesBoxes", Qt::AutoConnection, Q_ARG(QString, ui->PUKEdit->text()),
                              Q_ARG(QString, ui->labelEdit->text()), Q_ARG(QString, ui->newPINEdit->text()));
    QMetaObject::invokeMethod(m_worker, "initializeToken", Qt::AutoConnection);
}

void QInitTokenDialog::tokenInfoPinValues(int min, int max)
{
    m_lengths = PinLengthRule(static_cast<CK_ULONG>(min), static_cast<CK_ULONG>(max));
}

void QInitTokenDialog::pukRefused(const QString& warning)
{
    if (!m_started) {
        return;
    }
    m_askAgain = true;
    // The refused PUK and the PIN that was to follow it are done with: no copy of either is left
    // while the refusal is shown, nor after it; the next try takes both anew.
    forgetSecrets();
    // What a wizard opened now would say about the PUK, read after the refusal: the next try may be
    // the last.
    ui->warningLabel->setText(warning.isEmpty() ? m_openingWarning : warning);
}

void QInitTokenDialog::dones(int v)
{
    TRACE_SCOPE(Category);
    if (m_waitDialog) {
        m_waitDialog->close();
    }
    if (v == 0 && m_started && m_askAgain) {
        askForPukAgain();
        return;
    }
    done(v != 0 ? 1 : 0);
}

void QInitTokenDialog::askForPukAgain()
{
    // The token refused the PUK and is as it was: the label and the CA files the user chose still
    // hold; the PUK and the new PIN were wiped when the refusal came.
    m_started = false;
    m_askAgain = false;
    // The closed wait dialog went with the run; the next run gets its own.
    makeWaitDialog();
    forgetSecrets();
    for (QLabel* status : {ui->PUKStatus, ui->confirmPUKStatus, ui->newPINStatus, ui->confirmNewPINStatus}) {
        status->setPixmap(m_wrongIcon);
    }
    if (!m_pukOnly) {
        ui->stackedWidget->setCurrentIndex(1);
        updatePage();
    }
    applyOkRule();
    ui->PUKEdit->setFocus(Qt::OtherFocusReason);
}

void QInitTokenDialog::done(int result)
{
    // However the wizard ends, the PUK and PIN it was given are gone from its fields.
    forgetSecrets();
    QBaseDialog::done(result);
}

void QInitTokenDialog::setModel(QString msg)
{
    ui->tokenModelEdit->setText(msg);
}

void QInitTokenDialog::setTextInLabelToken(QString label)
{
    ui->labelEdit->setText(label);
    checkLabel(label);
}
