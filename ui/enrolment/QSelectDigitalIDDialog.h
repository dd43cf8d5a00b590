#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <memory>

#include <p11-kit/pkcs11.h>

class QPKCSManager;
class QSystemCertificate;
class TokenCall;

namespace Ui {
class QSelectDigitalIDDialog;
}

// The digital ID to renew: for the key store "HW_KEYSTORE" a certificate of the session's token
// that has a private key with its CKA_ID, for any other key store a certificate of the "MY" stores
// with a key. Both lists are read off the GUI thread, the store's before the dialog is shown; the
// token list is read again on every slot event. OK is enabled while the list has an entry. exec() gives 1 after OK, 0 after Cancel or Escape.
class QSelectDigitalIDDialog : public QBaseDialog
{
    Q_OBJECT

public:
    QSelectDigitalIDDialog(QPKCSManager* manager, CK_SESSION_HANDLE session, const QString& keystore,
                           QWidget* parent);
    ~QSelectDigitalIDDialog() override;

    int nDigitalIDs() const;
    // The chosen token certificate; 0 when the list is empty or is the store list.
    CK_OBJECT_HANDLE getSelectedCertificateHandle() const;
    // The chosen store record, shared with the caller so it outlives the dialog; null when the list
    // is empty or is the token list.
    QSharedPointer<QSystemCertificate> getSelectedSystemCertificate() const;

    // One certificate of the token as the reader found it.
    struct TokenEntry
    {
        CK_OBJECT_HANDLE handle = 0;
        quint32 labelResult = 0;
        QByteArray label;
        bool hasKey = false;
    };

public slots:
    void slotsChanged(CK_ULONG slotID, int status);

private slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();

private:
    void updateDigitalIDs();
    void readToken();
    void readTokenWhenFree();
    void showTokenEntries(const QVector<TokenEntry>& entries);
    void readStore();
    void listStore(const QVector<QSharedPointer<QSystemCertificate>>& records);
    void finishList();

    std::unique_ptr<Ui::QSelectDigitalIDDialog> ui;
    const QString m_keystore;
    QPKCSManager* const m_manager;
    const CK_SESSION_HANDLE m_session;
    QList<QSharedPointer<QSystemCertificate>> m_storeRecords;
    std::unique_ptr<TokenCall> m_read;
    // A slot event came while the token was being read: read it again when that read ends.
    bool m_readAgain = false;
};
