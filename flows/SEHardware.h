#pragma once

#include "flows/IssuingTokenFlow.h"

#include <QByteArray>
#include <QString>

class QWaitDialog;

// The self-enrolment of a certificate whose key pair lives on a token. Started by updateTokens()
// after the order's data was confirmed and handed to the worker: the user chooses the token, the
// server validates it, the token is initialised or logged in, the worker finds the order's key pair
// or makes one (whose modulus the server then associates with the order), the user types the
// certificate password, the worker builds and signs the request, the server issues the chain and
// the worker stores it. Each request goes through a client of its own; every error, every cancel
// and the worker's end end the flow.
class SEHardware : public IssuingTokenFlow
{
    Q_OBJECT

public:
    // The wait dialog is the window's current one; the flow reaches it only through its signals.
    SEHardware(QPKCSManager* manager, Features* worker, QWaitDialog* waitDialog, QString url, QObject* parent);
    ~SEHardware() override;

public slots:
    void sendTokenInfoToCorvane();
    void requestPasswordCert();
    void isUnitialized(bool result, QString msg);

protected:
    void tokenChosen() override;
    void loggedIn() override;
    void keyPairAssociated() override;
    void forgetSecrets() override;

private:
    // The chosen token's information; false, with the flow ended, when it cannot be read or the
    // module does not recognise the token.
    bool readToken(CK_TOKEN_INFO* info);
    QString m_managementPassword;
};
