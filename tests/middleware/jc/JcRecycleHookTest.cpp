#include "tests/middleware/jc/JcFixture.h"

namespace {

// Loads the hook stub the way the program loads the PKCS#11 stand-in: by path, RTLD_LOCAL, so its
// symbols are not in the global scope.
class JcRecycleHook : public JcFixture
{
protected:
    void TearDown() override
    {
        if (stub_) {
            dlclose(stub_);
        }
        JcFixture::TearDown();
    }

    void loadStub()
    {
        stub_ = dlopen(JC_BLANK_STUB_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(stub_, nullptr) << dlerror();
        reinterpret_cast<void (*)(void)>(dlsym(stub_, "stub_reset"))();
    }
    int stubCalls() { return reinterpret_cast<int (*)(void)>(dlsym(stub_, "stub_blank_calls"))(); }
    std::string stubLastReader()
    {
        char buf[128];
        reinterpret_cast<void (*)(char*, std::size_t)>(dlsym(stub_, "stub_last_reader"))(buf, sizeof buf);
        return buf;
    }

    void* stub_ = nullptr;
};

bool stubIsLoaded()
{
    void* handle = dlopen(JC_BLANK_STUB_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle) {
        dlclose(handle);
    }
    return handle != nullptr;
}

TEST_F(JcRecycleHook, RecyclingBlanksTheTokenOfTheSameReader)
{
    loadStub();
    ASSERT_EQ(dlsym(RTLD_DEFAULT, "simp11_blank_token"), nullptr) << "the hook is not global";
    control<decltype(&simjc_set_p11_module)>("simjc_set_p11_module")(JC_BLANK_STUB_PATH);

    EXPECT_EQ(terminate("Brondel Reader 1"), JC_OK);
    EXPECT_EQ(stubCalls(), 1);
    EXPECT_EQ(stubLastReader(), "Brondel Reader 1");
    EXPECT_EQ(recycleCounter("Brondel Reader 1"), std::make_pair(1, 10));
    EXPECT_NE(callLog().find(std::string("blank=done via ") + JC_BLANK_STUB_PATH), std::string::npos)
        << callLog();

    // The hook matches slot descriptions, which are UTF-8; the program passes Latin-1.
    EXPECT_EQ(terminate("Lecteur \xE9tage"), JC_OK);
    EXPECT_EQ(stubLastReader(), "Lecteur \xC3\xA9tage");
    EXPECT_EQ(stubCalls(), 2);

    // A card at its limit is not recycled, so its token is not blanked either.
    ASSERT_EQ(control<decltype(&simjc_set_recycle)>("simjc_set_recycle")("Brondel Reader 1", 10, 10), 0);
    EXPECT_EQ(terminate("Brondel Reader 1"), JC_E_RECYCLE_LIMIT);
    EXPECT_EQ(stubCalls(), 2);
}

TEST_F(JcRecycleHook, ModulePathComesFromTheConfigurationFile)
{
    loadStub();
    const std::string config = std::string("[library]\np11Module = ") + JC_BLANK_STUB_PATH + "\n";
    ASSERT_EQ(control<decltype(&simjc_load_config)>("simjc_load_config")(writeFile("p.ini", config).c_str()),
              0);
    EXPECT_EQ(terminate("R"), JC_OK);
    EXPECT_EQ(stubCalls(), 1);
}

// The usual configuration names no path: the stand-in is then found by its file name, which matches
// the soname of the loaded module wherever it was loaded from.
TEST_F(JcRecycleHook, ABareFileNameFindsTheLoadedModule)
{
    loadStub();
    control<decltype(&simjc_set_p11_module)>("simjc_set_p11_module")("libjc_blank_stub.so");
    EXPECT_EQ(terminate("R"), JC_OK);
    EXPECT_EQ(stubCalls(), 1);
}

TEST_F(JcRecycleHook, AModuleLoadedLocallyIsNotFoundWithoutItsPath)
{
    loadStub();
    EXPECT_EQ(terminate("R"), JC_OK);
    EXPECT_EQ(stubCalls(), 0);
    EXPECT_NE(callLog().find("blank=no-hook"), std::string::npos) << callLog();
}

TEST_F(JcRecycleHook, TheModuleIsNeverLoadedForTheHook)
{
    ASSERT_FALSE(stubIsLoaded());
    control<decltype(&simjc_set_p11_module)>("simjc_set_p11_module")(JC_BLANK_STUB_PATH);
    EXPECT_EQ(terminate("R"), JC_OK) << "no module in the process: nothing to blank";
    EXPECT_FALSE(stubIsLoaded());
    EXPECT_NE(callLog().find("blank=no-hook"), std::string::npos) << callLog();
}

TEST_F(JcRecycleHook, AFailingHookFailsTheRecycle)
{
    loadStub();
    control<decltype(&simjc_set_p11_module)>("simjc_set_p11_module")(JC_BLANK_STUB_PATH);
    reinterpret_cast<void (*)(unsigned int)>(dlsym(stub_, "stub_set_result"))(0xE0);

    EXPECT_EQ(terminate("R"), JC_E_RECYCLE_FAILED);
    EXPECT_EQ(stubCalls(), 1);
    EXPECT_EQ(recycleCounter("R"), std::make_pair(1, 10)) << "the card itself was recycled";
    EXPECT_NE(callLog().find("blank=failed(0x000000E0)"), std::string::npos) << callLog();
}

} // namespace
