// The self-enrolment and renewal pages. Neither is a page with a list: a visit logs in to an order
// on the enrolment server, checks what the order allows and starts the flow that suits it, which
// then runs on through its own dialogs while the window is back on the token page. Each visit has
// a worker on a thread of its own; the thread is joined when the visit ends (at once when no flow
// starts, else when the flow is gone) and, for the visits still running, before the window goes.

#include "ui/MainWindow.h"

#include "ui_MainWindow.h"

#include <algorithm>

#include "enrolment/OrderDataFields.h"
#include "enrolment/PersonalData.h"
#include "enrolment/SoapClientBase.h"
#include "flows/Renewal.h"
#include "flows/SEHardware.h"
#include "flows/SESoftware.h"
#include "flows/SyncronizeAttrCerts.h"
#include "foundation/LoggedText.h"
#include "foundation/LogMessage.h"
#include "foundation/TraceScope.h"
#include "token/RenewalFeatures.h"
#include "token/SelfEnrollFeatures.h"
#include "ui/EnrolmentVisit.h"
#include "ui/enrolment/SelfEnrollment.h"
#include "ui/enrolment/ShowPersonalDataDialog.h"
#include "ui/framework/ModalRunner.h"
#include "ui/framework/QMessageDialog.h"
#include "ui/framework/QWaitDialog.h"

namespace {

constexpr int Category = ModeBasic;

// Production states of an order as the server reports them.
constexpr int NotYetAvailable = 0;
constexpr int WithKeyPair = 1;
constexpr int Approved = 2;
constexpr int KeyPairExpected = 3;
constexpr int Revoked = 4;

// What steers the pages in the order data the server returned.
struct Order
{
    explicit Order(const PersonalData& data)
        : id(data.getOrderId()),
          commonName(data.valueOf(OrderDataFields::CommonName)),
          keyPairId(data.valueOf(OrderDataFields::KeyPairId).toLatin1()),
          status(data.valueOf(OrderDataFields::ProductionStatus).toInt()),
          keyStore(data.valueOf(OrderDataFields::KeyStore)),
          keySize(data.valueOf(OrderDataFields::KeySize).toInt()),
          isRenewal(data.valueOf(OrderDataFields::IsRenewal).toInt()),
          certType(data.valueOf(OrderDataFields::CertType)),
          email(data.valueOf(OrderDataFields::Email)),
          fields(data.getFields())
    {
    }

    // What steers the page, with the holder's name and e-mail by size and digest only, as the
    // transport logs what the server sends.
    void log() const
    {
        LOG_DEBUG << "OrderID = " << id << " with CN = " << LoggedText::digest(commonName.toUtf8());
        LOG_DEBUG << "Status = " << status;
        LOG_DEBUG << "Store = " << LoggedText::code(keyStore);
        LOG_DEBUG << "Type = " << LoggedText::code(certType);
        LOG_DEBUG << "Email = " << LoggedText::digest(email.toUtf8());
        LOG_DEBUG << "Size key = " << keySize;
        LOG_DEBUG << "Is Renewal = " << isRenewal;
    }

    bool onToken() const { return keyStore == OrderDataFields::HardwareKeyStore; }
    bool inStore() const { return keyStore == OrderDataFields::SoftwareKeyStore; }
    // The server has the order's key pair on a token already; such an order cannot go on.
    bool keyPairAlreadyOnToken() const { return onToken() && status == WithKeyPair && !keyPairId.isEmpty(); }

    QString id;
    QString commonName;
    QByteArray keyPairId;
    int status;
    QString keyStore;
    int keySize;
    int isRenewal;
    QString certType;
    QString email;
    QList<DataRequestMessage> fields;
};

} // namespace

EnrolmentVisit* MainWindow::startVisit(std::unique_ptr<Features> worker)
{
    m_visits.push_back(std::make_unique<EnrolmentVisit>(std::move(worker), this));
    EnrolmentVisit* visit = m_visits.back().get();
    relayWorker(visit->worker());
    // Queued: the visit says so from inside its own calls.
    connect(visit, &EnrolmentVisit::ended, this, &MainWindow::pruneVisits, Qt::QueuedConnection);
    return visit;
}

void MainWindow::pruneVisits()
{
    m_visits.erase(std::remove_if(m_visits.begin(), m_visits.end(),
                                  [](const std::unique_ptr<EnrolmentVisit>& visit) { return !visit->running(); }),
                   m_visits.end());
}

void MainWindow::relayFlow(TokenFlow* flow, bool tokenPage)
{
    connect(flow, &TokenFlow::closeThis, this, &MainWindow::closeWaitDialog);
    connect(flow, &TokenFlow::sig_startShow, this, &MainWindow::startShow);
    connect(flow, &TokenFlow::sig_changeMessage, this, &MainWindow::setMessageAppend);
    connect(flow, &TokenFlow::sig_changeMessageWithoutAppend, this, &MainWindow::setMessageWithoutAppend);
    connect(flow, &TokenFlow::sig_newWaitDialog, this, &MainWindow::newWaitDialog);
    if (tokenPage) {
        connect(flow, &TokenFlow::showTokensWidget, this, &MainWindow::showTokens);
        connect(flow, &TokenFlow::sig_startExec, this, &MainWindow::starExec);
    }
}

void MainWindow::relayFlow(SESoftware* flow)
{
    connect(flow, &SESoftware::messageError, this, &MainWindow::replyError);
    connect(flow, &SESoftware::closeThis, this, &MainWindow::closeWaitDialog);
}

void MainWindow::returnToTokens()
{
    m_ui->tokensRadioButton->setChecked(true);
    on_tokensRadioButton_clicked();
}

bool MainWindow::runVisit(std::unique_ptr<Features> worker, StartFlow start, const char* exitText)
{
    EnrolmentVisit* visit = startVisit(std::move(worker));
    QObject* flow = nullptr;
    {
        SelfEnrollment login(visit->worker(), this);
        if (ModalRunner::exec(login) == 1) {
            flow = (this->*start)(visit, login);
        } else {
            LOG_DEBUG << exitText;
        }
    }
    if (flow == nullptr) {
        visit->end();
    }
    return flow != nullptr;
}

void MainWindow::on_selfEnrollRadioButton_clicked()
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Open menu 'Corvane Self-Enrollment'";
    m_ui->currentMenuLabel->setText(tr("Self-Enrollment"));
    runVisit(std::make_unique<SelfEnrollFeatures>(pkcsManager()), &MainWindow::startEnrolment,
             "Exit menu 'Corvane Self-Enrollment'.");
    returnToTokens();
}

QObject* MainWindow::startEnrolment(EnrolmentVisit* visit, SelfEnrollment& login)
{
    TRACE_SCOPE(Category);
    Features* worker = visit->worker();
    // The requests that needed the order's password have been answered; the worker keeps its own
    // copy for the token flows' requests.
    login.wipePassword();
    const QString url = login.getPrefixValue();
    if (login.getOperationMode() == SelfEnrollment::SynchroniseAttributeCertificates) {
        setCurrentWaitDialog(QWaitDialog::create(tr("Syncronize with Corvane..."), this, 1.0));
        auto* flow = new SyncronizeAttrCerts(pkcsManager(), worker, currentWaitDialog(),
                                             login.getAttributeCertificates(), this);
        visit->follow(flow);
        relayFlow(flow, true);
        flow->updateTokens();
        return flow;
    }

    PersonalData data = login.getRequestData();
    const Order order(data);
    worker->setIsRenewal(order.isRenewal);
    order.log();
    if (worker->isRenewal()) {
        QMessageDialog::showError(
            tr("The request ID is for a renewal process. If you want to renew your certificate, please press the R "
               "button on the main screen of Tarnwick. If you have any questions, please contact your RA."),
            this, nullptr);
        return nullptr;
    }
    // The server took the request ID (it answers an unknown one with its error code), but its
    // answer holds no order: that is no answer the page can go on with, whatever ID was typed.
    if (order.fields.isEmpty()) {
        LOG_WARN << "The answer holds no personal data.";
        QMessageDialog::showError(SoapClientBase::unrecognisedReplyText(), this, nullptr);
        return nullptr;
    }
    {
        ShowPersonalDataDialog confirmation(&data, false, this);
        if (ModalRunner::exec(confirmation) != 1) {
            LOG_DEBUG << "User not confirm data.";
            return nullptr;
        }
    }
    worker->setStatus(order.status);
    worker->setOrderID(order.id);
    worker->setCN(order.commonName);
    worker->setKeySize(order.keySize);
    worker->setListDataRequestMessage(order.fields);
    worker->setModulusByCorvane(order.keyPairId);

    if (order.status == NotYetAvailable) {
        QMessageDialog::showError(tr("Your request is not yet available to continue the process. If you have any "
                                     "questions please, contact your RA."),
                                  this, nullptr);
        return nullptr;
    }
    if (order.status == Revoked) {
        QMessageDialog::showError(
            tr("The order is revoked or rejected. If you have any questions please, contact your RA."), this, nullptr);
        return nullptr;
    }
    if (order.keyPairAlreadyOnToken()) {
        QMessageDialog::showError(tr("Your request is in a state that does not allow the process to continue. If "
                                     "you have any questions please, contact your RA."),
                                  this, nullptr);
        showTokens();
        return nullptr;
    }
    if (order.onToken()) {
        setCurrentWaitDialog(QWaitDialog::create(tr("Connection with Corvane..."), this, 1.0));
        auto* flow = new SEHardware(pkcsManager(), worker, currentWaitDialog(), url, this);
        visit->follow(flow);
        relayFlow(flow, true);
        flow->updateTokens();
        showTokens();
        return flow;
    }
    if (order.inStore() && order.status != Approved) {
        QMessageDialog::showError(
            tr("Your request is in an invalid state. If you have any questions please, contact your RA."), this,
            nullptr);
        showTokens();
        return nullptr;
    }
    if (order.inStore()) {
        // The flow gives the wait its own text as it goes.
        setCurrentWaitDialog(QWaitDialog::create(QString(), this, 1.0));
        auto* flow = new SESoftware(order.status, worker, currentWaitDialog(), url, this);
        visit->follow(flow);
        relayFlow(flow);
        flow->verifyStatus();
        showTokens();
        return flow;
    }
    // The renewal page's answer to such an order: left without one, the user would not know why
    // nothing happened.
    LOG_WARN << "The order names the key store " << LoggedText::code(order.keyStore) << ", which no enrolment serves.";
    QMessageDialog::showError(
        tr("Your request is in an invalid state. If you have any questions please, contact your RA."), this, nullptr);
    showTokens();
    return nullptr;
}

void MainWindow::on_renewalRadioButton_clicked()
{
    TRACE_SCOPE(Category);
    LOG_INFO << "Open menu 'Renewal Certificate'";
    m_ui->renewalRadioButton->setChecked(true);
    // The renewal flow takes this wait over; it is not shown yet.
    setCurrentWaitDialog(QWaitDialog::create(tr("Connection with Corvane..."), this, 1.0));
    const QPointer<QWaitDialog> wait = currentWaitDialog();
    if (!runVisit(std::make_unique<RenewalFeatures>(pkcsManager()), &MainWindow::startRenewal,
                  "Exit menu 'Renewals'.") &&
        wait) {
        // No flow took the wait over: it would stay hidden over the window until the window goes.
        wait->close();
    }
    returnToTokens();
}

QObject* MainWindow::startRenewal(EnrolmentVisit* visit, SelfEnrollment& login)
{
    TRACE_SCOPE(Category);
    const QString url = login.getPrefixValue();
    if (login.getOperationMode() == SelfEnrollment::SynchroniseAttributeCertificates) {
        QMessageDialog::showError(tr("An error occured, please check your request ID. If you have any questions "
                                     "please, contact your RA."),
                                  this, nullptr);
        return nullptr;
    }
    const Order order(login.getRequestData());
    order.log();
    Features* worker = visit->worker();
    worker->setStatus(order.status);
    worker->setOrderID(order.id);
    worker->setCN(order.commonName);
    worker->setKeySize(order.keySize);
    worker->setIsRenewal(order.isRenewal);
    worker->setModulusByCorvane(order.keyPairId);

    QString refusal;
    if (!worker->isRenewal()) {
        refusal = tr("The request ID is not for a renewal process. If you want to issue a new certificate, please "
                     "press the X button on the main screen of Tarnwick. If you have any questions, please contact "
                     "your RA.");
    } else if (order.status == NotYetAvailable || order.status == KeyPairExpected) {
        refusal = tr("Your request is not yet available to continue the process. If you have any questions please, "
                     "contact your RA.");
    } else if (order.status == Revoked) {
        refusal = tr("The order is revoked or rejected. If you have any questions please, contact your RA.");
    } else if (order.keyPairAlreadyOnToken()) {
        refusal = tr("Your request is in a state that does not allow the process to continue. If you have any "
                     "questions please, contact your RA.");
    } else if (!order.onToken() && !(order.inStore() && order.status == Approved)) {
        if (!order.inStore()) {
            LOG_WARN << "The order names the key store " << LoggedText::code(order.keyStore)
                     << ", which no renewal serves.";
        }
        refusal = tr("Your request is in an invalid state. If you have any questions please, contact your RA.");
    }
    if (!refusal.isEmpty()) {
        QMessageDialog::showError(refusal, this, nullptr);
        return nullptr;
    }

    QPointer<Renewal> flow = new Renewal(pkcsManager(), worker, this);
    visit->follow(flow);
    relayFlow(flow, false);
    // The request password goes to the flow only; it is never logged.
    flow->setPassword(login.takePassword());
    flow->setEmail(order.email);
    flow->setCertType(order.certType);
    flow->setKeystore(order.keyStore);
    flow->setUrl(url);
    if (order.onToken()) {
        if (!flow->selectToken()) {
            // Never started, the flow has no end of its own to delete it.
            flow->deleteLater();
            return nullptr;
        }
        flow->ShowDigitalIdsA3();
        return flow;
    }
    if (getNumberOfDigitalIDs() < 1) {
        QMessageDialog::showError(tr("You don't have any Digital ID installed on computer. If you have any "
                                     "questions please, contact your RA."),
                                  this, nullptr);
        flow->deleteLater();
        return nullptr;
    }
    flow->ShowDigitalIdsA1();
    return flow;
}
