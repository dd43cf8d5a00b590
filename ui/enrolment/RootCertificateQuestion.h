#pragma once

#include "ui/framework/QBaseDialog.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace Ui {
class RootCertificateQuestion;
}

// The question before a root certificate that an enrolment server sent joins the user's trusted
// roots: the roots end every chain the program verifies, so the user checks the certificate with the
// RA first, as the system asks before a root joins the user's root store. What the user checks comes
// first and whole: the SHA-1 thumbprint, worked out here from the certificate itself. The name is
// what the server chose to put in it, so it keeps to one line (elided, whole in its tool tip as
// plain text) and shows every character that could lay out text of its own escaped: no name can
// push the thumbprint away or pass off a line of its own as part of the question.
class RootCertificateQuestion : public QBaseDialog
{
    Q_OBJECT

public:
    // `root`: the certificate (DER).
    RootCertificateQuestion(const QByteArray& root, QWidget* parent);
    ~RootCertificateQuestion() override;

    // True when the user agreed to trust the root.
    static bool ask(const QByteArray& root, QWidget* window);

    // The SHA-1 thumbprint of the certificate (DER) as the question shows it: upper-case
    // hexadecimal with ':' between bytes, ten bytes a line.
    static QString thumbprintText(const QByteArray& root);
    // The certificate's name as the question's tool tip gives it whole (escaped, cut when longer
    // than any CA's name); empty when the certificate cannot be read.
    QString name() const { return m_name; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void on_okButton_clicked();
    void on_cancelButton_clicked();

private:
    // Fits the name into its label's one line.
    void elideName();

    QString m_name;
    std::unique_ptr<Ui::RootCertificateQuestion> ui;
};
