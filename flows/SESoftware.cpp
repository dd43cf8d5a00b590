#include "flows/SESoftware.h"

#include "crypto/CertificateChain.h"
#include "enrolment/EnrolmentRequestBuilder.h"
#include "enrolment/NetworkManager.h"
#include "enrolment/SoapProtocol.h"
#include "foundation/LogMessage.h"
#include "foundation/Logger.h"
#include "foundation/TraceScope.h"
#include "token/Features.h"
#include "ui/enrolment/CertificatePassword.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QWaitDialog.h"


namespace {

constexpr int Category = ModeBasic;

} // namespace

SESoftware::SESoftware(int status, Features* worker, QWaitDialog* waitDialog, QString url, QObject* parent)
    : EnrolmentFlow(worker, parent), m_waitDialog(waitDialog), m_status(status), m_url(std::move(url))
{
    TRACE_SCOPE(Category);
    qRegisterMetaType<CertificateChain>("CertificateChain");
    LOG_INFO << "Start Self-Enrollment in SOFTWARE.";
    // The order's password, which the log-in gave the worker, serves the token flows' requests;
    // this flow sends none with it.
    m_worker->forgetManagementPassword();
    // Queued: the worker lives on its own thread, and its signals arrive in the order it sent them.
    connect(m_worker, &Features::closeThatWindow, this, &SESoftware::closeThisWindow);
    connect(m_worker, &Features::askPassprahse, this, &SESoftware::askForPassphraseSW_WIN);
    connect(m_worker, &Features::sesw_buildP10, this, &SESoftware::buildP10);
    connect(m_worker, &Features::saveOnP12File, this, &SESoftware::saveP12File);
    // The flow's end closes the wait dialog it runs, whoever else hears of the end.
    if (waitDialog != nullptr) {
        connect(this, &SESoftware::closeThis, waitDialog, &QWaitDialog::close);
    }
}

SESoftware::~SESoftware()
{
    // The client is a child and goes after this body: nothing it still says may reach the flow.
    if (m_client != nullptr) {
        disconnect(m_client, nullptr, this, nullptr);
    }
    LOG_TRACE << "~SESoftware().";
}

void SESoftware::setWaitText(const QString& text)
{
    if (m_waitDialog) {
        m_waitDialog->setMessageWithoutAppend(text);
    }
}

void SESoftware::runWait()
{
    // The first run lasts until the flow ends; the later steps happen inside it.
    if (m_waitRunning || !m_waitDialog) {
        return;
    }
    m_waitRunning = true;
    const QPointer<SESoftware> self(this);
    m_waitDialog->startExec();
    if (self) {
        m_waitRunning = false;
    }
}

void SESoftware::verifyStatus()
{
    TRACE_SCOPE(Category);
    setWaitText(tr("Generating key pair..."));
    LOG_DEBUG << "Status is = " << m_status;
    if (m_status != 2) {
        finish(tr("Your request is in an invalid state. If you have any questions please, contact your RA."));
        return;
    }
    QMetaObject::invokeMethod(m_worker, "generateKeyPairSW_WIN", Qt::QueuedConnection);
    runWait();
}

void SESoftware::buildP10()
{
    TRACE_SCOPE(Category);
    setWaitText(tr("Building P10..."));
    QMetaObject::invokeMethod(m_worker, "getCertificateSW_WIN", Qt::QueuedConnection);
    runWait();
}

void SESoftware::askForPassphraseSW_WIN(QByteArray p10, QString orderID)
{
    TRACE_SCOPE(Category);
    setWaitText(tr("Get certificate..."));
    QString password;
    {
        CertificatePassword dialog(window());
        if (ModalRunner::exec(dialog) != 1) {
            finish();
            return;
        }
        password = dialog.getPassword();
    }
    // A software key has no token to describe: the token fields go empty.
    const QByteArray body =
        EnrolmentRequestBuilder().buildImportPKCS10(p10, orderID, password, QString(), QString(), QString());
    // The dialog's field has gone: this copy is the last.
    Features::wipe(password);
    m_client = new NetworkManager(body, ImportPKCS10Kind, orderID, m_url, this);
    connect(m_client, &NetworkManager::certificateReceived, this, &SESoftware::PutAllCertificatesInStore);
    connect(m_client, &NetworkManager::replyError, this, &SESoftware::replyError);
    m_client->initialize();
}

void SESoftware::PutAllCertificatesInStore()
{
    TRACE_SCOPE(Category);
    QMetaObject::invokeMethod(m_worker, "storeCertificates_WIN", Qt::QueuedConnection,
                              Q_ARG(CertificateChain, m_client->certificateChain()));
    runWait();
}

void SESoftware::replyError(QString error)
{
    TRACE_SCOPE(Category);
    finish(error);
}

void SESoftware::closeThisWindow()
{
    TRACE_SCOPE(Category);
    finish();
}

void SESoftware::saveP12File()
{
    TRACE_SCOPE(Category);
    if (!hasEnded()) {
        noteFileOffer();
        return;
    }
    offerFile();
}

CertificateChain SESoftware::issuedChain() const
{
    return m_client != nullptr ? m_client->certificateChain() : CertificateChain();
}
