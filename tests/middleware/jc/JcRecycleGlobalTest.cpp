#include "tests/middleware/jc/JcFixture.h"

// This binary links the hook stub, so the hook is in the global scope, as when the PKCS#11 stand-in
// is loaded with RTLD_GLOBAL or linked in: recycling finds it without any configured path.
extern "C" int stub_blank_calls(void);
extern "C" void stub_reset(void);

namespace {

using JcRecycleGlobal = JcFixture;

TEST_F(JcRecycleGlobal, HookInTheGlobalScopeIsFound)
{
    stub_reset();
    EXPECT_EQ(terminate("Brondel Reader 0"), JC_OK);
    EXPECT_EQ(stub_blank_calls(), 1);
    EXPECT_NE(callLog().find("blank=done via global scope"), std::string::npos) << callLog();
}

} // namespace
