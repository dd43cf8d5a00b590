// The Token section's commands that work on the token itself, the log-in every command that needs
// the PIN goes through, and the one way a command runs an operation on the worker.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <QEventLoop>
#include <QPointer>

#include "foundation/AppResult.h"
#include "foundation/Folders.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/TokenCall.h"
#include "token/TokenLayer.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"
#include "ui/framework/WidgetHelpers.h"
#include "ui/token/QAuthTimeOut.h"
#include "ui/token/QChangeLoginDialog.h"
#include "ui/token/QInitTokenDialog.h"
#include "ui/token/QLoginDialog.h"
#include "ui/token/QManageLoginDialog.h"
#include "ui/token/QShowTokenInfoDialog.h"
#include "ui/token/QueryUnknown.h"
#include "vendorabi/VendorP11.h"

namespace {

constexpr int Category = ModeBasic;

// What each choice of the PIN/PUK dialog leads to.
struct LoginChange
{
    int choice;
    int mode;
    bool logOutFirst;
    const char* done; // translated in the context "MainWindow"
    bool refreshAlways;
};

const LoginChange LoginChanges[] = {
    {QManageLoginDialog::UnlockPin, QChangeLoginDialog::UnlockPinMode, false,
     QT_TRANSLATE_NOOP("MainWindow", "The PIN is unlocked successfully."), true},
    {QManageLoginDialog::ChangePin, QChangeLoginDialog::ChangePinMode, true,
     QT_TRANSLATE_NOOP("MainWindow", "The PIN is changed successfully."), true},
    {QManageLoginDialog::ChangePuk, QChangeLoginDialog::ChangePukMode, true,
     QT_TRANSLATE_NOOP("MainWindow", "The PUK is changed successfully."), true},
    {QManageLoginDialog::ChangeTransportPin, QChangeLoginDialog::TransportPinMode, true,
     QT_TRANSLATE_NOOP("MainWindow", "Your PIN was successfully changed!"), false},
};

} // namespace

bool MainWindow::runWorkerOperation(const QString& waitText, const char* operation, QGenericArgument a0,
                                    QGenericArgument a1, QGenericArgument a2, QGenericArgument a3)
{
    return runQueuedWorkerOperation(waitText, operation, [&](Features* features) {
        return QMetaObject::invokeMethod(features, operation, Qt::AutoConnection, a0, a1, a2, a3);
    });
}

bool MainWindow::runWorkerOperation(const QString& waitText, std::function<void()> call)
{
    return runQueuedWorkerOperation(waitText, "a call", [&call](Features* features) {
        return QMetaObject::invokeMethod(features, std::move(call), Qt::QueuedConnection);
    });
}

bool MainWindow::runQueuedWorkerOperation(const QString& waitText, const char* operation,
                                          const std::function<bool(Features*)>& queue)
{
    TRACE_SCOPE(Category);
    Features* features = worker();
    // A wait dialog that an earlier command made and never ran is not shown again: it goes now.
    if (m_waitDialog) {
        m_waitDialog->close();
    }
    QPointer<QWaitDialog> wait = QWaitDialog::create(waitText, this, 1.0);
    m_waitDialog = wait;

    bool ended = false;
    QEventLoop untilEnded;
    const QMetaObject::Connection endSignal =
        connect(features, &Features::closeWaitDialog, &untilEnded, [&ended, &untilEnded] {
            ended = true;
            untilEnded.quit();
        });
    if (!queue(features)) {
        // A name the worker does not have, or an argument type Qt cannot queue: nothing will ever
        // end the wait dialog, so it must not run.
        disconnect(endSignal);
        LOG_ERROR << QStringLiteral("The worker operation '%1' could not be queued.").arg(QLatin1String(operation));
        if (wait) {
            wait->close();
        }
        QMessageDialog::showError(tr("The operation could not be started."), this, nullptr);
        return false;
    }
    if (wait) {
        wait->startExec();
    }
    // The worker's end normally closes the wait dialog. Should it have ended some other way, the
    // end is still awaited: the worker takes no other request before it.
    if (!ended) {
        untilEnded.exec(QEventLoop::ExcludeUserInputEvents);
    }
    disconnect(endSignal);
    return true;
}

bool MainWindow::doTokenLogin()
{
    return doTokenLogin(currentSession());
}

bool MainWindow::doTokenLogin(CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Session before login = " << session;
    QPKCSManager* manager = pkcsManager();
    const quint32 state =
        TokenCall::runAndWait<quint32>([manager, session] { return manager->loggedIn(session, CKU_USER); });
    if (state != 0) {
        if (!getObjectPIN(session)) {
            return false;
        }
        QLoginDialog dialog(manager, session, this);
        if (ModalRunner::exec(dialog) != QDialog::Accepted) {
            // A token that can no longer be used is shown as it is now.
            if (dialog.isTokenLocked() || !dialog.isTokenWorking()) {
                on_tokensRadioButton_clicked();
                showTokens();
            }
            return false;
        }
    }
    LOG_INFO << "Login was SUCCESSFUL.";
    return true;
}

bool MainWindow::getObjectPIN(CK_SESSION_HANDLE session)
{
    TRACE_SCOPE(Category);
    QPKCSManager* manager = pkcsManager();
    struct Search
    {
        quint32 rv = 0;
        int found = 0;
    };
    const Search search = TokenCall::runAndWait<Search>([manager, session] {
        CK_OBJECT_CLASS objectClass = vendorp11::CKO_AUTH_OBJECT;
        CK_ULONG credential = vendorp11::CKAID_USER_PIN;
        CK_ATTRIBUTE templ[] = {
            {CKA_CLASS, &objectClass, sizeof objectClass},
            {vendorp11::CKA_AUTH_ID, &credential, sizeof credential},
        };
        QVector<CK_OBJECT_HANDLE> found;
        Search result;
        result.rv = manager->findObjects(session, templ, 2, &found);
        result.found = found.size();
        return result;
    });
    if (search.rv == CKR_OK && search.found > 0) {
        return true;
    }
    QMessageDialog::showError(tr("Error querying the pin object (0x%1). See in information of the token the state "
                                 "of the PIN. If you have any questions please, contact your RA.")
                                  .arg(hexCode(search.rv)),
                              this, nullptr);
    LOG_WARN << "Error retrieving the TriesRemaining on the PIN for the log entry. Error = " << search.rv;
    return false;
}

void MainWindow::runTokenWizard(int kind)
{
    TRACE_SCOPE(Category);
    CK_SLOT_ID slot = 0;
    if (!selectedTokenSlot(&slot)) {
        return;
    }
    worker()->setSlotID(slot);
    worker()->setType(kind);
    QInitTokenDialog wizard(kind, worker(), false, this);
    if (ModalRunner::exec(wizard) != QDialog::Accepted) {
        LOG_DEBUG << (kind == QInitTokenDialog::Wipe ? "Error. Token isn't wiped." : "Token isn't initialized.");
        // A run the token refused has closed every session on it, the window's among them: the
        // window takes a live one again rather than keep a dead one until the rows are rebuilt.
        followSelectedToken();
        return;
    }
    updateMainStatus(kind == QInitTokenDialog::Wipe ? tr("Token is wiped successfully.")
                                                    : tr("Token is initialized successfully."));
    showTokens();
}

void MainWindow::onMenu_Token_InitializeToken()
{
    runTokenWizard(QInitTokenDialog::Initialize);
}

void MainWindow::onMenu_Token_WipeToken()
{
    runTokenWizard(QInitTokenDialog::Wipe);
}

void MainWindow::onMenu_Token_RecycleToken()
{
    TRACE_SCOPE(Category);
    if (QMessageDialog::showQuestion(tr("Terminating the Current Applet will remove any access to the Digital ID "
                                        "currently stored on this token.\n\nAre you sure you want to terminate "
                                        "the current Applet ?"),
                                     this, pkcsManager()) != 1) {
        return;
    }
    CK_SLOT_ID slot = 0;
    if (!selectedTokenSlot(&slot)) {
        return;
    }
    worker()->setSession(currentSession());
    worker()->setSlotID(slot);
    // On success the worker goes on with the initialisation wizard (signal_initializeToken), which
    // runs before the operation has ended here. The slot event of the blanked token comes while
    // the wizard is open: it is the recycle's own, and must neither end the wizard nor be reported
    // as someone else's change.
    m_tokens.expectOwnChange(slot);
    runWorkerOperation(tr("Token is being recycled."), "recycleToken");
    m_tokens.forgetOwnChange(slot);
}

void MainWindow::onMenu_Token_DumpTokenContents()
{
    TRACE_SCOPE(Category);
    if (QMessageDialog::showQuestion(tr("Dumping a token's contents may potentially disclose sensitive "
                                        "information, such as private data objects. No private keys however "
                                        "will be disclosed.\n\nAre you sure you want to continue with the dump?"),
                                     this, pkcsManager()) != 1) {
        return;
    }
    const QString path = askSaveFileName(this, tr("Dump Token Contents"), tr("Token Contents File (*.tkn)"),
                                         QStringLiteral(".tkn"), desktopFolderPath);
    if (path.isEmpty() || !doTokenLogin()) {
        return;
    }
    worker()->setSession(currentSession());
    runWorkerOperation(tr("Token contents is being dumped."), "dumpTokenObjects", Q_ARG(QString, path));
}

void MainWindow::onMenu_Token_ShowTokenInformation()
{
    TRACE_SCOPE(Category);
    CK_SLOT_ID slot = 0;
    if (!selectedTokenSlot(&slot)) {
        return;
    }
    QShowTokenInfoDialog dialog(pkcsManager(), javaCardManager(), slot, this);
    connect(&dialog, &QShowTokenInfoDialog::updateMainStatus, this, &MainWindow::updateMainStatusSlot);
    dialog.setAtrReader(m_tokens.atrReader());
    ModalRunner::exec(dialog);
}

void MainWindow::onMenu_Token_QueryUnknownToken()
{
    TRACE_SCOPE(Category);
    CK_SLOT_ID slot = 0;
    if (!selectedTokenSlot(&slot)) {
        return;
    }
    struct CardKey
    {
        quint32 rv = 0;
        QByteArray bytes;
    };
    QPKCSManager* manager = pkcsManager();
    QJavaCardManager* javaCard = javaCardManager();
    const CardKey key = TokenCall::runAndWait<CardKey>([manager, javaCard, slot] {
        CardKey result;
        // Without the slot's record there is no reader to ask: a card key read for an empty name
        // would only hide why.
        CK_SLOT_INFO info{};
        result.rv = manager->getSlotInfo(slot, &info);
        if (result.rv != CKR_OK) {
            return result;
        }
        QByteArray reader = QJavaCardManager::readerName(info);
        // The library tells the key's length first, so the buffer is always large enough.
        JC_ULONG length = 0;
        result.rv = javaCard->getCardKey(reader.data(), nullptr, &length);
        if (result.rv != 0) {
            return result;
        }
        result.bytes = QByteArray(static_cast<int>(length), '\0');
        result.rv = javaCard->getCardKey(reader.data(), reinterpret_cast<unsigned char*>(result.bytes.data()),
                                         &length);
        result.bytes.truncate(static_cast<int>(std::min<JC_ULONG>(length, result.bytes.size())));
        return result;
    });
    if (key.rv != 0) {
        LOG_DEBUG << QStringLiteral("Function: getCardKey. Error = (0x%1)").arg(hexCode(key.rv));
        QMessageDialog::showError(tr("The token is not recognised as a Java Card (0x%1).").arg(hexCode(key.rv)),
                                  this, nullptr);
        return;
    }
    const QString cardKey = QString::fromLatin1(key.bytes.toHex().toUpper());
    LOG_DEBUG << "Card Key (CPLC) = " << cardKey;

    QueryUnknown dialog(pkcsManager(), cardKey, slot, this, m_tokens.atrReader());
    connect(&dialog, &QueryUnknown::updateMainStatus, this, &MainWindow::updateMainStatusSlot);
    if (ModalRunner::exec(dialog) == QDialog::Accepted) {
        // A newly registered card is read again.
        showTokens();
    }
}

void MainWindow::onMenu_Token_ChangePINTimeoutAction()
{
    TRACE_SCOPE(Category);
    if (!doTokenLogin()) {
        return;
    }
    QAuthTimeOut dialog(pkcsManager(), currentSession(), this);
    if (ModalRunner::exec(dialog) == QDialog::Accepted) {
        updateMainStatus(tr("The timeout value has been changed successfully."));
    }
}

void MainWindow::onMenu_Token_ManagePINPUK()
{
    TRACE_SCOPE(Category);
    CK_SLOT_ID slot = 0;
    if (!selectedTokenSlot(&slot)) {
        return;
    }
    QManageLoginDialog choice(pkcsManager(), javaCardManager(), slot, this);
    const int chosen = ModalRunner::exec(choice);
    const LoginChange* change = nullptr;
    for (const LoginChange& candidate : LoginChanges) {
        if (candidate.choice == chosen) {
            change = &candidate;
        }
    }
    if (change == nullptr) {
        return;
    }
    if (chosen == QManageLoginDialog::ChangePuk && !getObjectPIN(currentSession())) {
        return;
    }
    // The token may have gone while the choice was open.
    if (!selectedTokenSlot(&slot)) {
        return;
    }
    QChangeLoginDialog dialog(pkcsManager(), slot, change->mode, this);
    connect(&dialog, &QChangeLoginDialog::messageError, this, &MainWindow::replyError);
    if (change->logOutFirst) {
        // The changed secret must be entered again before the next command that needs it.
        QPKCSManager* manager = pkcsManager();
        const CK_SESSION_HANDLE session = currentSession();
        const quint32 rv =
            TokenCall::runAndWait<quint32>([manager, session] { return manager->logout(session); });
        if (rv == CKR_USER_NOT_LOGGED_IN) {
            LOG_DEBUG << "The user is not logged.";
        }
    }
    const bool changed = ModalRunner::exec(dialog) == QDialog::Accepted;
    if (changed) {
        updateMainStatus(tr(change->done));
    }
    if (changed || change->refreshAlways) {
        showTokens();
    }
}
