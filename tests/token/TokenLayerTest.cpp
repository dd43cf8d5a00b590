#include "token/TokenLayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "crypto/QSystemCertificate.h"
#include "foundation/AppResult.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/WaitUntil.h"
#include "token/TokenInformation.h"

using KeysteadTest::waitUntil;

namespace {

const QByteArray CardAtr = QByteArray::fromHex("3B8F8001804F0CA000000306030001000000006A");

// Lines of the call log of this function whose arguments hold `part`.
int linesOf(const std::string& log, const std::string& function, const std::string& part)
{
    int count = 0;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string line = log.substr(at, end - at);
        if (line.rfind(function + " ", 0) == 0 && line.find(part) != std::string::npos) {
            ++count;
        }
        at = end + 1;
    }
    return count;
}

// The token layer alone, without any window, over the token module stand-in and the demo tokens:
// reader 0 "Demo Token" (two public certificates), reader 1 a blank token, reader 2 "Spare Token"
// out of its reader. Slot events are made through the stand-in's controls.
class TokenLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_fixture = std::make_unique<SoftHsmFixture>();
        ASSERT_TRUE(m_fixture->ok()) << m_fixture->error();
        StandInControl::reset();
    }
    void TearDown() override
    {
        m_layer.reset();
        StandInControl::reset();
        m_fixture.reset();
    }

    // Loads and starts the layer; what reaches this thread is noted in arrival order.
    void startLayer()
    {
        m_layer = std::make_unique<TokenLayer>();
        const TokenLayer::LoadResult loaded = m_layer->load(
            QString::fromStdString(SoftHsmFixture::modulePath()), QStringLiteral(KEYSTEAD_JC_LIBRARY));
        ASSERT_EQ(loaded.failed, TokenLayer::Component::None) << loaded.code;
        m_layer->start();
        // Only reader 0 answers with a card.
        m_layer->setAtrReader([](const QString& reader, QByteArray& atr) {
            if (reader != QLatin1String("Virtual Reader 0")) {
                return 1;
            }
            atr = CardAtr;
            return 0;
        });
        QObject::connect(
            m_layer->pkcsManager(), &QPKCSManager::slotsChanged, [this](CK_ULONG slot, int status) {
                m_arrivals << QStringLiteral("slotsChanged %1 0x%2").arg(slot).arg(status, 0, 16);
            });
        QObject::connect(m_layer.get(), &TokenLayer::slotEvent, [this](const SlotEvent& event) {
            m_arrivals << QStringLiteral("slotEvent %1 0x%2").arg(event.slot).arg(event.status, 0, 16);
            m_events << event;
            m_threadsRight = m_threadsRight && QThread::currentThread() == qApp->thread();
        });
    }

    // Acts through the stand-in and waits for the event that follows.
    SlotEvent eventAfter(const std::function<void()>& act)
    {
        const int before = m_events.size();
        act();
        EXPECT_TRUE(waitUntil([&] { return m_events.size() > before; }, 20000));
        return m_events.size() > before ? m_events.last() : SlotEvent();
    }

    static QString labelOf(const CK_TOKEN_INFO& info)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(info.label), sizeof info.label).trimmed();
    }

    int cachedOfSlot(CK_SLOT_ID slot) const
    {
        int count = 0;
        for (const auto& record : m_layer->pkcsManager()->cachedCertificates()) {
            count += record->slotId == slot ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<SoftHsmFixture> m_fixture;
    std::unique_ptr<TokenLayer> m_layer;
    QStringList m_arrivals;
    QList<SlotEvent> m_events;
    bool m_threadsRight = true;
};

TEST_F(TokenLayerTest, AnInsertedTokenIsReadOnceOffTheGuiThreadAndArrivesAsOneEvent)
{
    startLayer();
    ASSERT_EQ(m_layer->knownSlots().size(), 3);
    EXPECT_EQ(m_layer->knownSlots()[2].info.flags & CKF_TOKEN_PRESENT, 0u);

    StandInControl::clearLog();
    ASSERT_EQ(StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(2, nullptr),
              0);
    // This thread runs no event loop meanwhile, yet the token is read: by the layer's own thread.
    QElapsedTimer waited;
    waited.start();
    while (StandInControl::callCount("C_CloseSession") < 2 && waited.elapsed() < 20000) {
        QThread::msleep(5);
    }
    EXPECT_GE(StandInControl::callCount("C_GetTokenInfo slot=2"), 1) << StandInControl::callLog();
    EXPECT_TRUE(m_arrivals.isEmpty());

    ASSERT_TRUE(waitUntil([this] { return !m_events.isEmpty(); }, 20000));
    // Every listener hears of the event first, then the one event value arrives; nothing more.
    EXPECT_EQ(m_arrivals, QStringList({"slotsChanged 2 0x10", "slotEvent 2 0x10"}));
    EXPECT_TRUE(m_threadsRight);
    const SlotEvent& event = m_events.first();
    EXPECT_TRUE(event.hasReading());
    EXPECT_NE(event.slotInfo.flags & CKF_TOKEN_PRESENT, 0u);
    ASSERT_TRUE(event.reading.tokenInfoRead);
    EXPECT_EQ(labelOf(event.reading.tokenInfo), "Spare Token");
    ASSERT_TRUE(event.reading.information);
    EXPECT_TRUE(event.reading.information->filled);
    EXPECT_TRUE(event.reading.information->tokenInitialized);
    // No card answers in reader 2.
    EXPECT_TRUE(event.reading.atr.isEmpty());
    EXPECT_NE(m_layer->knownSlots()[2].info.flags & CKF_TOKEN_PRESENT, 0u);

    // Read once: the token information once, its certificates in one search. By now the watcher
    // waits for the next event, and the reading thread has done all it was given before a request
    // that reads nothing.
    ASSERT_TRUE(waitUntil([] { return StandInControl::callCount("C_WaitForSlotEvent") >= 1; }, 20000));
    QSignalSpy read(m_layer.get(), &TokenLayer::tokensRead);
    m_layer->readTokens({});
    ASSERT_TRUE(read.wait(20000));
    QCoreApplication::processEvents();
    const std::string log = StandInControl::callLog();
    EXPECT_EQ(StandInControl::callCount("C_GetTokenInfo"), 1) << log;
    EXPECT_EQ(StandInControl::callCount("C_GetSlotInfo"), 1) << log;
    EXPECT_EQ(linesOf(log, "C_FindObjectsInit", "types=0x1,0x0,0x2"), 1) << log;
    EXPECT_EQ(m_arrivals.size(), 2);
}

TEST_F(TokenLayerTest, EachKindOfEventCarriesWhatItChanged)
{
    startLayer();
    struct Step
    {
        const char* name;
        std::function<void()> act;
        CK_SLOT_ID slot;
        int status;
        bool read;
        int certificates; // in the cache for the slot after the event
    };
    const Step steps[] = {
        {"another program changes the token",
         [] { StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_post_event")(0); }, 0, SlotTokenPresent,
         true, 2},
        {"the token taken out",
         [] { StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0); }, 0, SlotTokenRemoved,
         false, 0},
        {"the token back in",
         [] {
             StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(0, nullptr);
         },
         0, SlotTokenInserted, true, 2},
        {"its reader unplugged",
         [] { StandInControl::function<int (*)(CK_SLOT_ID, int)>("simp11_set_reader_present")(0, 0); }, 0,
         SlotTokenRemoved | SlotReaderRemoved, false, 0},
        {"an empty reader unplugged",
         [] { StandInControl::function<int (*)(CK_SLOT_ID, int)>("simp11_set_reader_present")(2, 0); }, 2,
         SlotReaderRemoved, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const SlotEvent event = eventAfter(step.act);
        EXPECT_EQ(event.slot, step.slot);
        EXPECT_EQ(event.status, step.status);
        EXPECT_EQ(event.hasReading(), step.read);
        EXPECT_EQ(event.reading.tokenInfoRead, step.read);
        if (step.read) {
            EXPECT_EQ(labelOf(event.reading.tokenInfo), "Demo Token");
            // The card check went along with the reading.
            EXPECT_EQ(event.reading.atr, CardAtr);
            EXPECT_FALSE(event.reading.cardRegistered);
        }
        EXPECT_EQ(cachedOfSlot(step.slot), step.certificates);
        EXPECT_EQ(m_arrivals.size(), 2 * m_events.size());
    }
    EXPECT_TRUE(m_threadsRight);
}

// An event the program expects of its own change reaches the window marked, and no listener of
// slotsChanged; only the next event of that slot counts, when the token is still in its reader, and
// only until forgotten.
TEST_F(TokenLayerTest, AnExpectedOwnChangeReachesOnlyTheWindow)
{
    startLayer();
    const auto post = [](CK_SLOT_ID slot) {
        return [slot] {
            StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_post_event")(slot);
        };
    };
    struct Step
    {
        const char* name;
        std::function<void()> expect; // before the event
        std::function<void()> act;
        CK_SLOT_ID slot;
        bool own;
    };
    const Step steps[] = {
        {"expected", [this] { m_layer->expectOwnChange(0); }, post(0), 0, true},
        {"the next one is someone else's", [] {}, post(0), 0, false},
        {"another reader's event is not it", [this] { m_layer->expectOwnChange(0); }, post(1), 1, false},
        {"then its own", [] {}, post(0), 0, true},
        {"forgotten",
         [this] {
             m_layer->expectOwnChange(0);
             m_layer->forgetOwnChange(0);
         },
         post(0), 0, false},
        {"a token taken out is everyone's", [this] { m_layer->expectOwnChange(0); },
         [] { StandInControl::function<int (*)(CK_SLOT_ID)>("simp11_remove_token")(0); }, 0, false},
        {"and nothing is expected of it after", [] {},
         [] {
             StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_insert_token")(0, nullptr);
         },
         0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.expect();
        m_arrivals.clear();
        const SlotEvent event = eventAfter(step.act);
        EXPECT_EQ(event.slot, step.slot);
        EXPECT_EQ(event.ownChange, step.own);
        const QString delivered = QStringLiteral("slotEvent %1 0x%2").arg(event.slot).arg(event.status, 0, 16);
        QStringList expected{delivered};
        if (!step.own) {
            expected.prepend(QStringLiteral("slotsChanged %1 0x%2").arg(event.slot).arg(event.status, 0, 16));
        }
        EXPECT_EQ(m_arrivals, expected);
    }
}

TEST_F(TokenLayerTest, RequestedReadingsComeBackInTheirOrder)
{
    startLayer();
    QList<QPair<int, QVector<TokenReading>>> answers;
    QObject::connect(
        m_layer.get(), &TokenLayer::tokensRead,
        [&](int request, const QVector<TokenReading>& readings) { answers << qMakePair(request, readings); });
    const int first = m_layer->readTokens({2, 0, 1});
    const int second = m_layer->readTokens({1});
    EXPECT_NE(first, second);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }, 20000));
    EXPECT_EQ(answers[0].first, first);
    EXPECT_EQ(answers[1].first, second);
    const QVector<TokenReading>& readings = answers[0].second;
    ASSERT_EQ(readings.size(), 3);
    EXPECT_EQ(readings[0].slot, 2u);
    EXPECT_TRUE(readings[0].slotInfoRead);
    EXPECT_FALSE(readings[0].tokenInfoRead);
    EXPECT_FALSE(readings[0].information);
    EXPECT_EQ(readings[1].slot, 0u);
    EXPECT_EQ(labelOf(readings[1].tokenInfo), "Demo Token");
    EXPECT_EQ(readings[1].atr, CardAtr);
    EXPECT_EQ(readings[2].slot, 1u);
    ASSERT_TRUE(readings[2].tokenInfoRead);
    EXPECT_EQ(readings[2].tokenInfo.flags & CKF_TOKEN_INITIALIZED, 0u);
    EXPECT_EQ(readings[2].information->state, TokenStateBlank);
    // A request reads the certificates of the tokens it reads.
    EXPECT_EQ(cachedOfSlot(0), 2);
    // No slot event was made up.
    EXPECT_TRUE(m_arrivals.isEmpty());
}

// The row's "C0" flag and the token information's model rule are one rule: a token must never be
// re-initialisable by its row's flags and not by its information, or the other way round.
TEST_F(TokenLayerTest, TheRowFlagsAndTheTokenInformationAgreeOnAC0Model)
{
    startLayer();
    const auto setModel = StandInControl::function<int (*)(CK_SLOT_ID, const char*)>("simp11_set_model");
    const struct
    {
        const char* model;
        bool endsInC0;
    } cases[] = {
        {"CAB01Txxxx04xxC0", true}, {"CAB01Txxxx04xxc0", true},  {"CAB01Txxxx04xxC1", false},
        {"CAB01Txxxx04xxCO", false}, {"CAB01Txxxx04x0C", false}, {"Virtual Token", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_EQ(setModel(0, c.model), 0);
        QVector<TokenReading> readings;
        QMetaObject::Connection connection = QObject::connect(
            m_layer.get(), &TokenLayer::tokensRead,
            [&](int, const QVector<TokenReading>& answer) { readings = answer; });
        m_layer->readTokens({0});
        ASSERT_TRUE(waitUntil([&] { return !readings.isEmpty(); }, 20000));
        QObject::disconnect(connection);
        const TokenReading& reading = readings.constFirst();
        ASSERT_TRUE(reading.tokenInfoRead);
        ASSERT_TRUE(reading.information);
        EXPECT_EQ(reading.modelEndsInC0(), c.endsInC0);
        EXPECT_EQ((reading.flagsWithModel() & TokenReading::ModelC0Flag) != 0, c.endsInC0);
        EXPECT_EQ(reading.information->modelNotC0, !c.endsInC0);
    }
}

TEST_F(TokenLayerTest, LoadingStopsAtTheFirstComponentThatFails)
{
    const QString module = QString::fromStdString(SoftHsmFixture::modulePath());
    const QString missing = QString::fromStdString(m_fixture->folder()) + "/missing.so";
    {
        TokenLayer layer;
        const TokenLayer::LoadResult loaded = layer.load(missing, QStringLiteral(KEYSTEAD_JC_LIBRARY));
        EXPECT_EQ(loaded.failed, TokenLayer::Component::Module);
        EXPECT_EQ(loaded.code, static_cast<quint32>(MissingComponent));
        EXPECT_EQ(loaded.path, missing);
        EXPECT_EQ(layer.javaCardManager()->get_VersionJavaCard(), 0u);
    }
    {
        TokenLayer layer;
        const TokenLayer::LoadResult loaded = layer.load(QString(), QStringLiteral(KEYSTEAD_JC_LIBRARY));
        EXPECT_EQ(loaded.failed, TokenLayer::Component::Module);
        EXPECT_EQ(loaded.code, static_cast<quint32>(MissingComponent));
        EXPECT_TRUE(loaded.path.isEmpty());
    }
    {
        TokenLayer layer;
        const TokenLayer::LoadResult loaded = layer.load(module, missing);
        EXPECT_EQ(loaded.failed, TokenLayer::Component::JavaCard);
        EXPECT_EQ(loaded.code, static_cast<quint32>(MissingComponent));
        EXPECT_EQ(loaded.path, missing);
        // The module that did load is finalised when the layer stops.
        EXPECT_TRUE(layer.pkcsManager()->isBound());
        layer.stop();
        EXPECT_FALSE(layer.pkcsManager()->isBound());
    }
}

} // namespace
