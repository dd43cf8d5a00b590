/*
 * Asks whether to add a server's root certificate to the trusted roots, showing its SHA-1
 * thumbprint and subject label. ask() builds the dialog, runs it modally, logs the answer and
 * returns whether the result was 1. The full name stays in m_name and in the tooltip, and the
 * label shows it elided to the width it has. elideName runs at construction, on show and on each
 * resize, so the cut follows the layout.
 */
#include "ui/enrolment/RootCertificateQuestion.h"

#include "crypto/QCertificate.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_RootCertificateQuestion.h"
#include "ui/framework/ThemePicture.h"

#include <QCryptographicHash>
#include <QFontMetrics>
#include <QPixmap>
#include <QTextDocument>

namespace {

constexpr int Category = ModeBasic;
// With ten digest bytes a line, the 20-byte SHA-1 digest gives two lines.
constexpr int ThumbprintBytesALine = 10;

} // namespace

RootCertificateQuestion::RootCertificateQuestion(const QByteArray& root, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::RootCertificateQuestion>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->titleLabel->setText(inReadingDirection(ui->titleLabel->text()));
    ui->thumbprint->setText(thumbprintText(root));
    // Hexadecimal digits and colons read left to right in a right-to-left window too.
    ui->thumbprint->setLayoutDirection(Qt::LeftToRight);
    QCertificate certificate;
    // A name exists only when open returns 0. Otherwise m_name stays empty, and the label and
    // tooltip are empty too.
    if (certificate.open(root, 16) == 0) {
        // The server's text: what it holds is shown as it is, never as layout, and cut when longer
        // than any CA's name.
        m_name = shownForeignText(certificate.subjectLabel());
    }
    // The tooltip holds the full name converted from plain text, so markup in it is shown as text
    // and not rendered.
    ui->name->setToolTip(m_name.isEmpty() ? QString()
                                          : Qt::convertFromPlainText(m_name, Qt::WhiteSpaceNormal));

    ui->dialogMainFrame->setStyleSheet(
        QStringLiteral("QFrame#dialogMainFrame{background: %1;}")
            .arg(getConfigurationValue(QStringLiteral("Theme/PRIMARY_COLOR_LIGHT"))));
    ui->messageIcon->setPixmap(ThemePicture::pixmap(QStringLiteral("icons/icon_question.png")));
    // The question colour is added after each label's own style sheet from the form.
    const QString colour =
        QStringLiteral(";color:%1;").arg(getConfigurationValue(QStringLiteral("Theme/QUESTION_FONTCOLOR")));
    ui->titleLabel->setStyleSheet(
        ui->titleLabel->styleSheet() +
        QStringLiteral(";color:%1;")
            .arg(getConfigurationValue(QStringLiteral("Theme/QUESTION_TITLE_FONTCOLOR"))));
    for (QLabel* label : {ui->thumbprintCaption, ui->thumbprint, ui->nameCaption, ui->name, ui->message}) {
        label->setStyleSheet(label->styleSheet() + colour);
    }
    elideName();
}

RootCertificateQuestion::~RootCertificateQuestion() = default;

bool RootCertificateQuestion::ask(const QByteArray& root, QWidget* window)
{
    TRACE_SCOPE(Category);
    RootCertificateQuestion question(root, window);
    // Only a result of exactly 1, from OK, counts as confirmed. Any other result counts as
    // declined.
    const bool confirmed = ModalRunner::exec(question) == 1;
    LOG_INFO << (confirmed ? "The user added the server's root certificate to the trusted roots."
                           : "The user did not add the server's root certificate to the trusted roots.");
    return confirmed;
}

QString RootCertificateQuestion::thumbprintText(const QByteArray& root)
{
    const QByteArray digest = QCryptographicHash::hash(root, QCryptographicHash::Sha1);
    QStringList lines;
    // Example: digest bytes 0 to 9 make the first line and bytes 10 to 19 the second, each as
    // colon-separated hex.
    for (int start = 0; start < digest.size(); start += ThumbprintBytesALine) {
        lines << toColonHex(digest.mid(start, ThumbprintBytesALine));
    }
    return lines.join(QLatin1Char('\n'));
}

void RootCertificateQuestion::resizeEvent(QResizeEvent* event)
{
    QBaseDialog::resizeEvent(event);
    elideName();
}

void RootCertificateQuestion::showEvent(QShowEvent* event)
{
    QBaseDialog::showEvent(event);
    elideName();
}

void RootCertificateQuestion::elideName()
{
    // The label's width once laid out; before that, the frame's room for it.
    ui->name->ensurePolished();
    const QMargins margins = ui->frameLayout->contentsMargins();
    // Before the dialog is shown the label has no laid-out width, so the frame's minimum width
    // less its layout margins is used.
    const int room = ui->name->isVisible()
                         ? ui->name->width()
                         : ui->dialogMainFrame->minimumWidth() - margins.left() - margins.right();
    // Each call elides m_name and not the current text, so a wider label shows more of the name
    // again.
    ui->name->setText(ui->name->fontMetrics().elidedText(m_name, Qt::ElideRight, room));
}

void RootCertificateQuestion::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    done(1);
}

void RootCertificateQuestion::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    done(0);
}
