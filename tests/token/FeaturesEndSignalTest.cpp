// Every request ends with exactly one end signal, after its result signal, whether it worked or
// failed: the caller's wait dialog depends on it.
#include <functional>

#include "StoreTestSupport.h"
#include "tests/token/WorkerFixture.h"

using namespace KeysteadTest;

namespace {

class FeaturesEndSignalTest : public WorkerFixture
{
protected:
    struct Row
    {
        QString operation;
        bool succeeds;
        // The end signal the caller waits for.
        QString end;
        // The result signal before it; empty when the end signal carries the result (done).
        QString result;
        std::function<QList<Emission>()> run;
    };

    // Scans every certificate object of the session and returns the first whose CKA_LABEL equals
    // the label byte for byte. Returns 0 when none matches, which the test asserts against.
    CK_OBJECT_HANDLE certificateLabelled(CK_SESSION_HANDLE session, const QByteArray& label)
    {
        for (CK_OBJECT_HANDLE handle : objects(session, CKO_CERTIFICATE)) {
            if (attribute(session, handle, CKA_LABEL) == label) {
                return handle;
            }
        }
        return 0;
    }

    // Reads the demo user's certificate and returns `digest(1)` of it. This is the value the
    // successful deleteDigitalID row passes to find Demo User.
    QByteArray demoUserSha1()
    {
        QCertificate certificate;
        // EXPECT rather than ASSERT: a failed open is recorded, but the digest of the unopened
        // certificate is still returned.
        EXPECT_EQ(certificate.open(QString::fromStdString(m_tokens->demoUserPem())), 0u);
        return certificate.digest(1);
    }

    QDigitalID alice()
    {
        QDigitalID id;
        // The fixture key and certificate are joined into one buffer and handed to a single
        // `open`, with an empty password.
        QByteArray pem = TempDir::readFile(QString::fromStdString(storetest::fixturePath("leaf.key"))) +
                         TempDir::readFile(QString::fromStdString(storetest::fixturePath("leaf.pem")));
        EXPECT_EQ(id.open(pem, QString()), 0u);
        return id;
    }

    // Runs the rows in order on a fresh session of slot 0 each, with the failures injected before
    // the rows that expect them.
    void check(const std::vector<Row>& rows)
    {
        // Rows share the token, so their order matters. The row that fails to delete the CA runs
        // before the one that deletes it, while the CA still exists.
        for (const Row& row : rows) {
            SCOPED_TRACE((row.operation + (row.succeeds ? " (success)" : " (failure)")).toStdString());
            // The row's closure may inject a failure first. It then makes one request and returns
            // everything the worker emitted for it.
            const QList<Emission> emissions = row.run();
            const QStringList seen = names(emissions);
            // An empty answer stops the whole check, since the later checks index into `seen`.
            ASSERT_FALSE(seen.isEmpty());
            EXPECT_EQ(endSignals(emissions), 1) << seen.join(' ').toStdString();
            EXPECT_EQ(seen.last(), row.end) << seen.join(' ').toStdString();
            if (!row.result.isEmpty()) {
                // The result signal must sit just before the end signal. For example,
                // `updateMainStatus closeWaitDialog` has size 2, so the result must be at index 2
                // - 2 = 0.
                EXPECT_EQ(seen.indexOf(row.result), seen.size() - 2) << seen.join(' ').toStdString();
            } else if (row.end == "done") {
                // With no result signal, `done` carries the outcome itself: 1 for a success row, 0
                // for a failure row.
                EXPECT_EQ(emissions.last().arguments.value(0).toInt(), row.succeeds ? 1 : 0);
            }
            // Clears the simulated module's injected failures after each row, so a failure meant
            // for one row cannot reach the next.
            reinterpret_cast<int (*)()>(controlSymbol("simp11_reset"))();
        }
    }
};

TEST_F(FeaturesEndSignalTest, ObjectAndDigitalIdCommands)
{
    storetest::StoreRoot stores;
    const CK_SESSION_HANDLE session = openUserSession(0);
    worker()->setSession(session);
    // Both demo certificates must be on the token. The label, save and delete rows act on them.
    const CK_OBJECT_HANDLE ca = certificateLabelled(session, "keystead Demo CA");
    const CK_OBJECT_HANDLE user = certificateLabelled(session, "Demo User");
    ASSERT_NE(ca, 0u);
    ASSERT_NE(user, 0u);

    // Wraps a row's run so the failure is injected only when the row runs, not when the row list
    // is built.
    auto failing = [this](const char* function, CK_RV rv, std::function<QList<Emission>()> run) {
        return [this, function, rv, run] {
            inject(function, rv);
            return run();
        };
    };
    auto label = [this, user](QByteArray text) {
        return [this, user, text] {
            return request("editLabel", Q_ARG(CK_OBJECT_HANDLE, user), Q_ARG(QByteArray, text));
        };
    };
    // The rows show that a type of 0 saves the certificate, while 7 ends with messageError.
    auto save = [this, user](QVariant type) {
        return [this, user, type] {
            return request("saveObject", Q_ARG(CK_OBJECT_HANDLE, user),
                           Q_ARG(QString, m_dir.filePath("user.cer")), Q_ARG(QVariant, type),
                           Q_ARG(quint32, 16u));
        };
    };
    auto dump = [this] {
        return request("dumpTokenObjects", Q_ARG(QString, m_dir.filePath("token.tkn")));
    };
    // A path whose folder `none` does not exist is the failing row; `a.p12` in the test folder
    // succeeds.
    auto exportTo = [this](QString path) {
        return [this, path] {
            return request("exportDigitalID", Q_ARG(QDigitalID, alice()), Q_ARG(QString, path),
                           Q_ARG(QString, QString("pass")), Q_ARG(QString, QString("Alice")));
        };
    };
    // The rows give code 0 as the success case and 0xA0 as the failure case, both ending with
    // `done`.
    auto errorStatus = [this](uint code) {
        return [this, code] {
            return request("getErrorStatus", Q_ARG(uint, code));
        };
    };
    // Sets the simulated card's answer to JC_TerminateCurrentApp before the request. Per the rows,
    // 0 leads to signal_initializeToken and the other value to messageDialogQuint32.
    auto recycleOn = [this](CK_SLOT_ID slot, std::uint32_t result) {
        return [this, slot, result] {
            using SetResult = int (*)(const char*, std::uint32_t);
            reinterpret_cast<SetResult>(javaCardControl("simjc_set_result"))("JC_TerminateCurrentApp",
                                                                             result);
            worker()->setSlotID(slot);
            return request("recycleToken");
        };
    };
    auto deleteId = [this](QByteArray sha1) {
        return [this, sha1] {
            // The command closes the session it is given.
            worker()->setSession(openUserSession(0));
            // Twenty 'x' bytes match no digital ID, which makes the failing row; the real SHA-1
            // from demoUserSha1 makes the succeeding one.
            return request("deleteDigitalID", Q_ARG(QByteArray, sha1), Q_ARG(QString, QString("Demo User")));
        };
    };
    auto deleteObject = [this](CK_OBJECT_HANDLE object) {
        return [this, object] {
            // A fresh session for each delete, so the failing attempt's session is not the one the
            // successful row uses.
            worker()->setSession(openUserSession(0));
            return request("deleteObject", Q_ARG(CK_OBJECT_HANDLE, object));
        };
    };
    auto login = [this](bool valid) {
        return [this, valid] {
            // 0xdead is a handle no session was opened with, so the login fails and messageError
            // comes before closeThatWindow.
            worker()->setSession(valid ? openUserSession(0) : CK_SESSION_HANDLE(0xdead));
            return request("doTokenLogin");
        };
    };

    check({
        {"editLabel", true, "done", "", label("Relabelled")},
        {"editLabel", false, "done", "", failing("C_SetAttributeValue", CKR_DEVICE_ERROR, label("Again"))},
        {"saveObject", true, "closeWaitDialog", "updateMainStatus", save(QVariant::fromValue<CK_ULONG>(0))},
        {"saveObject", false, "closeWaitDialog", "messageDialogQuint32",
         failing("C_GetAttributeValue", CKR_DEVICE_ERROR, save(QVariant::fromValue<CK_ULONG>(0)))},
        {"saveObject", false, "closeWaitDialog", "messageError", save(QVariant::fromValue<CK_ULONG>(7))},
        {"dumpTokenObjects", true, "closeWaitDialog", "updateMainStatus", dump},
        {"dumpTokenObjects", false, "closeWaitDialog", "messageDialogQuint32",
         failing("C_FindObjectsInit", CKR_DEVICE_ERROR, dump)},
        {"exportDigitalID", true, "closeWaitDialog", "messageInformation", exportTo(m_dir.filePath("a.p12"))},
        {"exportDigitalID", false, "closeWaitDialog", "messageError", exportTo(m_dir.filePath("none/a.p12"))},
        {"getErrorStatus", true, "done", "", errorStatus(0)},
        {"getErrorStatus", false, "done", "", errorStatus(0xA0)},
        {"doTokenLogin", true, "closeThatWindow", "", login(true)},
        {"doTokenLogin", false, "closeThatWindow", "messageError", login(false)},
        {"deleteObject", false, "closeWaitDialog", "messageDialogQuint32",
         failing("C_DestroyObject", CKR_DEVICE_ERROR, deleteObject(ca))},
        {"deleteObject", true, "closeWaitDialog", "updateMainStatus", deleteObject(ca)},
        {"deleteDigitalID", false, "closeWaitDialog", "messageDialogQuint32", deleteId(QByteArray(20, 'x'))},
        {"deleteDigitalID", true, "closeWaitDialog", "showDigitalIDs", deleteId(demoUserSha1())},
        {"recycleToken", false, "closeWaitDialog", "messageDialogQuint32", recycleOn(0, 0x80002005)},
        {"recycleToken", true, "closeWaitDialog", "signal_initializeToken", recycleOn(0, 0)},
    });
}

TEST_F(FeaturesEndSignalTest, ImportsTransferAndInitialisation)
{
    storetest::StoreRoot stores;
    stores.putCertificate(false, "MY", "leaf", "alice");
    stores.putKey("alice", "", 24, "leaf.key", true);
    // The expected SHA-1 of the leaf certificate is read as hex from a fixture file and turned
    // into bytes.
    const QByteArray aliceSha1 =
        QByteArray::fromHex(QByteArray::fromStdString(storetest::fixtureLine("leaf.sha1")));
    const QString p12 = m_dir.filePath("alice.p12");
    // The PKCS#12 file is protected with "pw". The import row with "wrong" fails and the one with
    // "pw" succeeds.
    ASSERT_EQ(alice().save(p12, "pw", "Alice"), 0u);
    const QString certificate = m_dir.writeFile("ca.pem", TempDir::readFile(m_tokens->demoCaPem().c_str()));
    // A file that holds no certificate, so importCertificate answers importFailed.
    const QString garbage = m_dir.writeFile("garbage.bin", "garbage");

    auto onSession = [this](std::function<QList<Emission>()> run) {
        return [this, run] {
            // Each command gets a newly opened user session of slot 0 just before its request.
            worker()->setSession(openUserSession(0));
            return run();
        };
    };
    auto importId = [this](QString path, QString password) {
        return [this, path, password] {
            return request("importDigitalID", Q_ARG(QString, path), Q_ARG(QString, QString()),
                           Q_ARG(QString, password), Q_ARG(bool, true));
        };
    };
    auto importFile = [this](QString path) {
        return [this, path] {
            return request("importCertificate", Q_ARG(QString, path), Q_ARG(bool, true));
        };
    };
    auto transfer = [this](QByteArray sha1) {
        return [this, sha1] {
            return request("transferDigitalID", Q_ARG(QByteArray, sha1), Q_ARG(QString, QString("Alice")),
                           Q_ARG(bool, false));
        };
    };
    auto initialise = [this](CK_SLOT_ID slot, int type, QString puk) {
        return [this, slot, type, puk] {
            // Slot and type are set before setValuesBoxes, so initializeToken acts on the slot the
            // row names.
            worker()->setSlotID(slot);
            worker()->setType(type);
            // The user PIN stays the one the later rows log in with.
            request("setValuesBoxes", Q_ARG(QString, puk), Q_ARG(QString, QString("Label")),
                    Q_ARG(QString, QString(SoftHsmFixture::userPin())));
            // Only the second request's emissions are returned. Whatever setValuesBoxes emits is
            // not part of the checked answer.
            return request("initializeToken");
        };
    };

    // Row order carries state. Transfer of aliceSha1 and import of the CA file fail before slot 0
    // is initialised with the SO PIN, and both succeed after it. An SO PIN of "00000000" fails
    // first.
    check({
        {"importDigitalID", false, "done", "importFailed", onSession(importId(p12, "wrong"))},
        {"importDigitalID", true, "done", "", onSession(importId(p12, "pw"))},
        {"importCertificate", false, "done", "importFailed", onSession(importFile(garbage))},
        {"importCertificate", false, "done", "importFailed", onSession(importFile(certificate))},
        {"transferDigitalID", false, "closeWaitDialog", "messageDialogQuint32",
         onSession(transfer(QByteArray(20, 'z')))},
        {"transferDigitalID", false, "closeWaitDialog", "messageDialogQuint32",
         onSession(transfer(aliceSha1))},
        {"initializeToken", false, "done", "messageDialogQuint32", initialise(0, 1, "00000000")},
        {"initializeToken", true, "done", "", initialise(0, 1, SoftHsmFixture::soPin())},
        {"transferDigitalID", true, "closeWaitDialog", "showDigitalIDs", onSession(transfer(aliceSha1))},
        {"importCertificate", true, "done", "", onSession(importFile(certificate))},
        {"initializeToken", true, "done", "", initialise(1, 0, "87654321")},
    });
}

} // namespace
