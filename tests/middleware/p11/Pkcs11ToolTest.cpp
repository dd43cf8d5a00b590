#include "tests/middleware/p11/StandInTest.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/Pkcs11Tool.h"

using namespace vendorp11;

namespace {

// OpenSC's pkcs11-tool as an independent client: through the stand-in and, for the truth, on
// SoftHSM2 directly over the same token files.
class Pkcs11ToolTest : public StandInTest
{
protected:
    void SetUp() override
    {
        // Checked before the base SetUp, so a skipped test builds no token copy and loads no
        // module.
        const QString why = KeysteadTest::Pkcs11Tool::unavailable();
        if (!why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
        StandInTest::SetUp();
        // The tool runs its own copy of the module on the same state files.
        ASSERT_EQ(p11()->C_Finalize(nullptr), CKR_OK);
    }

    // Runs a shell command with stderr merged into stdout and returns all it printed, or an empty
    // string if no pipe opened. Without a status pointer, an exit other than 0 fails the test and
    // shows the command and output. With one, the raw pclose status goes to the caller unchecked.
    static std::string run(const std::string& command, int* status = nullptr)
    {
        std::string output;
        FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr) {
            return output;
        }
        // Reads until fread returns 0, at end of output or on error, appending only the n bytes
        // each read delivered.
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            output.append(buffer.data(), n);
        }
        int rc = ::pclose(pipe);
        if (status != nullptr) {
            *status = rc;
        } else {
            EXPECT_EQ(rc, 0) << command << "\n" << output;
        }
        return output;
    }

    // The tool through the shared runner, which preloads the sanitizer runtimes that a module of a
    // sanitizer build needs: the first arguments, then `words` split at blanks, with the variables
    // added to its environment. Its output; an exit other than 0 fails the test.
    static std::string tool(const std::string& module, QStringList arguments, const std::string& words,
                            const QStringList& variables = QStringList())
    {
        // SkipEmptyParts matters because pin_ starts and ends with a blank: pin_ + "-O" becomes
        // --login, --pin, the PIN and -O, with no empty argument.
        arguments += QString::fromStdString(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = false;
        const QString output =
            KeysteadTest::Pkcs11Tool::runOn(QString::fromStdString(module), arguments, variables, &ok);
        EXPECT_TRUE(ok) << arguments.join(' ').toStdString() << "\n" << output.toStdString();
        return output.toStdString();
    }

    std::string viaStandIn(const std::string& words)
    {
        return tool(SoftHsmFixture::modulePath(), {"--slot", "0"}, words);
    }

    // Picks the backend's token by its label rather than by a slot number.
    std::string direct(const std::string& words)
    {
        return tool(SoftHsmFixture::softhsmModule(), {"--token-label", "Demo Token"}, words);
    }

    std::string file(const std::string& name) const
    {
        return fixture_->folder() + "/" + name;
    }

    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Blanks at both ends let it sit between other words of a command.
    const std::string pin_ = std::string(" --login --pin ") + SoftHsmFixture::userPin() + " ";
};

TEST_F(Pkcs11ToolTest, ListsTheReadersAndTokens)
{
    const std::string slots = tool(SoftHsmFixture::modulePath(), {}, "-L");
    EXPECT_NE(slots.find("Slot 0 (0x0): Virtual Reader 0"), std::string::npos) << slots;
    EXPECT_NE(slots.find("Slot 1 (0x1): Virtual Reader 1"), std::string::npos) << slots;
    EXPECT_NE(slots.find("Slot 2 (0x2): Virtual Reader 2"), std::string::npos) << slots;
    EXPECT_NE(slots.find("token label        : Demo Token"), std::string::npos) << slots;
    EXPECT_NE(slots.find("token model        : Virtual Token"), std::string::npos) << slots;

    // The serial number the stand-in shows is the backend token's.
    const std::string backend = tool(SoftHsmFixture::softhsmModule(), {}, "-L");
    // Finds the label line, then the first serial line after it, and takes the 16 characters after
    // the 21-character prefix "serial num         : ". If either line is missing, the search from
    // npos finds nothing and the result is empty.
    auto serialAfter = [](const std::string& text, const std::string& label) {
        auto at = text.find("token label        : " + label);
        auto serial = text.find("serial num         : ", at);
        return at == std::string::npos || serial == std::string::npos ? std::string()
                                                                      : text.substr(serial + 21, 16);
    };
    // Checked on its own so that two empty results cannot pass the equality below.
    EXPECT_FALSE(serialAfter(slots, "Demo Token").empty());
    EXPECT_EQ(serialAfter(slots, "Demo Token"), serialAfter(backend, "Demo Token"));
}

TEST_F(Pkcs11ToolTest, ObjectListAndSignatureAgreeWithTheBackend)
{
    // The same login and listing on both modules must print identical text.
    EXPECT_EQ(viaStandIn(pin_ + "-O"), direct(pin_ + "-O"));

    {
        std::ofstream data(file("data.txt"));
        data << "The quick brown fox\n";
    }
    // Signs the same file with key id 01 both ways. RSA PKCS #1 v1.5 signing is deterministic, so
    // the two files must be byte-equal.
    viaStandIn(pin_ + "--sign -m SHA256-RSA-PKCS --id 01 -i " + file("data.txt") + " -o " + file("sig1"));
    direct(pin_ + "--sign -m SHA256-RSA-PKCS --id 01 -i " + file("data.txt") + " -o " + file("sig2"));
    const std::string signature = read(file("sig1"));
    // 256 bytes is the signature length of a 2048-bit RSA key.
    EXPECT_EQ(signature.size(), 256u);
    EXPECT_EQ(signature, read(file("sig2")));
    // And the openssl command line accepts it against the user's certificate.
    run("openssl x509 -in " + fixture_->demoUserPem() + " -pubkey -noout > " + file("user.pub"));
    // No status pointer is passed, so a failed verification fails the test.
    run("openssl dgst -sha256 -verify " + file("user.pub") + " -signature " + file("sig1") + " " +
        file("data.txt"));
}

TEST_F(Pkcs11ToolTest, AToolLeavesItsCallLogInTheNamedFile)
{
    // Appended at C_Finalize, so two runs leave both logs.
    const std::string log = file("calls.log");
    // Each run is a separate process that initialises and finalises the module once.
    for (int run = 0; run < 2; ++run) {
        tool(SoftHsmFixture::modulePath(), {}, "--slot 0 --list-objects --type cert",
             {QStringLiteral("SIMP11_CALL_LOG=") + QString::fromStdString(log)});
    }
    const std::string text = read(log);
    size_t finals = 0;
    // Searching again from at + 1 counts each occurrence once.
    for (size_t at = text.find("C_Finalize\n"); at != std::string::npos;
         at = text.find("C_Finalize\n", at + 1)) {
        ++finals;
    }
    EXPECT_EQ(finals, 2u) << text;
    // rfind from position 0 can only match at the start, so this checks that the log begins with
    // C_Initialize.
    EXPECT_EQ(text.rfind("C_Initialize", 0), 0u) << text;
    EXPECT_NE(text.find("C_FindObjectsInit session="), std::string::npos) << text;
    EXPECT_NE(text.find("C_GetAttributeValue session="), std::string::npos) << text;
}

TEST_F(Pkcs11ToolTest, CreatesAndDeletesObjectsOnTheBackendToken)
{
    run("openssl x509 -in " + fixture_->demoCaPem() + " -outform DER -out " + file("extra.der"));
    viaStandIn(pin_ + "--write-object " + file("extra.der") + " --type cert --id 05 --label Extra");
    EXPECT_NE(direct(pin_ + "-O").find("label:      Extra"), std::string::npos);
    viaStandIn(pin_ + "--delete-object --type cert --id 05");
    EXPECT_EQ(direct(pin_ + "-O").find("label:      Extra"), std::string::npos);
}

// A digital ID written by another client, its certificate before its key: the certificate joins
// the key's container once the key is there, and another certificate stays outside.
TEST_F(Pkcs11ToolTest, AnImportedDigitalIdSharesOneKeyContainer)
{
    // Makes a fresh self-signed certificate and key, and converts the key to unencrypted PKCS #8
    // DER for --write-object. Both objects get id 07 and the label Imported.
    run("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=Imported -days 30 -keyout " + file("id.key") +
        " -outform DER -out " + file("id.der"));
    run("openssl pkcs8 -topk8 -nocrypt -in " + file("id.key") + " -outform DER -out " + file("id.p8"));
    viaStandIn(pin_ + "--write-object " + file("id.der") + " --type cert --id 07 --label Imported");
    viaStandIn(pin_ + "--write-object " + file("id.p8") + " --type privkey --id 07 --label Imported");

    // SetUp finalised this process's module, so it is initialised again to read what the tool
    // stored.
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    ASSERT_EQ(p11()->C_Initialize(&args), CKR_OK);
    const CK_SESSION_HANDLE session = open(0);
    ASSERT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_OK);
    const std::string label = "Imported";
    std::map<CK_ULONG, std::string> names;
    // Each class must match exactly one object labelled Imported; its key container name is kept
    // by class.
    for (const CK_ULONG cls : {CKO_CERTIFICATE, CKO_PRIVATE_KEY}) {
        const auto found = find(session, {attr(CKA_CLASS, cls), attr(CKA_LABEL, label)});
        ASSERT_EQ(found.size(), 1u);
        names[cls] = bytesAttr(session, found[0], CKA_KEY_CONTAINER);
    }
    EXPECT_FALSE(names[CKO_CERTIFICATE].empty());
    EXPECT_EQ(names[CKO_CERTIFICATE], names[CKO_PRIVATE_KEY]);
    const std::string demoUser = "Demo User";
    // The first object labelled Demo User, whatever its class, must not share the imported
    // container.
    const auto demo = find(session, {attr(CKA_LABEL, demoUser)});
    ASSERT_FALSE(demo.empty());
    EXPECT_NE(bytesAttr(session, demo[0], CKA_KEY_CONTAINER), names[CKO_CERTIFICATE]);
}

TEST_F(Pkcs11ToolTest, AttributeCertificateIsThereForTheNextProcess)
{
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    ASSERT_EQ(p11()->C_Initialize(&args), CKR_OK);
    CK_SESSION_HANDLE session = open(0);
    const CK_ULONG cls = CKO_CERTIFICATE;
    const CK_ULONG type = CKC_X_509_ATTR_CERT;
    const CK_BBOOL yes = CK_TRUE;
    const std::string label = "Role: auditor";
    const std::string value = std::string("\x30\x03\x02\x01\x01", 5);
    CK_ATTRIBUTE templ[] = {attr(CKA_CLASS, cls), attr(CKA_TOKEN, yes), attr(CKA_CERTIFICATE_TYPE, type),
                            attr(CKA_LABEL, label), attr(CKA_VALUE, value)};
    CK_OBJECT_HANDLE handle = 0;
    // The count 5 is the number of entries in templ. CKA_TOKEN true makes it a token object rather
    // than a session object.
    ASSERT_EQ(p11()->C_CreateObject(session, templ, 5, &handle), CKR_OK);
    // Finalised before the tool runs, so a separate process has to find the object in the token
    // state.
    ASSERT_EQ(p11()->C_Finalize(nullptr), CKR_OK);

    const std::string listing = viaStandIn("-O --type cert");
    EXPECT_NE(listing.find("label:      " + label), std::string::npos) << listing;
}

} // namespace
