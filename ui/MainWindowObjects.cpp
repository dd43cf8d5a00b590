// The objects page: the selected token's certificates, keys and data objects, listed off the GUI
// thread into rows of their own, and the commands on the selected object.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QDir>
#include <QHeaderView>
#include <QSignalBlocker>

#include "crypto/CertificateFormat.h"
#include "crypto/QCertificate.h"
#include "crypto/QOSManager.h"
#include "crypto/QSystemACertificate.h"
#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/ObjectListing.h"
#include "token/TokenCall.h"
#include "ui/certificates/QImportCertificateDialog.h"
#include "ui/certificates/QImportDigitalIDDialog.h"
#include "ui/certificates/QViewAttrCertificateDialog.h"
#include "ui/certificates/QViewCertificateDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/TreeRowBatches.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/framework/WordColumns.h"
#include "ui/token/OffThreadCall.h"
#include "ui/token/QEditLabelDialog.h"
#include "vendorabi/VendorP11.h"

namespace {

constexpr int Category = ModeBasic;
// The page's title shows this much of the token's label.
constexpr int TitleLabelLength = 50;

// The token-objects commands, in the order the menu lists them.
const int ObjectMenu[] = {19, 20, 21, 22, 23, 24, 25, 26};

CK_OBJECT_HANDLE handleOf(const QTreeWidgetItem* row)
{
    return row->data(0, Qt::UserRole).toUInt();
}

CK_OBJECT_CLASS classOf(const QTreeWidgetItem* row)
{
    return row->data(1, Qt::UserRole).toUInt();
}

// A label as the page shows it; empty when it could not be read.
QString labelText(const std::optional<QString>& label)
{
    if (!label) {
        return MainWindow::tr("Unknown Label");
    }
    return label->isEmpty() ? MainWindow::tr("unspecified") : *label;
}

// A token's label proposed as a file name in the chosen folder: it may hold anything, so whatever
// would make it a path, or no name at all, is replaced.
QString proposedFileName(const QString& label)
{
    QString name;
    for (const QChar c : label) {
        name += c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
                    ? QLatin1Char('_')
                    : c;
    }
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QStringLiteral("_");
    }
    return name;
}

} // namespace

bool MainWindow::objectsPageShown() const
{
    return m_ui->mainStackedWidget->currentIndex() == 1;
}

void MainWindow::refreshObjectsPage()
{
    if (objectsPageShown()) {
        showObjects();
    }
}

void MainWindow::onMenu_Token_ListTokenObjects()
{
    TRACE_SCOPE(Category);
    showObjects();
    if (!objectsPageShown()) {
        // The token went away while it was read.
        return;
    }
    m_ui->objectRadioButton->setChecked(true);
    m_ui->currentMenuLabel->setText(tr("Token Objects"));
    m_ui->menuListWidget->resetItems();
    resetShortcuts();
    for (int id : ObjectMenu) {
        addCommandShortcut(id);
    }
    for (int id : ObjectMenu) {
        addCommand(id);
    }
    updateMenu();
    m_ui->objectsTreeWidget->setFocus(Qt::OtherFocusReason);
}

QTreeWidgetItem* MainWindow::objectRow(const ListedObject& object) const
{
    QString type;
    QString icon = QStringLiteral("icons/icon_object_other.png");
    const auto keyType = [&object](const QString& kind) {
        return object.modulusBits ? tr("%1 (%2 bits)").arg(kind).arg(*object.modulusBits) : kind;
    };
    switch (object.objectClass) {
    case CKO_DATA:
        type = tr("Data Object");
        break;
    case CKO_CERTIFICATE:
        if (object.certificateType == CKC_X_509) {
            type = tr("Certificate");
            icon = QStringLiteral("icons/icon_object_certificate.png");
        } else if (object.certificateType == CKC_X_509_ATTR_CERT) {
            type = tr("Attribute Certificate");
            icon = QStringLiteral("icons/icon_object_acertificate.png");
        } else {
            type = tr("Unknown");
        }
        break;
    case CKO_PUBLIC_KEY:
        type = keyType(tr("Public Key"));
        icon = QStringLiteral("icons/icon_object_public_key.png");
        break;
    default:
        type = keyType(tr("Private Key"));
        icon = QStringLiteral("icons/icon_object_private_key.png");
        break;
    }
    if (object.followsCertificate) {
        icon.replace(QStringLiteral("_object_"), QStringLiteral("_certificate_"));
    }

    auto* row = new QTreeWidgetItem(QStringList{
        type, labelText(object.label),
        object.isPrivate ? (*object.isPrivate ? tr("Yes") : tr("No")) : QString()});
    row->setIcon(0, rowIcon(icon));
    row->setData(0, Qt::UserRole, static_cast<uint>(object.handle));
    row->setData(1, Qt::UserRole, static_cast<uint>(object.objectClass));
    row->setData(2, Qt::UserRole, static_cast<uint>(object.certificateType));
    return row;
}

void MainWindow::showObjects()
{
    TRACE_SCOPE(Category);
    if (m_selectedTokenItem == nullptr) {
        return;
    }
    m_ui->mainStackedWidget->setCurrentIndex(1);
    m_ui->mainAreaLabel->setText(
        tr("Token '%1' Objects").arg(elideText(m_selectedTokenItem->text(0), TitleLabelLength)));

    QTreeWidget* tree = m_ui->objectsTreeWidget;
    const CK_OBJECT_HANDLE selected = m_selectedObjectItem != nullptr ? handleOf(m_selectedObjectItem) : 0;
    // The rows go now; nothing may read the old one afterwards.
    m_selectedObjectItem = nullptr;
    const int pass = ++m_objectListings;
    const CK_SESSION_HANDLE session = currentSession();
    const auto stillShown = [&] {
        return objectsPageShown() && session == currentSession() && pass == m_objectListings;
    };
    // Freed by the listing's thread before it lists.
    auto shownBefore = std::make_shared<TreeRowBatches::Rows>();
    if (!TreeRowBatches::take(tree, *shownBefore, stillShown)) {
        // Overtaken while the old rows went: those taken are freed here, where they were made.
        return;
    }

    QPKCSManager* manager = pkcsManager();
    const bool withPrivate = m_showPrivateObjects;
    // Behind the wait dialog, as the other token commands: a large token takes a while to list.
    const ObjectListing::Result listing = OffThreadCall::run<ObjectListing::Result>(
        tr("Token objects are being listed."), this,
        [manager, session, withPrivate, shownBefore] {
            shownBefore->clear();
            return ObjectListing::list(*manager, session, withPrivate);
        });
    if (!stillShown()) {
        // A slot event has taken the window back to the tokens, or listed the page again, meanwhile.
        return;
    }
    m_showPrivateObjects = listing.privateIncluded;

    tree->setIndentation(0);
    tree->header()->setSectionsClickable(false);
    QTreeWidgetItem* toSelect = nullptr;
    const auto makeRow = [&](int index) {
        const ListedObject& object = listing.objects.at(index);
        QTreeWidgetItem* row = objectRow(object);
        if (toSelect == nullptr || object.handle == selected) {
            toSelect = row;
        }
        return row;
    };
    if (!TreeRowBatches::fill(tree, static_cast<int>(listing.objects.size()), makeRow, stillShown)) {
        return;
    }
    // Every row in: the kinds and Yes or No are measured once, the labels take the rest.
    WordColumns::fit(tree, 1);
    if (toSelect != nullptr) {
        // Selected once below, not again through the tree's signal.
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(toSelect);
    }
    selectObjectItem(toSelect);
    // A row without a session has nothing to list: the page shows its title over an empty list.
    if (session != 0) {
        reportListingFailure(listing.failure);
    }
}

void MainWindow::reportListingFailure(quint32 code)
{
    if (code == 0) {
        return;
    }
    // The rows shown are what could be read: the token may hold more.
    QMessageDialog::showError(tr("Listing the token's objects failed (0x%1).").arg(hexCode(code)), this, nullptr);
}

void MainWindow::onMenu_Object_ShowPrivateObjects()
{
    TRACE_SCOPE(Category);
    if (!doTokenLogin()) {
        m_showPrivateObjects = false;
        return;
    }
    m_showPrivateObjects = true;
    showObjects();
}

quint32 MainWindow::readObjectAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const char* name,
                                        QVariant* value)
{
    struct Read
    {
        quint32 rv = 0;
        QVariant value;
    };
    QPKCSManager* manager = pkcsManager();
    const CK_SESSION_HANDLE session = currentSession();
    const Read read = TokenCall::runAndWait<Read>([manager, session, object, type, name] {
        Read result;
        result.rv = ObjectListing::readAttribute(*manager, session, object, type, name, &result.value);
        return result;
    });
    if (read.rv == CKR_OK) {
        *value = read.value;
    }
    return read.rv;
}

void MainWindow::onMenu_Object_DeleteObject()
{
    TRACE_SCOPE(Category);
    if (m_selectedObjectItem == nullptr) {
        return;
    }
    const CK_OBJECT_HANDLE handle = handleOf(m_selectedObjectItem);
    if (QMessageDialog::showQuestion(
            tr("Are you sure you want to delete the object with the label '%1'").arg(m_selectedObjectItem->text(1)),
            this, pkcsManager()) != 1) {
        refreshObjectsPage();
        return;
    }
    if (!doTokenLogin()) {
        return;
    }
    worker()->setSession(currentSession());
    runWorkerOperation(tr("Object is being deleted."), "deleteObject", Q_ARG(CK_OBJECT_HANDLE, handle));
    refreshObjectsPage();
}

void MainWindow::onMenu_Object_EditLabel()
{
    TRACE_SCOPE(Category);
    if (m_selectedObjectItem == nullptr) {
        return;
    }
    QEditLabelDialog dialog(worker(), pkcsManager(), currentSession(), handleOf(m_selectedObjectItem), this);
    if (ModalRunner::exec(dialog) != QDialog::Accepted) {
        return;
    }
    const QString done = tr("Object label is changed successfully.");
    updateMainStatus(done);
    LOG_INFO << done;
    refreshObjectsPage();
}

void MainWindow::onMenu_Object_ImportDigitalID()
{
    TRACE_SCOPE(Category);
    if (!loggedInOnObjectsPage()) {
        return;
    }
    const CK_SESSION_HANDLE session = currentSession();
    worker()->setSession(session);
    QImportDigitalIDDialog dialog(worker(), pkcsManager(), session, this);
    finishImport(ModalRunner::exec(dialog), tr("The Digital ID is imported successfully."));
}

void MainWindow::onMenu_Object_ImportCertificateOrCertificateChain()
{
    TRACE_SCOPE(Category);
    if (!loggedInOnObjectsPage()) {
        return;
    }
    const CK_SESSION_HANDLE session = currentSession();
    worker()->setSession(session);
    QImportCertificateDialog dialog(worker(), pkcsManager(), session, this);
    finishImport(ModalRunner::exec(dialog), tr("The Certificate is imported successfully."));
}

bool MainWindow::loggedInOnObjectsPage()
{
    const CK_SESSION_HANDLE session = currentSession();
    if (session == 0 || !doTokenLogin()) {
        return false;
    }
    // A slot event during the log-in takes the window back to the tokens, with a session of its own.
    return objectsPageShown() && session == currentSession();
}

// A failed import has shown its message already (the worker's or the dialog's). The list is read
// again whatever the result: a failed import may still have stored a certificate or renamed a key.
void MainWindow::finishImport(int result, const QString& done)
{
    if (result == QDialog::Accepted) {
        updateMainStatus(done);
        LOG_INFO << done;
    }
    refreshObjectsPage();
}

void MainWindow::showCertificateValue(CK_CERTIFICATE_TYPE type, const QByteArray& value)
{
    if (type == CKC_X_509_ATTR_CERT) {
        LOG_DEBUG << "It will show the information about an Attribute Certificate";
        // The viewer keeps its own copy; this record only lives for the call.
        QSystemACertificate record;
        if (record.attributeCertificate->open(value, FormatCertificate) != 0) {
            return;
        }
        QViewAttrCertificateDialog viewer(pkcsManager(), &record, this);
        connect(&viewer, &QViewAttrCertificateDialog::updateMainStatus, this, &MainWindow::updateMainStatusSlot);
        ModalRunner::exec(viewer);
        return;
    }
    LOG_DEBUG << "It will show the information about a Certificate";
    QCertificate certificate;
    if (certificate.open(value, FormatCertificate) != 0) {
        return;
    }
    QViewCertificateDialog viewer(pkcsManager(), certificate, this);
    connect(&viewer, &QViewCertificateDialog::updateMainStatus, this, &MainWindow::updateMainStatusSlot);
    ModalRunner::exec(viewer);
}

void MainWindow::onMenu_Object_ShowCertificateDetails()
{
    TRACE_SCOPE(Category);
    if (m_selectedObjectItem == nullptr) {
        return;
    }
    const CK_OBJECT_HANDLE handle = handleOf(m_selectedObjectItem);
    const CK_OBJECT_CLASS objectClass = classOf(m_selectedObjectItem);
    QVariant value;
    if (readObjectAttribute(handle, CKA_VALUE, "CKA_VALUE", &value) != CKR_OK || objectClass != CKO_CERTIFICATE) {
        return;
    }
    QVariant type;
    if (readObjectAttribute(handle, CKA_CERTIFICATE_TYPE, "CKA_CERTIFICATE_TYPE", &type) != CKR_OK) {
        return;
    }
    const CK_ULONG certificateType = type.value<CK_ULONG>();
    if (certificateType != CKC_X_509 && certificateType != CKC_X_509_ATTR_CERT) {
        LOG_ERROR << QStringLiteral("The type received is unexpected (0x%1).").arg(hexCode(certificateType));
        return;
    }
    showCertificateValue(certificateType, value.toByteArray());
}

void MainWindow::on_objectsTreeWidget_itemDoubleClicked(QTreeWidgetItem* item, int /*column*/)
{
    TRACE_SCOPE(Category);
    if (item == nullptr || m_selectedObjectItem == nullptr || classOf(m_selectedObjectItem) != CKO_CERTIFICATE) {
        return;
    }
    LOG_DEBUG << "The object is a certificate";
    // The details command reads and shows the certificate the same way.
    onMenu_Object_ShowCertificateDetails();
}

void MainWindow::onMenu_Object_SaveObject()
{
    TRACE_SCOPE(Category);
    if (m_selectedObjectItem == nullptr) {
        return;
    }
    const CK_SESSION_HANDLE session = currentSession();
    const CK_OBJECT_HANDLE handle = handleOf(m_selectedObjectItem);
    QVariant label;
    std::optional<QString> labelRead;
    if (readObjectAttribute(handle, CKA_LABEL, "CKA_LABEL", &label) == CKR_OK) {
        labelRead = QString::fromUtf8(label.toByteArray());
    }

    const QString derFilter = tr("Certificate File (*.cer)");
    QString chosenFilter;
    // A name typed without an extension gets the chosen filter's, so that Import Certificate, whose
    // chooser shows certificate files by their extension, finds the file.
    const QString path = askSaveFile(
        this, tr("Save Certificate"), derFilter + QStringLiteral(";;") + tr("Certificate File (*.pem)"),
        QDir(lastUsedFolder).filePath(proposedFileName(labelText(labelRead))), &chosenFilter);
    // The chosen filter decides the encoding, whatever the name's extension says.
    const uint encoding = chosenFilter == derFilter ? FormatCertificate : FormatBundle;
    LOG_DEBUG << "filePath:  " << path;
    if (path.isEmpty()) {
        return;
    }
    // A slot event while the file was chosen takes the window back to the tokens: the handle chosen
    // before may no longer be the object the user saw.
    if (!objectsPageShown() || session != currentSession() || m_selectedObjectItem == nullptr ||
        handleOf(m_selectedObjectItem) != handle) {
        LOG_DEBUG << "The token changed while the file was chosen; nothing is saved.";
        return;
    }

    // A module without the certificate-type attribute stores only X.509 certificates.
    QVariant type;
    const quint32 rv = readObjectAttribute(handle, CKA_CERTIFICATE_TYPE, "CKA_CERTIFICATE_TYPE", &type);
    if (rv != CKR_OK && rv != CKR_ATTRIBUTE_TYPE_INVALID) {
        return;
    }
    const CK_ULONG certificateType = rv == CKR_OK ? type.value<CK_ULONG>() : CKC_X_509;
    if (certificateType != CKC_X_509 && certificateType != CKC_X_509_ATTR_CERT) {
        LOG_ERROR << QStringLiteral("The type received is unexpected (0x%1).").arg(hexCode(certificateType));
        return;
    }
    worker()->setSession(currentSession());
    const QVariant typeValue = QVariant::fromValue<CK_ULONG>(certificateType);
    runWorkerOperation(tr("Object is being saved."), "saveObject", Q_ARG(CK_OBJECT_HANDLE, handle),
                       Q_ARG(QString, path), Q_ARG(QVariant, typeValue), Q_ARG(uint, encoding));
}

void MainWindow::onMenu_Object_RegisterCertificateWin()
{
    TRACE_SCOPE(Category);
    if (m_selectedObjectItem == nullptr) {
        return;
    }
    const CK_OBJECT_HANDLE handle = handleOf(m_selectedObjectItem);
    const CK_OBJECT_CLASS objectClass = classOf(m_selectedObjectItem);
    if (!doTokenLogin()) {
        return;
    }
    QVariant labelValue;
    const quint32 labelRv = readObjectAttribute(handle, CKA_LABEL, "CKA_LABEL", &labelValue);
    if (labelRv != CKR_OK) {
        QMessageDialog::showError(tr("The certificate was not registered in Windows (0x%1).").arg(hexCode(labelRv)),
                                  this, nullptr);
        return;
    }
    const QString label = QString::fromUtf8(labelValue.toByteArray());
    if (QMessageDialog::showQuestion(tr("The certificate '%1' will be registered in Windows.\n\nDo you really want "
                                        "to register the certificate in Windows?")
                                         .arg(label),
                                     this, pkcsManager()) != 1) {
        return;
    }

    struct Found
    {
        quint32 rv = 0;
        QByteArray value;
        QByteArray container;
        CK_OBJECT_HANDLE key = 0;
    };
    QPKCSManager* manager = pkcsManager();
    const CK_SESSION_HANDLE session = currentSession();
    const Found found = TokenCall::runAndWait<Found>([manager, session, handle, objectClass] {
        Found result;
        QVariant value;
        result.rv = manager->getAttributeValue(session, handle, CKA_VALUE, &value);
        if (result.rv != CKR_OK) {
            return result;
        }
        result.value = value.toByteArray();
        result.rv = manager->getAttributeValue(session, handle, vendorp11::CKA_KEY_CONTAINER, &value);
        if (result.rv != CKR_OK) {
            return result;
        }
        result.container = value.toByteArray();
        if (objectClass == CKO_CERTIFICATE) {
            result.key = manager->findCertificateKey(session, handle);
        }
        return result;
    });
    if (found.rv != CKR_OK) {
        LOG_ERROR << QStringLiteral("Error when trying to find the value (0x%1).").arg(hexCode(found.rv));
        QMessageDialog::showError(tr("The certificate was not registered in Windows (0x%1).").arg(hexCode(found.rv)),
                                  this, nullptr);
        return;
    }
    if (objectClass != CKO_CERTIFICATE) {
        return;
    }
    if (found.key == 0) {
        QMessageDialog::showError(tr("Certificate '%1' was not registered in Windows.\nIt was not possible to find "
                                     "the private key of the certificate.")
                                      .arg(label),
                                  this, nullptr);
        return;
    }
    QCertificate certificate;
    if (certificate.open(found.value, FormatCertificate) != 0) {
        return;
    }
    const quint32 rv = registerCertificateInStore(found.value, QString::fromUtf8(found.container),
                                                  QLatin1String(CryptographicProvider));
    if (rv != 0) {
        QMessageDialog::showError(
            tr("The certificate '%1' was not registered in Windows (0x%2).").arg(label, hexCode(rv)), this,
            nullptr);
        return;
    }
    updateMainStatus(tr("The certificate '%1' was registered in Windows successfully.").arg(label));
}
