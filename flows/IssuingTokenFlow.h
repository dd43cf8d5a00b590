#pragma once

#include "flows/TokenFlow.h"

#include <QByteArray>
#include <QString>

class NetworkManager;

// A token flow that has the enrolment server issue a certificate for a key pair on the token: the
// worker's new key is associated with the order, the worker's signed request goes to the server and
// the chain that comes back is stored on the token by the worker. Each request goes through a
// client of its own, a child of the flow; any client's error ends the flow with its text.
class IssuingTokenFlow : public TokenFlow
{
    Q_OBJECT

public:
    ~IssuingTokenFlow() override;

public slots:
    void sendModulus(QByteArray modulus, QString reqID, QString passphrase);
    void receivedResultModulus(bool result, QString msg);
    void connCorvaneCert(QByteArray p10, QString reqID, CK_TOKEN_INFO tokenInfo);
    void importCertificates();
    void replyError(QString error);

protected:
    IssuingTokenFlow(QPKCSManager* manager, Features* worker, QString url, QObject* parent);

    // A key pair the server refused for the order goes before the flow's sessions close: nothing
    // would ever use it.
    void release(std::function<void()> then) override;
    void forgetSecrets() override;

    // What follows the server's acceptance of the new key pair.
    virtual void keyPairAssociated() = 0;
    // The latest client's chain.
    CertificateChain issuedChain() const override;

    // The texts of the token's fixed-width fields that the server checks.
    struct TokenTexts
    {
        QString serial;
        QString model;
        QString manufacturer;
    };
    static TokenTexts textsOf(const CK_TOKEN_INFO& info);

    // A client of its own for each request, kept as a child until the flow ends.
    NetworkManager* newClient(const QByteArray& body, int kind, const QString& orderId);

    // The latest client; its certificate chain is the one stored.
    NetworkManager* m_client = nullptr;
    // Sent with the certificate request and forgotten once the request carries it.
    QString m_personalisationPassword;
    QString m_url;

private:
    // The modulus (Base64) of the key pair sent in AssociateKeyPair, until the server answers.
    // Only a refusal from the server removes the pair. A pair it took stays: the server names it
    // for the order from then on, and the next attempt finds it by that name. A pair whose answer
    // never came (a time-out, a closed connection, a reply refused) stays too: the server may have
    // taken it, and the next attempt finds it as the order's own pair either way.
    QByteArray m_associating;
    // The pair the server refused, removed when the flow ends.
    QByteArray m_refusedKeyPair;
    TokenCall m_discarding;
};
