#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QString>
#include <utility>

#include "tests/enrolment/ClientSignals.h"

namespace KeysteadTest {

// A SOAP client (NetworkManager, ACNetworkManager) that is handed its finished request directly,
// as the network would hand it over, so that the reply handling runs without a server. deliver()
// returns once the client has answered with its one signal (a result of its kind or replyError): a
// large reply is read off the GUI thread, and the events are processed until it has been.
template <typename Client>
class ReplyInjector : public Client
{
public:
    template <typename... Arguments>
    explicit ReplyInjector(Arguments&&... arguments)
        : Client(std::forward<Arguments>(arguments)...), m_signals(this)
    {
    }

    // Returns at once when the client has answered before: a request is answered once.
    void deliver(const QByteArray& body, QNetworkReply::NetworkError code = QNetworkReply::NoError,
                 int httpStatus = 200, const QString& errorText = QString())
    {
        handOver(body, code, httpStatus, errorText);
        awaitAnswer();
    }

    // The same for a request the client sent, as the network hands its reply over: the request's
    // body is wiped and the network's objects go, and the reply is read after that.
    void deliverAfterRequest(const QByteArray& body)
    {
        this->replyArrived(QNetworkReply::NoError, 200, body, QString());
        awaitAnswer();
    }

    // Hands the reply over as the network does, and returns at once.
    void handOver(const QByteArray& body, QNetworkReply::NetworkError code = QNetworkReply::NoError,
                  int httpStatus = 200, const QString& errorText = QString())
    {
        this->processReply(code, httpStatus, body, errorText);
    }

private:
    void awaitAnswer()
    {
        QDeadlineTimer deadline(60000);
        while (m_signals.events.isEmpty() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }

    // What the client said so far.
    ClientSignals m_signals;
};

} // namespace KeysteadTest
