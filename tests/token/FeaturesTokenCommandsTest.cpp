// The main window's token and object commands on the worker, against the module stand-in.
#include "tests/token/WorkerFixture.h"

using namespace KeysteadTest;

namespace {

class FeaturesTokenCommandsTest : public WorkerFixture
{
protected:
    bool tokenInitialised(CK_SLOT_ID slot)
    {
        CK_TOKEN_INFO info{};
        return manager().getTokenInfo(slot, &info) == 0 && (info.flags & CKF_TOKEN_INITIALIZED);
    }
};

TEST_F(FeaturesTokenCommandsTest, RecycleBlanksTheTokenAndAsksForItsInitialisation)
{
    ASSERT_TRUE(tokenInitialised(0));
    worker()->setSlotID(0);
    const QList<Emission> answer = request("recycleToken");
    ASSERT_EQ(names(answer), (QStringList{"updateMainStatus", "signal_initializeToken", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments.value(0).toString(), "The token was recycled successfully.");
    EXPECT_FALSE(tokenInitialised(0));
}

TEST_F(FeaturesTokenCommandsTest, RecycleFailuresLeaveTheTokenAlone)
{
    using SetResult = int (*)(const char*, std::uint32_t);
    auto setResult = reinterpret_cast<SetResult>(javaCardControl("simjc_set_result"));
    ASSERT_NE(setResult, nullptr);
    ASSERT_EQ(setResult("JC_TerminateCurrentApp", 0x80002005), 0);
    worker()->setSlotID(0);
    const QList<Emission> answer = request("recycleToken");
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments, (QVariantList{"The token was not recycled (0x%1).", 0x80002005u}));
    EXPECT_TRUE(tokenInitialised(0));
}

TEST_F(FeaturesTokenCommandsTest, RecycleNeedsALibraryAboveVersionFive)
{
    auto setVersion = reinterpret_cast<void (*)(std::uint32_t)>(javaCardControl("simjc_set_version"));
    ASSERT_NE(setVersion, nullptr);
    setVersion(5);
    worker()->setSlotID(0);
    const QList<Emission> answer = request("recycleToken");
    ASSERT_EQ(names(answer), (QStringList{"messageDialogQuint32", "closeWaitDialog"}));
    EXPECT_EQ(answer[0].arguments,
              (QVariantList{"The token was not recycled because the javacard version is minor than 6 (0x%1).",
                            0x800010FFu}));
    EXPECT_TRUE(tokenInitialised(0));
}

TEST_F(FeaturesTokenCommandsTest, RecycleOfASlotThatIsNotThereOnlyEnds)
{
    worker()->setSlotID(99);
    EXPECT_EQ(names(request("recycleToken")), QStringList{"closeWaitDialog"});
}

} // namespace
