#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <memory>

namespace Ui {
class QueryUnknownMessage;
}

// Tells the user that the card's ATR is not registered for CryptoAPI applications and asks for it
// to be reported to the vendor's support; the report can be copied to the clipboard.
class QueryUnknownMessage : public QBaseDialog
{
    Q_OBJECT

public:
    // `atrText`: the ATR as upper-case hexadecimal digits without separators.
    QueryUnknownMessage(const QString& atrText, const QString& cspName, QWidget* parent);
    ~QueryUnknownMessage() override;

private slots:
    void on_cancelButton_clicked();
    void on_okButton_clicked();

private:
    QString m_atrText;
    std::unique_ptr<Ui::QueryUnknownMessage> ui;
    QString m_cspName;
};
