/*
 * Asks twice for the new pass phrase of a renewed order. Each edit runs the length and character
 * checks, and so does each focus change, through the application-wide focusChanged signal.
 * problems() builds the messages that FieldCheckMarks shows at the field, and updateOkButton
 * enables OK only for a valid phrase that is the same in both fields. SecretField wipes the fields
 * when the dialog ends with any result other than 1, and again in the destructor, so getPassphrase
 * must be called between done(1) and destruction.
 */
#include "ui/enrolment/QDefinePassphrase.h"

#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "ui/enrolment/FieldCheckMarks.h"
#include "ui/token/SecretField.h"
#include "ui_QDefinePassphrase.h"
#include "ui/framework/ThemePicture.h"

#include <QApplication>
#include <QRegularExpression>

namespace {

constexpr int Category = ModeBasic;

const QRegularExpression& notLetterOrDigit()
{
    // Matches one or more characters outside the ASCII letters and digits. A match anywhere
    // refuses the phrase, so accented letters, blanks and punctuation all fail.
    static const QRegularExpression pattern(QStringLiteral("[^A-Za-z0-9]+"));
    return pattern;
}

} // namespace

QDefinePassphrase::QDefinePassphrase(const QString& certType, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QDefinePassphrase>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    // The server's text, shown as what it holds.
    ui->productName->setText(escapeNonPrintable(certType));
    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    m_marks = std::make_unique<FieldCheckMarks>(this);
    // Both fields start empty, so both start marked wrong before any check runs.
    ui->newPasswordStatus->setPixmap(m_marks->wrongIcon());
    ui->confirmPasswordStatus->setPixmap(m_marks->wrongIcon());
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &QDefinePassphrase::focusChanged);
    ui->newPassword->setFocus(Qt::OtherFocusReason);
    updateOkButton();
}

QDefinePassphrase::~QDefinePassphrase()
{
    // The base class hides the window and deletes the fields after the form is gone, and each of
    // those moves the focus: a quit while the dialog is open takes it apart that way.
    disconnect(m_focusConnection);
    wipeFields();
}

void QDefinePassphrase::done(int result)
{
    // After Confirm the caller still reads the pass phrase; the destructor wipes it then.
    if (result != 1) {
        wipeFields();
    }
    QBaseDialog::done(result);
}

void QDefinePassphrase::wipeFields()
{
    SecretField::wipe(ui->newPassword);
    SecretField::wipe(ui->confirmPassword);
}

QString QDefinePassphrase::getPassphrase() const
{
    return ui->confirmPassword->text();
}

bool QDefinePassphrase::isValid(const QString& pass)
{
    // Example: "abc123" passes. "abc12" is too short, "abc 123" holds a blank and "abcdefghijk" is
    // 11 characters long.
    return pass.size() >= minPassphraseLength && pass.size() <= maxPassphraseLength &&
           !notLetterOrDigit().match(pass).hasMatch();
}

QString QDefinePassphrase::problems(const QString& pass)
{
    QString message;
    // Both checks add to the message, so one message can hold two lines: "ab!" gets both the
    // length line and the character line.
    if (pass.size() < minPassphraseLength || pass.size() > maxPassphraseLength) {
        message += tr("Passphrase must have length between\n%1 and %2 characters.\n")
                       .arg(minPassphraseLength)
                       .arg(maxPassphraseLength);
    }
    if (notLetterOrDigit().match(pass).hasMatch()) {
        message += tr("Passphrase must contains only letters and/or numbers.\n");
    }
    return message;
}

void QDefinePassphrase::updateOkButton()
{
    const QString pass = ui->newPassword->text();
    // Enabled only when the confirm field equals the new field exactly, case included.
    ui->okButton->setEnabled(isValid(pass) && ui->confirmPassword->text() == pass);
}

void QDefinePassphrase::on_newPassword_textEdited(const QString& pass)
{
    updateOkButton();
    m_marks->show(problems(pass), ui->newPassword, ui->newPasswordStatus);
}

void QDefinePassphrase::on_confirmPassword_textEdited(const QString& pass)
{
    updateOkButton();
    QString message = problems(pass);
    // The confirm field gets its own length and character messages first, and the mismatch line
    // comes last.
    if (pass != ui->newPassword->text()) {
        message += tr("Passphrase not equal to confirmed Passphrase.\n");
    }
    m_marks->show(message, ui->confirmPassword, ui->confirmPasswordStatus);
}

void QDefinePassphrase::focusChanged(QWidget* /*old*/, QWidget* now)
{
    // Rechecks the field just entered, so its balloon and mark follow its current text even when
    // it has not been edited since.
    if (now == ui->confirmPassword) {
        on_confirmPassword_textEdited(ui->confirmPassword->text());
    } else if (now == ui->newPassword) {
        on_newPassword_textEdited(ui->newPassword->text());
    }
}

void QDefinePassphrase::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    hide();
    done(1);
}
