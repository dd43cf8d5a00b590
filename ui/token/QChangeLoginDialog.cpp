/*
 * Runs one PIN or PUK operation, chosen by the mode, on a slot. The constructor sets the mode's
 * texts and icons, then starts an off-thread read of the token info and the user PIN's tries left,
 * which showToken turns into length limits, the label and a warning. While the user types, each
 * field's edit handler (also replayed when the focus enters that field) recomputes the OK button
 * and a balloon hint. OK hides the dialog and runs the mode's call through OffThreadCall, then
 * reads the token's flags after a refusal so failureText can add a lock notice. Both done() and
 * the destructor wipe the three secret fields.
 */
#include "ui/token/QChangeLoginDialog.h"

#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/LockedCredential.h"
#include "token/QPKCSManager.h"
#include "token/ScopedSession.h"
#include "ui/framework/QKSUBalloonTip.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/token/DialogRead.h"
#include "ui/token/QLoginDialog.h"
#include "ui/token/SecretField.h"
#include "ui_QChangeLoginDialog.h"
#include "vendorabi/VendorP11.h"
#include "ui/framework/ThemePicture.h"

#include <QApplication>
#include <QVariant>
#include <QVector>
#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr int Category = ModeBasic;

} // namespace

QChangeLoginDialog::QChangeLoginDialog(QPKCSManager* manager, CK_SLOT_ID slot, int mode, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QChangeLoginDialog>()), m_manager(manager), m_slot(slot),
      m_mode(mode)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    ui->PINEdit->setFocus(Qt::OtherFocusReason);
    LOG_DEBUG << "Slot ID 'QChangeLoginDialog' = " << slot;
    m_correctIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_correct.png"));
    m_wrongIcon = ThemePicture::pixmap(QStringLiteral("icons/icon_wrong.png"));
    // Each status shows the wrong icon until its field is checked, on an edit or when the focus
    // enters it.
    for (QLabel* status : {ui->PINStatus, ui->newPINStatus, ui->confirmNewPINStatus}) {
        status->setPixmap(m_wrongIcon);
    }
    ui->dialogAlarmFrame->hide();
    m_balloon = new QKSUBalloonTip(this);
    m_balloon->configureForInputChecks();
    // Replaying a field's edit handler on focus shows its hint as soon as the user enters it, not
    // only once they type; the destructor disconnects this first.
    connect(qApp, &QApplication::focusChanged, this, &QChangeLoginDialog::focusChanged);
    connect(m_manager, &QPKCSManager::slotsChanged, this, &QChangeLoginDialog::slotsChanged);
    // The texts follow the mode even when the token cannot be read: the fields must say what the
    // operation will take.
    applyModeTexts();
    updateOkButton();
    m_read = std::make_unique<DialogRead>(this);
    // The reader captures only the manager and the slot by value, never this, so the off-thread
    // part touches no widget; showToken gets its result on the dialog.
    m_read->start<TokenFacts>([manager = m_manager, slot = m_slot] { return readToken(manager, slot); },
                              [this](TokenFacts facts) { showToken(facts); });
}

QChangeLoginDialog::~QChangeLoginDialog()
{
    // The fields lose their focus while they are deleted, after the form is gone.
    disconnect(qApp, &QApplication::focusChanged, this, &QChangeLoginDialog::focusChanged);
    // Wiped here too, for a dialog destroyed without done() having run.
    wipeFields();
}

void QChangeLoginDialog::done(int result)
{
    // Wiped before the base class ends the dialog, for a result of 1 and of 0 alike.
    wipeFields();
    m_balloon->hide();
    QBaseDialog::done(result);
}

void QChangeLoginDialog::wipeFields()
{
    for (QLineEdit* field : {ui->PINEdit, ui->newPINEdit, ui->confirmNewPINEdit}) {
        SecretField::wipe(field);
    }
}

PinLengthRule::Credential QChangeLoginDialog::firstCredential() const
{
    // ChangePukMode and UnlockPinMode give Puk; ChangePinMode, TransportPinMode and any other
    // value give Pin.
    return m_mode == ChangePukMode || m_mode == UnlockPinMode ? PinLengthRule::Puk : PinLengthRule::Pin;
}

PinLengthRule::Credential QChangeLoginDialog::newCredential() const
{
    return m_mode == ChangePukMode ? PinLengthRule::Puk : PinLengthRule::Pin;
}

QChangeLoginDialog::TokenFacts QChangeLoginDialog::readToken(QPKCSManager* manager, CK_SLOT_ID slot)
{
    TRACE_SCOPE(Category);
    TokenFacts facts;
    // A failed read leaves tokenInfo zero-initialized; the tries are still read, in their own
    // session.
    facts.tokenRead = manager->getTokenInfo(slot, &facts.tokenInfo) == CKR_OK;
    readUserPinTries(manager, slot, &facts);
    return facts;
}

void QChangeLoginDialog::showToken(const TokenFacts& facts)
{
    TRACE_SCOPE(Category);
    // A token that cannot be read asks for no warning and sets no limits.
    CK_FLAGS flags = 0;
    if (facts.tokenRead) {
        flags = facts.tokenInfo.flags;
        // Only a successful read replaces the rule, so a failed one keeps the rule set in the
        // header.
        m_pinLength = PinLengthRule(facts.tokenInfo.ulMinPinLen, facts.tokenInfo.ulMaxPinLen);
    }
    // The size bounds the read because the PKCS#11 label is blank-padded, not zero-terminated.
    ui->tokenLabel->setText(QStringLiteral("\"%1\"").arg(
        fromPaddedText(reinterpret_cast<const char*>(facts.tokenInfo.label), sizeof(facts.tokenInfo.label))));
    // triesResult holds whichever call stopped the read: opening the session, the object search,
    // or the attribute read.
    if (!facts.tries.has_value()) {
        // The dialog is not on screen yet: the box lies over the window the user sees.
        QMessageDialog::showError(tr("Error querying the pin object (0x%1).").arg(hexCode(facts.triesResult)),
                                  parentWidget(), nullptr);
    }
    // Called even without tries: the PUK modes warn from the token flags alone.
    showWarning(flags, facts.tries);
    updateOkButton();
}

void QChangeLoginDialog::applyModeTexts()
{
    switch (m_mode) {
    case ChangePukMode:
        LOG_TRACE << "Change PUK.";
        ui->titleLabel->setText(tr("Change PUK"));
        ui->PINLabel->setText(tr("Enter Old PUK"));
        ui->newPINLabel->setText(tr("Enter New PUK"));
        ui->confirmNewPINLabel->setText(tr("Confirm New PUK"));
        break;
    case UnlockPinMode:
        LOG_TRACE << "Unlock Pin.";
        ui->titleLabel->setText(tr("Unlock PIN"));
        ui->PINLabel->setText(tr("Enter PUK"));
        break;
    case TransportPinMode:
        LOG_TRACE << "Not Change Pin.";
        ui->titleLabel->setText(tr("Change Transport PIN"));
        ui->PINLabel->setText(tr("Enter transport PIN"));
        break;
    default:
        LOG_TRACE << "Change Pin.";
        break;
    }
}

void QChangeLoginDialog::readUserPinTries(QPKCSManager* manager, CK_SLOT_ID slot, TokenFacts* facts)
{
    // The user PIN's object in every mode: its counter decides the warning of the modes that take
    // the user PIN.
    const ScopedSession session(*manager, slot);
    LOG_DEBUG << QStringLiteral("OpenSession result = 0x%1").arg(hexCode(session.openResult()));
    // Without a session there is no object to look for: the opening's answer says why.
    quint32 rv = session.openResult();
    if (session.isOpen()) {
        QVector<CK_OBJECT_HANDLE> found;
        rv = manager->findCredentialObjects(session.handle(), vendorp11::CKAID_USER_PIN, &found);
        if (rv == CKR_OK && !found.isEmpty()) {
            QVariant value;
            // Only the first object found is read.
            rv = manager->getAttributeValue(session.handle(), found.constFirst(), vendorp11::CKA_TRIES_REMAINING,
                                            &value);
            if (rv == CKR_OK) {
                // Clamping to INT_MAX before the cast keeps a counter above it from turning into a
                // negative int.
                facts->tries = static_cast<int>(std::min<CK_ULONG>(value.value<CK_ULONG>(), INT_MAX));
            }
        }
    }
    facts->triesResult = rv;
    if (!facts->tries.has_value()) {
        LOG_WARN << "Error retrieving the TriesRemaining on the PIN for the log entry. Error = " << rv;
        return;
    }
    LOG_DEBUG << "Number of attempts = " << *facts->tries;
}

void QChangeLoginDialog::showWarning(CK_FLAGS tokenFlags, const std::optional<int>& tries)
{
    QString warning;
    // The final-try flag is tested first, so when both SO flags are set the stronger warning wins.
    if (firstCredential() == PinLengthRule::Puk) {
        if ((tokenFlags & CKF_SO_PIN_FINAL_TRY) != 0) {
            warning = tr(
                "The PUK has previously been entered incorrectly.\nWARNING: You have only 1 attempt left!");
        } else if ((tokenFlags & CKF_SO_PIN_COUNT_LOW) != 0) {
            warning =
                tr("The PUK has previously been entered incorrectly.\nWARNING: Repeated login failures may "
                   "lock the token!");
        }
    } else if (tries.has_value()) {
        // The old PIN and the transport PIN are both the user PIN: its own counter warns.
        warning = QLoginDialog::triesWarning(tokenFlags, *tries);
    }
    if (!warning.isEmpty()) {
        ui->warningLabel->setText(warning);
    }
    // With no warning the label keeps its old text, but the frame that holds it is hidden.
    ui->dialogAlarmFrame->setVisible(!warning.isEmpty());
}

void QChangeLoginDialog::updateOkButton()
{
    const QString newValue = ui->newPINEdit->text();
    // The old and new values must both pass the length rule, and the confirmation must equal the
    // new value exactly: a confirmation that differs in one character keeps OK disabled whatever
    // the lengths.
    ui->okButton->setEnabled(m_pinLength.accepts(ui->PINEdit->text()) && m_pinLength.accepts(newValue) &&
                             newValue == ui->confirmNewPINEdit->text());
}

void QChangeLoginDialog::showHint(QLineEdit* field, QLabel* status, const QString& hint)
{
    // Trimming makes a hint of only spaces or line breaks count as none.
    const QString text = hint.trimmed();
    if (text.isEmpty()) {
        m_balloon->hide();
        status->setPixmap(m_correctIcon);
        return;
    }
    m_balloon->play(text, field);
    status->setPixmap(m_wrongIcon);
}

void QChangeLoginDialog::on_PINEdit_textEdited(const QString& PIN)
{
    TRACE_SCOPE(Category);
    updateOkButton();
    showHint(ui->PINEdit, ui->PINStatus, m_pinLength.hint(PIN, firstCredential()));
}

void QChangeLoginDialog::on_newPINEdit_textEdited(const QString& newPIN)
{
    TRACE_SCOPE(Category);
    updateOkButton();
    const QString hint = m_pinLength.hint(newPIN, newCredential());
    showHint(ui->newPINEdit, ui->newPINStatus, hint);
    // Changing the new value can make a confirmation that matched wrong, or the reverse, so its
    // icon is recomputed here; it turns correct only for a non-empty, hint-free value equal to the
    // confirmation.
    const bool confirmed = !newPIN.isEmpty() && hint.isEmpty() && newPIN == ui->confirmNewPINEdit->text();
    ui->confirmNewPINStatus->setPixmap(confirmed ? m_correctIcon : m_wrongIcon);
}

void QChangeLoginDialog::on_confirmNewPINEdit_textEdited(const QString& confirmNewPIN)
{
    TRACE_SCOPE(Category);
    updateOkButton();
    QString hint = m_pinLength.hint(confirmNewPIN, newCredential());
    if (confirmNewPIN != ui->newPINEdit->text()) {
        // The mismatch text is appended to any length hint, so one balloon shows both.
        hint += PinLengthRule::mismatch(newCredential());
    }
    showHint(ui->confirmNewPINEdit, ui->confirmNewPINStatus, hint);
}

void QChangeLoginDialog::focusChanged(QWidget* /*old*/, QWidget* now)
{
    if (now == ui->PINEdit) {
        on_PINEdit_textEdited(ui->PINEdit->text());
    } else if (now == ui->newPINEdit) {
        on_newPINEdit_textEdited(ui->newPINEdit->text());
    } else if (now == ui->confirmNewPINEdit) {
        on_confirmNewPINEdit_textEdited(ui->confirmNewPINEdit->text());
    }
}

OffThreadCall::Call QChangeLoginDialog::operation() const
{
    QPKCSManager* manager = m_manager;
    const CK_SLOT_ID slot = m_slot;
    // Copies of the fields' texts: the call runs on another thread.
    const QString first = ui->PINEdit->text();
    const QString second = ui->newPINEdit->text();
    switch (m_mode) {
    case ChangePukMode:
        // The PUK is changed as the security officer: old PUK first, new PUK second.
        return [manager, slot, first, second] {
            return manager->setPIN(slot, CKU_SO, first, second);
        };
    case UnlockPinMode:
        return [manager, slot, first, second] {
            // The PUK unlocks the user PIN and sets the new one in the same call.
            return manager->initUserPIN(slot, first, second);
        };
    case TransportPinMode:
        // The transport PIN opens nothing: it is changed in a session nobody logs in to.
        return [manager, slot, first, second] {
            // The session is opened and closed inside the call, on the thread that runs it.
            const ScopedSession session(*manager, slot);
            if (!session.isOpen()) {
                return session.openResult();
            }
            return manager->setPINOnSession(session.handle(), first, second);
        };
    default:
        return [manager, slot, first, second] {
            return manager->setPIN(slot, CKU_USER, first, second);
        };
    }
}

QString QChangeLoginDialog::waitMessage() const
{
    switch (m_mode) {
    case ChangePukMode:
        return tr("The PUK is being changed.");
    case UnlockPinMode:
        return tr("The PIN is being unlocked.");
    case TransportPinMode:
        return tr("The transport PIN is being changed.");
    default:
        return tr("The PIN is being changed.");
    }
}

void QChangeLoginDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    // Hidden so that only the wait dialog is on screen while the call runs.
    setVisible(false);
    LOG_DEBUG << "Slot ID = " << m_slot;
    // Set before the run and cleared after it, so a slot event during the operation does not end
    // the dialog under the running call.
    m_running = true;
    // After a refusal the token's flags tell whether the entry has locked its PIN or PUK.
    auto flagsAfter = std::make_shared<std::optional<CK_FLAGS>>();
    const quint32 rv = OffThreadCall::run(
        waitMessage(), this, [call = operation(), manager = m_manager, slot = m_slot, flagsAfter] {
            const quint32 result = call();
            CK_TOKEN_INFO info = {};
            if (result != CKR_OK && manager->getTokenInfo(slot, &info) == CKR_OK) {
                *flagsAfter = info.flags;
            }
            return result;
        });
    m_running = false;
    scope.result = static_cast<int>(rv);
    if (rv == CKR_OK) {
        // A success ends the dialog at once with 1; done() wipes the fields.
        done(1);
        return;
    }
    // The refused entries are done with: no copy of them is left while the message is up (the call
    // that sent them has gone, so the fields' characters are their own).
    wipeFields();
    // Emitted before done(0), so the caller has the message before exec returns.
    emit messageError(failureText(rv, *flagsAfter));
    done(0);
}

QString QChangeLoginDialog::failureText(quint32 rv, const std::optional<CK_FLAGS>& flagsAfter) const
{
    // The first field's credential is the one the module checked, and the one a refusal locks.
    const bool puk = firstCredential() == PinLengthRule::Puk;
    const CK_FLAGS lockedFlag = puk ? CKF_SO_PIN_LOCKED : CKF_USER_PIN_LOCKED;
    // Either answer counts as locked: for example CKR_PIN_INCORRECT in UnlockPinMode with
    // CKF_SO_PIN_LOCKED set in the flags read afterwards gives the PUK notice.
    const bool locked = rv == CKR_PIN_LOCKED || (flagsAfter && (*flagsAfter & lockedFlag) != 0);
    const QString refusal = refusalText(rv);
    if (!locked) {
        return refusal;
    }
    return LockedCredential::withNotice(refusal, puk ? LockedCredential::pukNotice() : LockedCredential::pinNotice());
}

QString QChangeLoginDialog::refusalText(quint32 rv) const
{
    const QString code = hexCode(rv);
    // Only the PUK texts name a missing or removed token; for the PIN those codes fall to the
    // generic text.
    if (firstCredential() == PinLengthRule::Puk) {
        switch (rv) {
        case CKR_PIN_INCORRECT:
            return tr("Operation failed. PUK Incorrect (0x%1).").arg(code);
        case CKR_PIN_LOCKED:
            return tr("Operation failed. PUK Locked (0x%1).").arg(code);
        case CKR_SAVED_STATE_INVALID:
            return tr("Operation failed. The saved state of the token is invalid (0x%1).").arg(code);
        case CKR_TOKEN_NOT_PRESENT:
            return tr("Token not present(0x%1).").arg(code);
        case CKR_DEVICE_REMOVED:
            return tr("Token removed before the operation could complete (0x%1).").arg(code);
        default:
            return tr("Operation failed (0x%1).").arg(code);
        }
    }
    switch (rv) {
    case CKR_PIN_INCORRECT:
        return tr("Operation failed. PIN Incorrect (0x%1).").arg(code);
    case CKR_PIN_LOCKED:
        return tr("Operation failed. PIN Locked (0x%1).").arg(code);
    case CKR_SAVED_STATE_INVALID:
        return tr("Operation failed. The saved state of the token is invalid (0x%1).").arg(code);
    default:
        return tr("Operation failed (0x%1).").arg(code);
    }
}

void QChangeLoginDialog::slotsChanged(CK_ULONG slotID, int /*status*/)
{
    TRACE_SCOPE(Category);
    // Events of other slots are ignored; an event of this slot while nothing runs ends the dialog
    // with 0.
    if (!m_running && slotID == m_slot) {
        done(0);
    }
}
