#include "token/TokenInformation.h"

#include <QDate>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>

#include "middleware/jc/JcControl.h"
#include "tests/token/StandInManagerTest.h"
#include "token/QJavaCardManager.h"
#include "vendorabi/VendorP11.h"

using KeysteadTest::StandInManagerTest;
using namespace vendorp11;

namespace {

using SetPinState = int (*)(CK_SLOT_ID, CK_ULONG, CK_ULONG, CK_ULONG, int, int);
using SetText = int (*)(CK_SLOT_ID, const char*);
using SetCredentialAttr = int (*)(CK_SLOT_ID, CK_ULONG, CK_ATTRIBUTE_TYPE, const void*, size_t);
using Inject = int (*)(const char*, CK_RV, int);

class TokenInformationTest : public StandInManagerTest
{
protected:
    void SetUp() override
    {
        StandInManagerTest::SetUp();
        // The Java Card library must be loaded here, because jcControl below only finds symbols in
        // a library that is already loaded.
        ASSERT_EQ(m_javaCard.initialize(QStringLiteral(KEYSTEAD_JC_LIBRARY)), 0u);
        // Resetting in both SetUp and TearDown keeps library state set by one test, such as
        // version or recycle counters, out of the next test.
        jcControl<decltype(&simjc_reset)>("simjc_reset")();
    }
    void TearDown() override
    {
        jcControl<decltype(&simjc_reset)>("simjc_reset")();
        StandInManagerTest::TearDown();
    }

    template <typename F>
    F jcControl(const char* name)
    {
        // RTLD_NOLOAD returns a handle only if the library is already loaded. The dlclose that
        // follows drops just the extra reference, so the symbol stays valid through the manager's
        // own load.
        void* handle = dlopen(KEYSTEAD_JC_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr);
        void* symbol = handle ? dlsym(handle, name) : nullptr;
        if (handle) {
            dlclose(handle);
        }
        EXPECT_NE(symbol, nullptr) << name;
        // On a failed lookup this records a non-fatal failure and returns a null function pointer,
        // so the caller must not go on to call it.
        return reinterpret_cast<F>(symbol);
    }
    std::string jcLog()
    {
        const auto log = jcControl<decltype(&simjc_call_log)>("simjc_call_log");
        // The first call, with no buffer, asks for the size. The code treats that size as
        // including a terminating byte. For the text "ab" it returns 3, the second call fills
        // "ab\0", and the resize leaves "ab".
        std::string text(log(nullptr, 0), '\0');
        log(&text[0], text.size());
        text.resize(text.size() - 1);
        return text;
    }

    QJavaCardManager m_javaCard;
};

// What a refreshed model says, field by field.
struct Expected
{
    // Has no default, so every Expected must name its state. The remaining defaults describe a
    // ready token with a user PIN credential and a PUK.
    int state;
    QString label;
    bool filled = true;
    bool hasUserPinCredential = true;
    bool hasExtraCredentials = false;
    bool userPinLocked = false;
    bool userPinToBeChanged = false;
    bool userPinInitialized = true;
    bool soPinCountLow = false;
    bool soPinFinalTry = false;
    bool soPinLocked = false;
    bool hasPuk = true;
    bool pinBlocked = false;
    bool tokenInitialized = true;
};

void expectModel(const TokenInformation& info, const Expected& e)
{
    EXPECT_EQ(info.state, e.state);
    EXPECT_EQ(info.label, e.label);
    EXPECT_EQ(info.filled, e.filled);
    EXPECT_EQ(info.hasUserPinCredential, e.hasUserPinCredential);
    EXPECT_EQ(info.hasExtraCredentials, e.hasExtraCredentials);
    EXPECT_EQ(info.userPinLocked, e.userPinLocked);
    EXPECT_EQ(info.userPinToBeChanged, e.userPinToBeChanged);
    EXPECT_EQ(info.userPinInitialized, e.userPinInitialized);
    EXPECT_EQ(info.soPinCountLow, e.soPinCountLow);
    EXPECT_EQ(info.soPinFinalTry, e.soPinFinalTry);
    EXPECT_EQ(info.soPinLocked, e.soPinLocked);
    EXPECT_EQ(info.hasPuk, e.hasPuk);
    EXPECT_EQ(info.pinBlocked, e.pinBlocked);
    // Checks the method against the expected state rather than the pinBlocked field, so the two
    // are tested independently.
    EXPECT_EQ(info.IsPinBlocked(), e.state == TokenStatePinBlocked);
    EXPECT_EQ(info.tokenInitialized, e.tokenInitialized);
}

} // namespace

TEST_F(TokenInformationTest, CredentialStatesOfTheDemoToken)
{
    const QString demo = QStringLiteral("Demo Token");
    // Returns a deferred action rather than acting at once, so a Case can hold it and run it after
    // reconfigure. The arguments are slot 0, credential id, tries left, max tries, locked and
    // transport.
    const auto pinState = [this](CK_ULONG id, CK_ULONG tries, CK_ULONG max, int locked, int transport) {
        return [=] {
            ASSERT_EQ(control<SetPinState>("simp11_set_pin_state")(0, id, tries, max, locked, transport), 0);
        };
    };
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        Expected expected;
    };
    Expected ready{TokenStateReady, demo};
    Expected userLocked = ready;
    userLocked.userPinLocked = true;
    Expected bothLocked = userLocked;
    bothLocked.soPinLocked = true;
    bothLocked.soPinCountLow = true;
    bothLocked.pinBlocked = true;
    bothLocked.state = TokenStatePinBlocked;
    // One of ten SO tries left sets both soPinFinalTry and soPinCountLow.
    Expected pukFinalTry = ready;
    pukFinalTry.soPinFinalTry = true;
    pukFinalTry.soPinCountLow = true;
    Expected transport = ready;
    transport.userPinToBeChanged = true;
    Expected notInitialisedCredential = ready;
    notInitialisedCredential.userPinInitialized = false;
    // Without credential objects every fact comes from the token flags.
    Expected flagsOnly = userLocked;
    // Built on userLocked. Here the SO state of one try in ten shows up only as the count-low and
    // final-try flags, with no credential behind them.
    flagsOnly.hasUserPinCredential = false;
    flagsOnly.soPinCountLow = true;
    flagsOnly.soPinFinalTry = true;

    const Case cases[] = {
        {"fresh", [] {}, ready},
        {"user PIN locked, PUK free", pinState(CKAID_USER_PIN, 0, 3, 1, 0), userLocked},
        {"user PIN and PUK locked",
         [&] {
             pinState(CKAID_USER_PIN, 0, 3, 1, 0)();
             pinState(CKAID_SO_PIN, 0, 10, 1, 0)();
         },
         bothLocked},
        {"PUK final try", pinState(CKAID_SO_PIN, 1, 10, 0, 0), pukFinalTry},
        {"transport PIN", pinState(CKAID_USER_PIN, 3, 3, 0, 1), transport},
        // The credential object takes precedence over CKF_USER_PIN_INITIALIZED.
        {"credential says not initialised",
         [this] {
             const unsigned char no = 0;
             ASSERT_EQ(control<SetCredentialAttr>("simp11_set_credential_attr")(0, CKAID_USER_PIN,
                                                                                CKA_AUTH_INITIALIZED, &no, 1),
                       0);
         },
         notInitialisedCredential},
        {"no credential objects",
         [&] {
             pinState(CKAID_USER_PIN, 0, 3, 1, 0)();
             pinState(CKAID_SO_PIN, 1, 10, 0, 0)();
             // Failing the object search leaves no credential objects, so only the token flags
             // remain.
             control<Inject>("simp11_inject")("C_FindObjectsInit", CKR_FUNCTION_FAILED, 1000);
         },
         flagsOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before prepare, so each case starts from the same configuration and earlier PIN
        // states do not carry over.
        reconfigure("");
        c.prepare();
        TokenInformation info(&m_manager, &m_javaCard, 0, 0);
        info.Refresh(0);
        expectModel(info, c.expected);
        EXPECT_EQ(info.slotId, 0u);
        EXPECT_EQ(info.userCredential != nullptr, c.expected.hasUserPinCredential);
        // The SO credential is present exactly when the user credential is, in every case.
        EXPECT_EQ(info.soCredential != nullptr, c.expected.hasUserPinCredential);
        EXPECT_EQ(info.vendorCredential, nullptr);
        // With no expiry set, every case reports the largest int value as the days left.
        EXPECT_EQ(info.GetDaysPinStillValid(), 0x7FFFFFFF);
    }
}

TEST_F(TokenInformationTest, BlankAbsentAndUnrecognisedTokens)
{
    Expected blank{TokenStateBlank, QStringLiteral("Blank Token")};
    blank.tokenInitialized = false;
    blank.userPinInitialized = false;
    blank.hasUserPinCredential = false;
    {
        SCOPED_TRACE("blank token");
        TokenInformation info(&m_manager, &m_javaCard, 1, 0);
        // Slot 1 holds an uninitialised token, so both the token and user PIN initialised flags
        // are false and there is no credential.
        info.Refresh(1);
        // The stand-in never reports the locked SO PIN that a blank SoftHSM2 token claims.
        expectModel(info, blank);
        EXPECT_EQ(info.slotId, 1u);
    }
    {
        SCOPED_TRACE("no token in the reader");
        TokenInformation info(&m_manager, &m_javaCard, 2, 0);
        info.Refresh(2);
        Expected absent{TokenStateNoToken, QStringLiteral("Virtual Reader 2")};
        absent.filled = false;
        absent.hasUserPinCredential = false;
        absent.userPinInitialized = false;
        absent.tokenInitialized = false;
        expectModel(info, absent);
        EXPECT_EQ(info.slotId, 2u);
    }
    {
        SCOPED_TRACE("unreadable slot");
        TokenInformation info(&m_manager, &m_javaCard, 7, 0);
        // A failed refresh resets the model to its defaults. That includes slotId, which becomes 0
        // even though the object was built for slot 7.
        info.Refresh(7);
        EXPECT_EQ(info.state, TokenStateCleared);
        EXPECT_EQ(info.label, QStringLiteral("Blank Token"));
        EXPECT_EQ(info.slotId, 0u);
    }
    {
        SCOPED_TRACE("unrecognised token");
        // Marking slot 0 unrecognised makes an initialised token read back as blank, with the
        // default label.
        ASSERT_EQ(control<int (*)(CK_SLOT_ID, int)>("simp11_set_unrecognised")(0, 1), 0);
        TokenInformation info(&m_manager, &m_javaCard, 0, 0);
        info.Refresh(0);
        EXPECT_EQ(info.state, TokenStateBlank);
        EXPECT_EQ(info.label, QStringLiteral("Blank Token"));
        EXPECT_FALSE(info.hasUserPinCredential);
    }
}

TEST_F(TokenInformationTest, ModelRules)
{
    // A token whose label names it a utility token.
    ASSERT_EQ(m_manager.initTokenWithUserPIN(1, soPin(), QStringLiteral("My Utility Key"), userPin()), 0u);
    struct Case
    {
        const char* model;
        bool hasPuk;
        bool modelNotC0;
        bool model04;
    };
    // Each row gives the model string and the hasPuk, modelNotC0 and model04 values it should
    // produce.
    const Case cases[] = {
        {"CAB01Txxxx04xxC0", false, false, true},  // family C
        {"CAB10Uxxxxxxxxc0", false, false, false}, // family C, lower-case c0
        {"CAB21Txxxxxxxxxx", true, true, false},   // 2 is not a family digit
        {"xxT11Uxxxx04xxxx", false, true, true},   // family T
        {"xxT01Uxxxxxxxxxx", true, true, false},   // T needs equal digits
        {"19T00Uxxxx04xxC1", false, true, false},  // "19" is never model 04
        {"33xxxxxxxx04xxxx", true, true, false},   {"Virtual Token", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_EQ(control<SetText>("simp11_set_model")(1, c.model), 0);
        // Locked user PIN, free PUK: blocked only where there is no PUK.
        ASSERT_EQ(control<SetPinState>("simp11_set_pin_state")(1, CKAID_USER_PIN, 0, 3, 1, 0), 0);
        TokenInformation info(&m_manager, &m_javaCard, 1, 0);
        info.Refresh(1);
        EXPECT_EQ(info.hasPuk, c.hasPuk);
        EXPECT_EQ(info.modelNotC0, c.modelNotC0);
        EXPECT_EQ(info.model04, c.model04);
        EXPECT_TRUE(info.userPinLocked);
        EXPECT_FALSE(info.soPinLocked);
        // With the user PIN locked and the PUK free, the token counts as blocked only when it has
        // no PUK.
        EXPECT_EQ(info.pinBlocked, !c.hasPuk);
        EXPECT_EQ(info.state, c.hasPuk ? TokenStateReady : TokenStatePinBlocked);
    }
}

TEST_F(TokenInformationTest, ExtraAndVendorCredentials)
{
    // The configuration adds credentials 3 and 4, a vendor credential, a 300-second timeout and
    // five user tries. clearLog ensures that only this refresh's calls are counted.
    reconfigure("extraCredentials = 3,4\nvendorCredential = 1\ntimeout = 300\nuserTries = 5\n");
    clearLog();
    TokenInformation info(&m_manager, &m_javaCard, 0, 0);
    info.Refresh(0);
    EXPECT_TRUE(info.hasExtraCredentials);
    ASSERT_EQ(info.extraCredentials.size(), 2);
    // userTries = 5 also applies to the extra credentials, not just to the user PIN.
    EXPECT_EQ(info.extraCredentials[0].maxTries, 5u);
    ASSERT_NE(info.vendorCredential, nullptr);
    EXPECT_TRUE(info.vendorCredentialInitialized);
    // Credentials 1, 2, the vendor's, then 3, 4 and the missing 5: 6 to 12 are never asked.
    EXPECT_EQ(calls("C_FindObjectsInit"), 6) << callLog();
    // Every session a credential read opened is closed.
    EXPECT_EQ(calls("C_OpenSession"), calls("C_CloseSession"));

    ASSERT_NE(info.userCredential, nullptr);
    const Credentials& user = *info.userCredential;
    EXPECT_EQ(user.maxTries, 5u);
    EXPECT_EQ(user.triesRemaining, 5u);
    EXPECT_TRUE(user.hasTimeout);
    EXPECT_EQ(user.authTimeout, 300u);
    // The initialized field is an integer flag, and it reads 1 here.
    EXPECT_EQ(user.initialized, 1);
}

TEST_F(TokenInformationTest, CredentialRecordReadsCountersAndLastChange)
{
    ASSERT_EQ(m_manager.setPIN(0, CKU_USER, userPin(), QStringLiteral("24680")), 0u);
    // A wrong current PIN fails with CKR_PIN_INCORRECT and uses one of the three tries, which
    // leaves 2 and raises countLow.
    ASSERT_EQ(m_manager.setPIN(0, CKU_USER, QStringLiteral("000000"), QStringLiteral("1")),
              static_cast<quint32>(CKR_PIN_INCORRECT));

    Credentials user(&m_manager);
    ASSERT_TRUE(user.GetInfo(0, CKAID_USER_PIN));
    EXPECT_EQ(user.maxTries, 3u);
    EXPECT_EQ(user.triesRemaining, 2u);
    EXPECT_EQ(user.countLow, 1);
    EXPECT_EQ(user.finalTry, 0);
    EXPECT_EQ(user.locked, 0);
    // lastChange is a CK_DATE of eight characters, year then month then day. The successful change
    // above makes it today's date as yyyyMMdd.
    const QString changed = QString::fromLatin1(reinterpret_cast<const char*>(&user.lastChange), 8);
    EXPECT_EQ(changed, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    // The copy keeps both the counters and the raw date bytes.
    Credentials copy(user);
    EXPECT_EQ(copy.triesRemaining, 2u);
    EXPECT_EQ(std::memcmp(&copy.lastChange, &user.lastChange, sizeof(CK_DATE)), 0);

    // Not there: nothing is filled.
    Credentials missing(&m_manager);
    EXPECT_FALSE(missing.GetInfo(0, 9));
    EXPECT_EQ(missing.value12, 16u);
    // Slot 2 holds no token, so the lookup fails for an id that exists on slot 0.
    EXPECT_FALSE(missing.GetInfo(2, CKAID_USER_PIN));
}

TEST_F(TokenInformationTest, ASecondRefreshKeepsNothingOfTheFirst)
{
    TokenInformation info(&m_manager, &m_javaCard, 0, 0);
    info.Refresh(0);
    ASSERT_NE(info.userCredential, nullptr);
    // Failing the object search before the second Refresh shows that Refresh clears the credential
    // pointers instead of keeping the earlier ones.
    control<Inject>("simp11_inject")("C_FindObjectsInit", CKR_FUNCTION_FAILED, 1000);
    info.Refresh(0);
    EXPECT_EQ(info.userCredential, nullptr);
    EXPECT_EQ(info.soCredential, nullptr);
    EXPECT_FALSE(info.hasUserPinCredential);
}

TEST_F(TokenInformationTest, StateFromTheRowFlagsUntilRefreshed)
{
    // Before Refresh, state comes only from the flags given to the constructor. 0x401 and 0x400
    // differ only in the low bit and give states 1 and 0.
    EXPECT_EQ(TokenInformation(&m_manager, &m_javaCard, 0, static_cast<int>(0x80000400)).state,
              TokenStateFlagged);
    EXPECT_EQ(TokenInformation(&m_manager, &m_javaCard, 0, 0x401).state, 1);
    EXPECT_EQ(TokenInformation(&m_manager, &m_javaCard, 0, 0x400).state, 0);
    // With flags of -1 the model keeps its given slot but reports the default label and not
    // filled.
    TokenInformation info(&m_manager, &m_javaCard, 4, -1);
    EXPECT_EQ(info.slotId, 4u);
    EXPECT_EQ(info.label, QStringLiteral("Blank Token"));
    EXPECT_FALSE(info.filled);
}

TEST_F(TokenInformationTest, AppletInformationGates)
{
    auto setVersion = jcControl<decltype(&simjc_set_version)>("simjc_set_version");
    // Reader 0's recycle counter is set to 3 and 10, the two bytes a permitted query returns.
    ASSERT_EQ(jcControl<decltype(&simjc_set_recycle)>("simjc_set_recycle")("Virtual Reader 0", 3, 10), 0);
    struct Case
    {
        const char* name;
        std::uint32_t version;
        unsigned kind;
        CK_SLOT_ID slot;
        bool asks;
    };
    // A version below 8, any kind other than 1, or a slot without a reader each give
    // AppletInfoUnavailable without calling the library.
    const Case cases[] = {
        {"version 7", 7, 1, 0, false}, {"kind 3", 8, 3, 0, false},   {"unknown slot", 8, 1, 9, false},
        {"version 8", 8, 1, 0, true},  {"version 9", 9, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVersion(c.version);
        jcControl<decltype(&simjc_clear_log)>("simjc_clear_log")();
        TokenInformation info(&m_manager, &m_javaCard, c.slot, 0);
        unsigned char counter[2] = {};
        JC_ULONG length = sizeof(counter);
        const quint32 rv = info.GetAppletInfo(c.slot, c.kind, counter, &length);
        if (!c.asks) {
            EXPECT_EQ(rv, TokenInformation::AppletInfoUnavailable);
            // An empty call log proves that the gate stopped the query before it reached the
            // library.
            EXPECT_EQ(jcLog(), "");
            continue;
        }
        EXPECT_EQ(rv, 0u);
        EXPECT_EQ(counter[0], 3);
        EXPECT_EQ(counter[1], 10);
        EXPECT_NE(jcLog().find("JC_GetAppletInfo reader=\"Virtual Reader 0\" kind=1"), std::string::npos)
            << jcLog();
    }

    // Without a Java Card manager, the query is refused before any buffer or length is used.
    TokenInformation withoutLibrary(&m_manager, nullptr, 0, 0);
    JC_ULONG length = 0;
    EXPECT_EQ(withoutLibrary.GetAppletInfo(0, 0, nullptr, &length), TokenInformation::AppletInfoUnavailable);
}
