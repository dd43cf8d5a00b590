#pragma once

#include "common/OpenSslPtr.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVector>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class QSslSocket;

namespace KeysteadTest {

// How the fake enrolment server issues a certificate: for the request's key or another, by which CA
// (the name of its files in the PKI folder), when its validity starts and ends (seconds from now),
// and as an end-user or a CA certificate.
struct Issuance
{
    bool forRequestKey = true;
    QString issuer = QStringLiteral("keystead-test-ca");
    long startsIn = -60;
    long endsIn = 365L * 24 * 3600;
    bool authority = false;
    // With an authority key identifier that names the issuing CA's key.
    bool namesIssuerKey = false;
    // When valid, the start and the end of the validity as they are, in place of startsIn and
    // endsIn.
    QDateTime startsAt;
    QDateTime endsAt;
};

// A loopback HTTPS server that speaks like the enrolment server and the attribute-certificate
// service: SOAP 1.1 over HTTP POST on 127.0.0.1, the action named in the body, the approval
// statement in every enrolment reply. It knows one order (request ID, password, personal data,
// attribute certificates), answers each request from a table of scenarios and records every
// request it receives. It runs in the thread that made it; tests wait with QSignalSpy or
// waitUntil. tests/support also builds it as a program of its own (keystead_fake_enrolment_server).
class FakeEnrolmentServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers; // as received, in order
        QByteArray body;
        // "GetRequestData" ... "ValidateSignatureTerm", or "ObterCertsAttr"; "" when neither.
        QString action;

        // The value of the first header of that name (ignoring case); "" when there is none.
        QByteArray header(const QByteArray& name) const;
        // The text of the first element of that name in the body; "" when there is none.
        QString field(const QString& element) const;
        // The same, Base64-decoded and read as UTF-8.
        QString decodedField(const QString& element) const;
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers; // besides Content-Type and Content-Length
        bool gzip = false;   // body sent compressed, with "Content-Encoding: gzip"
        int delayMs = 0;     // time before the answer goes out
        bool silent = false; // read the request, never answer, keep the connection open
        bool close = false;  // close the connection without answering
        bool reset = false;  // the same, with a TCP reset instead of an orderly close
        int trickleMs = 0;   // the answer goes out one byte at a time, one every trickleMs
        // Without a Content-Length: the body ends where the server closes the connection.
        bool withoutLength = false;
        // Sent in chunks of this many bytes (Transfer-Encoding: chunked), without a Content-Length.
        int chunkBytes = 0;
        QByteArray reason; // the reason phrase of the status line; the usual one when empty
    };

    // One entry of the scenario table: the answer to one request. The server is passed so that an
    // entry can use the order and the reply builders.
    using Scenario = std::function<Reply(FakeEnrolmentServer& server, const Request& request)>;

    // The names of the built-in scenarios.
    static const QString Good;            // the order's answers; a wrong ID or password as below
    static const QString UnknownId;       // the service's "not found" code
    static const QString BadPassword;     // the service's wrong-password code
    static const QString ServerErrorCode; // an error code of the service, statement included
    static const QString Fault500;        // a SOAP fault ("Maintenance") with HTTP status 500
    static const QString NotFound404;
    static const QString Unavailable503;
    static const QString ProxyAuth407;
    static const QString EmptyBody; // HTTP 200 without a body
    static const QString GzipBody;  // the good answer, compressed
    static const QString Silence;   // no answer at all
    static const QString Closed;    // the connection closed without an answer
    static const QString Reset;     // the connection reset without an answer
    // ImportPKCS10 answers that a broken or hostile server gives (the other actions as Good):
    static const QString NoEndUser;           // the chain's CA certificate, no end-user certificate
    static const QString ForeignCaChain;      // the issued certificate with a CA that did not issue it
    static const QString ExtraCa;             // the issued chain and a CA that has nothing to do with it
    static const QString OtherKeyCertificate; // a certificate for a key the request does not hold
    static const QString BulkyCaField;        // the issued chain and a CA field of 1 MiB that is no certificate
    static const QString TwoForTheKey;        // two certificates for the request's key, and the root
    static const QString AlsoOtherKey;        // the certificate, one for another key, and the root
    static const QString ForeignLeafOwnRoot;  // a certificate the foreign CA issued, with the test CA's root
    static const QString ForeignChain;        // a certificate the foreign CA issued, with the foreign CA
    static const QString ExpiredCertificate;  // a certificate whose validity ended yesterday, and the root
    static const QString AuthorityCertificate; // a CA certificate (CA:TRUE) for the request's key, and the root
    static const QString ExpiredRootOnly;      // the issued certificate with an expired copy of its root only
    // ImportPKCS10 answers that an honest server gives (the other actions as Good):
    static const QString IntermediateOnly;  // a certificate the intermediate CA issued, with that CA only
    static const QString IntermediateChain; // the same with the intermediate CA and the root
    static const QString NoCaEntries;       // the certificate alone
    static const QString StartsAhead;       // the issued chain, the certificate valid from 5 minutes ahead
    static const QString StartsLater;       // the issued chain, the certificate valid from 3 days ahead
    // The issued chain and beside it: an expired copy of its root, an expired cross-certificate of
    // its root by the foreign CA, the foreign CA as a second root, the server's own TLS certificate.
    static const QString ExpiredRootCopy;
    static const QString ExpiredCrossCertificate;
    static const QString SecondRoot;
    static const QString UnrelatedCertificate;
    // The intermediate CA and the same expired cross-certificate, without the root: taken only by a
    // user who trusts the root, which stands in for its expired cross-certificate.
    static const QString IntermediateAndExpiredCross;
    // CA certificates that are no part of the chain: the root without the intermediate CA that
    // issued the certificate (ForeignCaChain and ForeignLeafOwnRoot send another CA's root).
    static const QString RootWithoutIntermediate;
    // The certificate the intermediate CA issued backdated by an hour, with a copy of that CA made
    // ten minutes ahead of the clock, and the root.
    static const QString CaAheadOfTheClock;
    // The certificate the intermediate CA issued, the intermediate, a cross-certificate of the root
    // by the foreign CA (a bridge, ending after the root) and the foreign CA's root.
    static const QString BridgeToForeignRoot;
    // Refused: the certificate the intermediate CA issued with a copy of that CA made two days
    // ahead and the root; a certificate whose validity starts after it ends, and one that starts on
    // 9999-01-01 at noon UTC, each with the root.
    static const QString CaStartsLater;
    static const QString NeverValidCertificate;
    static const QString StartsIn9999;
    // Refused: 1,100 namesakes of the intermediate CA (costlyNamesakes()) before the chain of a
    // certificate it issued, an expired copy of the intermediate and the root.
    static const QString NamesakesBeforeExpiredChain;
    // Answers of other actions:
    static const QString TakenUnanswered; // the Good answer's effect (an association taken), the reply lost
    static const QString UnnamedKeyPair;  // GetRequestData as Good, but naming no key pair for the order
    // Answers to every action:
    static const QString OversizedBody;     // 5 MiB, more than any real answer
    static const QString OversizedGzipBody; // the same, compressed to a few KiB
    static const QString OversizedFault;    // a SOAP fault whose texts are 1 MiB each
    static const QString TrickleBody;       // the good answer, one byte every 100 ms
    static const QString UnsizedBody;       // the good answer without a Content-Length, ending with the connection
    static const QString DeepNesting;       // the statement and 200,000 plain elements nested in one another
    static const QString Redirect302;       // "302 Found" to another address, with a short page
    static const QString FaultWithOverride; // a fault whose text has a right-to-left override and 100,000 letters
    static const QString LongReasonPhrase;  // 503 with a reason phrase of 2,000 characters
    // Answers that end with the connection before they are whole (the other actions as Good):
    static const QString CutPersonalData;     // GetRequestData, after the first field of the order
    static const QString CutInCertificate;    // ImportPKCS10, in the middle of the issued certificate
    static const QString CutAfterCertificate; // ImportPKCS10, right after the issued certificate
    // ImportPKCS10: the issued chain among 5,000 empty entries, half the nodes a reply may hold
    static const QString ManyEmptyEntries;

    struct Order
    {
        QString requestId = QStringLiteral("10-1234-5678");
        QString password = QStringLiteral("order-pw");
        // Checked in ImportPKCS10 when not empty.
        QString personalisationPassword;
        // The groups of the GetRequestData answer ("<certificate>...</certificate>..."), as sent.
        QByteArray personalData;
        // DER attribute certificates of the ObterCertsAttr answer.
        QList<QByteArray> attributeCertificates;
        // The key pair associated with the order (the Base64 modulus of the last AssociateKeyPair
        // the Good answer accepted): from then on GetRequestData names it as "ncaKeyPairId".
        QByteArray keyPairId;
        // The password as the state of the orders keeps it (OrderStateFile::digest) once it changed
        // in a run that kept that state; a password is checked against it while `password` is
        // empty, which it is after a restart until the password was given once.
        QByteArray passwordDigest;
        // A renewal of a certificate this server issued: ValidateSignatureTerm takes only a term
        // whose signature verifies with a certificate of the issuing CA.
        bool renewsAnIssuedCertificate = false;
    };

    // An order of the demonstration, with the section of the main window that takes it.
    struct DemoOrder
    {
        Order order;
        QString section;
        QString what;
    };

    struct Identity
    {
        QString certificate; // PEM file
        QString key;         // PEM file, an EC or RSA key
    };

    explicit FakeEnrolmentServer(QObject* parent = nullptr);

    // The test PKI's files, made at build time: the server of the test CA (which the clients trust
    // in the tests) and one of a foreign CA (which they do not).
    static Identity testCaServer();
    static Identity foreignCaServer();
    static QString testPkiFile(const QString& name);

    // Another folder of the same files (made by make-test-pki.sh) for the CA that issues the
    // certificates; the build's test PKI until told otherwise.
    void setPkiFolder(const QString& folder) { m_pkiFolder = folder; }
    QString pkiFile(const QString& name) const;

    // Listens on 127.0.0.1 (port 0: a free one). False when the identity cannot be read or the port
    // is taken.
    bool start(const Identity& identity = testCaServer(), quint16 port = 0);
    // https://localhost:<port><path>: the certificate names localhost and 127.0.0.1.
    QString url(const QString& path = QStringLiteral("/enrol")) const;

    // The scenario table, which tests may extend.
    void addScenario(const QString& name, const Scenario& scenario);
    QStringList scenarioNames() const { return m_scenarios.keys(); }
    // Answers every action (or one action) from the named scenario; Good until told otherwise.
    void useScenario(const QString& name);
    void useScenario(const QString& action, const QString& name);

    Order& order() { return m_order; }
    const Order& order() const { return m_order; }
    // Further orders beside order(), each answered under its own request ID.
    void addOrder(const Order& order) { m_moreOrders.append(order); }
    // The orders the demo's server holds: an enrolment onto a token, the renewal of the certificate
    // it issues, and an enrolment into the user's software store. The first is the usual order().
    static QList<DemoOrder> demoOrders();
    // Holds the demo's orders in place of the usual one.
    void holdDemoOrders();
    // Keeps what changes in the orders held now (their passwords, the key pairs associated with
    // them) in this file across runs (OrderStateFile): what it holds is taken now, and it is
    // written whole at each change. A file that cannot be read is moved aside to "<path>.damaged",
    // the orders stay as they are, and the text says so; "" when all went well.
    QString keepStateIn(const QString& path);
    // The order with this request ID; nullptr when the server holds none.
    const Order* findOrder(const QString& requestId) const;
    const QList<Request>& requests() const { return m_requests; }
    // Whether every connection the server took has closed, by either side. A client that went has
    // closed its own: what it sent has all arrived.
    bool connectionsClosed() const;

    // Enrolment answers: the statement and the payload inside a SOAP envelope.
    static QByteArray enrolmentReply(const QByteArray& payload);
    // The service's error code and its text as each action reports them (AssociateKeyPair and
    // ValidateSignatureTerm with an "error" element as well, whose text ends in the code).
    static QByteArray enrolmentErrorReply(const QString& action, const QString& code,
                                          const QString& text = QStringLiteral("Refused"));
    static QByteArray faultReply(const QString& faultString);
    static QByteArray attributeServiceReply(const QByteArray& payload);
    // An order with the usual fields of each group, as the tests of the flows expect them.
    static QByteArray defaultPersonalData();

    // What the Good scenario answers.
    Reply goodReply(const Request& request);
    // The certificate (DER) issued for the PKCS#10 request as told; empty when the request does not
    // verify.
    QByteArray issue(const QByteArray& requestBase64, const Issuance& how = Issuance()) const;
    // A CA certificate (DER) for the name and key of the CA `subjectCa`, issued by the CA `issuerCa`
    // (both the names of their files in the PKI folder) and valid from `startsIn` to `endsIn`
    // seconds from now: with one CA twice a copy of its root with other dates, with two CAs a
    // cross-certificate. With `commonName` the name is "O=keystead tests, CN=<commonName>" instead
    // (a root's copy then names itself its issuer too). Empty when a file cannot be read.
    QByteArray authorityCertificate(const QString& subjectCa, const QString& issuerCa, long startsIn, long endsIn,
                                    const QString& commonName = QString()) const;
    // `count` CA certificates (DER) that carry the name of the CA `ca` but a key of their own (one RSA
    // key for all, each certificate signed by it with a serial of its own, without a key identifier):
    // each passes for an issuer of what `ca` issued until its signature is checked.
    QList<QByteArray> namesakes(const QString& ca, int count) const;
    // The same, the i-th carrying the public key `keyOf(i)` makes (one whose private half need not
    // exist), each signed by one P-256 key and ending a second after the one before: what each
    // costs as an issuer is what its key costs.
    QList<QByteArray> namesakes(const QString& ca, int count, const std::function<EvpPkeyPtr(int)>& keyOf) const;
    // The same, each with a 4,096-bit RSA key of its own, as big as an honest CA's: each costs the
    // chain search a signature check of that size.
    QList<QByteArray> costlyNamesakes(const QString& ca, int count) const;
    // How many costlyNamesakes() before a chain of one intermediate CA and its root the chain
    // search's budget holds with room for that chain, and how many it cannot hold at all.
    static int costlyNamesakesWithin();
    static int costlyNamesakesBeyond();
    // `count` self-signed certificates (DER) with the name and key of the CA `ca` that say CA:FALSE
    // and end in 20 years, later than any CA of the test PKI: each is an issuer of what `ca` issued
    // by name and signature, none makes a chain.
    QList<QByteArray> nonCaCopies(const QString& ca, int count) const;

    // How caLine() makes one CA certificate: its validity in seconds from now, whether its
    // signature is spoilt (one bit of it turned), its basic constraints and key usage, whether it
    // signs itself (a root) rather than being issued by the CA above, and how many certificates
    // are made for its name and key (re-issued copies, each with a serial of its own, the same
    // validity and extensions).
    struct CaMaking
    {
        long startsIn = -3600;
        long endsIn = 365L * 24 * 3600;
        bool spoiltSignature = false;
        const char* basicConstraints = "critical,CA:TRUE";
        const char* keyUsage = "critical,keyCertSign,cRLSign";
        bool selfSigned = false;
        int copies = 1;
        // With a subject key identifier and an authority key identifier that names the issuer's key.
        bool keyIdentifiers = true;
        // With an extension no verifier knows, marked critical.
        bool unknownCriticalExtension = false;
        // Name constraints in the openssl configuration's form ("critical,excluded;email:.example"),
        // when not null.
        const char* nameConstraints = nullptr;
        // Subject alternative names in the openssl configuration's form, when not null.
        const char* subjectAltNames = nullptr;
        // The curve of its EC key.
        const char* curve = "P-256";

        // The CAs an honest server never sends alone: one that ended two days ago, one that starts
        // in two days, one whose key usage leaves out certificate signing, one that says it is no
        // CA, and a self-signed one whose own signature does not verify.
        static CaMaking ended() { return {-30L * 24 * 3600, -2L * 24 * 3600}; }
        static CaMaking startsLater() { return {2L * 24 * 3600, 365L * 24 * 3600}; }
        static CaMaking noCertificateSigning()
        {
            CaMaking making;
            making.keyUsage = "critical,digitalSignature";
            return making;
        }
        static CaMaking noCa()
        {
            CaMaking making = noCertificateSigning();
            making.basicConstraints = "critical,CA:FALSE";
            return making;
        }
        static CaMaking spoiltRoot()
        {
            CaMaking making;
            making.selfSigned = true;
            making.spoiltSignature = true;
            return making;
        }
    };
    // A line of CAs, each with an EC key of its own (and key identifiers, unless told), under the CA
    // `top` (the name of its files): the first issued by `top`, each further one by the one before
    // (a self-signed one by none). The CA made
    // from line[k] is named "O=keystead tests, CN=<name> <k+1>" and is known to issue() and
    // authorityCertificate() as "<name>-<k+1>" for as long as the server lives. Returns their
    // certificates (DER) in the order made (a CA's copies one after another), empty when one
    // cannot be made.
    QList<QByteArray> caLine(const QString& name, const QVector<CaMaking>& line,
                             const QString& top = QStringLiteral("keystead-test-ca"));
    // A CA certificate (DER) for the name and key of the CA `subjectCa`, issued by the CA `issuerCa`
    // (the names of their files, or of CAs caLine() made; one CA twice: a self-signed copy) with a
    // random serial, made as `making` says (its validity, constraints, key usage, key identifiers
    // and extensions; one copy, its signature sound, its key the subject's). Empty when one cannot
    // be made.
    QByteArray reissued(const QString& subjectCa, const QString& issuerCa, const CaMaking& making) const;

    // An ImportPKCS10 answer with the chain that `chain` makes of the issued certificate (typed
    // entries: "endUser", "caCert", "rootCaCert"); the other actions are answered as Good.
    // The maker gets the issued certificate and the request (Base64) it was issued for.
    using ChainMaker = std::function<QList<QPair<QByteArray, QByteArray>>(FakeEnrolmentServer&, const QByteArray&,
                                                                          const QByteArray&)>;
    static Scenario issuingScenario(ChainMaker chain, const Issuance& how = Issuance());
    // The Good answer grown to `bytes` (when it is shorter) by a comment inside its envelope, sent
    // with its length, without one (withoutLength) or in chunks of `chunkBytes`.
    static Scenario paddedAnswer(int bytes, bool withoutLength = false, int chunkBytes = 0);

signals:
    void requestReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void answer(QSslSocket* socket, const Request& request);
    Reply orderError(const Request& request, bool unknownId) const;
    QByteArray issueChain(const QByteArray& requestBase64, bool* issued) const;
    // The DER of a certificate file of the PKI folder.
    QByteArray certificateFile(const QString& name) const;
    // The bytes of a file of the PKI folder, or of one caLine() made under that name.
    QByteArray pkiBytes(const QString& name) const;
    static QByteArray chainPayload(const QList<QPair<QByteArray, QByteArray>>& typedCertificates);
    // The personal data as GetRequestData sends it: the order's, with the associated key pair.
    static QByteArray personalDataWithKeyPair(const Order& order);
    // The order with this request ID; nullptr when the server holds none.
    Order* orderWithId(const QString& requestId);
    // The signed term verifies with a certificate that the issuing CA issued.
    bool signedWithAnIssuedCertificate(const QByteArray& signedTermBase64) const;
    // Whether the password is the order's.
    static bool acceptsPassword(Order& order, const QString& given);
    // The order's new password, and the key pair associated with it, kept in the state file.
    void changePassword(Order& order, const QString& password);
    void associateKeyPair(Order& order, const QByteArray& keyPairId);
    void saveState() const;

    QSslCertificate m_certificate;
    QSslKey m_key;
    QMap<QString, Scenario> m_scenarios;
    QString m_defaultScenario;
    QHash<QString, QString> m_actionScenarios;
    Order m_order;
    QList<Order> m_moreOrders;
    QList<Request> m_requests;
    QString m_pkiFolder;
    // The PEM files of the CAs caLine() made, by file name.
    QHash<QString, QByteArray> m_madeFiles;
    // The file that keeps the orders' state; empty: none is kept.
    QString m_statePath;
};

} // namespace KeysteadTest
