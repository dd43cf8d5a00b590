#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <memory>
#include <p11-kit/pkcs11.h>

#include "token/TokenFactsReader.h"

class QAction;
class QClipboard;
class QJavaCardManager;
class QPKCSManager;
class QTreeWidgetItem;
class TokenCall;
class WrappingTextDelegate;

namespace Ui {
class QShowTokenInfoDialog;
}

// Shows, as a list of names and values, what the program can find out about the token in one slot:
// token information, card model, ATR and smart-card registration, Java Card applet, PIN and PUK
// state, PIN limits, time-out, last change and tries, and the token's memory. One row or the whole
// list can be copied; the list can be saved as a report. The facts are read once, off the GUI
// thread, right after the dialog is made; the list shows them when they come back.
// exec() gives 0 (Close, Escape, or a slot event of the dialog's slot).
class QShowTokenInfoDialog : public QBaseDialog
{
    Q_OBJECT

public:
    QShowTokenInfoDialog(QPKCSManager* manager, QJavaCardManager* javaCard, CK_SLOT_ID slotID, QWidget* parent);
    ~QShowTokenInfoDialog() override;

    // Reads the ATR of the card in a reader: PC/SC unless replaced (a platform without PC/SC, tests).
    // The read starts once the event loop runs, so a reader set right after construction is used.
    void setAtrReader(CardAtrReader::Function reader);

    // The model name of the card by the maker's card-model list read with the facts.
    QString getTokenModel(const CK_TOKEN_INFO& tokenInfo) const;
    // "[name]: value" and CR LF for every row, in list order.
    QString allInfoToText() const;
    // The value of a memory row: the figures as the token reports them, or "not available".
    static QString memoryText(CK_ULONG total, CK_ULONG free);

signals:
    void updateMainStatus(QString status);

public slots:
    void slotsChanged(CK_ULONG slotID, int status);
    void contextMenuCopy();
    void contextMenuCopyAll();
    void on_saveButton_clicked();

private:
    // Starts reading the facts; the list is built when they come back.
    void updateData();
    void showFacts(const TokenFactsReader::Facts& facts);
    void addRow(const QString& name, const QString& value);
    void styleRows();
    QString pinStatus(CK_FLAGS flags) const;
    QString pukStatus() const;
    QString timeoutText() const;
    void updateCopyAction();

    QPKCSManager* m_manager;
    QJavaCardManager* m_javaCard;
    CK_SLOT_ID m_slotID;
    std::unique_ptr<Ui::QShowTokenInfoDialog> ui;
    QClipboard* m_clipboard;
    QAction* m_copyAction = nullptr;
    WrappingTextDelegate* m_rows = nullptr;
    CardAtrReader::Function m_readAtr;
    TokenFactsReader::Facts m_facts;
    // Last: destroyed first, so no read outlives what the dialog was given.
    std::unique_ptr<TokenCall> m_read;
};
