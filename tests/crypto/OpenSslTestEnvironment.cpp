#include "crypto/QOpenSSL.h"

#include <gtest/gtest.h>

namespace {

// Every crypto test process starts OpenSSL the way the program does, before anything else uses it.
class OpenSslEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_EQ(QOpenSSL::initialize(), 0); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new OpenSslEnvironment);

} // namespace
