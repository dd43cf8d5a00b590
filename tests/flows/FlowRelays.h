#pragma once

// What the flow tests and the flow review programs share: the window's relays, box texts and the
// renewal order a visit's worker is handed.

#include <QDialog>
#include <QObject>
#include <QString>
#include <QTextEdit>
#include <functional>

#include "flows/EnrolmentFlow.h"
#include "token/Features.h"

namespace KeysteadTest {

// The relays through which the window shows what a visit's worker says, as the pages connect them:
// the worker's errors as the visit's flow gives them (EnrolmentFlow::workerMessage), once `flow`
// gives the flow.
template <typename Window, typename Worker>
void relayWorker(Worker* worker, Window* window, std::function<const EnrolmentFlow*()> flow = {})
{
    const auto shown = [flow](const QString& text) {
        const EnrolmentFlow* running = flow ? flow() : nullptr;
        return running != nullptr ? running->workerMessage(text) : text;
    };
    QObject::connect(worker, &Worker::messageError, window,
                     [window, shown](QString error) { window->replyError(shown(error)); });
    QObject::connect(worker, &Worker::updateMainStatus, window, &Window::updateMainStatusSlot);
    QObject::connect(
        worker, &Worker::messageDialogQuint32, window,
        [window, shown](QString message, uint code) { window->replyError(shown(message.arg(code, 0, 16))); });
    QObject::connect(worker, &Worker::messageInformation, window, &Window::showInformation);
    QObject::connect(worker, &Worker::closeWaitDialog, window, &Window::closeWaitDialog);
}

// The relays through which a token flow drives the window's wait dialog. The status line is not
// relayed: the token page reads every token, and its sessions would blur the count of the flow's
// own.
template <typename Flow, typename Window>
void relayFlow(Flow* flow, Window* window)
{
    QObject::connect(flow, &Flow::closeThis, window, &Window::closeWaitDialog);
    QObject::connect(flow, &Flow::sig_changeMessageWithoutAppend, window, &Window::setMessageWithoutAppend);
    QObject::connect(flow, &Flow::sig_changeMessage, window, &Window::setMessageAppend);
    QObject::connect(flow, &Flow::sig_startShow, window, &Window::startShow);
    QObject::connect(flow, &Flow::sig_startExec, window, &Window::starExec);
    QObject::connect(flow, &Flow::sig_newWaitDialog, window, &Window::newWaitDialog);
}

// The text of one of the program's message boxes.
inline QString boxText(QDialog& box)
{
    const auto* message = box.findChild<QTextEdit*>(QStringLiteral("message"));
    return message != nullptr ? message->toPlainText() : QString();
}

// The question before a root joins the user's trusted roots, as the tests' records name it: by the
// thumbprint it shows (RootCertificateQuestion::thumbprintText).
inline QString rootQuestionText(const QString& thumbprint)
{
    return QStringLiteral("Add a trusted root certificate? ") + thumbprint;
}

// The order of Maria Exemplo's renewal as the renewal page hands it to the visit's worker after the
// log-in: ready for production, a key of 2048 bits, no key pair named by the server.
inline void handRenewalOrder(Features* worker, const QString& orderId, int renewalKind)
{
    worker->setStatus(2);
    worker->setOrderID(orderId);
    worker->setCN(QStringLiteral("Maria Exemplo"));
    worker->setKeySize(2048);
    worker->setIsRenewal(renewalKind);
    worker->setModulusByCorvane(QByteArray());
}

} // namespace KeysteadTest
