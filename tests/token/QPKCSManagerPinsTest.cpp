#include "token/QPKCSManager.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "crypto/QSystemCertificate.h"
#include "foundation/TextHelpers.h"
#include "tests/support/Pkcs11Tool.h"
#include "tests/token/StandInManagerTest.h"
#include "vendorabi/VendorP11.h"

using KeysteadTest::StandInManagerTest;

namespace {

using SetPinState = int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int);
using Inject = int (*)(const char*, CK_RV, int);
using InjectThrow = int (*)(const char*);

// Adds a session-balance check to the fixture, so a test can verify that an operation left no
// session open.
class PinOperationsTest : public StandInManagerTest
{
protected:
    // Every session the operation opened is closed again.
    void expectSessionsClosed() { EXPECT_EQ(calls("C_OpenSession"), calls("C_CloseSession")) << callLog(); }
};

} // namespace

// tokenLabelField must return exactly 32 bytes, padded with blanks. When a UTF-8 character would
// straddle byte 32, it is dropped whole. For example, "a" plus 16 umlauts is 33 bytes, so 15
// umlauts are kept (31 bytes) plus one blank. Eleven euro signs are 33 bytes, so ten are kept (30
// bytes) plus two blanks. "abc" plus eight smileys is 35 bytes, so seven smileys are kept (31
// bytes) plus one blank.
TEST(TokenLabelFieldTest, PaddedAndCutAtAWholeCharacter)
{
    struct Case
    {
        const char* name;
        QString label;
        QByteArray expected;
    };
    const QString umlaut = QString::fromUtf8("\xc3\xa4");        // 2 bytes
    const QString euro = QString::fromUtf8("\xe2\x82\xac");      // 3 bytes
    const QString smile = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, a surrogate pair in QString
    const Case cases[] = {
        {"five ASCII characters", "Token", QByteArray("Token") + QByteArray(27, ' ')},
        {"empty", QString(), QByteArray(32, ' ')},
        {"exactly 32 bytes", QString(32, 'x'), QByteArray(32, 'x')},
        {"40 ASCII bytes", QString(40, 'y'), QByteArray(32, 'y')},
        {"20 two-byte characters", umlaut.repeated(20), umlaut.repeated(16).toUtf8()},
        {"a two-byte character across the edge", "a" + umlaut.repeated(16),
         ("a" + umlaut.repeated(15)).toUtf8() + " "},
        {"a three-byte character across the edge", euro.repeated(11), euro.repeated(10).toUtf8() + "  "},
        {"a four-byte character across the edge", "abc" + smile.repeated(8),
         ("abc" + smile.repeated(7)).toUtf8() + QByteArray(1, ' ')},
    };
    for (const Case& c : cases) {
        // Names the failing case in gtest output, since every case shares the same assertions.
        SCOPED_TRACE(c.name);
        const QByteArray field = QPKCSManager::tokenLabelField(c.label);
        EXPECT_EQ(field.size(), 32);
        EXPECT_EQ(field, c.expected);
        // Whatever was cut, the rest still decodes.
        EXPECT_FALSE(QString::fromUtf8(field).contains(QChar::ReplacementCharacter));
    }
}

// setPIN on a slot opens its own session, logs in with the old PIN, calls C_SetPIN and logs out,
// each exactly once. It first changes the user PIN and then the security officer PIN.
TEST_F(PinOperationsTest, ChangingPinAndPukIsSeenByAnotherClient)
{
    clearLog();
    ASSERT_EQ(m_manager.setPIN(0, CKU_USER, userPin(), QStringLiteral("24680")), 0u);
    EXPECT_EQ(calls("C_Login"), 1);
    EXPECT_EQ(calls("C_SetPIN"), 1);
    EXPECT_EQ(calls("C_Logout"), 1);
    expectSessionsClosed();
    // Only lengths reach the log, never the PINs themselves.
    EXPECT_EQ(callLog().find(SoftHsmFixture::userPin()), std::string::npos);

    ASSERT_EQ(m_manager.setPIN(0, CKU_SO, soPin(), QStringLiteral("87654321")), 0u);
    expectSessionsClosed();

    // The in-process assertions above have already run, so a missing tool only skips the
    // cross-client check.
    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    bool ok = false;
    // Logging in with the replaced user PIN must now fail for an independent client.
    pkcs11Tool({"--slot", "0", "--login", "--pin", userPin(), "--list-objects"}, &ok);
    EXPECT_FALSE(ok) << "the old PIN still works";
    pkcs11Tool({"--slot", "0", "--login", "--pin", "24680", "--list-objects", "--type", "privkey"}, &ok);
    EXPECT_TRUE(ok);
    pkcs11Tool({"--slot", "0", "--session-rw", "--login", "--login-type", "so", "--so-pin", "87654321",
                "--list-objects"},
               &ok);
    EXPECT_TRUE(ok);
    // The expected flag line has no lock or pending-change entry after both changes.
    EXPECT_EQ(toolFlags(0),
              QStringLiteral("login required, rng, token initialized, PIN initialized, other flags=0x20"));
}

// Whatever way the log-in is refused, setPIN returns that reason and never calls C_SetPIN. A
// module exception surfaces as CKR_CANCEL, and an injected code is passed through unchanged.
TEST_F(PinOperationsTest, ARefusedLoginNeverReachesSetPin)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        quint32 expected;
    };
    const Case cases[] = {
        {"wrong old PIN", [] {}, CKR_PIN_INCORRECT},
        {"locked PIN",
         [this] { control<SetPinState>("simp11_set_pin_state")(0, vendorp11::CKAID_USER_PIN, 0, 3, 1, 0); },
         CKR_PIN_LOCKED},
        {"module throws at log-in", [this] { control<InjectThrow>("simp11_inject_throw")("C_Login"); },
         CKR_CANCEL},
        {"token state invalid", [this] { control<Inject>("simp11_inject")("C_Login", 0x160, 1); }, 0x160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the module and restores the user PIN state first, so a lock or
        // injection from one case cannot leak into the next.
        control<int (*)()>("simp11_reset")();
        control<SetPinState>("simp11_set_pin_state")(0, vendorp11::CKAID_USER_PIN, 3, 3, 0, 0);
        c.prepare();
        clearLog();
        // "000000" is never the user PIN, so in the first case the module itself answers
        // CKR_PIN_INCORRECT.
        EXPECT_EQ(m_manager.setPIN(0, CKU_USER, QStringLiteral("000000"), QStringLiteral("24680")),
                  c.expected);
        EXPECT_EQ(calls("C_SetPIN"), 0) << callLog();
        expectSessionsClosed();
    }
    // And the right PIN still opens the token: nothing was changed.
    control<int (*)()>("simp11_reset")();
    control<SetPinState>("simp11_set_pin_state")(0, vendorp11::CKAID_USER_PIN, 3, 3, 0, 0);
    CK_SESSION_HANDLE session = openSession(0);
    EXPECT_EQ(m_manager.login(session, CKU_USER, userPin()), 0u);
    m_manager.closeSession(session);
}

// With the token flagging the user PIN as to be changed, setPIN still logs in with the old value
// before calling C_SetPIN. The flag is cleared afterwards.
TEST_F(PinOperationsTest, TransportPinIsChangedWithItsOldValue)
{
    ASSERT_EQ(control<SetPinState>("simp11_set_pin_state")(0, vendorp11::CKAID_USER_PIN, 3, 3, 0, 1), 0);
    ASSERT_NE(tokenInfo(0).flags & CKF_USER_PIN_TO_BE_CHANGED, 0u);
    clearLog();
    ASSERT_EQ(m_manager.setPIN(0, CKU_USER, userPin(), QStringLiteral("13579")), 0u);
    EXPECT_NE(callLog().find("C_Login"), std::string::npos);
    EXPECT_EQ(calls("C_SetPIN"), 1);
    expectSessionsClosed();
    EXPECT_EQ(tokenInfo(0).flags & CKF_USER_PIN_TO_BE_CHANGED, 0u);

    // An expired answer injected at log-in lets the change through the same way.
    control<Inject>("simp11_inject")("C_Login", CKR_PIN_EXPIRED, 1);
    // The old PIN here is "13579", set by the change above.
    EXPECT_EQ(m_manager.setPIN(0, CKU_USER, QStringLiteral("13579"), QStringLiteral("97531")), 0u);

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    bool ok = false;
    pkcs11Tool({"--slot", "0", "--login", "--pin", "97531", "--list-objects"}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(toolFlags(0),
              QStringLiteral("login required, rng, token initialized, PIN initialized, other flags=0x20"));
}

// A C_SetPIN failure is returned to the caller, but the log-out and session close still happen.
TEST_F(PinOperationsTest, AFailedChangeIsReportedAndLogsOut)
{
    control<Inject>("simp11_inject")("C_SetPIN", CKR_PIN_INVALID, 1);
    clearLog();
    EXPECT_EQ(m_manager.setPIN(0, CKU_USER, userPin(), QStringLiteral("1")),
              static_cast<quint32>(CKR_PIN_INVALID));
    EXPECT_EQ(calls("C_Logout"), 1);
    expectSessionsClosed();
    // A session that cannot be opened is the result.
    EXPECT_EQ(m_manager.setPIN(2, CKU_USER, userPin(), QStringLiteral("24680")),
              static_cast<quint32>(CKR_TOKEN_NOT_PRESENT));
}

TEST_F(PinOperationsTest, ThePukUnlocksABlockedPin)
{
    // Three wrong old PINs drive the user PIN into the locked state, which the next line asserts.
    for (int i = 0; i < 3; ++i) {
        m_manager.setPIN(0, CKU_USER, QStringLiteral("000000"), QStringLiteral("24680"));
    }
    ASSERT_NE(tokenInfo(0).flags & CKF_USER_PIN_LOCKED, 0u);
    // Once locked, even the correct PIN is refused with CKR_PIN_LOCKED.
    EXPECT_EQ(m_manager.setPIN(0, CKU_USER, userPin(), QStringLiteral("24680")),
              static_cast<quint32>(CKR_PIN_LOCKED));

    CK_SESSION_HANDLE session = openSession(0);
    // Unblocking needs a security officer log-in on a caller-owned session, which initPIN then
    // uses directly.
    ASSERT_EQ(m_manager.login(session, CKU_SO, soPin()), 0u);
    clearLog();
    EXPECT_EQ(m_manager.initPIN(session, QStringLiteral("86420")), 0u);
    // The log records the session handle and the PIN length only; "86420" gives pinLen=5.
    EXPECT_NE(callLog().find("C_InitPIN session=" + std::to_string(session) + " pinLen=5"), std::string::npos)
        << callLog();
    // The caller's session keeps its log-in.
    EXPECT_EQ(m_manager.loggedIn(session, CKU_SO), 0u);
    m_manager.logout(session);
    m_manager.closeSession(session);
    // After C_InitPIN the token no longer reports the user PIN as locked.
    EXPECT_EQ(tokenInfo(0).flags & CKF_USER_PIN_LOCKED, 0u);

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    bool ok = false;
    pkcs11Tool({"--slot", "0", "--login", "--pin", "86420", "--list-objects"}, &ok);
    EXPECT_TRUE(ok);
}

// setPINOnSession works on a session the caller already logged in. The log-in survives the change,
// and the new PIN works after logging out.
TEST_F(PinOperationsTest, SetPinOnSessionChangesTheLoggedInUsersPin)
{
    CK_SESSION_HANDLE session = openSession(0);
    ASSERT_EQ(m_manager.login(session, CKU_USER, userPin()), 0u);
    EXPECT_EQ(m_manager.setPINOnSession(session, userPin(), QStringLiteral("112233")), 0u);
    EXPECT_EQ(m_manager.loggedIn(session, CKU_USER), 0u);
    m_manager.logout(session);
    EXPECT_EQ(m_manager.login(session, CKU_USER, QStringLiteral("112233")), 0u);
    m_manager.closeSession(session);
}

// Slot 1 starts uninitialised. initTokenWithUserPIN calls C_InitToken with the 32-byte label, then
// logs in as security officer to call C_InitPIN once, and closes every session it opened.
TEST_F(PinOperationsTest, InitialisingABlankTokenWithAUserPin)
{
    ASSERT_EQ(tokenInfo(1).flags & CKF_TOKEN_INITIALIZED, 0u);
    clearLog();
    ASSERT_EQ(m_manager.initTokenWithUserPIN(1, QStringLiteral("11223344"), QStringLiteral("Fresh"),
                                             QStringLiteral("4321")),
              0u);
    // The module sees the label as 5 bytes and 27 blanks.
    EXPECT_NE(callLog().find("C_InitToken slot=1 label=\"Fresh                           \""),
              std::string::npos)
        << callLog();
    EXPECT_EQ(calls("C_InitPIN"), 1);
    expectSessionsClosed();

    const CK_TOKEN_INFO info = tokenInfo(1);
    // fromPaddedText drops the trailing blanks, giving back the label as passed in.
    EXPECT_EQ(fromPaddedText(reinterpret_cast<const char*>(info.label), 32), QStringLiteral("Fresh"));
    EXPECT_NE(info.flags & CKF_USER_PIN_INITIALIZED, 0u);

    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    bool ok = false;
    EXPECT_EQ(toolLabel(1), QStringLiteral("Fresh"));
    EXPECT_TRUE(toolFlags(1).contains(QStringLiteral("token initialized, PIN initialized")))
        << toolFlags(1).toStdString();
    pkcs11Tool({"--slot", "1", "--login", "--pin", "4321", "--list-objects"}, &ok);
    EXPECT_TRUE(ok);
    pkcs11Tool({"--slot", "1", "--session-rw", "--login", "--login-type", "so", "--so-pin", "11223344",
                "--list-objects"},
               &ok);
    EXPECT_TRUE(ok);
}

// The label is longer than 32 bytes and contains multi-byte characters. What the token stores must
// be a clean prefix of it, with no broken character at the cut.
TEST_F(PinOperationsTest, ALongNonAsciiLabelArrivesWhole)
{
    const QString label = QString::fromUtf8("J\xc3\xbcrgen M\xc3\xbcller \xe2\x82\xac Signaturkarte 2024");
    ASSERT_GT(label.toUtf8().size(), 32);
    ASSERT_EQ(m_manager.initTokenWithUserPIN(1, soPin(), label, userPin()), 0u);
    const CK_TOKEN_INFO info = tokenInfo(1);
    const QString read = fromPaddedText(reinterpret_cast<const char*>(info.label), 32);
    EXPECT_FALSE(read.contains(QChar::ReplacementCharacter));
    EXPECT_TRUE(label.startsWith(read)) << read.toStdString();
    if (!toolUsable()) {
        GTEST_SKIP() << KeysteadTest::Pkcs11Tool::unavailable().toStdString();
    }
    // The external tool reads back the same cut label.
    EXPECT_EQ(toolLabel(1), read);
}

// Here the log-in that follows C_InitToken is refused. The call reports that code and skips
// C_InitPIN, leaving the token initialised with no user PIN.
TEST_F(PinOperationsTest, ARefusedSecurityOfficerLogInAfterInitialisation)
{
    control<Inject>("simp11_inject")("C_Login", CKR_PIN_INCORRECT, 1);
    clearLog();
    EXPECT_EQ(m_manager.initTokenWithUserPIN(1, soPin(), QStringLiteral("Half"), userPin()),
              static_cast<quint32>(CKR_PIN_INCORRECT));
    EXPECT_EQ(calls("C_InitToken"), 1);
    EXPECT_EQ(calls("C_InitPIN"), 0);
    expectSessionsClosed();
    // Initialised with the new label, but without its user PIN.
    const CK_TOKEN_INFO info = tokenInfo(1);
    EXPECT_NE(info.flags & CKF_TOKEN_INITIALIZED, 0u);
    EXPECT_EQ(info.flags & CKF_USER_PIN_INITIALIZED, 0u);
}

// With a wrong security officer PIN, C_InitToken fails before any session is opened, and slot 0
// keeps its existing label.
TEST_F(PinOperationsTest, AWrongSecurityOfficerPinLeavesTheTokenAsItWas)
{
    clearLog();
    EXPECT_EQ(
        m_manager.initTokenWithUserPIN(0, QStringLiteral("00000000"), QStringLiteral("Taken"), userPin()),
        static_cast<quint32>(CKR_PIN_INCORRECT));
    EXPECT_EQ(calls("C_OpenSession"), 0);
    EXPECT_EQ(fromPaddedText(reinterpret_cast<const char*>(tokenInfo(0).label), 32),
              QStringLiteral("Demo Token"));
}

TEST_F(PinOperationsTest, InitialisationReadsTheSlotsCertificatesAgain)
{
    // Fills the certificate cache for slot 0; the lambda below counts the cached records belonging
    // to that slot.
    m_manager.cacheCertificates(0, 0x10);
    const auto onSlot0 = [this] {
        int count = 0;
        for (const auto& record : m_manager.cachedCertificates()) {
            count += record->slotId == 0 ? 1 : 0;
        }
        return count;
    };
    ASSERT_EQ(onSlot0(), 2);
    ASSERT_EQ(m_manager.initTokenWithUserPIN(0, soPin(), QStringLiteral("Wiped"), userPin()), 0u);
    // After initialisation the cache holds no records for slot 0, since the wiped token has none
    // to read.
    EXPECT_EQ(onSlot0(), 0);
}

// While the lockSlot guard is held, another thread's openSession on the same slot must wait. It
// may only go ahead after the guard is destroyed at the end of the inner block. Three rounds are
// run.
TEST_F(PinOperationsTest, HoldingTheSlotKeepsOtherSessionsOutOfTheInitialisation)
{
    ASSERT_EQ(m_manager.initTokenWithUserPIN(1, soPin(), QStringLiteral("Start"), userPin()), 0u);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> asking{false};
        std::atomic<bool> opened{false};
        CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
        // Preset to a non-zero value, so the check after join cannot pass unless openSession
        // actually returned 0.
        quint32 openResult = 0xFFFFFFFF;
        std::thread other;
        {
            const SessionLocks::Guard slot = m_manager.lockSlot(1);
            // Another thread asks for a session on the token, as the window's timed refresh does.
            other = std::thread([&] {
                asking = true;
                openResult = m_manager.openSession(1, &session);
                opened = true;
            });
            // Spins until the other thread has started, so its open request overlaps the
            // initialisation rather than following it.
            while (!asking) {
                std::this_thread::yield();
            }
            EXPECT_EQ(m_manager.closeAllSessions(1), 0u);
            EXPECT_EQ(
                m_manager.initTokenWithUserPIN(1, soPin(), QStringLiteral("Round %1").arg(round), userPin()),
                0u);
            // Still false here shows the waiting thread did not get a session during the
            // reinitialisation.
            EXPECT_FALSE(opened) << "a session was opened while the slot was held";
        }
        // Joined only after the guard's scope ends; the join also makes session and openResult
        // safe to read here.
        other.join();
        // The waiting thread got its session once the slot was free, on the new token.
        EXPECT_EQ(openResult, 0u);
        EXPECT_EQ(m_manager.closeSession(session), 0u);
    }
    // The label set in the last round (round 2) is the one that remains.
    EXPECT_EQ(fromPaddedText(reinterpret_cast<const char*>(tokenInfo(1).label), 32),
              QStringLiteral("Round 2"));
}
