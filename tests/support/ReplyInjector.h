#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QString>

namespace KeysteadTest {

// A SOAP client (NetworkManager, ACNetworkManager) that is handed its finished request directly,
// as the network would hand it over, so that the reply handling runs without a server. deliver()
// returns once the client has handled the reply: a large one is read off the GUI thread, and the
// events are processed until it has been.
template <typename Client>
class ReplyInjector : public Client
{
public:
    using Client::Client;

    void deliver(const QByteArray& body, QNetworkReply::NetworkError code = QNetworkReply::NoError,
                 int httpStatus = 200, const QString& errorText = QString())
    {
        handOver(body, code, httpStatus, errorText);
        QDeadlineTimer deadline(60000);
        while (!this->isReplyHandled() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }

    // Hands the reply over as the network does, and returns at once.
    void handOver(const QByteArray& body, QNetworkReply::NetworkError code = QNetworkReply::NoError,
                  int httpStatus = 200, const QString& errorText = QString())
    {
        this->processReply(code, httpStatus, body, errorText);
    }
};

} // namespace KeysteadTest
