/*
 * Reads an order's request ID and password and sends the first request of a server flow. The ID is
 * filtered and normalised as it is typed. On OK its prefix picks the server from the
 * configuration, and either a NetworkManager asks for personal data or an ACNetworkManager asks
 * for attribute certificates; both clients are children of the dialog. Their signals lead to
 * completeReply, which ends with 1, or to replyError, networkDestroyed or closeWindow, which end
 * with 0. The first two of these also wipe the password from the field and from the worker and
 * show a message. The wait dialog made in the constructor is shown while a request runs and closed
 * by finish. takePassword copies the password into characters of its own before the field is
 * wiped.
 */
#include "ui/enrolment/SelfEnrollment.h"

#include "enrolment/ACNetworkManager.h"
#include "enrolment/ACRequestBuilder.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/ProxySettings.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "foundation/UserSettings.h"
#include "token/Features.h"
#include "token/RenewalFeatures.h"
#include "token/SelfEnrollFeatures.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/token/SecretField.h"
#include "ui_SelfEnrollment.h"
#include "ui/framework/ThemePicture.h"

#include <QColor>
#include <QFont>
#include <QRegularExpression>

namespace {

constexpr int Category = ModeBasic;
// The length of the longest accepted form, "12-3456-7890".
constexpr int MaxRequestIdLength = 12;
constexpr int MaxPasswordLength = 10;

// The prefix of a request ID in two parts: every such order is served by one server.
const QString TwoPartPrefix = QStringLiteral("10");

// True when any digit appears anywhere: "-" and "" fail, "1" passes.
bool hasDigits(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    return text.contains(digits);
}

} // namespace

SelfEnrollment::SelfEnrollment(Features* worker, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::SelfEnrollment>()), m_worker(worker)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    // The subtitle follows the worker's concrete type; a null worker or any other type keeps the
    // form's text.
    if (qobject_cast<RenewalFeatures*>(worker) != nullptr) {
        ui->subtitleLabel->setText(tr("Renewal"));
    } else if (qobject_cast<SelfEnrollFeatures*>(worker) != nullptr) {
        ui->subtitleLabel->setText(tr("Self enrollment"));
    }

    m_correctIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_correct.png"));
    m_wrongIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_wrong.png"));
    ui->reqIdStatus->setPixmap(m_wrongIcon);
    ui->passwordStatus->setPixmap(m_wrongIcon);

    m_balloon = new QKSUBalloonTip(this);
    QFont font;
    font.setPixelSize(12);
    m_balloon->configure(12, QColor(getConfigurationValue(QStringLiteral("Theme/ALARM_COLOR_MEDIUM"))), Qt::white,
                         QColor(getConfigurationValue(QStringLiteral("Theme/ALARM_FONTCOLOR"))), font);

    ui->okButton->setEnabled(false);
    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    LOG_DEBUG << "Protocol Type Value = " << getUserSetting(QStringLiteral("Preferences/ProtocolType"));
    // The proxy alarm frame is shown only when a proxy is configured.
    if (!isProxyConfigured()) {
        ui->dialogAlarmFrame->hide();
    }

    // Made once here and shown only by the two send functions.
    m_waitDialog = QWaitDialog::create(tr("Login..."), this, 0.0);
    m_requestIdValid = false;
    ui->reqId->setFocusPolicy(Qt::StrongFocus);
    ui->reqId->setFocus(Qt::OtherFocusReason);
}

SelfEnrollment::~SelfEnrollment()
{
    // The clients are children of this dialog and go with it: none of their signals, least of all
    // destroyed(), may reach a dialog that is being taken apart.
    if (m_client != nullptr) {
        disconnect(m_client, nullptr, this, nullptr);
    }
    if (m_attributeClient != nullptr) {
        disconnect(m_attributeClient, nullptr, this, nullptr);
    }
    m_balloon->hide();
    if (m_waitDialog) {
        m_waitDialog->close();
    }
    // Wipes the field even when takePassword was never called.
    wipePassword();
}

PersonalData SelfEnrollment::getRequestData() const
{
    // The QPointer is null before any request is sent and after the client has deleted itself, and
    // then the result is empty.
    return m_client != nullptr ? m_client->personalData() : PersonalData();
}

CertificateChain SelfEnrollment::getAttributeCertificates() const
{
    return m_attributeClient != nullptr ? m_attributeClient->certificateChain() : CertificateChain();
}

QString SelfEnrollment::takePassword()
{
    QString password;
    {
        // Shares the field's characters: it lets go before the field wipes them.
        const QString typed = ui->password->text();
        password = QString(typed.constData(), typed.size());
    }
    wipePassword();
    return password;
}

void SelfEnrollment::wipePassword()
{
    SecretField::wipe(ui->password);
}

int SelfEnrollment::getOperationMode() const
{
    return m_operationMode;
}

QString SelfEnrollment::getPrefixValue() const
{
    return m_prefixValue;
}

// fits checks the length first and then an anchored pattern that is built on every call. Every
// accepted form ends up in one of two shapes.
std::optional<QString> SelfEnrollment::normalisedRequestId(const QString& typed)
{
    const auto fits = [&typed](int length, const char* pattern) {
        return typed.size() == length &&
               QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern))).match(typed).hasMatch();
    };
    const QString threeParts = QStringLiteral("%1-%2-%3");
    const QString twoParts = QStringLiteral("%1-%2");
    if (fits(10, "[0-9]{10}")) {
        // "1234567890" gives "12-3456-7890".
        return threeParts.arg(typed.left(2), typed.mid(2, 4), typed.right(4));
    }
    if (fits(12, "[0-9]{2}-[0-9]{4}-[0-9]{4}")) {
        return typed;
    }
    if (fits(11, "[0-9]{2}-[0-9]{8}")) {
        // "12-34567890" gives "12-3456" + "-" + "7890", that is "12-3456-7890".
        return twoParts.arg(typed.left(7), typed.right(4));
    }
    if (fits(11, "[0-9]{6}-[0-9]{4}")) {
        // "123456-7890" gives "12" + "-" + "3456-7890", that is "12-3456-7890".
        return twoParts.arg(typed.left(2), typed.right(9));
    }
    if (fits(9, "[0-9]{4}-[0-9]{4}")) {
        return typed;
    }
    if (fits(8, "[0-9]{8}")) {
        // "12345678" gives "1234-5678".
        return twoParts.arg(typed.left(4), typed.right(4));
    }
    return std::nullopt;
}

// An invalid ID leaves m_requestId as the caller set it and only clears the flag that
// updateOkButton reads.
void SelfEnrollment::isNecessaryHifen(QString str)
{
    TRACE_SCOPE(Category);
    const std::optional<QString> normalised = normalisedRequestId(str);
    m_requestIdValid = normalised.has_value();
    if (!normalised) {
        LOG_DEBUG << "RequestID not valid";
        return;
    }
    m_requestId = *normalised;
}

// Removes every character that is not a digit or a hyphen, so "12 34a" becomes "1234".
void SelfEnrollment::on_reqId_textEdited(QString reqID)
{
    TRACE_SCOPE(Category);
    static const QRegularExpression unwanted(QStringLiteral("[^0-9-]+"));
    QString requestId = reqID.trimmed();
    requestId.remove(unwanted);
    // Only one character is dropped. A pasted 14-character ID keeps 13, shows "too long" and keeps
    // OK disabled.
    if (requestId.size() > MaxRequestIdLength) {
        requestId.chop(1);
    }
    // The field only ever shows digits and hyphens.
    ui->reqId->setText(requestId);
    // The filtered text is kept first; isNecessaryHifen replaces it with the normalised form only
    // when it is valid.
    m_requestId = requestId;
    isNecessaryHifen(requestId);

    QStringList messages;
    if (requestId.isEmpty()) {
        messages << tr("The text box is empty.");
    }
    if (requestId.size() > MaxRequestIdLength) {
        messages << tr("The Request ID is too long.");
    }
    updateOkButton();
    const QString text = messages.join(QLatin1Char('\n')).trimmed();
    // With no other message, an ID in a form that is not accepted, such as "123", still gets a
    // message.
    if (text.isEmpty() && !m_requestIdValid) {
        showCheck(tr("The format of RequestID is invalid"), ui->reqId, ui->reqIdStatus);
        return;
    }
    showCheck(text, ui->reqId, ui->reqIdStatus);
}

void SelfEnrollment::on_password_textEdited(QString password)
{
    TRACE_SCOPE(Category);
    // The button is updated from the field itself, so the check runs before the message is built.
    updateOkButton();
    QString messages;
    if (password.isEmpty()) {
        messages += tr("The password is empty.\n");
    }
    if (password.size() > MaxPasswordLength) {
        messages += tr("The password is too long.\n");
    }
    showCheck(messages.trimmed(), ui->password, ui->passwordStatus);
}

void SelfEnrollment::showCheck(const QString& messages, QWidget* field, QLabel* status)
{
    if (messages.isEmpty()) {
        m_balloon->hide();
        status->setPixmap(m_correctIcon);
        return;
    }
    m_balloon->play(messages, field);
    status->setPixmap(m_wrongIcon);
}

void SelfEnrollment::updateOkButton()
{
    const int idLength = ui->reqId->text().size();
    const int passwordLength = ui->password->text().size();
    // Both lengths must be in range and the ID must be in an accepted form. OK is therefore
    // enabled only when m_requestId holds a normalised ID.
    ui->okButton->setEnabled(idLength >= 1 && idLength <= MaxRequestIdLength && passwordLength >= 1 &&
                             passwordLength <= MaxPasswordLength && m_requestIdValid);
}

void SelfEnrollment::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    // The form stays disabled while the request runs; refuseRequestId enables it again.
    ui->dialogMainFrame->setEnabled(false);
    // Empty parts are kept: "12--34" has three parts, the middle one empty.
    const QStringList parts = m_requestId.split(QLatin1Char('-'));
    LOG_DEBUG << "Req:" << m_requestId;

    // The prefix is made of digits only (the field admits nothing else), so the configuration key
    // it forms names one of the configured servers or none.
    if (parts.size() == 3) {
        // For "12-3456-7890" the prefix is "12": "PREFIXES_CV/12_CERT" is looked up first and
        // "PREFIXES_CV/12_ACERT" after it.
        if (!hasDigits(parts.at(0))) {
            refuseRequestId("IT HAS A PREFIX(cert) BUT NOT the REQID correctly");
            return;
        }
        const QString prefix = parts.at(0);
        LOG_DEBUG << "PREFIX IS " << prefix;
        m_prefixValue = getConfigurationValue(QStringLiteral("PREFIXES_CV/") + prefix + QStringLiteral("_CERT"));
        if (!m_prefixValue.isEmpty()) {
            m_operationMode = Personalise;
            LOG_DEBUG << "IT HAS PREFIX, let's go to personalize";
            sendPersonalDataRequest();
            return;
        }
        m_prefixValue = getConfigurationValue(QStringLiteral("PREFIXES_CV/") + prefix + QStringLiteral("_ACERT"));
        if (!m_prefixValue.isEmpty()) {
            m_operationMode = SynchroniseAttributeCertificates;
            LOG_DEBUG << "IT HAS PREFIX, let's go to syncronize";
            sendAttributeCertificateRequest();
            return;
        }
        refuseRequestId("IT HAS A PREFIX(acert) BUT NOT the REQID correctly");
        return;
    }
    // A two-part ID such as "1234-5678" has no prefix of its own and always uses the server under
    // TwoPartPrefix.
    if (parts.size() == 2) {
        if (!hasDigits(parts.at(0))) {
            refuseRequestId("IT HAS NOT A PREFIX AND THE REQID is not correctly");
            return;
        }
        m_prefixValue =
            getConfigurationValue(QStringLiteral("PREFIXES_CV/") + TwoPartPrefix + QStringLiteral("_CERT"));
        if (m_prefixValue.isEmpty()) {
            refuseRequestId("IT HAS A PREFIX(acert) BUT NOT the REQID correctly");
            return;
        }
        m_operationMode = Personalise;
        LOG_DEBUG << "IT HAS NOT PREFIX, let's go to personalize";
        sendPersonalDataRequest();
        return;
    }
    // Any other number of parts, such as a single part with no hyphen.
    refuseRequestId("IT HAS NOT A PREFIX AND THE REQID is not correctly");
}

// Clears the server and the mode, so the accessors report neither after a refusal.
void SelfEnrollment::refuseRequestId(const char* reason)
{
    LOG_WARN << reason;
    m_prefixValue.clear();
    m_operationMode = NoMode;
    QMessageDialog::showError(tr("Check the request id. Please try again."), this, nullptr);
    ui->dialogMainFrame->setEnabled(true);
}

void SelfEnrollment::sendPersonalDataRequest()
{
    LOG_INFO << "Initialization of connection with Corvane. OID = " << ui->reqId->text();
    LOG_INFO << "Waiting.";
    const QString password = ui->password->text();
    if (m_worker != nullptr) {
        // A copy of the worker's own, so that the field's characters are the field's alone and a
        // failed log-in can overwrite both (forgetOnFailure).
        m_worker->setManagement_pass(QString(password.constData(), password.size()));
    }
    // The request body is built from the field's text; the worker holds a separate copy.
    const QByteArray body = EnrolmentRequestBuilder().buildGetRequestData(m_requestId, password);
    m_client = new NetworkManager(body, GetRequestDataKind, m_requestId, m_prefixValue, this);
    // Every signal is connected before initialize(), so a reply or an error raised during that
    // call still reaches the dialog.
    connect(m_client, &NetworkManager::personalDataReceived, this, &SelfEnrollment::completeReply);
    connect(m_client, &NetworkManager::replyError, this, &SelfEnrollment::replyError);
    // A client that deletes itself is handled as a failed request, with a fixed message.
    connect(m_client, &QObject::destroyed, this, &SelfEnrollment::networkDestroyed);
    connect(m_client, &NetworkManager::closeWindow, this, &SelfEnrollment::closeWindow);
    m_client->initialize();
    m_waitDialog->startShow();
}

void SelfEnrollment::sendAttributeCertificateRequest()
{
    // Unlike the personal-data request, this one gives the worker no password.
    const QByteArray body = ACRequestBuilder().buildObterCertsAttr(m_requestId, ui->password->text());
    m_attributeClient = new ACNetworkManager(body, ObterCertsAttrKind, m_prefixValue, this);
    connect(m_attributeClient, &ACNetworkManager::success, this, &SelfEnrollment::completeReply);
    connect(m_attributeClient, &ACNetworkManager::replyError, this, &SelfEnrollment::replyError);
    connect(m_attributeClient, &QObject::destroyed, this, &SelfEnrollment::networkDestroyed);
    connect(m_attributeClient, &ACNetworkManager::closeWindow, this, &SelfEnrollment::closeWindow);
    m_attributeClient->initialize();
    m_waitDialog->startShow();
}

void SelfEnrollment::finish(int result)
{
    // The QPointer is null when the wait dialog has already closed itself.
    if (m_waitDialog) {
        m_waitDialog->close();
    }
    done(result);
}

void SelfEnrollment::completeReply()
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Complete Reply - no internet errors.";
    finish(1);
}

void SelfEnrollment::forgetOnFailure()
{
    // A refused log-in ends the dialog: the user types the password anew for the next one, and no
    // copy is left while the message is up.
    wipePassword();
    if (m_worker != nullptr) {
        m_worker->forgetManagementPassword();
    }
}

void SelfEnrollment::replyError(QString error)
{
    TRACE_SCOPE(Category);
    // The wait goes first, so the message does not stand beside a spinner that waits for nothing.
    if (m_waitDialog) {
        m_waitDialog->close();
    }
    // The field and the worker are wiped before the modal message, so no copy of the password
    // remains while it is up.
    forgetOnFailure();
    QMessageDialog::showError(error, this, nullptr);
    finish(0);
}

void SelfEnrollment::closeWindow()
{
    TRACE_SCOPE(Category);
    finish(0);
}

// Uses the same order as replyError: the wait ends, the password is forgotten, the message is
// shown, then the dialog ends with 0.
void SelfEnrollment::networkDestroyed()
{
    TRACE_SCOPE(Category);
    if (m_waitDialog) {
        m_waitDialog->close();
    }
    forgetOnFailure();
    QMessageDialog::showError(tr("The key or certificate is invalid."), this, nullptr);
    finish(0);
}

// The password is not wiped here; the destructor wipes it.
void SelfEnrollment::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Button 'Cancel' was pressed.";
    done(0);
}
