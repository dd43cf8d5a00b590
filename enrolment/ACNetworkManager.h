#pragma once

#include "crypto/CertificateChain.h"
#include "enrolment/SoapClientBase.h"

#include <QMap>
#include <QString>

// Sends the attribute-certificate service's one request (a body of ACRequestBuilder) and ends in
// exactly one signal: success(), with the returned attribute certificates in the MY list of the
// chain, or replyError. The service repeats no approval statement; TLS alone vouches for it.
class ACNetworkManager : public SoapClientBase
{
    Q_OBJECT

public:
    ACNetworkManager(const QByteArray& body, int kind, const QString& url, QObject* parent);
    ~ACNetworkManager() override;

    CertificateChain certificateChain() const { return m_certificates; }

    // True when the reply is empty, a SOAP fault or carries a service error code.
    bool hasError() const;
    void extractAttributeCertificates();

signals:
    void success();
    // Declared for the owner's connection; this client never emits it.
    void closeWindow();

protected:
    void fillErrorTable() override;
    void handleServerReply() override;
    bool isServerErrorReport() const override;

private:
    QMap<QString, QString> m_errorTable;
    CertificateChain m_certificates;
};
