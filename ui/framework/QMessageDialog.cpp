/*
 * Shows a modal message of one of three kinds. applyKind() takes the title, buttons, colours and
 * icon from Looks by the kind; the static run() logs the text, builds the dialog over the parent
 * and runs it through ModalRunner. fitMessage() sizes the read-only message to its whole text on
 * each show and while shown on each resize, shrinking it towards a scroll bar when the box would
 * outgrow the room. A slotsChanged signal from the optional slot source ends the dialog with 0.
 * The error kind's save button writes the text as little-endian UTF-16 with CR LF line ends.
 */
#include "ui/framework/QMessageDialog.h"

#include "foundation/AppResult.h"
#include "foundation/FileWriter.h"
#include "foundation/Configuration.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QMessageDialog.h"
#include "ui/framework/ThemePicture.h"

#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace {

constexpr int Category = ModeBasic;
// A message squeezed by a small room still shows this many lines around its scroll bar.
constexpr int LeastLines = 3;

// The texts are untranslated keys for tr(), and the colour and background entries are
// configuration keys read on each applyKind().
struct KindLook
{
    const char* title;
    const char* okText;
    const char* cancelText; // null: hidden
    bool saveShown;
    const char* backgroundKey;
    const char* icon;
    const char* messageColourKey;
    const char* titleColourKey;
};

// Indexed by the kind: information, question, error.
const KindLook Looks[] = {
    {QT_TRANSLATE_NOOP("QMessageDialog", "Information"), QT_TRANSLATE_NOOP("QMessageDialog", "Close"),
     nullptr, false, "Theme/PRIMARY_COLOR_LIGHT", "common/icon_information.png",
     "Theme/INFORMATION_FONTCOLOR", "Theme/INFORMATION_TITLE_FONTCOLOR"},
    {QT_TRANSLATE_NOOP("QMessageDialog", "Question"), QT_TRANSLATE_NOOP("QMessageDialog", "Yes"),
     QT_TRANSLATE_NOOP("QMessageDialog", "No"), false, "Theme/PRIMARY_COLOR_LIGHT", "icons/icon_question.png",
     "Theme/QUESTION_FONTCOLOR", "Theme/QUESTION_TITLE_FONTCOLOR"},
    {QT_TRANSLATE_NOOP("QMessageDialog", "Error"), QT_TRANSLATE_NOOP("QMessageDialog", "Close"), nullptr,
     true, "Theme/ERROR_COLOR_MEDIUM", "icons/icon_error.png", "Theme/ERROR_FONTCOLOR",
     "Theme/ERROR_TITLE_FONTCOLOR"},
};

} // namespace

QMessageDialog::QMessageDialog(const QString& text, int kind, QObject* slotSource, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QMessageDialog>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    // Starts at the parent's size and place; QBaseDialog's showEvent covers the parent again at
    // each show.
    if (parent != nullptr) {
        resize(parent->size());
        setGeometry(parent->geometry());
    }
    ui->message->setPlainText(text);
    ui->message->setReadOnly(true);
    applyKind(kind);
    if (slotSource != nullptr) {
        // The string-based connect is checked when it runs: a source without that signal makes no
        // connection, and the dialog then ends only by its own buttons.
        connect(slotSource, SIGNAL(slotsChanged(CK_ULONG, int)), this, SLOT(slotsChanged(CK_ULONG, int)));
    }
}

QMessageDialog::~QMessageDialog() = default;

void QMessageDialog::showEvent(QShowEvent* event)
{
    QBaseDialog::showEvent(event);
    // Runs after the base has covered the parent, so the room it measures is the dialog's new
    // height.
    fitMessage();
}

void QMessageDialog::resizeEvent(QResizeEvent* event)
{
    QBaseDialog::resizeEvent(event);
    // Resizes before the first show are left to the fit done at that show.
    if (isVisible()) {
        fitMessage();
    }
}

int QMessageDialog::roomForTheBox() const
{
    // Without a window to lie over, the box keeps the dialog's own place, which grows with it.
    int room = parentWidget() != nullptr ? height() : QWIDGETSIZE_MAX;
    if (const QScreen* shown = screen()) {
        room = std::min(room, shown->availableGeometry().height());
    }
    // A dialog 700 high on a screen with 1040 available, with layout margins of 20 above and
    // below, leaves 660.
    const QMargins around = layout()->contentsMargins();
    return room - around.top() - around.bottom();
}

void QMessageDialog::fitMessage()
{
    QFrame* frame = ui->dialogMainFrame;
    QTextEdit* message = ui->message;
    // The width the dialog's layout gives the box: its form's, or its content's where that is wider
    // (a long translated button text).
    const int frameWidth = std::clamp(frame->sizeHint().width(), frame->minimumWidth(), frame->maximumWidth());
    const QMargins frameMargins = frame->contentsMargins() + frame->layout()->contentsMargins();
    const QMargins messageMargins = message->contentsMargins();
    const int textWidth = frameWidth - frameMargins.left() - frameMargins.right() - messageMargins.left() -
                          messageMargins.right();

    // Laid out apart: the message's own document follows the message's present width.
    const std::unique_ptr<QTextDocument> text(message->document()->clone());
    text->setTextWidth(textWidth);
    const int around = messageMargins.top() + messageMargins.bottom();
    // Rounded up, so a fractional last line is not cut off.
    const int whole = static_cast<int>(std::ceil(text->size().height())) + around;
    message->setFixedHeight(whole);
    // The frame's hint now includes the message at full height, and the message gives up whatever
    // the hint exceeds the room by.
    const int excess = frame->sizeHint().height() - roomForTheBox();
    if (excess > 0) {
        const int least = LeastLines * message->fontMetrics().lineSpacing() +
                          2 * static_cast<int>(std::ceil(text->documentMargin())) + around;
        // Never below three lines, or the whole text when it is shorter: with a line spacing of
        // 16, a document margin of 4 and 2 around, least is 58, so a whole of 400 with an excess
        // of 380 keeps 58 and scrolls rather than shrinking to 20.
        message->setFixedHeight(std::max(whole - excess, std::min(whole, least)));
    }
    // Laid out now, so what is shown next is the box as it fits.
    frame->layout()->activate();
    layout()->activate();
}

void QMessageDialog::applyKind(int kind)
{
    // Any other kind keeps the form as designed: its title, buttons and colours stay unchanged.
    if (kind < Information || kind > Error) {
        return;
    }
    const KindLook& look = Looks[kind];
    ui->titleLabel->setText(tr(look.title));
    ui->okButton->setText(tr(look.okText));
    if (look.cancelText != nullptr) {
        ui->cancelButton->setText(tr(look.cancelText));
    } else {
        ui->cancelButton->hide();
    }
    ui->saveButton->setVisible(look.saveShown);
    ui->dialogMainFrame->setStyleSheet(QStringLiteral("QFrame#dialogMainFrame{background: %1;}")
                                           .arg(getConfigurationValue(look.backgroundKey)));
    ui->messageIcon->setPixmap(ThemePicture::pixmap(look.icon));
    // Appended rather than replaced, so the form's own sheet stays and the later colour
    // declaration wins.
    ui->message->setStyleSheet(
        ui->message->styleSheet() +
        QStringLiteral(";color:%1;").arg(getConfigurationValue(look.messageColourKey)));
    ui->titleLabel->setStyleSheet(
        ui->titleLabel->styleSheet() +
        QStringLiteral(";color:%1;").arg(getConfigurationValue(look.titleColourKey)));
    if (kind == Error) {
        // Selectable for copying, without a blinking caret.
        ui->message->setFocusPolicy(Qt::ClickFocus);
        ui->message->setCursorWidth(0);
    }
}

int QMessageDialog::run(const QString& text, int kind, QWidget* parent, QObject* slotSource)
{
    // Logged before the dialog runs, so the text reaches the log even when a slot event ends the
    // dialog at once.
    LOG_INFO << text;
    // On the stack: ModalRunner::exec returns the result before the dialog is destroyed.
    QMessageDialog dialog(text, kind, slotSource, parent);
    return ModalRunner::exec(dialog);
}

void QMessageDialog::showError(const QString& text, QWidget* parent, QObject* slotSource)
{
    TRACE_SCOPE(Category);
    run(text, Error, parent, slotSource);
}

void QMessageDialog::showInformation(const QString& text, QWidget* parent, QObject* slotSource)
{
    TRACE_SCOPE(Category);
    run(text, Information, parent, slotSource);
}

int QMessageDialog::showQuestion(const QString& text, QWidget* parent, QObject* slotSource)
{
    TRACE_SCOPE(Category);
    scope.result = run(text, Question, parent, slotSource);
    return scope.result;
}

void QMessageDialog::slotsChanged(CK_ULONG /*slotID*/, int /*status*/)
{
    TRACE_SCOPE(Category);
    // Any slot change, whatever the slot or status, ends the dialog with 0, the result QDialog
    // gives a reject.
    done(0);
}

QByteArray QMessageDialog::savedBytes(const QString& text)
{
    QString crlf = text;
    // CR LF is first turned into LF, so the next step does not make it CR CR LF; then every LF
    // becomes CR LF.
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The little-endian UTF-16 byte order mark comes first, then each 16-bit unit low byte first:
    // "a\n" becomes FF FE 61 00 0D 00 0A 00.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + crlf.size() * 2);
    for (const QChar c : crlf) {
        const ushort unit = c.unicode();
        bytes.append(static_cast<char>(unit & 0xFF));
        bytes.append(static_cast<char>(unit >> 8));
    }
    return bytes;
}

void QMessageDialog::on_saveButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString fileName = askSaveFileName(this, tr("Save Error Details"),
                                             QStringLiteral("Text File (*.txt)"), QStringLiteral(".txt"));
    // An empty name saves nothing and shows nothing.
    if (fileName.isEmpty()) {
        return;
    }

    // An existing file is replaced only by the whole text; a failure keeps it and says why, so the
    // user (and support) can tell a missing folder from a full disk or a refused permission.
    const int error = FileWriter::replaceKeepingMode(fileName, savedBytes(ui->message->toPlainText()));
    // 0 from FileWriter counts as success; any other value is the error that failureDetails()
    // describes.
    if (error == 0) {
        return;
    }
    // Shown over this dialog with no slot source, so a slot event does not close the error about
    // the save.
    showError(tr("Failed to save error. Cannot access file (0x%1).").arg(hexCode(FileAccess)) +
                  FileWriter::failureDetails(fileName, error),
              this, nullptr);
}
