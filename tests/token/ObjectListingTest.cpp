#include <QSet>

#include "tests/token/TokenStandInTest.h"
#include "token/ObjectListing.h"

namespace {

using ObjectListingTest = TokenStandInTest;

QString describe(const ListedObject& object)
{
    return QStringLiteral("%1/%2/%3").arg(object.handle).arg(object.objectClass).arg(object.label.value_or("?"));
}

// Each key row that follows a certificate follows the certificate the module's own search gives
// for the key; every other key row has none that the page lists.
void expectModulePairing(QPKCSManager& manager, CK_SESSION_HANDLE session, const QVector<ListedObject>& rows)
{
    QSet<CK_OBJECT_HANDLE> listedCertificates;
    for (const ListedObject& row : rows) {
        if (row.objectClass == CKO_CERTIFICATE) {
            listedCertificates.insert(row.handle);
        }
    }
    CK_OBJECT_HANDLE certificate = CK_INVALID_HANDLE;
    for (const ListedObject& row : rows) {
        SCOPED_TRACE(describe(row).toStdString());
        if (row.objectClass == CKO_CERTIFICATE) {
            certificate = row.handle;
            continue;
        }
        const CK_OBJECT_HANDLE owner = manager.findKeyCerificate(session, row.handle);
        if (row.followsCertificate) {
            EXPECT_EQ(owner, certificate);
        } else if (row.objectClass == CKO_PUBLIC_KEY || row.objectClass == CKO_PRIVATE_KEY) {
            EXPECT_FALSE(listedCertificates.contains(owner));
        }
    }
}

} // namespace

// Keys are paired with their certificates in memory exactly as the module's search pairs them, and
// each object costs one C_GetAttributeValue: three for one whose label is larger than the buffer
// that suits most tokens.
TEST_F(ObjectListingTest, PairsKeysAsTheModulesSearchInOneReadPerObject)
{
    const CK_SESSION_HANDLE session = openSession(0, true);
    const QByteArray leaf = fixture("chain-leaf.der");
    const QByteArray leafId("\x05");
    const QByteArray leafSubject = subjectOf(leaf);
    const QByteArray otherSubject = subjectOf(fixture("chain-sibling.der"));
    const QByteArray emptyId;
    const QByteArray loneId("\x09");
    createCertificate(session, leaf, "Leaf", &leafId);
    createCertificate(session, fixture("chain-intermediate.der"), "No id", &emptyId);
    CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
    CK_OBJECT_HANDLE privateKey = CK_INVALID_HANDLE;
    // By id and subject; by id alone (no subject); an id with another subject; an empty id; none.
    generateKeyPair(session, &leafId, &leafSubject, &publicKey, &privateKey);
    generateKeyPair(session, &leafId, nullptr, &publicKey, &privateKey);
    generateKeyPair(session, &leafId, &otherSubject, &publicKey, &privateKey);
    generateKeyPair(session, &emptyId, nullptr, &publicKey, &privateKey);
    generateKeyPair(session, &loneId, nullptr, &publicKey, &privateKey);
    const CK_OBJECT_HANDLE note = createData(session, QByteArray(300, 'n'), "keystead", "a long label");

    clearLog();
    const ObjectListing::Result listing = ObjectListing::list(m_manager, session, true);
    const std::string log = callLog();
    EXPECT_TRUE(listing.privateIncluded);
    EXPECT_EQ(listing.failure, 0u);

    std::vector<CK_OBJECT_HANDLE> expected;
    for (CK_OBJECT_CLASS objectClass : {CKO_CERTIFICATE, CKO_PUBLIC_KEY, CKO_DATA, CKO_PRIVATE_KEY}) {
        for (CK_OBJECT_HANDLE handle : objectsOfClass(session, objectClass)) {
            expected.push_back(handle);
        }
    }
    std::vector<CK_OBJECT_HANDLE> listed;
    for (const ListedObject& row : listing.objects) {
        listed.push_back(row.handle);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    expectModulePairing(m_manager, session, listing.objects);
    int paired = 0;
    for (const ListedObject& row : listing.objects) {
        paired += row.followsCertificate ? 1 : 0;
        if (row.handle == note) {
            EXPECT_EQ(row.label, QString(300, QLatin1Char('n')));
        }
    }
    // The demo user's pair, the two leaf pairs that match and the pair of the empty id.
    EXPECT_EQ(paired, 8);
    EXPECT_EQ(countCalls(log, "C_GetAttributeValue"), static_cast<int>(expected.size()) + 2) << log;
}

// A search or a read that fails leaves objects out: the listing says so with the module's code,
// while an attribute that an object lacks is no failure.
TEST_F(ObjectListingTest, AFailedSearchOrReadIsReportedWithTheModulesCode)
{
    const CK_SESSION_HANDLE session = openSession(0);
    const ObjectListing::Result whole = ObjectListing::list(m_manager, session, false);
    ASSERT_EQ(whole.failure, 0u);
    int certificates = 0;
    for (const ListedObject& row : whole.objects) {
        certificates += row.objectClass == CKO_CERTIFICATE ? 1 : 0;
    }
    ASSERT_GT(certificates, 0);

    struct Case
    {
        const char* name;
        const char* function;
        CK_RV rv;
        int count;
        quint32 failure;
        int rows;
    };
    const int all = whole.objects.size();
    const Case cases[] = {
        {"the certificates' search cannot start", "C_FindObjectsInit", CKR_DEVICE_ERROR, 1, CKR_DEVICE_ERROR,
         all - certificates},
        {"the certificates' search fails on the way", "C_FindObjects", CKR_DEVICE_ERROR, 1, CKR_DEVICE_ERROR,
         all - certificates},
        {"one object cannot be read", "C_GetAttributeValue", CKR_DEVICE_ERROR, 1, CKR_DEVICE_ERROR, all - 1},
        {"no object can be read", "C_GetAttributeValue", CKR_DEVICE_REMOVED, 1000, CKR_DEVICE_REMOVED, 0},
        {"an attribute an object lacks", "C_GetAttributeValue", CKR_ATTRIBUTE_TYPE_INVALID, 1, 0, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inject(c.function, c.rv, c.count);
        const ObjectListing::Result listing = ObjectListing::list(m_manager, session, false);
        inject(c.function, CKR_OK, 0);
        EXPECT_EQ(listing.failure, c.failure);
        EXPECT_EQ(listing.objects.size(), c.rows);
    }

    // The attribute-certificate listing says so the same way.
    inject("C_FindObjectsInit", CKR_TOKEN_NOT_PRESENT, 1);
    const ObjectListing::Result attributeCertificates = ObjectListing::listAttributeCertificates(m_manager, session);
    EXPECT_EQ(attributeCertificates.failure, static_cast<quint32>(CKR_TOKEN_NOT_PRESENT));
    EXPECT_TRUE(attributeCertificates.objects.isEmpty());
}
