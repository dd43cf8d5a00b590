/*
 * Asks for the new e-mail address of a renewal. Each edit runs the same rough pattern check, which
 * enables OK and, through FieldCheckMarks, shows the balloon with the wrong mark or the correct
 * mark. An empty field passes. OK hides the dialog and ends it with 1, and the caller then reads
 * the field as typed.
 */
#include "ui/enrolment/QDefineEmail.h"

#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "ui/enrolment/FieldCheckMarks.h"
#include "ui_QDefineEmail.h"
#include "ui/framework/ThemePicture.h"

#include <QRegularExpression>

namespace {

constexpr int Category = ModeBasic;

} // namespace

QDefineEmail::QDefineEmail(const QString& currentEmail, const QString& certType, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QDefineEmail>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information.png")));
    // Stays hidden until an acceptable address that is not empty is typed.
    ui->newEmailStatus->hide();
    // The server's texts, shown as what they hold.
    ui->currentEmail->setText(escapeNonPrintable(currentEmail));
    ui->productName->setText(escapeNonPrintable(certType));
    m_marks = std::make_unique<FieldCheckMarks>(this);
    ui->newEmail->setFocus(Qt::OtherFocusReason);
    updateOkButton();
}

QDefineEmail::~QDefineEmail() = default;

QString QDefineEmail::getNewEmail() const
{
    return ui->newEmail->text();
}

bool QDefineEmail::isAcceptable(const QString& email)
{
    // Each "." stands for any character: a rough check that catches a half-typed address only.
    static const QRegularExpression pattern(QStringLiteral(".+@.+..+"));
    return email.isEmpty() || pattern.match(email).hasMatch();
}

void QDefineEmail::updateOkButton()
{
    ui->okButton->setEnabled(isAcceptable(ui->newEmail->text()));
}

void QDefineEmail::on_newEmail_textEdited(const QString& newEmail)
{
    updateOkButton();
    if (!isAcceptable(newEmail)) {
        // The status label keeps its visibility: the wrong mark shows only after a valid address.
        m_marks->show(tr("Please confirm if the email is correct.\n"), ui->newEmail, ui->newEmailStatus);
        return;
    }
    m_marks->show(QString(), ui->newEmail, ui->newEmailStatus);
    // The correct mark shows for a typed address and is hidden again when the field is cleared,
    // since an empty field keeps the current address.
    ui->newEmailStatus->setVisible(!newEmail.isEmpty());
}

void QDefineEmail::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    hide();
    done(1);
}
