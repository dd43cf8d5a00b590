#include "ui/token/QLoginDialog.h"

#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/LockedCredential.h"
#include "token/QPKCSManager.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/token/DialogRead.h"
#include "ui/token/OffThreadCall.h"
#include "ui/token/SecretField.h"
#include "ui_QLoginDialog.h"
#include "vendorabi/VendorP11.h"
#include "ui/framework/ThemePicture.h"

#include <QVariant>
#include <algorithm>
#include <climits>

namespace {

constexpr int Category = ModeBasic;

// The token flags when the token could not be read.
constexpr CK_FLAGS UnreadFlags = 0xFFFFFFFFUL;

} // namespace

QLoginDialog::QLoginDialog(QPKCSManager* manager, CK_SESSION_HANDLE session, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QLoginDialog>()), m_manager(manager), m_session(session),
      m_tokenFlags(UnreadFlags)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    LOG_DEBUG << "Session = " << session;
    m_correctIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_correct.png"));
    m_wrongIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_wrong.png"));
    connect(m_manager, &QPKCSManager::slotsChanged, this, &QLoginDialog::slotsChanged);
    resetForm();
    m_read = std::make_unique<DialogRead>(this);
    m_read->start<TokenFacts>([manager = m_manager, session = m_session] { return readToken(manager, session); },
                              [this](TokenFacts facts) { showToken(facts); });
}

QLoginDialog::~QLoginDialog() = default;

void QLoginDialog::done(int result)
{
    SecretField::wipe(ui->PINEdit);
    QBaseDialog::done(result);
}

bool QLoginDialog::isTokenLocked() const
{
    TRACE_SCOPE(Category);
    const bool locked = flagsRead() && (m_tokenFlags & CKF_USER_PIN_LOCKED) != 0;
    LOG_DEBUG << "Token is locked ? = " << locked;
    return locked;
}

bool QLoginDialog::isTokenWorking() const
{
    TRACE_SCOPE(Category);
    const bool working = flagsRead();
    LOG_DEBUG << "Token is working ? = " << working;
    return working;
}

bool QLoginDialog::flagsRead() const
{
    return m_tokenFlags != UnreadFlags;
}

void QLoginDialog::resetForm()
{
    SecretField::wipe(ui->PINEdit);
    ui->PINEdit->setFocus(Qt::OtherFocusReason);
    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    ui->PINStatus->setPixmap(m_wrongIcon);
    if (m_balloon == nullptr) {
        m_balloon = new QKSUBalloonTip(this);
    }
    m_balloon->configureForInputChecks();
    // Hidden before anything is read, so a session that cannot be read shows no warning at all.
    ui->dialogAlarmFrame->hide();
}

QLoginDialog::TokenFacts QLoginDialog::readToken(QPKCSManager* manager, CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    TokenFacts facts;
    CK_SESSION_INFO sessionInfo = {};
    facts.sessionRead = manager->getSessionInfo(session, &sessionInfo) == CKR_OK;
    if (!facts.sessionRead) {
        return facts;
    }
    facts.slot = sessionInfo.slotID;
    facts.tokenRead = manager->getTokenInfo(facts.slot, &facts.tokenInfo) == CKR_OK;
    QVector<CK_OBJECT_HANDLE> found;
    facts.searchResult = manager->findCredentialObjects(session, vendorp11::CKAID_USER_PIN, &found);
    facts.pinFound = !found.isEmpty();
    if (facts.searchResult != CKR_OK || !facts.pinFound) {
        return facts;
    }
    QVariant tries;
    facts.triesResult = manager->getAttributeValue(session, found.constFirst(), vendorp11::CKA_TRIES_REMAINING, &tries);
    if (facts.triesResult == CKR_OK) {
        facts.tries = static_cast<int>(std::min<CK_ULONG>(tries.value<CK_ULONG>(), INT_MAX));
    }
    return facts;
}

void QLoginDialog::showToken(const TokenFacts& facts)
{
    TRACE_SCOPE(Category);
    // Nothing more can be prepared on a session that cannot be read.
    if (!facts.sessionRead) {
        return;
    }
    m_slot = facts.slot;
    QString label;
    if (facts.tokenRead) {
        m_tokenFlags = facts.tokenInfo.flags;
        m_pinLength = PinLengthRule(facts.tokenInfo.ulMinPinLen, facts.tokenInfo.ulMaxPinLen);
        label = fromPaddedText(reinterpret_cast<const char*>(facts.tokenInfo.label), sizeof(facts.tokenInfo.label));
    } else {
        // Kept, so that a cancelled dialog still tells its caller the token cannot be read.
        m_tokenFlags = UnreadFlags;
    }

    if (facts.searchResult != CKR_OK || !facts.pinFound) {
        // Before the dialog is shown the box lies over the window the user sees.
        QWidget* owner = isVisible() ? this : parentWidget();
        QMessageDialog::showError(
            tr("Error querying the pin object (0x%1).").arg(hexCode(static_cast<quint32>(facts.searchResult))),
            owner, nullptr);
        LOG_WARN << "Have found no object of type CKAID_USER_PIN. Error = " << facts.searchResult;
        done(0);
        return;
    }
    if (facts.triesResult != CKR_OK) {
        LOG_WARN << "Error retrieving the TriesRemaining on the PIN for the log entry. Error = " << facts.triesResult;
        // Without the count the user can still log in; the OK button must follow the limits.
        updateOkButton();
        return;
    }
    m_tries = facts.tries;
    LOG_DEBUG << "Number of attempts = " << *m_tries;
    showTriesWarning();
    ui->titleLabel->setText(tr("Login to '%1'").arg(label));
    updateOkButton();
}

QString QLoginDialog::triesWarning(CK_FLAGS tokenFlags, int tries)
{
    if ((tokenFlags & CKF_USER_PIN_COUNT_LOW) == 0 || tries <= 0) {
        return {};
    }
    if (tries == 1) {
        return tr("The PIN has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!");
    }
    return tr("The PIN has previously been entered incorrectly.\nWARNING: You have only %1 attempts left!")
        .arg(tries);
}

void QLoginDialog::showTriesWarning()
{
    const QString warning = flagsRead() ? triesWarning(m_tokenFlags, *m_tries) : QString();
    if (!warning.isEmpty()) {
        ui->warningLabel->setText(warning);
    }
    ui->dialogAlarmFrame->setVisible(!warning.isEmpty());
}

void QLoginDialog::updateOkButton()
{
    ui->okButton->setEnabled(m_pinLength.accepts(ui->PINEdit->text()));
}

void QLoginDialog::on_PINEdit_textEdited(const QString& PIN)
{
    TRACE_SCOPE(Category);
    updateOkButton();
    const QString hint = m_pinLength.hint(PIN, PinLengthRule::Pin).trimmed();
    if (hint.isEmpty()) {
        m_balloon->hide();
        ui->PINStatus->setPixmap(m_correctIcon);
        return;
    }
    m_balloon->play(hint, ui->PINEdit);
    ui->PINStatus->setPixmap(m_wrongIcon);
}

void QLoginDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    auto after = std::make_shared<AfterRefusal>();
    m_eventsDuringLogIn.clear();
    m_loggingIn = true;
    const quint32 rv = OffThreadCall::run(
        tr("The PIN is being checked."), this,
        [manager = m_manager, session = m_session, slot = m_slot, pin = ui->PINEdit->text(), after] {
            const quint32 loggedIn = manager->login(session, CKU_USER, pin);
            if (loggedIn != CKR_OK && loggedIn != CKR_USER_ALREADY_LOGGED_IN) {
                CK_TOKEN_INFO tokenInfo = {};
                after->flagsRead = manager->getTokenInfo(slot, &tokenInfo) == CKR_OK;
                after->flags = tokenInfo.flags;
                after->facts = readToken(manager, session);
            }
            return loggedIn;
        });
    m_loggingIn = false;
    scope.result = static_cast<int>(rv);
    LOG_DEBUG << QStringLiteral("PIN login - Show private objects (0x%1).").arg(hexCode(rv));
    // A session that is logged in already is what the caller asked for, and the module has not
    // counted the entry as a try.
    if (rv == CKR_OK || rv == CKR_USER_ALREADY_LOGGED_IN) {
        done(1);
        return;
    }
    // The refused PIN is done with: typed anew for the next try, and no copy of it is left while the
    // message is up (the call that sent it has gone, so the field's characters are its own).
    SecretField::wipe(ui->PINEdit);
    m_tokenFlags = after->flagsRead ? after->flags : UnreadFlags;
    QMessageDialog::showError(failureText(rv), this, nullptr);
    if (endedByEventDuringLogIn(after->facts)) {
        done(0);
        return;
    }
    afterFailedLogin(rv, after->facts);
}

bool QLoginDialog::endedByEventDuringLogIn(const TokenFacts& facts) const
{
    // The rule of every dialog on a session (DialogRead::checkSessionEvent), with the session as it
    // was read right after the refusal.
    for (CK_SLOT_ID eventSlot : m_eventsDuringLogIn) {
        if (!facts.sessionRead || facts.slot == eventSlot) {
            return true;
        }
    }
    return false;
}

QString QLoginDialog::failureText(CK_RV rv) const
{
    // The refusal that locked the PIN, or one of a PIN locked before, says how to go on.
    const bool locked = rv == CKR_PIN_LOCKED || (flagsRead() && (m_tokenFlags & CKF_USER_PIN_LOCKED) != 0);
    const QString refusal = refusalText(rv);
    return locked ? LockedCredential::withNotice(refusal, LockedCredential::pinNotice()) : refusal;
}

QString QLoginDialog::refusalText(CK_RV rv) const
{
    const QString code = hexCode(static_cast<quint32>(rv));
    if (rv == CKR_PIN_INCORRECT) {
        return tr("Login failed. PIN Incorrect (0x%1).").arg(code);
    }
    if (rv == CKR_PIN_LOCKED) {
        return tr("Login failed. The token is locked (0x%1).").arg(code);
    }
    if (rv == CKR_SAVED_STATE_INVALID) {
        return tr("Login failed. The saved state of the token is invalid (0x%1).").arg(code);
    }
    // Unreadable flags say nothing about a transport PIN.
    const bool toBeChanged =
        flagsRead() && (m_tokenFlags & (CKF_USER_PIN_TO_BE_CHANGED | CKF_SO_PIN_TO_BE_CHANGED)) != 0;
    if (rv == CKR_PIN_EXPIRED || toBeChanged) {
        return tr("The token has a transport PIN, which needs to be changed first (0x%1).").arg(code);
    }
    if (rv == CKR_SESSION_HANDLE_INVALID) {
        return tr("Please remove the token and insert it again (0x%1).").arg(code);
    }
    return tr("Login failed (0x%1).").arg(code);
}

void QLoginDialog::afterFailedLogin(CK_RV rv, const TokenFacts& facts)
{
    if (!m_tries.has_value()) {
        // Tries that were never read cannot be counted down: only the token itself can say the
        // PIN is used up.
        const bool locked = rv == CKR_PIN_LOCKED || isTokenLocked();
        if (locked) {
            done(0);
            return;
        }
        resetForm();
        showToken(facts);
        return;
    }
    *m_tries -= 1;
    if (*m_tries > 0) {
        resetForm();
        showToken(facts);
        return;
    }
    done(0);
}

void QLoginDialog::slotsChanged(CK_ULONG slotID, int /*status*/)
{
    TRACE_SCOPE(Category);
    if (m_loggingIn) {
        // The log-in's own result tells what happened first; the event is looked at after it.
        m_eventsDuringLogIn.append(slotID);
        return;
    }
    m_read->checkSessionEvent(m_manager, m_session, slotID, [this] { return m_loggingIn; });
}

void QLoginDialog::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    done(0);
}
