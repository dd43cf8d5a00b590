// The Digital IDs section: the certificates of the personal stores with the token each one lives
// on, the expiry check, and the commands on the selected digital ID (show, transfer to a token,
// delete from its token, export to a PKCS#12 file).
//
// Each row keeps its record alive through the window's list of shared records, which is replaced
// only together with the rows; a command holds its own share of the record while it runs, so a
// slot event that lists the stores again during one of its dialogs frees nothing it still reads.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QBrush>
#include <QHeaderView>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "crypto/SystemCertificateRecords.h"
#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/TokenCall.h"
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

// The Digital IDs commands, in the order the menu lists them.
const int DigitalIdMenu[] = {10, 11, 12, 13, 14};

// Rows of certificates with this many days left or fewer are red.
constexpr int RedDays = 30;

QString expirationText(const QCertificate& certificate)
{
    return localDateTimeText(certificate.expirationDate());
}

// Where the certificate lives (a token or this computer) and whether a key is usable with it.
QString digitalIdIcon(const QSystemCertificate& record)
{
    // Slots are numbered from 0: a token certificate also has the token's flags.
    const bool onToken = record.slotId != 0 || record.tokenFlags != 0;
    if (record.hasCapiPrivateKey) {
        return onToken ? QStringLiteral("icons/icon_digital_id_token.png")
                       : QStringLiteral("icons/icon_digital_id_computer.png");
    }
    return onToken ? QStringLiteral("icons/icon_certificate_token.png")
                   : QStringLiteral("icons/icon_certificate_computer.png");
}

// What the list shows of one record, worked out with the stores' read, off the GUI thread: for
// thousands of certificates the names and dates alone would hold the window up.
struct DigitalIdRow
{
    QSharedPointer<QSystemCertificate> record;
    QStringList texts;
    QString icon;
    bool red = false;
};

QVector<DigitalIdRow> describe(const QVector<QSharedPointer<QSystemCertificate>>& records)
{
    QVector<DigitalIdRow> rows;
    rows.reserve(records.size());
    for (const QSharedPointer<QSystemCertificate>& record : records) {
        const QCertificate& certificate = *record->certificate;
        rows.append({record,
                     {certificate.subjectLabel(), certificate.issuerCommonName(), expirationText(certificate),
                      record->label, record->tokenLabel},
                     digitalIdIcon(*record),
                     certificate.daysToExpire() <= RedDays});
    }
    return rows;
}

using Records = QVector<QSharedPointer<QSystemCertificate>>;

// The personal stores read off the GUI thread behind a wait dialog, and what `then` makes of their
// records on the same thread. The records of an earlier read, `retired`, and the rows that showed
// them, `retiredRows`, are let go there first: freeing thousands of certificates and rows is no work
// for the GUI thread either.
template <typename Result>
Result readStores(QWidget* window, QPKCSManager* manager, std::function<Result(Records)> then,
                  Records retired = Records(), std::shared_ptr<TreeRowBatches::Rows> retiredRows = nullptr)
{
    return OffThreadCall::run<Result>(
        MainWindow::tr("Digital IDs are being read."), window,
        [manager, then = std::move(then), retired = std::move(retired), retiredRows]() mutable {
            if (retiredRows) {
                retiredRows->clear();
            }
            retired.clear();
            return then(SystemCertificateRecords::read(manager));
        });
}

// A row of the list. Each text shows whole in its tooltip, since the columns share the list's width
// and a long one is elided; the tooltip is made when asked for, not for each of thousands of rows.
class DigitalIdItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    QVariant data(int column, int role) const override
    {
        if (role != Qt::ToolTipRole) {
            return QTreeWidgetItem::data(column, role);
        }
        const QString whole = text(column);
        // Plain text, whatever the certificate's names hold.
        return whole.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(whole, Qt::WhiteSpaceNormal));
    }
};

// "Issued to", "Issued By" and "Expiration Date" of a question about the digital ID.
QString questionAbout(const QString& text, const QSystemCertificate& record)
{
    return text.arg(record.certificate->subjectLabel(), record.certificate->issuerCommonName(),
                    expirationText(*record.certificate));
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

QSharedPointer<QSystemCertificate> MainWindow::selectedDigitalID() const
{
    if (m_selectedDigitalIDItem == nullptr) {
        return {};
    }
    const auto* shown = m_selectedDigitalIDItem->data(0, Qt::UserRole).value<QSystemCertificate*>();
    for (const QSharedPointer<QSystemCertificate>& record : m_digitalIDs) {
        if (record.data() == shown) {
            return record;
        }
    }
    return {};
}

QVector<QSharedPointer<QSystemCertificate>> MainWindow::readDigitalIDs()
{
    return readStores<Records>(this, pkcsManager(), [](Records records) { return records; });
}

void MainWindow::showDigitalIDs()
{
    TRACE_SCOPE(Category);
    m_ui->mainStackedWidget->setCurrentIndex(2);
    m_ui->mainAreaLabel->setText(tr("Digital IDs"));

    const QSharedPointer<QSystemCertificate> selected = selectedDigitalID();
    const QByteArray selectedDigest = selected ? selected->digest : QByteArray();

    QTreeWidget* tree = m_ui->digitalIDsTreeWidget;
    std::shared_ptr<TreeRowBatches::Rows> shownBefore;
    {
        // The rows go now; nothing may read the old selection afterwards.
        const QSignalBlocker blocker(tree);
        m_selectedDigitalIDItem = nullptr;
        shownBefore = TreeRowBatches::take(tree);
    }
    const int listing = ++m_digitalIDListings;
    // The rows that showed the old records are out of the tree: they and the records go with the read.
    QVector<DigitalIdRow> described = readStores<QVector<DigitalIdRow>>(
        this, pkcsManager(), &describe, std::exchange(m_digitalIDs, Records()), std::move(shownBefore));
    if (listing != m_digitalIDListings) {
        // A slot event listed the stores again meanwhile, and its rows are shown.
        return;
    }
    m_digitalIDs.reserve(described.size());
    for (const DigitalIdRow& shown : described) {
        m_digitalIDs.append(shown.record);
    }

    tree->header()->setSectionsClickable(false);
    if (qobject_cast<TextDirectionDelegate*>(tree->itemDelegate()) == nullptr) {
        // Dates and Latin names read left to right in an Arabic window too.
        tree->setItemDelegate(new TextDirectionDelegate(tree));
    }
    QTreeWidgetItem* toSelect = nullptr;
    const QBrush red(Qt::red);
    const auto makeRow = [&](int index) -> QTreeWidgetItem* {
        const DigitalIdRow& shown = described.at(index);
        auto* row = new DigitalIdItem(shown.texts);
        row->setIcon(0, rowIcon(shown.icon));
        row->setData(0, Qt::UserRole, QVariant::fromValue<QSystemCertificate*>(shown.record.data()));
        if (shown.red) {
            for (int column = 0; column < row->columnCount(); ++column) {
                row->setForeground(column, red);
            }
        }
        if (toSelect == nullptr || (!selectedDigest.isEmpty() && shown.record->digest == selectedDigest)) {
            toSelect = row;
        }
        return row;
    };
    // Stopped when a slot event has listed the stores again meanwhile: its rows are shown.
    if (!TreeRowBatches::fill(tree, described.size(), makeRow,
                              [&] { return listing == m_digitalIDListings; })) {
        return;
    }
    if (toSelect != nullptr) {
        // Selected once below, not again through the tree's signal.
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(toSelect);
    }
    selectDigitalIDItem(toSelect);
    // The rows hold what they show; the rest of the read goes in a step of its own.
    TreeRowBatches::letGoLater(std::move(described));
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
    ExpiringCertificates expiring(readDigitalIDs(), &m_reportedExpiryKeys);
    if (expiring.certificates()->isEmpty()) {
        QMessageDialog::showInformation(tr("No Digital ID about to expire in the next 30 days."), this, nullptr);
        return;
    }
    QCheckCertificatesDialog dialog(pkcsManager(), expiring.certificates(), expiring.alreadyKnown(), this);
    ModalRunner::exec(dialog);
}

void MainWindow::onMenu_DigitalIDs_ShowDigitalIDDetails()
{
    TRACE_SCOPE(Category);
    const QSharedPointer<QSystemCertificate> record = selectedDigitalID();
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
    const QSharedPointer<QSystemCertificate> record = selectedDigitalID();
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
    const QSharedPointer<QSystemCertificate> record = selectedDigitalID();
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
    const QSharedPointer<QSystemCertificate> record = selectedDigitalID();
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

    const QString fileName = SelectFolderST::fileNameFor(record->certificate->subjectCommonName());
    SelectFolderST destination(fileName, true, this);
    if (ModalRunner::exec(destination) != 1) {
        return;
    }
    QString password = destination.getPassword();
    runWorkerOperation(tr("Exporting Digital ID to a p12 file."), "exportDigitalID", Q_ARG(QDigitalID, digitalId),
                       Q_ARG(QString, destination.getFilePath()), Q_ARG(QString, password),
                       Q_ARG(QString, fileName));
    // This copy shares its characters with the fields: it lets go first, then the fields wipe them.
    Features::wipe(password);
    destination.wipePasswords();
}
