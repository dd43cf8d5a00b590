#pragma once

#include "middleware/jc/JcControl.h"
#include "vendorabi/JavaCardApi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

// Loads libbrondeljc1.so the way the program does (dlopen, RTLD_LOCAL), resolves its table and its
// control functions on the same handle, and puts the library back to its configured state before
// each test. Also gives each test a private temporary folder for configuration files.
class JcFixture : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    template <typename F>
    F control(const char* name)
    {
        void* symbol = dlsym(handle_, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F>(symbol);
    }
    template <typename F>
    F entry(unsigned index) const
    {
        return reinterpret_cast<F>(table_->fn[index]);
    }

    // The table entries, called with a reader name the way the program passes it.
    JC_RV isAJavaCard(const std::string& reader, int* isJavaCard, int* initialised);
    JC_RV getCardInfo(const std::string& reader, unsigned char* buf, JC_ULONG* len);
    JC_RV getCardKey(const std::string& reader, unsigned char* buf, JC_ULONG* len);
    JC_RV terminate(const std::string& reader);
    JC_RV getAppletInfo(const std::string& reader, unsigned kind, unsigned char* buf, JC_ULONG* len);
    // [used, max] through JC_GetAppletInfo, or {-1, -1} on failure.
    std::pair<int, int> recycleCounter(const std::string& reader);

    std::string callLog();
    // Writes a file into the test's temporary folder and returns its path.
    std::string writeFile(const std::string& name, const std::string& text);

    void* handle_ = nullptr;
    JavaCardFunctionTable* table_ = nullptr;
    std::string tempDir_;
};
