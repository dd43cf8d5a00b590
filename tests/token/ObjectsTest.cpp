#include <QFile>
#include <QMetaType>

#include "crypto/QSystemCertificate.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/token/TokenStandInTest.h"
#include "vendorabi/VendorP11.h"

namespace {

using ObjectsTest = TokenStandInTest;

// Decodes a PEM file into DER by taking the text between the end of the first line and the
// "-----END" marker and base64-decoding it, so it expects one block whose header sits on the first
// line; Qt's default base64 decoding skips the line breaks inside the body.
QByteArray der(const std::string& pemPath)
{
    QFile file(QString::fromStdString(pemPath));
    // A file that cannot be opened is recorded as a test failure, but the function still goes on
    // and returns the empty decoding of an empty read.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pem = file.readAll();
    const QByteArray body = pem.mid(pem.indexOf('\n') + 1, pem.indexOf("-----END") - pem.indexOf('\n') - 1);
    return QByteArray::fromBase64(body);
}

// The raw bytes of a CK_ULONG in host order and native width, e.g. eight bytes on an LP64 build,
// which is how getAttributeValue hands back number-like types it does not decode.
QByteArray ulongBytes(CK_ULONG value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(value));
}

// The object with this label among those of the class.
CK_OBJECT_HANDLE byLabel(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_OBJECT_CLASS objectClass,
                         const QByteArray& label)
{
    CK_BBOOL yes = CK_TRUE;
    // The label is copied because CK_ATTRIBUTE needs a non-const pointer to its value.
    QByteArray text = label;
    // Matches token objects only, of the given class, whose label is exactly the given bytes; the
    // first match is used, and CK_INVALID_HANDLE means none was found.
    CK_ATTRIBUTE templ[] = {{CKA_TOKEN, &yes, sizeof(yes)},
                            {CKA_CLASS, &objectClass, sizeof(objectClass)},
                            {CKA_LABEL, text.data(), static_cast<CK_ULONG>(text.size())}};
    QVector<CK_OBJECT_HANDLE> found;
    EXPECT_EQ(manager.findObjects(session, templ, 3, &found), 0u);
    return found.isEmpty() ? CK_INVALID_HANDLE : found.first();
}

CK_OBJECT_HANDLE credential(QPKCSManager& manager, CK_SESSION_HANDLE session, CK_ULONG authId)
{
    // Looks up the vendor authentication object with this auth id; unlike byLabel, the search is
    // not limited to token objects.
    CK_OBJECT_CLASS objectClass = vendorp11::CKO_AUTH_OBJECT;
    CK_ATTRIBUTE templ[] = {{CKA_CLASS, &objectClass, sizeof(objectClass)},
                            {vendorp11::CKA_AUTH_ID, &authId, sizeof(authId)}};
    QVector<CK_OBJECT_HANDLE> found;
    EXPECT_EQ(manager.findObjects(session, templ, 2, &found), 0u);
    return found.isEmpty() ? CK_INVALID_HANDLE : found.first();
}

// One expectation: the object's name as a key of the test's map, the attribute type, the return
// code expected and the value expected.
struct AttributeRow
{
    const char* object;
    CK_ATTRIBUTE_TYPE type;
    CK_RV result;
    // The QVariant kind expected; QMetaType::UnknownType when `out` must stay untouched.
    int kind;
    QVariant value;
};

TEST_F(ObjectsTest, EachAttributeTypeComesBackAsItsKindOfValue)
{
    const CK_SESSION_HANDLE session = openSession(0, true);
    // A data object whose label is empty, so that the empty-value row below has something to read.
    const CK_OBJECT_HANDLE nameless = createData(session, QByteArray(), "keystead app", "payload");
    std::map<std::string, CK_OBJECT_HANDLE> objects = {
        {"certificate", byLabel(m_manager, session, CKO_CERTIFICATE, "Demo User")},
        {"public key", byLabel(m_manager, session, CKO_PUBLIC_KEY, "Demo User")},
        {"private key", byLabel(m_manager, session, CKO_PRIVATE_KEY, "Demo User")},
        {"data", nameless},
        {"credential", credential(m_manager, session, vendorp11::CKAID_USER_PIN)},
    };
    // Stops the test if any fixture object is missing, since every row below reads through these
    // handles.
    for (const auto& object : objects) {
        ASSERT_NE(object.second, CK_INVALID_HANDLE) << object.first;
    }

    // A sentinel placed in `out` before each read, so that rows expecting an error can prove that
    // nothing was written.
    const QVariant untouched = QStringLiteral("untouched");
    const AttributeRow rows[] = {
        {"certificate", CKA_CLASS, CKR_OK, QMetaType::ULong, QVariant::fromValue<CK_ULONG>(CKO_CERTIFICATE)},
        {"certificate", CKA_CERTIFICATE_TYPE, CKR_OK, QMetaType::ULong,
         QVariant::fromValue<CK_ULONG>(CKC_X_509)},
        {"certificate", CKA_TOKEN, CKR_OK, QMetaType::Bool, true},
        {"certificate", CKA_PRIVATE, CKR_OK, QMetaType::Bool, false},
        {"certificate", CKA_LABEL, CKR_OK, QMetaType::QByteArray, QByteArray("Demo User")},
        {"certificate", CKA_ID, CKR_OK, QMetaType::QByteArray, QByteArray("\x01")},
        {"certificate", CKA_VALUE, CKR_OK, QMetaType::QByteArray, der(m_tokens->demoUserPem())},
        // Not a certificate's attribute: the module's error, and `out` stays as it was.
        {"certificate", CKA_MODULUS, CKR_ATTRIBUTE_TYPE_INVALID, QMetaType::UnknownType, untouched},
        {"public key", CKA_MODULUS_BITS, CKR_OK, QMetaType::ULong, QVariant::fromValue<CK_ULONG>(2048)},
        {"public key", CKA_VERIFY, CKR_OK, QMetaType::Bool, true},
        // Number-like types outside the number list come back as their raw native-width bytes.
        {"public key", CKA_KEY_TYPE, CKR_OK, QMetaType::QByteArray, ulongBytes(CKK_RSA)},
        {"public key", CKA_LOCAL, CKR_OK, QMetaType::QByteArray, QByteArray(1, '\0')},
        {"public key", CKA_KEY_GEN_MECHANISM, CKR_OK, QMetaType::QByteArray,
         ulongBytes(CK_UNAVAILABLE_INFORMATION)},
        {"private key", CKA_SENSITIVE, CKR_OK, QMetaType::Bool, true},
        {"private key", CKA_PRIVATE_EXPONENT, CKR_ATTRIBUTE_SENSITIVE, QMetaType::UnknownType, untouched},
        // An empty value is an empty byte string whatever the type.
        {"data", CKA_LABEL, CKR_OK, QMetaType::QByteArray, QByteArray()},
        {"data", CKA_APPLICATION, CKR_OK, QMetaType::QByteArray, QByteArray("keystead app")},
        {"data", CKA_VALUE, CKR_OK, QMetaType::QByteArray, QByteArray("payload")},
        {"credential", vendorp11::CKA_AUTH_ID, CKR_OK, QMetaType::QByteArray, ulongBytes(2)},
        {"credential", vendorp11::CKA_TRIES_REMAINING, CKR_OK, QMetaType::ULong,
         QVariant::fromValue<CK_ULONG>(3)},
        {"credential", vendorp11::CKA_MAX_TRY, CKR_OK, QMetaType::ULong, QVariant::fromValue<CK_ULONG>(3)},
        {"credential", vendorp11::CKA_AUTH_TIMEOUT, CKR_OK, QMetaType::ULong,
         QVariant::fromValue<CK_ULONG>(0)},
        // A vendor type outside every list: its bytes, not an unchanged `out` with success.
        {"credential", vendorp11::CKA_AUTH_FLAG04, CKR_OK, QMetaType::QByteArray, QByteArray(1, '\0')},
        {"credential", vendorp11::CKA_AUTH_INITIALIZED, CKR_OK, QMetaType::QByteArray, QByteArray(1, '\1')},
    };
    for (const AttributeRow& row : rows) {
        SCOPED_TRACE(std::string(row.object) + " 0x" +
                     QByteArray::number(qulonglong(row.type), 16).toStdString());
        // Reset on every row so that a row cannot pass on the value left by the row before it.
        QVariant out = untouched;
        EXPECT_EQ(m_manager.getAttributeValue(session, objects[row.object], row.type, &out), row.result);
        if (row.kind == QMetaType::UnknownType) {
            EXPECT_EQ(out, untouched);
            continue;
        }
        // Both the kind and the value are checked, because QVariant equality alone may convert
        // between kinds, e.g. a ULong 3 against bytes.
        EXPECT_EQ(out.userType(), row.kind);
        EXPECT_EQ(out, row.value);
    }
}

TEST_F(ObjectsTest, SearchesAppendAndAgreeWithPkcs11Tool)
{
    const CK_SESSION_HANDLE session = openSession(0);
    // Seeded with 42 to show that results are appended and not put in place of what was there; the
    // size of 3 means the search added two handles after the seed.
    QVector<CK_OBJECT_HANDLE> found = {42};
    ASSERT_EQ(m_manager.findObjectsByClass(session, CKO_CERTIFICATE, true, &found), 0u);
    EXPECT_EQ(found.size(), 3); // appended after what was there
    EXPECT_EQ(found.first(), 42u);

    // A template that matches nothing appends nothing.
    QByteArray label("no such object");
    CK_ATTRIBUTE none[] = {{CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())}};
    QVector<CK_OBJECT_HANDLE> empty;
    EXPECT_EQ(m_manager.findObjects(session, none, 1, &empty), 0u);
    EXPECT_TRUE(empty.isEmpty());

    // A search that cannot start is 1, whatever the module said.
    inject("C_FindObjectsInit", CKR_DEVICE_ERROR);
    clearLog();
    EXPECT_EQ(m_manager.findObjects(session, none, 1, &empty), 1u);
    EXPECT_EQ(countCalls(callLog(), "C_FindObjectsFinal"), 0);
    // A search that fails on the way ends with that failure, after its final call.
    inject("C_FindObjects", CKR_DEVICE_ERROR);
    clearLog();
    // A failure in C_FindObjects comes back as the module's own code, and the search is still
    // closed with C_FindObjectsFinal.
    EXPECT_EQ(m_manager.findObjectsByClass(session, CKO_CERTIFICATE, false, &empty), CKR_DEVICE_ERROR);
    EXPECT_EQ(countCalls(callLog(), "C_FindObjectsFinal"), 1);

    // The rest compares against pkcs11-tool and is skipped when the tool cannot be run.
    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    const CK_SESSION_HANDLE user = openSession(0, true);
    createData(user, "Notes", "keystead", "some bytes");
    // Builds "Kind:label" entries in the form the tool's listing uses, one per object of the four
    // classes, from a logged-in session so that private objects are included.
    QStringList ours;
    const std::pair<CK_OBJECT_CLASS, const char*> kinds[] = {{CKO_CERTIFICATE, "Certificate"},
                                                             {CKO_PRIVATE_KEY, "Private Key"},
                                                             {CKO_PUBLIC_KEY, "Public Key"},
                                                             {CKO_DATA, "Data object"}};
    for (const auto& kind : kinds) {
        for (CK_OBJECT_HANDLE object : objectsOfClass(user, kind.first)) {
            QVariant value;
            EXPECT_EQ(m_manager.getAttributeValue(user, object, CKA_LABEL, &value), 0u);
            ours << QString::fromLatin1(kind.second) + QLatin1Char(':') +
                        QString::fromUtf8(value.toByteArray());
        }
    }
    // Sorted so that the order in which the searches return objects does not matter to the
    // comparison.
    ours.sort();
    EXPECT_EQ(ours, toolObjects(0, true));
}

TEST_F(ObjectsTest, WritesMapHostMemoryAndRefreshTheCacheOnlyForLabelsAndValues)
{
    const CK_SESSION_HANDLE session = openSession(0, true);
    const CK_OBJECT_HANDLE certificate = byLabel(m_manager, session, CKO_CERTIFICATE, "Demo User");
    // Fills the manager's certificate cache for the slot first, so that the rename below can be
    // seen refreshing it.
    m_manager.cacheCertificates(0, 0x40);

    QByteArray label("Renamed");
    CK_ATTRIBUTE rename[] = {{CKA_LABEL, label.data(), static_cast<CK_ULONG>(label.size())}};
    inject("C_SetAttributeValue", CKR_HOST_MEMORY);
    // The module's CKR_HOST_MEMORY is reported as CKR_DEVICE_MEMORY, while other errors, like the
    // read-only one next, pass through unchanged.
    EXPECT_EQ(m_manager.setAttributeValue(session, certificate, rename, 1), CKR_DEVICE_MEMORY);
    inject("C_SetAttributeValue", CKR_ATTRIBUTE_READ_ONLY);
    EXPECT_EQ(m_manager.setAttributeValue(session, certificate, rename, 1), CKR_ATTRIBUTE_READ_ONLY);

    // The label change reads the slot's certificates again, once.
    clearLog();
    ASSERT_EQ(m_manager.setAttributeValue(session, certificate, rename, 1), 0u);
    // The one C_OpenSession is the cache reload opening a session to read the slot's certificates
    // again after the label write.
    EXPECT_EQ(countCalls(callLog(), "C_OpenSession"), 1);
    // The cache record is found by the SHA-1 of the certificate's DER, and it must now carry the
    // new label.
    const auto record = m_manager.findCertificate(sha1(der(m_tokens->demoUserPem())));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->label, QStringLiteral("Renamed"));

    // A PIN time-out is no certificate change.
    const CK_OBJECT_HANDLE pin = credential(m_manager, session, vendorp11::CKAID_USER_PIN);
    CK_ULONG seconds = 300;
    // A write to a vendor PIN attribute: it must succeed, open no session for a cache reload, and
    // read back as 300 seconds.
    CK_ATTRIBUTE timeout[] = {{vendorp11::CKA_AUTH_TIMEOUT, &seconds, sizeof(seconds)}};
    clearLog();
    ASSERT_EQ(m_manager.setAttributeValue(session, pin, timeout, 1), 0u);
    EXPECT_EQ(countCalls(callLog(), "C_OpenSession"), 0);
    QVariant stored;
    ASSERT_EQ(m_manager.getAttributeValue(session, pin, vendorp11::CKA_AUTH_TIMEOUT, &stored), 0u);
    EXPECT_EQ(stored.value<CK_ULONG>(), 300u);

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    // A public listing by the tool shows the new label, so the write reached the token itself and
    // not only the cache.
    EXPECT_TRUE(toolObjects(0, false).contains(QStringLiteral("Certificate:Renamed")));
}

TEST_F(ObjectsTest, DestroyedObjectsLeaveTheTokenAndTheCache)
{
    const CK_SESSION_HANDLE session = openSession(0, true);
    m_manager.cacheCertificates(0, 0x40);
    const QByteArray caDigest = sha1(der(m_tokens->demoCaPem()));
    // The CA is in the cache before it is destroyed, so the next check shows that destroying
    // removes it.
    ASSERT_TRUE(m_manager.findCertificate(caDigest));

    const CK_OBJECT_HANDLE ca = byLabel(m_manager, session, CKO_CERTIFICATE, "keystead Demo CA");
    ASSERT_EQ(m_manager.destroyObject(session, ca), 0u);
    EXPECT_FALSE(m_manager.findCertificate(caDigest));
    // Destroying the same handle again returns the module's CKR_OBJECT_HANDLE_INVALID.
    EXPECT_EQ(m_manager.destroyObject(session, ca), CKR_OBJECT_HANDLE_INVALID);

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    const QStringList listed = toolObjects(0, true);
    EXPECT_FALSE(listed.contains(QStringLiteral("Certificate:keystead Demo CA")))
        << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("Certificate:Demo User")));
}

TEST_F(ObjectsTest, CertificatesAndKeysFindEachOther)
{
    const CK_SESSION_HANDLE session = openSession(0, true);
    const CK_OBJECT_HANDLE certificate = byLabel(m_manager, session, CKO_CERTIFICATE, "Demo User");
    const CK_OBJECT_HANDLE key = byLabel(m_manager, session, CKO_PRIVATE_KEY, "Demo User");
    // The Demo User certificate and key share CKA_ID 0x01, so each finds the other.
    EXPECT_EQ(m_manager.findCertificateKey(session, certificate), key);
    EXPECT_EQ(m_manager.findKeyCerificate(session, key), certificate);
    // The CA's id has no key.
    EXPECT_EQ(m_manager.findCertificateKey(session,
                                           byLabel(m_manager, session, CKO_CERTIFICATE, "keystead Demo CA")),
              CK_INVALID_HANDLE);

    // An empty id pairs with the first key whose id is empty too; a key without a subject finds
    // its certificate by id alone.
    const QByteArray leaf = fixture("chain-leaf.der");
    const QByteArray emptyId;
    // A certificate stored with an empty CKA_ID, and next a key pair with an empty id and no
    // subject, so pairing must work by the empty id alone.
    const CK_OBJECT_HANDLE bare = createCertificate(session, leaf, "No id", &emptyId);
    CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
    CK_OBJECT_HANDLE privateKey = CK_INVALID_HANDLE;
    generateKeyPair(session, &emptyId, nullptr, &publicKey, &privateKey);
    EXPECT_EQ(m_manager.findCertificateKey(session, bare), privateKey);
    EXPECT_EQ(m_manager.findKeyCerificate(session, privateKey), bare);

    // A certificate without any CKA_ID (an attribute certificate of the module carries none).
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE attributeType = CKC_X_509_ATTR_CERT;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    QByteArray value = fixture("chain-sibling.der");
    // An attribute certificate built with no CKA_ID at all; the empty-id key above already exists,
    // so this shows that a missing id does not pair the way an empty one does.
    CK_ATTRIBUTE templ[] = {{CKA_CLASS, &certificateClass, sizeof(certificateClass)},
                            {CKA_CERTIFICATE_TYPE, &attributeType, sizeof(attributeType)},
                            {CKA_TOKEN, &yes, sizeof(yes)},
                            {CKA_PRIVATE, &no, sizeof(no)},
                            {CKA_VALUE, value.data(), static_cast<CK_ULONG>(value.size())}};
    CK_OBJECT_HANDLE withoutId = CK_INVALID_HANDLE;
    ASSERT_EQ(m_manager.C_CreateObject(session, templ, 5, &withoutId), CKR_OK);
    QVariant id;
    // Reading CKA_ID on it fails, which shows that the attribute is absent and not merely empty.
    EXPECT_NE(m_manager.getAttributeValue(session, withoutId, CKA_ID, &id), 0u);
    EXPECT_EQ(m_manager.findCertificateKey(session, withoutId), CK_INVALID_HANDLE);
}

TEST_F(ObjectsTest, CertificateObjectsAreFoundByTheDigestOfTheirValue)
{
    const CK_SESSION_HANDLE session = openSession(0);
    const QByteArray user = der(m_tokens->demoUserPem());
    // Preset to 77 so that the failed lookups below can be seen writing CK_INVALID_HANDLE.
    CK_OBJECT_HANDLE found = 77;
    ASSERT_EQ(m_manager.findCertificateObject(sha1(user), session, &found, CKO_CERTIFICATE), 0u);
    EXPECT_EQ(found, byLabel(m_manager, session, CKO_CERTIFICATE, "Demo User"));

    EXPECT_EQ(m_manager.findCertificateObject(sha1("not on the token"), session, &found, CKO_CERTIFICATE),
              1u);
    EXPECT_EQ(found, CK_INVALID_HANDLE);
    // The digest matches, but the search is limited to data objects, so nothing is found and the
    // result is 1.
    EXPECT_EQ(m_manager.findCertificateObject(sha1(user), session, &found, CKO_DATA), 1u);

    inject("C_FindObjectsInit", CKR_DEVICE_ERROR);
    found = 77;
    // A search that cannot start also gives 1 and again leaves CK_INVALID_HANDLE in place of the
    // preset value.
    EXPECT_EQ(m_manager.findCertificateObject(sha1(user), session, &found, CKO_CERTIFICATE), 1u);
    EXPECT_EQ(found, CK_INVALID_HANDLE);
}

} // namespace
