#include "ui/enrolment/ConfigureProxyDialog.h"

#include "enrolment/ProxySettings.h"
#include "enrolment/ServerConnectionTest.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/token/SecretField.h"
#include "ui_ConfigureProxyDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSizePolicy>

namespace {

constexpr int Category = ModeExpert;

// The protocol entries; an entry's stored number is its index + 1, so "No Proxy" is 1.
constexpr int NoProxyIndex = 0;

// A status icon keeps its place while hidden, so the fields do not change width.
void keepPlaceWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

ConfigureProxyDialog::ConfigureProxyDialog(QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::ConfigureProxyDialog>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->infoLabel->setPixmap(QPixmap(getThemePath(QStringLiteral("common/icon_information.png"))));
    ui->progressLabel->setPixmap(QPixmap(getThemePath(QStringLiteral("other/step1of3.png"))));
    m_balloon = new QKSUBalloonTip(this);
    m_balloon->configureForInputChecks();

    m_correctIcon = QPixmap(getThemePath(QStringLiteral("icons/icon_correct.png")));
    m_wrongIcon = QPixmap(getThemePath(QStringLiteral("icons/icon_wrong.png")));
    // The numbers 1 to 65535 in ASCII digits, whatever the language; a keystroke that would leave
    // anything else is refused, so no port is stored that the clients would read as 0.
    static const QRegularExpression port(
        QStringLiteral("[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5]"));
    auto* portValidator = new QRegularExpressionValidator(port, this);
    ui->portEdit->setValidator(portValidator);

    for (QLabel* status : {ui->hostNameStatus, ui->portStatus, ui->usernameStatus, ui->passwordStatus}) {
        keepPlaceWhenHidden(status);
    }
    ui->hostNameStatus->setPixmap(m_wrongIcon);
    ui->portStatus->setPixmap(m_wrongIcon);
    ui->hostNameStatus->hide();
    ui->portStatus->hide();

    ui->typeEdit->addItems({tr("No Proxy"), tr("SOCKS V5"), tr("HTTP"), tr("HTTP caching"), tr("FTP caching")});
    // Connected only now: filling the list made "No Proxy" current, which is no change of the user's.
    connect(ui->typeEdit, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConfigureProxyDialog::typeChanged);

    ui->usernameEdit->setEnabled(false);
    ui->passwordEdit->setEnabled(false);
    ui->usernameStatus->hide();
    ui->passwordStatus->hide();
    ui->customLabelCheckBox->setChecked(false);

    readConfigurations();
    updateButtonsState();
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &ConfigureProxyDialog::focusChanged);
}

ConfigureProxyDialog::~ConfigureProxyDialog()
{
    // The base class hides the window after the form is gone, which moves the focus once more.
    disconnect(m_focusConnection);
    m_balloon->hide();
    SecretField::wipe(ui->passwordEdit);
}

void ConfigureProxyDialog::readConfigurations()
{
    TRACE_SCOPE(Category);
    const ProxyValues stored = readProxyValues();
    ui->hostNameEdit->setText(stored.hostName);
    ui->portEdit->setText(stored.port);
    ui->usernameEdit->setText(stored.username);
    ui->passwordEdit->setText(stored.password);
    // A number outside the list selects no entry; saving without a choice then keeps that state.
    if (!stored.protocolType.isEmpty()) {
        ui->typeEdit->setCurrentIndex(stored.protocolType.toInt() - 1);
    }
    if (!stored.username.isEmpty() || !stored.password.isEmpty()) {
        ui->customLabelCheckBox->setChecked(true);
        ui->usernameEdit->setEnabled(true);
        ui->passwordEdit->setEnabled(true);
    }
}

void ConfigureProxyDialog::updateButtonsState()
{
    ui->connectionTestButton->setEnabled(!ui->hostNameEdit->text().isEmpty() && !ui->portEdit->text().isEmpty());
}

void ConfigureProxyDialog::checkField(QLineEdit* field, QLabel* status, const QString& emptyMessage)
{
    updateButtonsState();
    if (!field->text().isEmpty()) {
        m_balloon->hide();
        status->setPixmap(m_correctIcon);
        return;
    }
    m_balloon->play(emptyMessage.trimmed(), field);
    status->setPixmap(m_wrongIcon);
}

void ConfigureProxyDialog::focusChanged(QWidget* /*old*/, QWidget* now)
{
    if (now == ui->hostNameEdit) {
        on_hostNameEdit_textEdited(ui->hostNameEdit->text());
    } else if (now == ui->portEdit) {
        on_portEdit_textEdited(ui->portEdit->text());
    } else if (now == ui->usernameEdit) {
        on_usernameEdit_textEdited(ui->usernameEdit->text());
    } else if (now == ui->passwordEdit) {
        on_passwordEdit_textEdited(ui->passwordEdit->text());
    }
}

void ConfigureProxyDialog::on_hostNameEdit_textEdited(const QString& /*hostName*/)
{
    checkField(ui->hostNameEdit, ui->hostNameStatus, tr("The value of the 'Host Name' can not be empty.\n"));
}

void ConfigureProxyDialog::on_portEdit_textEdited(const QString& /*port*/)
{
    checkField(ui->portEdit, ui->portStatus, tr("The value of the 'Port' can not be empty.\n"));
}

void ConfigureProxyDialog::on_usernameEdit_textEdited(const QString& /*username*/)
{
    checkField(ui->usernameEdit, ui->usernameStatus, tr("The value of the 'Username' can not be empty.\n"));
}

void ConfigureProxyDialog::on_passwordEdit_textEdited(const QString& /*pass*/)
{
    checkField(ui->passwordEdit, ui->passwordStatus, tr("The value of the 'Password' can not be empty.\n"));
}

void ConfigureProxyDialog::typeChanged(int index)
{
    TRACE_SCOPE(Category);
    if (index != NoProxyIndex) {
        ui->hostNameEdit->setEnabled(true);
        ui->portEdit->setEnabled(true);
        ui->customLabelCheckBox->setEnabled(true);
        return;
    }
    SecretField::wipe(ui->passwordEdit);
    for (QLineEdit* field : {ui->hostNameEdit, ui->portEdit, ui->passwordEdit, ui->usernameEdit}) {
        field->clear();
        field->setEnabled(false);
    }
    ui->customLabelCheckBox->setChecked(false);
    ui->customLabelCheckBox->setEnabled(false);
    for (QLabel* status : {ui->hostNameStatus, ui->portStatus, ui->usernameStatus, ui->passwordStatus}) {
        status->hide();
    }
    // Its text was about a field that is now empty and closed.
    m_balloon->hide();
    ui->connectionTestButton->setEnabled(false);
}

void ConfigureProxyDialog::on_customLabelCheckBox_clicked()
{
    TRACE_SCOPE(Category);
    ui->usernameEdit->clear();
    SecretField::wipe(ui->passwordEdit);
    const bool checked = ui->customLabelCheckBox->isChecked();
    ui->usernameEdit->setEnabled(checked);
    ui->passwordEdit->setEnabled(checked);
    for (QLabel* status : {ui->usernameStatus, ui->passwordStatus}) {
        status->setPixmap(m_wrongIcon);
        status->setVisible(checked);
    }
    if (!checked) {
        m_balloon->hide();
    }
    updateButtonsState();
}

ProxyValues ConfigureProxyDialog::fieldValues() const
{
    const bool withCredentials = ui->customLabelCheckBox->isChecked();
    ProxyValues values;
    values.hostName = ui->hostNameEdit->text();
    values.port = ui->portEdit->text();
    values.protocolType = QString::number(ui->typeEdit->currentIndex() + 1);
    values.username = withCredentials ? ui->usernameEdit->text() : QString();
    values.password = withCredentials ? ui->passwordEdit->text() : QString();
    return values;
}

void ConfigureProxyDialog::on_saveButton_clicked()
{
    TRACE_SCOPE(Category);
    // The window reports the settings as saved when this dialog ends with 1: a failed write keeps
    // the dialog open with its values.
    if (!writeProxyValues(fieldValues())) {
        LOG_ERROR << "The proxy settings could not be saved.";
        QMessageDialog::showError(tr("The proxy settings could not be saved."), this, nullptr);
        return;
    }
    done(1);
}

void ConfigureProxyDialog::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    done(0);
}

void ConfigureProxyDialog::on_connectionTestButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString url = ServerConnectionTest::configuredServerUrl();
    if (url.isEmpty()) {
        LOG_ERROR << "No enrolment server is configured; the proxy was not tested.";
        QMessageDialog::showError(tr("No enrolment server is configured, so the connection cannot be tested."),
                                  this, nullptr);
        return;
    }

    ServerConnectionTest test(url, proxyFromValues(fieldValues()), nullptr);
    test.setTransferTimeout(ConnectionTestTimeout);
    QPointer<QWaitDialog> wait = QWaitDialog::create(tr("Testing the connection..."), this, 1.0);
    QEventLoop outcome;
    bool ended = false;
    bool reached = false;
    QString error;
    const auto end = [&] {
        ended = true;
        outcome.quit();
        if (wait) {
            wait->close();
        }
    };
    connect(&test, &ServerConnectionTest::reached, &outcome, [&] {
        reached = true;
        end();
    });
    connect(&test, &SoapClientBase::replyError, &outcome, [&](const QString& message) {
        error = message;
        end();
    });
    test.initialize();
    wait->startExec();
    // The wait normally ends with the outcome; closed some other way, the outcome is still awaited
    // (the client always ends, at the latest at its time-out).
    if (!ended) {
        outcome.exec();
    }
    reportTest(reached, error);
}

void ConfigureProxyDialog::reportTest(bool reached, const QString& error)
{
    if (reached) {
        QMessageDialog::showInformation(tr("The connection was established successfully."), this, nullptr);
        return;
    }
    LOG_ERROR << "Error establishing the connection. Error = " << error;
    QMessageDialog::showError(tr("Error establishing the connection. Error = %1.").arg(error), this, nullptr);
}
