#include "tests/middleware/p11/StandInTest.h"

#include <algorithm>
#include <regex>

using namespace vendorp11;

namespace {

class ObjectTest : public StandInTest
{
protected:
    // Opens slot 0 and logs in as the normal user. A failed login is recorded as a test failure,
    // but the session is still returned so that later steps report their own failures.
    CK_SESSION_HANDLE userSession()
    {
        CK_SESSION_HANDLE session = open(0);
        EXPECT_EQ(login(session, CKU_USER, SoftHsmFixture::userPin()), CKR_OK);
        return session;
    }

    // A count other than one fails the test. On no match zero is returned; with several matches
    // the first handle is returned after the failure is recorded.
    CK_OBJECT_HANDLE byLabel(CK_SESSION_HANDLE session, CK_ULONG cls, const std::string& label)
    {
        auto found = find(session, {attr(CKA_CLASS, cls), attr(CKA_LABEL, label)});
        EXPECT_EQ(found.size(), 1u) << label;
        return found.empty() ? 0 : found[0];
    }

    // When rv is given, the caller receives the return code and judges it, which lets a test
    // expect a refusal. Otherwise anything but CKR_OK fails the test.
    CK_OBJECT_HANDLE createAttributeCertificate(CK_SESSION_HANDLE session, CK_RV* rv = nullptr)
    {
        const CK_ULONG cls = CKO_CERTIFICATE;
        const CK_ULONG type = CKC_X_509_ATTR_CERT;
        const CK_BBOOL yes = CK_TRUE;
        CK_ATTRIBUTE templ[] = {
            attr(CKA_CLASS, cls),    attr(CKA_TOKEN, yes),    attr(CKA_CERTIFICATE_TYPE, type),
            attr(CKA_OWNER, owner_), attr(CKA_LABEL, label_), attr(CKA_VALUE, value_)};
        CK_OBJECT_HANDLE handle = 0;
        // The count 6 must match the entries in templ, so adding an attribute means changing both.
        CK_RV result = p11()->C_CreateObject(session, templ, 6, &handle);
        if (rv != nullptr) {
            *rv = result;
        } else {
            EXPECT_EQ(result, CKR_OK);
        }
        return handle;
    }

    const std::string owner_ = "Demo User";
    const std::string label_ = "Role: signer";
    // Four leading bytes plus 256 filler bytes give a 260-byte value, far longer than the 4-byte
    // buffer used for the short read below.
    const std::string value_ = std::string("\x30\x82\x01\x00", 4) + std::string(256, '\x2a');
};

TEST_F(ObjectTest, AttributeCertificateFollowsTheCertificatesAndSurvivesARestart)
{
    CK_SESSION_HANDLE session = userSession();
    const CK_ULONG cert = CKO_CERTIFICATE;
    const CK_BBOOL yes = CK_TRUE;
    const CK_BBOOL no = CK_FALSE;
    // Two token certificates exist before anything is created.
    auto before = find(session, {attr(CKA_TOKEN, yes), attr(CKA_CLASS, cert)});
    ASSERT_EQ(before.size(), 2u);

    CK_OBJECT_HANDLE ac = createAttributeCertificate(session);
    // Adding CKA_PRIVATE false still yields all three, so every certificate here is public. The
    // earlier handles keep their order and the new handle comes last.
    auto after = find(session, {attr(CKA_TOKEN, yes), attr(CKA_CLASS, cert), attr(CKA_PRIVATE, no)});
    ASSERT_EQ(after.size(), 3u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())); // the token's own first
    EXPECT_EQ(after.back(), ac);
    const CK_ULONG attrType = CKC_X_509_ATTR_CERT;
    // Filtering on the certificate type alone isolates the created object among the certificates.
    EXPECT_EQ(find(session, {attr(CKA_CLASS, cert), attr(CKA_CERTIFICATE_TYPE, attrType)}),
              std::vector<CK_OBJECT_HANDLE>{ac});
    EXPECT_EQ(ulongAttr(session, ac, CKA_CERTIFICATE_TYPE), CKC_X_509_ATTR_CERT);
    EXPECT_EQ(bytesAttr(session, ac, CKA_VALUE), value_);
    EXPECT_EQ(bytesAttr(session, ac, CKA_OWNER), owner_);

    // Reads follow the standard: a short buffer, an unknown type.
    char small[4];
    // The 4-byte buffer cannot hold the 260-byte value. The call fails and marks the length
    // unavailable instead of reporting the size that would be needed.
    CK_ATTRIBUTE shortRead{CKA_VALUE, small, sizeof(small)};
    EXPECT_EQ(p11()->C_GetAttributeValue(session, ac, &shortRead, 1), CKR_BUFFER_TOO_SMALL);
    EXPECT_EQ(shortRead.ulValueLen, CK_UNAVAILABLE_INFORMATION);
    // A certificate has no CKA_MODULUS, so the type is rejected even though no buffer is supplied.
    CK_ATTRIBUTE unknown{CKA_MODULUS, nullptr, 0};
    EXPECT_EQ(p11()->C_GetAttributeValue(session, ac, &unknown, 1), CKR_ATTRIBUTE_TYPE_INVALID);

    std::string relabelled = "Role: approver";
    CK_ATTRIBUTE label = attr(CKA_LABEL, relabelled);
    ASSERT_EQ(p11()->C_SetAttributeValue(session, ac, &label, 1), CKR_OK);

    // The module is taken down and brought up again, so the object and its new label must come
    // back from stored state; the test searches afresh instead of reusing ac.
    restart();
    session = open(0); // public: the attribute certificate is public
    auto again = find(session, {attr(CKA_CLASS, cert), attr(CKA_CERTIFICATE_TYPE, attrType)});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(bytesAttr(session, again[0], CKA_VALUE), value_);
    EXPECT_EQ(bytesAttr(session, again[0], CKA_LABEL), relabelled);

    // Destroying and then restarting shows that the deletion is stored, not only dropped from
    // memory.
    ASSERT_EQ(p11()->C_DestroyObject(session, again[0]), CKR_OK);
    restart();
    session = open(0);
    EXPECT_TRUE(find(session, {attr(CKA_CLASS, cert), attr(CKA_CERTIFICATE_TYPE, attrType)}).empty());
}

TEST_F(ObjectTest, AttributeCertificateNeedsAWritableSession)
{
    CK_SESSION_HANDLE readOnly = 0;
    // The flags lack CKF_RW_SESSION, so the session is read-only and creating a token object there
    // must be refused.
    ASSERT_EQ(p11()->C_OpenSession(0, CKF_SERIAL_SESSION, nullptr, nullptr, &readOnly), CKR_OK);
    CK_RV rv = CKR_OK;
    createAttributeCertificate(readOnly, &rv);
    EXPECT_EQ(rv, CKR_SESSION_READ_ONLY);
}

TEST_F(ObjectTest, KeyContainerNameIsKeptBesideABackendCertificate)
{
    CK_SESSION_HANDLE session = userSession();
    CK_OBJECT_HANDLE user = byLabel(session, CKO_CERTIFICATE, "Demo User");
    CK_OBJECT_HANDLE ca = byLabel(session, CKO_CERTIFICATE, "keystead Demo CA");

    std::string container = "keystead-container-1";
    std::string label = "Demo User (signing)";
    CK_ATTRIBUTE both[] = {attr(CKA_LABEL, label), attr(CKA_KEY_CONTAINER, container)};
    // Both attributes are set in one call, and each must be kept.
    ASSERT_EQ(p11()->C_SetAttributeValue(session, user, both, 2), CKR_OK);
    EXPECT_EQ(bytesAttr(session, user, CKA_LABEL), label);
    EXPECT_EQ(bytesAttr(session, user, CKA_KEY_CONTAINER), container);

    // An object without the attribute: the standard answer per entry, the rest still filled.
    char text[64];
    // Both entries share one 64-byte array. The second entry starts 32 bytes in, so the
    // 16-character CA label fits in the first entry without overlapping it. The CA certificate has
    // no container yet, so the call reports CKR_ATTRIBUTE_TYPE_INVALID while still filling the
    // label entry.
    CK_ATTRIBUTE mixed[] = {{CKA_LABEL, text, sizeof(text)}, {CKA_KEY_CONTAINER, text + 32, 32}};
    EXPECT_EQ(p11()->C_GetAttributeValue(session, ca, mixed, 2), CKR_ATTRIBUTE_TYPE_INVALID);
    EXPECT_EQ(mixed[0].ulValueLen, std::string("keystead Demo CA").size());
    EXPECT_EQ(mixed[1].ulValueLen, CK_UNAVAILABLE_INFORMATION);

    // The control API sets it too; a search by it finds the object.
    std::string other = "keystead-container-2";
    // control is called with the function type and its name, and the result is called at once; 0
    // means the value was stored.
    ASSERT_EQ(control<int (*)(CK_OBJECT_HANDLE, CK_ATTRIBUTE_TYPE, const void*, size_t)>(
                  "simp11_set_object_attr")(ca, CKA_KEY_CONTAINER, other.data(), other.size()),
              0);
    const CK_ULONG cert = CKO_CERTIFICATE;
    EXPECT_EQ(find(session, {attr(CKA_CLASS, cert), attr(CKA_KEY_CONTAINER, other)}),
              std::vector<CK_OBJECT_HANDLE>{ca});

    // Backend handles change across restarts; the name stays with the certificate.
    restart();
    session = open(0);
    // Finding the user certificate by its new label shows that the relabel was kept as well.
    user = byLabel(session, CKO_CERTIFICATE, label);
    EXPECT_EQ(bytesAttr(session, user, CKA_KEY_CONTAINER), container);
    ca = byLabel(session, CKO_CERTIFICATE, "keystead Demo CA");
    EXPECT_EQ(bytesAttr(session, ca, CKA_KEY_CONTAINER), other);
}

// Like the maker's module, the stand-in names a key container for every key pair and gives its
// certificates the same name; a certificate without its key pair on the token (the CA's) has none.
TEST_F(ObjectTest, AKeyPairAndItsCertificateShareOneKeyContainer)
{
    // Matches braces around groups of 8, 4, 4, 4 and 12 uppercase hex digits.
    const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    // Public objects are named without a log-in: the demo token's certificate and public key.
    CK_SESSION_HANDLE session = open(0);
    const std::string demo =
        bytesAttr(session, byLabel(session, CKO_CERTIFICATE, "Demo User"), CKA_KEY_CONTAINER);
    EXPECT_TRUE(std::regex_match(demo, guid)) << demo;
    EXPECT_EQ(bytesAttr(session, byLabel(session, CKO_PUBLIC_KEY, "Demo User"), CKA_KEY_CONTAINER), demo);
    CK_RV rv = CKR_OK;
    // The out-parameter captures the CA certificate's refusal instead of failing inside bytesAttr.
    bytesAttr(session, byLabel(session, CKO_CERTIFICATE, "keystead Demo CA"), CKA_KEY_CONTAINER, &rv);
    EXPECT_EQ(rv, CKR_ATTRIBUTE_TYPE_INVALID);

    // A new logged-in session is needed because the private key is not visible in a public one.
    session = userSession();
    const CK_OBJECT_HANDLE demoKey = byLabel(session, CKO_PRIVATE_KEY, "Demo User");
    EXPECT_EQ(bytesAttr(session, demoKey, CKA_KEY_CONTAINER), demo);

    // A key pair made on the token has a container of its own from the start; a search finds it.
    const CK_ULONG pub = CKO_PUBLIC_KEY;
    const CK_ULONG priv = CKO_PRIVATE_KEY;
    const CK_BBOOL yes = CK_TRUE;
    const CK_ULONG bits = 1024;
    CK_ATTRIBUTE pubTempl[] = {attr(CKA_CLASS, pub), attr(CKA_TOKEN, yes), attr(CKA_MODULUS_BITS, bits)};
    CK_ATTRIBUTE privTempl[] = {attr(CKA_CLASS, priv), attr(CKA_TOKEN, yes), attr(CKA_PRIVATE, yes),
                                attr(CKA_SIGN, yes)};
    CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_OBJECT_HANDLE pubKey = 0;
    CK_OBJECT_HANDLE privKey = 0;
    // The counts 3 and 4 must match pubTempl and privTempl.
    ASSERT_EQ(p11()->C_GenerateKeyPair(session, &mechanism, pubTempl, 3, privTempl, 4, &pubKey, &privKey),
              CKR_OK);
    std::vector<CK_OBJECT_HANDLE> pair{pubKey, privKey};
    // The search below is compared against this sorted vector, so the test expects it to list the
    // two new keys in ascending handle order.
    std::sort(pair.begin(), pair.end());
    const std::string made = bytesAttr(session, privKey, CKA_KEY_CONTAINER);
    EXPECT_TRUE(std::regex_match(made, guid)) << made;
    EXPECT_NE(made, demo);
    // A search by the new name returns just the new public and private key, not the demo pair.
    EXPECT_EQ(find(session, {attr(CKA_KEY_CONTAINER, made)}), pair);

    // A name the caller gives stays.
    const std::string given = "given-container";
    const CK_ULONG data = CKO_DATA;
    const std::string value = "some data";
    CK_ATTRIBUTE dataTempl[] = {attr(CKA_CLASS, data), attr(CKA_TOKEN, yes), attr(CKA_VALUE, value),
                                attr(CKA_KEY_CONTAINER, given)};
    CK_OBJECT_HANDLE dataObject = 0;
    // The data object carries a caller-given container, which must be kept as given rather than
    // replaced by a generated name.
    ASSERT_EQ(p11()->C_CreateObject(session, dataTempl, 4, &dataObject), CKR_OK);
    EXPECT_EQ(bytesAttr(session, dataObject, CKA_KEY_CONTAINER), given);

    // The names stay with the objects across a restart.
    restart();
    session = open(0);
    // The session is not logged in, so the private key (created with CKA_PRIVATE true) stays
    // hidden and only the public key matches.
    const auto found = find(session, {attr(CKA_KEY_CONTAINER, made)});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(ulongAttr(session, found[0], CKA_CLASS), CKO_PUBLIC_KEY);
    EXPECT_EQ(bytesAttr(session, byLabel(session, CKO_CERTIFICATE, "Demo User"), CKA_KEY_CONTAINER), demo);
}

TEST_F(ObjectTest, KeyPairTemplateOfTheProgramIsAccepted)
{
    CK_SESSION_HANDLE session = userSession();
    const CK_ULONG pub = CKO_PUBLIC_KEY;
    const CK_ULONG priv = CKO_PRIVATE_KEY;
    const CK_BBOOL yes = CK_TRUE;
    const CK_ULONG bits = 1024;
    const std::string label = "Enrolled key";
    const std::string subject = "CN=Demo User";
    // This template includes CKA_LABEL, CKA_SUBJECT and CKA_MODULUS_BITS on both halves, and
    // generation must accept all of it. The counts 7 and 10 passed below must match the two
    // arrays.
    CK_ATTRIBUTE pubTempl[] = {
        attr(CKA_CLASS, pub),   attr(CKA_TOKEN, yes),       attr(CKA_VERIFY, yes),       attr(CKA_WRAP, yes),
        attr(CKA_LABEL, label), attr(CKA_SUBJECT, subject), attr(CKA_MODULUS_BITS, bits)};
    CK_ATTRIBUTE privTempl[] = {attr(CKA_CLASS, priv),        attr(CKA_TOKEN, yes),
                                attr(CKA_LABEL, label),       attr(CKA_PRIVATE, yes),
                                attr(CKA_SENSITIVE, yes),     attr(CKA_DECRYPT, yes),
                                attr(CKA_SIGN, yes),          attr(CKA_SUBJECT, subject),
                                attr(CKA_MODULUS_BITS, bits), attr(CKA_UNWRAP, yes)};
    CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    CK_OBJECT_HANDLE pubKey = 0;
    CK_OBJECT_HANDLE privKey = 0;
    ASSERT_EQ(p11()->C_GenerateKeyPair(session, &mechanism, pubTempl, 7, privTempl, 10, &pubKey, &privKey),
              CKR_OK);
    EXPECT_EQ(ulongAttr(session, pubKey, CKA_MODULUS_BITS), 1024u);
    // The new label is unique, so exactly the generated private key is found.
    EXPECT_EQ(byLabel(session, CKO_PRIVATE_KEY, label), privKey);
}

TEST_F(ObjectTest, HiddenMechanismLeavesTheListsSoSigningFallsBack)
{
    // Uses the two-call pattern: a null buffer returns the count, then the filled list is trimmed
    // to the count actually written.
    auto mechanisms = [this] {
        CK_ULONG n = 0;
        EXPECT_EQ(p11()->C_GetMechanismList(0, nullptr, &n), CKR_OK);
        std::vector<CK_MECHANISM_TYPE> list(n);
        EXPECT_EQ(p11()->C_GetMechanismList(0, list.data(), &n), CKR_OK);
        list.resize(n);
        return list;
    };
    auto has = [](const std::vector<CK_MECHANISM_TYPE>& list, CK_MECHANISM_TYPE m) {
        return std::find(list.begin(), list.end(), m) != list.end();
    };
    auto full = mechanisms();
    // Before hiding, the mechanism is listed and its info allows signing.
    ASSERT_TRUE(has(full, CKM_SHA1_RSA_PKCS));
    CK_MECHANISM_INFO info;
    ASSERT_EQ(p11()->C_GetMechanismInfo(0, CKM_SHA1_RSA_PKCS, &info), CKR_OK);
    EXPECT_NE(info.flags & CKF_SIGN, 0u);

    // After hiding, the list must shrink by exactly one and the mechanism's info must be refused.
    ASSERT_EQ(control<int (*)(CK_MECHANISM_TYPE)>("simp11_hide_mechanism")(CKM_SHA1_RSA_PKCS), 0);
    auto reduced = mechanisms();
    EXPECT_EQ(reduced.size(), full.size() - 1);
    EXPECT_FALSE(has(reduced, CKM_SHA1_RSA_PKCS));
    EXPECT_EQ(p11()->C_GetMechanismInfo(0, CKM_SHA1_RSA_PKCS, &info), CKR_MECHANISM_INVALID);

    CK_SESSION_HANDLE session = userSession();
    CK_OBJECT_HANDLE key = byLabel(session, CKO_PRIVATE_KEY, "Demo User");
    CK_MECHANISM sha1Rsa{CKM_SHA1_RSA_PKCS, nullptr, 0};
    // A hidden mechanism is refused at initialisation, not only left out of the lists.
    EXPECT_EQ(p11()->C_SignInit(session, &sha1Rsa, key), CKR_MECHANISM_INVALID);
    // What the program then does: digest on the token, sign the DigestInfo with CKM_RSA_PKCS.
    CK_MECHANISM rsa{CKM_RSA_PKCS, nullptr, 0};
    ASSERT_EQ(p11()->C_SignInit(session, &rsa, key), CKR_OK);
    // Only the first 15 bytes are given; the other 20 are zero by aggregate initialisation, and
    // the signature's content is not checked.
    unsigned char digestInfo[35] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                    0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    CK_ULONG length = 0;
    // A null output buffer makes C_Sign return only the length, 256 bytes for this key. The second
    // call then fills a buffer of that size.
    ASSERT_EQ(p11()->C_Sign(session, digestInfo, sizeof(digestInfo), nullptr, &length), CKR_OK);
    EXPECT_EQ(length, 256u);
    std::vector<unsigned char> signature(length);
    EXPECT_EQ(p11()->C_Sign(session, digestInfo, sizeof(digestInfo), signature.data(), &length), CKR_OK);
}

} // namespace
