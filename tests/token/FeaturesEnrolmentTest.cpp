// The enrolment steps on the worker over the demo tokens: the key pair decision, the signed request
// (checked with the openssl command line), the issued certificate and its chain (issued by a CA the
// test makes with openssl), and the attribute certificates of an order. The same steps with a key
// in the user's software store, over a store of the test's own.
#include <QCryptographicHash>
#include <QMap>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTranslator>

#include <functional>
#include <utility>
#include <vector>

#include "StoreTestSupport.h"
#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "crypto/QOSManager.h"
#include "enrolment/DataRequestMessage.h"
#include "foundation/LoggedText.h"
#include "foundation/TextHelpers.h"
#include "platform/certstore/KeyContainer.h"
#include "tests/support/FakeEnrolmentServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/QtPrinters.h"
#include "tests/token/WorkerFixture.h"

using namespace KeysteadTest;

namespace {

const QString OrderId = QStringLiteral("10-1234-5678");
const QString OrderPassword = QStringLiteral("order-pw");

DataRequestMessage field(const QString& type, const QString& value, const QString& encoding, bool isSan = false,
                         bool inCertificate = true)
{
    DataRequestMessage message;
    message.setName(type);
    message.setType(type);
    message.setValue(value);
    message.setEncoding(encoding);
    message.setIsSan(isSan);
    message.setInCertificate(inCertificate);
    return message;
}

QList<DataRequestMessage> orderFields()
{
    return {field("CN", "Maria Exemplo", "UTF8String"), field("O", "Keystead Tests", "UTF8String"),
            field("C", "PT", "PrintableString"), field("ncaKeystore", "HW_KEYSTORE", "UTF8String", false, false),
            field("OU", "Enrolment", "UTF8String"), field("emailAddress", "maria@example.org", "IA5String", true)};
}

class FeaturesEnrolmentTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Keeps the token logged in for the sessions the steps open.
        m_session = openUserSession(0);
        QCertificate demoUser;
        ASSERT_EQ(demoUser.open(QString::fromStdString(m_tokens->demoUserPem())), 0u);
        m_demoModulus = demoUser.modulus().toBase64();
    }

    // The order as the self-enrolment page hands it to the worker.
    void setOrder(int status, const QByteArray& serverModulus, const QList<DataRequestMessage>& fields = orderFields())
    {
        worker()->setSlotID(0);
        worker()->setSession(m_session);
        worker()->setStatus(status);
        worker()->setModulusByCorvane(serverModulus);
        worker()->setOrderID(OrderId);
        worker()->setCN(QStringLiteral("Maria Exemplo"));
        worker()->setKeySize(2048);
        worker()->setManagement_pass(OrderPassword);
        worker()->setListDataRequestMessage(fields);
    }

    QString openssl(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral("openssl"), arguments);
        EXPECT_TRUE(tool.waitForFinished(120000));
        const QString output = QString::fromUtf8(tool.readAll());
        EXPECT_EQ(tool.exitCode(), 0) << arguments.join(' ').toStdString() << "\n" << output.toStdString();
        return output;
    }

    // Checks with openssl that the DER request verifies, carries the order's names and is signed
    // with the algorithm; returns the file that holds it.
    QString expectOrderRequest(const QByteArray& requestDer, const char* algorithm)
    {
        const QString requestFile = m_dir.writeFile("request.der", requestDer);
        const QString text = openssl({"req", "-inform", "DER", "-in", requestFile, "-verify", "-noout", "-text"});
        EXPECT_TRUE(text.contains("verify OK")) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Signature Algorithm: ") + algorithm)) << text.toStdString();
        EXPECT_TRUE(text.contains("Subject: CN = Maria Exemplo, O = Keystead Tests, C = PT, OU = Enrolment"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("email:maria@example.org")) << text.toStdString();
        return requestFile;
    }

    // A CA of the test's own, made once per test.
    void makeCa()
    {
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_dir.filePath("ca.key"), "-out",
                 m_dir.filePath("ca.pem"), "-subj", "/O=keystead tests/CN=Worker Test CA", "-days", "30", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }

    static QByteArray der(const QString& pemOrDerPath)
    {
        QCertificate certificate;
        EXPECT_EQ(certificate.open(pemOrDerPath), 0u);
        return certificate.data();
    }

    // The certificate the CA issues for the DER request.
    QByteArray issue(const QByteArray& requestDer, const QString& serial = QStringLiteral("7"))
    {
        const QString request = m_dir.writeFile("request.der", requestDer);
        openssl({"x509", "-req", "-inform", "DER", "-in", request, "-CA", m_dir.filePath("ca.pem"), "-CAkey",
                 m_dir.filePath("ca.key"), "-set_serial", serial, "-days", "30", "-outform", "DER", "-out",
                 m_dir.filePath("issued.der")});
        return TempDir::readFile(m_dir.filePath("issued.der"));
    }

    static CertificateChain chain(const QList<QByteArray>& endUser, const QList<QByteArray>& ca,
                                  const QList<QByteArray>& root)
    {
        CertificateChain result;
        for (const QByteArray& certificate : endUser) {
            result.setCertsMY_List(certificate.toBase64());
        }
        for (const QByteArray& certificate : ca) {
            result.setCertsCA_List(certificate.toBase64());
        }
        for (const QByteArray& certificate : root) {
            result.setCertsROOT_List(certificate.toBase64());
        }
        return result;
    }

    // A new key pair for an order the token has no key for; its modulus as the server receives it.
    QByteArray generate()
    {
        setOrder(2, QByteArray());
        const QList<Emission> answer = request("keyPairInToken", Q_ARG(bool, false));
        EXPECT_EQ(names(answer), (QStringList{"changeMessageDialog", "updateMainStatus", "sendModulusToCorvane"}));
        return answer.value(2).arguments.value(0).toByteArray();
    }

    // The order's next attempt, once generate() made its key pair and no certificate took it: the
    // pair is found again and its modulus goes to the server once more, no second pair made.
    QByteArray nextAttempt()
    {
        setOrder(2, QByteArray());
        const QList<Emission> answer = request("keyPairInToken", Q_ARG(bool, false));
        EXPECT_EQ(names(answer), QStringList{"sendModulusToCorvane"});
        return answer.value(0).arguments.value(0).toByteArray();
    }

    // The DER request connectCorvane carries.
    QByteArray certificateRequest()
    {
        const QList<Emission> answer = request("getCertificateHW");
        EXPECT_EQ(names(answer), QStringList{"connectCorvane"});
        return answer.value(0).arguments.value(0).toByteArray();
    }

    CK_OBJECT_HANDLE certificateWithValue(const QByteArray& value)
    {
        for (CK_OBJECT_HANDLE handle : objects(m_session, CKO_CERTIFICATE)) {
            if (attribute(m_session, handle, CKA_VALUE) == value) {
                return handle;
            }
        }
        return 0;
    }

    // True when the module no longer knows the session.
    bool closed(CK_SESSION_HANDLE session)
    {
        CK_SESSION_INFO info{};
        return m_manager->getSessionInfo(session, &info) != CKR_OK;
    }

    // The certificate the fake enrolment server's CA issues for the DER request, valid from three
    // days ahead (a renewal that starts when the certificate it renews ends), and that CA's root.
    static QByteArray issueStartingLater(const QByteArray& requestDer)
    {
        Issuance later;
        later.startsIn = 3L * 24 * 3600;
        const QByteArray issued = FakeEnrolmentServer().issue(requestDer.toBase64(), later);
        EXPECT_FALSE(issued.isEmpty());
        return issued;
    }
    static QByteArray serverRoot() { return der(FakeEnrolmentServer::testPkiFile("keystead-test-ca.pem")); }
    // The start of the certificate's validity as the texts name it.
    static QString startText(const QByteArray& certificate)
    {
        return localDateTimeText(QSslCertificate(certificate, QSsl::Der).effectiveDate());
    }

    // The box of a pairing that failed with `rv` and was undone but for the objects named, leaving the
    // certificates of those labels, which found the key before, without it.
    static QString pairingFailure(CK_RV rv, bool withoutKey, const QStringList& notUndone,
                                  const QStringList& leftWithoutKey = {})
    {
        QString text =
            QStringLiteral("Your new certificate could not be paired with its key pair on the token (0x%1).")
                .arg(QString::number(rv, 16));
        if (withoutKey) {
            text += " Your new certificate is on the token without its key, so it cannot be used.";
        }
        text += notUndone.isEmpty()
                    ? QStringLiteral(" Your key pair and its other certificates are as they were before.")
                    : " The token did not let these be put back as they were: " + notUndone.join(", ") + ".";
        for (const QString& label : leftWithoutKey) {
            text += " The certificate '\u2068" + label +
                    "\u2069' is left without its key: it cannot sign, and Register in Windows does not find its "
                    "private key.";
        }
        if (!leftWithoutKey.isEmpty()) {
            text += " The key pair is still on the token: delete nothing from the token, so that it can be paired "
                    "again.";
        }
        return text + " Please contact your RA.";
    }

    // Takes the order of status 3 for the demo pair up to the request, and returns the certificate
    // the test CA issues for it.
    QByteArray issueForDemoPair(const QString& serial, const QList<DataRequestMessage>& fields = orderFields())
    {
        setOrder(3, m_demoModulus, fields);
        EXPECT_EQ(names(request("keyPairInToken", Q_ARG(bool, false))),
                  (QStringList{"changeMessageDialog", "requestPassword"}));
        return issue(certificateRequest(), serial);
    }

    // The demo pair's keys, its certificate "Demo User" and the identifier a pairing gives them all.
    struct DemoPair
    {
        CK_OBJECT_HANDLE publicKey = 0;
        CK_OBJECT_HANDLE privateKey = 0;
        CK_OBJECT_HANDLE demoUser = 0;
        QByteArray sha1;
    };
    DemoPair demoPair()
    {
        DemoPair pair;
        pair.publicKey = m_manager->getPublicKey(m_session, m_demoModulus);
        pair.privateKey = m_manager->getPrivateKey(m_session, m_demoModulus);
        pair.demoUser = certificateWithValue(der(QString::fromStdString(m_tokens->demoUserPem())));
        pair.sha1 = QCryptographicHash::hash(QByteArray::fromBase64(m_demoModulus), QCryptographicHash::Sha1);
        EXPECT_NE(pair.publicKey, 0u);
        EXPECT_NE(pair.privateKey, 0u);
        EXPECT_NE(pair.demoUser, 0u);
        return pair;
    }

    CK_SESSION_HANDLE m_session = 0;
    QByteArray m_demoModulus;
};

TEST_F(FeaturesEnrolmentTest, TheKeyPairOnTheTokenAndTheOrderStatusDecideTheNextStep)
{
    const QString inTokenRefused = "Your key pair is in token, but is not possible get certificate. If you have any "
                                   "questions please, contact your RA.";
    const QString compatibleNeeded =
        "You should have a key pair compatible in token. If you have any questions please, contact your RA.";
    struct Row
    {
        const char* name;
        int status;
        bool renewal;
        QStringList signals_;
        QString text; // the first emission's text
    };
    const Row withDemoKey[] = {
        {"the key pair is there", 2, false, {"changeMessageDialog", "requestPassword"}, "Get Certificate Chain..."},
        {"the key pair is there, status 1", 1, false, {"messageError", "closeThatWindow"}, inTokenRefused},
        {"the key pair is there, renewal", 2, true, {"changeMessageDialog", "connectCorvane"}, "Get Certificate Chain..."},
    };
    for (const Row& row : withDemoKey) {
        SCOPED_TRACE(row.name);
        setOrder(row.status, m_demoModulus);
        const QList<Emission> answer = request("keyPairInToken", Q_ARG(bool, row.renewal));
        ASSERT_EQ(names(answer), row.signals_);
        EXPECT_EQ(answer[0].arguments.value(0).toString(), row.text);
        // A refusal ends the flow and closes the session the step opened; otherwise the next
        // steps work on it.
        const CK_SESSION_HANDLE own = worker()->enrolmentSession();
        EXPECT_EQ(own == 0, row.signals_.contains("closeThatWindow"));
    }

    // A second public key with the same modulus makes the pair ambiguous: it counts as absent.
    CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
    CK_KEY_TYPE rsa = CKK_RSA;
    CK_BBOOL yes = CK_TRUE;
    QByteArray modulus = QByteArray::fromBase64(m_demoModulus);
    QByteArray exponent = QByteArray::fromHex("010001");
    CK_ATTRIBUTE copy[] = {
        {CKA_CLASS, &publicClass, sizeof publicClass},
        {CKA_KEY_TYPE, &rsa, sizeof rsa},
        {CKA_TOKEN, &yes, sizeof yes},
        {CKA_MODULUS, modulus.data(), static_cast<CK_ULONG>(modulus.size())},
        {CKA_PUBLIC_EXPONENT, exponent.data(), static_cast<CK_ULONG>(exponent.size())},
    };
    CK_OBJECT_HANDLE duplicate = 0;
    ASSERT_EQ(m_manager->C_CreateObject(m_session, copy, 5, &duplicate), CKR_OK);
    setOrder(3, m_demoModulus);
    const QList<Emission> refused = request("keyPairInToken", Q_ARG(bool, false));
    ASSERT_EQ(names(refused), (QStringList{"messageError", "closeThatWindow"}));
    EXPECT_EQ(refused[0].arguments.value(0).toString(), compatibleNeeded);

    // Without a matching pair the worker makes one and sends its modulus, the order and its password.
    setOrder(2, m_demoModulus);
    const QList<Emission> generated = request("keyPairInToken", Q_ARG(bool, false));
    ASSERT_EQ(names(generated), (QStringList{"changeMessageDialog", "updateMainStatus", "sendModulusToCorvane"}));
    EXPECT_EQ(generated[0].arguments.value(0).toString(), "Generating key pair...");
    EXPECT_EQ(generated[1].arguments.value(0).toString(), "Key pair generated with success!");
    const QVariantList sent = generated[2].arguments;
    EXPECT_EQ(sent.value(1).toString(), OrderId);
    EXPECT_EQ(sent.value(2).toString(), OrderPassword);
    EXPECT_NE(m_manager->getPublicKey(m_session, sent.value(0).toByteArray()), 0u);
    EXPECT_NE(m_manager->getPrivateKey(m_session, sent.value(0).toByteArray()), 0u);
    EXPECT_EQ(QByteArray::fromBase64(sent.value(0).toByteArray()).size(), 256);
}

TEST_F(FeaturesEnrolmentTest, TheIssuedCertificateAndItsChainAreBoundToTheNewKeyPair)
{
    makeCa();
    const QByteArray modulus = generate();
    const CK_SESSION_HANDLE stepSession = worker()->enrolmentSession();
    ASSERT_NE(stepSession, 0u);

    const QByteArray requestDer = certificateRequest();
    const QString requestFile = expectOrderRequest(requestDer, "sha1WithRSAEncryption");
    const QString requestModulus = openssl({"req", "-inform", "DER", "-in", requestFile, "-noout", "-modulus"});
    EXPECT_EQ(requestModulus.trimmed(),
              "Modulus=" + QString::fromLatin1(QByteArray::fromBase64(modulus).toHex().toUpper()));

    const QByteArray issued = issue(requestDer);
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    const QList<Emission> imported = request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
    ASSERT_EQ(names(imported),
              (QStringList{"changeMessageDialog", "updateMainStatus", "updateMainStatus", "closeThatWindow"}));
    EXPECT_EQ(imported[0].arguments.value(0).toString(), "Importing CA Certificates...");
    EXPECT_EQ(imported[1].arguments.value(0).toString(), "Your certificate was imported sucessfully");
    EXPECT_EQ(imported[2].arguments.value(0).toString(), "Your certificate chain was imported sucessfully");

    // Certificate and both keys share CKA_ID = SHA-1 of the modulus; the keys take the subject.
    QCertificate certificate;
    ASSERT_EQ(certificate.open(issued, 16), 0u);
    const QByteArray id = QCryptographicHash::hash(QByteArray::fromBase64(modulus), QCryptographicHash::Sha1);
    const CK_OBJECT_HANDLE stored = certificateWithValue(issued);
    ASSERT_NE(stored, 0u);
    EXPECT_EQ(attribute(m_session, stored, CKA_ID), id);
    for (const CK_OBJECT_HANDLE key :
         {m_manager->getPublicKey(m_session, modulus), m_manager->getPrivateKey(m_session, modulus)}) {
        ASSERT_NE(key, 0u);
        EXPECT_EQ(attribute(m_session, key, CKA_ID), id);
        EXPECT_EQ(attribute(m_session, key, CKA_SUBJECT), certificate.subjectData());
    }
    EXPECT_NE(certificateWithValue(ca), 0u);
    // The flow's end closed the session the steps worked on.
    EXPECT_EQ(worker()->enrolmentSession(), 0u);
    EXPECT_TRUE(closed(stepSession));

    // The same certificate again: it is on the token, and the chain is not stored a second time.
    worker()->setSession(m_session);
    const QList<Emission> again = request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
    ASSERT_EQ(names(again), (QStringList{"updateMainStatus", "closeThatWindow"}));
    EXPECT_EQ(again[0].arguments.value(0).toString(), "Your certificate is on token");
}

// The key pair the order names may carry an identifier of its own: the demo token's "01", or the
// 32 bytes another program wrote. The step gives both keys SHA-1 of the modulus, and the certificate
// it stores for them ends under that identifier too, so the program finds the certificate's key.
// The pair's certificate already on the token ("Demo User") follows the keys; a certificate of
// another key under the pair's old identifier, and the demo CA, keep theirs.
TEST_F(FeaturesEnrolmentTest, TheIssuedCertificateEndsUnderItsKeysIdentifier)
{
    makeCa();
    const CK_OBJECT_HANDLE publicKey = m_manager->getPublicKey(m_session, m_demoModulus);
    const CK_OBJECT_HANDLE privateKey = m_manager->getPrivateKey(m_session, m_demoModulus);
    const CK_OBJECT_HANDLE demoUser = certificateWithValue(der(QString::fromStdString(m_tokens->demoUserPem())));
    const CK_OBJECT_HANDLE demoCa = certificateWithValue(der(QString::fromStdString(m_tokens->demoCaPem())));
    ASSERT_NE(publicKey, 0u);
    ASSERT_NE(privateKey, 0u);
    ASSERT_NE(demoUser, 0u);
    ASSERT_NE(demoCa, 0u);
    ASSERT_EQ(attribute(m_session, privateKey, CKA_ID), QByteArray::fromHex("01")) << "the demo token as written";
    ASSERT_EQ(attribute(m_session, demoUser, CKA_ID), QByteArray::fromHex("01")) << "the demo token as written";
    const QByteArray demoCaId = attribute(m_session, demoCa, CKA_ID);
    // A certificate of another key that another program stored under "01".
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_dir.filePath("other.key"), "-out",
             m_dir.filePath("other.pem"), "-subj", "/CN=Another Key", "-days", "30"});
    QCertificate other;
    ASSERT_EQ(other.open(m_dir.filePath("other.pem")), 0u);
    CK_OBJECT_HANDLE otherHandle = CK_INVALID_HANDLE;
    ASSERT_EQ(m_manager->importCertificate(m_session, &other, QString(), false, true, &otherHandle), 0u);
    const auto setId = [this](CK_OBJECT_HANDLE object, QByteArray id) {
        CK_ATTRIBUTE attribute = {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())};
        ASSERT_EQ(m_manager->setAttributeValue(m_session, object, &attribute, 1), 0u);
    };
    setId(otherHandle, QByteArray::fromHex("01"));

    const QByteArray sha1 =
        QCryptographicHash::hash(QByteArray::fromBase64(m_demoModulus), QCryptographicHash::Sha1);
    struct Row
    {
        const char* name;
        // Written to both keys and to "Demo User" before the order; empty: the pair as it is.
        QByteArray id;
        const char* serial;
    };
    const Row rows[] = {
        {"the demo pair, written with the ID 01", {}, "21"},
        {"a pair another program wrote with a 32-byte ID",
         QByteArray::fromHex("5e8ad1a6b3c2f0479d1e6a2b8c4f3d7e9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d"), "22"},
    };
    QVector<CK_OBJECT_HANDLE> issuedBefore;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.id.isEmpty()) {
            for (const CK_OBJECT_HANDLE object : QVector<CK_OBJECT_HANDLE>{publicKey, privateKey, demoUser}) {
                setId(object, row.id);
            }
        }
        // An order of status 3: its key pair is on the token already.
        setOrder(3, m_demoModulus);
        ASSERT_EQ(names(request("keyPairInToken", Q_ARG(bool, false))),
                  (QStringList{"changeMessageDialog", "requestPassword"}));
        const QByteArray issued = issue(certificateRequest(), QLatin1String(row.serial));
        const QList<Emission> imported =
            request("importEndUserCertificateHW",
                    Q_ARG(CertificateChain, chain({issued}, {}, {der(m_dir.filePath("ca.pem"))})));
        EXPECT_EQ(names(imported), (QStringList{"changeMessageDialog", "updateMainStatus", "updateMainStatus",
                                                "closeThatWindow"}));

        const CK_OBJECT_HANDLE stored = certificateWithValue(issued);
        ASSERT_NE(stored, 0u);
        EXPECT_EQ(attribute(m_session, stored, CKA_ID).toHex(), sha1.toHex());
        EXPECT_EQ(attribute(m_session, privateKey, CKA_ID).toHex(), sha1.toHex());
        EXPECT_EQ(attribute(m_session, publicKey, CKA_ID).toHex(), sha1.toHex());
        // Every certificate of the pair finds its key as signing, Register in Windows and the
        // renewal's choice do: the one just issued, the demo's own and the one issued before.
        issuedBefore.append(stored);
        for (const CK_OBJECT_HANDLE certificate : issuedBefore + QVector<CK_OBJECT_HANDLE>{demoUser}) {
            EXPECT_EQ(attribute(m_session, certificate, CKA_ID).toHex(), sha1.toHex());
            EXPECT_EQ(m_manager->findCertificateKey(m_session, certificate), privateKey);
        }
        EXPECT_EQ(attribute(m_session, otherHandle, CKA_ID).toHex(), "01");
        EXPECT_EQ(attribute(m_session, demoCa, CKA_ID), demoCaId);
    }
}

// A pairing the token refuses is no success. A module that never changes a stored certificate's
// identifier takes the issued certificate under the identifier its keys end with; where a
// certificate of the pair cannot follow the keys, they stay with it and the step ends with the
// refusal. Keys that cannot be written end the step the same way. No success text, no CA stored.
TEST_F(FeaturesEnrolmentTest, APairingTheTokenRefusesIsNoSuccess)
{
    makeCa();
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    using FixAttribute = int (*)(CK_OBJECT_CLASS, CK_ATTRIBUTE_TYPE);
    const auto fixCertificateIds = [this] {
        ASSERT_EQ(reinterpret_cast<FixAttribute>(controlSymbol("simp11_fix_attribute"))(CKO_CERTIFICATE, CKA_ID), 0);
    };
    const auto resetModule = [this] { reinterpret_cast<int (*)()>(controlSymbol("simp11_reset"))(); };
    const auto setKeysId = [this](const QByteArray& modulus, QByteArray id) {
        CK_ATTRIBUTE attribute = {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())};
        for (const CK_OBJECT_HANDLE key :
             {m_manager->getPublicKey(m_session, modulus), m_manager->getPrivateKey(m_session, modulus)}) {
            ASSERT_EQ(m_manager->setAttributeValue(m_session, key, &attribute, 1), 0u);
        }
    };
    const QString withoutItsKey = pairingFailure(CKR_ATTRIBUTE_READ_ONLY, true, {});
    const QStringList success = {"changeMessageDialog", "updateMainStatus", "updateMainStatus", "closeThatWindow"};
    const QByteArray ownId = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90");

    {
        SCOPED_TRACE("certificate identifiers fixed, a pair of its own ID without certificates");
        const QByteArray modulus = generate();
        setKeysId(modulus, ownId);
        const QByteArray issued = issue(certificateRequest(), QStringLiteral("31"));
        fixCertificateIds();
        const QList<Emission> imported =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
        resetModule();
        EXPECT_EQ(names(imported), success);
        const QByteArray sha1 = QCryptographicHash::hash(QByteArray::fromBase64(modulus), QCryptographicHash::Sha1);
        const CK_OBJECT_HANDLE stored = certificateWithValue(issued);
        ASSERT_NE(stored, 0u);
        EXPECT_EQ(attribute(m_session, stored, CKA_ID).toHex(), sha1.toHex());
        EXPECT_EQ(m_manager->findCertificateKey(m_session, stored), m_manager->getPrivateKey(m_session, modulus));
    }
    // The failures' answers come from a CA the token has not seen.
    makeCa();
    const QByteArray newCa = der(m_dir.filePath("ca.pem"));
    ASSERT_EQ(certificateWithValue(newCa), 0u);
    {
        SCOPED_TRACE("both key writes refused");
        const QByteArray modulus = generate();
        setKeysId(modulus, ownId + "2");
        const QByteArray issued = issue(certificateRequest(), QStringLiteral("32"));
        inject("C_SetAttributeValue", CKR_ATTRIBUTE_READ_ONLY, 2);
        const QList<Emission> imported =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {newCa})));
        resetModule();
        // The first refusal ends the pairing: the keys stay as they were, the certificate without them.
        ASSERT_EQ(names(imported), (QStringList{"messageError", "closeThatWindow"}));
        EXPECT_EQ(imported[0].arguments.value(0).toString(), withoutItsKey);
        EXPECT_EQ(attribute(m_session, m_manager->getPrivateKey(m_session, modulus), CKA_ID), ownId + "2");
        EXPECT_EQ(attribute(m_session, m_manager->getPublicKey(m_session, modulus), CKA_ID), ownId + "2");
        EXPECT_EQ(m_manager->findCertificateKey(m_session, certificateWithValue(issued)), 0u);
        EXPECT_EQ(certificateWithValue(newCa), 0u);
    }
    {
        SCOPED_TRACE("certificate identifiers fixed, the demo pair with Demo User");
        const CK_OBJECT_HANDLE privateKey = m_manager->getPrivateKey(m_session, m_demoModulus);
        const CK_OBJECT_HANDLE demoUser = certificateWithValue(der(QString::fromStdString(m_tokens->demoUserPem())));
        ASSERT_NE(demoUser, 0u);
        setOrder(3, m_demoModulus);
        ASSERT_EQ(names(request("keyPairInToken", Q_ARG(bool, false))),
                  (QStringList{"changeMessageDialog", "requestPassword"}));
        const QByteArray issued = issue(certificateRequest(), QStringLiteral("33"));
        const int certificatesBefore = objects(m_session, CKO_CERTIFICATE).size();
        fixCertificateIds();
        const QList<Emission> imported =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {newCa})));
        resetModule();
        ASSERT_EQ(names(imported), (QStringList{"messageError", "closeThatWindow"}));
        EXPECT_EQ(imported[0].arguments.value(0).toString(), withoutItsKey);
        // Demo User still signs: the keys stayed with it.
        EXPECT_EQ(attribute(m_session, privateKey, CKA_ID).toHex(), "01");
        EXPECT_EQ(attribute(m_session, m_manager->getPublicKey(m_session, m_demoModulus), CKA_ID).toHex(), "01");
        EXPECT_EQ(m_manager->findCertificateKey(m_session, demoUser), privateKey);
        // The issued certificate is kept (the server will not issue it again), and nothing else.
        EXPECT_NE(certificateWithValue(issued), 0u);
        EXPECT_EQ(objects(m_session, CKO_CERTIFICATE).size(), certificatesBefore + 1);
        EXPECT_EQ(certificateWithValue(newCa), 0u);
    }
}

// The pairing of the demo pair with a new certificate writes "Demo User"'s and a second certificate's
// identifier, then each key's identifier and subject. Whichever of those writes the token refuses,
// what was written before it goes back: every certificate of the pair finds its key as before, and
// the box says the new certificate stays on the token without it. A value the token does not let go
// back is named, with each certificate it leaves without its key and what the user can do, and the
// undo goes on with the others. A write the token makes while it reports a failure (a card pulled
// out during the call) is read again and goes back like the others; a write back it makes while it
// reports a failure has put the value back. Where the new certificate finds its key in the end, its
// chain is still stored.
TEST_F(FeaturesEnrolmentTest, APairingRefusedAtAnyWriteIsUndone)
{
    makeCa();
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    const auto [publicKey, privateKey, demoUser, sha1] = demoPair();
    ASSERT_FALSE(HasFailure());
    // A second certificate of the pair, stored earlier under the pair's "01" as another program would.
    QCertificate earlier;
    ASSERT_EQ(earlier.open(issueForDemoPair(QStringLiteral("40")), 16), 0u);
    CK_OBJECT_HANDLE older = CK_INVALID_HANDLE;
    ASSERT_EQ(m_manager->importCertificate(m_session, &earlier, QStringLiteral("Earlier Certificate"), false, true,
                                           &older),
              0u);
    ASSERT_EQ(attribute(m_session, older, CKA_ID).toHex(), "01");
    const QMap<CK_OBJECT_HANDLE, QString> shownName = {
        {demoUser, QStringLiteral("the certificate '\u2068Demo User\u2069'")},
        {older, QStringLiteral("the certificate '\u2068Earlier Certificate\u2069'")},
        {publicKey, QStringLiteral("the public key")},
        {privateKey, QStringLiteral("the private key")}};
    const QMap<CK_OBJECT_HANDLE, QString> label = {{demoUser, QStringLiteral("Demo User")},
                                                   {older, QStringLiteral("Earlier Certificate")}};

    struct Row
    {
        std::string name;
        std::function<void()> refuse;
        // The write refused, counted from 0 in the order the pairing makes them: the two
        // certificates in the token's order, then the public key's identifier and subject, then the
        // private key's.
        int refusedWrite;
        // How many of the writes back (the last write first) the token refuses too, from the one
        // counted from 0 at `firstUndoRefused` on.
        int undoRefused = 0;
        int firstUndoRefused = 0;
        CK_RV rv = CKR_ATTRIBUTE_READ_ONLY;
    };
    std::vector<Row> rows = {
        {"the certificates' identifiers fixed", [this] { fixAttribute(CKO_CERTIFICATE, CKA_ID); }, 0},
        {"the public key's identifier fixed", [this] { fixAttribute(CKO_PUBLIC_KEY, CKA_ID); }, 2},
        {"the public key's subject fixed", [this] { fixAttribute(CKO_PUBLIC_KEY, CKA_SUBJECT); }, 3},
        {"the private key's identifier fixed", [this] { fixAttribute(CKO_PRIVATE_KEY, CKA_ID); }, 4},
        {"the private key's subject fixed", [this] { fixAttribute(CKO_PRIVATE_KEY, CKA_SUBJECT); }, 5},
    };
    const auto refuseWrite = [this](int k) { injectAfter("C_SetAttributeValue", CKR_ATTRIBUTE_READ_ONLY, 1, k); };
    for (int k = 0; k < 6; ++k) {
        rows.push_back({"write " + std::to_string(k) + " refused", [refuseWrite, k] { refuseWrite(k); }, k});
        // Made by the token, then reported as failed: it goes back with the writes before it.
        rows.push_back({"write " + std::to_string(k) + " made and reported failed",
                        [this, k] { injectMade("C_SetAttributeValue", CKR_DEVICE_ERROR, 1, k); }, k, 0, 0,
                        CKR_DEVICE_ERROR});
    }
    for (int k = 1; k < 6; ++k) {
        rows.push_back({"write " + std::to_string(k) + " and its first undo refused",
                        [this, k] { injectAfter("C_SetAttributeValue", CKR_ATTRIBUTE_READ_ONLY, 2, k); }, k, 1});
        // The write back made, though reported failed: the value is back.
        rows.push_back({"write " + std::to_string(k) + " refused, its first undo made and reported failed",
                        [this, refuseWrite, k] {
                            refuseWrite(k);
                            injectMade("C_SetAttributeValue", CKR_DEVICE_ERROR, 1, 0);
                        },
                        k});
    }
    // Each write back of the last write's undo refused on its own.
    for (int u = 1; u < 5; ++u) {
        rows.push_back({"write 5 and its undo " + std::to_string(u) + " refused",
                        [this, refuseWrite, u] {
                            refuseWrite(5);
                            injectAfter("C_SetAttributeValue", CKR_ATTRIBUTE_READ_ONLY, 1, u);
                        },
                        5, 1, u});
    }
    rows.push_back({"write 5 and every undo refused",
                    [this] { injectAfter("C_SetAttributeValue", CKR_ATTRIBUTE_READ_ONLY, 100, 5); }, 5, 5});

    int serial = 41;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray issued = issueForDemoPair(QString::number(serial++));
        QCertificate certificate;
        ASSERT_EQ(certificate.open(issued, 16), 0u);
        // The writes the pairing makes, in its order, with the value each object holds now.
        QVector<CK_OBJECT_HANDLE> pairCertificates;
        ASSERT_EQ(m_manager->findKeyPairCertificates(m_session, QByteArray::fromBase64(m_demoModulus),
                                                     &pairCertificates),
                  0u);
        ASSERT_EQ(pairCertificates.size(), 2);
        struct Write
        {
            CK_OBJECT_HANDLE object;
            CK_ATTRIBUTE_TYPE type;
            QByteArray before;
            QByteArray after;
        };
        QVector<Write> writes;
        for (const CK_OBJECT_HANDLE object : pairCertificates) {
            writes.append({object, CKA_ID, attribute(m_session, object, CKA_ID), sha1});
        }
        for (const CK_OBJECT_HANDLE key : {publicKey, privateKey}) {
            writes.append({key, CKA_ID, attribute(m_session, key, CKA_ID), sha1});
            writes.append({key, CKA_SUBJECT, attribute(m_session, key, CKA_SUBJECT), certificate.subjectData()});
        }
        for (const Write& write : writes) {
            ASSERT_NE(write.before, write.after) << "each write of the pairing is made";
        }

        row.refuse();
        const QList<Emission> imported =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
        resetModuleControl();

        // The writes the token did not let go back: of those before the refused one, last first.
        QStringList notUndone;
        QVector<int> leftWritten;
        for (int u = row.firstUndoRefused; u < row.firstUndoRefused + row.undoRefused; ++u) {
            const int i = row.refusedWrite - 1 - u;
            leftWritten.append(i);
            if (!notUndone.contains(shownName.value(writes[i].object))) {
                notUndone.append(shownName.value(writes[i].object));
            }
        }
        // Written in order: certificates 0 and 1, public key 2 and 3, private key 4 and 5. A
        // certificate finds the key of its identifier.
        const bool privateKeyMoved = leftWritten.contains(4);
        QStringList leftWithoutKey;
        for (int i = 0; i < 2; ++i) {
            if (leftWritten.contains(i) != privateKeyMoved) {
                leftWithoutKey.append(label.value(writes[i].object));
            }
        }
        const QString box = pairingFailure(row.rv, !privateKeyMoved, notUndone, leftWithoutKey);
        if (privateKeyMoved) {
            // The new certificate signs: the box, then its chain stored.
            ASSERT_EQ(names(imported), (QStringList{"messageError", "changeMessageDialog", "updateMainStatus",
                                                    "updateMainStatus", "closeThatWindow"}));
        } else {
            ASSERT_EQ(names(imported), (QStringList{"messageError", "closeThatWindow"}));
        }
        EXPECT_EQ(imported[0].arguments.value(0).toString(), box);
        for (int i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(attribute(m_session, writes[i].object, writes[i].type).toHex(),
                      (leftWritten.contains(i) ? writes[i].after : writes[i].before).toHex())
                << "write " << i;
        }
        const CK_OBJECT_HANDLE stored = certificateWithValue(issued);
        ASSERT_NE(stored, 0u);
        EXPECT_EQ(attribute(m_session, stored, CKA_ID).toHex(), sha1.toHex());
        EXPECT_EQ(m_manager->findCertificateKey(m_session, stored), privateKeyMoved ? privateKey : 0u);
        for (const CK_OBJECT_HANDLE other : {demoUser, older}) {
            EXPECT_EQ(m_manager->findCertificateKey(m_session, other),
                      leftWithoutKey.contains(label.value(other)) ? 0u : privateKey);
        }
        const CK_OBJECT_HANDLE storedCa = certificateWithValue(ca);
        EXPECT_EQ(storedCa != 0, privateKeyMoved);

        // The next row starts from the pair as it was.
        for (const Write& write : writes) {
            QByteArray value = write.before;
            CK_ATTRIBUTE attribute = {write.type, value.data(), static_cast<CK_ULONG>(value.size())};
            ASSERT_EQ(m_manager->setAttributeValue(m_session, write.object, &attribute, 1), 0u);
        }
        ASSERT_EQ(m_manager->destroyObject(m_session, stored), 0u);
        if (storedCa != 0) {
            ASSERT_EQ(m_manager->destroyObject(m_session, storedCa), 0u);
        }
    }

    // Nothing refused: the same pair takes its certificate whole.
    const QByteArray issued = issueForDemoPair(QString::number(serial));
    const QList<Emission> imported =
        request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
    EXPECT_EQ(names(imported),
              (QStringList{"changeMessageDialog", "updateMainStatus", "updateMainStatus", "closeThatWindow"}));
    for (const CK_OBJECT_HANDLE certificate : {certificateWithValue(issued), demoUser, older}) {
        EXPECT_EQ(attribute(m_session, certificate, CKA_ID).toHex(), sha1.toHex());
        EXPECT_EQ(m_manager->findCertificateKey(m_session, certificate), privateKey);
    }
}

// A key write the token refuses while the new certificate still finds its key (the keys carry its
// identifier already, from the pair's first certificate) is told, and the certificate's chain is
// still stored: the certificate signs. Whatever the writes came to, the public key's identifier and
// subject as the token holds them afterwards are logged.
TEST_F(FeaturesEnrolmentTest, AKeyWriteRefusedWhileTheCertificateFindsItsKeyIsToldAndItsChainStored)
{
    makeCa();
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    const auto [publicKey, privateKey, demoUser, sha1] = demoPair();
    ASSERT_FALSE(HasFailure());
    const QStringList chainStored = {"changeMessageDialog", "updateMainStatus", "updateMainStatus", "closeThatWindow"};
    // The public key's values in the log, as the writes left them (the subject by its digest).
    const auto expectKeyValuesLogged = [](const QByteArray& log, const QByteArray& id, const QByteArray& subject) {
        EXPECT_TRUE(log.contains("Public Key - ID =  \"" + id.toBase64() + "\"")) << log.toStdString();
        EXPECT_TRUE(log.contains("Public key - SUBJECT =  \"" + LoggedText::digest(subject).toUtf8() + "\""))
            << log.toStdString();
    };
    QVector<CK_OBJECT_HANDLE> certificates = {demoUser};
    {
        SCOPED_TRACE("the pair's first certificate");
        const QByteArray first = issueForDemoPair(QStringLiteral("70"));
        KeysteadTest::LogCapture log;
        ASSERT_TRUE(log.ok());
        ASSERT_EQ(names(request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({first}, {}, {ca})))),
                  chainStored);
        EXPECT_EQ(attribute(m_session, publicKey, CKA_ID).toHex(), sha1.toHex());
        QCertificate certificate;
        ASSERT_EQ(certificate.open(first, 16), 0u);
        expectKeyValuesLogged(log.text(), sha1, certificate.subjectData());
        certificates.append(certificateWithValue(first));
        const CK_OBJECT_HANDLE storedCa = certificateWithValue(ca);
        ASSERT_NE(storedCa, 0u);
        ASSERT_EQ(m_manager->destroyObject(m_session, storedCa), 0u);
    }

    QList<DataRequestMessage> otherSubject = orderFields();
    otherSubject[4] = field("OU", "Renewed", "UTF8String");
    const struct
    {
        const char* name;
        CK_OBJECT_CLASS fixed;
        const char* serial;
    } rows[] = {{"the public key's subject fixed", CKO_PUBLIC_KEY, "71"},
                {"the private key's subject fixed", CKO_PRIVATE_KEY, "72"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray subjectBefore = attribute(m_session, publicKey, CKA_SUBJECT);
        const QByteArray issued = issueForDemoPair(QLatin1String(row.serial), otherSubject);
        QCertificate certificate;
        ASSERT_EQ(certificate.open(issued, 16), 0u);
        // The public key takes the new subject where only the private key's is fixed.
        const QByteArray subjectWritten = row.fixed == CKO_PUBLIC_KEY ? subjectBefore : certificate.subjectData();
        fixAttribute(row.fixed, CKA_SUBJECT);
        KeysteadTest::LogCapture log;
        ASSERT_TRUE(log.ok());
        const QList<Emission> imported =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
        resetModuleControl();
        ASSERT_EQ(names(imported), QStringList{"messageDialogQuint32"} + chainStored);
        EXPECT_EQ(imported[0].arguments.value(0).toString(),
                  "Cannot write object contents (0x%1). Please contact your RA.");
        EXPECT_EQ(imported[0].arguments.value(1).toUInt(), static_cast<uint>(CKR_ATTRIBUTE_READ_ONLY));
        // Nothing the pairing wrote is left changed, and every certificate of the pair signs.
        EXPECT_EQ(attribute(m_session, publicKey, CKA_SUBJECT), subjectBefore);
        certificates.append(certificateWithValue(issued));
        for (const CK_OBJECT_HANDLE held : certificates) {
            EXPECT_EQ(m_manager->findCertificateKey(m_session, held), privateKey);
        }
        const CK_OBJECT_HANDLE storedCa = certificateWithValue(ca);
        EXPECT_NE(storedCa, 0u);
        expectKeyValuesLogged(log.text(), sha1, subjectWritten);
        if (storedCa != 0) {
            ASSERT_EQ(m_manager->destroyObject(m_session, storedCa), 0u);
        }
    }
}

// The box names what the token did not let be put back as a list of the user's language: in Arabic
// with the Arabic comma.
TEST_F(FeaturesEnrolmentTest, ThePairingBoxListsItsNamesAsTheLanguageDoes)
{
    makeCa();
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    const QByteArray issued = issueForDemoPair(QStringLiteral("80"));
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(QStringLiteral(KEYSTEAD_TRANSLATIONS_DIR "/spreadsheet_ar.qm")));
    // The last of the five writes ("Demo User"'s identifier, then each key's identifier and subject)
    // and every write back refused: the keys and the certificate are named.
    injectAfter("C_SetAttributeValue", CKR_ATTRIBUTE_READ_ONLY, 100, 4);
    // Installed while the worker waits for its next request, and removed once it has answered.
    QCoreApplication::installTranslator(&arabic);
    const QList<Emission> imported =
        request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
    const QString privateKey = QCoreApplication::translate("Features", "the private key");
    const QString publicKey = QCoreApplication::translate("Features", "the public key");
    QCoreApplication::removeTranslator(&arabic);
    resetModuleControl();
    ASSERT_FALSE(imported.isEmpty());
    ASSERT_NE(privateKey, "the private key");
    const QString box = imported[0].arguments.value(0).toString();
    EXPECT_TRUE(box.contains(privateKey + QString::fromUtf8("\u060c ") + publicKey)) << box.toStdString();
    EXPECT_FALSE(box.contains(privateKey + ", ")) << box.toStdString();
}

// A token that fixes its keys' identifiers (and subjects) once they are made takes the next
// certificate of a pair whose values are right already: a value the object holds is not written
// again. Nothing fixed is written, whatever else changes.
TEST_F(FeaturesEnrolmentTest, KeysWhoseFixedValuesAreRightAlreadyTakeTheCertificate)
{
    makeCa();
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    const CK_OBJECT_HANDLE publicKey = m_manager->getPublicKey(m_session, m_demoModulus);
    const CK_OBJECT_HANDLE privateKey = m_manager->getPrivateKey(m_session, m_demoModulus);
    const CK_OBJECT_HANDLE demoUser = certificateWithValue(der(QString::fromStdString(m_tokens->demoUserPem())));
    ASSERT_NE(demoUser, 0u);
    const QStringList success = {"changeMessageDialog", "updateMainStatus", "updateMainStatus", "closeThatWindow"};
    const QByteArray sha1 = QCryptographicHash::hash(QByteArray::fromBase64(m_demoModulus), QCryptographicHash::Sha1);
    // The first certificate moves the pair under SHA-1 of its modulus.
    const QByteArray first = issueForDemoPair(QStringLiteral("50"));
    ASSERT_EQ(names(request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({first}, {}, {ca})))),
              success);

    QList<DataRequestMessage> otherSubject = orderFields();
    otherSubject[4] = field("OU", "Renewed", "UTF8String");
    using Fixed = std::pair<CK_OBJECT_CLASS, CK_ATTRIBUTE_TYPE>;
    struct Row
    {
        const char* name;
        QVector<Fixed> fixed;
        QList<DataRequestMessage> fields;
        const char* serial;
    };
    const Row rows[] = {
        {"the public key's identifier fixed", {{CKO_PUBLIC_KEY, CKA_ID}}, orderFields(), "51"},
        {"both keys' identifiers fixed", {{CKO_PUBLIC_KEY, CKA_ID}, {CKO_PRIVATE_KEY, CKA_ID}}, orderFields(), "52"},
        {"the identifiers and subjects of the keys and the certificates' identifiers fixed",
         {{CKO_PUBLIC_KEY, CKA_ID},
          {CKO_PRIVATE_KEY, CKA_ID},
          {CKO_PUBLIC_KEY, CKA_SUBJECT},
          {CKO_PRIVATE_KEY, CKA_SUBJECT},
          {CKO_CERTIFICATE, CKA_ID}},
         orderFields(),
         "53"},
        {"both keys' identifiers fixed, a certificate of another subject",
         {{CKO_PUBLIC_KEY, CKA_ID}, {CKO_PRIVATE_KEY, CKA_ID}},
         otherSubject,
         "54"},
    };
    QVector<CK_OBJECT_HANDLE> certificates = {demoUser, certificateWithValue(first)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray issued = issueForDemoPair(QLatin1String(row.serial), row.fields);
        QCertificate certificate;
        ASSERT_EQ(certificate.open(issued, 16), 0u);
        for (const Fixed& fixed : row.fixed) {
            fixAttribute(fixed.first, fixed.second);
        }
        const QList<Emission> imported =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
        resetModuleControl();
        EXPECT_EQ(names(imported), success);
        certificates.append(certificateWithValue(issued));
        for (const CK_OBJECT_HANDLE held : certificates) {
            EXPECT_EQ(attribute(m_session, held, CKA_ID).toHex(), sha1.toHex());
            EXPECT_EQ(m_manager->findCertificateKey(m_session, held), privateKey);
        }
        for (const CK_OBJECT_HANDLE key : {publicKey, privateKey}) {
            EXPECT_EQ(attribute(m_session, key, CKA_ID).toHex(), sha1.toHex());
            EXPECT_EQ(attribute(m_session, key, CKA_SUBJECT), certificate.subjectData());
        }
    }
}

// A key pair another program generated on the token, under an identifier of its own: a pairing the
// token refuses leaves both keys as that program made them, and the next order takes the pair whole.
TEST_F(FeaturesEnrolmentTest, AKeyPairAnotherProgramMadeIsPairedWholeOrNotAtAll)
{
    if (!toolUsable()) {
        GTEST_SKIP() << Pkcs11Tool::unavailable().toStdString();
    }
    makeCa();
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    m_manager->closeSession(m_session);
    releaseModule();
    bool made = false;
    const QString output =
        Pkcs11Tool::run({"--slot", "0", "--login", "--pin", SoftHsmFixture::userPin(), "--keypairgen", "--key-type",
                         "rsa:2048", "--id", "0a0b0c0d", "--label", "Made Elsewhere"},
                        &made);
    ASSERT_TRUE(made) << output.toStdString();
    restartModule();
    m_session = openUserSession(0);
    QByteArray modulus;
    for (const CK_OBJECT_HANDLE key : objects(m_session, CKO_PUBLIC_KEY)) {
        if (attribute(m_session, key, CKA_LABEL) == "Made Elsewhere") {
            modulus = attribute(m_session, key, CKA_MODULUS).toBase64();
        }
    }
    ASSERT_FALSE(modulus.isEmpty());
    const CK_OBJECT_HANDLE publicKey = m_manager->getPublicKey(m_session, modulus);
    const CK_OBJECT_HANDLE privateKey = m_manager->getPrivateKey(m_session, modulus);
    ASSERT_NE(publicKey, 0u);
    ASSERT_NE(privateKey, 0u);
    const QByteArray publicSubject = attribute(m_session, publicKey, CKA_SUBJECT);
    const QByteArray privateSubject = attribute(m_session, privateKey, CKA_SUBJECT);
    const QByteArray sha1 = QCryptographicHash::hash(QByteArray::fromBase64(modulus), QCryptographicHash::Sha1);
    const auto issueForPair = [&](const char* serial) {
        setOrder(3, modulus);
        EXPECT_EQ(names(request("keyPairInToken", Q_ARG(bool, false))),
                  (QStringList{"changeMessageDialog", "requestPassword"}));
        return issue(certificateRequest(), QLatin1String(serial));
    };

    {
        SCOPED_TRACE("the private key's identifier fixed");
        const QByteArray issued = issueForPair("60");
        fixAttribute(CKO_PRIVATE_KEY, CKA_ID);
        const QList<Emission> imported =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
        resetModuleControl();
        ASSERT_EQ(names(imported), (QStringList{"messageError", "closeThatWindow"}));
        EXPECT_EQ(imported[0].arguments.value(0).toString(), pairingFailure(CKR_ATTRIBUTE_READ_ONLY, true, {}));
        for (const CK_OBJECT_HANDLE key : {publicKey, privateKey}) {
            EXPECT_EQ(attribute(m_session, key, CKA_ID).toHex(), "0a0b0c0d");
        }
        EXPECT_EQ(attribute(m_session, publicKey, CKA_SUBJECT), publicSubject);
        EXPECT_EQ(attribute(m_session, privateKey, CKA_SUBJECT), privateSubject);
        EXPECT_EQ(m_manager->findCertificateKey(m_session, certificateWithValue(issued)), 0u);
        EXPECT_EQ(certificateWithValue(ca), 0u);
    }
    {
        SCOPED_TRACE("nothing refused");
        const QByteArray issued = issueForPair("61");
        const QList<Emission> imported =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
        EXPECT_EQ(names(imported),
                  (QStringList{"changeMessageDialog", "updateMainStatus", "updateMainStatus", "closeThatWindow"}));
        QCertificate certificate;
        ASSERT_EQ(certificate.open(issued, 16), 0u);
        for (const CK_OBJECT_HANDLE key : {publicKey, privateKey}) {
            EXPECT_EQ(attribute(m_session, key, CKA_ID).toHex(), sha1.toHex());
            EXPECT_EQ(attribute(m_session, key, CKA_SUBJECT), certificate.subjectData());
        }
        EXPECT_EQ(m_manager->findCertificateKey(m_session, certificateWithValue(issued)), privateKey);
    }
}

// A certificate that starts three days ahead is the server's to issue: it is stored and bound to
// the key pair like any other, and the status says from when it is valid.
TEST_F(FeaturesEnrolmentTest, ACertificateThatStartsLaterIsStoredAndItsStartNamed)
{
    generate();
    const QByteArray issued = issueStartingLater(certificateRequest());
    const QList<Emission> imported =
        request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain({issued}, {}, {serverRoot()})));
    ASSERT_EQ(names(imported),
              (QStringList{"changeMessageDialog", "updateMainStatus", "updateMainStatus", "closeThatWindow"}));
    const QString start = startText(issued);
    EXPECT_EQ(imported[1].arguments.value(0).toString(),
              "Your certificate was imported successfully. It is valid from " + start + ".");
    EXPECT_EQ(imported[2].arguments.value(0).toString(),
              "Your certificate chain was imported successfully. Your certificate is valid from " + start + ".");
    EXPECT_NE(certificateWithValue(issued), 0u);
    EXPECT_NE(certificateWithValue(serverRoot()), 0u);
}

// Every entry of the answer is looked at before anything is stored: the one certificate of the key
// pair is taken, an answer with none or with two is refused, and each refusal is said once.
TEST_F(FeaturesEnrolmentTest, OnlyTheOneCertificateOfTheKeyPairIsTaken)
{
    makeCa();
    const QByteArray modulus = generate();
    const QByteArray requestDer = certificateRequest();
    const QByteArray issued = issue(requestDer);
    const QByteArray again = issue(requestDer, QStringLiteral("8"));
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    const QByteArray foreign = der(QString::fromStdString(m_tokens->demoUserPem()));
    const int certificatesBefore = objects(m_session, CKO_CERTIFICATE).size();
    struct Row
    {
        const char* name;
        QList<QByteArray> endUser;
        QVariantList box;
    };
    const Row refused[] = {
        {"a certificate of another key", {foreign},
         {"Failed to open your certificate (0x%1). Please contact your RA.", 0x80001014u}},
        {"two certificates of the key", {issued, again}, {}},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nextAttempt(), modulus);
        const QList<Emission> answer =
            request("importEndUserCertificateHW", Q_ARG(CertificateChain, chain(row.endUser, {}, {ca})));
        if (row.box.isEmpty()) {
            ASSERT_EQ(names(answer), (QStringList{"messageError", "closeThatWindow"}));
            EXPECT_EQ(answer[0].arguments.value(0).toString(),
                      "The server sent more than one certificate for your key pair. Nothing was stored. Please "
                      "contact your RA.");
        } else {
            ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeThatWindow"}));
            EXPECT_EQ(answer[0].arguments, row.box);
        }
        EXPECT_EQ(objects(m_session, CKO_CERTIFICATE).size(), certificatesBefore);
    }

    // The certificate of the key beside one of another key (and the same one twice): it is taken.
    EXPECT_EQ(nextAttempt(), modulus);
    const QList<Emission> taken = request("importEndUserCertificateHW",
                                          Q_ARG(CertificateChain, chain({foreign, issued, issued}, {}, {ca})));
    ASSERT_EQ(names(taken),
              (QStringList{"changeMessageDialog", "updateMainStatus", "updateMainStatus", "closeThatWindow"}));
    EXPECT_NE(certificateWithValue(issued), 0u);
    EXPECT_EQ(objects(m_session, CKO_CERTIFICATE).size(), certificatesBefore + 2);
}

TEST_F(FeaturesEnrolmentTest, TheChainIsReportedStoredOnlyWhenEachCertificateIsOnTheToken)
{
    makeCa();
    const QByteArray newCa = der(m_dir.filePath("ca.pem"));
    const QByteArray demoCa = der(QString::fromStdString(m_tokens->demoCaPem()));
    const QString stored = "Your certificate chain was imported sucessfully";
    struct Row
    {
        const char* name;
        CertificateChain chain;
        QStringList signals_;
    };
    const Row rows[] = {
        // An answer without CA certificates, or a chain that ends at a root the user trusts already.
        {"an empty chain has nothing left to store", chain({}, {}, {}), {"updateMainStatus", "closeThatWindow"}},
        {"a CA already on the token counts as stored", chain({}, {demoCa}, {}), {"updateMainStatus", "closeThatWindow"}},
        // A broken entry before a good one: the good one is stored, the chain is not complete.
        {"a broken entry spoils the chain", chain({}, {"not a certificate"}, {newCa}),
         {"messageDialogQuint32", "closeThatWindow"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        worker()->setSession(m_session);
        const QList<Emission> answer = request("importCACertificatesHW", Q_ARG(CertificateChain, row.chain));
        ASSERT_EQ(names(answer), row.signals_);
        if (row.signals_.first() == "updateMainStatus") {
            EXPECT_EQ(answer[0].arguments.value(0).toString(), stored);
        }
    }
    EXPECT_NE(certificateWithValue(newCa), 0u);
}

TEST_F(FeaturesEnrolmentTest, AnOrderWhoseNamesCannotBeEncodedEndsWithTheReasonAndSendsNothing)
{
    generate();
    // A server field the request cannot carry: an alternative name without a string type.
    QList<DataRequestMessage> fields = orderFields();
    fields.append(field("dNSName", "host.example", "", true));
    worker()->setListDataRequestMessage(fields);
    const QList<Emission> refused = request("getCertificateHW");
    ASSERT_EQ(names(refused), (QStringList{"messageError", "closeThatWindow"}));
    EXPECT_EQ(refused[0].arguments.value(0).toString(),
              "The certificate request cannot be built (Unknown string type \"\"). Please contact your RA.");

    // An order without alternative names asks for none.
    setOrder(2, QByteArray());
    request("keyPairInToken", Q_ARG(bool, false));
    QList<DataRequestMessage> withoutAlternativeNames = orderFields();
    withoutAlternativeNames.removeLast();
    worker()->setListDataRequestMessage(withoutAlternativeNames);
    const QString requestFile = m_dir.writeFile("plain.der", certificateRequest());
    const QString text = openssl({"req", "-inform", "DER", "-in", requestFile, "-verify", "-noout", "-text"});
    EXPECT_TRUE(text.contains("verify OK")) << text.toStdString();
    EXPECT_FALSE(text.contains("Subject Alternative Name")) << text.toStdString();
}

TEST_F(FeaturesEnrolmentTest, AttributeCertificatesAreStoredOnceAndCounted)
{
    QList<QByteArray> received;
    for (const char* name : {"ac-full.der", "ac-base.der", "ac-bare.der"}) {
        received.append(TempDir::readFile(QStringLiteral(KEYSTEAD_AC_FIXTURES "/") + name));
        ASSERT_FALSE(received.last().isEmpty()) << name;
    }
    worker()->setSession(m_session);
    // One of them is on the token already.
    ASSERT_EQ(request("storeACertificates", Q_ARG(CertificateChain, chain({received[1]}, {}, {})))
                  .value(0).arguments.value(0).toString(),
              "Synchronized 1 new certificate successfully");

    struct Row
    {
        const char* name;
        QList<QByteArray> certificates;
        QString message;
    };
    const Row rows[] = {
        {"three, one known", received, "Synchronized 2 new certificates successfully"},
        {"all known", received, "No certificates were found to synchronize."},
        {"none received", {}, "No certificates were found to synchronize."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QList<Emission> answer = request("storeACertificates", Q_ARG(CertificateChain, chain(row.certificates, {}, {})));
        ASSERT_EQ(names(answer), (QStringList{"messageInformation", "closeThatWindow"}));
        EXPECT_EQ(answer[0].arguments.value(0).toString(), row.message);
    }
    const CK_CERTIFICATE_TYPE attributeType = CKC_X_509_ATTR_CERT;
    const QByteArray attributeTypeValue(reinterpret_cast<const char*>(&attributeType), sizeof attributeType);
    int attributeCertificates = 0;
    for (CK_OBJECT_HANDLE handle : objects(m_session, CKO_CERTIFICATE)) {
        attributeCertificates += attribute(m_session, handle, CKA_CERTIFICATE_TYPE) == attributeTypeValue ? 1 : 0;
    }
    EXPECT_EQ(attributeCertificates, 3);

    // Without a log-in nothing is stored, and the user is told why.
    m_manager->logout(m_session);
    const QList<Emission> loggedOut = request("storeACertificates", Q_ARG(CertificateChain, chain(received, {}, {})));
    ASSERT_EQ(names(loggedOut), (QStringList{"messageDialogQuint32", "closeThatWindow"}));
    EXPECT_EQ(loggedOut[0].arguments.value(0).toString(),
              "Failed to imported the Attribute Certficate. Login error... (0x%1).");
}

TEST_F(FeaturesEnrolmentTest, SigningWithoutASessionEndsTheFlow)
{
    worker()->setSession(0);
    const int before = m_spy->count();
    EXPECT_TRUE(worker()->sign(1, "data", CKM_SHA256_RSA_PKCS).empty());
    const QList<Emission> answer = collect(before);
    ASSERT_EQ(names(answer), (QStringList{"messageError", "closeThatWindow"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "Failed! Session not open.");

    worker()->setSession(m_session);
    const CK_OBJECT_HANDLE key = m_manager->getPrivateKey(m_session, m_demoModulus);
    EXPECT_EQ(worker()->sign(key, "data", CKM_SHA256_RSA_PKCS).size(), 256u);
}


// The steps with a key container of the user's software store instead of a token key.
class FeaturesSoftwareEnrolmentTest : public FeaturesEnrolmentTest
{
protected:
    void setSoftwareOrder(int status, const QString& orderId = OrderId)
    {
        setOrder(status, QByteArray());
        worker()->setOrderID(orderId);
        worker()->setKeySize(1024);
    }

    // The container's key and the request over it; the request's DER.
    QByteArray keyAndRequest()
    {
        setSoftwareOrder(2);
        EXPECT_EQ(names(request("generateKeyPairSW_WIN")), (QStringList{"updateMainStatus", "sesw_buildP10"}));
        const QList<Emission> built = request("getCertificateSW_WIN");
        EXPECT_EQ(names(built), QStringList{"askPassprahse"});
        return QByteArray::fromBase64(built.value(0).arguments.value(0).toByteArray());
    }

    QString containerKeyFile(const QString& container) const
    {
        const std::u16string name(reinterpret_cast<const char16_t*>(container.utf16()),
                                  static_cast<size_t>(container.size()));
        return QString::fromStdString(
                   wincrypt_compat::keyContainerFolder(name.c_str(), nullptr, wincrypt_compat::PROV_RSA_AES)) +
               "/sig.pem";
    }

    // The certificate files of the user's store.
    QStringList storeFiles(const char* store) const
    {
        return QDir(QString::fromStdString(m_stores.storeFolder(false, store))).entryList({"*.cer"}, QDir::Files);
    }

    storetest::StoreRoot m_stores;
};

TEST_F(FeaturesSoftwareEnrolmentTest, TheContainersKeySignsTheOrdersRequest)
{
    const QString requestFile = expectOrderRequest(keyAndRequest(), "sha256WithRSAEncryption");

    // The request carries the key of the order's container, a file only its owner can read.
    const QString keyFile = containerKeyFile(OrderId);
    EXPECT_EQ(openssl({"req", "-inform", "DER", "-in", requestFile, "-noout", "-modulus"}),
              openssl({"rsa", "-in", keyFile, "-noout", "-modulus"}));
    EXPECT_EQ(storetest::fileMode(keyFile.toStdString()) & 0777u, 0600u);

    // The next run for the order finds that key again.
    EXPECT_EQ(names(request("generateKeyPairSW_WIN")), (QStringList{"updateMainStatus", "sesw_buildP10"}));
    const QString again = m_dir.writeFile("again.der", QByteArray::fromBase64(
        request("getCertificateSW_WIN").value(0).arguments.value(0).toByteArray()));
    EXPECT_EQ(openssl({"req", "-inform", "DER", "-in", again, "-noout", "-modulus"}),
              openssl({"rsa", "-in", keyFile, "-noout", "-modulus"}));
}

TEST_F(FeaturesSoftwareEnrolmentTest, RefusalsAndMissingKeysEndTheStep)
{
    // Without a key, no request is built.
    setSoftwareOrder(2);
    const QList<Emission> noKey = request("getCertificateSW_WIN");
    ASSERT_EQ(names(noKey), (QStringList{"messageDialogQuint32", "closeThatWindow"}));
    EXPECT_EQ(noKey[0].arguments, (QVariantList{"Error generating the key pair. Crypto Api error (0x%1).", 0u}));

    // Status 1: the key is made, then the order is refused.
    setSoftwareOrder(1);
    const QList<Emission> notYet = request("generateKeyPairSW_WIN");
    ASSERT_EQ(names(notYet), (QStringList{"updateMainStatus", "messageError", "closeThatWindow"}));
    EXPECT_EQ(notYet[0].arguments.value(0).toString(), "The key was found or generated successfully");
    EXPECT_EQ(notYet[1].arguments.value(0).toString(),
              "Your request is not yet available to continue the process. If you have any questions please, "
              "contact your RA.");
    EXPECT_TRUE(QFile::exists(containerKeyFile(OrderId)));

    // An order name that reads as a path names a container inside the user's store all the same.
    setSoftwareOrder(2, QStringLiteral("../../../outside"));
    ASSERT_EQ(names(request("generateKeyPairSW_WIN")), (QStringList{"updateMainStatus", "sesw_buildP10"}));
    const QString keyFile = QFileInfo(containerKeyFile(QStringLiteral("../../../outside"))).canonicalFilePath();
    EXPECT_TRUE(keyFile.startsWith(QFileInfo(QString::fromStdString(m_stores.path())).canonicalFilePath() + "/"))
        << keyFile.toStdString();

    // A key size the store cannot make.
    setSoftwareOrder(2, QStringLiteral("10-0000-0001"));
    worker()->setKeySize(100);
    const QList<Emission> badSize = request("generateKeyPairSW_WIN");
    ASSERT_EQ(names(badSize), (QStringList{"messageDialogQuint32", "closeThatWindow"}));
    EXPECT_EQ(badSize[0].arguments.value(0).toString(), "Error generation the Key Pair. Crypto Api error (0x%1).");
}

TEST_F(FeaturesSoftwareEnrolmentTest, TheIssuedCertificateGoesToTheStoreBoundToItsKey)
{
    makeCa();
    const QByteArray issued = issue(keyAndRequest());
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    const QByteArray foreign = der(QString::fromStdString(m_tokens->demoUserPem()));
    const QStringList stored{"updateMainStatus", "updateMainStatus", "updateMainStatus", "saveOnP12File",
                             "closeThatWindow"};

    // A certificate of another key beside the right one spoils nothing. The root that ends the
    // chain is not among the user's roots yet: the user is asked first.
    const QList<Emission> asked =
        request("storeCertificates_WIN", Q_ARG(CertificateChain, chain({foreign, issued}, {}, {ca})));
    ASSERT_EQ(names(asked), (QStringList{"updateMainStatus", "rootCertificateToConfirm"}));
    EXPECT_EQ(asked[0].arguments.value(0).toString(), "The User certificate is stored in your store.");
    EXPECT_EQ(asked[1].arguments.value(0).toByteArray(), ca);
    EXPECT_EQ(storeFiles("MY").size(), 1);
    EXPECT_TRUE(storeFiles("ROOT").isEmpty());
    const QList<Emission> confirmed = request("storeRootCertificate", Q_ARG(bool, true));
    ASSERT_EQ(names(confirmed), stored.mid(1));
    EXPECT_EQ(confirmed[0].arguments.value(0).toString(), "The Root certificate is stored in your Root store.");
    EXPECT_EQ(confirmed[1].arguments.value(0).toString(),
              "The process finished successfully. Your certificate is in your personal store.");

    // The store's lookup finds the digital ID with the key that matches the certificate.
    QCertificate certificate;
    ASSERT_EQ(certificate.open(issued, 16), 0u);
    QDigitalID digitalId;
    ASSERT_EQ(QOSManager::findSystemDigitalID(certificate.digest(1), &digitalId), 0u);
    EXPECT_EQ(digitalId.certificate().data(), issued);
    EXPECT_EQ(openssl({"rsa", "-in", containerKeyFile(OrderId), "-noout", "-modulus"}).trimmed(),
              "Modulus=" + QString::fromLatin1(certificate.modulus().toHex().toUpper()));
    EXPECT_EQ(storeFiles("ROOT").size(), 1);

    // Again: the root is among the user's roots and counts as stored, with no question.
    const QList<Emission> again = request("storeCertificates_WIN", Q_ARG(CertificateChain, chain({issued}, {}, {ca})));
    ASSERT_EQ(names(again), stored);
    EXPECT_EQ(again[1].arguments.value(0).toString(), "The Root certificate is stored in your Root store.");
    EXPECT_EQ(storeFiles("MY").size(), 1);
    // Nothing waits for an answer any more.
    EXPECT_EQ(names(request("storeRootCertificate", Q_ARG(bool, true))), QStringList{"closeThatWindow"});
}

TEST_F(FeaturesSoftwareEnrolmentTest, ACertificateThatStartsLaterIsStoredAndItsStartNamed)
{
    const QByteArray issued = issueStartingLater(keyAndRequest());
    ASSERT_EQ(names(request("storeCertificates_WIN", Q_ARG(CertificateChain, chain({issued}, {}, {serverRoot()})))),
              (QStringList{"updateMainStatus", "rootCertificateToConfirm"}));
    const QList<Emission> confirmed = request("storeRootCertificate", Q_ARG(bool, true));
    ASSERT_EQ(names(confirmed),
              (QStringList{"updateMainStatus", "updateMainStatus", "saveOnP12File", "closeThatWindow"}));
    EXPECT_EQ(confirmed[1].arguments.value(0).toString(),
              "The process finished successfully. Your certificate is in your personal store. It is valid from " +
                  startText(issued) + ".");
    EXPECT_EQ(storeFiles("MY").size(), 1);
    EXPECT_EQ(storeFiles("ROOT").size(), 1);
}

TEST_F(FeaturesSoftwareEnrolmentTest, ARootTheUserDeclinesIsLeftOutAndTheRestKept)
{
    makeCa();
    const QByteArray issued = issue(keyAndRequest());
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    ASSERT_EQ(names(request("storeCertificates_WIN", Q_ARG(CertificateChain, chain({issued}, {}, {ca})))),
              (QStringList{"updateMainStatus", "rootCertificateToConfirm"}));
    const QList<Emission> declined = request("storeRootCertificate", Q_ARG(bool, false));
    ASSERT_EQ(names(declined), (QStringList{"updateMainStatus", "updateMainStatus", "saveOnP12File", "closeThatWindow"}));
    EXPECT_EQ(declined[0].arguments.value(0).toString(), "The Root certificate was not added to your Root store.");
    EXPECT_EQ(storeFiles("MY").size(), 1);
    EXPECT_TRUE(storeFiles("ROOT").isEmpty());
}

TEST_F(FeaturesSoftwareEnrolmentTest, AnswersWithoutTheKeysCertificateOrItsChainStoreNothing)
{
    makeCa();
    const QByteArray issued = issue(keyAndRequest());
    const QByteArray ca = der(m_dir.filePath("ca.pem"));
    const QByteArray foreign = der(QString::fromStdString(m_tokens->demoUserPem()));
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", m_dir.filePath("other.key"), "-out",
             m_dir.filePath("other.pem"), "-subj", "/CN=Unrelated Root", "-days", "30"});
    const QByteArray unrelated = der(m_dir.filePath("other.pem"));
    const QVariantList otherKey{"Failed to open the Certificate (0x%1). Please contact your RA.", 0x80001014u};
    struct Row
    {
        const char* name;
        CertificateChain answer;
        // The one box: messageDialogQuint32's arguments, or messageError's text.
        QVariantList box;
    };
    const Row rows[] = {
        {"no end-user certificate", chain({}, {}, {ca}),
         {"The process finished unsuccessfully (0x%1). Please contact your RA.", 0xFFFFFFFFu}},
        {"a certificate of another key", chain({foreign}, {ca}, {ca}), otherKey},
        {"not a certificate", chain({"garbage"}, {}, {ca}), otherKey},
        {"two certificates of the key", chain({issued, issue(keyAndRequest(), QStringLiteral("8"))}, {}, {ca}),
         {"The server sent more than one certificate for your key pair. Nothing was stored. Please contact your RA."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QList<Emission> answer = request("storeCertificates_WIN", Q_ARG(CertificateChain, row.answer));
        ASSERT_EQ(answer.size(), 2) << names(answer).join(' ').toStdString();
        EXPECT_EQ(answer[1].name, "closeThatWindow");
        EXPECT_EQ(answer[0].name, row.box.size() == 2 ? "messageDialogQuint32" : "messageError");
        EXPECT_EQ(answer[0].arguments, row.box);
    }
    EXPECT_TRUE(storeFiles("MY").isEmpty());
    EXPECT_TRUE(storeFiles("ROOT").isEmpty());
    EXPECT_TRUE(storeFiles("CA").isEmpty());

    // The same certificate with no CA certificate at all, or with only a root of another CA, which
    // is no part of its chain: taken, and checked as any other, as on the token; the other root is
    // left out.
    const QStringList taken{"updateMainStatus", "updateMainStatus", "saveOnP12File", "closeThatWindow"};
    const QList<Emission> stray = request("storeCertificates_WIN", Q_ARG(CertificateChain, chain({issued}, {}, {unrelated})));
    ASSERT_EQ(names(stray), taken);
    EXPECT_EQ(storeFiles("MY").size(), 1);
    EXPECT_TRUE(storeFiles("ROOT").isEmpty());
    EXPECT_TRUE(storeFiles("CA").isEmpty());
    const QList<Emission> alone = request("storeCertificates_WIN", Q_ARG(CertificateChain, chain({issued}, {}, {})));
    ASSERT_EQ(names(alone), taken);
    EXPECT_EQ(storeFiles("MY").size(), 1);
}

} // namespace
