/*
 * Shows the facts about one token as name/value rows in a two-column tree, with copy, copy-all and
 * save to a file. The constructor sets up the tree, its context actions and a busy cursor, then
 * queues updateData. updateData hands a copy of a TokenFactsReader to a TokenCall and gets the
 * Facts back in showFacts. showFacts stores them in m_facts, which pukStatus, timeoutText and
 * getTokenModel read, and adds a row for each fact read. allInfoToText turns the rows into the
 * text that copy-all and saving both use, and any event of this slot closes the dialog with 0.
 */
#include "ui/token/QShowTokenInfoDialog.h"

#include "foundation/AppResult.h"
#include "foundation/Configuration.h"
#include "foundation/FileWriter.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"
#include "token/TokenCall.h"
#include "ui/framework/InformationTreeStyle.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/framework/WrappingTextDelegate.h"
#include "ui_QShowTokenInfoDialog.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QFont>

namespace {

constexpr int Category = ModeBasic;

// The most of the list's width the names take; the values have the rest.
constexpr int NamePercent = 45;
// Texts longer than these get their own tool tip: the columns show about that many characters.
constexpr int NameTipLength = 35;
constexpr int ValueTipLength = 45;
constexpr int RowFontPixels = 15;

const char* const BlankTokenLabel = QT_TRANSLATE_NOOP("QShowTokenInfoDialog", "Blank Token");

} // namespace

QShowTokenInfoDialog::QShowTokenInfoDialog(QPKCSManager* manager, QJavaCardManager* javaCard, CK_SLOT_ID slotID,
                                           QWidget* parent)
    : QBaseDialog(parent), m_manager(manager), m_javaCard(javaCard), m_slotID(slotID),
      ui(std::make_unique<Ui::QShowTokenInfoDialog>()), m_clipboard(QApplication::clipboard()),
      m_read(std::make_unique<TokenCall>())
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    QTreeWidget* tree = ui->informationTreeWidget;
    tree->setColumnCount(2);
    // Every name and value whole, in any language: a long one (a PIN or PUK state, the ATR) goes on
    // to further lines within the list.
    m_rows = WrappingTextDelegate::apply(tree, NamePercent);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Copy is enabled only while a row is current; updateCopyAction sets it here and on each
    // change of the current row.
    m_copyAction = new QAction(tr("&Copy"), this);
    auto* copyAll = new QAction(tr("&Copy all"), this);
    connect(m_copyAction, &QAction::triggered, this, &QShowTokenInfoDialog::contextMenuCopy);
    connect(copyAll, &QAction::triggered, this, &QShowTokenInfoDialog::contextMenuCopyAll);
    tree->addAction(m_copyAction);
    tree->addAction(copyAll);
    connect(tree, &QTreeWidget::currentItemChanged, this, &QShowTokenInfoDialog::updateCopyAction);
    updateCopyAction();
    setTreeWidgetDirection(tree);

    // Only this slot's events matter; slotsChanged closes the dialog on them.
    connect(m_manager, &QPKCSManager::slotsChanged, this, &QShowTokenInfoDialog::slotsChanged);
    // A report of nothing would pass for the report of the token: saving waits for the facts.
    ui->saveButton->setEnabled(false);
    // Removed only in showFacts, so it stays until the facts arrive.
    ui->informationTreeWidget->setCursor(Qt::BusyCursor);
    // Queued, so that an ATR reader set right after construction takes part in the read.
    QMetaObject::invokeMethod(this, &QShowTokenInfoDialog::updateData, Qt::QueuedConnection);
}

QShowTokenInfoDialog::~QShowTokenInfoDialog() = default;

void QShowTokenInfoDialog::setAtrReader(CardAtrReader::Function reader)
{
    m_readAtr = std::move(reader);
}

void QShowTokenInfoDialog::updateData()
{
    TRACE_SCOPE(Category);
    ui->informationTreeWidget->clear();
    // The reader is built on the GUI thread with the current ATR reader and copied into the
    // lambda; mutable lets read() run on that copy.
    TokenFactsReader reader(m_manager, m_javaCard, m_slotID, m_readAtr);
    m_read->start<TokenFactsReader::Facts>([reader]() mutable { return reader.read(); },
                                           [this](TokenFactsReader::Facts facts) { showFacts(facts); });
}

void QShowTokenInfoDialog::showFacts(const TokenFactsReader::Facts& facts)
{
    TRACE_SCOPE(Category);
    // Stored first so the status helpers see these facts. Saving becomes possible once facts
    // arrive, whether or not the token answered.
    m_facts = facts;
    ui->informationTreeWidget->unsetCursor();
    ui->saveButton->setEnabled(true);
    // A token that did not answer gets only the error box: no rows are added and none are styled.
    if (facts.tokenResult != CKR_OK) {
        QMessageDialog::showError(tr("Unable to contact token."), this, nullptr);
        return;
    }

    const CK_TOKEN_INFO& info = facts.tokenInfo;
    const bool blank = facts.blank();
    // BlankTokenLabel is only marked for translation at its definition; tr translates it here.
    addRow(tr("Token Label"), blank ? tr(BlankTokenLabel) : facts.label);
    const QString serial = fromPaddedText(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
    // A serial that is empty after reading the padded field gets no row.
    if (!serial.isEmpty()) {
        addRow(tr("Token Serial Number"), serial);
    }
    addRow(tr("Token Model"), getTokenModel(info));
    // The 16-byte model field is checked at its last two bytes. Example: a model ending in "C0"
    // gives No, and any other ending gives Yes.
    const bool endsInC0 = info.model[14] == 'C' && info.model[15] == '0';
    addRow(tr("Series Completion"), endsInC0 ? tr("No") : tr("Yes"));
    if (facts.atrRead && !blank) {
        addRow(tr("ATR"), toColonHex(facts.atr));
    }
    // Every non-blank token gets this row, even with an empty version; a blank one gets it only
    // with a version.
    if (!facts.appletVersion.isEmpty() || !blank) {
        addRow(tr("Applet Version"), facts.appletVersion);
    }
    // A result of 0 means the count was read; other values hide the row.
    if (facts.recycleResult == 0 && !blank) {
        addRow(tr("Recycle Count"), facts.recycleCount);
    }
    if (facts.secureMessagingResult == 0 && !blank) {
        addRow(tr("Secure Messaging Enable"), facts.secureMessaging ? tr("Yes") : tr("No"));
    }
    if (facts.registered) {
        addRow(tr("Registry Card Type"), facts.registeredName);
        addRow(tr("CSP"), facts.cryptoProvider);
    }

    // PIN, PUK, time-out and memory rows appear only for an initialised token.
    if (facts.initialized()) {
        addRow(tr("PIN Status"), pinStatus(info.flags));
        addRow(tr("PIN Length"),
               tr("Maximum %1 bytes, Minimum %2 bytes").arg(info.ulMaxPinLen).arg(info.ulMinPinLen));
        addRow(tr("PIN Timeout"), timeoutText());
        if (facts.lastChange.isValid()) {
            // Example: a change three days before today gives "3 day(s) ago". A change today, or a
            // date in the future (negative days), gives "today".
            const qint64 days = facts.lastChange.daysTo(QDate::currentDate());
            addRow(tr("Last Pin Change"),
                   days > 0 ? QString::number(days) + QLatin1Char(' ') + tr("day(s) ago") : tr("today"));
        }
        addRow(tr("PUK Status"), pukStatus());
        // -1 marks an unread count, and a maximum of 0 or less would make the pair meaningless.
        if (facts.triesRemaining != -1 && facts.maxTries > 0) {
            addRow(tr("PIN Retries (Left/Maximum)"),
                   QStringLiteral("%1 / %2").arg(facts.triesRemaining).arg(facts.maxTries));
        }
        addRow(tr("Public Memory"), memoryText(info.ulTotalPublicMemory, info.ulFreePublicMemory));
        addRow(tr("Private Memory"), memoryText(info.ulTotalPrivateMemory, info.ulFreePrivateMemory));
    }
    // Styled after all rows so tool tips and the column fit see the final texts.
    styleRows();
    // A failed PIN session still leaves the rows already shown, then reports the error.
    if (facts.pinSessionFailed) {
        QMessageDialog::showError(tr("Unable to contact token."), this, nullptr);
    }
}

void QShowTokenInfoDialog::addRow(const QString& name, const QString& value)
{
    // The tree becomes the item's parent and owner, and the item is appended as the last top-level
    // row.
    new QTreeWidgetItem(ui->informationTreeWidget, QStringList{name, value});
}

void QShowTokenInfoDialog::styleRows()
{
    InformationTreeLook look;
    look.pixelSize = RowFontPixels;
    look.longLabel = NameTipLength;
    look.longValue = ValueTipLength;
    styleInformationTree(ui->informationTreeWidget, look);
    m_rows->fitColumns();
}

QString QShowTokenInfoDialog::pinStatus(CK_FLAGS flags) const
{
    // Checked in this order so the most severe state wins: not initialised, locked, final try,
    // count low, transport value.
    if ((flags & CKF_USER_PIN_INITIALIZED) == 0) {
        return tr("Un-Initialized");
    }
    if (flags & CKF_USER_PIN_LOCKED) {
        return tr("PIN LOCKED");
    }
    if (flags & CKF_USER_PIN_FINAL_TRY) {
        return tr("One final attempt left to enter the PIN correctly");
    }
    if (flags & CKF_USER_PIN_COUNT_LOW) {
        return tr("PIN has been entered incorrectly at least once");
    }
    if (flags & (CKF_USER_PIN_TO_BE_CHANGED | CKF_SO_PIN_TO_BE_CHANGED)) {
        return tr("PIN is still set to transport value and must be changed");
    }
    return tr("PIN OK");
}

QString QShowTokenInfoDialog::pukStatus() const
{
    // Unlike the PIN's, the final try is named before the lock.
    if (!m_facts.hasPuk) {
        return tr("Un-Initialized");
    }
    if (m_facts.pukFinalTry) {
        return tr("One final attempt left to enter the PUK correctly");
    }
    if (m_facts.pukLocked) {
        return tr("PUK LOCKED");
    }
    if (m_facts.pukCountLow) {
        return tr("PUK has been entered incorrectly at least once");
    }
    return tr("PUK OK");
}

QString QShowTokenInfoDialog::memoryText(CK_ULONG total, CK_ULONG free)
{
    // A token that does not tell (SoftHSM2 among them) must not look like a full one.
    if (total == CK_UNAVAILABLE_INFORMATION || free == CK_UNAVAILABLE_INFORMATION || free > total) {
        return tr("not available");
    }
    // Example: total 65535 and free 1000 give "Total >= 64K bytes / 1000 free bytes / 64535 used
    // bytes"; the +1 makes a total one below a multiple of 1024 round up.
    return tr("Total >= %1K bytes / %2 free bytes / %3 used bytes")
        .arg((total + 1) / 1024)
        .arg(free)
        .arg(total - free);
}

QString QShowTokenInfoDialog::timeoutText() const
{
    // Positive values are seconds, 0 means disabled, and negative values are shown as unknown.
    if (m_facts.timeout > 0) {
        return QString::number(m_facts.timeout) + QLatin1Char(' ') + tr("seconds");
    }
    // A time-out that could not be read is no setting.
    return m_facts.timeout == 0 ? tr("disabled") : tr("unknown");
}

QString QShowTokenInfoDialog::getTokenModel(const CK_TOKEN_INFO& tokenInfo) const
{
    // The name comes from the card model table in the facts, so it depends on a completed read.
    return TokenFactsReader::modelName(tokenInfo, m_facts.cardModels);
}

QString QShowTokenInfoDialog::allInfoToText() const
{
    QString text;
    const QTreeWidget* tree = ui->informationTreeWidget;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tree->topLevelItem(row);
        // Each row becomes "[name]: value" with CRLF, the shape contextMenuCopy uses for one row
        // without the line end.
        text += QLatin1Char('[') + item->text(0) + QStringLiteral("]: ") + item->text(1) + QStringLiteral("\r\n");
    }
    return text;
}

void QShowTokenInfoDialog::updateCopyAction()
{
    m_copyAction->setEnabled(ui->informationTreeWidget->currentItem() != nullptr);
}

void QShowTokenInfoDialog::slotsChanged(CK_ULONG slotID, int /*status*/)
{
    TRACE_SCOPE(Category);
    if (slotID == m_slotID) {
        // Any event of the slot shown closes the dialog with 0; other slots are ignored.
        done(0);
    }
}

void QShowTokenInfoDialog::contextMenuCopy()
{
    TRACE_SCOPE(Category);
    const QTreeWidgetItem* item = ui->informationTreeWidget->currentItem();
    // There is nothing to copy without a current row.
    if (item == nullptr) {
        return;
    }
    m_clipboard->setText(QLatin1Char('[') + item->text(0) + QStringLiteral("]: ") + item->text(1),
                         QClipboard::Clipboard);
    emit updateMainStatus(tr("The information was copied."));
}

void QShowTokenInfoDialog::contextMenuCopyAll()
{
    TRACE_SCOPE(Category);
    m_clipboard->setText(allInfoToText(), QClipboard::Clipboard);
    emit updateMainStatus(tr("The entire information was copied."));
}

void QShowTokenInfoDialog::on_saveButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString fileName =
        askSaveFileName(this, tr("Save Token Information"), QStringLiteral("Text File (*.txt)"),
                        QStringLiteral(".txt"), desktopFolderPath);
    // An empty name ends the save without writing anything.
    if (fileName.isEmpty()) {
        return;
    }

    // UTF-16 with a byte-order mark, as the program's other reports: row names and values in any
    // language come through whole. The old file is replaced only by a complete report.
    const QByteArray bytes = QMessageDialog::savedBytes(QStringLiteral("\r\n") + allInfoToText());
    const int error = FileWriter::replaceKeepingMode(fileName, bytes);
    // 0 means the file was fully replaced.
    if (error == 0) {
        emit updateMainStatus(tr("The file was saved sucessfully"));
        return;
    }
    // The code shown is always FileAccess; the writer's error number goes only into the details
    // text.
    QMessageDialog::showError(tr("Failed to save. (0x%1)").arg(hexCode(FileAccess)) +
                                  FileWriter::failureDetails(fileName, error),
                              this, nullptr);
}
