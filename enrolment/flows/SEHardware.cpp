/*
 * Drives enrolment onto a hardware token against the enrolment server. Once a token is chosen, its
 * serial, model and manufacturer are sent for validation. A blank token is then initialised
 * through a wizard, the flow logs in, and key generation is handed to the Features worker by
 * queued calls. The worker's signals bring control back: the personalisation password is asked
 * for, the key modulus is associated, the PKCS#10 request is sent, and the chain it returns goes
 * back to the worker for import. Every exchange runs through a NetworkManager from newClient, and
 * each failure it or a step reports ends the flow through finish.
 */
#include "enrolment/flows/SEHardware.h"

#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "enrolment/flows/CertificatePassword.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "token/QPKCSManager.h"
#include "ui/ModalRunner.h"
#include "ui/token/QInitTokenDialog.h"

namespace {

constexpr int Category = ModeBasic;

// The texts of the token's fixed-width fields that the server checks.
struct TokenTexts
{
    QString serial;
    QString model;
    QString manufacturer;
};

// PKCS#11 pads these fields with blanks and does not terminate them, so each is read with its
// array's full size.
TokenTexts textsOf(const CK_TOKEN_INFO& info)
{
    return {fromPaddedText(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber),
            fromPaddedText(reinterpret_cast<const char*>(info.model), sizeof info.model),
            fromPaddedText(reinterpret_cast<const char*>(info.manufacturerID), sizeof info.manufacturerID)};
}

} // namespace

// The worker's four signals drive the later steps, so they are connected before any step can
// start; the management password is copied here and wiped in the destructor.
SEHardware::SEHardware(QPKCSManager* manager, Features* worker, QWaitDialog* /*waitDialog*/, QString url,
                       QObject* parent)
    : TokenFlow(manager, worker, parent), m_managementPassword(worker->getManagementPass()), m_url(std::move(url))
{
    TRACE_SCOPE(Category);
    connect(worker, &Features::requestPassword, this, &SEHardware::requestPasswordCert);
    connect(worker, &Features::dotokenlogin, this, &SEHardware::doTokenLogin);
    connect(worker, &Features::connectCorvane, this, &SEHardware::connCorvaneCert);
    connect(worker, &Features::sendModulusToCorvane, this, &SEHardware::sendModulus);
}

SEHardware::~SEHardware()
{
    LOG_TRACE << "~SEHardware().";
    // The flow may end at any step before connCorvaneCert wipes the personalisation password, so
    // both are wiped here as well.
    Features::wipe(m_personalisationPassword);
    Features::wipe(m_managementPassword);
}

void SEHardware::tokenChosen()
{
    sendTokenInfoToCorvane();
}

NetworkManager* SEHardware::newClient(const QByteArray& body, int kind, const QString& orderId)
{
    // Only the latest client is kept; importCertificates reads the chain from it, so it must still
    // be the ImportPKCS10 client when certificateReceived arrives.
    m_client = new NetworkManager(body, kind, orderId, m_url, this);
    connect(m_client, &NetworkManager::replyError, this, &SEHardware::replyError);
    return m_client;
}

bool SEHardware::readToken(CK_TOKEN_INFO* info)
{
    *info = CK_TOKEN_INFO{};
    // The struct is zeroed first so a failed read leaves no stale fields for the caller.
    if (m_manager->getTokenInfo(m_slot, info) != CKR_OK) {
        finish(tr("Unable to contact token."));
        return false;
    }
    // The module reads such a token as a blank one; it must not be offered for initialisation.
    if (QPKCSManager::isUnknownTokenRecord(*info)) {
        finish(tr("Token isn't recognized."));
        return false;
    }
    return true;
}

void SEHardware::sendTokenInfoToCorvane()
{
    TRACE_SCOPE(Category);
    CK_TOKEN_INFO info;
    if (!readToken(&info)) {
        return;
    }
    emit sig_newWaitDialog(1);
    emit sig_startShow();
    const QString orderId = m_worker->getOrderID();
    const TokenTexts token = textsOf(info);
    const QByteArray body = EnrolmentRequestBuilder().buildValidateToken(orderId, m_managementPassword, token.serial,
                                                                         token.model, token.manufacturer);
    NetworkManager* client = newClient(body, ValidateTokenKind, orderId);
    connect(client, &NetworkManager::tokenInfoReceived, this, &SEHardware::isUnitialized);
    client->initialize();
}

void SEHardware::isUnitialized(bool result, QString msg)
{
    TRACE_SCOPE(Category);
    if (!result) {
        finish(msg);
        return;
    }
    CK_TOKEN_INFO info;
    if (!readToken(&info)) {
        return;
    }
    // Only a token with none of the three flags counts as blank: one with, say, just
    // CKF_SO_PIN_LOCKED set skips the wizard and goes straight to login.
    if ((info.flags & (CKF_TOKEN_INITIALIZED | CKF_USER_PIN_LOCKED | CKF_SO_PIN_LOCKED)) == 0) {
        m_worker->setType(0);
        QInitTokenDialog wizard(0, m_worker, true, window());
        // Any result other than 1 is taken as a cancel: the token list comes back and the flow
        // ends without an error message.
        if (ModalRunner::exec(wizard) != 1) {
            emit showTokensWidget();
            finish();
            return;
        }
        emit updateMainStatus(tr("Token is initialized successfully."));
    }
    // The token is read again after validation, rather than reusing the first read, so a wizard
    // run or a token changed meanwhile is seen.
    doTokenLogin(0);
}

void SEHardware::loggedIn()
{
    emit sig_newWaitDialog(2);
    emit sig_startShow();
    // Queued, so key generation runs from the worker's event loop after this slot returns; its
    // result comes back through sendModulusToCorvane.
    QMetaObject::invokeMethod(m_worker, "keyPairInToken", Qt::QueuedConnection, Q_ARG(bool, false));
}

void SEHardware::sendModulus(QByteArray modulus, QString reqID, QString passphrase)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "SEHardware - Send key modulus to Corvane.";
    emit sig_newWaitDialog(1);
    emit sig_startShow();
    const QByteArray body = EnrolmentRequestBuilder().buildAssociateKeyPair(reqID, passphrase, modulus);
    NetworkManager* client = newClient(body, AssociateKeyPairKind, reqID);
    connect(client, &NetworkManager::replyModulusKey, this, &SEHardware::receivedResultModulus);
    client->initialize();
}

void SEHardware::receivedResultModulus(bool result, QString msg)
{
    TRACE_SCOPE(Category);
    if (!result) {
        finish(msg);
        return;
    }
    emit updateMainStatus(tr("Connection with Corvane was successfully."));
    // The server has accepted the key pair; the worker decides next whether a certificate may be
    // obtained.
    QMetaObject::invokeMethod(m_worker, "isPossibleGetCertificateHW", Qt::QueuedConnection);
}

void SEHardware::requestPasswordCert()
{
    TRACE_SCOPE(Category);
    CertificatePassword dialog(window());
    if (ModalRunner::exec(dialog) != 1) {
        finish();
        return;
    }
    // Held only until connCorvaneCert places it in the import request.
    m_personalisationPassword = dialog.getPassword();
    QMetaObject::invokeMethod(m_worker, "getCertificateHW", Qt::QueuedConnection);
}

void SEHardware::connCorvaneCert(QByteArray p10, QString reqID, CK_TOKEN_INFO tokenInfo)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Will communicate with the Corvane, to obtain the certificate chain.";
    emit sig_newWaitDialog(1);
    emit sig_startShow();
    const TokenTexts token = textsOf(tokenInfo);
    // The request carries the PKCS#10 request as Base64 text.
    const QByteArray body = EnrolmentRequestBuilder().buildImportPKCS10(
        p10.toBase64(), reqID, m_personalisationPassword, token.serial, token.model, token.manufacturer);
    // The request body carries it from here on.
    Features::wipe(m_personalisationPassword);
    NetworkManager* client = newClient(body, ImportPKCS10Kind, reqID);
    connect(client, &NetworkManager::certificateReceived, this, &SEHardware::importCertificates);
    client->initialize();
}

void SEHardware::importCertificates()
{
    TRACE_SCOPE(Category);
    emit sig_changeMessage(tr("\nImporting User Certificate..."));
    // The chain is taken from the import client that just reported success.
    QMetaObject::invokeMethod(m_worker, "importEndUserCertificateHW", Qt::QueuedConnection,
                              Q_ARG(CertificateChain, m_client->certificateChain()));
}

void SEHardware::replyError(QString error)
{
    TRACE_SCOPE(Category);
    finish(error);
}
