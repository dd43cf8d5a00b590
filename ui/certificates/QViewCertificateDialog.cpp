#include "ui/certificates/QViewCertificateDialog.h"

#include "crypto/CertificateFormat.h"
#include "crypto/QCertificate.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/AppResult.h"
#include "foundation/Configuration.h"
#include "foundation/FileWriter.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"
#include "ui/certificates/BackgroundVerification.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/SingleLineTextDelegate.h"
#include "ui/framework/TextShaping.h"
#include "ui/framework/UniformRowHeights.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QViewCertificateDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTreeWidgetItem>

namespace {

constexpr int Category = ModeBasic;

const QString DateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// `target` becomes a copy of `certificate` with the CA certificates it carries, in their order.
void copyCertificate(const QCertificate& certificate, QCertificate& target)
{
    QByteArray der;
    if (certificate.save(der, true, FormatCertificate) == 0) {
        target.open(der, FormatCertificate);
    }
}

// A record of the dialog's own: the certificate with the CA certificates it carries, the digest
// taken again from it, and the names of the token or store it came from.
std::unique_ptr<QSystemCertificate> copyRecord(const QSystemCertificate& record,
                                               const QCertificate& certificate)
{
    auto copy = std::make_unique<QSystemCertificate>();
    copyCertificate(certificate, *copy->certificate);
    copy->digest = copy->certificate->digest(1);
    copy->label = record.label;
    copy->hasCapiPrivateKey = record.hasCapiPrivateKey;
    copy->tokenLabel = record.tokenLabel;
    copy->tokenFlags = record.tokenFlags;
    copy->slotId = record.slotId;
    copy->isCA = record.isCA;
    copy->systemStore = record.systemStore;
    return copy;
}

bool actionSwitchedOn(const char* key)
{
    return getConfigurationValue(QString::fromLatin1(key)) == QLatin1String("on");
}

} // namespace

QViewCertificateDialog::QViewCertificateDialog(QPKCSManager* pkcsManager, const QSystemCertificate& record,
                                               QWidget* parent)
    : QViewCertificateDialog(pkcsManager, copyRecord(record, *record.certificate), parent)
{
}

QViewCertificateDialog::QViewCertificateDialog(QPKCSManager* pkcsManager, const QCertificate& certificate,
                                               QWidget* parent)
    : QViewCertificateDialog(pkcsManager, copyRecord(QSystemCertificate(), certificate), parent)
{
}

QViewCertificateDialog::QViewCertificateDialog(QPKCSManager* pkcsManager,
                                               std::unique_ptr<QSystemCertificate> record, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QViewCertificateDialog>()), m_pkcsManager(pkcsManager),
      m_record(std::move(record))
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    for (QTreeWidget* tree : {ui->generalInformationTreeWidget, ui->rootCertficatesTreeWidget}) {
        tree->setItemDelegate(new SingleLineTextDelegate(tree));
    }
    if (!actionSwitchedOn("Actions/VerifyCertificate")) {
        ui->verifyButton->hide();
    }
    connect(ui->verifyButton, &QPushButton::clicked, this, &QViewCertificateDialog::onverifyButton_clicked);
    if (!actionSwitchedOn("Actions/SaveObjectAction")) {
        ui->saveButton->hide();
    }
    fillInformationTree();
    installCopyActions();
    findCertificationPath();
    if (m_caChain.isEmpty()) {
        ui->generalInformationLabel->hide();
        ui->rootCertficatesLabel->hide();
        ui->rootCertficatesTreeWidget->hide();
    } else {
        fillCertificationPath();
    }
    TextShaping::leaveOutInLabelsAndButtons(*this);
}

QViewCertificateDialog::~QViewCertificateDialog() = default;

void QViewCertificateDialog::findCertificationPath()
{
    QList<QSystemCertificate*> fromStores;
    QOSManager::enumerateSystemCACertificates(m_record->digest, fromStores, m_pkcsManager);
    for (QSystemCertificate* record : qAsConst(fromStores)) {
        m_caChain.append(QSharedPointer<QSystemCertificate>(record));
    }
    if (m_pkcsManager != nullptr && !m_record->certificate->isEmpty()) {
        m_pkcsManager->findCACertificate(m_record.get(), &m_caChain);
    }
    LOG_DEBUG << QStringLiteral("It was found %1 CA certificates from '%2'")
                     .arg(m_caChain.size())
                     .arg(escapeNonPrintable(m_record->label));
}

void QViewCertificateDialog::fillCertificationPath()
{
    LOG_DEBUG << "The certificate has a CA Certificate";
    QTreeWidget* tree = ui->rootCertficatesTreeWidget;
    // The four columns and their texts in one step: text by text, each would lay the header out anew.
    const QStringList headings{tr("Issued to"), tr("Issued by"), tr("Expiration Date"),
                               tr("Certificate Store")};
    tree->setHeaderItem(new QTreeWidgetItem(headings));
    // The header measures its headings each time the list is laid out: Latin ones are set unshaped.
    // Only that is the header's own of its font; the rest it takes from the list and the style sheet.
    if (TextShaping::onlyKerns(headings.join(QString()))) {
        QFont unshaped;
        TextShaping::leaveOut(unshaped);
        tree->header()->setFont(unshaped);
    }
    const int widths[] = {180, 180, 150, 150};
    for (int column = 0; column < 4; ++column) {
        tree->setColumnWidth(column, widths[column]);
    }
    setTreeWidgetDirection(tree);

    for (int index = 0; index < m_caChain.size(); ++index) {
        const QSystemCertificate& entry = *m_caChain.at(index);
        // A CA found in neither the "ROOT" nor the "CA" store is trusted by neither: its store
        // stays empty rather than being named a trusted root.
        const QString store =
            !entry.tokenLabel.isEmpty() ? entry.tokenLabel : QString::fromUtf8(entry.getSystemStore());
        auto* item = new QTreeWidgetItem(
            QStringList{escapeNonPrintable(entry.certificate->subjectLabel()),
                        escapeNonPrintable(entry.certificate->issuerCommonName()),
                        entry.certificate->expirationDate().toLocalTime().toString(DateFormat),
                        escapeNonPrintable(store)});
        // The row names its entry by position; the list does not change while the dialog lives.
        item->setData(0, Qt::UserRole, index);
        tree->addTopLevelItem(item);
    }
    tree->setMinimumHeight(35 * m_caChain.size());
    UniformRowHeights::keep(tree);
}

void QViewCertificateDialog::onverifyButton_clicked()
{
    TRACE_SCOPE(Category);
    auto certificate = std::make_shared<QCertificate>();
    copyCertificate(*m_record->certificate, *certificate);
    // The path found goes with it only now: carrying a CA certificate reads its public key, which
    // showing the dialog never needs. Each goes in front of those before it.
    for (const QSharedPointer<QSystemCertificate>& entry : qAsConst(m_caChain)) {
        certificate->addCACertificate(entry->certificate.get());
    }
    BackgroundVerification::run(this, [certificate] { return certificate->validate(); });
}

void QViewCertificateDialog::on_saveButton_clicked()
{
    TRACE_SCOPE(Category);
    const QString fileName = askSaveFileName(
        this, tr("Save Certificate"), QStringLiteral("Certificate File (*.cer)"), QStringLiteral(".cer"));
    if (fileName.isEmpty()) {
        return;
    }
    int fileError = 0;
    const std::uint32_t result = m_record->certificate->save(fileName, false, FormatBundle, &fileError);
    if (result != 0) {
        // The file and the system's reason where it could not be written.
        const QString details = fileError != 0 ? FileWriter::failureDetails(fileName, fileError) : QString();
        QMessageDialog::showError(tr("Failed to save (0x%1).").arg(hexCode(result)) + details, this, nullptr);
        return;
    }
    QMessageDialog::showInformation(tr("Object is saved successfully."), this, nullptr);
}

void QViewCertificateDialog::contextMenuCopy()
{
    TRACE_SCOPE(Category);
    const QTreeWidgetItem* item = ui->generalInformationTreeWidget->currentItem();
    if (item == nullptr) {
        return;
    }
    QApplication::clipboard()->setText(copyText(item), QClipboard::Clipboard);
    emit updateMainStatus(tr("The information was copied."));
}

void QViewCertificateDialog::contextMenuCopyAll()
{
    TRACE_SCOPE(Category);
    QApplication::clipboard()->setText(allInfoToText(), QClipboard::Clipboard);
    emit updateMainStatus(tr("The entire information was copied."));
}

QString QViewCertificateDialog::allInfoToText()
{
    TRACE_SCOPE(Category);
    const QTreeWidget* tree = ui->generalInformationTreeWidget;
    QString text;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        text += copyText(tree->topLevelItem(row)) + QLatin1Char('\n');
    }
    return text;
}

void QViewCertificateDialog::on_generalInformationTreeWidget_itemExpanded(QTreeWidgetItem* item)
{
    TRACE_SCOPE(Category);
    ui->generalInformationTreeWidget->clearSelection();
    if (m_expandedItem != nullptr && m_expandedItem != item) {
        m_expandedItem->setExpanded(false);
        m_expandedItem->setSelected(false);
    }
    m_expandedItem = item;
    item->setSelected(true);
}

void QViewCertificateDialog::on_rootCertficatesTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    TRACE_SCOPE(Category);
    const int index = item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= m_caChain.size()) {
        return;
    }
    QViewCertificateDialog nested(m_pkcsManager, *m_caChain.at(index), parentWidget());
    ModalRunner::exec(nested);
}
