// The Digital IDs section: the certificates of the personal stores with the token each one lives
// on, the expiry check, and the commands on the selected digital ID (show, transfer to a token,
// delete from its token, export to a PKCS#12 file).
//
// Each row holds what the list shows of its certificate (DigitalIdItem); a command takes a copy of
// it when it starts, so a slot event or a listing during one of its dialogs changes nothing the
// command reads. A slot event changes only the rows of its token's certificates (placeDigitalIds);
// the stores are listed again when the section is shown and after the commands that change them.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <iterator>
#include <utility>

#include "common/FreedMemory.h"
#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "crypto/StoreCertificateSummary.h"
#include "flows/DigitalIdFileOffer.h"
#include "crypto/SystemCertificateRecords.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/TokenCall.h"
#include "ui/DigitalIdIndex.h"
#include "ui/DigitalIdItem.h"
#include "ui/certificates/ExpiringCertificates.h"
#include "ui/certificates/QCheckCertificatesDialog.h"
#include "ui/certificates/QViewCertificateDialog.h"
#include "ui/enrolment/SelectFolderST.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/TextDirectionDelegate.h"
#include "ui/framework/TreeRowBatches.h"
#include "ui/token/OffThreadCall.h"
#include "ui/token/QSelectTokenDialog.h"

namespace {

constexpr int Category = ModeBasic;

// What a listed certificate holds at the least, its row and the stores' reading of it together (a
// row's texts take a few hundred bytes, a decoded certificate several KiB): a listing that ends
// with fewer rows than the one before lets go of this much for each row fewer.
constexpr size_t HeldPerDigitalId = 4 * 1024;

// The Digital IDs commands, in the order the menu lists them.
const int DigitalIdMenu[] = {10, 11, 12, 13, 14};

using Records = QVector<QSharedPointer<QSystemCertificate>>;

// What a listing of the personal stores makes off the GUI thread: the rows, which row shows which
// certificate, and which row shows the certificate selected before (-1 for none).
struct DigitalIdListing
{
    TreeRowBatches::Rows rows;
    std::shared_ptr<DigitalIdIndex> index = std::make_shared<DigitalIdIndex>();
    int selected = -1;
};

// "Issued to", "Issued By" and "Expiration Date" of a question about the digital ID.
QString questionAbout(const QString& text, const StoreCertificateSummary& id)
{
    return text.arg(id.issuedTo, id.issuedBy, id.expiration);
}

} // namespace

void MainWindow::on_digitalIDsRadioButton_clicked()
{
    TRACE_SCOPE(Category);
    m_ui->digitalIDsRadioButton->setChecked(true);
    showDigitalIDs();
    m_ui->currentMenuLabel->setText(tr("Digital IDs"));
    m_ui->menuListWidget->resetItems();
    resetShortcuts();
    for (int id : DigitalIdMenu) {
        addCommandShortcut(id);
    }
    for (int id : DigitalIdMenu) {
        addCommand(id);
    }
    updateMenu();
    m_ui->digitalIDsTreeWidget->setFocus(Qt::OtherFocusReason);
}

std::optional<StoreCertificateSummary> MainWindow::selectedDigitalID() const
{
    const DigitalIdItem* row = DigitalIdItem::of(m_selectedDigitalIDItem);
    if (row == nullptr) {
        return std::nullopt;
    }
    return row->id();
}

DigitalIdItem::Icons MainWindow::digitalIdIcons()
{
    return {rowIcon(QLatin1String(DigitalIdItem::Icons::Names[0])),
            rowIcon(QLatin1String(DigitalIdItem::Icons::Names[1])),
            rowIcon(QLatin1String(DigitalIdItem::Icons::Names[2])),
            rowIcon(QLatin1String(DigitalIdItem::Icons::Names[3]))};
}

QVector<QSharedPointer<QSystemCertificate>> MainWindow::readDigitalIDs()
{
    QPKCSManager* manager = pkcsManager();
    return OffThreadCall::run<Records>(tr("Digital IDs are being read."), this,
                                       [manager] { return SystemCertificateRecords::read(manager); });
}

void MainWindow::showDigitalIDs()
{
    TRACE_SCOPE(Category);
    m_ui->mainStackedWidget->setCurrentIndex(2);
    m_ui->mainAreaLabel->setText(tr("Digital IDs"));

    const DigitalIdItem* selected = DigitalIdItem::of(m_selectedDigitalIDItem);
    const QByteArray selectedDigest = selected != nullptr ? selected->id().digest : QByteArray();

    QTreeWidget* tree = m_ui->digitalIDsTreeWidget;
    // What the list showed goes with the read, on its thread: the rows, their index and the rows of
    // a listing that was overtaken. Nothing may reach the old rows once they start to go, and the
    // events handled while they are taken out place nothing on them.
    m_selectedDigitalIDItem = nullptr;
    std::shared_ptr<DigitalIdIndex> indexBefore = std::exchange(m_digitalIdIndex, nullptr);
    std::vector<std::shared_ptr<void>> overtaken = std::exchange(m_digitalIdLeftovers, {});
    const int listing = ++m_digitalIDListings;
    m_digitalIDListing = true;
    const auto stillShown = [this, listing] {
        return listing == m_digitalIDListings;
    };
    auto shownBefore = std::make_shared<TreeRowBatches::Rows>();
    if (!TreeRowBatches::take(tree, *shownBefore, stillShown)) {
        // The listing that overtook this one takes the rest; these go with the read after it.
        m_digitalIdLeftovers.push_back(std::move(shownBefore));
        m_digitalIdLeftovers.push_back(std::move(indexBefore));
        std::move(overtaken.begin(), overtaken.end(), std::back_inserter(m_digitalIdLeftovers));
        return;
    }
    // The listing reads the token-certificate cache as it is now: the places waiting are its own.
    m_digitalIdSlotsToPlace.clear();

    QPKCSManager* manager = pkcsManager();
    const DigitalIdItem::Icons icons = digitalIdIcons();
    std::shared_ptr<DigitalIdListing> listed = OffThreadCall::run<std::shared_ptr<DigitalIdListing>>(
        tr("Digital IDs are being read."), this,
        [manager, icons, selectedDigest, shownBefore = std::move(shownBefore),
         indexBefore = std::move(indexBefore), overtaken = std::move(overtaken)]() mutable {
            // The old listing goes before the new one is read; what it held beyond the new one is
            // let go once the new one stands.
            const size_t rowsBefore = shownBefore->size();
            shownBefore->clear();
            indexBefore.reset();
            overtaken.clear();
            auto made = std::make_shared<DigitalIdListing>();
            QOSManager::listPersonalCertificates(manager, [&](StoreCertificateSummary&& id) {
                auto* row = new DigitalIdItem(std::move(id), icons);
                if (!selectedDigest.isEmpty() && row->id().digest == selectedDigest) {
                    made->selected = static_cast<int>(made->rows.size());
                }
                made->rows.emplace_back(row);
                made->index->add(row);
            });
            if (made->rows.size() < rowsBefore) {
                FreedMemory::letGo((rowsBefore - made->rows.size()) * HeldPerDigitalId);
            }
            return made;
        });
    if (!stillShown()) {
        // A later listing is shown; this one's rows and index go with the next read.
        m_digitalIdLeftovers.push_back(std::move(listed));
        return;
    }

    tree->header()->setSectionsClickable(false);
    if (qobject_cast<TextDirectionDelegate*>(tree->itemDelegate()) == nullptr) {
        // Dates and Latin names read left to right in an Arabic window too.
        tree->setItemDelegate(new TextDirectionDelegate(tree));
    }
    const int selectedRow = listed->selected >= 0 ? listed->selected : 0;
    QTreeWidgetItem* toSelect = listed->rows.empty() ? nullptr : listed->rows.at(selectedRow).get();
    m_digitalIdIndex = listed->index;
    if (!TreeRowBatches::insert(tree, listed->rows, stillShown)) {
        // Overtaken while its rows went in: those not put in, and its index, go with the next read.
        m_digitalIdLeftovers.push_back(std::move(listed));
        return;
    }
    m_digitalIDListing = false;
    if (toSelect != nullptr) {
        // Selected once below, not again through the tree's signal.
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(toSelect);
    }
    selectDigitalIDItem(toSelect);
    // Events that came while the stores were read may have changed tokens the read had passed.
    placeWaitingDigitalIds();
}

void MainWindow::placeDigitalIds(CK_SLOT_ID slot)
{
    m_digitalIdSlotsToPlace.insert(slot);
    placeWaitingDigitalIds();
}

void MainWindow::placeWaitingDigitalIds()
{
    if (m_placingDigitalIds) {
        // The placing under way takes the slot next.
        return;
    }
    m_placingDigitalIds = true;
    QPKCSManager* manager = pkcsManager();
    const DigitalIdItem::Icons icons = digitalIdIcons();
    // A listing under way places what waits once its rows are in; a page left is listed again when
    // it is shown.
    while (!m_digitalIdSlotsToPlace.isEmpty() && !m_digitalIDListing && m_digitalIdIndex &&
           m_ui->mainStackedWidget->currentIndex() == 2) {
        const int listing = m_digitalIDListings;
        // A listing meanwhile takes over the rows: those in hand may be gone, and the slots still
        // waiting are placed on its rows.
        const auto stillShown = [&] {
            return listing == m_digitalIDListings && m_ui->mainStackedWidget->currentIndex() == 2;
        };
        const CK_SLOT_ID slot = *m_digitalIdSlotsToPlace.cbegin();
        m_digitalIdSlotsToPlace.remove(slot);
        QVector<QByteArray> digests;
        for (const QPKCSManager::CachedCertificate& record : manager->cachedCertificates(slot)) {
            digests.append(record->digest);
        }
        const QVector<DigitalIdItem*> rows =
            m_digitalIdIndex->rowsOf(static_cast<std::uint32_t>(slot), digests);
        if (rows.isEmpty()) {
            continue;
        }
        bool selectedMoved = false;
        int next = 0;
        const auto placeNext = [&] {
            DigitalIdItem* row = rows.at(next++);
            const bool wasOnToken = row->id().onToken();
            const std::uint32_t wasSlot = row->id().slotId;
            if (row->takePlace(manager->findCertificate(row->id().digest).data(), icons)) {
                m_digitalIdIndex->moved(row, wasOnToken, wasSlot);
                selectedMoved = selectedMoved || row == m_selectedDigitalIDItem;
            }
            return next < rows.size();
        };
        if (TreeRowBatches::inBatches(placeNext, stillShown) && selectedMoved) {
            // The menu follows the selected row's token.
            updateMenu();
        }
    }
    m_placingDigitalIds = false;
}

int MainWindow::getNumberOfDigitalIDs()
{
    TRACE_SCOPE(Category);
    // Counted into a list of its own: the rows and the menu keep the records they show.
    return readDigitalIDs().size();
}

void MainWindow::onMenu_DigitalIDs_CheckExpiration()
{
    TRACE_SCOPE(Category);
    checkExpiration(true);
}

void MainWindow::checkExpiration(bool check)
{
    TRACE_SCOPE(Category);
    if (!check) {
        return;
    }
    // The check's records are its own and go once the warning has closed.
    ExpiringCertificates expiring(readDigitalIDs());
    if (expiring.certificates()->isEmpty()) {
        QMessageDialog::showInformation(tr("No Digital ID about to expire in the next 30 days."), this, nullptr);
        return;
    }
    QCheckCertificatesDialog dialog(pkcsManager(), expiring.certificates(), expiring.silencedCount(), this);
    ModalRunner::exec(dialog);
}

void MainWindow::onMenu_DigitalIDs_ShowDigitalIDDetails()
{
    TRACE_SCOPE(Category);
    const std::optional<StoreCertificateSummary> id = selectedDigitalID();
    // The certificate is decoded now, from the bytes the row shares with the store's reading.
    const std::unique_ptr<QSystemCertificate> record = id ? id->record() : nullptr;
    if (!record) {
        return;
    }
    QViewCertificateDialog viewer(pkcsManager(), *record, this);
    connect(&viewer, &QViewCertificateDialog::updateMainStatus, this, &MainWindow::updateMainStatusSlot);
    ModalRunner::exec(viewer);
}

CK_SESSION_HANDLE MainWindow::openCommandSession(CK_SLOT_ID slot, quint32* rv)
{
    struct Opened
    {
        quint32 rv = 0;
        CK_SESSION_HANDLE session = 0;
    };
    QPKCSManager* manager = pkcsManager();
    const Opened opened = TokenCall::runAndWait<Opened>([manager, slot] {
        Opened result;
        result.rv = manager->openSession(slot, &result.session);
        if (result.rv != CKR_OK) {
            result.session = 0;
        }
        return result;
    });
    *rv = opened.rv;
    return opened.session;
}

void MainWindow::closeCommandSession(CK_SESSION_HANDLE session)
{
    QPKCSManager* manager = pkcsManager();
    TokenCall::runAndWait<quint32>([manager, session] { return manager->closeSession(session); });
}

void MainWindow::onMenu_DigitalIDs_TransferDigitalIDtoToken()
{
    TRACE_SCOPE(Category);
    const std::optional<StoreCertificateSummary> record = selectedDigitalID();
    if (!record) {
        return;
    }
    if (QMessageDialog::showQuestion(
            questionAbout(tr("Are you sure you want to transfer the digital ID:\nIssued to: %1\nIssued By: "
                             "%2\nExpiration Date: %3"),
                          *record),
            this, nullptr) != 1) {
        return;
    }
    const bool importCa =
        QMessageDialog::showQuestion(tr("Should the CA Certificates belong to the Digital ID be imported?"), this,
                                     nullptr) == 1;

    CK_SLOT_ID slot = 0;
    {
        QSelectTokenDialog chooser(pkcsManager(), false, false, this);
        const int ready = chooser.nReadyTokens();
        if (ready == 0) {
            // Never a guess: slot 0 may hold a blank or someone else's token.
            QMessageDialog::showError(tr("There is no token ready to take the Digital ID."), this, nullptr);
            return;
        }
        if (ready > 1 && ModalRunner::exec(chooser) != 1) {
            return;
        }
        slot = chooser.getSelectedSlotID();
    }

    quint32 rv = 0;
    const CK_SESSION_HANDLE session = openCommandSession(slot, &rv);
    if (session == 0) {
        QMessageDialog::showError(tr("Unable to contact token."), this, nullptr);
        return;
    }
    if (!doTokenLogin(session)) {
        closeCommandSession(session);
        return;
    }
    worker()->setSession(session);
    runWorkerOperation(tr("Digital ID is being transferred."), "transferDigitalID", Q_ARG(QByteArray, record->digest),
                       Q_ARG(QString, record->label), Q_ARG(bool, importCa));
    closeCommandSession(session);
}

void MainWindow::onMenu_DigitalIDs_DeleteDigitalID()
{
    TRACE_SCOPE(Category);
    const std::optional<StoreCertificateSummary> record = selectedDigitalID();
    if (!record) {
        return;
    }
    if (QMessageDialog::showQuestion(questionAbout(tr("Are you sure you want to delete the digital ID from the "
                                                      "token:\nIssued to: %1\nIssued By: %2\nExpiration Date: %3"),
                                                   *record),
                                     this, pkcsManager()) != 1) {
        return;
    }
    quint32 rv = 0;
    const CK_SESSION_HANDLE session = openCommandSession(record->slotId, &rv);
    if (session == 0) {
        QMessageDialog::showError(tr("Failed to delete the Digital ID from the token (0x%1).").arg(hexCode(rv)), this,
                                  nullptr);
        return;
    }
    if (!doTokenLogin(session)) {
        closeCommandSession(session);
        return;
    }
    worker()->setSession(session);
    // The worker closes the session once it is done with it.
    runWorkerOperation(tr("Digital ID is being deleted."), "deleteDigitalID", Q_ARG(QByteArray, record->digest),
                       Q_ARG(QString, record->label));
}

void MainWindow::onMenu_DigitalIDs_ExportDigitalID()
{
    TRACE_SCOPE(Category);
    const std::optional<StoreCertificateSummary> record = selectedDigitalID();
    if (!record) {
        return;
    }
    QDigitalID digitalId;
    const quint32 rv = QOSManager::findSystemDigitalID(record->digest, &digitalId);
    if (rv == KeyNotExportable) {
        QMessageDialog::showError(
            tr("Failed export Digital ID. The Digital ID's key pair isn't exportable (0x%1)").arg(hexCode(rv)), this,
            nullptr);
        return;
    }
    if (rv == NoPrivateKey) {
        QMessageDialog::showError(tr("Failed export Digital ID. There is no private key (0x%1)").arg(hexCode(rv)),
                                  this, nullptr);
        return;
    }
    if (rv != 0) {
        // Said now, before the user chooses a file and a password for nothing.
        QMessageDialog::showError(tr("Failed to export Digital ID (0x%1).").arg(hexCode(rv)), this, nullptr);
        return;
    }

    const std::unique_ptr<QSystemCertificate> decoded = record->record();
    const QString fileName =
        SelectFolderST::fileNameFor(decoded ? decoded->certificate->subjectCommonName() : QString());
    SelectFolderST destination(fileName, true, this);
    if (ModalRunner::exec(destination) != 1) {
        return;
    }
    // The fields are wiped before the export runs: its box may come before this returns.
    runWorkerOperation(tr("Exporting Digital ID to a p12 file."),
                       DigitalIdFileOffer::exportCall(worker(), digitalId, destination, fileName));
}
