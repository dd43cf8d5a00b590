// The token page: one row per reader, filled in shortly after each token event from what the token
// layer read, and the handling of the slot events the token layer reports.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QEventLoop>
#include <QHash>
#include <QIcon>
#include <QSignalBlocker>
#include <QVector>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/TokenCall.h"
#include "token/TokenInformation.h"
#include "token/TokenLayer.h"
#include "ui/TokenRowStatus.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/token/QueryUnknownMessage.h"
#include "vendorabi/VendorP11.h"
#include "ui/framework/ThemePicture.h"

namespace {

constexpr int Category = ModeBasic;

CK_SLOT_ID slotOf(const QTreeWidgetItem* row)
{
    return row->data(0, Qt::UserRole).toUInt();
}

TokenRowStatus statusOf(const QTreeWidgetItem* row)
{
    return row->data(1, Qt::UserRole).value<TokenRowStatus>();
}

void setStatus(QTreeWidgetItem* row, const TokenRowStatus& status)
{
    row->setData(1, Qt::UserRole, QVariant::fromValue(status));
}

QString readerName(const CK_SLOT_INFO& info)
{
    return fromPaddedText(reinterpret_cast<const char*>(info.slotDescription), sizeof info.slotDescription);
}

} // namespace

QIcon MainWindow::rowIcon(const QString& name)
{
    // Made once per file: a new icon reads its files' headers from the disk, which a list of
    // thousands of rows would do for every row. Keyed by the file, so another theme or direction
    // gets icons of its own.
    static QHash<QString, QIcon> made;
    const QString path = getThemePath(name);
    const auto found = made.constFind(path);
    if (found != made.constEnd()) {
        return *found;
    }
    QIcon icon(ThemePicture::pixmap(name));
    QString selected = name;
    selected.replace(QStringLiteral(".png"), QStringLiteral("_selected.png"));
    icon.addPixmap(ThemePicture::pixmap(selected), QIcon::Selected);
    made.insert(path, icon);
    return icon;
}

bool MainWindow::selectedTokenSlot(CK_SLOT_ID* slot) const
{
    if (m_selectedTokenItem == nullptr) {
        return false;
    }
    *slot = slotOf(m_selectedTokenItem);
    return true;
}

void MainWindow::updateTokenItem(QTreeWidgetItem* item, CK_SLOT_ID slot, const CK_SLOT_INFO& info)
{
    const bool tokenPresent = (info.flags & CKF_TOKEN_PRESENT) != 0;
    item->setText(0, readerName(info));
    item->setText(1, tokenPresent ? tr("reading...") : tr("absent"));
    item->setIcon(0, rowIcon(QStringLiteral("icons/icon_token_absent.png")));
    item->setData(0, Qt::UserRole, static_cast<uint>(slot));
    setStatus(item, tokenPresent ? TokenRowStatus::toBeRead() : TokenRowStatus());
}

void MainWindow::showTokens()
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "The page of tokens will be shown.";
    m_ui->mainStackedWidget->setCurrentIndex(0);
    m_ui->mainAreaLabel->setText(tr("Tokens"));

    QTreeWidget* tree = m_ui->tokensTreeWidget;
    const bool hadSelection = m_selectedTokenItem != nullptr;
    const CK_SLOT_ID selectedSlot = hadSelection ? slotOf(m_selectedTokenItem) : 0;
    // The rows go now; nothing may read the old one afterwards.
    m_selectedTokenItem = nullptr;
    tree->clear();
    // Every row is read again: a command may have changed its token.
    m_readings.clear();

    for (const TokenLayer::KnownSlot& known : m_tokens.knownSlots()) {
        if ((known.info.flags & vendorp11::CKF_READER_ABSENT) != 0) {
            continue;
        }
        auto* row = new QTreeWidgetItem(tree);
        updateTokenItem(row, known.slot, known.info);
    }

    QTreeWidgetItem* row = hadSelection ? findTreeItemById(tree, selectedSlot) : nullptr;
    if (row == nullptr) {
        row = tree->topLevelItem(0);
    }
    if (row != nullptr) {
        // Selected once below, not again through the tree's signal.
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(row);
    }
    selectTokenItem(row);
    startSlotsRefresh();
}

void MainWindow::on_tokensTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (current != nullptr) {
        selectTokenItem(current);
    }
}

void MainWindow::on_tokensTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (item == nullptr) {
        return;
    }
    const TokenRowStatus status = statusOf(item);
    if (status.isRead() && status.has(CKF_TOKEN_INITIALIZED)) {
        runSlot("onMenu_Token_ListTokenObjects");
    }
}

void MainWindow::selectTokenItem(QTreeWidgetItem* pItem)
{
    TRACE_SCOPE(Category);
    m_selectedTokenItem = pItem;
    // The menu follows the row at once: it needs the row's status, not the session.
    updateMenu();
    followSelectedToken();
}

void MainWindow::followSelectedToken()
{
    if (m_sessionChanging) {
        // A slot event or a read token during the change: the row selected then is followed next.
        m_sessionChangeAgain = true;
        return;
    }
    m_sessionChanging = true;
    m_sessionChangeAgain = false;
    const CK_SESSION_HANDLE current = std::exchange(m_currentSession, 0);
    const bool rowSelected = m_selectedTokenItem != nullptr;
    const CK_SLOT_ID slot = rowSelected ? slotOf(m_selectedTokenItem) : 0;
    const bool open = rowSelected && statusOf(m_selectedTokenItem).hasToken();
    QPKCSManager* manager = pkcsManager();
    m_sessionChange->start<CK_SESSION_HANDLE>(
        [manager, current, rowSelected, slot, open] {
            if (current != 0 && rowSelected) {
                CK_SESSION_INFO info = {};
                if (manager->getSessionInfo(current, &info) == CKR_OK && info.slotID == slot) {
                    return current;
                }
            }
            if (current != 0) {
                manager->closeSession(current);
            }
            CK_SESSION_HANDLE session = 0;
            if (open && manager->openSession(slot, &session) != CKR_OK) {
                session = 0;
            }
            return session;
        },
        [this](CK_SESSION_HANDLE session) { sessionChanged(session); },
        // The window went during the change: what it would have had is closed where it was opened.
        [manager](CK_SESSION_HANDLE session) {
            if (session != 0) {
                manager->closeSession(session);
            }
        });
}

void MainWindow::sessionChanged(CK_SESSION_HANDLE session)
{
    m_currentSession = session;
    m_sessionChanging = false;
    if (m_sessionChangeAgain) {
        followSelectedToken();
        return;
    }
    emit sessionFollowed();
}

CK_SESSION_HANDLE MainWindow::currentSession()
{
    while (m_sessionChanging) {
        bool followed = false;
        QEventLoop wait;
        connect(this, &MainWindow::sessionFollowed, &wait, [&followed, &wait] {
            followed = true;
            wait.quit();
        });
        // Short: one session close and open. The user's input waits for it, as for any token call.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        if (!followed) {
            // The application is quitting: no loop runs any more, and a command started now has no
            // session to work on.
            break;
        }
    }
    return m_sessionChanging ? 0 : m_currentSession;
}

void MainWindow::startSlotsRefresh(int delayMs)
{
    if (m_slotsRefreshTimer != 0) {
        killTimer(m_slotsRefreshTimer);
    }
    m_slotsRefreshTimer = startTimer(delayMs, Qt::CoarseTimer);
}

void MainWindow::removeTokenRow(QTreeWidgetItem* row)
{
    QTreeWidget* tree = m_ui->tokensTreeWidget;
    const int index = tree->indexOfTopLevelItem(row);
    const bool wasSelected = row == m_selectedTokenItem || m_selectedTokenItem == nullptr;
    if (row == m_selectedTokenItem) {
        m_selectedTokenItem = nullptr;
    }
    {
        // The tree would otherwise select a neighbour on its own, before the row is forgotten.
        const QSignalBlocker blocker(tree);
        std::unique_ptr<QTreeWidgetItem> taken(tree->takeTopLevelItem(index));
    }
    if (!wasSelected) {
        // Another reader went away: the user's choice of token stays.
        return;
    }
    QTreeWidgetItem* next = tree->topLevelItem(index);
    if (next == nullptr && index > 0) {
        next = tree->topLevelItem(index - 1);
    }
    {
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(next);
    }
    selectTokenItem(next);
}

void MainWindow::slotChanged(const SlotEvent& event)
{
    TRACE_SCOPE(Category);
    const CK_SLOT_ID slot = event.slot;
    const int status = event.status;
    QTreeWidget* tree = m_ui->tokensTreeWidget;
    QTreeWidgetItem* row = findTreeItemById(tree, static_cast<unsigned int>(slot));
    QString message;
    if ((status & SlotTokenInserted) != 0) {
        m_cardsToCheck.insert(slot);
    } else if ((status & (SlotTokenRemoved | SlotReaderRemoved)) != 0) {
        m_cardsToCheck.remove(slot);
        // A notice still waiting for the window is about a card that has gone.
        m_cardNotices.erase(
            std::remove_if(m_cardNotices.begin(), m_cardNotices.end(),
                           [slot](const QPair<CK_SLOT_ID, QString>& card) { return card.first == slot; }),
            m_cardNotices.end());
    }
    if (row != nullptr && (status & SlotReaderRemoved) != 0) {
        message = ((status & SlotTokenRemoved) != 0 ? tr("Reader with Token '%1' is removed.")
                                                    : tr("Reader '%1' is removed."))
                      .arg(row->text(0));
        removeTokenRow(row);
    } else if (row != nullptr) {
        if ((status & SlotTokenPresent) != 0) {
            // The program's own change (a recycle) has been reported by the command that made it.
            if (!event.ownChange) {
                message = tr("Another application updated the token '%1'.").arg(row->text(0));
            }
            row->setText(1, tr("updating..."));
            setStatus(row, TokenRowStatus::toBeRead());
        } else if ((status & SlotTokenInserted) != 0) {
            message = tr("A token is inserted to the reader '%1'.").arg(readerName(event.slotInfo));
            LOG_INFO << message;
            row->setText(1, tr("reading..."));
            setStatus(row, TokenRowStatus::toBeRead());
        } else if ((status & SlotTokenRemoved) != 0) {
            message = tr("Token '%1' is removed.").arg(row->text(0));
            updateTokenItem(row, slot, event.slotInfo);
        }
        if (row == m_selectedTokenItem) {
            selectTokenItem(row);
        }
    } else if ((status & SlotReaderInserted) != 0) {
        auto* added = new QTreeWidgetItem(tree);
        updateTokenItem(added, slot, event.slotInfo);
        message = ((status & SlotTokenInserted) != 0 ? tr("A token is inserted to the reader '%1'.")
                                                     : tr("Reader '%1' is inserted."))
                      .arg(added->text(0));
        if (m_selectedTokenItem == nullptr) {
            {
                const QSignalBlocker blocker(tree);
                tree->setCurrentItem(added);
            }
            selectTokenItem(added);
        }
    }
    if (!message.isEmpty()) {
        updateMainStatus(message);
    }

    // The token layer has read the token (and its certificates) already; the refresh shows it.
    if (event.hasReading()) {
        m_readings.insert(slot, event.reading);
        startSlotsRefresh();
    } else {
        m_readings.remove(slot);
    }

    const int page = m_ui->mainStackedWidget->currentIndex();
    if (page == 0 || page == 1) {
        on_tokensRadioButton_clicked();
    } else if (page == 2) {
        // The token layer has refreshed the token's certificates already: the rows of its
        // certificates take their new place, and no other row changes.
        placeDigitalIds(slot);
    }
}

void MainWindow::updateSlotsTimer()
{
    TRACE_SCOPE(Category);
    killTimer(m_slotsRefreshTimer);
    m_slotsRefreshTimer = 0;
    if (m_refreshing) {
        // A card notice is open; come back once it is answered.
        startSlotsRefresh();
        return;
    }
    QVector<CK_SLOT_ID> unread;
    showReadings(&unread);
    if (!unread.isEmpty()) {
        m_tokens.readTokens(unread);
    }
}

void MainWindow::showReadTokens(int request, const QVector<TokenReading>& readings)
{
    TRACE_SCOPE(Category);
    Q_UNUSED(request)
    for (const TokenReading& reading : readings) {
        m_readings.insert(reading.slot, reading);
        if (m_ui->mainStackedWidget->currentIndex() == 2) {
            // The reading refreshed the token's certificates too.
            placeDigitalIds(reading.slot);
        }
    }
    if (m_refreshing) {
        // A card notice is open; the next refresh shows them.
        startSlotsRefresh();
        return;
    }
    showReadings(nullptr);
}

void MainWindow::showReadings(QVector<CK_SLOT_ID>* unread)
{
    m_refreshing = true;
    // The card notice is modal: events may change the rows while it is open, so the rows are found
    // again by slot after it.
    QVector<CK_SLOT_ID> pending;
    for (int index = 0; index < m_ui->tokensTreeWidget->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = m_ui->tokensTreeWidget->topLevelItem(index);
        if (statusOf(row).isToBeRead()) {
            pending.append(slotOf(row));
        }
    }
    for (CK_SLOT_ID slot : pending) {
        if (m_readings.contains(slot)) {
            showTokenReading(m_readings.take(slot));
        } else if (unread != nullptr) {
            unread->append(slot);
        }
    }
    showCardNotices();
    m_refreshing = false;
}

void MainWindow::showTokenReading(const TokenReading& reading)
{
    noticeUnknownCard(reading);
    QTreeWidgetItem* row = findTreeItemById(m_ui->tokensTreeWidget, static_cast<unsigned int>(reading.slot));
    if (row == nullptr || !statusOf(row).isToBeRead() || !reading.tokenInfoRead) {
        // A token whose information could not be read stays "reading..." until the next event or
        // page rebuild.
        return;
    }

    const TokenRowStatus status = TokenRowStatus::read(reading);
    const bool soLocked =
        status.has(CKF_SO_PIN_LOCKED) || (reading.information && reading.information->soPinLocked);
    QString state;
    QString icon;
    if (status.has(CKF_USER_PIN_LOCKED)) {
        state = soLocked ? tr("locked") : tr("PIN locked");
        icon = QStringLiteral("icons/icon_token_blocked.png");
    } else if (soLocked) {
        state = tr("PUK locked");
        icon = QStringLiteral("icons/icon_token_blocked.png");
    } else if (status.has(CKF_TOKEN_INITIALIZED)) {
        state = tr("operational");
        icon = QStringLiteral("icons/icon_token_operational.png");
    } else {
        state = tr("uninitialized");
        icon = QStringLiteral("icons/icon_token_uninitialized.png");
    }

    const CK_TOKEN_INFO& tokenInfo = reading.tokenInfo;
    QString label = fromPaddedText(reinterpret_cast<const char*>(tokenInfo.label), sizeof tokenInfo.label);
    if (label == QLatin1String("Blank Token")) {
        label = tr("Blank Token");
    }
    row->setText(0, label);
    row->setText(1, state);
    row->setIcon(0, rowIcon(icon));
    setStatus(row, status);
    if (row == m_selectedTokenItem) {
        selectTokenItem(row);
    }
}

void MainWindow::noticeUnknownCard(const TokenReading& reading)
{
    // A card whose ATR could not be read (yet) stays to be checked at its next reading.
    if (reading.atr.isEmpty() || !m_cardsToCheck.remove(reading.slot) || reading.cardRegistered) {
        return;
    }
    m_cardNotices.append({reading.slot, QString::fromLatin1(reading.atr.toHex().toUpper())});
}

void MainWindow::showCardNotices()
{
    if (m_cardNotices.isEmpty()) {
        return;
    }
    if (isVisible()) {
        // The notice lies over the window: the window first shows the rows just read, on the
        // screen, so that the user sees what the notice is about (at start, the window's very first
        // picture). Until the window system shows the window, the refresh comes back for them.
        const QWindow* handle = windowHandle();
        if (handle == nullptr || !handle->isExposed()) {
            startSlotsRefresh();
            return;
        }
        repaint();
    }
    while (!m_cardNotices.isEmpty()) {
        const QPair<CK_SLOT_ID, QString> card = m_cardNotices.takeFirst();
        QueryUnknownMessage notice(card.second, QLatin1String(CryptographicProvider), this);
        ModalRunner::exec(notice);
    }
}
