/*
 * Decides which credential operations to offer for one token slot and returns the user's pick as
 * the dialog's result code. The constructor hides the four choices and starts a DialogRead. Its
 * reader, readOffer, gets copies of the manager, the Java Card manager, the slot and the
 * configured choices, never the dialog. Its result reaches showOffer, which reveals and preselects
 * buttons. readOffer gathers the token flags, the slot info and a refreshed TokenInformation, and
 * decide turns them into an Offer. OK maps the checked button to a ManageLoginChoice, while Cancel
 * or any event of this slot ends the dialog with Cancelled.
 */
#include "ui/token/QManageLoginDialog.h"

#include "foundation/AppResult.h"
#include "foundation/Configuration.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/QJavaCardManager.h"
#include "token/QPKCSManager.h"
#include "token/TokenInformation.h"
#include "ui/token/DialogRead.h"
#include "ui_QManageLoginDialog.h"
#include "vendorabi/JavaCardApi.h"

#include <QByteArray>

namespace {

constexpr int Category = ModeBasic;

bool isOn(const char* key)
{
    // Only a value equal to "on" enables an action; every other value reads as off.
    return getConfigurationValue(QLatin1String(key)) == QLatin1String("on");
}

// Every answer of the Java Card library but "not a Java Card", failures included, counts as a
// Java Card: only then do the card's own credential facts decide.
bool isJavaCard(QJavaCardManager* javaCard, const CK_SLOT_INFO& slotInfo)
{
    QByteArray reader = QJavaCardManager::readerName(slotInfo);
    int javaCardFlag = 0;
    int initialised = 0;
    // javaCardFlag and initialised are filled by the call but never read here; only the return
    // code decides.
    const quint32 rv = javaCard->isAJavaCard(reader.data(), &javaCardFlag, &initialised);
    // A nonzero code is logged even when it is JC_E_NOT_A_JAVA_CARD, the one code that makes the
    // function return false.
    if (rv != 0) {
        LOG_ERROR << QStringLiteral("Function isAJavaCard given an error (0x%1)").arg(hexCode(rv));
    }
    if (rv == JC_E_NOT_A_JAVA_CARD) {
        LOG_DEBUG << "Card not recognized as a javacard";
        return false;
    }
    LOG_DEBUG << "Card was recognized as a javacard";
    return true;
}

} // namespace

// The choices are read once, in the constructor, and moved into the reader lambda as a value, so
// the read never consults the configuration for them.
QManageLoginDialog::AllowedChoices QManageLoginDialog::AllowedChoices::fromConfiguration()
{
    AllowedChoices allowed;
    allowed.unlockPin = isOn("Actions/UnlockPINAction");
    allowed.changePin = isOn("Actions/ChangePINAction");
    allowed.changePuk = isOn("Actions/ChangePUKAction");
    return allowed;
}

QManageLoginDialog::QManageLoginDialog(QPKCSManager* manager, QJavaCardManager* javaCard, CK_SLOT_ID slot,
                                       QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QManageLoginDialog>()), m_manager(manager),
      m_javaCard(javaCard), m_slot(slot)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    // Nothing can be picked before the read is in; showOffer reveals only the offered choices.
    for (QWidget* choice : {ui->unblockPINRadioButton, ui->changePINRadioButton, ui->transportPINRadioButton,
                            ui->changePUKRadioButton}) {
        choice->setVisible(false);
    }
    // Connected before the read starts, so an event of this slot during the read still ends the
    // dialog.
    connect(m_manager, &QPKCSManager::slotsChanged, this, &QManageLoginDialog::slotsChanged);
    m_read = std::make_unique<DialogRead>(this);
    // The reader lambda captures plain values, not this, so it needs nothing from the dialog while
    // it runs; only the completion callback, which touches widgets, captures this.
    m_read->start<Offer>(
        [manager = m_manager, javaCard = m_javaCard, slot = m_slot, allowed = AllowedChoices::fromConfiguration()] {
            return readOffer(manager, javaCard, slot, allowed);
        },
        [this](Offer offer) { showOffer(offer); });
}

QManageLoginDialog::Offer QManageLoginDialog::readOffer(QPKCSManager* manager, QJavaCardManager* javaCard,
                                                        CK_SLOT_ID slot, const AllowedChoices& allowed)
{
    // A token that cannot be read has no flags: it offers nothing that needs one, and its slot's
    // event, which will follow, ends the dialog.
    CK_TOKEN_INFO tokenInfo = {};
    const CK_FLAGS flags = manager->getTokenInfo(slot, &tokenInfo) == CKR_OK ? tokenInfo.flags : 0;
    CK_SLOT_INFO slotInfo = {};
    manager->getSlotInfo(slot, &slotInfo);
    // Refresh fills the record that decide uses for a Java Card; the flags are handed over as an
    // int.
    TokenInformation token(manager, javaCard, slot, static_cast<int>(flags));
    token.Refresh(slot);
    return decide(flags, token, isJavaCard(javaCard, slotInfo), allowed);
}

void QManageLoginDialog::showOffer(const Offer& offer)
{
    ui->unblockPINRadioButton->setVisible(offer.unlockPin);
    ui->changePINRadioButton->setVisible(offer.changePin);
    ui->transportPINRadioButton->setVisible(offer.changeTransportPin);
    ui->changePUKRadioButton->setVisible(offer.changePuk);
    // decide never preselects ChangePuk, so that choice stays unchecked even when it is the only
    // one offered. With Cancelled, no button is checked and OK does nothing until the user picks
    // one.
    switch (offer.preselected) {
    case ChangePin:
        ui->changePINRadioButton->setChecked(true);
        break;
    case UnlockPin:
        ui->unblockPINRadioButton->setChecked(true);
        break;
    case ChangeTransportPin:
        ui->transportPINRadioButton->setChecked(true);
        break;
    default:
        break;
    }
    // Enter takes the offered choice (OK is the default button); the arrow keys pick another.
    for (QRadioButton* choice : {ui->changePINRadioButton, ui->unblockPINRadioButton, ui->transportPINRadioButton}) {
        if (choice->isChecked()) {
            choice->setFocus(Qt::OtherFocusReason);
        }
    }
}

QManageLoginDialog::~QManageLoginDialog() = default;

QManageLoginDialog::Offer QManageLoginDialog::decide(CK_FLAGS tokenFlags, const TokenInformation& token,
                                                     bool javaCard, const AllowedChoices& allowed)
{
    Offer offer;
    // The PUK permission also gates the transport PIN change, and either to-be-changed flag
    // counts. Example: flags USER_PIN_INITIALIZED and USER_PIN_TO_BE_CHANGED, with all allowed,
    // give changeTransportPin true, changePin false and unlockPin false, so ChangeTransportPin is
    // preselected.
    offer.changeTransportPin =
        (tokenFlags & (CKF_USER_PIN_TO_BE_CHANGED | CKF_SO_PIN_TO_BE_CHANGED)) != 0 && allowed.changePuk;
    // Both the token flag and the refreshed record must say the SO PIN is not locked.
    offer.changePuk = (tokenFlags & CKF_SO_PIN_LOCKED) == 0 && !token.soPinLocked && allowed.changePuk;
    const bool userPinLocked = (tokenFlags & CKF_USER_PIN_LOCKED) != 0;
    const bool userPinInitialised = (tokenFlags & CKF_USER_PIN_INITIALIZED) != 0;
    if (!javaCard) {
        // A pending transport change hides the ordinary change, so the transport PIN is set first.
        offer.changePin =
            !userPinLocked && userPinInitialised && allowed.changePin && !offer.changeTransportPin;
        offer.unlockPin = userPinLocked && userPinInitialised && allowed.unlockPin;
    } else {
        const bool r = token.filled;
        const bool i = token.tokenInitialized;
        const bool u = token.userPinInitialized;
        const bool l = token.userPinLocked;
        const bool s = token.soPinLocked;
        const bool t = token.userPinToBeChanged;
        const bool c = token.hasPuk;
        const bool a = token.vendorCredentialInitialized;
        const bool aLocked = token.vendorCredential != nullptr && token.vendorCredential->locked != 0;
        // A PIN with no days of validity left (0 or fewer) may be changed even while locked.
        const bool d = token.GetDaysPinStillValid() <= 0;
        // The user PIN is one the card's credential facts describe.
        const bool b = (r && !token.hasExtraCredentials && !token.model04) || token.hasUserPinCredential;
        // Example: r, i, b, l and u true, d and t false make (!l || d || !u) false, so no change
        // is offered. t alone, with r, i and the permission, offers it whatever b is.
        offer.changePin = r && i && allowed.changePin && ((b && (!l || d || !u)) || t);
        // Unlock needs the described PIN to be locked, then either an initialised token with a PUK
        // and an unlocked SO PIN, or an initialised vendor credential that is not locked itself.
        offer.unlockPin = b && l && ((r && i && c && !s) || (r && a && !aLocked)) && allowed.unlockPin;
    }
    // Preference order: change, then unlock, then transport change.
    if (offer.changePin) {
        offer.preselected = ChangePin;
    } else if (offer.unlockPin) {
        offer.preselected = UnlockPin;
    } else if (offer.changeTransportPin) {
        offer.preselected = ChangeTransportPin;
    }
    return offer;
}

// With no button checked, nothing happens and the dialog stays open.
void QManageLoginDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    if (ui->unblockPINRadioButton->isChecked()) {
        done(UnlockPin);
    } else if (ui->changePINRadioButton->isChecked()) {
        done(ChangePin);
    } else if (ui->changePUKRadioButton->isChecked()) {
        done(ChangePuk);
    } else if (ui->transportPINRadioButton->isChecked()) {
        done(ChangeTransportPin);
    }
}

void QManageLoginDialog::slotsChanged(CK_ULONG slotID, int /*status*/)
{
    TRACE_SCOPE(Category);
    // Events of other slots are ignored; any status of this slot's event cancels.
    if (slotID == m_slot) {
        done(Cancelled);
    }
}

void QManageLoginDialog::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    done(Cancelled);
}
