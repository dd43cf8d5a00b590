#include "token/Features.h"

#include <QMutexLocker>
#include <QThread>
#include <cstring>

#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/QPKCSManager.h"

namespace {

constexpr int Category = ModeExpert;

#ifdef QT_NO_DEBUG
constexpr bool OneRequestAtATime = false;
#else
// Debug builds hold callers to the worker's rule: its state is touched only between requests.
constexpr bool OneRequestAtATime = true;
#endif

} // namespace

Features::Features(QPKCSManager* manager_, QJavaCardManager* javaCardManager_)
    : QObject(nullptr), manager(manager_), javaCardManager(javaCardManager_)
{
    TRACE_SCOPE(Category);
    // First among the connections, so the worker is handed back before any caller hears a signal on
    // which it goes on: a request that is still returning must not refuse that caller's next setter.
    const auto handBackOn = [this](auto... handingBack) {
        (connect(this, handingBack, this, &Features::handBack, Qt::DirectConnection), ...);
    };
    handBackOn(&Features::closeWaitDialog, &Features::done, &Features::closeThatWindow, &Features::tokenModel,
               &Features::signal_initializeToken, &Features::dotokenlogin, &Features::requestPassword,
               &Features::connectCorvane, &Features::sendModulusToCorvane, &Features::askPassprahse,
               &Features::sesw_buildP10, &Features::saveOnP12File,
               &Features::rootCertificateToConfirm);
    qRegisterMetaType<CK_ULONG>("CK_ULONG");
    qRegisterMetaType<CertificateChain>("CertificateChain");
    qRegisterMetaType<QDigitalID>("QDigitalID");
    // The names the callers write in their invocations and connections; registering them here too
    // keeps a request from failing to queue because its caller forgot one.
    qRegisterMetaType<CK_OBJECT_HANDLE>("CK_OBJECT_HANDLE");
    qRegisterMetaType<CK_SESSION_HANDLE>("CK_SESSION_HANDLE");
    qRegisterMetaType<CK_TOKEN_INFO>("CK_TOKEN_INFO");
    qRegisterMetaType<QList<DataRequestMessage>>("QList<DataRequestMessage>");
    clear();
    connect(manager, &QPKCSManager::slotsChanged, this, &Features::slotsChanged);
}

Features::~Features()
{
    // A flow that ended on its own side (a cancelled dialog, a server error) leaves the session of
    // its last step open; the owner deletes the worker after its thread ended.
    closeOwnSession();
    forgetCredentials();
    wipe(managementPassword);
    LOG_DEBUG << "Features was deleted.";
}

void Features::setSlotID(CK_SLOT_ID slotId_)
{
    if (!admitsSetter("setSlotID")) {
        return;
    }
    slotId = slotId_;
}

void Features::setType(int type_)
{
    if (!admitsSetter("setType")) {
        return;
    }
    type = type_;
}

QString Features::getCN()
{
    return cn;
}

CK_SLOT_ID Features::getSlotID()
{
    return slotId;
}

CK_TOKEN_INFO Features::getTokenInfo()
{
    TRACE_SCOPE(Category);
    manager->getTokenInfo(slotId, &tokenInfo);
    return tokenInfo;
}

void Features::setTokenInfo(CK_TOKEN_INFO tokenInfo_)
{
    if (!admitsSetter("setTokenInfo")) {
        return;
    }
    tokenInfo = tokenInfo_;
}

void Features::clear()
{
    TRACE_SCOPE(Category);
    if (!admitsSetter("clear")) {
        return;
    }
    slotId = 0;
    session = 0;
    type = 0;
    keySize = 0;
    publicKey = 0;
    privateKey = 0;
    forgetCredentials();
    {
        const QMutexLocker lock(&managementPasswordMutex);
        wipe(managementPassword);
    }
    newLabel.clear();
    cn.clear();
    folderPath.clear();
    pendingRoot.clear();
}

QString Features::getManagementPass()
{
    const QMutexLocker lock(&managementPasswordMutex);
    return managementPassword;
}

QString Features::getOrderID()
{
    return orderId;
}

void Features::setCACertificateFiles(QStringList caCertsFiles)
{
    if (!admitsSetter("setCACertificateFiles")) {
        return;
    }
    caCertificateFiles = caCertsFiles;
}

void Features::setCACertificatePath(QString folderPath_)
{
    if (!admitsSetter("setCACertificatePath")) {
        return;
    }
    caCertificatePath = folderPath_;
}

void Features::setModulusByCorvane(QByteArray mod)
{
    if (!admitsSetter("setModulusByCorvane")) {
        return;
    }
    serverModulus = mod;
    LOG_DEBUG << "Corvane sent modulus = " << serverModulus;
}

void Features::setStatus(int status_)
{
    if (!admitsSetter("setStatus")) {
        return;
    }
    status = status_;
}

void Features::setOrderID(QString reqID)
{
    if (!admitsSetter("setOrderID")) {
        return;
    }
    orderId = reqID;
}

void Features::setSession(CK_SESSION_HANDLE hSession)
{
    if (!admitsSetter("setSession")) {
        return;
    }
    session = hSession;
    LOG_DEBUG << "Session = " << session;
}

void Features::setManagement_pass(QString pass)
{
    if (!admitsSetter("setManagement_pass")) {
        wipe(pass);
        return;
    }
    const QMutexLocker lock(&managementPasswordMutex);
    wipe(managementPassword);
    managementPassword = pass;
    ++managementPasswordNumber;
}

void Features::forgetManagementPassword()
{
    const QMutexLocker lock(&managementPasswordMutex);
    if (QThread::currentThread() == thread()) {
        wipe(managementPassword);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, forgotten = managementPasswordNumber] {
            const QMutexLocker lock(&managementPasswordMutex);
            if (managementPasswordNumber == forgotten) {
                wipe(managementPassword);
            }
        },
        Qt::QueuedConnection);
}

void Features::setCN(QString cn_)
{
    if (!admitsSetter("setCN")) {
        return;
    }
    cn = cn_;
}

void Features::setKeySize(int keySize_)
{
    if (!admitsSetter("setKeySize")) {
        return;
    }
    keySize = keySize_;
}

void Features::setIsRenewal(int value)
{
    if (!admitsSetter("setIsRenewal")) {
        return;
    }
    renewalKind = value;
}

bool Features::isRenewal()
{
    return renewalKind > 0;
}

bool Features::isANormalRenewal()
{
    return renewalKind == 1;
}

void Features::setListDataRequestMessage(QList<DataRequestMessage> drmList)
{
    if (!admitsSetter("setListDataRequestMessage")) {
        return;
    }
    dataRequestMessages = drmList;
}

void Features::setFolderPath(QString folderPath_)
{
    if (!admitsSetter("setFolderPath")) {
        return;
    }
    folderPath = folderPath_;
}

void Features::slotsChanged(CK_ULONG slotID, int status_)
{
    TRACE_SCOPE(Category);
    // Operations run one at a time on this thread, so an event is only seen between operations.
    // The only exchange still open then is an initialisation whose wizard waits for the user; any
    // other answer here would be a second end signal for an operation that already ended.
    if (!awaitedSlot || *awaitedSlot != slotID) {
        return;
    }
    finishDialogOperation(0);
}

void Features::doTokenLogin()
{
    TRACE_SCOPE(Category);
    const Request request = beginRequest("doTokenLogin");
    if (!request) {
        return;
    }
    CK_SESSION_INFO info{};
    if (manager->getSessionInfo(session, &info) != CKR_OK) {
        emit messageError(tr("Session failed."));
        emit closeThatWindow();
        return;
    }
    if (manager->loggedIn(session, CKU_USER) != 0) {
        // The flow logs the user in and goes on from there: this is its continuation, not an end.
        emit dotokenlogin(session);
        return;
    }
    LOG_DEBUG << "The user is already authenticated.";
    emit closeThatWindow();
}

void Features::getErrorStatus(uint error)
{
    TRACE_SCOPE(Category);
    const Request request(*this, "getErrorStatus");
    if (!request) {
        return;
    }
    LOG_ERROR << QString("Status error (0x%1)").arg(error, 0, 16);
    finishDialogOperation(error == 0 ? 1 : 0);
}

void Features::replyError(QString error)
{
    emit emitError(error);
}

Features::Request Features::beginRequest(const char* name)
{
    return Request(*this, name, true);
}

Features::Request::Request(Features& worker, const char* name, bool endsWizardExchange)
    : m_worker(worker), m_admitted(worker.enterRequest(name))
{
    if (m_admitted && endsWizardExchange) {
        worker.awaitedSlot.reset();
    }
}

Features::Request::~Request()
{
    if (m_admitted) {
        m_worker.leaveRequest();
    }
}

bool Features::enterRequest(const char* name)
{
    if (!OneRequestAtATime) {
        return true;
    }
    QMutexLocker lock(&runningMutex);
    QThread* const current = QThread::currentThread();
    if (runningRequest != nullptr && runningThread != current) {
        LOG_ERROR << "Request" << name << "refused:" << runningRequest
                  << "still runs; wait for its end signal before using the worker again.";
        return false;
    }
    if (runningRequest == nullptr) {
        runningRequest = name;
        runningThread = current;
    }
    ++runningDepth;
    return true;
}

void Features::leaveRequest()
{
    QMutexLocker lock(&runningMutex);
    // Nothing is left to do when the request already handed the worker back.
    if (runningThread == QThread::currentThread() && --runningDepth == 0) {
        runningRequest = nullptr;
        runningThread = nullptr;
    }
}

void Features::handBack()
{
    QMutexLocker lock(&runningMutex);
    if (runningThread == QThread::currentThread()) {
        runningRequest = nullptr;
        runningThread = nullptr;
        runningDepth = 0;
    }
}

bool Features::admitsSetter(const char* setter)
{
    if (!OneRequestAtATime) {
        return true;
    }
    QMutexLocker lock(&runningMutex);
    if (runningRequest == nullptr || runningThread == QThread::currentThread()) {
        return true;
    }
    LOG_ERROR << setter << "refused:" << runningRequest
              << "still runs; wait for its end signal before using the worker again.";
    return false;
}

void Features::finishDialogOperation(int result)
{
    awaitedSlot.reset();
    emit done(result);
}

void Features::wipe(QString& secret)
{
    // Only a copy of our own can be overwritten; a shared one would change the other holder's text.
    if (secret.isDetached()) {
        secret.fill(QChar(u'\0'));
    }
    secret.clear();
}

void Features::forgetCredentials()
{
    wipe(puk);
    wipe(pin);
}
