#include "ui/token/QSelectTokenDialog.h"

#include "foundation/AppResult.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"
#include "ui/ModalRunner.h"
#include "ui/QMessageDialog.h"
#include "ui/token/QLoginDialog.h"
#include "ui_QSelectTokenDialog.h"
#include "vendorabi/VendorP11.h"

#include <QIcon>
#include <QVariant>
#include <QVector>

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
    fillList();
    connect(m_manager, &QPKCSManager::slotsChanged, this, &QSelectTokenDialog::slotsChanged);
}

QSelectTokenDialog::~QSelectTokenDialog()
{
    closeLoginSession();
}

void QSelectTokenDialog::closeLoginSession()
{
    if (m_loginSession == 0) {
        return;
    }
    m_manager->closeSession(m_loginSession);
    if (m_selectedSession == m_loginSession) {
        m_selectedSession = 0;
    }
    m_loginSession = 0;
}

void QSelectTokenDialog::fillList()
{
    TRACE_SCOPE(Category);
    ui->tokensComboBox->clear();
    QVector<CK_SLOT_ID> present;
    m_manager->getSlotList(true, &present);
    for (const CK_SLOT_ID slot : present) {
        CK_TOKEN_INFO info = {};
        if (m_manager->getTokenInfo(slot, &info) != CKR_OK) {
            continue;
        }
        const bool initialised = (info.flags & CKF_TOKEN_INITIALIZED) != 0;
        if (!initialised && !m_listUninitialised) {
            continue;
        }
        const QString label = fromPaddedText(reinterpret_cast<const char*>(info.label), sizeof(info.label));
        ui->tokensComboBox->addItem(QIcon(), elideText(label, LabelLength),
                                    QVariant::fromValue<qulonglong>(slot));
        LOG_DEBUG << (initialised ? "One initalized token added!" : "One non initalized token added!");
    }
    LOG_DEBUG << QStringLiteral("Tokens in combo box %1").arg(ui->tokensComboBox->count());
    if (ui->tokensComboBox->count() > 0) {
        ui->tokensComboBox->setCurrentIndex(0);
    }
    ui->okButton->setEnabled(ui->tokensComboBox->count() > 0);
}

CK_SLOT_ID QSelectTokenDialog::getSelectedSlotID() const
{
    if (ui->tokensComboBox->currentIndex() < 0) {
        return 0;
    }
    return static_cast<CK_SLOT_ID>(ui->tokensComboBox->currentData().toULongLong());
}

CK_SESSION_HANDLE QSelectTokenDialog::getSelectedHSession()
{
    TRACE_SCOPE(Category);
    if (ui->tokensComboBox->currentIndex() < 0) {
        return 0;
    }
    CK_SESSION_HANDLE session = 0;
    if (m_manager->openSession(getSelectedSlotID(), &session) != CKR_OK) {
        session = 0;
    }
    // The caller's session takes over from the one of the dialog's own log-in; opened first, it
    // keeps the token's log-in alive.
    closeLoginSession();
    m_selectedSession = session;
    return session;
}

int QSelectTokenDialog::nReadyTokens() const
{
    return ui->tokensComboBox->count();
}

bool QSelectTokenDialog::doTokenLogin()
{
    TRACE_SCOPE(Category);
    if (m_manager->loggedIn(m_selectedSession, CKU_USER) != 0) {
        if (!getObjectPIN(m_selectedSession)) {
            return false;
        }
        QLoginDialog login(m_manager, m_selectedSession, parentWidget());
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
    QVector<CK_OBJECT_HANDLE> found;
    const quint32 rv = m_manager->findCredentialObjects(session, vendorp11::CKAID_USER_PIN, &found);
    if (rv == CKR_OK && !found.isEmpty()) {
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
    if (!m_loginOnOk) {
        return;
    }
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
    fillList();
}
