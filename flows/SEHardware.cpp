/*
 * Runs the token self-enrolment: the chosen token's texts are validated by the server, and the
 * token is initialised if it is blank. Once the user is logged in, the worker handles the key pair
 * and the certificate request. The base class sends the requests and stores the chain; this class
 * adds the token checks, the wizard and the certificate password dialog. The management password
 * copied at construction is carried only by the ValidateToken request, and is wiped when the flow
 * forgets its secrets or is destroyed.
 */
#include "flows/SEHardware.h"

#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "token/QPKCSManager.h"
#include "ui/enrolment/CertificatePassword.h"
#include "ui/framework/ModalRunner.h"
#include "ui/token/QInitTokenDialog.h"

#include <utility>

namespace {

constexpr int Category = ModeBasic;

} // namespace

SEHardware::SEHardware(QPKCSManager* manager, Features* worker, QWaitDialog* /*waitDialog*/, QString url,
                       QObject* parent)
    : IssuingTokenFlow(manager, worker, std::move(url), parent), m_managementPassword(worker->getManagementPass())
{
    TRACE_SCOPE(Category);
    // The worker asks for the certificate password and for a token log-in through these signals.
    connect(worker, &Features::requestPassword, this, &SEHardware::requestPasswordCert);
    connect(worker, &Features::dotokenlogin, this, &SEHardware::doTokenLogin);
}

void SEHardware::forgetSecrets()
{
    Features::wipe(m_managementPassword);
    IssuingTokenFlow::forgetSecrets();
}

SEHardware::~SEHardware()
{
    LOG_TRACE << "~SEHardware().";
    Features::wipe(m_managementPassword);
}

void SEHardware::tokenChosen()
{
    sendTokenInfoToCorvane();
}

bool SEHardware::readToken(CK_TOKEN_INFO* info)
{
    // The module call returns its code and the token record together. The fallback is a general
    // error with an empty record, so a fallback reads below as a failed read.
    const auto [rv, read] = callModule<std::pair<quint32, CK_TOKEN_INFO>>(
        [slot = m_slot](QPKCSManager& manager) {
            CK_TOKEN_INFO token{};
            const quint32 result = manager.getTokenInfo(slot, &token);
            return std::make_pair(result, token);
        },
        {CKR_GENERAL_ERROR, CK_TOKEN_INFO{}});
    *info = read;
    // A flow that ended during the module call is not finished a second time.
    if (hasEnded()) {
        return false;
    }
    if (rv != CKR_OK) {
        finishForToken(tr("Unable to contact token."));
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
    showWait(1);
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
    // The wizard opens only when none of the three flags is set. A token whose user PIN is locked
    // skips it and goes straight to log-in.
    if ((info.flags & (CKF_TOKEN_INITIALIZED | CKF_USER_PIN_LOCKED | CKF_SO_PIN_LOCKED)) == 0) {
        m_worker->setType(0);
        QInitTokenDialog wizard(0, m_worker, true, window());
        if (ModalRunner::exec(wizard) != 1) {
            emit showTokensWidget();
            // A cancelled wizard shows the token list and then ends the flow.
            finish();
            return;
        }
        emit updateMainStatus(tr("Token is initialized successfully."));
    }
    // Both paths reach the log-in, whose success calls loggedIn().
    doTokenLogin(0);
}

void SEHardware::loggedIn()
{
    showWait(2);
    // Passes false here, where the renewal passes true.
    QMetaObject::invokeMethod(m_worker, "keyPairInToken", Qt::QueuedConnection, Q_ARG(bool, false));
}

void SEHardware::keyPairAssociated()
{
    TRACE_SCOPE(Category);
    emit updateMainStatus(tr("Connection with Corvane was successfully."));
    // The worker then checks whether the certificate can be fetched; its password request leads to
    // requestPasswordCert().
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
    // The base class sends this password with the certificate request and forgets it once the
    // request carries it.
    m_personalisationPassword = dialog.getPassword();
    QMetaObject::invokeMethod(m_worker, "getCertificateHW", Qt::QueuedConnection);
}
