#include "flows/EnrolmentFlow.h"

#include "crypto/CertificateChain.h"
#include "flows/DigitalIdFileOffer.h"
#include "token/Features.h"
#include "ui/enrolment/RootCertificateQuestion.h"
#include "ui/framework/QMessageDialog.h"

#include <QWidget>

EnrolmentFlow::EnrolmentFlow(Features* worker, QObject* parent) : QObject(parent), m_worker(worker)
{
    connect(worker, &Features::rootCertificateToConfirm, this, &EnrolmentFlow::confirmRootCertificate);
}

QWidget* EnrolmentFlow::window() const
{
    return qobject_cast<QWidget*>(parent());
}

QString EnrolmentFlow::workerMessage(const QString& text) const
{
    return m_ended || m_errorNote.isEmpty() ? text : text + QStringLiteral("\n\n") + m_errorNote;
}

void EnrolmentFlow::finish(const QString& error)
{
    if (error.isEmpty()) {
        // A cancel says no more than the note.
        end(m_errorNote, false);
        return;
    }
    end(m_errorNote.isEmpty() ? error : error + QStringLiteral("\n\n") + m_errorNote, true);
}

void EnrolmentFlow::finishAfterWorker()
{
    end(QString(), false);
}

void EnrolmentFlow::end(const QString& message, bool isError)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    forgetSecrets();
    // The wait dialog goes first, so the message does not stand beside a spinner that waits for
    // nothing.
    emit closeThis();
    if (!message.isEmpty()) {
        isError ? QMessageDialog::showError(message, window(), nullptr)
                : QMessageDialog::showInformation(message, window(), nullptr);
    }
    release([this] { ended(); });
}

void EnrolmentFlow::release(std::function<void()> then)
{
    then();
}

CertificateChain EnrolmentFlow::issuedChain() const
{
    return CertificateChain();
}

void EnrolmentFlow::confirmRootCertificate(const QByteArray& root)
{
    // A flow that has ended has nobody to ask; the worker then stores nothing more.
    if (m_ended) {
        return;
    }
    // The worker outlives the flow, which may go while the user thinks it over.
    Features* worker = m_worker;
    const bool confirmed = RootCertificateQuestion::ask(root, window());
    QMetaObject::invokeMethod(worker, "storeRootCertificate", Qt::QueuedConnection, Q_ARG(bool, confirmed));
}

void EnrolmentFlow::ended()
{
    if (!m_fileOffered) {
        deleteLater();
        return;
    }
    // Once the wait dialog's run has unwound.
    QMetaObject::invokeMethod(this, &EnrolmentFlow::offerFile, Qt::QueuedConnection);
}

void EnrolmentFlow::offerFile()
{
    // Whatever happens in the offer, the flow has ended and goes afterwards.
    struct DeleteAtEnd
    {
        EnrolmentFlow* flow;
        ~DeleteAtEnd() { flow->deleteLater(); }
    } deleteAtEnd{this};
    DigitalIdFileOffer::offer(m_worker, issuedChain(), window());
}
