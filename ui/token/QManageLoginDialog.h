#pragma once

#include "ui/framework/QBaseDialog.h"

#include <memory>
#include <p11-kit/pkcs11.h>

class DialogRead;
class QJavaCardManager;
class QPKCSManager;
class TokenInformation;

namespace Ui {
class QManageLoginDialog;
}

// Asks which credential operation to run on a token: unlock the PIN, change the PIN, change the
// transport PIN or change the PUK. Offers only what the token's state and the configuration allow,
// decided once from a read of the token off the GUI thread, which starts when it is built and
// ends before it is shown; it changes nothing on the token. exec() gives the choice
// (ManageLoginChoice); the caller then runs QChangeLoginDialog in the matching mode.
class QManageLoginDialog : public QBaseDialog
{
    Q_OBJECT

public:
    enum ManageLoginChoice
    {
        Cancelled = 0,           // also: an event of the token's slot ended the dialog
        UnlockPin = 10,          // QChangeLoginDialog::UnlockPinMode
        ChangePin = 11,          // QChangeLoginDialog::ChangePinMode
        ChangePuk = 12,          // QChangeLoginDialog::ChangePukMode
        ChangeTransportPin = 13, // QChangeLoginDialog::TransportPinMode
    };

    // The choices the configuration allows: "Actions/UnlockPINAction", "Actions/ChangePINAction" and
    // "Actions/ChangePUKAction" (which also allows changing the transport PIN) set to "on".
    struct AllowedChoices
    {
        bool unlockPin = false;
        bool changePin = false;
        bool changePuk = false;

        static AllowedChoices fromConfiguration();
    };

    // The choices a token offers, and the one checked first (Cancelled for none).
    struct Offer
    {
        bool unlockPin = false;
        bool changePin = false;
        bool changeTransportPin = false;
        bool changePuk = false;
        int preselected = Cancelled;
    };

    QManageLoginDialog(QPKCSManager* manager, QJavaCardManager* javaCard, CK_SLOT_ID slot, QWidget* parent);
    ~QManageLoginDialog() override;

    // From the token flags alone for a card that is not a Java Card, from the refreshed token
    // record for a Java Card.
    static Offer decide(CK_FLAGS tokenFlags, const TokenInformation& token, bool javaCard,
                        const AllowedChoices& allowed);

private slots:
    void on_okButton_clicked();
    void slotsChanged(CK_ULONG slotID, int status);
    void on_cancelButton_clicked();

private:
    // The offer of the token in the slot, from its flags and its refreshed record; token and card
    // input and output, off the GUI thread.
    static Offer readOffer(QPKCSManager* manager, QJavaCardManager* javaCard, CK_SLOT_ID slot,
                           const AllowedChoices& allowed);
    void showOffer(const Offer& offer);

    std::unique_ptr<Ui::QManageLoginDialog> ui;
    QPKCSManager* m_manager;
    QJavaCardManager* m_javaCard;
    CK_SLOT_ID m_slot;
    // Last: destroyed first, so no read outlives what the dialog was given.
    std::unique_ptr<DialogRead> m_read;
};
