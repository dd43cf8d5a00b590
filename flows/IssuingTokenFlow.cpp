/*
 * Drives a token enrolment against the server: the worker's signals start each request, and each
 * request gets its own NetworkManager. One request associates the new key pair's modulus with the
 * order, the other sends the PKCS#10 and brings back the certificate chain. That chain is then
 * queued to the worker for import into the token. A key pair the server refuses is recorded and
 * taken off the token during release, before the base class lets go of the sessions. The passwords
 * are wiped as soon as a request body carries them.
 */
#include "flows/IssuingTokenFlow.h"

#include "crypto/CertificateChain.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "token/QPKCSManager.h"

#include <utility>

namespace {

constexpr int Category = ModeBasic;

// Takes the key pair with that modulus off the slot's token, on a session of its own; the token is
// still logged in through the flow's sessions.
int removeKeyPair(QPKCSManager& manager, CK_SLOT_ID slot, const QByteArray& modulus)
{
    CK_SESSION_HANDLE session = 0;
    if (manager.openSession(slot, &session) != CKR_OK) {
        LOG_WARN << "The refused key pair stays: no session.";
        return 0;
    }
    // Each handle is 0 when no key has that modulus, and such a key is skipped; a failed destroy
    // is logged and the other key is still tried.
    for (const CK_OBJECT_HANDLE key : {manager.getPrivateKey(session, modulus), manager.getPublicKey(session, modulus)}) {
        if (key != 0 && manager.destroyObject(session, key) != CKR_OK) {
            LOG_WARN << "A key of the refused key pair could not be removed.";
        }
    }
    manager.closeSession(session);
    LOG_INFO << "The key pair the server refused was removed.";
    // The value only satisfies the int result that m_discarding.start expects; release ignores it.
    return 0;
}

} // namespace

IssuingTokenFlow::IssuingTokenFlow(QPKCSManager* manager, Features* worker, QString url, QObject* parent)
    : TokenFlow(manager, worker, parent), m_url(std::move(url))
{
    // Each worker signal starts one server request.
    connect(worker, &Features::connectCorvane, this, &IssuingTokenFlow::connCorvaneCert);
    connect(worker, &Features::sendModulusToCorvane, this, &IssuingTokenFlow::sendModulus);
}

void IssuingTokenFlow::forgetSecrets()
{
    Features::wipe(m_personalisationPassword);
    // The worker's copy of the order's password served the key pair's association.
    m_worker->forgetManagementPassword();
}

IssuingTokenFlow::~IssuingTokenFlow()
{
    // Also wiped here, in case the flow is destroyed without ending.
    Features::wipe(m_personalisationPassword);
}

IssuingTokenFlow::TokenTexts IssuingTokenFlow::textsOf(const CK_TOKEN_INFO& info)
{
    // CK_TOKEN_INFO fields are fixed-size and blank-padded, not NUL-terminated, so each is read
    // with its full size.
    return {fromPaddedText(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber),
            fromPaddedText(reinterpret_cast<const char*>(info.model), sizeof info.model),
            fromPaddedText(reinterpret_cast<const char*>(info.manufacturerID), sizeof info.manufacturerID)};
}

void IssuingTokenFlow::release(std::function<void()> then)
{
    QPKCSManager* manager = m_manager;
    // Taken out of the member, so the key pair is removed at most once and the member is left
    // empty.
    const QByteArray modulus = std::exchange(m_refusedKeyPair, QByteArray());
    if (manager == nullptr || modulus.isEmpty()) {
        TokenFlow::release(std::move(then));
        return;
    }
    // The removal result is ignored; the base release, and with it then, runs only once the
    // removal has ended.
    m_discarding.start<int>([manager, slot = m_slot, modulus] { return removeKeyPair(*manager, slot, modulus); },
                            [this, then = std::move(then)](int) mutable { TokenFlow::release(std::move(then)); });
}

CertificateChain IssuingTokenFlow::issuedChain() const
{
    return m_client != nullptr ? m_client->certificateChain() : CertificateChain();
}

NetworkManager* IssuingTokenFlow::newClient(const QByteArray& body, int kind, const QString& orderId)
{
    // Parented to the flow, and m_client then points at the newest request; issuedChain and
    // importCertificates read the chain from it.
    m_client = new NetworkManager(body, kind, orderId, m_url, this);
    connect(m_client, &NetworkManager::replyError, this, &IssuingTokenFlow::replyError);
    return m_client;
}

void IssuingTokenFlow::sendModulus(QByteArray modulus, QString reqID, QString passphrase)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << metaObject()->className() << " - Send key modulus to Corvane.";
    showWait(1);
    // Held until the server answers, so that a refusal knows which key pair to remove.
    m_associating = modulus;
    const QByteArray body = EnrolmentRequestBuilder().buildAssociateKeyPair(reqID, passphrase, modulus);
    // Wiped once the request body has been built from it.
    Features::wipe(passphrase);
    NetworkManager* client = newClient(body, AssociateKeyPairKind, reqID);
    connect(client, &NetworkManager::replyModulusKey, this, &IssuingTokenFlow::receivedResultModulus);
    client->initialize();
}

void IssuingTokenFlow::receivedResultModulus(bool result, QString msg)
{
    TRACE_SCOPE(Category);
    const QByteArray sent = std::exchange(m_associating, QByteArray());
    if (!result) {
        // The server answered, and refused the pair: nothing will ever use it.
        m_refusedKeyPair = sent;
        finish(msg);
        return;
    }
    keyPairAssociated();
}

void IssuingTokenFlow::connCorvaneCert(QByteArray p10, QString reqID, CK_TOKEN_INFO tokenInfo)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Will communicate with the Corvane, to obtain the certificate chain.";
    showWait(1);
    const TokenTexts token = textsOf(tokenInfo);
    const QByteArray body = EnrolmentRequestBuilder().buildImportPKCS10(
        p10.toBase64(), reqID, m_personalisationPassword, token.serial, token.model, token.manufacturer);
    // The request body carries it from here on.
    Features::wipe(m_personalisationPassword);
    NetworkManager* client = newClient(body, ImportPKCS10Kind, reqID);
    connect(client, &NetworkManager::certificateReceived, this, &IssuingTokenFlow::importCertificates);
    client->initialize();
}

void IssuingTokenFlow::importCertificates()
{
    TRACE_SCOPE(Category);
    emit sig_changeMessage(tr("\nImporting User Certificate..."));
    // m_client is the import request's client here, since connCorvaneCert created it last; the
    // chain goes to the worker's thread queued.
    QMetaObject::invokeMethod(m_worker, "importEndUserCertificateHW", Qt::QueuedConnection,
                              Q_ARG(CertificateChain, m_client->certificateChain()));
}

void IssuingTokenFlow::replyError(QString error)
{
    TRACE_SCOPE(Category);
    // Any request's error ends the flow once; later errors do nothing.
    finish(error);
}
