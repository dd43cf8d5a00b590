#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

namespace KeysteadTest {

// A SOAP client (NetworkManager, ACNetworkManager) that is handed its finished request directly,
// as the network would hand it over, so that the reply handling runs without a server.
template <typename Client>
class ReplyInjector : public Client
{
public:
    using Client::Client;

    void deliver(const QByteArray& body, QNetworkReply::NetworkError code = QNetworkReply::NoError,
                 int httpStatus = 200, const QString& errorText = QString())
    {
        this->processReply(code, httpStatus, body, errorText);
    }
};

} // namespace KeysteadTest
