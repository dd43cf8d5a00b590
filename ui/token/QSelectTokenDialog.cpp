/*
 * Lists the present tokens by label and, with loginOnOk, opens a session on the chosen one and
 * logs the user in. readList starts a DialogRead whose static reader, readTokens, queries the
 * slots without the dialog. fillList then puts the entries into the combo box, with each slot ID
 * as item data, and every slot event repeats this. The getters first wait for the pending read
 * through awaitPreparation. Two session fields work together: m_loginSession is the dialog's own
 * and is closed on failure or in the destructor, while m_selectedSession is the last one
 * getSelectedHSession opened, which doTokenLogin uses.
 */
#include "ui/token/QSelectTokenDialog.h"

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"
#include "token/ThreadHandover.h"
#include "token/TokenCall.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/token/DialogRead.h"
#include "ui/token/QLoginDialog.h"
#include "ui_QSelectTokenDialog.h"
#include "vendorabi/VendorP11.h"

#include <QIcon>
#include <QVariant>
#include <QVector>
#include <utility>

namespace {

constexpr int Category = ModeBasic;
// Longer labels are cut to this many characters and "...".
constexpr int LabelLength = 26;

} // namespace

QSelectTokenDialog::QSelectTokenDialog(QPKCSManager* manager, bool listUninitialised, bool loginOnOk,
                                       QWidget* parent)
    : QBaseDialog(parent), ui(std::make_unique<Ui::QSelectTokenDialog>()), m_manager(manager),
      m_listUninitialised(listUninitialised), m_loginOnOk(loginOnOk)
{
    TRACE_SCOPE(Category);
    // The form connects OK to accept() before the slots named on_<object>_<signal>: a click on OK
    // closes the dialog with 1 first, and on_okButton_clicked then logs in when asked to.
    ui->setupUi(this);
    // OK stays disabled until fillList has at least one entry.
    ui->okButton->setEnabled(false);
    m_read = std::make_unique<DialogRead>(this);
    readList();
    connect(m_manager, &QPKCSManager::slotsChanged, this, &QSelectTokenDialog::slotsChanged);
}

QSelectTokenDialog::~QSelectTokenDialog()
{
    // Zero means the dialog owns no session: none was opened, it was closed, or a caller's
    // getSelectedHSession took over.
    if (m_loginSession == 0) {
        return;
    }
    // No event loop while the dialog goes, and no wait: the close runs on a thread of its own.
    ThreadHandover::run([manager = m_manager, session = m_loginSession] { manager->closeSession(session); });
}

void QSelectTokenDialog::closeLoginSession()
{
    if (m_loginSession == 0) {
        return;
    }
    // Unlike the destructor, this waits for the close, so the session is gone before the fields
    // are cleared; the close result is ignored.
    TokenCall::runAndWait<quint32>(
        [manager = m_manager, session = m_loginSession] { return manager->closeSession(session); });
    // Clearing the shared handle keeps doTokenLogin from using a closed session.
    if (m_selectedSession == m_loginSession) {
        m_selectedSession = 0;
    }
    m_loginSession = 0;
}

void QSelectTokenDialog::readList()
{
    m_read->start<QVector<Entry>>(
        [manager = m_manager, listUninitialised = m_listUninitialised] {
            return readTokens(manager, listUninitialised);
        },
        [this](QVector<Entry> entries) { fillList(entries); });
}

QVector<QSelectTokenDialog::Entry> QSelectTokenDialog::readTokens(QPKCSManager* manager, bool listUninitialised)
{
    TRACE_SCOPE(Category);
    QVector<Entry> entries;
    QVector<CK_SLOT_ID> present;
    manager->getSlotList(true, &present);
    for (const CK_SLOT_ID slot : present) {
        CK_TOKEN_INFO info = {};
        // Slots whose token info cannot be read are skipped silently, and uninitialised tokens too
        // unless listUninitialised is set.
        if (manager->getTokenInfo(slot, &info) != CKR_OK) {
            continue;
        }
        const bool initialised = (info.flags & CKF_TOKEN_INITIALIZED) != 0;
        if (!initialised && !listUninitialised) {
            continue;
        }
        entries.append(
            {slot, fromPaddedText(reinterpret_cast<const char*>(info.label), sizeof(info.label)), initialised});
    }
    return entries;
}

void QSelectTokenDialog::fillList(const QVector<Entry>& entries)
{
    TRACE_SCOPE(Category);
    // Clearing first makes each read replace the whole list, so a removed token disappears and the
    // selection goes back to the first entry.
    ui->tokensComboBox->clear();
    for (const Entry& entry : entries) {
        // Only the shown text is cut to LabelLength; the slot ID in the item data is what
        // getSelectedSlotID returns.
        ui->tokensComboBox->addItem(QIcon(), elideText(entry.label, LabelLength),
                                    QVariant::fromValue<qulonglong>(entry.slot));
        LOG_DEBUG << (entry.initialised ? "One initalized token added!" : "One non initalized token added!");
    }
    LOG_DEBUG << QStringLiteral("Tokens in combo box %1").arg(ui->tokensComboBox->count());
    if (ui->tokensComboBox->count() > 0) {
        ui->tokensComboBox->setCurrentIndex(0);
    }
    ui->okButton->setEnabled(ui->tokensComboBox->count() > 0);
    // The arrow keys choose the token, Enter takes it (OK is the default button).
    ui->tokensComboBox->setFocus(Qt::OtherFocusReason);
}

CK_SLOT_ID QSelectTokenDialog::getSelectedSlotID() const
{
    awaitPreparation();
    // currentIndex is -1 only for an empty list, which gives 0.
    if (ui->tokensComboBox->currentIndex() < 0) {
        return 0;
    }
    return static_cast<CK_SLOT_ID>(ui->tokensComboBox->currentData().toULongLong());
}

CK_SESSION_HANDLE QSelectTokenDialog::getSelectedHSession()
{
    TRACE_SCOPE(Category);
    awaitPreparation();
    if (ui->tokensComboBox->currentIndex() < 0) {
        return 0;
    }
    // The open waits on TokenCall. A failed open yields 0, which is still stored as the selected
    // session and returned.
    const CK_SESSION_HANDLE session =
        TokenCall::runAndWait<CK_SESSION_HANDLE>([manager = m_manager, slot = getSelectedSlotID()] {
            CK_SESSION_HANDLE opened = 0;
            return manager->openSession(slot, &opened) == CKR_OK ? opened : 0;
        });
    // The caller's session takes over from the one of the dialog's own log-in; opened first, it
    // keeps the token's log-in alive.
    closeLoginSession();
    m_selectedSession = session;
    return session;
}

int QSelectTokenDialog::nReadyTokens() const
{
    awaitPreparation();
    return ui->tokensComboBox->count();
}

bool QSelectTokenDialog::doTokenLogin()
{
    TRACE_SCOPE(Category);
    // A result of 0 means the user is logged in already and skips the prompt; any other value
    // leads to the PIN-object check and the login dialog.
    const quint32 loggedIn = TokenCall::runAndWait<quint32>(
        [manager = m_manager, session = m_selectedSession] { return manager->loggedIn(session, CKU_USER); });
    if (loggedIn != 0) {
        if (!getObjectPIN(m_selectedSession)) {
            return false;
        }
        QLoginDialog login(m_manager, m_selectedSession, parentWidget());
        // Only 1 from the login dialog counts; cancelling it or any other result fails.
        if (ModalRunner::exec(login) != 1) {
            return false;
        }
    }
    LOG_INFO << "Login was SUCCESSFUL.";
    return true;
}

bool QSelectTokenDialog::getObjectPIN(CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    // The search's result, and whether it found the object.
    const auto [rv, found] = TokenCall::runAndWait<std::pair<quint32, bool>>([manager = m_manager, session] {
        QVector<CK_OBJECT_HANDLE> objects;
        const quint32 searched = manager->findCredentialObjects(session, vendorp11::CKAID_USER_PIN, &objects);
        return std::make_pair(searched, !objects.isEmpty());
    });
    // Both a good return and at least one object are needed. A search that succeeds but finds
    // nothing shows error code 0.
    if (rv == CKR_OK && found) {
        return true;
    }
    QMessageDialog::showError(
        tr("Error querying the pin object (0x%1). See in information of the token the state "
           "of the PIN. If you have any questions please, contact your RA.")
            .arg(hexCode(rv)),
        this, nullptr);
    LOG_WARN << "Error retrieving the TriesRemaining on the PIN for the log entry. Error = " << rv;
    return false;
}

void QSelectTokenDialog::on_okButton_clicked()
{
    TRACE_SCOPE(Category);
    // Without loginOnOk, OK only closes with 1 as the form wired it.
    if (!m_loginOnOk) {
        return;
    }
    // The session opened here stays the dialog's own until a caller asks for one.
    m_loginSession = getSelectedHSession();
    if (doTokenLogin()) {
        done(1);
        return;
    }
    // A session nobody logged in to is of no use to the caller.
    closeLoginSession();
    done(0);
}

void QSelectTokenDialog::slotsChanged(CK_ULONG /*slotID*/, int /*status*/)
{
    TRACE_SCOPE(Category);
    // Every slot event rereads the whole list, whichever slot it concerns.
    readList();
}
