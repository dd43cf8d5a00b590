// Initialising and wiping tokens on the worker, checked with pkcs11-tool where it matters.
#include "foundation/TextHelpers.h"
#include "tests/crypto/CryptoTestSupport.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/token/WorkerFixture.h"

using namespace KeysteadTest;

namespace {


class FeaturesInitializationTest : public WorkerFixture
{
protected:
    // What the wizard does: values, then the run.
    QList<Emission> run(CK_SLOT_ID slot, int type, const QString& puk, const QString& label,
                        const QString& pin)
    {
        // The slot and type are plain setters called between requests. In these tests, type 1
        // gives the wipe messages ("Failed to wipe") and type 0 gives the initialisation messages.
        worker()->setSlotID(slot);
        worker()->setType(type);
        // The values and the run are two separate requests. Their emissions are joined in order,
        // so a test sees the whole exchange as one list that ends with done.
        QList<Emission> emissions =
            request("setValuesBoxes", Q_ARG(QString, puk), Q_ARG(QString, label), Q_ARG(QString, pin));
        emissions += request("initializeToken");
        return emissions;
    }

    QString tokenLabel(CK_SLOT_ID slot)
    {
        CK_TOKEN_INFO info{};
        manager().getTokenInfo(slot, &info);
        // A PKCS#11 label is a fixed-width, blank-padded field with no terminator. It is therefore
        // read at its full size and trimmed, so "Demo Token" comes back without trailing blanks.
        return QString::fromUtf8(reinterpret_cast<const char*>(info.label), sizeof(info.label)).trimmed();
    }

    int count(const std::string& text, const std::string& what)
    {
        int n = 0;
        // Each search restarts one character past the last hit, so overlapping hits count: "aaa"
        // holds "aa" twice.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

    // The SO PIN of the fixture's token serves as the PUK, so a run that passes it is accepted.
    const QString puk = QString::fromLatin1(SoftHsmFixture::soPin());
};

// A wipe refused for its PUK tells its wizard, which may ask again, the PUK warning the token has
// now.
TEST_F(FeaturesInitializationTest, AWrongPukLeavesTheTokenUntouched)
{
    struct Case
    {
        int type;
        QString text;
        QStringList emitted;
    };
    // A wipe checks the PUK, so it first warns the wizard with pukRefused. An initialisation fails
    // at the PIN instead and only reports the error. Both carry the same code.
    const Case cases[] = {
        {1, "Failed to wipe the token. Puk incorrect (0x%1).", {"pukRefused", "messageDialogQuint32", "done"}},
        {0, "Failed to initialize the token. Pin incorrect (0x%1).", {"messageDialogQuint32", "done"}},
    };
    for (const Case& c : cases) {
        // Both cases run on slot 0, the demo token, with a wrong PUK. The token must come through
        // the first case unchanged for the second case to check it again.
        const QList<Emission> answer = run(0, c.type, "99999999", "Wiped", "654321");
        ASSERT_EQ(names(answer), c.emitted);
        // In these cases the error dialog is always second to last, just before done, whatever
        // comes before it.
        EXPECT_EQ(answer[answer.size() - 2].arguments, (QVariantList{c.text, 0xA0u}));
        if (c.type == 1) {
            EXPECT_EQ(answer[0].arguments, (QVariantList{"The PUK has previously been entered incorrectly.\n"
                                                         "WARNING: Repeated login failures may lock the token!"}));
        }
        // done carries 0 for a failed run; the successful runs below carry 1.
        EXPECT_EQ(answer.constLast().arguments.value(0).toInt(), 0);
        // A failed run still drops the credentials it was handed.
        EXPECT_FALSE(worker()->holdsCredentials());

        // Nothing on the token changed: the old label and both certificates remain, reachable with
        // the old user PIN.
        EXPECT_EQ(tokenLabel(0), "Demo Token");
        const CK_SESSION_HANDLE session = openUserSession(0);
        EXPECT_EQ(objects(session, CKO_CERTIFICATE).size(), 2);
        manager().closeSession(session);
    }

    // The pkcs11-tool check is optional; without the tool, the in-process checks above stand
    // alone.
    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    // The module is released before the external tool works on the same token.
    releaseModule();
    const QString listing = pkcs11Tool({"-L"});
    EXPECT_TRUE(listing.contains("token label        : Demo Token")) << listing.toStdString();
    const QString objectsListed =
        pkcs11Tool({"--slot", "0", "--login", "--pin", SoftHsmFixture::userPin(), "--list-objects"});
    EXPECT_TRUE(objectsListed.contains("Demo User")) << objectsListed.toStdString();
}

// The wrong PUK that uses up its last try: the message says what the lock means, and the wizard is
// not asked to take another PUK.
TEST_F(FeaturesInitializationTest, AWrongPukOnItsLastTrySaysThePukIsLocked)
{
    using SetPinState = int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int);
    // The module's control entry sets credential 1 (the SO PIN) of slot 0 to one try left out of
    // ten, so the wrong PUK below uses up the last try.
    ASSERT_EQ(reinterpret_cast<SetPinState>(controlSymbol("simp11_set_pin_state"))(0, 1, 1, 10, 0, 0), 0);
    const QList<Emission> answer = run(0, 1, "99999999", "Wiped", "654321");
    // With no tries left there is no pukRefused, so the wizard is not asked again. The lock note
    // is appended to the error text instead.
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "done"}));
    EXPECT_EQ(answer[0].arguments,
              (QVariantList{"Failed to wipe the token. Puk incorrect (0x%1).\n\nThe PUK is now locked: it can no "
                            "longer unlock the PIN or wipe the token. If you have any questions please, contact "
                            "your RA.",
                            0xA0u}));
    EXPECT_EQ(answer[1].arguments.value(0).toInt(), 0);
    EXPECT_EQ(tokenLabel(0), "Demo Token");
}

TEST_F(FeaturesInitializationTest, WipeGivesTheTokenItsNewLabelAndPin)
{
    // The call log is cleared so the count below sees only this run's calls.
    clearCallLog();
    const QList<Emission> answer = run(0, 1, puk, "Wiped Token", "654321");
    ASSERT_EQ(names(answer), QStringList{"done"});
    // done carries 1 because the wipe succeeded with the right PUK.
    EXPECT_EQ(answer[0].arguments.value(0).toInt(), 1);
    EXPECT_FALSE(worker()->holdsCredentials());
    EXPECT_EQ(tokenLabel(0), "Wiped Token");
    // Without CA files there is no CA phase: no log-in as the new user, no progress text.
    EXPECT_EQ(count(callLog(), "user=1"), 0) << callLog();

    // A plain session and a log-in with the new PIN show that the wipe set it. No certificates
    // remain.
    const CK_SESSION_HANDLE session = openSession(0);
    EXPECT_EQ(manager().login(session, CKU_USER, "654321"), 0u);
    EXPECT_EQ(objects(session, CKO_CERTIFICATE).size(), 0);
    manager().closeSession(session);

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    releaseModule();
    const QString listing = pkcs11Tool({"-L"});
    EXPECT_TRUE(listing.contains("token label        : Wiped Token")) << listing.toStdString();
    // -O lists objects after the log-in. An incorrect-PIN code or any error text would mean the
    // new PIN did not take.
    const QString listed = pkcs11Tool({"--slot", "0", "--login", "--pin", "654321", "-O"});
    EXPECT_FALSE(listed.contains("CKR_PIN_INCORRECT")) << listed.toStdString();
    EXPECT_FALSE(listed.contains("error")) << listed.toStdString();
}

TEST_F(FeaturesInitializationTest, InitialisationOfABlankToken)
{
    // Slot 1 holds the blank token, and type 0 initialises it. The label has non-ASCII letters, to
    // check that they reach the token's label field and come back intact.
    const QList<Emission> answer = run(1, 0, "87654321", QString::fromUtf8("Nova Ficha José"), "2468");
    ASSERT_EQ(names(answer), QStringList{"done"});
    EXPECT_EQ(answer[0].arguments.value(0).toInt(), 1);
    EXPECT_EQ(tokenLabel(1), QString::fromUtf8("Nova Ficha José"));
    const CK_SESSION_HANDLE session = openSession(1);
    EXPECT_EQ(manager().login(session, CKU_USER, "2468"), 0u);
}

TEST_F(FeaturesInitializationTest, FailuresAreNamedByKindAndCode)
{
    struct Case
    {
        int type;
        const char* function;
        CK_RV rv;
        QString text;
    };
    // Each case makes one module function fail with one code. The text depends on the type and the
    // code, and a code with no text of its own falls back to "Device error". A locked PIN during a
    // wipe also carries the PUK lock note.
    const Case cases[] = {
        {0, "C_InitToken", CKR_PIN_INCORRECT, "Failed to initialize the token. Pin incorrect (0x%1)."},
        {0, "C_InitToken", CKR_PIN_INVALID, "Failed to initialize the token. Pin invalid (0x%1)."},
        {0, "C_InitToken", CKR_PIN_LOCKED, "Failed to initialize the token. Pin blocked (0x%1)."},
        {0, "C_InitToken", CKR_SESSION_EXISTS, "Failed to initialize the token. Device error (0x%1)."},
        {1, "C_Login", CKR_PIN_INVALID, "Failed to wipe the token. Puk invalid (0x%1)."},
        {1, "C_Login", CKR_PIN_LOCKED,
         "Failed to wipe the token. Pin blocked (0x%1).\n\nThe PUK is now locked: it can no longer unlock the PIN or "
         "wipe the token. If you have any questions please, contact your RA."},
        {1, "C_OpenSession", CKR_TOKEN_NOT_PRESENT, "Failed to wipe the token. Device error (0x%1)."},
        {1, "C_InitPIN", CKR_PIN_LEN_RANGE, "Failed to wipe the token. Device error (0x%1)."},
    };
    for (const Case& c : cases) {
        // simp11_reset at the end of each case clears the injected failure before the next one.
        inject(c.function, c.rv);
        // The PUK and PIN are valid, so only the injected failure can end the run.
        const QList<Emission> answer = run(0, c.type, puk, "Demo Token", SoftHsmFixture::userPin());
        ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "done"})) << c.function;
        // The code is the dialog's second argument; it fills the %1 in the text.
        EXPECT_EQ(answer[0].arguments, (QVariantList{c.text, uint(c.rv)})) << c.function;
        EXPECT_EQ(answer[1].arguments.value(0).toInt(), 0);
        EXPECT_FALSE(worker()->holdsCredentials());
        reinterpret_cast<int (*)()>(controlSymbol("simp11_reset"))();
    }
}

} // namespace

namespace {

// Puts CA files in the fixture folder, so a run also has a CA import phase after the wipe or
// initialisation.
class FeaturesCaImportTest : public FeaturesInitializationTest
{
protected:
    QStringList caFiles(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names) {
            // Names are joined to the folder whether or not the file exists, so missing.pem yields
            // a path that cannot be read.
            paths.append(m_dir.filePath(name));
        }
        return paths;
    }

    void SetUp() override
    {
        FeaturesInitializationTest::SetUp();
        // If the base set-up failed fatally, no files are written.
        if (HasFatalFailure()) {
            return;
        }
        m_dir.writeFile("root.pem", cryptotest::readFixture("root.pem"));
        m_dir.writeFile("int.der", cryptotest::readFixture("int.der"));
        // A file holding text but no certificate, for the invalid-format failure.
        m_dir.writeFile("garbage.cer", "no certificate in here");
    }

    // The texts of the signals of that name.
    static QStringList texts(const QList<Emission>& emissions, const QString& name)
    {
        // Joins the first two arguments with "|" so a test can compare both in one string.
        QStringList result;
        for (const Emission& e : emissions) {
            if (e.name == name) {
                result.append(e.arguments.value(0).toString() + "|" + e.arguments.value(1).toString());
            }
        }
        return result;
    }
};

TEST_F(FeaturesCaImportTest, FilesThatFailAreNamedWithTheirReasonAndTheRunStillSucceeds)
{
    worker()->setCACertificatePath(m_dir.path());
    // Two good files, one without a certificate, and one that does not exist. Each bad file fails
    // in its own way without ending the run.
    worker()->setCACertificateFiles(caFiles({"root.pem", "garbage.cer", "missing.pem", "int.der"}));
    const QList<Emission> answer = run(0, 1, puk, "With CAs", "654321");
    // The progress text comes first, then a dialog with the first failure's code, then one listing
    // every failed file with its reason. done still reports success.
    ASSERT_EQ(names(answer),
              (QStringList{"setMessage", "messageDialogQuint32", "messageDialogString", "done"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(),
              "\r\nNow importing CA certificates from\n" + elideText(m_dir.path(), 60) + ".");
    EXPECT_EQ(answer[1].arguments,
              (QVariantList{
                  "Failed to imported the Certificate. The format of the Certificate file is invalid (0x%1).",
                  0x80001003u}));
    EXPECT_EQ(answer[2].arguments, (QVariantList{"Failed to import one or more certificate files:\n\n%1",
                                                 "garbage.cer: the file holds no certificate (0x80001003), "
                                                 "missing.pem: the file cannot be read (0x80001004)"}));
    EXPECT_EQ(answer[3].arguments.value(0).toInt(), 1);
    EXPECT_FALSE(worker()->holdsCredentials());

    const CK_SESSION_HANDLE session = openSession(0);
    ASSERT_EQ(manager().login(session, CKU_USER, "654321"), 0u);
    // Both good files landed on the token as certificates.
    EXPECT_EQ(objects(session, CKO_CERTIFICATE).size(), 2);
    // The cache knows the new certificates without a slot event.
    EXPECT_EQ(manager().cachedCertificates().size(), 2);
    manager().closeSession(session);

    // The next run reports only its own failures.
    worker()->setCACertificateFiles(caFiles({"root.pem"}));
    // This wipe with root.pem alone must report no failures carried over from the first run.
    const QList<Emission> second = run(0, 1, puk, "Again", "1234");
    EXPECT_EQ(names(second), (QStringList{"setMessage", "done"}));

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    releaseModule();
    const QString listed = pkcs11Tool({"--slot", "0", "--login", "--pin", "1234", "--list-objects"});
    // One certificate object: the second wipe removed the first run's two, and only root.pem was
    // imported again.
    EXPECT_EQ(listed.count("Certificate Object"), 1) << listed.toStdString();
    EXPECT_TRUE(listed.contains("Keystead Test Root")) << listed.toStdString();
}

TEST_F(FeaturesCaImportTest, NoSessionForTheCaPhaseNamesEveryFile)
{
    worker()->setCACertificatePath(m_dir.path());
    worker()->setCACertificateFiles(caFiles({"root.pem", "int.der"}));
    // The CA phase begins with its progress text; its session is refused from then on.
    QMetaObject::Connection hook = QObject::connect(
        worker(), &Features::setMessage, worker(), [this] { inject("C_OpenSession", CKR_DEVICE_ERROR); },
        Qt::DirectConnection);
    // Slot 1 with type 0 initialises the blank token, and the CA phase follows.
    const QList<Emission> answer = run(1, 0, "87654321", "Blank", "2468");
    // The hook is disconnected at once so that no later request opens a session under the injected
    // failure.
    QObject::disconnect(hook);
    // There is no per-file dialog with a code here. One summary names each file with the session
    // failure, and the run still succeeds.
    ASSERT_EQ(names(answer), (QStringList{"setMessage", "messageDialogString", "done"}));
    EXPECT_EQ(answer[1].arguments.value(1).toString(),
              "root.pem: no session could be opened on the token (0x30), "
              "int.der: no session could be opened on the token (0x30)");
    EXPECT_EQ(answer[2].arguments.value(0).toInt(), 1);
}

} // namespace
