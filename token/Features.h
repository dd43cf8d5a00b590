#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>
#include <string>

#include <p11-kit/pkcs11.h>

#include "crypto/CertificateChain.h"
#include "crypto/IssuedChain.h"
#include "crypto/QDigitalID.h"
#include "enrolment/DataRequestMessage.h"

class QCertificate;
class QJavaCardManager;
class QThread;
class QPKCSManager;
namespace certlib {
class PKCS10Request;
}

// The enrolment flows receive the token information with the request they send to the server.
Q_DECLARE_METATYPE(CK_TOKEN_INFO)

// The worker through which the rest of the program changes tokens without blocking the GUI thread.
// It lives on a worker thread of its own. A caller sets the state of the next operation with the
// direct setters from its own thread, then queues the operation by slot name; results come back
// as signals.
//
// Every operation ends with exactly one end signal, emitted after its result signal, whatever
// happened: closeWaitDialog() for the main window's commands, done(int) for the operations a
// dialog waits on, closeThatWindow() for the enrolment steps. A caller waits for that end signal
// before it touches the worker's state again. Debug builds hold callers to that: a setter called,
// or a request run, from another thread while a request runs is refused and logged.
//
// Requests carry values, never pointers into the caller's memory: a slot event can free the
// caller's records while the request waits in the queue.
//
// The owner moves the worker to its thread and, at the end, quits and joins that thread before it
// deletes the worker (FeaturesThread does both).
class Features : public QObject
{
    Q_OBJECT

public:
    // Neither manager is owned; the Java Card manager is null for the enrolment workers.
    Features(QPKCSManager* manager, QJavaCardManager* javaCardManager);
    ~Features() override;

    // Overwrites the text where this object alone holds it, then empties it.
    static void wipe(QString& secret);

    // What the user is told when the token of an enrolment or renewal was taken out before the
    // flow ended: the one message of that end, whatever step noticed it.
    static QString tokenRemovedText();
    // What a transfer of a digital ID that ended with `rv` tells the user, the code at "%1".
    static QString transferFailure(quint32 rv);

    Features(const Features&) = delete;
    Features& operator=(const Features&) = delete;

    // Direct setters (not meta methods), called before an invocation.
    void setSlotID(CK_SLOT_ID slotId);
    void setType(int type);

    // Signs on the set session with the key, from the caller's thread while no step runs: the
    // signature, or empty on failure. Without a session the flow ends with a message.
    std::string sign(CK_OBJECT_HANDLE privateKey, std::string dataToSign, CK_MECHANISM_TYPE mechanismType);

signals:
    void changeMessageDialog(QString message);
    void closeThatWindow();
    void updateMainStatus(QString message);
    void saveOnP12File();
    void closeWaitDialog();
    void tokenInfoPinValues(int minimum, int maximum);
    void tokenLabel(QString label);
    void tokenModel(QString model);
    void dialogAlarmeFrame(bool show);
    void messageErrorPIN(QString message);
    // A wipe the token refused for a wrong PUK that it still takes: the wizard may ask for the PUK
    // again. Sent before the failure's message and done(0), with the PUK warning a wizard opened now
    // would show (empty: none).
    void pukRefused(QString warning);
    void setMessage(QString message);
    // The text holds "(0x%1)"; the receiver puts the code there in hexadecimal.
    void messageDialogQuint32(QString message, uint code);
    void messageDialogString(QString message, QString detail);
    void messageInformation(QString message);
    // A failed import that a dialog waits on, before its done(0). The text holds "(0x%1)"; the
    // dialog shows it with the code and the name of the file it sent, which the main window does
    // not know.
    void importFailed(QString message, uint code);
    void done(int result);
    void emitError(QString error);
    void requestPassword();
    void dotokenlogin(CK_SESSION_HANDLE session);
    void connectCorvane(QByteArray request, QString orderId, CK_TOKEN_INFO tokenInfo);
    // A finished text: any code is already in it.
    void messageError(QString message);
    void sendModulusToCorvane(QByteArray modulus, QString orderId, QString managementPassword);
    void askPassprahse(QByteArray request, QString orderId);
    void sesw_buildP10();
    // The root that ends the chain of the certificate storeCertificates_WIN is storing is not yet
    // one the user trusts: the flow asks the user (as the system asks before a root joins the
    // user's root store) and answers with storeRootCertificate. Hands the worker back.
    void rootCertificateToConfirm(QByteArray root);
    void showDigitalIDs();
    void signal_initializeToken();

public slots:
    // --- state: direct calls from the caller's thread -------------------------------------------
    QString getCN();
    CK_SLOT_ID getSlotID();
    // Reads the token information of the slot into the stored copy and returns it, whatever the
    // module answered.
    CK_TOKEN_INFO getTokenInfo();
    void setTokenInfo(CK_TOKEN_INFO tokenInfo);
    // Resets the state of one operation; the order data, the CA file list and the results of the
    // last initialisation stay.
    void clear();
    QString getManagementPass();
    QString getOrderID();
    void setCACertificateFiles(QStringList caCertsFiles);
    void setCACertificatePath(QString folderPath);
    void setModulusByCorvane(QByteArray mod);
    void setStatus(int status);
    void setOrderID(QString reqID);
    void setSession(CK_SESSION_HANDLE hSession);
    void setManagement_pass(QString pass);
    // Forgets the order's password, from any thread. The requests that send it read it on the
    // worker's thread, so it is wiped there, after whatever request runs or waits in its queue; the
    // caller need not wait for the worker's end signal (a flow that ends on a cancel or an error
    // cannot). A worker whose thread has ended wipes it as it goes. Only the password the worker
    // holds when asked is wiped: one that the next flow gives it meanwhile stays (the setter wipes
    // the one it replaces).
    void forgetManagementPassword();
    void setCN(QString cn);
    void setKeySize(int keySize);
    void setIsRenewal(int value);
    bool isRenewal();
    bool isANormalRenewal();
    void setListDataRequestMessage(QList<DataRequestMessage> drmList);
    void setFolderPath(QString folderPath);

    // --- slot events ----------------------------------------------------------------------------
    // Ends with done(0) the initialisation exchange that waits on this slot (from getValuesToken to
    // initializeToken); events for other slots, and events while nothing waits, are ignored.
    void slotsChanged(CK_ULONG slotID, int status);

    // --- small operations -----------------------------------------------------------------------
    void doTokenLogin();
    void getErrorStatus(uint error);
    void replyError(QString error);

    // --- token initialisation and wipe (FeaturesInitialization.cpp) -----------------------------
    void getValuesToken();
    void setValuesBoxes(QString puk_, QString labelEdit_, QString pin_);
    // Initialises (type 0) or wipes (type 1) the token of the slot with the values of
    // setValuesBoxes, then imports the CA files given to the worker. The PUK and the PIN are
    // forgotten when it ends.
    void initializeToken();
    void initializeTokenError(uint error);

    // --- token objects and digital IDs (FeaturesTokenCommands.cpp) ------------------------------
    void deleteObject(CK_OBJECT_HANDLE hObject);
    void editLabel(CK_OBJECT_HANDLE hObject, QByteArray label);
    // `type` is the object's certificate type (0 certificate, 1 attribute certificate); an
    // encoding of 16 writes DER, any other PEM. The user's file is replaced only by a complete save.
    void saveObject(CK_OBJECT_HANDLE hObject, QString filePath, QVariant type, uint enconding);
    void dumpTokenObjects(QString filePath);
    void recycleToken();
    // The digital ID is named by its certificate's SHA-1 digest and its label, copied from the
    // caller's record. The session is closed afterwards.
    void deleteDigitalID(QByteArray sha1, QString label);
    void exportDigitalID(QDigitalID digitalID, QString path, QString password, QString label);
    // The digital ID of the user's "MY" store with that certificate goes to the token of the
    // session, with the CA certificates of its chain when asked.
    void transferDigitalID(QByteArray sha1, QString label, bool importCACertificates);

    // --- imports (FeaturesImports.cpp) ----------------------------------------------------------
    void importDigitalID(QString digitalIDFilePath, QString label, QString password, bool importCACheckBox);
    // A certificate (DER or PEM, further certificates of the file as its CAs), a PKCS#7 bundle
    // (".p7b") or, when the file holds no certificate, an attribute certificate.
    void importCertificate(QString digitalIDFilePath, bool importCACheckBox);

    // --- enrolment steps on a token (FeaturesEnrolment.cpp) ------------------------------------
    // The token side of enrolment and renewal, run by the flows one step at a time with the order
    // data set before. A step either hands the worker back with the signal on which the flow goes
    // on (requestPassword, sendModulusToCorvane, connectCorvane) or ends the flow: its failure
    // message first, then closeThatWindow(). Certificate chains hold Base64 texts of DER
    // certificates, as the server sent them.
    //
    // Opens a session of the worker's own on the slot (closing the one an earlier run opened) and
    // looks for the key pair with the server's modulus; status 1 and 3 refuse what they forbid.
    // Goes on with requestPassword (getCertificateHW for a renewal); else with the pair an earlier
    // attempt made for the order and no certificate took (its modulus goes out again with
    // sendModulusToCorvane), or with a new key pair.
    void keyPairInToken(bool isRenewal);
    // A new key pair of the order's size, labelled with the common name; its modulus goes out
    // with sendModulusToCorvane.
    void generateKeyPairHW();
    void isPossibleGetCertificateHW();
    // The order's PKCS#10 request for the key pair, signed on the token with SHA-1 and RSA; goes
    // out with connectCorvane. A request that cannot be built ends the flow with the reason.
    void getCertificateHW();
    // Judges the whole answer first: the one certificate of the key pair among the end-user
    // certificates, then the issued certificate and its chain (IssuedChain, ending at a sent root, a
    // root the user trusts or the highest CA sent). Then stores it, binds both keys to it (CKA_ID,
    // CKA_SUBJECT), gives it the CKA_ID its private key then has, and stores the CA certificates of
    // its chain; CA certificates that are no part of it stay out.
    void importEndUserCertificateHW(CertificateChain resp);
    // The chain's CA and root certificates; success when each is stored or already there (an empty
    // chain has nothing left to store).
    void importCACertificatesHW(CertificateChain resp);
    // The attribute certificates of the MY list, on the token of the set session; says how many
    // were new.
    void storeACertificates(CertificateChain resp);

    // --- enrolment steps with a software key (FeaturesSoftwareEnrolment.cpp) --------------------
    // The same steps when the key lives in a key container of the user's software store named
    // after the order (the store layer turns the name into a file name only through a hash).
    //
    // Finds the container's key or makes one of the order's size; goes on with sesw_buildP10
    // unless the order's status 1 says the certificate is not yet available.
    void generateKeyPairSW_WIN();
    // The order's PKCS#10 request for that key, signed in the container with SHA-256 and RSA;
    // goes out Base64-encoded with askPassprahse.
    void getCertificateSW_WIN();
    // Stores the issued certificate that belongs to the container's key in the user's "MY" store,
    // bound to the key, with the CA certificates of its chain in "CA" (the issued certificate and
    // its chain checked as on the token first). A root that ends the chain joins "ROOT" at once
    // when the user trusts it already; otherwise rootCertificateToConfirm asks first and
    // storeRootCertificate ends the step. On success saveOnP12File comes just before the end signal.
    void storeCertificates_WIN(CertificateChain resp);
    // The user's answer about the root of storeCertificates_WIN: added to "ROOT" when confirmed,
    // left out otherwise; the rest of the answer stays stored either way.
    void storeRootCertificate(bool confirmed);

protected:
    // Marks the worker busy with one request for as long as it lives, unless it hands the worker
    // back earlier by emitting a signal on which its caller goes on (an end signal, or the values or
    // continuation the caller waits for). A request that arrives while another one runs on another
    // thread is not admitted (debug builds); it must then do nothing.
    class Request
    {
    public:
        // `endsWizardExchange`: see beginRequest().
        Request(Features& worker, const char* name, bool endsWizardExchange = false);
        ~Request();
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

        explicit operator bool() const { return m_admitted; }

    private:
        Features& m_worker;
        bool m_admitted;
    };

    // Opened first by every request other than the initialisation wizard's: the caller that sends
    // it is not that wizard, so no wizard waits on this worker any more (one that was cancelled
    // never says so).
    Request beginRequest(const char* name);
    // Emits done(result) and forgets any exchange waiting for a slot event: done is the end signal
    // of a dialog's operation and is sent once.
    void finishDialogOperation(int result);
    // Overwrites and empties the PUK and the PIN.
    void forgetCredentials();
    // Imports the CA files after an initialisation, on a session of its own as the new user; the
    // files it did not import go to failedCaFiles with their reason.
    void importCaFiles();
    // Closes the session keyPairInToken opened, if any, and forgets it.
    void closeOwnSession();
    // The end of an enrolment step: the worker's own session closes first, then closeThatWindow().
    void endEnrolmentStep();
    // When the slot's token has gone, says so (tokenRemovedText) and ends the step: true. A step
    // whose token call failed asks this before it reports the call's own error.
    bool endedForRemovedToken();
    // Takes the key pair generateKeyPairHW made off the token again (a step that cannot go on with
    // it); the server never heard of it, and nothing else would ever use it.
    void discardGeneratedKeyPair();

    // Shared by the enrolment steps of both kinds of key (FeaturesEnrolment.cpp).
    // The Base64 texts of a chain's list as DER certificates.
    static QList<QByteArray> decodedCertificates(const QList<QByteArray>& base64Texts);
    struct KeyCertificate
    {
        // 0 when exactly one certificate is the key's; CertificateMismatch when none is (or
        // several are); the reason when no entry could be read at all.
        quint32 rv = 0;
        // More than one distinct certificate is the key's: the answer cannot say which to take.
        bool several = false;
    };
    // The one certificate of the answer's end-user list (DER) for the key with that modulus, in
    // `chosen`. Every entry is looked at before anything is stored.
    static KeyCertificate certificateOfKey(const QList<QByteArray>& endUser, const QByteArray& keyModulus,
                                           QCertificate* chosen);
    static QString severalCertificatesText();
    // Moves the key pair of the certificate importEndUserCertificateHW stored (`stored`, already
    // under SHA-1 of the modulus) to that identifier: first every other certificate on the token
    // with the pair's public key (the demo token's "Demo User" under "01", one of another program's
    // under its own), then both keys (configurationKeyHW). Without this a certificate left under the
    // old identifier finds no key to sign with, to register or to renew. The pairing is whole or
    // undone: when a read or a write fails, every value it changed is written back, and one box says
    // what failed, what could not be put back and whether the new certificate is left without its
    // key. 0 when the certificate, the keys and the pair's certificates share the ID.
    // `keyFound` says whether the new certificate finds its key afterwards, whatever failed: the
    // chain is stored only then.
    quint32 bindKeyPair(const QCertificate& certificate, CK_OBJECT_HANDLE stored, bool* keyFound);
    // One attribute of one object that the pairing changed, with the value it held before.
    struct PairingWrite
    {
        CK_OBJECT_HANDLE object = 0;
        CK_ATTRIBUTE_TYPE type = 0;
        QByteArray before;
    };
    // Gives the attribute the value unless the object holds it already: a token that keeps a key's
    // identifier once made still takes a certificate whose identifier it already has. A write made
    // is added to `made`. 0, or the CK_RV of the read or of the write (then `refused` is set).
    quint32 writeWhereDifferent(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const QByteArray& value,
                                QVector<PairingWrite>* made, bool* refused);
    // Gives both keys of the pair the certificate's identifier and subject where they differ (see
    // writeWhereDifferent); stops at the first failed read or write and returns its CK_RV, else 0.
    quint32 configurationKeyHW(const QByteArray& subjectData, const QByteArray& pkcsID,
                               QVector<PairingWrite>* made, bool* refused);
    // True when the object's attribute reads as the value now.
    bool holds(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type, const QByteArray& value);
    // Logs the public key's identifier and subject as the token holds them.
    void logPublicKeyValues();
    // Writes back what the pairing changed, the last change first; every one is tried. The writes
    // the token refused (a write it reported failed but made counts as made).
    QVector<PairingWrite> undoPairing(const QVector<PairingWrite>& made);
    // The certificates, of those given, that find the pair's private key.
    QVector<CK_OBJECT_HANDLE> certificatesFindingKey(const QVector<CK_OBJECT_HANDLE>& certificates);
    // What the user is told when the pairing failed with `rv` and was undone but for `notUndone`,
    // leaving the new certificate without its key or not, and the certificates of the pair that
    // found the key before without it.
    QString pairingFailureText(quint32 rv, bool withoutKey, const QVector<PairingWrite>& notUndone,
                               const QVector<CK_OBJECT_HANDLE>& leftWithoutKey);
    QString leftWithoutKeyText(CK_OBJECT_HANDLE certificate);
    // How the box names an object of the pairing.
    QString pairingObjectName(CK_OBJECT_HANDLE object);
    // A certificate's label as a box shows it inside a sentence; empty when it has none.
    QString certificateLabel(CK_OBJECT_HANDLE object);
    // The names joined as the language joins the items of a list.
    static QString listText(const QStringList& items);
    // What the user is told when the issued certificate or its chain is refused; empty when chained.
    static QString chainRefusal(const IssuedChain::Result& chain);
    // What the user is told when the search for the chain reached this bound.
    static QString searchBoundText(IssuedChain::Bound bound);
    // The text of a stored certificate's success: `now` when it is valid already, else `later`
    // with the start of its validity.
    QString successText(const QString& now, const QString& later) const;
    // The successful end of storeCertificates_WIN.
    void endStoringCertificates();
    // Puts the order's names and the public key into the request and gives the bytes to sign;
    // false, with the reason told and the step ended, when the order's values cannot be encoded.
    bool requestInformation(certlib::PKCS10Request& pkcs10, const QByteArray& modulus, const QByteArray& exponent,
                            std::string* toSign);
    // Adds the signature and gives the whole DER request; false, with the reason told and the step
    // ended, when it cannot be encoded.
    bool signedRequest(certlib::PKCS10Request& pkcs10, const std::string& algorithmOid,
                       const std::string& signature, QByteArray* der);

    // Fields in the order of the worker's data model.
    QString caCertificatePath;
    QStringList caCertificateFiles;
    int type = 0;
    QPKCSManager* const manager;
    QJavaCardManager* const javaCardManager;
    CK_SLOT_ID slotId = 0;
    CK_TOKEN_INFO tokenInfo{};
    QString puk;
    QString newLabel;
    QString pin;
    QString failedCaFiles;
    quint32 importedCaCount = 0;
    QString cn;
    QByteArray serverModulus;
    QString orderId;
    int status = 0;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE publicKey = 0;
    CK_OBJECT_HANDLE privateKey = 0;
    int keySize = 0;
    int renewalKind = 0;
    QString managementPassword;
    // Counts the passwords the worker was given, so that a wipe asked for one of them leaves a later
    // one alone (forgetManagementPassword). Both under managementPasswordMutex wherever another
    // thread may set or forget the password.
    quint64 managementPasswordNumber = 0;
    QMutex managementPasswordMutex;
    QList<DataRequestMessage> dataRequestMessages;
    QList<QByteArray> softwareKeyParts;
    QString folderPath;
    // The session keyPairInToken opened for the steps that follow; 0 when none is open.
    CK_SESSION_HANDLE ownSession = 0;
    // The root storeCertificates_WIN waits to hear about (DER); empty when it waits for none.
    QByteArray pendingRoot;
    // The start of the certificate the last answer stored when it lies further ahead than clocks
    // drift apart (IssuedChain::Result::validFrom): the success texts name it. Null otherwise.
    QDateTime issuedValidFrom;

private:
    // True when the setter may change the worker's state now; otherwise logs why it may not.
    bool admitsSetter(const char* setter);
    bool enterRequest(const char* name);
    void leaveRequest();
    // The request that runs has handed the worker back to its caller.
    void handBack();

    // The slot of the dialog exchange that a slot event ends; only the worker thread touches it.
    std::optional<CK_SLOT_ID> awaitedSlot;

    // The request that runs and its thread; requests that one calls directly share its entry.
    QMutex runningMutex;
    const char* runningRequest = nullptr;
    QThread* runningThread = nullptr;
    int runningDepth = 0;
};
