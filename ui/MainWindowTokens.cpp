// The token page: one row per reader, filled in shortly after each token event, and the handling
// of the slot events the watcher thread reports.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QIcon>
#include <QSignalBlocker>
#include <QVector>

#include "crypto/QOSManager.h"
#include "crypto/SmartCardInfo.h"
#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QKSUThread.h"
#include "token/SlotEventStatus.h"
#include "token/TokenInformation.h"
#include "ui/ModalRunner.h"
#include "ui/WidgetHelpers.h"
#include "ui/token/QueryUnknownMessage.h"
#include "vendorabi/VendorP11.h"

namespace {

constexpr int Category = ModeBasic;
constexpr CK_ULONG NoToken = 0xFFFFFFFF;
// Added to a row's flags for a token whose model ends in "C0": such tokens can be initialised again.
constexpr CK_ULONG ModelC0Bit = 0x80000000;
const char* const CryptographicProvider = "Tarnwick Standard Cryptographic Service Provider";

// A theme icon with its own picture for a selected row.
QIcon rowIcon(const QString& name)
{
    QIcon icon(getThemePath(name));
    QString selected = name;
    selected.replace(QStringLiteral(".png"), QStringLiteral("_selected.png"));
    icon.addFile(getThemePath(selected), QSize(), QIcon::Selected);
    return icon;
}

CK_SLOT_ID slotOf(const QTreeWidgetItem* row)
{
    return row->data(0, Qt::UserRole).toUInt();
}

CK_ULONG flagsOf(const QTreeWidgetItem* row)
{
    return row->data(1, Qt::UserRole).toUInt();
}

QString readerName(const CK_SLOT_INFO& info)
{
    return fromPaddedText(reinterpret_cast<const char*>(info.slotDescription), sizeof info.slotDescription);
}

bool modelEndsInC0(const CK_TOKEN_INFO& info)
{
    const auto* model = reinterpret_cast<const char*>(info.model);
    return model[14] == 'C' && model[15] == '0';
}

} // namespace

void MainWindow::startWatcher()
{
    m_watcher = std::make_unique<QKSUThread>(&m_pkcsManager, QKSUThread::WaitForSlotChange);
    // The thread object lives on this thread, so its finished() arrives here queued.
    connect(m_watcher.get(), &QThread::finished, this, &MainWindow::slotChanged, Qt::QueuedConnection);
    m_watcher->start(QThread::InheritPriority);
}

void MainWindow::stopWatcher()
{
    if (!m_watcher) {
        return;
    }
    m_watcher->requestInterruption();
    disconnect(m_watcher.get(), nullptr, this, nullptr);
    m_watcher->wait();
    m_watcher.reset();
}

void MainWindow::updateTokenItem(QTreeWidgetItem* item, CK_SLOT_ID slot, const CK_SLOT_INFO& info)
{
    const bool tokenPresent = (info.flags & CKF_TOKEN_PRESENT) != 0;
    item->setText(0, readerName(info));
    item->setText(1, tokenPresent ? tr("reading...") : tr("absent"));
    item->setIcon(0, rowIcon(QStringLiteral("icons/icon_token_absent.png")));
    item->setData(0, Qt::UserRole, static_cast<uint>(slot));
    item->setData(1, Qt::UserRole, static_cast<uint>(tokenPresent ? 0 : NoToken));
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

    QVector<CK_SLOT_ID> slotIds;
    m_pkcsManager.getSlotList(false, &slotIds);
    for (CK_SLOT_ID slot : slotIds) {
        CK_SLOT_INFO info = {};
        if (m_pkcsManager.getSlotInfo(slot, &info) != CKR_OK ||
            (info.flags & vendorp11::CKF_READER_ABSENT) != 0) {
            continue;
        }
        auto* row = new QTreeWidgetItem(tree);
        updateTokenItem(row, slot, info);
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
    const CK_ULONG flags = item != nullptr ? flagsOf(item) : NoToken;
    if (flags != 0 && flags != NoToken && (flags & CKF_TOKEN_INITIALIZED) != 0) {
        runSlot("onMenu_Token_ListTokenObjects");
    }
}

void MainWindow::selectTokenItem(QTreeWidgetItem* pItem)
{
    selectTokenRow(pItem, nullptr);
}

void MainWindow::selectTokenRow(QTreeWidgetItem* pItem, TokenInformation* known)
{
    TRACE_NAMED_SCOPE(Category, "selectTokenItem", "MainWindow");
    bool keep = false;
    if (m_currentSession != 0 && pItem != nullptr) {
        CK_SESSION_INFO info = {};
        keep =
            m_pkcsManager.getSessionInfo(m_currentSession, &info) == CKR_OK && info.slotID == slotOf(pItem);
    }
    if (!keep && m_currentSession != 0) {
        m_pkcsManager.closeSession(m_currentSession);
        m_currentSession = 0;
    }
    if (!keep && pItem != nullptr && flagsOf(pItem) != NoToken) {
        CK_SESSION_HANDLE session = 0;
        if (m_pkcsManager.openSession(slotOf(pItem), &session) == CKR_OK) {
            m_currentSession = session;
        }
    }
    m_selectedTokenItem = pItem;
    updateMenuWith(known);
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

void MainWindow::slotChanged()
{
    TRACE_SCOPE(Category);
    if (!m_watcher) {
        return;
    }
    // finished() is sent just before the thread's very end; it must be over before it can start again.
    m_watcher->wait();
    if (!m_watcher->hasEvent()) {
        // The module went away, or the watcher was asked to stop: there is no event, and replaying the
        // last one would end every dialog that listens for events.
        LOG_DEBUG << "The slot-event watcher has stopped.";
        return;
    }
    handleSlotEvent(m_watcher->slotID(), m_watcher->status());
    m_askAboutUnknownCards = true;
    m_watcher->start(QThread::InheritPriority);
}

void MainWindow::handleSlotEvent(CK_SLOT_ID slot, int status)
{
    // Every listener sees the event before the rows change.
    m_pkcsManager.notifySlotsChanged(slot, status);

    QTreeWidget* tree = m_ui->tokensTreeWidget;
    const CK_SLOT_INFO info = m_watcher->slotInfo(slot);
    QTreeWidgetItem* row = findTreeItemById(tree, static_cast<unsigned int>(slot));
    QString message;
    if (row != nullptr && (status & SlotReaderRemoved) != 0) {
        message = ((status & SlotTokenRemoved) != 0 ? tr("Reader with Token '%1' is removed.")
                                                    : tr("Reader '%1' is removed."))
                      .arg(row->text(0));
        removeTokenRow(row);
    } else if (row != nullptr) {
        if ((status & SlotTokenPresent) != 0) {
            message = tr("Another application updated the token '%1'.").arg(row->text(0));
            row->setText(1, tr("updating..."));
            row->setData(1, Qt::UserRole, 0u);
        } else if ((status & SlotTokenInserted) != 0) {
            const QString reader = readerName(info);
            message = tr("A token is inserted to the reader '%1'.").arg(reader);
            LOG_INFO << message;
            QByteArray atr;
            if (m_readAtr(reader, atr) == 0) {
                LOG_DEBUG << "ATR = " << QString::fromLatin1(atr.toHex());
            }
            row->setText(1, tr("reading..."));
            row->setData(1, Qt::UserRole, 0u);
        } else if ((status & SlotTokenRemoved) != 0) {
            message = tr("Token '%1' is removed.").arg(row->text(0));
            updateTokenItem(row, slot, info);
        }
        if (row == m_selectedTokenItem) {
            selectTokenItem(row);
        }
    } else if ((status & SlotReaderInserted) != 0) {
        auto* added = new QTreeWidgetItem(tree);
        updateTokenItem(added, slot, info);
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

    if ((status & SlotTokenRemoved) != 0) {
        m_pkcsManager.cacheCertificates(slot, status);
    } else if ((status & (SlotTokenInserted | SlotTokenPresent)) != 0) {
        m_pkcsManager.cacheCertificates(slot, status);
        startSlotsRefresh();
    }

    const int page = m_ui->mainStackedWidget->currentIndex();
    if (page == 0 || page == 1) {
        on_tokensRadioButton_clicked();
    } else if (page == 2) {
        runSlot("showDigitalIDs");
    }
}

void MainWindow::updateSlotsTimer()
{
    TRACE_SCOPE(Category);
    killTimer(m_slotsRefreshTimer);
    m_slotsRefreshTimer = 0;
    if (m_refreshing) {
        // A card notice of the running refresh is open; come back once it is answered.
        startSlotsRefresh();
        return;
    }
    m_refreshing = true;
    // Events during this refresh ask again at the next one.
    const bool ask = m_askAboutUnknownCards;
    m_askAboutUnknownCards = false;

    // The card notice is modal: events may change the rows while it is open, so the rows are found
    // again by slot after it.
    QVector<CK_SLOT_ID> pending;
    for (int index = 0; index < m_ui->tokensTreeWidget->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* row = m_ui->tokensTreeWidget->topLevelItem(index);
        if (flagsOf(row) == 0) {
            pending.append(slotOf(row));
        }
    }
    for (CK_SLOT_ID slot : pending) {
        refreshTokenRow(slot, ask);
    }
    m_refreshing = false;
}

void MainWindow::refreshTokenRow(CK_SLOT_ID slot, bool askAboutUnknownCard)
{
    CK_SLOT_INFO slotInfo = {};
    const quint32 slotResult = m_pkcsManager.getSlotInfo(slot, &slotInfo);
    if (slotResult != CKR_OK) {
        LOG_DEBUG << "Slot information returned an error. Error = " << slotResult;
    } else {
        checkCard(slotInfo, askAboutUnknownCard);
    }
    QTreeWidgetItem* row = findTreeItemById(m_ui->tokensTreeWidget, static_cast<unsigned int>(slot));
    if (row == nullptr || flagsOf(row) != 0) {
        return;
    }

    CK_TOKEN_INFO tokenInfo = {};
    if (m_pkcsManager.getTokenInfo(slot, &tokenInfo) != CKR_OK) {
        // Left "reading..." until the next event or page rebuild.
        return;
    }
    m_pkcsManager.cacheCertificates(slot, SlotTokenPresent, &tokenInfo);
    CK_ULONG flags = tokenInfo.flags;
    if (modelEndsInC0(tokenInfo)) {
        flags |= ModelC0Bit;
    }
    TokenInformation information(&m_pkcsManager, &m_javaCardManager, slot, static_cast<int>(flags));
    information.Refresh(slot);

    const bool soLocked = (flags & CKF_SO_PIN_LOCKED) != 0 || information.soPinLocked;
    QString state;
    QString icon;
    if ((flags & CKF_USER_PIN_LOCKED) != 0) {
        state = soLocked ? tr("locked") : tr("PIN locked");
        icon = QStringLiteral("icons/icon_token_blocked.png");
    } else if (soLocked) {
        state = tr("PUK locked");
        icon = QStringLiteral("icons/icon_token_blocked.png");
    } else if ((flags & CKF_TOKEN_INITIALIZED) != 0) {
        state = tr("operational");
        icon = QStringLiteral("icons/icon_token_operational.png");
    } else {
        state = tr("uninitialized");
        icon = QStringLiteral("icons/icon_token_uninitialized.png");
    }

    QString label = fromPaddedText(reinterpret_cast<const char*>(tokenInfo.label), sizeof tokenInfo.label);
    if (label == QLatin1String("Blank Token")) {
        label = tr("Blank Token");
    }
    row->setText(0, label);
    row->setText(1, state);
    row->setIcon(0, rowIcon(icon));
    row->setData(1, Qt::UserRole, static_cast<uint>(flags));
    if (row == m_selectedTokenItem) {
        selectTokenRow(row, &information);
    }
}

void MainWindow::checkCard(const CK_SLOT_INFO& slotInfo, bool askAboutUnknownCard)
{
    QByteArray atr;
    if (m_readAtr(readerName(slotInfo), atr) != 0) {
        // No card, or the reader refuses a shared connection: nothing to check.
        return;
    }
    const QString atrText = QString::fromLatin1(atr.toHex().toUpper());
    LOG_DEBUG << "ATR of the card (winscard) " << atrText;
    QVector<SmartCardInfo> cards;
    const int result = QOSManager::enumerateSupportedSmartCards(cards);
    if (result != 0) {
        LOG_ERROR << QStringLiteral("enumerateSupportedSmartCards error (0x%1).")
                         .arg(hexCode(static_cast<quint32>(result)));
        cards.clear();
    }
    LOG_DEBUG << QStringLiteral("It was found %1 smartcards in registry.").arg(cards.size());
    for (const SmartCardInfo& card : qAsConst(cards)) {
        if (matchAtr(atr, card.atrMask, card.atr)) {
            return;
        }
    }
    if (!askAboutUnknownCard) {
        return;
    }
    QueryUnknownMessage notice(atrText, QLatin1String(CryptographicProvider), this);
    ModalRunner::exec(notice);
}
