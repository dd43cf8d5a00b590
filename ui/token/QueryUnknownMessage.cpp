/*
 * Builds the dialog that asks the user to report an unregistered ATR. The constructor takes the
 * support address from the vendor properties, or the built-in one when that is empty, shows the
 * ATR shortened to fit, and colours the frame, title, message and ATR from theme settings. OK
 * copies a short report of provider name, whole ATR and program version to the clipboard and
 * leaves the dialog open; Cancel closes it.
 */
#include "ui/token/QueryUnknownMessage.h"

#include "foundation/BuildNumber.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QueryUnknownMessage.h"
#include "ui/framework/ThemePicture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>

namespace {

// Category passed to every TRACE_SCOPE in this file.
constexpr int Category = ModeBasic;

// As many ATR digits as the box shows on its line.
constexpr int ShownAtrDigits = 52;

// Where reports go when the vendor properties name no address of their own.
constexpr char BuiltInSupportEmail[] = "support@keystead.invalid";

} // namespace

// m_atrText is kept whole: the box shows it shortened, but the clipboard report carries every
// digit.
QueryUnknownMessage::QueryUnknownMessage(const QString& atrText, const QString& cspName, QWidget* parent)
    : QBaseDialog(parent), m_atrText(atrText), ui(std::make_unique<Ui::QueryUnknownMessage>()),
      m_cspName(cspName)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    // Next to its icon and in the window's reading order whatever word the title begins with.
    ui->titleLabel->setText(inReadingDirection(tr("Unknown ATR")));

    QString email = getVendorProperty(QStringLiteral("Vendor/Email"));
    LOG_DEBUG << "Vendor email: " << email;
    // An empty vendor property falls back to the built-in support address.
    if (email.isEmpty()) {
        email = QString::fromLatin1(BuiltInSupportEmail);
    }
    ui->message->setPlainText(
        tr("The ATR for this card is not registered correctly for use in Microsoft CryptoAPI applications. "
           "Please report this ATR and the type of card to %1. You can copy the ATR to the clipboard for use "
           "in e-mail messages by clicking \"Copy to clipboard\".")
            .arg(email));
    // Shortened to ShownAtrDigits, so a longer ATR is complete only in the copied report.
    ui->atrNumber->setPlainText(elideText(m_atrText, ShownAtrDigits));

    // The selector names the frame by object name, so its child widgets do not inherit this
    // background.
    ui->dialogMainFrame->setStyleSheet(
        QStringLiteral("QFrame#dialogMainFrame{background: %1;}")
            .arg(getConfigurationValue(QStringLiteral("Theme/PRIMARY_COLOR_LIGHT"))));
    ui->messageIcon->setPixmap(ThemePicture::pixmap(QStringLiteral("icons/icon_question.png")));
    const QString questionTitleColour =
        getConfigurationValue(QStringLiteral("Theme/QUESTION_TITLE_FONTCOLOR"));
    const QString questionColour = getConfigurationValue(QStringLiteral("Theme/QUESTION_FONTCOLOR"));
    // Appended to the existing style sheet so that its rules stay; the leading semicolon ends any
    // declaration the earlier text left open.
    ui->titleLabel->setStyleSheet(ui->titleLabel->styleSheet() +
                                  QStringLiteral(";color:%1;").arg(questionTitleColour));
    ui->message->setStyleSheet(ui->message->styleSheet() + QStringLiteral(";color:%1;").arg(questionColour));
    ui->atrNumber->setStyleSheet(ui->atrNumber->styleSheet() + QStringLiteral(";background-color:gray;") +
                                 QStringLiteral(";color:%1;").arg(questionColour));
}

QueryUnknownMessage::~QueryUnknownMessage() = default;

void QueryUnknownMessage::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    close();
}

void QueryUnknownMessage::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    // The report's lines are separated by LF alone, with the build number in brackets after the
    // configured product version.
    const QString report = QStringLiteral("CSP : ") + m_cspName + QStringLiteral("\nATR :") + m_atrText +
                           QStringLiteral("\nVERSION : ") +
                           getConfigurationValue(QStringLiteral("Product/PROD_VERSION")) +
                           QStringLiteral(" (%1)").arg(QLatin1String(BuildNumber));
    QGuiApplication::clipboard()->setText(report, QClipboard::Clipboard);
}
