/*
 * Builds the attribute-certificate viewer around its own copy of the record. It then fills the
 * information tree (QViewAttrCertificateDialogTree.cpp), whose last step looks up the
 * certification path through the PKCS#11 manager and lists it in the second tree. Each path
 * certificate is also added to the copied attribute certificate as a CA certificate, and the
 * verify button's check runs on that certificate. The copy actions read the hidden third column,
 * where top-level rows keep their whole value. Expansion of the information tree is kept to one
 * open branch, and a double click on a path row opens that certificate in the certificate viewer.
 */
#include "ui/certificates/QViewAttrCertificateDialog.h"

#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "crypto/QSystemACertificate.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/Configuration.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"
#include "ui/certificates/BackgroundVerification.h"
#include "ui/certificates/QViewCertificateDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/TextDirectionDelegate.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QViewAttrCertificateDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QTreeWidgetItem>

namespace {

constexpr int Category = ModeBasic;

const QString DateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The viewer's own record: a copy of the attribute certificate (with any CA certificates it
// carries) and of the fields the path lookup and the log read.
std::unique_ptr<QSystemACertificate> copyRecord(const QSystemACertificate* record)
{
    // A null record yields a default record with nothing copied into it.
    auto copy = std::make_unique<QSystemACertificate>();
    if (record == nullptr) {
        return copy;
    }
    *copy->attributeCertificate = *record->attributeCertificate;
    // The digest is computed anew from the copied certificate rather than taken from the caller's
    // record.
    copy->digest = copy->attributeCertificate->digest(1);
    copy->label = record->label;
    copy->tokenLabel = record->tokenLabel;
    copy->slotId = record->slotId;
    return copy;
}

} // namespace

QViewAttrCertificateDialog::QViewAttrCertificateDialog(QPKCSManager* manager,
                                                       const QSystemACertificate* certificate, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QViewAttrCertificateDialog>()), m_manager(manager),
      m_record(copyRecord(certificate))
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    for (QTreeWidget* tree : {ui->generalInformationTreeWidget, ui->rootCertficatesTreeWidget}) {
        tree->setItemDelegate(new TextDirectionDelegate(tree));
    }
    ui->saveButton->hide();
    // The verify button shows only when the certificate names an OCSP URL and the configuration
    // value is exactly "on".
    const bool verifiable =
        !m_record->attributeCertificate->getUrlOCSP().isEmpty() &&
        getConfigurationValue(QStringLiteral("Actions/VerifyAttributeCertificate")) == QLatin1String("on");
    if (!verifiable) {
        ui->verifyButton->hide();
    }
    // The slot is wired by hand: its name lacks the underscore that Qt's name-based
    // auto-connection needs, so without this connect the button would do nothing.
    connect(ui->verifyButton, &QPushButton::clicked, this, &QViewAttrCertificateDialog::onverifyButton_clicked);
    // Fills both trees; when the certificate cannot be read, this ends the dialog with Rejected
    // before exec() runs.
    fillTreeWidget();
}

QViewAttrCertificateDialog::~QViewAttrCertificateDialog() = default;

void QViewAttrCertificateDialog::fillCertificationPath()
{
    if (m_manager != nullptr) {
        // First the issuer of the attribute certificate goes into m_path, then the CA certificates
        // above that issuer; without a manager the path stays empty.
        m_manager->findCACertificateOfACertificate(m_record.get(), &m_path);
        if (!m_path.isEmpty()) {
            m_manager->findCACertificate(m_path.constFirst().data(), &m_path);
        }
    }
    LOG_DEBUG << QStringLiteral("It was found %1 CA certificates from '%2'")
                     .arg(m_path.size())
                     .arg(escapeNonPrintable(m_record->label));
    // With no path, the general-information heading and the whole path section are hidden.
    if (m_path.isEmpty()) {
        ui->generalInformationLabel->hide();
        ui->rootCertficatesLabel->hide();
        ui->rootCertficatesTreeWidget->hide();
        return;
    }

    LOG_DEBUG << "The certificate has a CA Certificate";
    QTreeWidget* tree = ui->rootCertficatesTreeWidget;
    tree->setColumnCount(3);
    tree->setHeaderLabels({tr("Issued to"), tr("Issued by"), tr("Expiration Date")});
    const int widths[] = {180, 180, 150};
    for (int column = 0; column < 3; ++column) {
        tree->setColumnWidth(column, widths[column]);
    }
    setTreeWidgetDirection(tree);
    tree->header()->show();
    for (int index = 0; index < m_path.size(); ++index) {
        const QCertificate& certificate = *m_path.at(index)->certificate;
        auto* item = new QTreeWidgetItem(QStringList{escapeNonPrintable(certificate.subjectLabel()),
                                                     escapeNonPrintable(certificate.issuerCommonName()),
                                                     certificate.expirationDate().toLocalTime().toString(DateFormat)});
        // The row names its entry by position; the path does not change while the viewer lives.
        item->setData(0, Qt::UserRole, index);
        tree->addTopLevelItem(item);
        // Each goes in front: the issuer ends up last (the one OCSP asks about), the root first (the
        // one the chain check trusts).
        m_record->attributeCertificate->addCACertificate(m_path.at(index)->certificate.get());
    }
    // Each entry gets room in the minimum height: 3 certificates give 105 pixels.
    tree->setMinimumHeight(35 * m_path.size());
}

void QViewAttrCertificateDialog::onverifyButton_clicked()
{
    TRACE_SCOPE(Category);
    // The background job gets a QACertificate built from the record's certificate, which by now
    // carries the path's CA certificates.
    BackgroundVerification::run(
        this, [certificate = QACertificate(*m_record->attributeCertificate)] { return certificate.validate(); });
}

void QViewAttrCertificateDialog::on_saveButton_clicked()
{
    // The button is hidden: an attribute certificate is saved from the token's object list.
}

void QViewAttrCertificateDialog::contextMenuCopy()
{
    TRACE_SCOPE(Category);
    const QTreeWidgetItem* item = ui->generalInformationTreeWidget->currentItem();
    if (item == nullptr) {
        return;
    }
    // The hidden column 2 holds the whole value, while column 1 may show it shortened.
    QApplication::clipboard()->setText(QStringLiteral("[%1]: %2").arg(item->text(0), item->text(2)),
                                       QClipboard::Clipboard);
    emit updateMainStatus(tr("The information was copied."));
}

void QViewAttrCertificateDialog::contextMenuCopyAll()
{
    TRACE_SCOPE(Category);
    QApplication::clipboard()->setText(allInfoToText(), QClipboard::Clipboard);
    emit updateMainStatus(tr("The entire information was copied."));
}

QString QViewAttrCertificateDialog::allInfoToText()
{
    TRACE_SCOPE(Category);
    const QTreeWidget* tree = ui->generalInformationTreeWidget;
    QString text;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = tree->topLevelItem(row);
        // Only top-level rows are copied; a group's children appear through the group's summary.
        text += QStringLiteral("[%1]: %2\n").arg(item->text(0), item->text(2));
    }
    return text;
}

void QViewAttrCertificateDialog::on_generalInformationTreeWidget_itemExpanded(QTreeWidgetItem* pItem)
{
    TRACE_SCOPE(Category);
    // One group open at a time: the rows opened before close, except those that hold the row just
    // opened (closing them would close that row again).
    QList<QTreeWidgetItem*> holders;
    // Example: with B open under A, opening C at top level closes B and then A. Opening D, another
    // child of A, keeps A open, since A is in D's chain, and closes only B.
    for (QTreeWidgetItem* holder = pItem; holder != nullptr; holder = holder->parent()) {
        holders << holder;
    }
    for (QTreeWidgetItem* open = m_expandedItem; open != nullptr; open = open->parent()) {
        if (!holders.contains(open)) {
            open->setExpanded(false);
            open->setSelected(false);
        }
    }
    m_expandedItem = pItem;
    ui->generalInformationTreeWidget->clearSelection();
    pItem->setSelected(true);
}

void QViewAttrCertificateDialog::on_generalInformationTreeWidget_itemCollapsed(QTreeWidgetItem* pItem)
{
    TRACE_SCOPE(Category);
    // Only direct children are closed, so a group opened again later shows its subgroups closed.
    for (int i = 0; i < pItem->childCount(); ++i) {
        if (pItem->child(i)->isExpanded()) {
            pItem->child(i)->setExpanded(false);
        }
    }
}

void QViewAttrCertificateDialog::on_rootCertficatesTreeWidget_itemDoubleClicked(QTreeWidgetItem* pItem,
                                                                                int column)
{
    TRACE_SCOPE(Category);
    Q_UNUSED(column)
    const int index = pItem != nullptr ? pItem->data(0, Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= m_path.size()) {
        return;
    }
    // The viewer opens over this viewer's parent, not over this viewer.
    QViewCertificateDialog viewer(m_manager, *m_path.at(index), parentWidget());
    ModalRunner::exec(viewer);
}
