#include "ui/certificates/QCheckCertificatesDialog.h"

#include "crypto/QCertificate.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "foundation/UserSettings.h"
#include "token/QPKCSManager.h"
#include "ui/certificates/ExpiringCertificates.h"
#include "ui/certificates/QViewCertificateDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/TextDirectionDelegate.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui_QCheckCertificatesDialog.h"
#include "ui/framework/ThemePicture.h"

#include <QDir>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

namespace {

constexpr int Category = ModeBasic;

const QString SettingKey = QStringLiteral("System/IgnoredCertificates");

} // namespace

QCheckCertificatesDialog::QCheckCertificatesDialog(QPKCSManager* manager, QList<QSystemCertificate*>* certificates,
                                                   int ignoredCount, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QCheckCertificatesDialog>()), m_manager(manager),
      m_certificates(certificates)
{
    TRACE_SCOPE(Category);
    ui->setupUi(this);
    ui->infoLabel->setPixmap(ThemePicture::pixmap(QStringLiteral("common/icon_information_large.png")));

    QTreeWidget* tree = ui->certficatesTreeWidget;
    tree->setItemDelegate(new TextDirectionDelegate(tree));
    tree->setColumnCount(4);
    tree->setHeaderLabels({tr("Issued to"), tr("Issued by"), tr("Expiration Date"), tr("Certificate Store")});
    const int widths[] = {100, 90, 140, 100};
    setTreeWidgetDirection(tree);
    for (int index = 0; index < m_certificates->size(); ++index) {
        const QSystemCertificate& record = *m_certificates->at(index);
        const QCertificate& certificate = *record.certificate;
        // Every listed certificate comes from a personal store; one that is also on a token is
        // named by that token. The token's label tells, not its slot: slot 0 is a slot like others.
        const QString store = !record.tokenLabel.isEmpty() ? escapeNonPrintable(record.tokenLabel) : tr("Personal");
        auto* item = new QTreeWidgetItem(
            QStringList{escapeNonPrintable(certificate.subjectLabel()),
                        escapeNonPrintable(certificate.issuerCommonName()),
                        localDateTimeText(certificate.expirationDate()),
                        store});
        // The row names its record by position; the caller's list does not change while the dialog runs.
        item->setData(0, Qt::UserRole, index);
        tree->addTopLevelItem(item);
    }
    // The widths are the least each column gets: a date or name that needs more is shown whole.
    for (int column = 0; column < 4; ++column) {
        tree->resizeColumnToContents(column);
        tree->setColumnWidth(column, qMax(tree->columnWidth(column), widths[column]));
    }
    if (tree->topLevelItemCount() > 0) {
        m_currentItem = tree->topLevelItem(0);
        tree->setCurrentItem(m_currentItem);
    }
    ui->viewCertificateButton->setVisible(tree->topLevelItemCount() > 0);

    // The starting state says what is recorded already; only the user's own click changes the setting.
    if (ignoredCount > 0 && ignoredCount == m_certificates->size()) {
        const QSignalBlocker blocker(ui->warningCheckBox);
        ui->warningCheckBox->setChecked(true);
    }
    if (m_manager != nullptr) {
        connect(m_manager, &QPKCSManager::slotsChanged, this, &QCheckCertificatesDialog::slotsChanged);
    }
}

QCheckCertificatesDialog::~QCheckCertificatesDialog() = default;

void QCheckCertificatesDialog::on_warningCheckBox_stateChanged(int state)
{
    TRACE_SCOPE(Category);
    // Keys of certificates silenced at other times, which this dialog does not list, stay as they are.
    QString silenced = getUserSetting(SettingKey);
    for (const QSystemCertificate* record : qAsConst(*m_certificates)) {
        const QString key = ExpiringCertificates::ignoreKey(*record);
        if (state == Qt::Unchecked) {
            silenced.remove(key);
        } else if (!silenced.contains(key)) {
            silenced += key;
        }
    }
    bool diskFull = false;
    if (setUserSetting(SettingKey, silenced, &diskFull)) {
        return;
    }
    // Nothing was saved: the box shows again what the file holds, so that the next click makes the
    // same choice once more.
    {
        const QSignalBlocker blocker(ui->warningCheckBox);
        ui->warningCheckBox->setChecked(state == Qt::Unchecked);
    }
    // The path is named in one piece, left to right also inside an Arabic sentence, and with its
    // folders joined by single slashes.
    const QString path = leftToRightIsolated(QDir::cleanPath(getUserSettingsFilePath()));
    // A full disk is said as such: the user can make room and choose again.
    QString text = tr("The choice could not be saved in the user settings file %1.").arg(path);
    if (diskFull) {
        text += QStringLiteral("\n\n") + tr("There is not enough space on the disk.");
    }
    QMessageDialog::showError(text, this, nullptr);
}

void QCheckCertificatesDialog::on_certficatesTreeWidget_currentItemChanged(QTreeWidgetItem* current,
                                                                            QTreeWidgetItem* previous)
{
    Q_UNUSED(previous)
    m_currentItem = current;
}

void QCheckCertificatesDialog::on_certficatesTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column)
    if (item != nullptr) {
        m_currentItem = item;
        on_viewCertificateButton_clicked();
    }
}

void QCheckCertificatesDialog::on_viewCertificateButton_clicked()
{
    TRACE_SCOPE(Category);
    const int index = m_currentItem != nullptr ? m_currentItem->data(0, Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= m_certificates->size()) {
        return;
    }
    QViewCertificateDialog viewer(m_manager, *m_certificates->at(index), this);
    ModalRunner::exec(viewer);
}

void QCheckCertificatesDialog::slotsChanged(CK_ULONG slotID, int status)
{
    LOG_DEBUG << "Slot event for slot " << slotID << " (status " << status << "): the expiry warning closes.";
    done(0);
}
