#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QString>
#include <memory>

class FieldCheckMarks;

namespace Ui {
class QDefinePassphrase;
}

// The new pass phrase of a renewed order, typed twice: 6 to 10 letters (A-Z, a-z) and digits. Each
// field is checked as the user types and when it gets the focus; Confirm is enabled only for a valid
// pass phrase typed the same twice. exec() gives 1 after Confirm, 0 after Escape. The fields are
// wiped when the dialog ends without Confirm, and when it goes, so the pass phrase lives on only in
// the caller's copy.
class QDefinePassphrase : public QBaseDialog
{
    Q_OBJECT

public:
    static constexpr int minPassphraseLength = 6;
    static constexpr int maxPassphraseLength = 10;

    QDefinePassphrase(const QString& certType, QWidget* parent);
    ~QDefinePassphrase() override;

    QString getPassphrase() const;

public slots:
    void done(int result) override;

private slots:
    void on_okButton_clicked();
    void on_newPassword_textEdited(const QString& pass);
    void on_confirmPassword_textEdited(const QString& pass);
    void focusChanged(QWidget* old, QWidget* now);

private:
    static bool isValid(const QString& pass);
    // The messages of the length and character checks.
    static QString problems(const QString& pass);
    void updateOkButton();
    void wipeFields();

    std::unique_ptr<Ui::QDefinePassphrase> ui;
    std::unique_ptr<FieldCheckMarks> m_marks;
    QMetaObject::Connection m_focusConnection;
};
