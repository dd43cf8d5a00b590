/*
 * Tests QPKCSManager against the PKCS#11 module at SoftHsmFixture::modulePath(), which serves the
 * demo tokens, using StandInControl to make named module functions fail, to mark a token
 * unrecognised and to read the module's call log. Each fixture test first checks that
 * SoftHsmFixture is ready, clears StandInControl and initialises the manager. Teardown finalises
 * the manager and clears StandInControl again, so no injected result or log entry reaches the next
 * test. The cases cover several areas: how slot lists append and retry, the fallback record for an
 * unrecognised token, the life of sessions and login state, keeping PINs out of both logs, the
 * plain info queries and delivery of the slotsChanged signal.
 */
#include "token/QPKCSManager.h"

#include <QRegularExpression>
#include <QSet>
#include <cstring>
#include <gtest/gtest.h>

#include "foundation/Logger.h"
#include "foundation/TextHelpers.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/support/SoftHsmFixture.h"
#include "tests/support/StandInControl.h"
#include "tests/support/TempDir.h"

using KeysteadTest::TempDir;

namespace {

// Read once when the test binary starts, from SoftHsmFixture; both PINs are converted as Latin-1.
const QString StandInModule = QString::fromStdString(SoftHsmFixture::modulePath());
const QString UserPin = QString::fromLatin1(SoftHsmFixture::userPin());
const QString SoPin = QString::fromLatin1(SoftHsmFixture::soPin());

// Reader 0 of the demo set holds an initialised token, reader 1 a blank one, reader 2 none.
constexpr CK_SLOT_ID DemoSlot = 0;

class QPKCSManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tokens.ok()) << m_tokens.error();
        // Cleared before initialize, so a failure injected into C_Initialize by an earlier test
        // cannot reach this one.
        StandInControl::reset();
        ASSERT_EQ(m_manager.initialize(StandInModule), 0u);
    }
    void TearDown() override
    {
        // Finalised before the reset, so the module's C_Finalize still runs under the state this
        // test left.
        m_manager.finalize();
        StandInControl::reset();
    }

    SoftHsmFixture m_tokens;
    QPKCSManager m_manager;
};

} // namespace

TEST_F(QPKCSManagerTest, SlotListAgreesWithPkcs11Tool)
{
    // An empty string means pkcs11-tool can run; otherwise it holds the reason to skip.
    const QString why = KeysteadTest::Pkcs11Tool::unavailable();
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    QVector<CK_SLOT_ID> slotIds;
    ASSERT_EQ(m_manager.getSlotList(false, &slotIds), 0u);
    EXPECT_EQ(slotIds, (QVector<CK_SLOT_ID>{0, 1, 2}));

    // An independent reading of the same module and tokens.
    bool ran = false;
    const QString listing = KeysteadTest::Pkcs11Tool::run({QStringLiteral("--list-slots")}, &ran);
    ASSERT_TRUE(ran) << listing.toStdString();
    QSet<CK_SLOT_ID> listed;
    // Captures the hex id in lines such as "Slot 1 (0x1): ...", giving 1; MultilineOption lets ^
    // match at the start of every line of the listing.
    const QRegularExpression slotLine(QStringLiteral(R"(^Slot \d+ \(0x([0-9a-f]+)\))"),
                                      QRegularExpression::MultilineOption);
    for (auto it = slotLine.globalMatch(listing); it.hasNext();) {
        listed.insert(it.next().captured(1).toULong(nullptr, 16));
    }
    // Compared as sets, so the order in which pkcs11-tool lists the slots does not matter.
    EXPECT_EQ(QSet<CK_SLOT_ID>(slotIds.begin(), slotIds.end()), listed) << listing.toStdString();
}

TEST_F(QPKCSManagerTest, SlotListAppends)
{
    QVector<CK_SLOT_ID> slotIds;
    ASSERT_EQ(m_manager.getSlotList(false, &slotIds), 0u);
    EXPECT_EQ(slotIds, (QVector<CK_SLOT_ID>{0, 1, 2}));

    // The vector is appended to, never cleared.
    QVector<CK_SLOT_ID> twice = slotIds;
    ASSERT_EQ(m_manager.getSlotList(false, &twice), 0u);
    // With {0, 1, 2} already in the vector, the second call leaves {0, 1, 2, 0, 1, 2}.
    EXPECT_EQ(twice, slotIds + slotIds);

    QVector<CK_SLOT_ID> present;
    // Asking only for slots with a token present drops reader 2.
    ASSERT_EQ(m_manager.getSlotList(true, &present), 0u);
    EXPECT_EQ(present, (QVector<CK_SLOT_ID>{0, 1}));

    // A failing count leaves the vector as it was.
    StandInControl::inject("C_GetSlotList", CKR_DEVICE_ERROR);
    // The 7 is a marker: if any slot were appended or the vector cleared, the comparison below
    // would fail.
    QVector<CK_SLOT_ID> untouched{7};
    EXPECT_EQ(m_manager.getSlotList(false, &untouched), static_cast<quint32>(CKR_DEVICE_ERROR));
    EXPECT_EQ(untouched, (QVector<CK_SLOT_ID>{7}));
}

// A plain TEST, because it loads a different module, KEYSTEAD_GROWING_SLOTS_MODULE, whose slot
// count grows between the count and the fill as many times as KEYSTEAD_TEST_GROWTH_ROUNDS says; up
// to two growths are expected to be recounted.
TEST(QPKCSManagerSlotListTest, AReaderAppearingBetweenCountAndFillIsCountedAgain)
{
    struct Case
    {
        const char* rounds;
        quint32 expected;
        QVector<CK_SLOT_ID> slotIds;
    };
    const Case cases[] = {
        {"0", 0, {10}},
        {"1", 0, {10, 11}},
        {"2", 0, {10, 11, 12}},
        // Readers that keep coming: give up rather than loop, and append nothing.
        {"3", static_cast<quint32>(CKR_BUFFER_TOO_SMALL), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rounds);
        // Set before initialize, so the module sees the number of rounds for this case.
        qputenv("KEYSTEAD_TEST_GROWTH_ROUNDS", c.rounds);
        // A fresh manager for each case, so no case reuses the binding of the one before.
        QPKCSManager manager;
        ASSERT_EQ(manager.initialize(QStringLiteral(KEYSTEAD_GROWING_SLOTS_MODULE)), 0u);
        QVector<CK_SLOT_ID> slotIds;
        EXPECT_EQ(manager.getSlotList(false, &slotIds), c.expected);
        EXPECT_EQ(slotIds, c.slotIds);
        // Checked every round, because the next initialize of the same module would be refused if
        // this one stayed bound.
        EXPECT_EQ(manager.finalize(), 0u);
    }
    qunsetenv("KEYSTEAD_TEST_GROWTH_ROUNDS");
}

TEST_F(QPKCSManagerTest, AnUnrecognisedTokenBecomesTheUnknownTokenRecord)
{
    CK_TOKEN_INFO known = {};
    ASSERT_EQ(m_manager.getTokenInfo(DemoSlot, &known), 0u);
    EXPECT_EQ(fromPaddedText(reinterpret_cast<const char*>(known.label), sizeof(known.label)), "Demo Token");

    StandInControl::setUnrecognised(DemoSlot, true);
    CK_TOKEN_INFO info;
    // The 0xA5 fill makes any byte the manager leaves unwritten differ from the expected record,
    // padding included.
    std::memset(&info, 0xA5, sizeof(info));
    EXPECT_EQ(m_manager.getTokenInfo(DemoSlot, &info), 0u);

    // The expected record: all zero, with the label "Unknown Token" padded with spaces to 32 bytes
    // and the manufacturer and model all spaces.
    CK_TOKEN_INFO expected;
    std::memset(&expected, 0, sizeof(expected));
    std::memcpy(expected.label, "Unknown Token                   ", 32);
    std::memset(expected.manufacturerID, ' ', sizeof(expected.manufacturerID));
    std::memset(expected.model, ' ', sizeof(expected.model));
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof(info)), 0);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(info.serialNumber), 16), QByteArray(16, '\0'));

    // Other failures pass through unchanged.
    StandInControl::setUnrecognised(DemoSlot, false);
    // Injected only after the unrecognised mark is cleared, so this error reaches the caller as it
    // is.
    StandInControl::inject("C_GetTokenInfo", CKR_TOKEN_NOT_PRESENT);
    EXPECT_EQ(m_manager.getTokenInfo(DemoSlot, &info), static_cast<quint32>(CKR_TOKEN_NOT_PRESENT));
}

TEST_F(QPKCSManagerTest, SessionsReportTheirSlotAndAClosedOneReportsItsError)
{
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(m_manager.openSession(DemoSlot, &session), 0u);
    EXPECT_NE(StandInControl::callLog().find("C_OpenSession"), std::string::npos);

    CK_SESSION_INFO info = {};
    ASSERT_EQ(m_manager.getSessionInfo(session, &info), 0u);
    // Every bit of QPKCSManager::SessionFlags must be set; other bits may be set as well.
    EXPECT_EQ(info.flags & QPKCSManager::SessionFlags, QPKCSManager::SessionFlags);
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));

    // All ones, so finding slot 0 proves a real answer rather than a default.
    CK_SLOT_ID found = ~CK_SLOT_ID(0);
    EXPECT_EQ(m_manager.sessionSlotID(session, &found), 0u);
    EXPECT_EQ(found, DemoSlot);

    EXPECT_EQ(m_manager.closeSession(session), 0u);
    // A closed session is an error, never "slot 0".
    CK_SLOT_ID untouched = 0x5A5A;
    EXPECT_EQ(m_manager.sessionSlotID(session, &untouched), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));
    EXPECT_EQ(untouched, 0x5A5Au);
    EXPECT_EQ(m_manager.closeSession(session), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));

    CK_SESSION_HANDLE a = 0;
    CK_SESSION_HANDLE b = 0;
    ASSERT_EQ(m_manager.openSession(DemoSlot, &a), 0u);
    ASSERT_EQ(m_manager.openSession(DemoSlot, &b), 0u);
    // closeAllSessions on the slot invalidates both handles at once.
    EXPECT_EQ(m_manager.closeAllSessions(DemoSlot), 0u);
    EXPECT_EQ(m_manager.getSessionInfo(a, &info), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));
    EXPECT_EQ(m_manager.getSessionInfo(b, &info), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));

    // No token in reader 2.
    EXPECT_EQ(m_manager.openSession(2, &session), static_cast<quint32>(CKR_TOKEN_NOT_PRESENT));
}

TEST_F(QPKCSManagerTest, LoggedInFollowsTheSessionState)
{
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(m_manager.openSession(DemoSlot, &session), 0u);
    struct Row
    {
        CK_USER_TYPE userType;
        quint32 expected;
    };
    // For each row, loggedIn must give 0 when the session is logged in as that user type, 1 when
    // it is not, and an error code when the session is invalid.
    auto check = [&](const char* state, std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(state) + " user type " + std::to_string(row.userType));
            EXPECT_EQ(m_manager.loggedIn(session, row.userType), row.expected);
        }
    };

    check("read/write public", {{CKU_USER, 1}, {CKU_SO, 1}, {CKU_CONTEXT_SPECIFIC, 1}});

    ASSERT_EQ(m_manager.login(session, CKU_USER, UserPin), 0u);
    check("read/write user", {{CKU_USER, 0}, {CKU_SO, 1}, {CKU_CONTEXT_SPECIFIC, 1}});
    ASSERT_EQ(m_manager.logout(session), 0u);
    check("after logout", {{CKU_USER, 1}});

    ASSERT_EQ(m_manager.login(session, CKU_SO, SoPin), 0u);
    check("read/write security officer", {{CKU_SO, 0}, {CKU_USER, 1}, {CKU_CONTEXT_SPECIFIC, 1}});
    ASSERT_EQ(m_manager.logout(session), 0u);

    ASSERT_EQ(m_manager.closeSession(session), 0u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_USER), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));
}

TEST_F(QPKCSManagerTest, LoginSendsTheUtf8PinAndNeverLogsIt)
{
    TempDir dir;
    const QString logPath = dir.filePath("trace.log");
    // Logging at trace level to a file, so the PIN checks below cover the most detailed output.
    ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, logPath), 0u);

    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(m_manager.openSession(DemoSlot, &session), 0u);
    // The é makes the PIN non-ASCII, which exercises its UTF-8 encoding; a wrong PIN must come
    // back as CKR_PIN_INCORRECT.
    const QString wrongPin = QStringLiteral("9876\u00e9");
    EXPECT_EQ(m_manager.login(session, CKU_USER, wrongPin), static_cast<quint32>(CKR_PIN_INCORRECT));
    // An empty PIN goes to the module as a zero-length PIN, not as a missing one.
    EXPECT_NE(m_manager.login(session, CKU_USER, QString()), 0u);
    EXPECT_EQ(m_manager.login(session, CKU_USER, UserPin), 0u);
    m_manager.logout(session);
    m_manager.closeSession(session);

    closeLogger();
    // Logging is turned off again before the file is read, so later tests do not write into the
    // TempDir that is removed here.
    initLogger(ModeBasic, LogOff, LogInfo, QString());
    const QByteArray log = TempDir::readFile(logPath);
    EXPECT_TRUE(log.contains("User Login"));
    EXPECT_TRUE(log.contains("Enter QPKCS::C_Login"));
    // "9876" is the start of the wrong PIN; no part of it may appear in the log.
    EXPECT_FALSE(log.contains("9876"));
    EXPECT_FALSE(log.contains(UserPin.toLatin1()));
    // The PIN must not appear in StandInControl's record of module calls either.
    EXPECT_EQ(StandInControl::callLog().find(UserPin.toStdString()), std::string::npos);
}

TEST_F(QPKCSManagerTest, TokenSlotAndMechanismInformationComeFromTheModule)
{
    CK_TOKEN_INFO token = {};
    ASSERT_EQ(m_manager.getTokenInfo(DemoSlot, &token), 0u);
    EXPECT_TRUE(token.flags & CKF_TOKEN_INITIALIZED);
    EXPECT_TRUE(token.flags & CKF_USER_PIN_INITIALIZED);

    CK_MECHANISM_INFO mechanism = {};
    ASSERT_EQ(m_manager.getMechanismInfo(DemoSlot, CKM_RSA_PKCS, &mechanism), 0u);
    EXPECT_GT(mechanism.ulMaxKeySize, mechanism.ulMinKeySize);

    CK_SLOT_INFO info = {};
    ASSERT_EQ(m_manager.getSlotInfo(DemoSlot, &info), 0u);
    EXPECT_TRUE(info.flags & CKF_TOKEN_PRESENT);
    EXPECT_EQ(
        fromPaddedText(reinterpret_cast<const char*>(info.slotDescription), sizeof(info.slotDescription)),
        "Virtual Reader 0");

    CK_INFO module = {};
    ASSERT_EQ(m_manager.getInfo(&module), 0u);
    EXPECT_EQ(module.cryptokiVersion.major, 2);
}

TEST_F(QPKCSManagerTest, NotifySlotsChangedReachesEveryReceiver)
{
    QList<QPair<CK_ULONG, int>> received;
    // A lambda connected without a context object runs directly in the emitting thread, so
    // received is filled before the check below.
    QObject::connect(&m_manager, &QPKCSManager::slotsChanged, [&](CK_ULONG slot, int status) {
        received.append({slot, status});
    });
    m_manager.notifySlotsChanged(2, 0x20);
    m_manager.notifySlotsChanged(0, 0x10);
    // Both emissions arrive in the order they were sent, with their arguments unchanged.
    EXPECT_EQ(received, (QList<QPair<CK_ULONG, int>>{{2, 0x20}, {0, 0x10}}));
}
