#pragma once

#include "crypto/CertificateChain.h"
#include "flows/TokenFlow.h"

class QWaitDialog;

// Stores on a token the attribute certificates that the order log-in fetched from the
// attribute-certificate service. Started by updateTokens(): the user chooses the token and logs in,
// the worker stores the certificates and says how many were new. The certificates are copied at
// construction, so choosing the token never asks the service again.
class SyncronizeAttrCerts : public TokenFlow
{
    Q_OBJECT

public:
    // The wait dialog is not kept.
    SyncronizeAttrCerts(QPKCSManager* manager, Features* worker, QWaitDialog* waitDialog,
                        CertificateChain certificates, QObject* parent);
    ~SyncronizeAttrCerts() override;

protected:
    void tokenChosen() override;
    void loggedIn() override;

private:
    CertificateChain m_certificates;
};
