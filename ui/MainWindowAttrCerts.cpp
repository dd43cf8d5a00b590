// The attribute certificates of a token, on the objects page with a menu of their own: listed off
// the GUI thread, imported from a file, saved and shown through the object commands.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <optional>

#include "foundation/LogMessage.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/ObjectListing.h"
#include "token/TokenCall.h"
#include "ui/certificates/QImportCertificateDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/WordColumns.h"
#include "vendorabi/VendorP11.h"

namespace {

constexpr int Category = ModeBasic;
// The page's title shows this much of the token row's text.
constexpr int TitleLength = 55;

// What the page shows of one listing.
struct AttributeCertificates
{
    // False when the selected slot could not be asked about: the page then stays empty.
    bool slotRead = false;
    // The listed token's reader; empty when no token could be listed.
    QString readerName;
    // The session the listing used, which the window works on from now on; 0 when none.
    CK_SESSION_HANDLE session = 0;
    QVector<ListedObject> certificates;
    // The module's code when a search or read of the listing failed; 0 when none did.
    quint32 failure = 0;
};

// A session on the slot: the window's own when it is on that slot, else a new one (0 when none
// opens).
CK_SESSION_HANDLE sessionOn(QPKCSManager& manager, CK_SLOT_ID slot, CK_SESSION_HANDLE current)
{
    CK_SESSION_INFO info = {};
    if (current != 0 && manager.getSessionInfo(current, &info) == CKR_OK && info.slotID == slot) {
        return current;
    }
    CK_SESSION_HANDLE session = 0;
    return manager.openSession(slot, &session) == CKR_OK ? session : 0;
}

// Lists the token of the slot unless its reader is gone or no session opens on it.
bool listSlot(QPKCSManager& manager, CK_SLOT_ID slot, const CK_SLOT_INFO& info, CK_SESSION_HANDLE current,
              AttributeCertificates* out)
{
    if ((info.flags & vendorp11::CKF_READER_ABSENT) != 0) {
        return false;
    }
    const CK_SESSION_HANDLE session = sessionOn(manager, slot, current);
    if (session == 0) {
        return false;
    }
    out->session = session;
    out->readerName = fromPaddedText(reinterpret_cast<const char*>(info.slotDescription),
                                     static_cast<int>(sizeof info.slotDescription));
    const ObjectListing::Result listed = ObjectListing::listAttributeCertificates(manager, session);
    out->certificates = listed.objects;
    out->failure = listed.failure;
    return true;
}

// The first token present, when the selected one cannot be used.
void listFirstToken(QPKCSManager& manager, CK_SESSION_HANDLE current, AttributeCertificates* out)
{
    QVector<CK_SLOT_ID> present;
    if (manager.getSlotList(true, &present) != CKR_OK || present.isEmpty()) {
        return;
    }
    const CK_SLOT_ID slot = present.constFirst();
    CK_TOKEN_INFO token = {};
    CK_SLOT_INFO info = {};
    if (manager.getTokenInfo(slot, &token) != CKR_OK || manager.getSlotInfo(slot, &info) != CKR_OK) {
        return;
    }
    listSlot(manager, slot, info, current, out);
}

// Token input and output: runs off the GUI thread. The window's session is reused when the listed
// token is the one it is on; otherwise the new session replaces it and it is closed, so listing
// again and again leaves no session behind.
AttributeCertificates readAttributeCertificates(QPKCSManager& manager, std::optional<CK_SLOT_ID> selected,
                                                CK_SESSION_HANDLE current, bool firstTokenOnly)
{
    AttributeCertificates listing;
    bool listed = false;
    if (!firstTokenOnly) {
        CK_SLOT_INFO info = {};
        if (!selected || manager.getSlotInfo(*selected, &info) != CKR_OK) {
            return listing;
        }
        listed = listSlot(manager, *selected, info, current, &listing);
    }
    listing.slotRead = true;
    if (!listed) {
        listFirstToken(manager, current, &listing);
    }
    if (listing.session != 0 && current != 0 && listing.session != current) {
        manager.closeSession(current);
    }
    return listing;
}

} // namespace

void MainWindow::onMenu_Token_ListTokenAttrCerts()
{
    TRACE_SCOPE(Category);
    showAttributeCertificatesObjects();
    if (!objectsPageShown()) {
        // The token went away while it was read.
        return;
    }
    m_ui->objectRadioButton->setChecked(true);
    m_ui->currentMenuLabel->setText(tr("Token Attribute Certificates"));
    m_ui->menuListWidget->resetItems();
    // Only this menu's shortcuts exist while it is shown: its Ctrl+I imports an attribute
    // certificate, never a digital ID as on the objects menu.
    resetShortcuts();
    addCommandShortcut(27);
    addCommandShortcut(25);
    // The details have a key of their own here; the objects page keeps Ctrl+V for them.
    addCommandShortcut(24, "Ctrl+D");
    addCommand(27);
    addMenuItem(tr("Save Atrribute Certificate"), 25, QStringLiteral("Actions/SaveObjectAction"));
    addCommand(24);
    updateMenu();
    m_ui->objectsTreeWidget->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showAttributeCertificatesObjects()
{
    TRACE_SCOPE(Category);
    listAttributeCertificates(false);
}

void MainWindow::firstTokenOperAcert()
{
    TRACE_SCOPE(Category);
    listAttributeCertificates(true);
}

void MainWindow::listAttributeCertificates(bool firstTokenOnly)
{
    m_ui->mainStackedWidget->setCurrentIndex(1);
    QTreeWidget* tree = m_ui->objectsTreeWidget;
    const CK_OBJECT_HANDLE selected =
        m_selectedObjectItem != nullptr ? m_selectedObjectItem->data(0, Qt::UserRole).toUInt() : 0;
    {
        // The rows go now; nothing may read the old one afterwards.
        const QSignalBlocker blocker(tree);
        m_selectedObjectItem = nullptr;
        tree->clear();
    }

    const CK_SESSION_HANDLE current = currentSession();
    std::optional<CK_SLOT_ID> slot;
    CK_SLOT_ID selectedSlot = 0;
    if (selectedTokenSlot(&selectedSlot)) {
        slot = selectedSlot;
    }
    QPKCSManager* manager = pkcsManager();
    const AttributeCertificates listing = TokenCall::runAndWait<AttributeCertificates>(
        [manager, slot, current, firstTokenOnly] {
            return readAttributeCertificates(*manager, slot, current, firstTokenOnly);
        });
    if (!objectsPageShown() || current != currentSession()) {
        // A slot event has taken the window back to the tokens meanwhile, with a session of its own.
        if (listing.session != 0 && listing.session != current) {
            closeCommandSession(listing.session);
        }
        return;
    }
    if (!listing.slotRead) {
        updateMenu();
        return;
    }
    if (listing.session != 0) {
        m_currentSession = listing.session;
    }

    tree->setIndentation(0);
    tree->header()->setSectionsClickable(false);
    QTreeWidgetItem* toSelect = nullptr;
    for (const ListedObject& certificate : listing.certificates) {
        QTreeWidgetItem* row = objectRow(certificate);
        tree->addTopLevelItem(row);
        if (toSelect == nullptr || certificate.handle == selected) {
            toSelect = row;
        }
    }
    WordColumns::fit(tree, 1);
    const QString tokenText = m_selectedTokenItem != nullptr ? m_selectedTokenItem->text(0) : QString();
    m_ui->mainAreaLabel->setText(listing.readerName.isEmpty()
                                     ? tr("No Operational Token with Attributes Certificates")
                                     : tr("Token '%1'").arg(elideText(tokenText, TitleLength)));
    if (toSelect != nullptr) {
        const QSignalBlocker blocker(tree);
        tree->setCurrentItem(toSelect);
    }
    selectObjectItem(toSelect);
    reportListingFailure(listing.failure);
}

void MainWindow::onMenu_ACertificate_ImportAttributesCertificate()
{
    TRACE_SCOPE(Category);
    if (currentSession() == 0 || !doTokenLogin()) {
        return;
    }
    const CK_SESSION_HANDLE session = currentSession();
    worker()->setSession(session);
    QImportCertificateDialog dialog(worker(), pkcsManager(), session, this);
    if (ModalRunner::exec(dialog) != QDialog::Accepted) {
        return;
    }
    const QString done = tr("The Certificate is imported successfully.");
    updateMainStatus(done);
    LOG_INFO << done;
    if (objectsPageShown()) {
        showAttributeCertificatesObjects();
    }
}

void MainWindow::onMenu_ACertificate_Verify() {}

void MainWindow::onMenu_ACertificate_Synchronize() {}

void MainWindow::isACRevoked(bool isRevoked, QString error)
{
    TRACE_SCOPE(Category);
    if (isRevoked) {
        QMessageDialog::showError(tr("The certificate is revoked. Corvane error: %1").arg(error), this, nullptr);
    } else {
        QMessageDialog::showInformation(tr("The certificate is valid."), this, nullptr);
    }
    // The check is over: its wait dialog goes, and the window forgets it at once, so no later relay
    // reaches a dialog that is gone.
    QPointer<QWaitDialog> wait = m_waitDialog;
    m_waitDialog = nullptr;
    if (wait) {
        wait->close();
    }
}
