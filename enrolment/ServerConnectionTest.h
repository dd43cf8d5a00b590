#pragma once

#include "enrolment/SoapClientBase.h"

#include <QNetworkProxy>
#include <QString>

// Finds out whether the enrolment server can be reached through a proxy, the way the flows reach
// it: the same client, TLS trust, time-out and error texts, but a proxy given by the caller (values
// not saved yet) and an empty request that asks the server for nothing. Any answer of the server,
// even an error report, means the way is open: reached(). Everything that stops the request on its
// way (the proxy refusing or asking for other credentials, no connection, the time-out, a server
// that TLS does not vouch for) ends in replyError with Qt's own text of the failure, which names
// what the proxy answered where the flows' texts only say that the network failed.
class ServerConnectionTest : public SoapClientBase
{
    Q_OBJECT

public:
    ServerConnectionTest(const QString& url, const QNetworkProxy& proxy, QObject* parent);
    ~ServerConnectionTest() override;

    // The enrolment server of the configuration: the one of two-part request IDs
    // ("PREFIXES_CV/10_CERT"), else the first server of a prefix ("PREFIXES_CV/<prefix>_CERT"),
    // else the first attribute-certificate service ("..._ACERT"); "" when none is configured.
    static QString configuredServerUrl();

signals:
    void reached();

protected:
    void fillErrorTable() override {}
    void handleServerReply() override;
    bool isServerErrorReport() const override { return true; }
    QString networkErrorText(QNetworkReply::NetworkError code, const QString& errorText) const override;
};
