// Digital IDs on the worker: export to a PKCS#12 file (with the chain from the system stores),
// checked with the openssl command line.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <optional>

#include "StoreTestSupport.h"
#include "crypto/QCertificate.h"
#include "crypto/QDigitalID.h"
#include "crypto/QSystemCertificate.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/token/WorkerFixture.h"

using namespace KeysteadTest;

namespace {

// Every export in these tests is protected with this password, and info() hands it back to openssl
// as "pass:" + Password so the exported file can be opened again.
const QString Password = QStringLiteral("export pass");

// Turns a store-fixture name into a QString path so it can go straight into QProcess arguments and
// TempDir::readFile.
QString storeFixture(const char* name)
{
    return QString::fromStdString(storetest::fixturePath(name));
}

// The openssl command line's standard output and error; nothing when it fails.
std::optional<QString> openssl(const QStringList& arguments)
{
    QProcess tool;
    // With the two channels merged, readAll returns standard error as well, so both the failure
    // message and the returned text include openssl's warnings and errors.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("openssl"), arguments);
    // A timeout, a crash and a nonzero exit code all count as failure; ADD_FAILURE marks the test
    // failed without stopping it, and the caller gets std::nullopt to handle.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << "\n"
                      << tool.readAll().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAll());
}

class FeaturesDigitalIdTest : public WorkerFixture
{
protected:
    // Alice's digital ID, with the CA certificates named (store fixtures) carried in the file.
    QDigitalID alice(const QStringList& carried = {})
    {
        // Builds a PKCS#12 from the leaf fixtures, protected with "in", and opens it as a
        // QDigitalID with that same password. For example, alice({"inter.pem"}) yields the leaf
        // plus the intermediate, which is why the carried-chain test expects two certificates.
        const QString path = m_dir.filePath("alice-in.p12");
        QStringList arguments{"pkcs12",   "-export",
                              "-in",      storeFixture("leaf.pem"),
                              "-inkey",   storeFixture("leaf.key"),
                              "-passout", "pass:in",
                              "-out",     path};
        // With nothing carried, no -certfile argument is passed, so the file holds only the leaf
        // and its key.
        if (!carried.isEmpty()) {
            QFile bundle(m_dir.filePath("carried.pem"));
            EXPECT_TRUE(bundle.open(QIODevice::WriteOnly));
            for (const QString& name : carried) {
                // The bundle is the named fixture files written one after another in the given
                // order; openssl reads them all from the single -certfile.
                bundle.write(TempDir::readFile(storeFixture(name.toLatin1().constData())));
            }
            bundle.close();
            arguments << "-certfile" << bundle.fileName();
        }
        // A failed openssl run is already reported inside openssl(); the EXPECT only marks the
        // test, and the open below will then fail as well.
        EXPECT_TRUE(openssl(arguments).has_value());
        QDigitalID id;
        EXPECT_EQ(id.open(path, QStringLiteral("in")), 0u);
        return id;
    }

    // `openssl pkcs12 -info` of an exported file: certificates only.
    QString info(const QString& path) const
    {
        // -nokeys limits the dump to certificates, so counting "BEGIN CERTIFICATE" counts
        // certificates. A failed run becomes an empty string, which the tests catch with
        // ASSERT_FALSE(text.isEmpty()).
        return openssl({"pkcs12", "-info", "-nokeys", "-in", path, "-passin", "pass:" + Password})
            .value_or(QString());
    }
};

TEST_F(FeaturesDigitalIdTest, ExportAddsTheChainOfTheSystemStores)
{
    // The leaf sits in "MY", its issuer in "CA" and the root in "ROOT". Alice carries no CA of her
    // own, so all three certificates in the export (leaf, intermediate, root) show that the chain
    // was collected from these stores.
    storetest::StoreRoot root;
    root.putCertificate(false, "MY", "leaf");
    root.putCertificate(false, "CA", "inter");
    root.putCertificate(false, "ROOT", "root");

    const QString path = m_dir.filePath("alice.p12");
    const QList<Emission> answer =
        request("exportDigitalID", Q_ARG(QDigitalID, alice()), Q_ARG(QString, path), Q_ARG(QString, Password),
                Q_ARG(QString, QString("Alice Store")));
    // A successful export emits exactly these two signals in this order; the message is checked
    // first.
    ASSERT_EQ(names(answer), (QStringList{"messageInformation", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "Digital ID 'Alice Store' was exported successfully.");

    const QString text = info(path);
    ASSERT_FALSE(text.isEmpty()) << "openssl cannot open the exported file";
    EXPECT_EQ(text.count("-----BEGIN CERTIFICATE-----"), 3) << text.toStdString();
    EXPECT_TRUE(text.contains("friendlyName: Alice Store")) << text.toStdString();
    // Both spellings of the subject are accepted because openssl can print names with or without
    // spaces around "=".
    EXPECT_TRUE(text.contains("CN=Keystead Store Root") || text.contains("CN = Keystead Store Root"));
}

TEST_F(FeaturesDigitalIdTest, ExportWithoutAStoreChainKeepsTheCarriedCertificates)
{
    // With empty stores, the only chain is what Alice carries: the leaf plus the intermediate, two
    // certificates in all.
    storetest::StoreRoot emptyStores;
    const QString path = m_dir.filePath("alice.p12");
    const QList<Emission> answer =
        request("exportDigitalID", Q_ARG(QDigitalID, alice({"inter.pem"})), Q_ARG(QString, path),
                Q_ARG(QString, Password), Q_ARG(QString, QString("Alice")));
    ASSERT_EQ(names(answer), (QStringList{"messageInformation", "closeWaitDialog"}));
    const QString text = info(path);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(text.count("-----BEGIN CERTIFICATE-----"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains("friendlyName: Alice")) << text.toStdString();
}

// The file is written, not read: the message says so, with the file and the system's reason.
TEST_F(FeaturesDigitalIdTest, ExportToAFolderThatIsNotThereReportsTheFile)
{
    storetest::StoreRoot emptyStores;
    // The folders "no/such" do not exist under m_dir, so the write fails. The message gives the
    // code, then the path, then the system's reason, separated by \r\n.
    const QString path = m_dir.filePath("no/such/alice.p12");
    const QList<Emission> answer = request("exportDigitalID", Q_ARG(QDigitalID, alice()), Q_ARG(QString, path),
                                           Q_ARG(QString, Password), Q_ARG(QString, QString("Alice")));
    ASSERT_EQ(names(answer), (QStringList{"messageError", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(),
              "Failed to export Digital ID. Cannot write the file (0x80001004).\r\n\r\n" + path +
                  "\r\nNo such file or directory");
}

// An export on a full disk says that the file could not be written and why, and leaves no file,
// not even an empty one, and no copy of the encrypted digital ID.
TEST_F(FeaturesDigitalIdTest, AnExportOnAFullDiskSaysWhyAndLeavesNoFile)
{
    SmallFileSystem disk;
    // Tests that need a small, fillable file system are skipped on machines that cannot provide
    // one.
    if (!disk.available()) {
        GTEST_SKIP() << SmallFileSystem::unavailableReason();
    }
    storetest::StoreRoot emptyStores;
    const QString path = QString::fromStdString(disk.filePath("alice.p12"));
    // The disk is filled before the request, so the export's own write is the one that runs out of
    // space.
    ASSERT_TRUE(disk.fill());
    const QList<Emission> answer = request("exportDigitalID", Q_ARG(QDigitalID, alice()), Q_ARG(QString, path),
                                           Q_ARG(QString, Password), Q_ARG(QString, QString("Alice")));
    ASSERT_EQ(names(answer), (QStringList{"messageError", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(),
              "Failed to export Digital ID. Cannot write the file (0x80001004).\r\n\r\n" + path +
                  "\r\nNo space left on device");
    // Only the file used to fill the disk may remain; hidden files are listed too, so a leftover
    // partial or temporary file would also fail this check.
    EXPECT_EQ(QDir(QString::fromStdString(disk.path())).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
}

TEST_F(FeaturesDigitalIdTest, ExportNeverReplacesAFileAndWritesOnlyForTheOwner)
{
    storetest::StoreRoot emptyStores;
    // A file that is already there must be refused with its own code and left byte for byte as it
    // was.
    const QString path = m_dir.writeFile("taken.p12", "the user's own file");
    const QDigitalID digitalId = alice();
    // The listing is taken after alice(), which itself writes alice-in.p12 into m_dir, so that
    // file counts as already present and only fresh.p12 may be new.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    const QList<Emission> refused = request("exportDigitalID", Q_ARG(QDigitalID, digitalId), Q_ARG(QString, path),
                                            Q_ARG(QString, Password), Q_ARG(QString, QString("Alice")));
    ASSERT_EQ(names(refused), (QStringList{"messageError", "closeWaitDialog"}));
    EXPECT_EQ(refused[0].arguments.value(0).toString(),
              "Failed to export Digital ID. A file with that name exists already (0x80001005).");
    EXPECT_EQ(TempDir::readFile(path), "the user's own file");

    const QString fresh = m_dir.filePath("fresh.p12");
    request("exportDigitalID", Q_ARG(QDigitalID, digitalId), Q_ARG(QString, fresh), Q_ARG(QString, Password),
            Q_ARG(QString, QString("Alice")));
    // Read and write for the owner only. Qt reports the User flags for the current user, who owns
    // the file here, so both sets appear and no group or other bits may be set.
    EXPECT_EQ(QFile::permissions(fresh), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                             QFileDevice::WriteUser);
    EXPECT_FALSE(info(fresh).isEmpty());
    // No temporary file is left behind.
    QStringList expected = before + QStringList{"fresh.p12"};
    QStringList after = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Both lists are sorted so that only the set of names is compared, not the order they were
    // listed in.
    expected.sort();
    after.sort();
    EXPECT_EQ(after, expected);
}

TEST_F(FeaturesDigitalIdTest, ExportOfAnEmptyDigitalIdFailsInOpenssl)
{
    storetest::StoreRoot emptyStores;
    // A default QDigitalID has neither certificate nor key. The failure is reported with openssl's
    // code, and no file may be created for it.
    const QList<Emission> answer =
        request("exportDigitalID", Q_ARG(QDigitalID, QDigitalID()), Q_ARG(QString, m_dir.filePath("x.p12")),
                Q_ARG(QString, Password), Q_ARG(QString, QString("X")));
    ASSERT_EQ(names(answer), (QStringList{"messageError", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(),
              "Failed to export Digital ID. Occured an error on openssl (0x80001018).");
    EXPECT_FALSE(QFile::exists(m_dir.filePath("x.p12")));
}

} // namespace

namespace {

class FeaturesDeleteDigitalIdTest : public WorkerFixture
{
protected:
    // The demo user's certificate as the digital-ID list shows it.
    QByteArray demoUserSha1()
    {
        QCertificate certificate;
        EXPECT_EQ(certificate.open(QString::fromStdString(m_tokens->demoUserPem())), 0u);
        // The digest the deletion request is keyed by; it must match what the worker computes from
        // the token's certificate.
        return certificate.digest(1);
    }

    bool hasObjectWithId(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass, const QByteArray& id)
    {
        // A linear scan comparing the raw CKA_ID bytes of every object of the class; it returns
        // false when the class has no objects at all.
        for (CK_OBJECT_HANDLE handle : objects(session, objectClass)) {
            if (attribute(session, handle, CKA_ID) == id) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(FeaturesDeleteDigitalIdTest, DeletesTheCertificateAndClosesTheSession)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    // The worker is given this session and is expected to close it, which the getSessionInfo check
    // below confirms.
    worker()->setSession(session);
    const QList<Emission> answer =
        request("deleteDigitalID", Q_ARG(QByteArray, demoUserSha1()), Q_ARG(QString, QString("Demo User")));
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "showDigitalIDs", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(),
              "The Digital ID was deleted successfully from the token.");

    CK_SESSION_INFO info{};
    EXPECT_EQ(manager().getSessionInfo(session, &info), uint(CKR_SESSION_HANDLE_INVALID));
    // A new session is needed because the worker has closed the first one.
    const CK_SESSION_HANDLE check = openUserSession(0);
    // The id carried by the deleted certificate in the demo token; no certificate with it may
    // remain.
    const QByteArray id("\x01", 1);
    EXPECT_FALSE(hasObjectWithId(check, CKO_CERTIFICATE, id));
    // The CA certificate has an id of its own and stays.
    EXPECT_TRUE(hasObjectWithId(check, CKO_CERTIFICATE, QByteArray("\x02", 1)));
}

TEST_F(FeaturesDeleteDigitalIdTest, ADigitalIdThatWasImportedGoesWithItsKey)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    QDigitalID alice;
    const QByteArray pem =
        TempDir::readFile(storeFixture("leaf.key")) + TempDir::readFile(storeFixture("leaf.pem"));
    ASSERT_EQ(alice.open(pem, QString()), 0u);
    // After the import the token holds two private keys, the demo user's and Alice's. After the
    // delete one key and two certificates (the demo user's and the CA's) must remain.
    ASSERT_EQ(manager().importDigitalID(session, &alice, "Alice", false), 0u);
    ASSERT_EQ(objects(session, CKO_PRIVATE_KEY).size(), 2);

    worker()->setSession(session);
    const QList<Emission> answer =
        request("deleteDigitalID", Q_ARG(QByteArray, alice.certificate().digest(1)),
                Q_ARG(QString, QString("Alice")));
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "showDigitalIDs", "closeWaitDialog"}));
    const CK_SESSION_HANDLE check = openUserSession(0);
    EXPECT_EQ(objects(check, CKO_PRIVATE_KEY).size(), 1);
    EXPECT_EQ(objects(check, CKO_CERTIFICATE).size(), 2);
}

TEST_F(FeaturesDeleteDigitalIdTest, ACertificateThatIsNotOnTheTokenIsReportedAndTheSessionStillCloses)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    worker()->setSession(session);
    // The log is cleared first, so it holds only the calls this request makes.
    clearCallLog();
    // Twenty bytes of 0x5a match no certificate. The error comes with 0xFFFFFFFF as its code, and
    // the log must still show C_CloseSession for this session.
    const QList<Emission> answer = request("deleteDigitalID", Q_ARG(QByteArray, QByteArray(20, '\x5a')),
                                           Q_ARG(QString, QString("Nobody")));
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments,
              (QVariantList{"Failed to delete the Digital ID from the token (0x%1).", 0xFFFFFFFFu}));
    const std::string log = callLog();
    EXPECT_NE(log.find("C_CloseSession session=" + std::to_string(session)), std::string::npos) << log;
}

// The digital-ID list of the main window is rebuilt, and its records deleted, by every slot event
// while the wait dialog runs. The request holds copies of what it needs, so the worker never reads
// a deleted record (this test is meant for the AddressSanitizer build as well).
TEST_F(FeaturesDeleteDigitalIdTest, ARebuiltListDuringTheRequestIsHarmless)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    worker()->setSession(session);
    // The arguments are copied into the call by Q_ARG; the record is then destroyed, and an
    // AddressSanitizer build would flag any later read of it by the worker.
    auto record = std::make_unique<QSystemCertificate>();
    record->digest = demoUserSha1();
    record->label = QStringLiteral("Demo User");

    const int before = m_spy->count();
    // Unlike request(), this call does not wait for the answer; the loop below collects it while
    // the list is rebuilt.
    ASSERT_TRUE(QMetaObject::invokeMethod(worker(), "deleteDigitalID", Qt::AutoConnection,
                                          Q_ARG(QByteArray, record->digest), Q_ARG(QString, record->label)));
    // What a slot event does to the list and the cache while the worker runs the request.
    record.reset();
    bool ended = false;
    // Up to 200 rounds of the same cache refresh and slot notification that a slot event causes,
    // each followed by event processing, until a closeWaitDialog appears among the signals emitted
    // since the call.
    for (int round = 0; round < 200 && !ended; ++round) {
        manager().cacheCertificates(0, 0x40);
        manager().notifySlotsChanged(0, 0x40);
        QCoreApplication::processEvents();
        for (int i = before; i < m_spy->count(); ++i) {
            ended = ended || m_spy->at(i).at(0).toString() == "closeWaitDialog";
        }
    }
    // Everything the request emitted arrives before the answer to a later request.
    request("getSlotID");
    QStringList all;
    for (int i = before; i < m_spy->count(); ++i) {
        all.append(m_spy->at(i).at(0).toString());
    }
    // The wait dialog must be closed exactly once, however many rebuilds took place during the
    // request.
    EXPECT_EQ(all.count("closeWaitDialog"), 1) << all.join(' ').toStdString();
    EXPECT_TRUE(all.contains("updateMainStatus")) << all.join(' ').toStdString();
    const CK_SESSION_HANDLE check = openUserSession(0);
    EXPECT_FALSE(hasObjectWithId(check, CKO_CERTIFICATE, QByteArray("\x01", 1)));
}

} // namespace

namespace {

// Transfer of a digital ID from the user's "MY" store to the token.
class FeaturesTransferTest : public WorkerFixture
{
protected:
    void SetUp() override
    {
        WorkerFixture::SetUp();
        // If the base fixture failed fatally, no session is opened and none is handed to the
        // worker.
        if (HasFatalFailure()) {
            return;
        }
        m_session = openUserSession(0);
        worker()->setSession(m_session);
    }

    // Alice's certificate in "MY"; her key in its container, exportable or not, or no key at all.
    void putAlice(std::optional<bool> exportableKey)
    {
        // The certificate names the container "alice" only when a key is stored; with no key it
        // gets an empty container name.
        m_stores->putCertificate(false, "MY", "leaf", exportableKey ? "alice" : "");
        if (exportableKey) {
            m_stores->putKey("alice", "", 24, "leaf.key", *exportableKey);
        }
        m_stores->putCertificate(false, "CA", "inter");
        m_stores->putCertificate(false, "ROOT", "root");
    }

    QList<Emission> transfer(bool withCAs)
    {
        // The leaf's SHA-1 is read from a fixture as hex text and turned into the raw 20 bytes the
        // request expects.
        const QByteArray sha1 =
            QByteArray::fromHex(QByteArray::fromStdString(storetest::fixtureLine("leaf.sha1")));
        return request("transferDigitalID", Q_ARG(QByteArray, sha1), Q_ARG(QString, QString("Alice Store")),
                       Q_ARG(bool, withCAs));
    }

    int count(CK_OBJECT_CLASS objectClass) { return objects(m_session, objectClass).size(); }

    // Held through a pointer so that one test can throw the stores away and build new ones between
    // cases.
    std::unique_ptr<storetest::StoreRoot> m_stores = std::make_unique<storetest::StoreRoot>();
    CK_SESSION_HANDLE m_session = 0;
};

TEST_F(FeaturesTransferTest, TheDigitalIdGoesToTheTokenWithItsChain)
{
    putAlice(true);
    const QList<Emission> answer = transfer(true);
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "showDigitalIDs", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "The Digital ID was transferred successfully.");
    // Two certificates were already on the token (the demo user's and the CA's); the transfer with
    // the chain adds the leaf, the intermediate and the root.
    EXPECT_EQ(count(CKO_CERTIFICATE), 2 + 3);
    // The demo user's key plus Alice's.
    EXPECT_EQ(count(CKO_PRIVATE_KEY), 2);

    // A second transfer finds the key there already and stores nothing.
    const QList<Emission> again = transfer(true);
    ASSERT_EQ(names(again), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    // The second attempt is refused with its own code, and the key count shows that nothing was
    // written.
    EXPECT_EQ(again[0].arguments, (QVariantList{"Failed to transfer the Digital ID (0x%1).", 0x80001011u}));
    EXPECT_EQ(count(CKO_PRIVATE_KEY), 2);
}

TEST_F(FeaturesTransferTest, WithoutItsChainOnlyTheDigitalIdGoes)
{
    putAlice(true);
    ASSERT_EQ(names(transfer(false)), (QStringList{"updateMainStatus", "showDigitalIDs", "closeWaitDialog"}));
    // Without the chain, only the leaf is added to the two certificates already there.
    EXPECT_EQ(count(CKO_CERTIFICATE), 2 + 1);
}

TEST_F(FeaturesTransferTest, KeysThatCannotLeaveTheStore)
{
    struct Case
    {
        std::optional<bool> exportableKey;
        QString text;
        uint code;
    };
    // A non-exportable key and a missing key each give their own message and code.
    const Case cases[] = {
        {false,
         "Failed to transfer the Digital ID. The private key belonging to the Digital ID is non-exportable "
         "(0x%1).",
         0x80001008u},
        {std::nullopt,
         "Failed to transfer the Digital ID. There is no private key for this certificate (0x%1).",
         0x80001009u},
    };
    for (const Case& c : cases) {
        // The old store root is destroyed before the new one is built, so the two never exist at
        // the same time.
        m_stores.reset();
        m_stores = std::make_unique<storetest::StoreRoot>();
        putAlice(c.exportableKey);
        const QList<Emission> answer = transfer(true);
        ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
        EXPECT_EQ(answer[0].arguments, (QVariantList{c.text, c.code}));
        // In either case only the demo user's key stays on the token.
        EXPECT_EQ(count(CKO_PRIVATE_KEY), 1);
    }
}

TEST_F(FeaturesTransferTest, ACertificateThatIsNotInTheStore)
{
    // No certificate was put into the stores, so the digest is not found and the general failure
    // code is reported.
    const QList<Emission> answer = transfer(true);
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments, (QVariantList{"Failed to transfer the Digital ID (0x%1).", 0x80001000u}));
}

} // namespace
