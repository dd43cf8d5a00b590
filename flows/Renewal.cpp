#include "flows/Renewal.h"

#include "crypto/CertificateChain.h"
#include "crypto/QCertificate.h"
#include "crypto/QSystemCertificate.h"
#include "crypto/cms/SignaturePolicy.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/PersonalData.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "token/QPKCSManager.h"
#include "token/TokenCall.h"
#include "token/TokenRenewalTerm.h"
#include "ui/enrolment/QDefineEmail.h"
#include "ui/enrolment/QDefinePassphrase.h"
#include "ui/enrolment/QSelectDigitalIDDialog.h"
#include "ui/enrolment/ShowPersonalDataDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/token/QSelectTokenDialog.h"

namespace {

constexpr int Category = ModeBasic;
const QString TokenKeystore = QStringLiteral("HW_KEYSTORE");

} // namespace

Renewal::Renewal(QPKCSManager* manager, Features* worker, QObject* parent)
    : IssuingTokenFlow(manager, worker, QString(), parent), m_signing(std::make_unique<TokenCall>())
{
    TRACE_SCOPE(Category);
    connect(worker, &Features::saveOnP12File, this, &Renewal::saveP12File);
}

void Renewal::forgetSecrets()
{
    Features::wipe(m_password);
    IssuingTokenFlow::forgetSecrets();
}

Renewal::~Renewal()
{
    LOG_TRACE << "~Renewal().";
    // A signature under way is not waited for: it finishes on its own thread with copies of what
    // it signs, its result dropped, and the flow's sessions are closed after it.
    m_signing.reset();
    Features::wipe(m_password);
}

void Renewal::setPassword(const QString& password)
{
    m_password = password;
}

void Renewal::setEmail(const QString& email)
{
    m_email = email;
}

void Renewal::setCertType(const QString& certType)
{
    m_certType = certType;
}

void Renewal::setKeystore(const QString& keystore)
{
    m_keystore = keystore;
}

void Renewal::setUrl(const QString& url)
{
    m_url = url;
}

bool Renewal::onToken() const
{
    return m_keystore == TokenKeystore;
}

bool Renewal::selectToken()
{
    TRACE_SCOPE(Category);
    QSelectTokenDialog chooser(m_manager, false, true, window());
    if (ModalRunner::exec(chooser) != 1) {
        LOG_INFO << "User canceled operation to select token.";
        return false;
    }
    m_slot = chooser.getSelectedSlotID();
    m_session = chooser.getSelectedHSession();
    adoptSession(m_session);
    m_worker->setSlotID(m_slot);
    m_worker->setSession(m_session);
    return true;
}

void Renewal::tokenChosen()
{
    ShowDigitalIdsA3();
}

void Renewal::ShowDigitalIdsA3()
{
    TRACE_SCOPE(Category);
    bool chosen = false;
    {
        QSelectDigitalIDDialog chooser(m_manager, m_session, m_keystore, window());
        chosen = ModalRunner::exec(chooser) == 1;
        m_certificate = chosen ? chooser.getSelectedCertificateHandle() : 0;
    }
    // The chooser reads the token on the flow's session until it is gone; only then may the flow's
    // ending close that session.
    if (!chosen) {
        finish();
        return;
    }
    m_worker->isANormalRenewal() ? definePassphrase() : defineEmail();
}

void Renewal::ShowDigitalIdsA1()
{
    TRACE_SCOPE(Category);
    bool chosen = false;
    {
        QSelectDigitalIDDialog chooser(m_manager, m_session, m_keystore, window());
        chosen = ModalRunner::exec(chooser) == 1;
        m_storeId = chosen ? chooser.getSelectedSystemCertificate() : nullptr;
    }
    if (!chosen || !m_storeId) {
        finish();
        return;
    }
    // Its key is the token's, which the store cannot sign with.
    if (!m_storeId->tokenLabel.isEmpty()) {
        finish(tr("Unfortunately the Digital ID selected is on token. Please confirm if the Digital ID chosen is the "
                  "correct."));
        return;
    }
    LOG_DEBUG << "Digital ID chosen.";
    m_worker->isANormalRenewal() ? definePassphrase() : defineEmail();
}

void Renewal::defineEmail()
{
    TRACE_SCOPE(Category);
    QDefineEmail dialog(m_email, m_certType, window());
    if (ModalRunner::exec(dialog) != 1) {
        finish();
        return;
    }
    if (!dialog.getNewEmail().isEmpty()) {
        m_email = dialog.getNewEmail();
    }
    definePassphrase();
}

void Renewal::definePassphrase()
{
    TRACE_SCOPE(Category);
    QDefinePassphrase dialog(m_certType, window());
    if (ModalRunner::exec(dialog) != 1) {
        finish();
        return;
    }
    // The order's pass phrase from here on, and the one its new certificate is fetched with.
    m_personalisationPassword = dialog.getPassphrase();
    m_worker->setManagement_pass(m_personalisationPassword);
    CV_definePasswordAndEmail();
}

void Renewal::CV_definePasswordAndEmail()
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Send passphrase and email to Corvane.";
    // This request changes the order's pass phrase on the server. What the term's signature needs
    // from the configuration is checked first, so that a renewal that could not sign stops while the
    // order is still as it was.
    SignaturePolicy policy;
    const QString policyProblem = SignaturePolicy::read(policy);
    if (!policyProblem.isEmpty()) {
        LOG_ERROR << policyProblem;
        finish(policyProblem);
        return;
    }
    showWait(4);
    const QString orderId = m_worker->getOrderID();
    const QByteArray body = EnrolmentRequestBuilder().buildDefinePasswordAndEmail(
        orderId, m_password, m_personalisationPassword, m_email);
    // The request password has done its only work.
    Features::wipe(m_password);
    NetworkManager* client = newClient(body, DefinePasswordAndEmailKind, orderId);
    connect(client, &NetworkManager::definePassAndEmailReceived, this, &Renewal::CV_processDigest);
    client->initialize();
}

void Renewal::CV_processDigest()
{
    TRACE_SCOPE(Category);
    // The server took the new pass phrase: the request password no longer opens the order, and a
    // user who is not told so would try it again after any failure from here on.
    noteForErrors(tr("The password of your request is now the pass phrase you have just chosen."));
    showWait(4);
    const QString orderId = m_worker->getOrderID();
    const QByteArray body = EnrolmentRequestBuilder().buildGetRequestData(orderId, m_personalisationPassword);
    NetworkManager* client = newClient(body, GetRequestDataKind, orderId);
    m_termClient = client;
    connect(client, &NetworkManager::personalDataReceived, this, &Renewal::completeReply);
    connect(client, &NetworkManager::dataToSign, this, &Renewal::getDataToSign);
    connect(client, &QObject::destroyed, this, &Renewal::networkDestroyed);
    connect(client, &NetworkManager::closeWindow, this, &Renewal::closeThisWindow);
    client->initialize();
}

void Renewal::getDataToSign(QString dataToSign)
{
    // The term names the holder: its size and digest only.
    LOG_DEBUG << "Data to sign: " << LoggedText::digest(dataToSign.toUtf8());
    m_dataToSign = dataToSign;
}

void Renewal::completeReply()
{
    TRACE_SCOPE(Category);
    PersonalData data = m_client->personalData();
    ShowPersonalDataDialog dialog(&data, true, window());
    if (ModalRunner::exec(dialog) != 1) {
        finish();
        return;
    }
    m_worker->setListDataRequestMessage(data.getFields());
    if (onToken()) {
        doTokenLogin(0);
        return;
    }
    sign_A1();
}

void Renewal::loggedIn()
{
    onToken() ? sign_A3() : sign_A1();
}

void Renewal::sign_A3()
{
    QPKCSManager* manager = m_manager;
    const CK_SESSION_HANDLE session = m_session;
    const CK_OBJECT_HANDLE certificate = m_certificate;
    const QString term = m_dataToSign;
    signTerm([manager, session, certificate, term] {
        return TokenRenewalTerm::sign(*manager, session, certificate, term);
    });
}

void Renewal::sign_A1()
{
    const QSharedPointer<QSystemCertificate> digitalId = m_storeId;
    const QString term = m_dataToSign;
    signTerm([digitalId, term] { return RenewalTerm::signInStore(term, *digitalId); });
}

void Renewal::signTerm(std::function<RenewalTerm::Result()> sign)
{
    TRACE_SCOPE(Category);
    // A reply without a term leaves nothing to sign: the server would only refuse it.
    if (m_dataToSign.isEmpty()) {
        finish(tr("The server sent no renewal term to sign. Please contact your RA."));
        return;
    }
    m_signing->start<RenewalTerm::Result>(std::move(sign),
                                          [this](RenewalTerm::Result result) { termSigned(result); });
}

void Renewal::termSigned(const RenewalTerm::Result& result)
{
    if (!result.ok()) {
        finish(result.error);
        return;
    }
    m_signedTerm = result.contentInfo;
    CV_validateTerm();
}

void Renewal::CV_validateTerm()
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Send signature to Corvane.";
    showWait(1);
    const QString orderId = m_worker->getOrderID();
    const QByteArray body =
        EnrolmentRequestBuilder().buildValidateSignatureTerm(orderId, m_personalisationPassword, m_signedTerm);
    NetworkManager* client = newClient(body, ValidateSignatureTermKind, orderId);
    connect(client, &NetworkManager::replyValidateTerm, this, &Renewal::resultValidateTerm);
    client->initialize();
}

void Renewal::resultValidateTerm(bool result, QString msg)
{
    TRACE_SCOPE(Category);
    LOG_DEBUG << "Validate term result = " << result;
    if (!result) {
        finish(msg);
        return;
    }
    if (!m_worker->isANormalRenewal()) {
        // The signing token may be taken out while the user thinks it over.
        connect(m_manager, &QPKCSManager::slotsChanged, this, &Renewal::slotsChanged, Qt::UniqueConnection);
        if (QMessageDialog::showQuestion(tr("Start issuing process?"), window(), nullptr) != 1) {
            finish();
            return;
        }
    }
    generateKeyPair();
}

void Renewal::networkDestroyed()
{
    // The clients go with the flow, whose end cuts this connection first: a client gone earlier
    // took the term with it.
    finish(tr("The key or certificate is invalid."));
}

void Renewal::slotsChanged(CK_ULONG slotID, int /*status*/)
{
    // The event's slot tells it: asking the module about the session would be token input and
    // output on the GUI thread.
    if (slotID == m_slot) {
        LOG_DEBUG << "The token that signed the data was removed, please enter a token ...";
        m_tokenRemoved = true;
    }
}

bool Renewal::tokenLogin()
{
    switch (logIn()) {
    case LogIn::Done:
        return true;
    case LogIn::NoSession:
        LOG_ERROR << "Unable to contact token";
        return false;
    case LogIn::NoSessionInfo:
        LOG_ERROR << "Session failed.";
        return false;
    case LogIn::Cancelled:
    case LogIn::Ended:
        return false;
    }
    return false;
}

void Renewal::generateKeyPair()
{
    TRACE_SCOPE(Category);
    if (!onToken()) {
        connect(m_worker, &Features::sesw_buildP10, this, &Renewal::buildP10, Qt::UniqueConnection);
        showWait(5);
        invokeWorker("generateKeyPairSW_WIN");
        return;
    }
    if (m_tokenRemoved) {
        m_tokenRemoved = false;
        if (!selectToken()) {
            finish(tr("You did not select a token, you will have to start the whole process over again."));
            return;
        }
    }
    if (!tokenLogin()) {
        finishForToken(tr("Unable to contact token."));
        return;
    }
    disconnect(m_manager, &QPKCSManager::slotsChanged, this, &Renewal::slotsChanged);
    showWait(2);
    QMetaObject::invokeMethod(m_worker, "keyPairInToken", Qt::QueuedConnection, Q_ARG(bool, true));
}

void Renewal::keyPairAssociated()
{
    QMetaObject::invokeMethod(m_worker, "getCertificateHW", Qt::QueuedConnection);
}

void Renewal::invokeWorker(const char* step)
{
    if (!QMetaObject::invokeMethod(m_worker, step, Qt::QueuedConnection)) {
        LOG_ERROR << "The worker has no step " << step;
        finish();
    }
}

void Renewal::buildP10()
{
    TRACE_SCOPE(Category);
    connect(m_worker, &Features::askPassprahse, this, &Renewal::askForPassphraseSW_WIN, Qt::UniqueConnection);
    showWait(5);
    invokeWorker("getCertificateSW_WIN");
}

void Renewal::askForPassphraseSW_WIN(QByteArray p10, QString orderID)
{
    TRACE_SCOPE(Category);
    showWait(1);
    // The new pass phrase is the personalisation pass phrase: no dialog asks for another.
    const QByteArray body = EnrolmentRequestBuilder().buildImportPKCS10(p10, orderID, m_personalisationPassword,
                                                                        QString(), QString(), QString());
    Features::wipe(m_personalisationPassword);
    NetworkManager* client = newClient(body, ImportPKCS10Kind, orderID);
    connect(client, &NetworkManager::certificateReceived, this, &Renewal::PutAllCertificatesInStore);
    client->initialize();
}

void Renewal::PutAllCertificatesInStore()
{
    TRACE_SCOPE(Category);
    showWait(5);
    if (!QMetaObject::invokeMethod(m_worker, "storeCertificates_WIN", Qt::QueuedConnection,
                                   Q_ARG(CertificateChain, m_client->certificateChain()))) {
        LOG_ERROR << "The worker has no step storeCertificates_WIN";
        finish();
    }
}

void Renewal::saveP12File()
{
    noteFileOffer();
}
