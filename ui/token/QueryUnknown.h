#pragma once

#include "crypto/SmartCardInfo.h"
#include "token/CardAtrReader.h"
#include "ui/framework/QBaseDialog.h"
#include "ui/token/JavaCardProfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>
#include <p11-kit/pkcs11.h>

class QPKCSManager;
class TokenCall;

namespace Ui {
class QueryUnknown;
}

// Registers a Java Card whose model the middleware does not know: shows the card key that names
// its registry settings and gives the card a copy of a known card's settings, written into the
// registry ("Apply Settings") or saved as a registry file ("Save Registry File"), under a name the
// user enters. exec() gives 1 after a registration or a saved file, else 0.
//
// The reader's slot information and the card's ATR are read on a thread of the dialog's own (card
// input and output); until they are in, the known cards cannot be chosen. A dialog closed meanwhile
// does not wait for the read.
class QueryUnknown : public QBaseDialog
{
    Q_OBJECT

public:
    // `cardKeyText`: the card key (CPLC) as upper-case hexadecimal digits without separators.
    // `readAtr`: the PC/SC layer unless replaced (a platform without PC/SC, tests); called on the
    // dialog's reading thread.
    QueryUnknown(QPKCSManager* manager, const QString& cardKeyText, CK_SLOT_ID slotID, QWidget* parent,
                 CardAtrReader::Function readAtr = CardAtrReader::Function());
    ~QueryUnknown() override;

signals:
    void updateMainStatus(const QString& status);

private slots:
    void on_cancelButton_clicked();
    void on_okButton_clicked();
    void on_saveButton_clicked();
    void on_checkBox_stateChanged(int state);
    void fillComboBox();
    void on_copyButton_clicked();
    // 0 when the new card's profile and its smart-card entry were written, in one write of the
    // registry; 1 after a failure, which has been shown and has changed nothing in the registry.
    uint registerInRegistry();
    // The registry file text, or an empty text after a failure that has been shown.
    QString saveToFile();

private:
    // The card key's field as wide as the key.
    void showWholeKey();
    void startCardReading(const CardAtrReader& cardReader);
    // The card's ATR, or none when it could not be read.
    void cardRead(const std::optional<QByteArray>& read);
    // Why the settings cannot be made for this card (shown to the user), or empty.
    QString registrationProblem() const;
    // The new card's name from the prompt, pre-filled with the known card's; empty when the prompt
    // was cancelled or, with a message, when the card cannot be registered at all.
    QString askName();
    // The chosen known card's values with the new name; false after a failure that has been shown.
    bool readKnownCard(JavaCardProfile::Order order, QVector<JavaCardProfile::Value>* values);
    QString profileBase() const;
    QString knownCardPath() const;

    QPKCSManager* m_manager;
    SmartCardInfo m_card;
    QStringList m_knownCardPaths;
    bool m_fallback = false;
    QString m_cardKey;
    std::unique_ptr<Ui::QueryUnknown> ui;
    CK_SLOT_ID m_slot;
    std::unique_ptr<TokenCall> m_cardReading;
};
