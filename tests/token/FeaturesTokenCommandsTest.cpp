// The main window's token and object commands on the worker, against the module stand-in.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/token/WorkerFixture.h"

using namespace KeysteadTest;

namespace {

// Adds helpers that find and create objects on the demo token, call saveObject, and hash bytes,
// for tests of the main window's commands.
class FeaturesTokenCommandsTest : public WorkerFixture
{
protected:
    bool tokenInitialised(CK_SLOT_ID slot)
    {
        CK_TOKEN_INFO info{};
        // A token counts as initialised only when its info can be read and the flag is set. A slot
        // whose getTokenInfo fails reads as not initialised.
        return manager().getTokenInfo(slot, &info) == 0 && (info.flags & CKF_TOKEN_INITIALIZED);
    }

    // The demo token's certificate with the label, in a logged-in session.
    CK_OBJECT_HANDLE certificate(CK_SESSION_HANDLE session, const QByteArray& label)
    {
        // Matches the exact label bytes. A result of 0 means not found, which the tests use to
        // check a deletion.
        for (CK_OBJECT_HANDLE handle : objects(session, CKO_CERTIFICATE)) {
            if (attribute(session, handle, CKA_LABEL) == label) {
                return handle;
            }
        }
        return 0;
    }

    // A token object of the class with these value bytes.
    CK_OBJECT_HANDLE createObject(CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass,
                                  CK_ULONG certificateType, QByteArray value, QByteArray label)
    {
        CK_BBOOL yes = CK_TRUE;
        // The template points into the parameters' own buffers, which stay alive until
        // C_CreateObject returns. value and label are taken by value so their data can be passed
        // as writable pointers.
        std::vector<CK_ATTRIBUTE> templ{{CKA_CLASS, &objectClass, sizeof(objectClass)},
                                        {CKA_TOKEN, &yes, sizeof(yes)},
                                        {CKA_VALUE, value.data(), CK_ULONG(value.size())},
                                        {CKA_LABEL, label.data(), CK_ULONG(label.size())}};
        // Only a certificate gets a certificate type; a data object is created without one.
        if (objectClass == CKO_CERTIFICATE) {
            templ.push_back({CKA_CERTIFICATE_TYPE, &certificateType, sizeof(certificateType)});
        }
        CK_OBJECT_HANDLE handle = 0;
        // EXPECT rather than ASSERT lets the helper still return, with handle 0 if creation
        // failed.
        EXPECT_EQ(manager().C_CreateObject(session, templ.data(), CK_ULONG(templ.size()), &handle), CKR_OK);
        return handle;
    }

    QList<Emission> save(CK_OBJECT_HANDLE object, const QString& path, QVariant type, uint encoding)
    {
        // type is a QVariant, so a test can pass an empty one or a certificate type. Below,
        // encoding 16 writes DER and 32 writes PEM.
        return request("saveObject", Q_ARG(CK_OBJECT_HANDLE, object), Q_ARG(QString, path),
                       Q_ARG(QVariant, type), Q_ARG(quint32, encoding));
    }

    static QString sha1Hex(const QByteArray& bytes)
    {
        // Upper-case hex without separators, matching openssl's fingerprint once its colons are
        // removed.
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper();
    }
};

TEST_F(FeaturesTokenCommandsTest, DeleteObjectRemovesItFromTheToken)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    const CK_OBJECT_HANDLE ca = certificate(session, "keystead Demo CA");
    ASSERT_NE(ca, 0u);
    worker()->setSession(session);
    // deleteObject works on the worker's session, set just before.
    const QList<Emission> answer = request("deleteObject", Q_ARG(CK_OBJECT_HANDLE, ca));
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "Object deleted successfully.");
    EXPECT_EQ(certificate(session, "keystead Demo CA"), 0u);
}

TEST_F(FeaturesTokenCommandsTest, DeleteObjectFailureShowsTheCode)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    const CK_OBJECT_HANDLE ca = certificate(session, "keystead Demo CA");
    // The module refuses the destroy, so the object must still be found afterwards.
    inject("C_DestroyObject", CKR_ACTION_PROHIBITED);
    worker()->setSession(session);
    const QList<Emission> answer = request("deleteObject", Q_ARG(CK_OBJECT_HANDLE, ca));
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments,
              (QVariantList{"Failed to delete object (0x%1).", uint(CKR_ACTION_PROHIBITED)}));
    EXPECT_NE(certificate(session, "keystead Demo CA"), 0u);
}

TEST_F(FeaturesTokenCommandsTest, EditLabelWritesTheBytesItWasGiven)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    const CK_OBJECT_HANDLE ca = certificate(session, "keystead Demo CA");
    worker()->setSession(session);
    // Non-ASCII UTF-8 with a multi-byte dash, to check that the bytes reach the token unchanged.
    QByteArray label = QString::fromUtf8("Autoridade Certificadora Raiz — José").toUtf8();
    const QByteArray expected = label;
    QList<Emission> answer = request("editLabel", Q_ARG(CK_OBJECT_HANDLE, ca), Q_ARG(QByteArray, label));
    // The caller's buffer is its own again as soon as the request is queued.
    label.fill('x');
    ASSERT_EQ(names(answer), QStringList{"done"});
    EXPECT_EQ(answer[0].arguments.value(0).toInt(), 1);
    EXPECT_EQ(attribute(session, ca, CKA_LABEL), expected);

    // A refused write answers only done with 0, and the label written before stays in place.
    inject("C_SetAttributeValue", CKR_DEVICE_ERROR);
    answer = request("editLabel", Q_ARG(CK_OBJECT_HANDLE, ca), Q_ARG(QByteArray, QByteArray("other")));
    ASSERT_EQ(names(answer), QStringList{"done"});
    EXPECT_EQ(answer[0].arguments.value(0).toInt(), 0);
    EXPECT_EQ(attribute(session, ca, CKA_LABEL), expected);
}

TEST_F(FeaturesTokenCommandsTest, SaveCertificateAsDerAndPem)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    const CK_OBJECT_HANDLE user = certificate(session, "Demo User");
    const QByteArray der = attribute(session, user, CKA_VALUE);
    ASSERT_FALSE(der.isEmpty());
    worker()->setSession(session);

    const QString derPath = m_dir.filePath("user.cer");
    // Encoding 16 writes DER. openssl reads the file as DER, and its SHA-1 fingerprint must equal
    // the hash of the token's value bytes, so the file holds exactly those bytes.
    QList<Emission> answer = save(user, derPath, QVariant::fromValue<CK_ULONG>(CKC_X_509), 16);
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "Object is saved successfully.");
    const QString fingerprint =
        cryptotest::runOpenssl({"x509", "-inform", "DER", "-in", derPath, "-noout", "-fingerprint", "-sha1"});
    // The text after '=' is the fingerprint. With its colons removed, it compares directly with
    // sha1Hex.
    EXPECT_EQ(fingerprint.section('=', 1).trimmed().remove(':'), sha1Hex(der));

    const QString pemPath = m_dir.filePath("user.pem");
    // Encoding 32 writes PEM: the file starts with the certificate header and decodes to the same
    // bytes.
    answer = save(user, pemPath, QVariant::fromValue<CK_ULONG>(CKC_X_509), 32);
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "closeWaitDialog"}));
    EXPECT_TRUE(TempDir::readFile(pemPath).startsWith("-----BEGIN CERTIFICATE-----"));
    const QString pemFingerprint =
        cryptotest::runOpenssl({"x509", "-in", pemPath, "-noout", "-fingerprint", "-sha1"});
    EXPECT_EQ(pemFingerprint.section('=', 1).trimmed().remove(':'), sha1Hex(der));
}

TEST_F(FeaturesTokenCommandsTest, SaveAttributeCertificate)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    const QByteArray ac = cryptotest::readFixture("ac-valid.der");
    ASSERT_FALSE(ac.isEmpty());
    // The attribute certificate fixture is stored as a certificate object of that type. Saved as
    // DER, it must come back byte for byte.
    const CK_OBJECT_HANDLE object = createObject(session, CKO_CERTIFICATE, CKC_X_509_ATTR_CERT, ac, "Role");
    worker()->setSession(session);
    const QString path = m_dir.filePath("role.der");
    const QList<Emission> answer = save(object, path, QVariant::fromValue<CK_ULONG>(CKC_X_509_ATTR_CERT), 16);
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "closeWaitDialog"}));
    EXPECT_EQ(TempDir::readFile(path), ac);
}

// Whatever goes wrong, a file the user already had stays as it was.
TEST_F(FeaturesTokenCommandsTest, SaveFailuresLeaveTheUserFileAlone)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    const CK_OBJECT_HANDLE user = certificate(session, "Demo User");
    // A data object whose value is not a certificate, for the format failures.
    const CK_OBJECT_HANDLE garbage = createObject(session, CKO_DATA, 0, "not a certificate", "Garbage");
    worker()->setSession(session);
    // The target file exists beforehand, and each case checks its contents afterwards.
    const QString path = m_dir.writeFile("existing.cer", "the user's own file");
    const QString cannotAccess = "Unable to save object. Cannot access file (0x80001004).\r\n\r\n" + path;

    struct Case
    {
        const char* what;
        CK_OBJECT_HANDLE object;
        QVariant type;
        const char* injected;
        QString signal;
        QVariantList arguments;
    };
    // Type 0 asks for a certificate and type 1 for an attribute certificate, so the data object
    // fails each format check. Any other type, or none, ends in the access failure. In all five
    // cases the existing file keeps its contents.
    const Case cases[] = {
        {"read failure",
         user,
         QVariant::fromValue<CK_ULONG>(0),
         "C_GetAttributeValue",
         "messageDialogQuint32",
         {"Unable to save object. Cannot read object contents (0x%1).", uint(CKR_DEVICE_ERROR)}},
        {"no certificate",
         garbage,
         QVariant::fromValue<CK_ULONG>(0),
         nullptr,
         "messageError",
         {"Failed to save the Certificate. The format of the Certificate file is invalid (0x80001003)."}},
        {"no attribute certificate",
         garbage,
         QVariant::fromValue<CK_ULONG>(1),
         nullptr,
         "messageError",
         {"Failed to save the Attribute Certificate. The format of the Attribute Certificate file is invalid "
          "(0x80001003)."}},
        {"other type", user, QVariant::fromValue<CK_ULONG>(2), nullptr, "messageError", {cannotAccess}},
        {"no type", user, QVariant(), nullptr, "messageError", {cannotAccess}},
    };
    for (const Case& c : cases) {
        // Only the read-failure case injects a module failure.
        if (c.injected) {
            inject(c.injected, CKR_DEVICE_ERROR);
        }
        const QList<Emission> answer = save(c.object, path, c.type, 16);
        ASSERT_EQ(names(answer), (QStringList{c.signal, "closeWaitDialog"})) << c.what;
        EXPECT_EQ(answer[0].arguments, c.arguments) << c.what;
        EXPECT_EQ(TempDir::readFile(path), QByteArray("the user's own file")) << c.what;
    }
}

TEST_F(FeaturesTokenCommandsTest, SaveIntoAFolderThatIsNotThere)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    worker()->setSession(session);
    // The folder does not exist, so the file cannot be opened, and the system's reason follows the
    // path.
    const QString path = m_dir.filePath("missing/user.cer");
    const QList<Emission> answer =
        save(certificate(session, "Demo User"), path, QVariant::fromValue<CK_ULONG>(CKC_X_509), 16);
    ASSERT_EQ(names(answer), (QStringList{"messageError", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(),
              "Unable to save object. Cannot access file (0x80001004).\r\n\r\n" + path + "\r\nNo such file or directory");
}

TEST_F(FeaturesTokenCommandsTest, DumpWritesTheTokenContents)
{
    const CK_SESSION_HANDLE session = openUserSession(0);
    worker()->setSession(session);
    const QString path = m_dir.filePath("demo.tkn");
    QList<Emission> answer = request("dumpTokenObjects", Q_ARG(QString, path));
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "The token contents have been dumped successfully.");
    EXPECT_TRUE(TempDir::readFile(path).contains("Demo User"));

    // A failing search start makes the dump fail with a module code in the dialog, not a system
    // reason.
    inject("C_FindObjectsInit", CKR_DEVICE_ERROR);
    answer = request("dumpTokenObjects", Q_ARG(QString, m_dir.filePath("failed.tkn")));
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "Failed to save (0x%1).");
    // The exact code comes from the module, so the test checks only that it is set.
    EXPECT_NE(answer[0].arguments.value(1).toUInt(), 0u);
}

// On a full disk (no room, or room for only a part of the dump) the dump fails with the system's
// reason; the good dump the user had stays whole, and no partial copy is left.
TEST_F(FeaturesTokenCommandsTest, ADumpOnAFullDiskKeepsTheOldDumpAndSaysWhy)
{
    // A small file system that can be filled. The test is skipped where the platform cannot
    // provide one.
    SmallFileSystem disk;
    if (!disk.available()) {
        GTEST_SKIP() << SmallFileSystem::unavailableReason();
    }
    const CK_SESSION_HANDLE session = openUserSession(0);
    worker()->setSession(session);
    const QString path = QString::fromStdString(disk.filePath("demo.tkn"));
    ASSERT_EQ(names(request("dumpTokenObjects", Q_ARG(QString, path))),
              (QStringList{"updateMainStatus", "closeWaitDialog"}));
    const QByteArray goodDump = TempDir::readFile(path);
    // The good dump must be larger than 8192 bytes, so that the second room size below lets only
    // part of a new dump be written.
    ASSERT_GT(goodDump.size(), 8192);
    // With no room at all the write fails at once; with 8192 bytes it fails part way. Both must
    // give the disk-full reason and leave the first dump unchanged.
    for (const int room : {0, 8192}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(disk.fill(static_cast<std::size_t>(room)));
        const QList<Emission> answer = request("dumpTokenObjects", Q_ARG(QString, path));
        ASSERT_EQ(names(answer), (QStringList{"messageError", "closeWaitDialog"}));
        EXPECT_EQ(answer[0].arguments.value(0).toString(),
                  "Failed to save (0x80001004).\r\n\r\n" + path + "\r\nNo space left on device");
        EXPECT_EQ(TempDir::readFile(path), goodDump);
        // Only the old dump and the filler remain, hidden files included, so no partial copy was
        // left behind.
        EXPECT_EQ(QDir(QString::fromStdString(disk.path())).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"demo.tkn", "filler"}));
        // The disk is emptied before the next room size is filled.
        disk.empty();
    }
}

TEST_F(FeaturesTokenCommandsTest, RecycleBlanksTheTokenAndAsksForItsInitialisation)
{
    ASSERT_TRUE(tokenInitialised(0));
    worker()->setSlotID(0);
    const QList<Emission> answer = request("recycleToken");
    // A successful recycle asks for the blank token's initialisation between the status text and
    // the closing of the wait dialog.
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "signal_initializeToken", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "The token was recycled successfully.");
    EXPECT_FALSE(tokenInitialised(0));
}

TEST_F(FeaturesTokenCommandsTest, RecycleFailuresLeaveTheTokenAlone)
{
    using SetResult = int (*)(const char*, std::uint32_t);
    // The JavaCard control entry makes JC_TerminateCurrentApp return the given code. That code
    // comes back in the dialog, and the token stays initialised.
    auto setResult = reinterpret_cast<SetResult>(javaCardControl("simjc_set_result"));
    ASSERT_NE(setResult, nullptr);
    ASSERT_EQ(setResult("JC_TerminateCurrentApp", 0x80002005), 0);
    worker()->setSlotID(0);
    const QList<Emission> answer = request("recycleToken");
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments, (QVariantList{"The token was not recycled (0x%1).", 0x80002005u}));
    EXPECT_TRUE(tokenInitialised(0));
}

TEST_F(FeaturesTokenCommandsTest, RecycleNeedsALibraryAboveVersionFive)
{
    auto setVersion = reinterpret_cast<void (*)(std::uint32_t)>(javaCardControl("simjc_set_version"));
    ASSERT_NE(setVersion, nullptr);
    // Version 5 is below the required 6, so the recycle is refused with its own code and the token
    // stays initialised.
    setVersion(5);
    worker()->setSlotID(0);
    const QList<Emission> answer = request("recycleToken");
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments,
              (QVariantList{"The token was not recycled because the javacard version is minor than 6 (0x%1).",
                            0x800010FFu}));
    EXPECT_TRUE(tokenInitialised(0));
}

TEST_F(FeaturesTokenCommandsTest, RecycleOfASlotThatIsNotThereOnlyEnds)
{
    // Slot 99 holds no token. The request only closes the wait dialog, with no message.
    worker()->setSlotID(99);
    EXPECT_EQ(names(request("recycleToken")), QStringList{"closeWaitDialog"});
}

} // namespace
