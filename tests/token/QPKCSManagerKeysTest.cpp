/*
 * Checks how QPKCSManager stores keys and certificates on a PKCS#11 token, and how it finds them,
 * digests and signs with them. A fixture opens a session on slot 0 and logs in as the user, then
 * each test imports through the manager and reads the token back with findObjects and
 * getAttributeValue. Independent checks come from the openssl command line (modulus digests,
 * subject key identifiers, signature verification) and from pkcs11-tool listings. Other cases use
 * the module's control functions to hide mechanisms or make one call fail, then check which
 * PKCS#11 calls were made and what stayed on the token.
 */
#include "token/QPKCSManager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <set>
#include <gtest/gtest.h>

#include "crypto/QACertificate.h"
#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "foundation/AppResult.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/TempDir.h"
#include "tests/token/StandInManagerTest.h"

using KeysteadTest::StandInManagerTest;
using KeysteadTest::TempDir;

namespace {

using Inject = int (*)(const char*, CK_RV, int);
using Hide = int (*)(CK_MECHANISM_TYPE);

// The fixture directory comes in at build time, and the file name is appended after a slash.
QString keyFixture(const char* name)
{
    return QStringLiteral(KEYSTEAD_KEY_FIXTURES "/") + QLatin1String(name);
}

QString acFixture(const char* name)
{
    return QStringLiteral(KEYSTEAD_AC_FIXTURES "/") + QLatin1String(name);
}

// The openssl command line as the independent check; `input` goes to its standard input.
QByteArray openssl(const QStringList& arguments, bool* ok = nullptr, const QByteArray& input = QByteArray())
{
    // When ok is given, a failure is handed back to the caller instead of failing the test; the
    // signature check uses this, since a failed verification is a valid outcome there.
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input);
    // The write channel is closed after the input is written, so commands that read standard
    // input, like dgst, see its end and finish.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(60000);
    const bool succeeded =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok) {
        *ok = succeeded;
    } else {
        EXPECT_TRUE(succeeded) << arguments.join(' ').toStdString() << "\n"
                               << process.readAllStandardError().toStdString();
    }
    // Standard output is returned even when the command failed, so callers that pass ok must check
    // it before using the output.
    return process.readAllStandardOutput();
}

// The identifiers (hexadecimal) of the certificate and private-key objects that `pkcs11-tool
// --list-objects` shows under a label, each with the object's kind. An object's lines after its
// first are indented, so a match never runs into the next object.
QList<QPair<QString, QString>> listedWithLabel(const QString& listing, const QString& label)
{
    // The pattern matches an object header, then indented lines up to the label line, then more up
    // to the ID line. For example "Private Key Object; RSA", "  label: Signing ID" and "  ID:
    // ab12" gives ("Private Key", "ab12"). The label is escaped, so characters in it are matched
    // literally.
    const QRegularExpression object(QStringLiteral("(Certificate|Private Key) Object[^\\n]*\\n"
                                                   "(?:[ \\t][^\\n]*\\n)*?[ \\t]+label:\\s*%1\\n"
                                                   "(?:[ \\t][^\\n]*\\n)*?[ \\t]+ID:\\s*([0-9a-f]+)")
                                        .arg(QRegularExpression::escape(label)));
    QList<QPair<QString, QString>> found;
    for (auto it = object.globalMatch(listing); it.hasNext();) {
        const auto match = it.next();
        // Capture 1 is the object kind and capture 2 is the lowercase hex identifier, kept as text
        // for comparing with openssl's output.
        found.append({match.captured(1), match.captured(2)});
    }
    return found;
}

class KeysTest : public StandInManagerTest
{
protected:
    void SetUp() override
    {
        // When the base fixture has already failed fatally, there may be no usable module, so no
        // session is opened.
        StandInManagerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Every test runs on slot 0 with a user login, so private keys can be created and found.
        m_session = openSession(0);
        ASSERT_EQ(m_manager.login(m_session, CKU_USER, userPin()), 0u);
    }
    void TearDown() override
    {
        // A test can rebind the manager or finalize it; the session is closed only while the
        // manager is still bound.
        if (m_manager.isBound()) {
            m_manager.closeSession(m_session);
        }
        StandInManagerTest::TearDown();
    }

    QDigitalID digitalId(const char* name)
    {
        QDigitalID id;
        // Every key fixture is opened with the same password.
        EXPECT_EQ(id.open(keyFixture(name), QStringLiteral("test")), 0u) << name;
        return id;
    }
    QCertificate certificate(const QString& path)
    {
        QCertificate c;
        EXPECT_EQ(c.open(path), 0u) << path.toStdString();
        return c;
    }

    QVector<CK_OBJECT_HANDLE> find(CK_OBJECT_CLASS objectClass, const QByteArray& id = QByteArray())
    {
        CK_ATTRIBUTE search[] = {
            {CKA_CLASS, &objectClass, sizeof(objectClass)},
            {CKA_ID, const_cast<char*>(id.constData()), static_cast<CK_ULONG>(id.size())}};
        QVector<CK_OBJECT_HANDLE> found;
        EXPECT_EQ(m_manager.findObjects(m_session, search, id.isNull() ? 1 : 2, &found), 0u);
        return found;
    }
    QByteArray bytes(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
    {
        QVariant value;
        // Attribute values come back as a QVariant; bytes() and flag() convert them, and a failed
        // read fails the test.
        EXPECT_EQ(m_manager.getAttributeValue(m_session, object, type, &value), 0u);
        return value.toByteArray();
    }
    bool flag(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type)
    {
        QVariant value;
        EXPECT_EQ(m_manager.getAttributeValue(m_session, object, type, &value), 0u);
        return value.toBool();
    }

    CK_SESSION_HANDLE m_session = CK_INVALID_HANDLE;
};

} // namespace

TEST_F(KeysTest, DigitalIdSizes)
{
    struct Case
    {
        const char* file;
        quint32 expected;
    };
    // Sizes 512 and 4096 are refused and 768 and 2048 are taken, so the accepted range lies within
    // 768 to 2048 bits.
    const Case cases[] = {
        {"id-512.p12", KeyTooSmall}, {"id-768.p12", 0}, {"id-2048.p12", 0}, {"id-4096.p12", KeyTooLarge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QDigitalID id = digitalId(c.file);
        const QByteArray ckaId = id.certificate().PKCS11ID();
        clearLog();
        EXPECT_EQ(m_manager.importDigitalID(m_session, &id, QString(), false), c.expected);
        if (c.expected != 0) {
            // A refused size is turned away before anything is written: the log shows no
            // C_CreateObject, and no certificate is left.
            EXPECT_EQ(calls("C_CreateObject"), 0) << callLog();
            EXPECT_TRUE(find(CKO_CERTIFICATE, ckaId).isEmpty());
            continue;
        }
        // The certificate and its private key, and no public key.
        const auto certificates = find(CKO_CERTIFICATE, ckaId);
        const auto keys = find(CKO_PRIVATE_KEY, ckaId);
        ASSERT_EQ(certificates.size(), 1);
        ASSERT_EQ(keys.size(), 1);
        EXPECT_TRUE(find(CKO_PUBLIC_KEY, ckaId).isEmpty());
        // The expected label is built from the file name: "id-768.p12" becomes "id-768", then "Key
        // 768", so the label is "Key 768 - Key 768".
        const QString subject = QString::fromLatin1(c.file).section('.', 0, 0).replace("id-", "Key ");
        EXPECT_EQ(QString::fromUtf8(bytes(certificates[0], CKA_LABEL)), subject + " - " + subject);
        EXPECT_EQ(QString::fromUtf8(bytes(keys[0], CKA_LABEL)), subject + " - " + subject);
        // The imported private key must be sensitive, non-extractable, private and able to sign.
        EXPECT_TRUE(flag(keys[0], CKA_SENSITIVE));
        EXPECT_FALSE(flag(keys[0], CKA_EXTRACTABLE));
        EXPECT_TRUE(flag(keys[0], CKA_PRIVATE));
        EXPECT_TRUE(flag(keys[0], CKA_SIGN));
    }
}

TEST_F(KeysTest, IdentifierIsTheSha1OfTheModulusPerOpenssl)
{
    QDigitalID id = digitalId("id-2048.p12");
    ASSERT_EQ(m_manager.importDigitalID(m_session, &id, QStringLiteral("Signing ID"), false), 0u);

    // openssl: the modulus of the certificate, then SHA-1 over its bytes.
    const QByteArray modulusLine =
        openssl({"x509", "-in", keyFixture("id-2048.pem"), "-noout", "-modulus"}).trimmed();
    ASSERT_TRUE(modulusLine.startsWith("Modulus="));
    const QByteArray modulus = QByteArray::fromHex(modulusLine.mid(8));
    // With -r, dgst prints the hex digest first, so its first 40 characters are the 20-byte SHA-1.
    const QByteArray digest = openssl({"dgst", "-sha1", "-r"}, nullptr, modulus).left(40);
    ASSERT_EQ(digest.size(), 40);
    const QByteArray ckaId = QByteArray::fromHex(digest);
    // The certificate and its key both carry that digest as CKA_ID, so they pair up by identifier.
    EXPECT_EQ(find(CKO_CERTIFICATE, ckaId).size(), 1);
    EXPECT_EQ(find(CKO_PRIVATE_KEY, ckaId).size(), 1);

    // And as another client reads them.
    if (!toolUsable()) {
        // pkcs11-tool is optional; without it, the check against another client is skipped after
        // the manager's own checks have passed.
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    const QString listing = pkcs11Tool({"--slot", "0", "--login", "--pin", userPin(), "--list-objects"});
    const auto listed = listedWithLabel(listing, QStringLiteral("Signing ID"));
    for (const auto& object : listed) {
        EXPECT_EQ(object.second.toLatin1(), digest) << object.first.toStdString();
    }
    // Exactly two objects must carry the label, the certificate and the key, and the loop above
    // has already checked that each has the digest as its ID.
    EXPECT_EQ(listed.size(), 2) << listing.toStdString();
}

// A key made on the token for an order whose certificate comes later: the digital ID's certificate
// is stored beside it, and the key takes the digital ID's names.
TEST_F(KeysTest, AKeyAlreadyOnTheTokenTakesTheDigitalIdsNames)
{
    QDigitalID id = digitalId("id-768.p12");
    ASSERT_EQ(m_manager.importDigitalID(m_session, &id, QStringLiteral("First"), false), 0u);
    const QCertificate certificate = id.certificate();
    const QByteArray ckaId = certificate.PKCS11ID();
    const auto certificates = find(CKO_CERTIFICATE, ckaId);
    ASSERT_EQ(certificates.size(), 1);
    // Deleting the certificate leaves a key on the token with no certificate for it.
    ASSERT_EQ(m_manager.destroyObject(m_session, certificates[0]), 0u);
    const auto keys = find(CKO_PRIVATE_KEY, ckaId);
    ASSERT_EQ(keys.size(), 1);
    const CK_OBJECT_HANDLE key = keys[0];
    QByteArray oldNames[] = {"Order key", "order", "order subject"};
    CK_ATTRIBUTE rename[] = {{CKA_LABEL, oldNames[0].data(), static_cast<CK_ULONG>(oldNames[0].size())},
                             {CKA_ID, oldNames[1].data(), static_cast<CK_ULONG>(oldNames[1].size())},
                             {CKA_SUBJECT, oldNames[2].data(), static_cast<CK_ULONG>(oldNames[2].size())}};
    // The key gets a label, ID and subject that differ from anything in the digital ID, so the
    // import below must rewrite all three.
    ASSERT_EQ(m_manager.setAttributeValue(m_session, key, rename, 3), 0u);

    clearLog();
    EXPECT_EQ(m_manager.importDigitalID(m_session, &id, QStringLiteral("Second"), false),
              PrivateKeyExistsNotImported);
    // Only the certificate is created; a second private key would show as a second C_CreateObject.
    EXPECT_EQ(calls("C_CreateObject"), 1) << "the certificate, no second key\n" << callLog();
    const auto stored = find(CKO_CERTIFICATE, ckaId);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(bytes(stored[0], CKA_VALUE), certificate.data());
    EXPECT_EQ(bytes(stored[0], CKA_LABEL), QByteArray("Second"));
    EXPECT_EQ(find(CKO_PRIVATE_KEY, ckaId), QVector<CK_OBJECT_HANDLE>{key});
    EXPECT_EQ(bytes(key, CKA_LABEL), QByteArray("Second"));
    // The key's subject becomes the certificate's DER subject, and its ID returns to the
    // certificate's, so the old ID "order" finds nothing.
    EXPECT_EQ(bytes(key, CKA_SUBJECT), certificate.subjectData());
    EXPECT_TRUE(find(CKO_PRIVATE_KEY, "order").isEmpty());
    // findCertificate sees the new certificate at once, which shows the certificate cache was
    // reloaded after the import.
    EXPECT_TRUE(m_manager.findCertificate(certificate.digest(1))) << "the cache was read again";

    // As another client reads the token: the certificate and the key under the new label and the
    // digital ID's identifier.
    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    const QString listing = pkcs11Tool({"--slot", "0", "--login", "--pin", userPin(), "--list-objects"});
    const auto listed = listedWithLabel(listing, QStringLiteral("Second"));
    using Listed = std::set<QPair<QString, QString>>;
    const Listed expected = {{"Certificate", QString::fromLatin1(ckaId.toHex())},
                             {"Private Key", QString::fromLatin1(ckaId.toHex())}};
    EXPECT_EQ(Listed(listed.begin(), listed.end()), expected) << listing.toStdString();
    EXPECT_FALSE(listing.contains("Order key")) << listing.toStdString();
}

// Only the private half counts as the key being there: with the public half alone the digital ID is
// imported whole.
TEST_F(KeysTest, APublicKeyAloneLetsTheDigitalIdIn)
{
    QDigitalID id = digitalId("id-768.p12");
    const QCertificate certificate = id.certificate();
    QByteArray modulus = certificate.modulus();
    QByteArray exponent = certificate.publicExponent();
    QByteArray label("Public half");
    CK_OBJECT_CLASS keyClass = CKO_PUBLIC_KEY;
    CK_KEY_TYPE keyType = CKK_RSA;
    CK_BBOOL onToken = CK_TRUE;
    CK_ATTRIBUTE publicKey[] = {{CKA_CLASS, &keyClass, sizeof keyClass},
                                {CKA_KEY_TYPE, &keyType, sizeof keyType},
                                {CKA_TOKEN, &onToken, sizeof onToken},
                                {CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())},
                                {CKA_MODULUS, modulus.data(), static_cast<CK_ULONG>(modulus.size())},
                                {CKA_PUBLIC_EXPONENT, exponent.data(), static_cast<CK_ULONG>(exponent.size())}};
    CK_OBJECT_HANDLE half = CK_INVALID_HANDLE;
    // Six attributes, with no CKA_ID, describing only the public half of the digital ID's key.
    ASSERT_EQ(m_manager.C_CreateObject(m_session, publicKey, 6, &half), static_cast<CK_RV>(CKR_OK));

    // With no private key on the token, the import returns 0 and stores the private key.
    EXPECT_EQ(m_manager.importDigitalID(m_session, &id, QStringLiteral("Whole"), false), 0u);
    const auto keys = find(CKO_PRIVATE_KEY, certificate.PKCS11ID());
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(bytes(keys[0], CKA_LABEL), QByteArray("Whole"));
    // The public key object keeps its own label, so the import leaves it alone.
    EXPECT_EQ(bytes(half, CKA_LABEL), label);
}

TEST_F(KeysTest, ACertificateAlreadyOnTheTokenGetsItsKey)
{
    QDigitalID id = digitalId("id-768.p12");
    QCertificate alone = id.certificate();
    // The certificate is imported on its own first, with no label.
    ASSERT_EQ(m_manager.importCertificate(m_session, &alone, QString(), false, false, nullptr), 0u);
    // The existing certificate does not count as a conflict, so the import adds the key and
    // returns 0.
    EXPECT_EQ(m_manager.importDigitalID(m_session, &id, QStringLiteral("Joined"), false), 0u);
    const QByteArray ckaId = alone.PKCS11ID();
    ASSERT_EQ(find(CKO_CERTIFICATE, ckaId).size(), 1);
    ASSERT_EQ(find(CKO_PRIVATE_KEY, ckaId).size(), 1);
    // The certificate found again took the new label.
    EXPECT_EQ(bytes(find(CKO_CERTIFICATE, ckaId)[0], CKA_LABEL), QByteArray("Joined"));
}

TEST_F(KeysTest, AKeyTheTokenRefusesTakesItsNewCertificateAlong)
{
    // Logged out, the public certificate can be created but the private key cannot.
    m_manager.logout(m_session);
    QDigitalID id = digitalId("id-768.p12");
    EXPECT_EQ(m_manager.importDigitalID(m_session, &id, QString(), false),
              static_cast<quint32>(CKR_USER_NOT_LOGGED_IN));
    // Exactly one C_DestroyObject, the certificate that this import had just created.
    EXPECT_EQ(calls("C_DestroyObject"), 1) << callLog();
    EXPECT_TRUE(find(CKO_CERTIFICATE, id.certificate().PKCS11ID()).isEmpty());

    // A full token: the module's code comes back and nothing stays.
    ASSERT_EQ(m_manager.login(m_session, CKU_USER, userPin()), 0u);
    // The injected error hits the first create, so nothing at all is written for this import.
    control<Inject>("simp11_inject")("C_CreateObject", CKR_DEVICE_MEMORY, 1);
    EXPECT_EQ(m_manager.importDigitalID(m_session, &id, QString(), false),
              static_cast<quint32>(CKR_DEVICE_MEMORY));
    // The module's own code comes back as the result, and no certificate of this import stays on
    // the token.
    EXPECT_TRUE(find(CKO_CERTIFICATE, id.certificate().PKCS11ID()).isEmpty());
}

// The CA certificates the same import stored go too when the key is refused; one that was on the
// token before stays.
TEST_F(KeysTest, AKeyTheTokenRefusesTakesTheCaCertificatesOfItsImportAlong)
{
    const QCertificate root = certificate(keyFixture("root.pem"));
    const QCertificate intermediate = certificate(keyFixture("intermediate.pem"));
    const QCertificate user = certificate(keyFixture("chain-user.pem"));
    struct Case
    {
        const char* name;
        bool rootBefore;
    };
    for (const Case& c : {Case{"a new chain", false}, Case{"its root on the token before", true}}) {
        SCOPED_TRACE(c.name);
        for (const QCertificate* stored : {&root, &intermediate, &user}) {
            // Certificates on the token are kept between cases, so every copy from an earlier case
            // is deleted first to start clean.
            for (CK_OBJECT_HANDLE handle : find(CKO_CERTIFICATE, stored->PKCS11ID())) {
                ASSERT_EQ(m_manager.destroyObject(m_session, handle), 0u);
            }
        }
        if (c.rootBefore) {
            // In the second case the root is put on the token before the import, while the user is
            // still logged in.
            QCertificate before = certificate(keyFixture("root.pem"));
            ASSERT_EQ(m_manager.importCertificate(m_session, &before, QString(), false, false, nullptr), 0u);
        }
        // Logged out, the public certificates can be created but the private key cannot.
        m_manager.logout(m_session);
        QDigitalID id = digitalId("chain-user.p12");
        // The final true asks for the chain to be imported too, so root and intermediate are
        // written before the key fails.
        EXPECT_EQ(m_manager.importDigitalID(m_session, &id, QString(), true),
                  static_cast<quint32>(CKR_USER_NOT_LOGGED_IN));
        // The root stays only when it was there before; the intermediate and the user certificate
        // came from this import, so both are removed.
        EXPECT_EQ(find(CKO_CERTIFICATE, root.PKCS11ID()).size(), c.rootBefore ? 1 : 0);
        EXPECT_TRUE(find(CKO_CERTIFICATE, intermediate.PKCS11ID()).isEmpty());
        EXPECT_TRUE(find(CKO_CERTIFICATE, user.PKCS11ID()).isEmpty());
        // Logging in again restores the state SetUp left, for the next case and for TearDown.
        ASSERT_EQ(m_manager.login(m_session, CKU_USER, userPin()), 0u);
    }
}

TEST_F(KeysTest, TheSameCertificateTwice)
{
    QCertificate user = certificate(keyFixture("id-768.pem"));
    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
    // This call passes a handle pointer, so it receives the stored object's handle.
    ASSERT_EQ(m_manager.importCertificate(m_session, &user, QStringLiteral("Mine"), false, true, &handle),
              0u);
    ASSERT_NE(handle, CK_INVALID_HANDLE);
    EXPECT_EQ(bytes(handle, CKA_LABEL), QByteArray("Mine"));
    EXPECT_EQ(bytes(handle, CKA_VALUE), user.data());
    // The ID is the one PKCS11ID() computes, and the issuer attribute holds the certificate's DER
    // issuer.
    EXPECT_EQ(bytes(handle, CKA_ID), user.PKCS11ID());
    EXPECT_EQ(bytes(handle, CKA_ISSUER), user.issuerData());
    // The cache was read again.
    EXPECT_TRUE(m_manager.findCertificate(user.digest(1)));

    // A second import of the same certificate returns AlreadyExists but still sets the label it
    // was given.
    EXPECT_EQ(m_manager.importCertificate(m_session, &user, QStringLiteral("Renamed"), false, true, nullptr),
              AlreadyExists);
    EXPECT_EQ(bytes(handle, CKA_LABEL), QByteArray("Renamed"));
    // An empty label makes the import set the default label again, built from the certificate's
    // names.
    EXPECT_EQ(m_manager.importCertificate(m_session, &user, QString(), false, true, nullptr), AlreadyExists);
    EXPECT_EQ(bytes(handle, CKA_LABEL), QByteArray("Key 768 - Key 768"));
    // Even after three imports there is only one certificate object.
    EXPECT_EQ(find(CKO_CERTIFICATE, user.PKCS11ID()).size(), 1);
}

// A key that another program put on the token under an identifier of its own: the certificate
// imported for it, the first time or again, carries that identifier, so the two stay paired. Without
// such a key the certificate takes SHA-1 of its modulus, as before.
TEST_F(KeysTest, ACertificateKeepsThePairingOfAKeyMadeElsewhere)
{
    if (!toolUsable()) {
        // This test writes objects with pkcs11-tool, so it cannot run without it.
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    struct Case
    {
        const char* name;
        // The key's CKA_ID (hexadecimal) as the other program wrote it; "" writes none.
        const char* keyId;
        // The certificate's CKA_ID when the other program stored it too; null when it did not.
        const char* certificateId;
        // The certificate's CKA_ID after the import; null: SHA-1 of its modulus.
        const char* expectedId;
    };
    // For example, id-768's key is written with ID 0a0b0c and no certificate, so the imported
    // certificate takes 0a0b0c instead of its computed ID.
    const Case cases[] = {
        {"id-768", "0a0b0c", nullptr, "0a0b0c"},
        {"id-2048", "f00d", "f00d", "f00d"},
        // Imported before with SHA-1 of the modulus, which left it apart from its key.
        {"umlaut", "beef", "", "beef"},
        {"chain-user", "=", nullptr, nullptr},
        {"id-4096", "", nullptr, nullptr},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p12 = keyFixture(c.name) + QStringLiteral(".p12");
        const QString keyFile = dir.filePath(QLatin1String(c.name) + QStringLiteral(".key"));
        // The private key is taken from the PKCS#12 file unencrypted, so pkcs11-tool can write it.
        openssl({"pkcs12", "-in", p12, "-nocerts", "-nodes", "-passin", "pass:test", "-out", keyFile});
        QCertificate certificate = this->certificate(keyFixture(c.name) + QStringLiteral(".pem"));
        const QString computedId = QString::fromLatin1(certificate.PKCS11ID().toHex());
        const auto idArguments = [&](const char* id) {
            // "=" stands for the ID the manager would compute, and "" means pkcs11-tool gets no
            // --id.
            const QString given = qstrcmp(id, "=") == 0 ? computedId : QString::fromLatin1(id);
            return given.isEmpty() ? QStringList() : QStringList{"--id", given};
        };
        pkcs11Tool(QStringList{"--slot", "0", "--login", "--pin", userPin(), "--write-object", keyFile, "--type",
                               "privkey", "--label", "Elsewhere"} +
                   idArguments(c.keyId));
        if (c.certificateId) {
            const QString der = dir.filePath(QLatin1String(c.name) + QStringLiteral(".der"));
            openssl({"x509", "-in", keyFixture(c.name) + QStringLiteral(".pem"), "-outform", "DER", "-out", der});
            pkcs11Tool(QStringList{"--slot", "0", "--login", "--pin", userPin(), "--write-object", der, "--type",
                                   "cert", "--label", "Elsewhere"} +
                       (QString::fromLatin1(c.certificateId).isEmpty() ? idArguments("=")
                                                                        : idArguments(c.certificateId)));
        }
        // The manager is bound to the module again, so it sees the objects pkcs11-tool wrote from
        // its own process; a new session and login follow.
        ASSERT_EQ(m_manager.initialize(QString::fromStdString(SoftHsmFixture::modulePath())), 0u);
        m_session = openSession(0);
        ASSERT_EQ(m_manager.login(m_session, CKU_USER, userPin()), 0u);

        EXPECT_EQ(m_manager.importCertificate(m_session, &certificate, QString(), false, true, nullptr),
                  c.certificateId ? AlreadyExists : 0u);
        CK_OBJECT_HANDLE stored = CK_INVALID_HANDLE;
        ASSERT_EQ(m_manager.findCertificateObject(certificate.digest(1), m_session, &stored, CKO_CERTIFICATE), 0u);
        const QByteArray expected =
            c.expectedId ? QByteArray::fromHex(c.expectedId) : certificate.PKCS11ID();
        EXPECT_EQ(bytes(stored, CKA_ID).toHex(), expected.toHex());
        // Whichever path the import took, the label is "subject label - issuer common name".
        EXPECT_EQ(bytes(stored, CKA_LABEL), QStringLiteral("%1 - %2")
                                                .arg(certificate.subjectLabel(), certificate.issuerCommonName())
                                                .toUtf8());
        // Only cases whose key was written with an ID are checked for a key lookup that leads back
        // to the key pkcs11-tool wrote.
        if (c.keyId[0] != '\0') {
            // The program finds the certificate's key as it does for signing and deleting.
            const CK_OBJECT_HANDLE key = m_manager.findCertificateKey(m_session, stored);
            ASSERT_NE(key, 0u);
            EXPECT_EQ(bytes(key, CKA_LABEL), QByteArray("Elsewhere"));
        }
        // Each case closes its session, because the next one binds the manager again and opens a
        // new session.
        m_manager.closeSession(m_session);
    }
}

// CA certificates of EC keys (common among intermediates) each have an identifier of their own:
// SHA-1 of the public key's bits, what openssl writes as their subject key identifier. SHA-1 of an
// empty modulus gave every one of them the same.
TEST_F(KeysTest, EcCaCertificatesAreIdentifiedByTheirPublicKeys)
{
    TempDir dir;
    QSet<QByteArray> ids;
    for (const char* curve : {"P-256", "P-384"}) {
        SCOPED_TRACE(curve);
        const QString name = QStringLiteral("EC CA %1").arg(QLatin1String(curve));
        const QString pem = dir.filePath(QLatin1String(curve) + QStringLiteral(".pem"));
        // A self-signed EC CA whose subject key identifier openssl computes by hash, which serves
        // as the expected value.
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", QStringLiteral("ec_paramgen_curve:") + curve, "-nodes",
                 "-keyout", dir.filePath(QLatin1String(curve) + QStringLiteral(".key")), "-out", pem, "-subj",
                 "/CN=" + name, "-days", "30", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "subjectKeyIdentifier=hash"});
        const QString keyIdentifier = QString::fromLatin1(
            openssl({"x509", "-in", pem, "-noout", "-ext", "subjectKeyIdentifier"}));
        const QByteArray expected =
            QByteArray::fromHex(keyIdentifier.section('\n', 1).trimmed().remove(':').toLatin1());
        ASSERT_EQ(expected.size(), 20) << keyIdentifier.toStdString();

        QCertificate certificate = this->certificate(pem);
        CK_OBJECT_HANDLE stored = CK_INVALID_HANDLE;
        ASSERT_EQ(m_manager.importCertificate(m_session, &certificate, QString(), false, true, &stored), 0u);
        // The stored CKA_ID must be that identifier, not a digest of an empty modulus.
        EXPECT_EQ(bytes(stored, CKA_ID).toHex(), expected.toHex());
        ids.insert(bytes(stored, CKA_ID));
    }
    // Two curves give two different identifiers, so the IDs are not all the same.
    EXPECT_EQ(ids.size(), 2);
}

TEST_F(KeysTest, AChainIsStoredWithItsCaCertificates)
{
    QDigitalID id = digitalId("chain-user.p12");
    ASSERT_EQ(m_manager.importDigitalID(m_session, &id, QString(), true), 0u);
    const QCertificate root = certificate(keyFixture("root.pem"));
    const QCertificate intermediate = certificate(keyFixture("intermediate.pem"));
    const QCertificate user = certificate(keyFixture("chain-user.pem"));
    struct Expected
    {
        const QCertificate* certificate;
        const char* label;
    };
    // Each certificate is labelled with its own subject and its issuer's, so the self-signed root
    // names itself twice.
    const Expected expected[] = {{&root, "Chain Root - Chain Root"},
                                 {&intermediate, "Chain Intermediate - Chain Root"},
                                 {&user, "Chain User - Chain Intermediate"}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.label);
        const auto found = find(CKO_CERTIFICATE, e.certificate->PKCS11ID());
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(bytes(found[0], CKA_LABEL), QByteArray(e.label));
        EXPECT_EQ(bytes(found[0], CKA_VALUE), e.certificate->data());
    }
    // Importing it again finds every certificate and the key already there.
    EXPECT_EQ(m_manager.importDigitalID(m_session, &id, QString(), true), PrivateKeyExistsNotImported);

    // A failure on the way stops the chain at once.
    QCertificate chainAgain;
    ASSERT_EQ(chainAgain.open(keyFixture("chain-user.pem")), 0u);
    QCertificate other = certificate(keyFixture("id-2048.pem"));
    // id-2048 gets chain-user as a CA certificate, so the import walks the CA first and then
    // id-2048 itself.
    ASSERT_EQ(other.addCACertificate(&chainAgain), 0u);
    control<Inject>("simp11_inject")("C_CreateObject", CKR_DEVICE_MEMORY, 1);
    clearLog();
    // chain-user is on the token already (AlreadyExists goes on), then id-2048 fails.
    EXPECT_EQ(m_manager.importCertificate(m_session, &other, QString(), true, false, nullptr),
              static_cast<quint32>(CKR_DEVICE_MEMORY));
    // Only one create is attempted, the failing one for id-2048, because chain-user was skipped as
    // already present.
    EXPECT_EQ(calls("C_CreateObject"), 1) << callLog();
}

TEST_F(KeysTest, LabelsAreUtf8)
{
    QDigitalID id = digitalId("umlaut.p12");
    ASSERT_EQ(m_manager.importDigitalID(m_session, &id, QString(), false), 0u);
    // The name is written as UTF-8 bytes, so the check does not depend on how this source file is
    // encoded.
    const QString name = QString::fromUtf8("J\xc3\xbcrgen M\xc3\xbcller");
    const auto keys = find(CKO_PRIVATE_KEY, id.certificate().PKCS11ID());
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(bytes(keys[0], CKA_LABEL), (name + " - " + name).toUtf8());
    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    // The listing runs without a login and asks only for certificates, so the label read here is
    // the certificate's.
    const QString listing = pkcs11Tool({"--slot", "0", "--list-objects", "--type", "cert"});
    EXPECT_TRUE(listing.contains(name + " - " + name)) << listing.toStdString();
}

TEST_F(KeysTest, AttributeCertificates)
{
    struct Case
    {
        const char* file;
        QByteArray label;
        QByteArray owner;
    };
    QACertificate full;
    ASSERT_EQ(full.open(acFixture("ac-full.der")), 0u);
    QACertificate bare;
    ASSERT_EQ(bare.open(acFixture("ac-bare.der")), 0u);
    ASSERT_FALSE(full.getFriendlyName().isEmpty());
    ASSERT_TRUE(bare.getFriendlyName().isEmpty());
    // A friendly name becomes the label and the holder's entity name the owner; without them both
    // fall back to "User".
    const Case cases[] = {
        {"ac-full.der", full.getFriendlyName(), full.getHolder_entityName().toUtf8()},
        {"ac-bare.der", QByteArray("User"), QByteArray("User")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QACertificate ac;
        ASSERT_EQ(ac.open(acFixture(c.file)), 0u);
        CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
        // The label "ignored" never appears on the object: the label comes from the attribute
        // certificate itself.
        ASSERT_EQ(m_manager.importAttrCertificate(m_session, &ac, QStringLiteral("ignored"), true, &handle),
                  0u);
        EXPECT_EQ(bytes(handle, CKA_LABEL), c.label);
        EXPECT_EQ(bytes(handle, CKA_OWNER), c.owner);
        EXPECT_EQ(bytes(handle, CKA_VALUE), ac.data());
        QVariant type;
        ASSERT_EQ(m_manager.getAttributeValue(m_session, handle, CKA_CERTIFICATE_TYPE, &type), 0u);
        EXPECT_EQ(type.toULongLong(), static_cast<qulonglong>(CKC_X_509_ATTR_CERT));

        clearLog();
        EXPECT_EQ(m_manager.importAttrCertificate(m_session, &ac, QString(), true, nullptr), AlreadyExists);
        // A repeat import neither creates an object nor changes attributes on the existing one.
        EXPECT_EQ(calls("C_CreateObject"), 0);
        EXPECT_EQ(calls("C_SetAttributeValue"), 0);
    }
}

TEST_F(KeysTest, GeneratedKeysAreFoundByTheirModulus)
{
    CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
    CK_OBJECT_HANDLE privateKey = CK_INVALID_HANDLE;
    clearLog();
    ASSERT_EQ(m_manager.generateKeyPair(m_session, CKM_RSA_PKCS_KEY_PAIR_GEN, QStringLiteral("Enrolment"),
                                        QStringLiteral("CN=Jos\u00e9"), 1024, &publicKey, &privateKey),
              0u);
    EXPECT_TRUE(flag(privateKey, CKA_SENSITIVE));
    EXPECT_FALSE(flag(privateKey, CKA_EXTRACTABLE));
    EXPECT_TRUE(flag(privateKey, CKA_PRIVATE));
    EXPECT_EQ(bytes(privateKey, CKA_LABEL), QByteArray("Enrolment"));
    EXPECT_EQ(bytes(publicKey, CKA_SUBJECT), QStringLiteral("CN=Jos\u00e9").toUtf8());

    const QByteArray modulus = bytes(publicKey, CKA_MODULUS);
    // A 1024-bit key has a 128-byte modulus.
    EXPECT_EQ(modulus.size(), 128);
    // Keys are looked up by the Base64 text of the modulus; a modulus that no key has gives
    // CK_INVALID_HANDLE.
    EXPECT_EQ(m_manager.getPrivateKey(m_session, modulus.toBase64()), privateKey);
    EXPECT_EQ(m_manager.getPublicKey(m_session, modulus.toBase64()), publicKey);
    EXPECT_EQ(m_manager.getPrivateKey(m_session, QByteArray(128, 'x').toBase64()), CK_INVALID_HANDLE);

    // A second public key with the same modulus: no single match.
    CK_OBJECT_CLASS publicClass = CKO_PUBLIC_KEY;
    CK_KEY_TYPE rsa = CKK_RSA;
    CK_BBOOL yes = CK_TRUE;
    QByteArray exponent = bytes(publicKey, CKA_PUBLIC_EXPONENT);
    QByteArray copyModulus = modulus;
    CK_ATTRIBUTE copy[] = {{CKA_CLASS, &publicClass, sizeof(publicClass)},
                           {CKA_KEY_TYPE, &rsa, sizeof(rsa)},
                           {CKA_TOKEN, &yes, sizeof(yes)},
                           {CKA_MODULUS, copyModulus.data(), static_cast<CK_ULONG>(copyModulus.size())},
                           {CKA_PUBLIC_EXPONENT, exponent.data(), static_cast<CK_ULONG>(exponent.size())}};
    CK_OBJECT_HANDLE twin = CK_INVALID_HANDLE;
    // A second public key with the same modulus and exponent, with no label or ID.
    ASSERT_EQ(m_manager.C_CreateObject(m_session, copy, 5, &twin), static_cast<CK_RV>(CKR_OK));
    // With two public keys matching, the public lookup returns CK_INVALID_HANDLE, while the single
    // private key is still found.
    EXPECT_EQ(m_manager.getPublicKey(m_session, modulus.toBase64()), CK_INVALID_HANDLE);
    EXPECT_EQ(m_manager.getPrivateKey(m_session, modulus.toBase64()), privateKey);
}

TEST_F(KeysTest, MechanismsAndDigest)
{
    // A flags value of 0 asks only whether the mechanism is listed; CKM_SHA_1 is listed for digest
    // and not for sign, so any request that includes sign fails.
    EXPECT_TRUE(m_manager.IsMechanismSupported(0, CKM_SHA1_RSA_PKCS, 0));
    EXPECT_TRUE(m_manager.IsMechanismSupported(0, CKM_SHA1_RSA_PKCS, CKF_SIGN));
    EXPECT_TRUE(m_manager.IsMechanismSupported(0, CKM_SHA_1, CKF_DIGEST));
    EXPECT_FALSE(m_manager.IsMechanismSupported(0, CKM_SHA_1, CKF_SIGN));
    EXPECT_FALSE(m_manager.IsMechanismSupported(0, CKM_SHA_1, CKF_DIGEST | CKF_SIGN));
    // Slot 2 gives false even for CKM_SHA_1, which slot 0 lists.
    EXPECT_FALSE(m_manager.IsMechanismSupported(2, CKM_SHA_1, 0));
    control<Hide>("simp11_hide_mechanism")(CKM_SHA1_RSA_PKCS);
    EXPECT_FALSE(m_manager.IsMechanismSupported(0, CKM_SHA1_RSA_PKCS, 0));

    // SHA-1 of "abc" must come out as the standard test vector.
    const std::string digest = m_manager.Digest(m_session, CKM_SHA_1, "abc", std::string());
    EXPECT_EQ(QByteArray(digest.data(), static_cast<int>(digest.size())).toHex(),
              QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    control<Inject>("simp11_inject")("C_Digest", CKR_DEVICE_ERROR, 1);
    // When the module's C_Digest fails, the result is an empty string instead of an error code.
    EXPECT_TRUE(m_manager.Digest(m_session, CKM_SHA_1, "abc", std::string()).empty());
}

TEST_F(KeysTest, SignaturesVerifyWithOpensslAlsoThroughTheFallback)
{
    TempDir dir;
    const QString publicKey = dir.filePath("public.pem");
    // The public key for verifying is taken from the demo user's certificate.
    openssl({"x509", "-in", QString::fromStdString(m_tokens->demoUserPem()), "-pubkey", "-noout", "-out",
             publicKey});
    const QByteArray data = "The renewal term I agree to.\n";
    const QString dataFile = dir.writeFile("data.txt", data);
    const auto verifies = [&](const std::string& signature) {
        const QString file =
            dir.writeFile("signature.bin", QByteArray(signature.data(), int(signature.size())));
        bool ok = false;
        // ok is passed in, so a failed verification shows up as false instead of failing the test.
        openssl({"dgst", "-sha1", "-verify", publicKey, "-signature", file, dataFile}, &ok);
        return ok;
    };

    // The demo key pair, id 01.
    const QVector<CK_OBJECT_HANDLE> keys = find(CKO_PRIVATE_KEY, QByteArray::fromHex("01"));
    ASSERT_EQ(keys.size(), 1);
    const std::string input(data.constData(), static_cast<size_t>(data.size()));

    clearLog();
    const std::string direct = m_manager.sign(m_session, 0, keys[0], input, CKM_SHA1_RSA_PKCS, std::string());
    // The demo key signs 256 bytes, and the first try uses the combined mechanism, 0x6 in the log.
    ASSERT_EQ(direct.size(), 256u);
    EXPECT_TRUE(verifies(direct));
    EXPECT_NE(callLog().find("C_SignInit session=" + std::to_string(m_session) + " mech=0x6"),
              std::string::npos);

    // The module hides the combined mechanism: hashed on the token, the DigestInfo signed raw.
    control<Hide>("simp11_hide_mechanism")(CKM_SHA1_RSA_PKCS);
    clearLog();
    const std::string fallback =
        m_manager.sign(m_session, 0, keys[0], input, CKM_SHA1_RSA_PKCS, std::string());
    EXPECT_TRUE(verifies(fallback));
    EXPECT_EQ(fallback, direct); // PKCS#1 v1.5 signatures are deterministic
    const std::string log = callLog();
    // With the combined mechanism hidden, the manager hashes on the token with CKM_SHA_1 (0x220)
    // and then signs with raw CKM_RSA_PKCS (0x1).
    EXPECT_NE(log.find("C_DigestInit session=" + std::to_string(m_session) + " mech=0x220"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("C_SignInit session=" + std::to_string(m_session) + " mech=0x1"), std::string::npos)
        << log;
    // 35 bytes is the SHA-1 DigestInfo: a 15-byte algorithm prefix followed by the 20-byte digest.
    EXPECT_NE(log.find("C_Sign session=" + std::to_string(m_session) + " len=35"), std::string::npos) << log;

    // A parameter keeps the mechanism as asked: the token refuses it.
    EXPECT_TRUE(m_manager.sign(m_session, 0, keys[0], input, CKM_SHA1_RSA_PKCS, std::string("x")).empty());
    // No digest from the token: nothing is signed.
    control<Inject>("simp11_inject")("C_DigestInit", CKR_DEVICE_ERROR, 1);
    clearLog();
    EXPECT_TRUE(m_manager.sign(m_session, 0, keys[0], input, CKM_SHA1_RSA_PKCS, std::string()).empty());
    // When the digest step fails, the sign step is never started.
    EXPECT_EQ(calls("C_SignInit"), 0) << callLog();

    // A failing init or sign gives an empty signature.
    control<Inject>("simp11_inject")("C_SignInit", CKR_KEY_HANDLE_INVALID, 1);
    // These two calls ask for raw CKM_RSA_PKCS, so the injected failures hit the init and then the
    // sign step directly.
    EXPECT_TRUE(m_manager.sign(m_session, 0, keys[0], input, CKM_RSA_PKCS, std::string()).empty());
    control<Inject>("simp11_inject")("C_Sign", CKR_DEVICE_ERROR, 1);
    EXPECT_TRUE(m_manager.sign(m_session, 0, keys[0], input, CKM_RSA_PKCS, std::string()).empty());
}
