#include <QProcess>
#include <QStringList>
#include <atomic>
#include <cstring>
#include <thread>

#include "crypto/CertificateFormat.h"
#include "crypto/QSystemACertificate.h"
#include "crypto/QSystemCertificate.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/token/TokenStandInTest.h"
#include "token/SlotEventStatus.h"

namespace {

// Three tokens in readers 2, 5 and 7 (ids with gaps, as readers come and go).
class CertificateCacheTest : public TokenStandInTest
{
protected:
    void configure() override
    {
        QProcess tool;
        tool.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        tool.start(QStringLiteral("softhsm2-util"),
                   {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"),
                    QStringLiteral("Third Token"), QStringLiteral("--so-pin"),
                    QString::fromLatin1(SoftHsmFixture::soPin()), QStringLiteral("--pin"),
                    QString::fromLatin1(SoftHsmFixture::userPin())});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        std::string config = m_tokens->config();
        config = config.substr(0, config.find("[slot.0]"));
        config += "[slot.2]\nreader = Reader Two\ntoken = Demo Token\n\n"
                  "[slot.5]\nreader = Reader Five\ntoken = Third Token\n\n"
                  "[slot.7]\nreader = Reader Seven\ntoken = Spare Token\n";
        ASSERT_TRUE(m_tokens->writeConfig(config));
    }

    // Stores the certificates (public unless named in `privateOnes`) on the slot's token.
    void store(CK_SLOT_ID slot, const QList<QByteArray>& certificates,
               const QList<QByteArray>& privateOnes = {})
    {
        const CK_SESSION_HANDLE session = openSession(slot, true);
        for (const QByteArray& der : certificates) {
            const QByteArray id = sha1(der).left(4);
            createCertificate(session, der, "stored", &id, privateOnes.contains(der));
        }
        m_manager.closeSession(session);
    }

    // The slot of each record, in cache order.
    QStringList slotsOfCache() const
    {
        QStringList slotIds;
        for (const auto& record : m_manager.cachedCertificates()) {
            slotIds << QString::number(record->slotId);
        }
        return slotIds;
    }

    QByteArray root = fixture("chain-root.der");
    QByteArray intermediate = fixture("chain-intermediate.der");
    QByteArray leaf = fixture("chain-leaf.der");
    QByteArray sibling = fixture("chain-sibling.der");
    QByteArray otherRoot = fixture("other-root.der");
};

TEST_F(CertificateCacheTest, RecordsKeepSlotOrderAndFollowTheEvents)
{
    store(5, {root, intermediate});
    store(7, {leaf, sibling, otherRoot});

    m_manager.cacheCertificates(7, SlotTokenInserted);
    m_manager.cacheCertificates(2, SlotTokenInserted);
    EXPECT_EQ(slotsOfCache(), QStringList({"2", "2", "7", "7", "7"}));

    // A token inserted into a reader between the two lands between them.
    m_manager.cacheCertificates(5, SlotTokenInserted);
    EXPECT_EQ(slotsOfCache(), QStringList({"2", "2", "5", "5", "7", "7", "7"}));

    // Reader bits alone change nothing.
    m_manager.cacheCertificates(7, SlotReaderInserted);
    m_manager.cacheCertificates(7, SlotReaderRemoved);
    EXPECT_EQ(slotsOfCache().size(), 7);

    // A refresh keeps the slot's place and does not double its records.
    const auto before = m_manager.cachedCertificates();
    m_manager.cacheCertificates(5, SlotTokenPresent);
    m_manager.cacheCertificates(5, SlotTokenInserted);
    const auto after = m_manager.cachedCertificates();
    EXPECT_EQ(slotsOfCache(), QStringList({"2", "2", "5", "5", "7", "7", "7"}));
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i]->digest, before[i]->digest) << i;
    }

    // Removal drops exactly the slot's three records; the others keep their order.
    m_manager.cacheCertificates(7, SlotTokenRemoved | SlotReaderRemoved);
    EXPECT_EQ(slotsOfCache(), QStringList({"2", "2", "5", "5"}));
    EXPECT_EQ(m_manager.cachedCertificates()[2]->digest, before[2]->digest);
    EXPECT_EQ(m_manager.cachedCertificates()[3]->digest, before[3]->digest);
}

TEST_F(CertificateCacheTest, RecordsCarryTheCertificateAndItsToken)
{
    store(5, {root, leaf}, {leaf});
    store(5, {intermediate});
    m_manager.cacheCertificates(5, SlotTokenInserted);
    // Only public certificates are read: no log-in is made.
    ASSERT_EQ(m_manager.cachedCertificates().size(), 2);

    const auto record = m_manager.findCertificate(sha1(root));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->certificate->data(), root);
    EXPECT_EQ(record->digest, sha1(root));
    EXPECT_EQ(record->label, QStringLiteral("stored"));
    EXPECT_EQ(record->tokenLabel, QStringLiteral("Third Token"));
    CK_TOKEN_INFO info = {};
    ASSERT_EQ(m_manager.getTokenInfo(5, &info), 0u);
    EXPECT_EQ(record->tokenFlags, static_cast<std::uint32_t>(info.flags));
    EXPECT_EQ(record->slotId, 5u);
    EXPECT_FALSE(record->hasCapiPrivateKey);
    EXPECT_FALSE(m_manager.findCertificate(sha1(leaf)));
    // The store services reach the same records through their lookup.
    TokenCertificateLookup& lookup = m_manager;
    EXPECT_EQ(lookup.findCertificate(sha1(root)), record);
    // A digest of another length finds nothing, even where it is a prefix.
    EXPECT_FALSE(m_manager.findCertificate(sha1(root).left(16)));

    // Token information handed in is taken as it is; unreadable information marks the records.
    CK_TOKEN_INFO given = info;
    std::memcpy(given.label, "Handed In                       ", sizeof(given.label));
    given.flags = 0x40D;
    m_manager.cacheCertificates(5, SlotTokenPresent, &given);
    EXPECT_EQ(m_manager.findCertificate(sha1(root))->tokenLabel, QStringLiteral("Handed In"));
    EXPECT_EQ(m_manager.findCertificate(sha1(root))->tokenFlags, 0x40Du);
    inject("C_GetTokenInfo", CKR_DEVICE_ERROR, 5);
    m_manager.cacheCertificates(5, SlotTokenPresent);
    EXPECT_EQ(m_manager.findCertificate(sha1(root))->tokenFlags, 0xFFFFFFFFu);
    EXPECT_EQ(m_manager.findCertificate(sha1(root))->tokenLabel, QString());

    // A slot that cannot be read ends with no records, silently.
    inject("C_OpenSession", CKR_DEVICE_ERROR);
    EXPECT_EQ(m_manager.cacheCertificates(5, SlotTokenPresent), 0u);
    EXPECT_TRUE(m_manager.cachedCertificates().isEmpty());
}

TEST_F(CertificateCacheTest, EachCertificateIsReadInOneCallUnlessItIsLargerThanTheBuffer)
{
    // Over 8 KB of names: larger than any certificate of a real card.
    QStringList names;
    for (int i = 0; i < 500; ++i) {
        names << QStringLiteral("DNS:host-%1.example.org").arg(i);
    }
    const QString key = QString::fromStdString(m_tokens->folder()) + "/large-key.pem";
    const QString path = QString::fromStdString(m_tokens->folder()) + "/large.der";
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                   "-keyout", key, "-subj", "/CN=Large", "-days", "1", "-addext",
                   "subjectAltName=" + names.join(','), "-outform", "DER", "-out", path});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QByteArray large = readFile(path);
    ASSERT_GT(large.size(), 8192);
    store(5, {root, large, intermediate});

    clearLog();
    m_manager.cacheCertificates(5, SlotTokenInserted);
    ASSERT_EQ(m_manager.cachedCertificates().size(), 3);
    const auto record = m_manager.findCertificate(sha1(large));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->certificate->data(), large);
    EXPECT_EQ(record->label, QStringLiteral("stored"));
    EXPECT_EQ(m_manager.findCertificate(sha1(intermediate))->label, QStringLiteral("stored"));
    const std::string log = callLog();
    // One batch of handles and the empty answer that ends the search.
    EXPECT_EQ(countCalls(log, "C_FindObjects"), 2) << log;
    // Value and label in one call each; the large one costs the lengths and a second read as well.
    EXPECT_EQ(countCalls(log, "C_GetAttributeValue"), 5) << log;
}

TEST_F(CertificateCacheTest, AHeldRecordOutlivesItsSlot)
{
    store(5, {root});
    m_manager.cacheCertificates(5, SlotTokenInserted);
    const auto record = m_manager.findCertificate(sha1(root));
    ASSERT_TRUE(record);
    m_manager.cacheCertificates(5, SlotTokenRemoved);
    EXPECT_TRUE(m_manager.cachedCertificates().isEmpty());
    EXPECT_EQ(record->certificate->data(), root);
    EXPECT_EQ(record->tokenLabel, QStringLiteral("Third Token"));
}

TEST_F(CertificateCacheTest, ChainsAreCompleteWhateverTheCacheOrder)
{
    const auto chainOf = [this](const QByteArray& der) {
        QList<QPKCSManager::CachedCertificate> chain;
        const auto start = m_manager.findCertificate(sha1(der));
        EXPECT_TRUE(start);
        if (start) {
            m_manager.findCACertificate(start.data(), &chain);
        }
        QStringList names;
        for (const auto& record : chain) {
            names << (record->certificate->data() == root           ? "root"
                      : record->certificate->data() == intermediate ? "intermediate"
                                                                    : "other");
        }
        return names;
    };

    // Issuers after the certificate in cache order...
    store(5, {leaf});
    store(7, {intermediate, root, otherRoot});
    m_manager.cacheCertificates(5, SlotTokenInserted);
    m_manager.cacheCertificates(7, SlotTokenInserted);
    EXPECT_EQ(chainOf(leaf), QStringList({"intermediate", "root"}));
    // ...and before it.
    m_manager.cacheCertificates(7, SlotTokenRemoved);
    EXPECT_EQ(chainOf(leaf), QStringList());
    store(2, {intermediate, root});
    m_manager.cacheCertificates(2, SlotTokenPresent);
    EXPECT_EQ(chainOf(leaf), QStringList({"intermediate", "root"}));

    // A root ends at once; a chain never lists a certificate twice.
    EXPECT_EQ(chainOf(root), QStringList());
    QList<QPKCSManager::CachedCertificate> chain = {m_manager.findCertificate(sha1(root))};
    m_manager.findCACertificate(m_manager.findCertificate(sha1(intermediate)).data(), &chain);
    EXPECT_EQ(chain.size(), 1);

    // A certificate whose issuer is not cached gets nothing; so does an empty record.
    m_manager.cacheCertificates(2, SlotTokenRemoved);
    EXPECT_EQ(chainOf(leaf), QStringList());
    QSystemCertificate empty;
    chain.clear();
    m_manager.findCACertificate(&empty, &chain);
    m_manager.findCACertificate(nullptr, &chain);
    EXPECT_TRUE(chain.isEmpty());
}

TEST_F(CertificateCacheTest, TheIssuerOfAnAttributeCertificateIsTheFirstWhoseKeyVerifiesIt)
{
    store(2, {otherRoot, root});
    store(7, {intermediate, sibling});
    m_manager.cacheCertificates(2, SlotTokenInserted);
    m_manager.cacheCertificates(7, SlotTokenInserted);

    QSystemACertificate attribute;
    ASSERT_EQ(attribute.attributeCertificate->open(fixture("ac-by-intermediate.der"), FormatCertificate), 0u);
    attribute.digest = sha1(fixture("ac-by-intermediate.der"));
    QList<QPKCSManager::CachedCertificate> issuers;
    m_manager.findCACertificateOfACertificate(&attribute, &issuers);
    ASSERT_EQ(issuers.size(), 1);
    EXPECT_EQ(issuers.first()->certificate->data(), intermediate);
    // Asked again, the issuer is not listed twice; the viewer goes on from it with the chain walk.
    m_manager.findCACertificateOfACertificate(&attribute, &issuers);
    EXPECT_EQ(issuers.size(), 1);
    m_manager.findCACertificate(issuers.first().data(), &issuers);
    ASSERT_EQ(issuers.size(), 2);
    EXPECT_EQ(issuers.last()->certificate->data(), root);

    // Without its issuer in the cache nothing is found.
    m_manager.cacheCertificates(7, SlotTokenRemoved);
    issuers.clear();
    m_manager.findCACertificateOfACertificate(&attribute, &issuers);
    EXPECT_TRUE(issuers.isEmpty());
    QSystemACertificate empty;
    m_manager.findCACertificateOfACertificate(&empty, &issuers);
    m_manager.findCACertificateOfACertificate(nullptr, &issuers);
    EXPECT_TRUE(issuers.isEmpty());
}

// One thread refreshes the cache as slot events and worker commands do while another walks it as
// the store services and viewers do; run it in a ThreadSanitizer build to see the locking hold.
TEST_F(CertificateCacheTest, RefreshingWhileOthersWalkIsSafe)
{
    store(5, {root, intermediate, leaf, sibling});
    store(7, {otherRoot});
    m_manager.cacheCertificates(5, SlotTokenInserted);
    m_manager.cacheCertificates(7, SlotTokenInserted);

    std::atomic<bool> done{false};
    std::atomic<int> walks{0};
    std::thread reader([&] {
        while (!done.load()) {
            QList<QPKCSManager::CachedCertificate> chain;
            const auto start = m_manager.findCertificate(sha1(leaf));
            if (start) {
                m_manager.findCACertificate(start.data(), &chain);
                // Fields of held records stay readable whatever the refresh does meanwhile.
                for (const auto& record : chain) {
                    EXPECT_FALSE(record->tokenLabel.isEmpty());
                    EXPECT_FALSE(record->certificate->data().isEmpty());
                }
            }
            for (const auto& record : m_manager.cachedCertificates()) {
                EXPECT_EQ(record->digest.size(), 20);
            }
            ++walks;
        }
    });
    for (int i = 0; i < 40; ++i) {
        m_manager.cacheCertificates(i % 2 ? 5 : 7, i % 3 ? SlotTokenPresent : SlotTokenRemoved);
    }
    while (walks.load() < 20) {
        std::this_thread::yield();
    }
    done = true;
    reader.join();
    m_manager.cacheCertificates(5, SlotTokenPresent);
    m_manager.cacheCertificates(7, SlotTokenPresent);
    EXPECT_EQ(m_manager.cachedCertificates().size(), 5);
}

TEST_F(CertificateCacheTest, DeletingACertificateTakesOnlyTheKeysThatAreItsAlone)
{
    const CK_SESSION_HANDLE session = openSession(5, true);
    const auto count = [&](CK_OBJECT_CLASS objectClass) {
        return static_cast<int>(objectsOfClass(session, objectClass).size());
    };

    // Shared with another certificate: the keys belong to both, only the certificate goes.
    const QByteArray shared("\x0a\x0b", 2);
    const QByteArray siblingSubject = subjectOf(sibling);
    const CK_OBJECT_HANDLE first = createCertificate(session, sibling, "first", &shared);
    createCertificate(session, sibling, "second", &shared);
    CK_OBJECT_HANDLE publicKey = CK_INVALID_HANDLE;
    CK_OBJECT_HANDLE privateKey = CK_INVALID_HANDLE;
    generateKeyPair(session, &shared, &siblingSubject, &publicKey, &privateKey);
    ASSERT_EQ(m_manager.deleteCertificate(session, first), 0u);
    EXPECT_EQ(count(CKO_CERTIFICATE), 1);
    EXPECT_EQ(count(CKO_PRIVATE_KEY), 1);
    EXPECT_EQ(count(CKO_PUBLIC_KEY), 1);

    // Its own two keys go with it.
    const QByteArray own("\x0c", 1);
    const QByteArray leafSubject = subjectOf(leaf);
    const CK_OBJECT_HANDLE alone = createCertificate(session, leaf, "alone", &own);
    generateKeyPair(session, &own, &leafSubject, &publicKey, &privateKey);
    clearLog();
    ASSERT_EQ(m_manager.deleteCertificate(session, alone), 0u);
    EXPECT_EQ(countCalls(callLog(), "C_DestroyObject"), 3);
    EXPECT_EQ(count(CKO_CERTIFICATE), 1);
    EXPECT_EQ(count(CKO_PRIVATE_KEY), 1);

    // Without an id: the certificate alone, even beside keys without an id.
    const CK_OBJECT_HANDLE bare = createCertificate(session, root, "bare", nullptr);
    generateKeyPair(session, nullptr, nullptr, &publicKey, &privateKey);
    m_manager.cacheCertificates(5, SlotTokenInserted);
    ASSERT_TRUE(m_manager.findCertificate(sha1(root)));
    ASSERT_EQ(m_manager.deleteCertificate(session, bare), 0u);
    EXPECT_EQ(count(CKO_CERTIFICATE), 1);
    EXPECT_EQ(count(CKO_PRIVATE_KEY), 2);
    // The cache follows at once.
    EXPECT_FALSE(m_manager.findCertificate(sha1(root)));

    // A destruction that fails is reported and the cache stays as it was.
    const CK_OBJECT_HANDLE kept = createCertificate(session, otherRoot, "kept", nullptr);
    m_manager.cacheCertificates(5, SlotTokenPresent);
    inject("C_DestroyObject", CKR_DEVICE_ERROR);
    EXPECT_EQ(m_manager.deleteCertificate(session, kept), CKR_DEVICE_ERROR);
    EXPECT_EQ(count(CKO_CERTIFICATE), 2);
    EXPECT_TRUE(m_manager.findCertificate(sha1(otherRoot)));

    // An older certificate of the same pair keeps the subject it was issued with, as an enrolment
    // leaves it: the keys are its too, and stay when the newer one, whose subject they carry, goes.
    const QByteArray pair("\x0d", 1);
    const QByteArray newerSubject = subjectOf(leaf);
    createCertificate(session, sibling, "older", &pair);
    const CK_OBJECT_HANDLE newer = createCertificate(session, leaf, "newer", &pair);
    generateKeyPair(session, &pair, &newerSubject, &publicKey, &privateKey);
    ASSERT_EQ(m_manager.deleteCertificate(session, newer), 0u);
    EXPECT_EQ(count(CKO_CERTIFICATE), 3);
    EXPECT_EQ(count(CKO_PRIVATE_KEY), 3);
    EXPECT_EQ(count(CKO_PUBLIC_KEY), 3);
    m_manager.closeSession(session);

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    QStringList expected = {QStringLiteral("Certificate:kept"), QStringLiteral("Certificate:older"),
                            QStringLiteral("Certificate:second"), QStringLiteral("Private Key:"),
                            QStringLiteral("Private Key:"),       QStringLiteral("Private Key:"),
                            QStringLiteral("Public Key:"),        QStringLiteral("Public Key:"),
                            QStringLiteral("Public Key:")};
    EXPECT_EQ(toolObjects(5, true), expected);
}

} // namespace
