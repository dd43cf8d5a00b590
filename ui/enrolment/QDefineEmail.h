#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <memory>

class FieldCheckMarks;

namespace Ui {
class QDefineEmail;
}

// The new e-mail address of an amendment renewal, beside the order's current one and the product
// being renewed. An empty field keeps the current address; a typed address must hold an at sign
// with a character before it and three after it. exec() gives 1 after Confirm, 0 after Escape.
class QDefineEmail : public QBaseDialog
{
    Q_OBJECT

public:
    QDefineEmail(const QString& currentEmail, const QString& certType, QWidget* parent);
    ~QDefineEmail() override;

    // As typed, blanks included; empty when the field is.
    QString getNewEmail() const;

private slots:
    void on_newEmail_textEdited(const QString& newEmail);
    void on_okButton_clicked();

private:
    static bool isAcceptable(const QString& email);
    void updateOkButton();

    std::unique_ptr<Ui::QDefineEmail> ui;
    std::unique_ptr<FieldCheckMarks> m_marks;
};
