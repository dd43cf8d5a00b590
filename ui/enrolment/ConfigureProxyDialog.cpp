#include "ui/enrolment/ConfigureProxyDialog.h"

#include "enrolment/ProxySettings.h"
#include "enrolment/ProxyConnectionTest.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/token/SecretField.h"
#include "ui_ConfigureProxyDialog.h"
#include "ui/framework/ThemePicture.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QValidator>
#include <QSizePolicy>

namespace {

constexpr int Category = ModeExpert;

// The protocol entries; an entry's stored number is its index + 1, so "No Proxy" is 1.
constexpr int NoProxyIndex = 0;

constexpr int HighestPort = 65535;

// The port as the clients read it: ASCII digits, whatever the language, without a leading zero.
// A number above 65535 stays in the field as typed (and is refused where it would be used), rather
// than losing its last digit unnoticed.
class PortValidator : public QValidator
{
public:
    explicit PortValidator(QObject* parent) : QValidator(parent) {}

    State validate(QString& input, int& /*position*/) const override
    {
        if (input.isEmpty()) {
            return Intermediate;
        }
        if (input.front() < QLatin1Char('1') || input.front() > QLatin1Char('9')) {
            return Invalid;
        }
        for (const QChar c : input) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return Invalid;
            }
        }
        return portOf(input) != 0 ? Acceptable : Intermediate;
    }

    // The port the text names, or 0 when it names none.
    static quint16 portOf(const QString& text)
    {
        bool isNumber = false;
        const uint port = text.toUInt(&isNumber, 10);
        return isNumber && port >= 1 && port <= HighestPort ? static_cast<quint16>(port) : 0;
    }
};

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
    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    ui->progressLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("other/step1of3.png")));
    m_balloon = new QKSUBalloonTip(this);
    m_balloon->configureForInputChecks();

    m_correctIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_correct.png"));
    m_wrongIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_wrong.png"));
    ui->portEdit->setValidator(new PortValidator(this));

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
    ui->connectionTestButton->setEnabled(!ui->hostNameEdit->text().isEmpty() &&
                                         PortValidator::portOf(ui->portEdit->text()) != 0);
}

void ConfigureProxyDialog::checkField(QLineEdit* field, QLabel* status, const QString& message)
{
    updateButtonsState();
    if (message.isEmpty()) {
        m_balloon->hide();
        status->setPixmap(m_correctIcon);
        return;
    }
    m_balloon->play(message.trimmed(), field);
    status->setPixmap(m_wrongIcon);
}

QString ConfigureProxyDialog::emptyMessage(const QLineEdit* field, const QString& message)
{
    return field->text().isEmpty() ? message : QString();
}

bool ConfigureProxyDialog::portRefused()
{
    if (ui->portEdit->text().isEmpty() || PortValidator::portOf(ui->portEdit->text()) != 0) {
        return false;
    }
    on_portEdit_textEdited(ui->portEdit->text());
    return true;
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
    checkField(ui->hostNameEdit, ui->hostNameStatus,
               emptyMessage(ui->hostNameEdit, tr("The value of the 'Host Name' can not be empty.\n")));
}

void ConfigureProxyDialog::on_portEdit_textEdited(const QString& port)
{
    QString message = emptyMessage(ui->portEdit, tr("The value of the 'Port' can not be empty.\n"));
    if (!port.isEmpty() && PortValidator::portOf(port) == 0) {
        message = tr("The value of the 'Port' must be a number from 1 to %1.\n").arg(HighestPort);
    }
    checkField(ui->portEdit, ui->portStatus, message);
}

void ConfigureProxyDialog::on_usernameEdit_textEdited(const QString& /*username*/)
{
    checkField(ui->usernameEdit, ui->usernameStatus,
               emptyMessage(ui->usernameEdit, tr("The value of the 'Username' can not be empty.\n")));
}

void ConfigureProxyDialog::on_passwordEdit_textEdited(const QString& /*pass*/)
{
    checkField(ui->passwordEdit, ui->passwordStatus,
               emptyMessage(ui->passwordEdit, tr("The value of the 'Password' can not be empty.\n")));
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
    // A port the clients cannot use is not stored; its balloon says why.
    if (portRefused()) {
        return;
    }
    // The window reports the settings as saved when this dialog ends with 1: a failed write keeps
    // the dialog open with its values.
    bool diskFull = false;
    if (!writeProxyValues(fieldValues(), &diskFull)) {
        LOG_ERROR << "The proxy settings could not be saved.";
        // A full disk is said as such: the user can make room and save again.
        QString text = tr("The proxy settings could not be saved.");
        if (diskFull) {
            text += QStringLiteral("\n\n") + tr("There is not enough space on the disk.");
        }
        QMessageDialog::showError(text, this, nullptr);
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
    if (portRefused()) {
        return;
    }
    // A test of its own each time; its socket is closed once the outcome is in, and with the test
    // at the end of this call at the latest.
    ProxyConnectionTest test;
    QPointer<QWaitDialog> wait = QWaitDialog::create(tr("Testing the connection..."), this, 1.0);
    QEventLoop outcome;
    bool ended = false;
    bool connected = false;
    QString error;
    connect(&test, &ProxyConnectionTest::finished, &outcome, [&](bool reached, const QString& reason) {
        ended = true;
        connected = reached;
        error = reason;
        outcome.quit();
        if (wait) {
            wait->close();
        }
    });
    test.start(ui->hostNameEdit->text(), PortValidator::portOf(ui->portEdit->text()));
    // The GUI thread goes on handling events while the connection is tried.
    if (wait) {
        wait->startExec();
    }
    // Closed some other way, the wait leaves the outcome still to come (it comes, at the latest at
    // the test's time-out) unless the program is quitting, which ends the test unreported.
    if (!ended) {
        outcome.exec();
    }
    if (!ended) {
        return;
    }
    reportTest(connected, error);
}

void ConfigureProxyDialog::reportTest(bool connected, const QString& error)
{
    if (connected) {
        QMessageDialog::showInformation(tr("The connection was established successfully."), this, nullptr);
        return;
    }
    QMessageDialog::showError(tr("Error establishing the connection. Error = %1.").arg(error), this, nullptr);
}
