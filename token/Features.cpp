#include "token/Features.h"

#include <cstring>

#include "app/LogMessage.h"
#include "app/TraceScope.h"
#include "token/QPKCSManager.h"

namespace {

constexpr int Category = ModeExpert;

} // namespace

Features::Features(QPKCSManager* manager_, QJavaCardManager* javaCardManager_)
    : QObject(nullptr), manager(manager_), javaCardManager(javaCardManager_)
{
    TRACE_SCOPE(Category, "Features", "Features");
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
    forgetCredentials();
    wipe(managementPassword);
    LOG_DEBUG << "Features was deleted.";
}

void Features::setSlotID(CK_SLOT_ID slotId_)
{
    slotId = slotId_;
}

void Features::setType(int type_)
{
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
    TRACE_SCOPE(Category, "getTokenInfo", "Features");
    manager->getTokenInfo(slotId, &tokenInfo);
    return tokenInfo;
}

void Features::setTokenInfo(CK_TOKEN_INFO tokenInfo_)
{
    tokenInfo = tokenInfo_;
}

void Features::clear()
{
    TRACE_SCOPE(Category, "clear", "Features");
    slotId = 0;
    session = 0;
    type = 0;
    keySize = 0;
    publicKey = 0;
    privateKey = 0;
    forgetCredentials();
    wipe(managementPassword);
    newLabel.clear();
    cn.clear();
    folderPath.clear();
}

QString Features::getManagementPass()
{
    return managementPassword;
}

QString Features::getOrderID()
{
    return orderId;
}

void Features::setCACertificateFiles(QStringList caCertsFiles)
{
    caCertificateFiles = caCertsFiles;
}

void Features::setCACertificatePath(QString folderPath_)
{
    caCertificatePath = folderPath_;
}

void Features::setModulusByCorvane(QByteArray mod)
{
    serverModulus = mod;
    LOG_DEBUG << "Corvane sent modulus = " << serverModulus;
}

void Features::setStatus(int status_)
{
    status = status_;
}

void Features::setOrderID(QString reqID)
{
    orderId = reqID;
}

void Features::setSession(CK_SESSION_HANDLE hSession)
{
    session = hSession;
    LOG_DEBUG << "Session = " << session;
}

void Features::setManagement_pass(QString pass)
{
    wipe(managementPassword);
    managementPassword = pass;
}

void Features::setCN(QString cn_)
{
    cn = cn_;
}

void Features::setKeySize(int keySize_)
{
    keySize = keySize_;
}

void Features::setIsRenewal(int value)
{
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
    dataRequestMessages = drmList;
}

void Features::setFolderPath(QString folderPath_)
{
    folderPath = folderPath_;
}

void Features::slotsChanged(CK_ULONG slotID, int status_)
{
    TRACE_SCOPE(Category, "slotsChanged", "Features");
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
    TRACE_SCOPE(Category, "doTokenLogin", "Features");
    beginRequest();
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
    TRACE_SCOPE(Category, "getErrorStatus", "Features");
    LOG_ERROR << QString("Status error (0x%1)").arg(error, 0, 16);
    finishDialogOperation(error == 0 ? 1 : 0);
}

void Features::replyError(QString error)
{
    emit emitError(error);
}

void Features::beginRequest()
{
    awaitedSlot.reset();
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
