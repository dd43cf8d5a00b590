#include "token/QPKCSManager.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include "app/LogMessage.h"
#include "app/TextHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/token/SoftHsmTokens.h"

using KeysteadTest::SoftHsmTokens;
using KeysteadTest::TempDir;

namespace {

class QPKCSManagerSoftHsmTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(m_manager.initialize(tokens().modulePath), 0u); }
    void TearDown() override { m_manager.finalize(); }

    static const SoftHsmTokens& tokens() { return SoftHsmTokens::instance(); }

    // The slot of the initialised token.
    CK_SLOT_ID tokenSlot()
    {
        QVector<CK_SLOT_ID> slotIds;
        EXPECT_EQ(m_manager.getSlotList(true, &slotIds), 0u);
        for (CK_SLOT_ID slot : slotIds) {
            CK_TOKEN_INFO info = {};
            if (m_manager.getTokenInfo(slot, &info) == 0 &&
                fromPaddedText(reinterpret_cast<const char*>(info.label), sizeof(info.label)) ==
                    tokens().tokenLabel) {
                return slot;
            }
        }
        ADD_FAILURE() << "no initialised token";
        return 0;
    }

    QPKCSManager m_manager;
};

} // namespace

TEST_F(QPKCSManagerSoftHsmTest, SlotListAppendsAndAgreesWithPkcs11Tool)
{
    QVector<CK_SLOT_ID> slotIds;
    ASSERT_EQ(m_manager.getSlotList(false, &slotIds), 0u);
    ASSERT_FALSE(slotIds.isEmpty());

    // Independent reading of the same module.
    QProcess tool;
    tool.start(QStringLiteral("pkcs11-tool"), {"--module", tokens().modulePath, "--list-slots"});
    ASSERT_TRUE(tool.waitForFinished(30000));
    const QString listing = QString::fromUtf8(tool.readAllStandardOutput());
    QSet<CK_SLOT_ID> listed;
    QRegularExpression slotLine(QStringLiteral(R"(^Slot \d+ \(0x([0-9a-f]+)\))"),
                                QRegularExpression::MultilineOption);
    for (auto it = slotLine.globalMatch(listing); it.hasNext();) {
        listed.insert(it.next().captured(1).toULong(nullptr, 16));
    }
    EXPECT_EQ(QSet<CK_SLOT_ID>(slotIds.begin(), slotIds.end()), listed) << listing.toStdString();

    // The vector is appended to, never cleared.
    QVector<CK_SLOT_ID> twice = slotIds;
    ASSERT_EQ(m_manager.getSlotList(false, &twice), 0u);
    EXPECT_EQ(twice, slotIds + slotIds);

    QVector<CK_SLOT_ID> present;
    ASSERT_EQ(m_manager.getSlotList(true, &present), 0u);
    for (CK_SLOT_ID slot : present) {
        EXPECT_TRUE(slotIds.contains(slot));
    }
}

TEST_F(QPKCSManagerSoftHsmTest, SessionsReportTheirSlotAndAClosedOneReportsItsError)
{
    const CK_SLOT_ID slot = tokenSlot();
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(m_manager.openSession(slot, &session), 0u);

    CK_SESSION_INFO info = {};
    ASSERT_EQ(m_manager.getSessionInfo(session, &info), 0u);
    EXPECT_EQ(info.flags & QPKCSManager::SessionFlags, QPKCSManager::SessionFlags);
    EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_PUBLIC_SESSION));

    CK_SLOT_ID found = ~CK_SLOT_ID(0);
    EXPECT_EQ(m_manager.sessionSlotID(session, &found), 0u);
    EXPECT_EQ(found, slot);

    EXPECT_EQ(m_manager.closeSession(session), 0u);
    // A closed session is an error, not "slot 0".
    CK_SLOT_ID untouched = 0x5A5A;
    EXPECT_EQ(m_manager.sessionSlotID(session, &untouched), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));
    EXPECT_EQ(untouched, 0x5A5Au);
    EXPECT_EQ(m_manager.closeSession(session), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));

    CK_SESSION_HANDLE a = 0;
    CK_SESSION_HANDLE b = 0;
    ASSERT_EQ(m_manager.openSession(slot, &a), 0u);
    ASSERT_EQ(m_manager.openSession(slot, &b), 0u);
    EXPECT_EQ(m_manager.closeAllSessions(slot), 0u);
    EXPECT_NE(m_manager.getSessionInfo(a, &info), 0u);
    EXPECT_NE(m_manager.getSessionInfo(b, &info), 0u);
}

TEST_F(QPKCSManagerSoftHsmTest, LoggedInFollowsTheSessionState)
{
    const CK_SLOT_ID slot = tokenSlot();
    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(m_manager.openSession(slot, &session), 0u);

    // Read/write public session (state 2).
    EXPECT_EQ(m_manager.loggedIn(session, CKU_USER), 1u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_SO), 1u);

    EXPECT_EQ(m_manager.login(session, CKU_USER, QStringLiteral("000000")),
              static_cast<quint32>(CKR_PIN_INCORRECT));
    EXPECT_EQ(m_manager.loggedIn(session, CKU_USER), 1u);

    // Read/write user (state 3).
    ASSERT_EQ(m_manager.login(session, CKU_USER, tokens().userPin), 0u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_USER), 0u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_SO), 1u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_CONTEXT_SPECIFIC), 1u);
    ASSERT_EQ(m_manager.logout(session), 0u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_USER), 1u);

    // Read/write security officer (state 4).
    ASSERT_EQ(m_manager.login(session, CKU_SO, tokens().soPin), 0u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_SO), 0u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_USER), 1u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_CONTEXT_SPECIFIC), 1u);
    ASSERT_EQ(m_manager.logout(session), 0u);

    ASSERT_EQ(m_manager.closeSession(session), 0u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_USER), static_cast<quint32>(CKR_SESSION_HANDLE_INVALID));
}

TEST_F(QPKCSManagerSoftHsmTest, ThePinNeverReachesTheLog)
{
    TempDir dir;
    const QString logPath = dir.filePath("trace.log");
    ASSERT_EQ(initLogger(ModeExtensive, LogToFile, LogTrace, logPath), 0u);

    CK_SESSION_HANDLE session = 0;
    ASSERT_EQ(m_manager.openSession(tokenSlot(), &session), 0u);
    const QString wrongPin = QStringLiteral("98765432");
    EXPECT_NE(m_manager.login(session, CKU_USER, wrongPin), 0u);
    EXPECT_EQ(m_manager.login(session, CKU_USER, tokens().userPin), 0u);
    m_manager.logout(session);
    m_manager.closeSession(session);

    closeLogger();
    initLogger(ModeBasic, LogOff, LogInfo, QString());
    const QByteArray log = TempDir::readFile(logPath);
    EXPECT_TRUE(log.contains("User Login"));
    EXPECT_TRUE(log.contains("Enter QPKCS::C_Login"));
    EXPECT_FALSE(log.contains(wrongPin.toLatin1()));
    EXPECT_FALSE(log.contains(tokens().userPin.toLatin1()));
}

TEST_F(QPKCSManagerSoftHsmTest, TokenAndMechanismInformationComeFromTheModule)
{
    const CK_SLOT_ID slot = tokenSlot();
    CK_TOKEN_INFO token = {};
    ASSERT_EQ(m_manager.getTokenInfo(slot, &token), 0u);
    EXPECT_TRUE(token.flags & CKF_TOKEN_INITIALIZED);
    EXPECT_TRUE(token.flags & CKF_USER_PIN_INITIALIZED);

    CK_MECHANISM_INFO mechanism = {};
    ASSERT_EQ(m_manager.getMechanismInfo(slot, CKM_RSA_PKCS, &mechanism), 0u);
    EXPECT_GT(mechanism.ulMaxKeySize, mechanism.ulMinKeySize);

    CK_SLOT_INFO info = {};
    ASSERT_EQ(m_manager.getSlotInfo(slot, &info), 0u);
    EXPECT_TRUE(info.flags & CKF_TOKEN_PRESENT);
}
