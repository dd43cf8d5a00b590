/*
 * Shows and changes the authentication time-out of the token's user PIN object. The constructor
 * queues readTimeout through DialogRead: off the GUI thread it collects the session's slot, the
 * token info, the first user-PIN object and its CKA_AUTH_TIMEOUT into TimeoutFacts, which
 * showTimeout then applies to the form or uses to end the dialog. OK logs in when needed, then
 * setTimeOutValue writes the value through OffThreadCall and logs out. slotsChanged ends the
 * dialog on its token's events unless a write runs.
 */
#include "ui/token/QAuthTimeOut.h"

#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/PinTimeout.h"
#include "token/QPKCSManager.h"
#include "token/TokenCall.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/token/DialogRead.h"
#include "ui/token/OffThreadCall.h"
#include "ui/token/QLoginDialog.h"
#include "ui_QAuthTimeOut.h"
#include "vendorabi/VendorP11.h"
#include "ui/framework/ThemePicture.h"

#include <QVariant>
#include <QVector>

namespace {

constexpr int Category = ModeBasic;

} // namespace

QAuthTimeOut::QAuthTimeOut(QPKCSManager* manager, CK_SESSION_HANDLE session, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QAuthTimeOut>()), m_manager(manager), m_session(session)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    LOG_DEBUG << "Session = " << session;
    m_balloon = new QKSUBalloonTip(this);
    m_balloon->configureForInputChecks(12, 13);
    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    m_correctIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_correct.png"));
    m_wrongIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_wrong.png"));
    // Nothing can be written before the token's PIN object is found: the form's value must not
    // look acceptable.
    updateOkButton();
    // Connected whatever the read finds: a dialog without token data still ends with its token.
    connect(m_manager, &QPKCSManager::slotsChanged, this, &QAuthTimeOut::slotsChanged);
    m_read = std::make_unique<DialogRead>(this);
    // The work captures copies of the manager pointer and session handle, so nothing of the dialog
    // is touched off the GUI thread; showTimeout runs on the GUI thread, and only if the dialog
    // has not ended.
    m_read->start<TimeoutFacts>([manager = m_manager, session = m_session] { return readTimeout(manager, session); },
                                [this](TimeoutFacts facts) { showTimeout(facts); });
}

QAuthTimeOut::~QAuthTimeOut() = default;

QAuthTimeOut::TimeoutFacts QAuthTimeOut::readTimeout(QPKCSManager* manager, CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    TimeoutFacts facts;
    CK_SESSION_INFO sessionInfo = {};
    facts.sessionRead = manager->getSessionInfo(session, &sessionInfo) == CKR_OK;
    // Without session info nothing else is read; showTimeout then returns and leaves the form
    // empty with OK disabled.
    if (!facts.sessionRead) {
        return facts;
    }
    facts.slot = sessionInfo.slotID;
    manager->getTokenInfo(facts.slot, &facts.tokenInfo);
    QVector<CK_OBJECT_HANDLE> found;
    facts.searchResult = manager->findCredentialObjects(session, vendorp11::CKAID_USER_PIN, &found);
    // A failed or empty search returns before pinObject is set; only the first object found is
    // used.
    if (facts.searchResult != CKR_OK || found.isEmpty()) {
        return facts;
    }
    facts.pinObject = found.constFirst();
    QVariant value;
    facts.timeoutResult = manager->getAttributeValue(session, facts.pinObject, vendorp11::CKA_AUTH_TIMEOUT, &value);
    if (facts.timeoutResult == CKR_OK) {
        // seconds is set only when the attribute was read.
        facts.seconds = value.value<CK_ULONG>();
    }
    return facts;
}

void QAuthTimeOut::showTimeout(const TimeoutFacts& facts)
{
    TRACE_SCOPE(Category);
    if (!facts.sessionRead) {
        return;
    }
    m_slot = facts.slot;
    // The token's name keeps its own reading order, so its quotes and the colon stay where the
    // sentence's language puts them.
    ui->titleLabel->setText(tr("Changing PIN timeout value for \n'%1':")
                                .arg(isolated(fromPaddedText(reinterpret_cast<const char*>(facts.tokenInfo.label),
                                                             sizeof(facts.tokenInfo.label)))));
    if (facts.pinObject == CK_INVALID_HANDLE) {
        // Not on screen while it is being prepared: the box then lies over the window the user sees.
        QMessageDialog::showError(tr("Error querying the pin object (0x%1).").arg(hexCode(facts.searchResult)),
                                  isVisible() ? this : parentWidget(), nullptr);
        LOG_WARN << "Error retrieving the TriesRemaining on the PIN for the log entry. Error = "
                 << facts.searchResult;
        done(0);
        return;
    }
    m_pinObject = facts.pinObject;
    if (facts.timeoutResult != CKR_OK) {
        LOG_WARN << "Error retrieving the TriesRemaining on the PIN for the log entry. Error = "
                 << facts.timeoutResult;
        done(0);
        return;
    }
    LOG_DEBUG << "Timeout value = " << facts.seconds;
    const PinTimeout timeout(facts.seconds);
    if (timeout.isDisabled()) {
        // When the box was unchecked, setChecked emits stateChanged, so on_checkBox_stateChanged
        // clears and disables the value field before the focus is chosen below.
        ui->checkBox->setChecked(true);
    } else if (timeout.seconds() >= MinimumSeconds && timeout.seconds() <= MaximumSeconds) {
        ui->timeoutEdit->setText(QString::number(timeout.seconds()));
        ui->timeoutStatus->setPixmap(m_correctIcon);
    } else {
        // A stored value outside MinimumSeconds..MaximumSeconds is not shown: the field stays
        // empty with the wrong icon.
        ui->timeoutEdit->clear();
        ui->timeoutStatus->setPixmap(m_wrongIcon);
    }
    updateOkButton();
    // Typed digits go into the value; without a time-out the box is what the user changes first.
    if (ui->timeoutEdit->isEnabled()) {
        ui->timeoutEdit->setFocus(Qt::OtherFocusReason);
    } else {
        ui->checkBox->setFocus(Qt::OtherFocusReason);
    }
}

int QAuthTimeOut::typedSeconds() const
{
    bool number = false;
    // Base 10; empty, non-digit or overflowing text gives 0, so "12a" counts as 0.
    const int seconds = ui->timeoutEdit->text().toInt(&number, 10);
    return number ? seconds : 0;
}

void QAuthTimeOut::updateOkButton()
{
    const int seconds = typedSeconds();
    // OK is enabled only for a whole number within MinimumSeconds..MaximumSeconds, both ends
    // included.
    ui->okButton->setEnabled(seconds >= MinimumSeconds && seconds <= MaximumSeconds);
}

void QAuthTimeOut::on_timeoutEdit_textEdited(const QString& text)
{
    TRACE_SCOPE(Category);
    updateOkButton();
    const int seconds = typedSeconds();
    QString error;
    if (seconds < MinimumSeconds) {
        error += tr("Timeout value less than minimum \n(%1 seconds).\n").arg(MinimumSeconds);
    }
    if (seconds > MaximumSeconds) {
        error += tr("Timeout value more than maximum \n(%1 seconds).\n").arg(MaximumSeconds);
    }
    if (text.isEmpty() || !error.isEmpty()) {
        // trimmed drops the last line feed of the error lines before the balloon shows them.
        m_balloon->play(error.trimmed(), ui->timeoutEdit);
        ui->timeoutStatus->setPixmap(m_wrongIcon);
        return;
    }
    m_balloon->hide();
    ui->timeoutStatus->setPixmap(m_correctIcon);
}

void QAuthTimeOut::on_checkBox_stateChanged(int state)
{
    TRACE_SCOPE(Category);
    // The field is cleared on every change of the box, so unchecking it starts from an empty value
    // with the wrong icon.
    ui->timeoutEdit->clear();
    const bool noTimeout = state == Qt::Checked;
    ui->timeoutEdit->setEnabled(!noTimeout);
    ui->timeoutStatus->setVisible(!noTimeout);
    ui->timeoutStatus->setPixmap(m_wrongIcon);
    if (noTimeout) {
        m_balloon->hide();
    } else {
        // A value is what the user gives next: the digits typed now go into it, not to the box.
        ui->timeoutEdit->setFocus(Qt::OtherFocusReason);
    }
    // OK is enabled exactly when the box is checked: with no time-out there is nothing to type.
    ui->okButton->setEnabled(noTimeout);
}

void QAuthTimeOut::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    // Asked on another thread while the GUI thread waits; a non-zero answer brings the log-in
    // dialog, and any result of it but 1 ends this dialog with 0.
    const quint32 loggedIn = TokenCall::runAndWait<quint32>(
        [manager = m_manager, session = m_session] { return manager->loggedIn(session, CKU_USER); });
    if (loggedIn != 0) {
        QLoginDialog login(m_manager, m_session, this);
        if (ModalRunner::exec(login) != 1) {
            done(0);
            return;
        }
    }
    const int seconds = typedSeconds();
    bool written = false;
    if (ui->checkBox->isChecked()) {
        // A checked box writes NoTimeout whatever the field holds.
        written = setTimeOutValue(NoTimeout);
    } else if (seconds >= MinimumSeconds && seconds <= MaximumSeconds) {
        written = setTimeOutValue(static_cast<CK_ULONG>(seconds));
    } else {
        // Nothing to write, but the log-in above must not outlast the dialog.
        OffThreadCall::run(tr("The timeout value is being changed."), this,
                           [manager = m_manager, session = m_session] { return manager->logout(session); });
    }
    // 1 only when the write returned CKR_OK.
    done(written ? 1 : 0);
}

bool QAuthTimeOut::setTimeOutValue(CK_ULONG value)
{
    TRACE_SCOPE(Category);
    // Copied into locals so that the [=] capture below takes these values, not the dialog's
    // members.
    QPKCSManager* manager = m_manager;
    const CK_SESSION_HANDLE session = m_session;
    const CK_OBJECT_HANDLE pinObject = m_pinObject;
    // Set while the write runs, so slotsChanged ignores token events until it returns.
    m_writing = true;
    const quint32 rv = OffThreadCall::run(tr("The timeout value is being changed."), this, [=] {
        // Without a PIN object found at the start there is nothing to write to.
        quint32 written = CKR_OBJECT_HANDLE_INVALID;
        if (pinObject != CK_INVALID_HANDLE) {
            CK_ULONG seconds = value;
            CK_ATTRIBUTE attribute = {vendorp11::CKA_AUTH_TIMEOUT, &seconds, sizeof(seconds)};
            written = manager->setAttributeValue(session, pinObject, &attribute, 1);
        }
        // The next token command asks for the PIN again, whatever came of the write.
        manager->logout(session);
        return written;
    });
    m_writing = false;
    scope.result = static_cast<int>(rv);
    if (rv == CKR_OK) {
        return true;
    }
    // With no PIN object nothing was written, so no message is shown.
    if (pinObject == CK_INVALID_HANDLE) {
        return false;
    }
    const QString code = hexCode(rv);
    QMessageDialog::showError(
        rv == CKR_DEVICE_MEMORY
            ? tr("Cannot write object contents (0x%1). Token out of memory (0x%1).").arg(code)
            : tr("Cannot write object contents (0x%1). Please contact your RA.").arg(code),
        this, nullptr);
    return false;
}

void QAuthTimeOut::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    done(0);
}

void QAuthTimeOut::slotsChanged(CK_ULONG slotID, int /*status*/)
{
    TRACE_SCOPE(Category);
    // While the value is written its own result tells what happened.
    if (m_writing) {
        return;
    }
    // busy is asked when the slot's answer comes back, since a write may have started since the
    // event.
    m_read->checkSessionEvent(m_manager, m_session, slotID, [this] { return m_writing; });
}
