#include "ui/enrolment/QSelectDigitalIDDialog.h"

#include "crypto/QSystemCertificate.h"
#include "crypto/SystemCertificateRecords.h"
#include "foundation/AppResult.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"
#include "token/TokenCall.h"
#include "ui/framework/QMessageDialog.h"
#include "ui_QSelectDigitalIDDialog.h"

#include <QTimer>
#include <QVariant>

namespace {

constexpr int Category = ModeBasic;

const QString TokenKeystore = QStringLiteral("HW_KEYSTORE");
constexpr int RetryMs = 10;

// The certificates of the session's token with their labels and whether each has its key: every
// call is card input and output, so this runs on a TokenCall's thread.
QVector<QSelectDigitalIDDialog::TokenEntry> readTokenEntries(QPKCSManager* manager, CK_SESSION_HANDLE session)
{
    // One operation on the session: a flow whose chooser went mid-read closes the session after it.
    const SessionLocks::Guard guard = manager->lockSession(session);
    QVector<CK_OBJECT_HANDLE> handles;
    manager->findObjectsByClass(session, CKO_CERTIFICATE, false, &handles);
    QVector<QSelectDigitalIDDialog::TokenEntry> entries;
    for (const CK_OBJECT_HANDLE handle : handles) {
        QSelectDigitalIDDialog::TokenEntry entry;
        entry.handle = handle;
        QVariant label;
        entry.labelResult = manager->getAttributeValue(session, handle, CKA_LABEL, &label);
        if (entry.labelResult == CKR_OK) {
            entry.label = label.toByteArray();
            entry.hasKey = manager->findCertificateKey(session, handle) != 0;
        }
        entries.append(entry);
    }
    return entries;
}

} // namespace

QSelectDigitalIDDialog::QSelectDigitalIDDialog(QPKCSManager* manager, CK_SESSION_HANDLE session,
                                               const QString& keystore, QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QSelectDigitalIDDialog>()), m_keystore(keystore),
      m_manager(manager), m_session(session), m_read(std::make_unique<TokenCall>())
{
    TRACE_NAMED_SCOPE(Category, "QSelectDigitalIDDialog", "QSelectDigitalIDDialog");
    ui->setupUi(this);
    updateDigitalIDs();
    if (m_keystore == TokenKeystore) {
        connect(m_manager, &QPKCSManager::slotsChanged, this, &QSelectDigitalIDDialog::slotsChanged);
    }
}

QSelectDigitalIDDialog::~QSelectDigitalIDDialog()
{
    TRACE_NAMED_SCOPE(Category, "~QSelectDigitalIDDialog", "QSelectDigitalIDDialog");
    // A read under way is not waited for; it goes before the members it would report to.
    m_read.reset();
}

int QSelectDigitalIDDialog::nDigitalIDs() const
{
    awaitPreparation();
    return ui->digitalIDsComboBox->count();
}

CK_OBJECT_HANDLE QSelectDigitalIDDialog::getSelectedCertificateHandle() const
{
    if (m_keystore != TokenKeystore || ui->digitalIDsComboBox->currentIndex() < 0) {
        return 0;
    }
    return ui->digitalIDsComboBox->currentData().value<CK_OBJECT_HANDLE>();
}

QSharedPointer<QSystemCertificate> QSelectDigitalIDDialog::getSelectedSystemCertificate() const
{
    awaitPreparation();
    if (m_keystore == TokenKeystore || ui->digitalIDsComboBox->currentIndex() < 0) {
        return {};
    }
    // The item data is an index into the records this dialog holds.
    bool ok = false;
    const int index = ui->digitalIDsComboBox->currentData().toInt(&ok);
    return ok && index >= 0 && index < m_storeRecords.size() ? m_storeRecords.at(index) : nullptr;
}

void QSelectDigitalIDDialog::slotsChanged(CK_ULONG /*slotID*/, int /*status*/)
{
    TRACE_SCOPE(Category);
    updateDigitalIDs();
}

void QSelectDigitalIDDialog::updateDigitalIDs()
{
    TRACE_SCOPE(Category);
    ui->digitalIDsComboBox->clear();
    if (m_keystore == TokenKeystore) {
        ui->okButton->setEnabled(false);
        readToken();
        return;
    }
    readStore();
}

void QSelectDigitalIDDialog::readToken()
{
    QPKCSManager* manager = m_manager;
    const CK_SESSION_HANDLE session = m_session;
    // While a read is on its way its result is already out of date: read again once it is in.
    m_readAgain = !m_read->start<QVector<TokenEntry>>(
        [manager, session] { return readTokenEntries(manager, session); },
        [this](QVector<TokenEntry> entries) { showTokenEntries(entries); });
}

void QSelectDigitalIDDialog::readTokenWhenFree()
{
    // The thread of the read that has just reported may take a moment longer to end.
    if (m_read->isRunning()) {
        QTimer::singleShot(RetryMs, this, &QSelectDigitalIDDialog::readTokenWhenFree);
        return;
    }
    readToken();
}

void QSelectDigitalIDDialog::showTokenEntries(const QVector<TokenEntry>& entries)
{
    TRACE_SCOPE(Category);
    if (m_readAgain) {
        m_readAgain = false;
        readTokenWhenFree();
        return;
    }
    ui->digitalIDsComboBox->clear();
    for (const TokenEntry& entry : entries) {
        if (entry.labelResult != CKR_OK) {
            LOG_ERROR << QStringLiteral("Error when trying to find the value (0x%1).")
                             .arg(hexCode(entry.labelResult));
            QMessageDialog::showError(
                tr("It was not possible get a Digital ID (0x%1).").arg(hexCode(entry.labelResult)), this,
                nullptr);
            continue;
        }
        const QString label = QString::fromUtf8(entry.label);
        if (!entry.hasKey) {
            // A label names its holder: by size and digest only.
            LOG_WARN << "The certificate" << LoggedText::digest(entry.label)
                     << "is not a digital ID: the token has no key for it.";
            continue;
        }
        ui->digitalIDsComboBox->addItem(label, QVariant::fromValue<CK_OBJECT_HANDLE>(entry.handle));
    }
    finishList();
}

void QSelectDigitalIDDialog::readStore()
{
    // Reading thousands of store certificates takes a while: the dialog is shown once they are in.
    beginPreparation();
    QPKCSManager* manager = m_manager;
    const bool started = m_read->start<QVector<QSharedPointer<QSystemCertificate>>>(
        [manager] { return SystemCertificateRecords::read(manager); },
        [this](QVector<QSharedPointer<QSystemCertificate>> records) {
            listStore(records);
            finishList();
            endPreparation();
        });
    if (!started) {
        // Only the constructor reads the stores, once.
        endPreparation();
    }
}

void QSelectDigitalIDDialog::listStore(const QVector<QSharedPointer<QSystemCertificate>>& records)
{
    m_storeRecords.clear();
    for (const QSharedPointer<QSystemCertificate>& shared : records) {
        const QSystemCertificate* record = shared.data();
        const QString name = record->certificate->subjectCommonName();
        if (!record->hasCapiPrivateKey) {
            LOG_DEBUG << "The certificate" << LoggedText::digest(record->label.toUtf8())
                      << "was not added: it has no key.";
            continue;
        }
        ui->digitalIDsComboBox->addItem(name, m_storeRecords.size());
        m_storeRecords.append(shared);
        LOG_DEBUG << "The certificate" << LoggedText::digest(record->label.toUtf8()) << "was added.";
    }
}

void QSelectDigitalIDDialog::finishList()
{
    const int count = ui->digitalIDsComboBox->count();
    LOG_DEBUG << QStringLiteral("DigitalIDs in combobox %1").arg(count);
    ui->okButton->setEnabled(count > 0);
    if (count > 0) {
        ui->digitalIDsComboBox->setCurrentIndex(0);
    }
}

void QSelectDigitalIDDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    done(1);
}

void QSelectDigitalIDDialog::on_cancelButton_clicked()
{
    TRACE_SCOPE(Category);
    done(0);
}
