#pragma once

#include "crypto/cms/RenewalTerm.h"
#include "flows/IssuingTokenFlow.h"

#include <QByteArray>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <functional>
#include <memory>

class NetworkManager;
class QSystemCertificate;
class TokenCall;

// The renewal of a certificate whose order the server marks as a renewal. The window sets the
// order's values, then starts with selectToken() and ShowDigitalIdsA3() for a key store
// "HW_KEYSTORE", or with ShowDigitalIdsA1() for the user's store: the user chooses the digital ID
// to renew, gives an amendment's new e-mail address and the order's new pass phrase, which the
// server takes with the request password; the server then sends the renewal term, which the user
// confirms and signs with the chosen digital ID. Once the server has validated the signature, a new
// key pair is made (after a question in an amendment renewal), the server issues the new
// certificate and the worker stores it.
//
// The request password is sent once, to set the new pass phrase; every later request carries the
// new pass phrase. Both are forgotten as soon as no request needs them. A cancelled chooser or
// dialog ends the flow.
class Renewal : public IssuingTokenFlow
{
    Q_OBJECT

public:
    Renewal(QPKCSManager* manager, Features* worker, QObject* parent);
    ~Renewal() override;

    void setPassword(const QString& password);
    void setEmail(const QString& email);
    void setCertType(const QString& certType);
    void setKeystore(const QString& keystore);
    void setUrl(const QString& url);

    // The token whose digital ID is renewed, with a session on it for the worker; false when the
    // user chose none (nothing else happens then).
    bool selectToken();
    // The digital ID to renew: on the chosen token, or in the user's store.
    void ShowDigitalIdsA3();
    void ShowDigitalIdsA1();

public slots:
    void CV_processDigest();
    void getDataToSign(QString dataToSign);
    void completeReply();
    void CV_validateTerm();
    void resultValidateTerm(bool result, QString msg);
    void networkDestroyed();
    // Any event of the signing token's slot counts as that token taken out.
    void slotsChanged(CK_ULONG slotID, int status);
    void generateKeyPair();
    void buildP10();
    void askForPassphraseSW_WIN(QByteArray p10, QString orderID);
    void PutAllCertificatesInStore();
    // The worker's offer to save the digital ID it stored as a file: made once the flow has ended.
    void saveP12File();

protected:
    void tokenChosen() override;
    void loggedIn() override;
    void keyPairAssociated() override;
    void forgetSecrets() override;

private:
    bool onToken() const;
    void defineEmail();
    void definePassphrase();
    void CV_definePasswordAndEmail();
    void sign_A1();
    void sign_A3();
    // Signs off the GUI thread, then sends the signed term.
    void signTerm(std::function<RenewalTerm::Result()> sign);
    void termSigned(const RenewalTerm::Result& result);
    // The user is logged in on a session of the flow's own on the token.
    bool tokenLogin();
    // Starts a worker step by name; ends the flow should the worker lack it.
    void invokeWorker(const char* step);

    QString m_password;
    QString m_email;
    QString m_certType;
    QString m_keystore;
    // The token's digital ID (a certificate handle) or the store's.
    CK_OBJECT_HANDLE m_certificate = 0;
    QSharedPointer<QSystemCertificate> m_storeId;
    QString m_dataToSign;
    QByteArray m_signedTerm;
    bool m_tokenRemoved = false;
    QPointer<NetworkManager> m_termClient;
    std::unique_ptr<TokenCall> m_signing;
};
