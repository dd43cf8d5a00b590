#include "crypto/CertificateChain.h"
#include "crypto/QDigitalID.h"
#include "crypto/QSystemCertificate.h"
#include "foundation/AppResult.h"
#include "tests/crypto/CryptoTestSupport.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace cryptotest;

namespace {

std::unique_ptr<QSystemCertificate> record(const QByteArray& certificate, const QString& label = {})
{
    auto made = std::make_unique<QSystemCertificate>();
    if (!certificate.isEmpty()) {
        EXPECT_EQ(made->certificate->open(certificate, FormatCertificate), 0u);
    }
    made->label = label;
    return made;
}

// The same certificate with one byte of its signature changed.
QByteArray withOtherSignature(QByteArray der)
{
    der[der.size() - 1] = static_cast<char>(der.at(der.size() - 1) ^ 0x01);
    return der;
}

} // namespace

TEST(SystemCertificate, StartsEmpty)
{
    const QSystemCertificate fresh;
    ASSERT_TRUE(fresh.certificate);
    EXPECT_TRUE(fresh.certificate->isEmpty());
    EXPECT_TRUE(fresh.digest.isEmpty());
    EXPECT_TRUE(fresh.label.isEmpty());
    EXPECT_FALSE(fresh.hasCapiPrivateKey);
    EXPECT_TRUE(fresh.tokenLabel.isEmpty());
    EXPECT_EQ(fresh.tokenFlags, 0u);
    EXPECT_EQ(fresh.slotId, 0u);
    EXPECT_FALSE(fresh.isCA);
    EXPECT_TRUE(fresh.getSystemStore().isEmpty());

    QSystemCertificate ca;
    ca.systemStore = QStringLiteral("Trusted Root CA's").toUtf8();
    EXPECT_EQ(ca.getSystemStore(), "Trusted Root CA's");
}

// The rule of both ways of adding: a record is refused only when a listed one holds a certificate
// of the same DER encoding. `adder` adds one record to `list`.
void expectUniqueByWholeEncodings(
    QList<QSystemCertificate*>& list,
    const std::function<std::uint32_t(QList<QSystemCertificate*>&, QSystemCertificate*)>& adder)
{
    // The list owns what it accepted; refused records stay with the test.
    std::vector<std::unique_ptr<QSystemCertificate>> owned;
    const auto add = [&](std::unique_ptr<QSystemCertificate> candidate) {
        const std::uint32_t result = adder(list, candidate.get());
        if (result == 0) {
            owned.push_back(std::move(candidate));
        }
        return result;
    };

    EXPECT_EQ(add(record(readFixture("root.der"))), 0u); // an empty list takes any record
    EXPECT_EQ(add(record(readFixture("int.der"))), 0u);
    EXPECT_EQ(add(record(readFixture("leaf.der"), "first")), 0u);
    ASSERT_EQ(list.size(), 3);

    struct Row
    {
        const char* name;
        QByteArray certificate;
        std::uint32_t expected;
    };
    const Row rows[] = {
        {"same certificate, other label", readFixture("leaf.der"), AlreadyExists},
        {"one signature byte differs", withOtherSignature(readFixture("leaf.der")), 0},
        {"empty certificate", QByteArray(), 0},
    };
    for (const Row& row : rows) {
        const int before = list.size();
        auto candidate = record(row.certificate, "second");
        candidate->systemStore = "Intermediate CA's";
        EXPECT_EQ(add(std::move(candidate)), row.expected) << row.name;
        EXPECT_EQ(list.size(), before + (row.expected == 0 ? 1 : 0)) << row.name;
    }
    EXPECT_EQ(list.at(2)->label, "first");

    // A digest field that names a listed certificate does not make another certificate the same.
    auto forged = record(readFixture("bmp.pem"));
    forged->digest = list.at(0)->certificate->digest(1);
    EXPECT_EQ(add(std::move(forged)), 0u);

    const int before = list.size();
    EXPECT_EQ(adder(list, nullptr), 0u);
    EXPECT_EQ(list.size(), before);
    for (QSystemCertificate* listed : list) {
        const auto at = std::find_if(owned.begin(), owned.end(), [listed](const auto& held) {
            return held.get() == listed;
        });
        if (at != owned.end()) {
            at->release();
        }
    }
}

TEST(SystemCertificate, AddUniqueComparesWholeEncodings)
{
    QList<QSystemCertificate*> list;
    expectUniqueByWholeEncodings(list, &addUniqueCertificate);

    // Issuers of attribute certificates follow the same rule.
    auto again = record(readFixture("root.der"));
    EXPECT_EQ(addUniqueACertificateIssuer(list, again.get()), static_cast<std::uint32_t>(AlreadyExists));
    qDeleteAll(list);
}

// A long list (a store's certificates) finds duplicates by the records' digests, by the same rule.
TEST(SystemCertificate, UniqueListFollowsTheSameRule)
{
    QList<QSystemCertificate*> list;
    expectUniqueByWholeEncodings(list, [](QList<QSystemCertificate*>& target, QSystemCertificate* added) {
        // A fresh index each time also covers what the list held before it was made.
        UniqueCertificateList unique(target);
        return unique.add(added);
    });
    // One index over many records, each with the digest its reader gave it.
    QList<QSystemCertificate*> store;
    UniqueCertificateList unique(store);
    for (const char* fixture : {"root.der", "int.der", "leaf.der", "int.der", "root.der"}) {
        auto candidate = record(readFixture(fixture));
        candidate->digest = candidate->certificate->digest(1);
        if (unique.add(candidate.get()) == 0) {
            candidate.release();
        }
    }
    EXPECT_EQ(store.size(), 3);
    qDeleteAll(store);
    qDeleteAll(list);
}

TEST(CertificateChainRecord, AppendsKeepOrderAndCopiesAreSeparate)
{
    CertificateChain chain;
    EXPECT_TRUE(chain.getCertsCA_List().isEmpty());
    chain.setCertsCA_List("ca1");
    chain.setCertsCA_List("ca2");
    chain.setCertsROOT_List("root");
    chain.setCertsMY_List("my1");
    const CertificateChain before = chain;
    chain.setCertsMY_List("my2");

    EXPECT_EQ(chain.getCertsCA_List(), QList<QByteArray>({"ca1", "ca2"}));
    EXPECT_EQ(chain.getCertsROOT_List(), QList<QByteArray>({"root"}));
    EXPECT_EQ(chain.getCertsMY_List(), QList<QByteArray>({"my1", "my2"}));
    EXPECT_EQ(before.getCertsMY_List(), QList<QByteArray>({"my1"}));
}

namespace {

// Receives values by queued invocation by slot name, the way the token worker is driven.
class Receiver : public QObject
{
    Q_OBJECT
public:
    CertificateChain chain;
    QDigitalID digitalId;
    QSystemCertificate* record = nullptr;

public slots:
    void takeChain(CertificateChain value)
    {
        chain = value;
        emit taken();
    }
    void takeDigitalId(QDigitalID value)
    {
        digitalId = value;
        emit taken();
    }
    void takeRecord(QSystemCertificate* value)
    {
        record = value;
        emit taken();
    }

signals:
    void taken();
};

} // namespace

namespace {

// Runs `invoke` and waits until the receiver, on its own thread, has taken the value. The wait
// runs on this thread's event loop; the signal reaches it queued.
template <typename Invoke>
bool deliver(Receiver& receiver, Invoke invoke)
{
    QEventLoop loop;
    QObject::connect(&receiver, &Receiver::taken, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    if (!invoke()) {
        return false;
    }
    return loop.exec() == 0;
}

} // namespace

TEST(QueuedValues, CrossThreadsByName)
{
    QThread worker;
    Receiver receiver;
    receiver.moveToThread(&worker);
    worker.start();

    CertificateChain chain;
    chain.setCertsCA_List("ca");
    chain.setCertsMY_List("my");
    QDigitalID digitalId;
    ASSERT_EQ(digitalId.open(fixturePath("id-default.p12"), "Secret-1"), 0u);
    QSystemCertificate record;

    EXPECT_TRUE(deliver(receiver, [&] {
        return QMetaObject::invokeMethod(&receiver, "takeChain", Qt::QueuedConnection,
                                         Q_ARG(CertificateChain, chain));
    }));
    EXPECT_TRUE(deliver(receiver, [&] {
        return QMetaObject::invokeMethod(&receiver, "takeDigitalId", Qt::QueuedConnection,
                                         Q_ARG(QDigitalID, digitalId));
    }));
    EXPECT_TRUE(deliver(receiver, [&] {
        return QMetaObject::invokeMethod(&receiver, "takeRecord", Qt::QueuedConnection,
                                         Q_ARG(QSystemCertificate*, &record));
    }));

    worker.quit();
    worker.wait();
    EXPECT_EQ(receiver.chain.getCertsCA_List(), QList<QByteArray>({"ca"}));
    EXPECT_EQ(receiver.chain.getCertsMY_List(), QList<QByteArray>({"my"}));
    EXPECT_EQ(receiver.digitalId.certificate().digest(1), certificateOracle("leaf").sha1);
    EXPECT_EQ(receiver.record, &record);
}

#include "RecordsTest.moc"
