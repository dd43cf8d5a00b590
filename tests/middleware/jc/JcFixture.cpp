/*
 * Test fixture that opens the JC library by path with RTLD_NOW | RTLD_LOCAL, takes its function
 * table from JC_GetFunctionList, resets the library and makes a private temporary folder for each
 * test. The wrapper methods call table entries by index through entry(). control() resolves the
 * library's simjc_ functions on the same handle. Both read handle_ and table_, so SetUp must
 * finish before either is used. TearDown deletes the folder, resets the library and only then
 * closes the handle.
 */
#include "tests/middleware/jc/JcFixture.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

void JcFixture::SetUp()
{
    handle_ = dlopen(JC_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    auto getFunctionList = reinterpret_cast<JC_GetFunctionList_t>(dlsym(handle_, "JC_GetFunctionList"));
    ASSERT_NE(getFunctionList, nullptr);
    table_ = getFunctionList();
    ASSERT_NE(table_, nullptr);
    // A configuration from the caller's environment would leak into every test.
    unsetenv("SIMJC_CONFIG");
    // The reset re-reads SIMJC_CONFIG when it is set, so the variable is cleared first; otherwise
    // each test would start from the caller's file.
    control<decltype(&simjc_reset)>("simjc_reset")();

    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set and non-empty; otherwise the folder goes under /tmp.
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created name.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/keystead-jc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    tempDir_ = pattern;
}

void JcFixture::TearDown()
{
    if (!tempDir_.empty()) {
        std::string command = "rm -rf '" + tempDir_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    if (handle_) {
        // The reset must come before dlclose, while the handle can still resolve simjc_reset.
        control<decltype(&simjc_reset)>("simjc_reset")();
        dlclose(handle_);
    }
}

JC_RV JcFixture::isAJavaCard(const std::string& reader, int* isJavaCard, int* initialised)
{
    // The entries take a writable char*, so each wrapper hands over the buffer of a local copy and
    // never the caller's const string.
    std::string name = reader;
    return entry<JC_IsAJavaCard_t>(JC_INDEX_IS_A_JAVA_CARD)(name.data(), isJavaCard, initialised);
}

JC_RV JcFixture::getCardInfo(const std::string& reader, unsigned char* buf, JC_ULONG* len)
{
    std::string name = reader;
    return entry<JC_GetCardInfo_t>(JC_INDEX_GET_CARD_INFO)(name.data(), buf, len);
}

JC_RV JcFixture::getCardKey(const std::string& reader, unsigned char* buf, JC_ULONG* len)
{
    std::string name = reader;
    return entry<JC_GetCardKey_t>(JC_INDEX_GET_CARD_KEY)(name.data(), buf, len);
}

JC_RV JcFixture::terminate(const std::string& reader)
{
    std::string name = reader;
    return entry<JC_TerminateCurrentApp_t>(JC_INDEX_TERMINATE_CURRENT_APP)(name.data());
}

JC_RV JcFixture::getAppletInfo(const std::string& reader, unsigned kind, unsigned char* buf, JC_ULONG* len)
{
    std::string name = reader;
    return entry<JC_GetAppletInfo_t>(JC_INDEX_GET_APPLET_INFO)(name.data(), kind, buf, len);
}

std::pair<int, int> JcFixture::recycleCounter(const std::string& reader)
{
    unsigned char counter[2] = {0, 0};
    JC_ULONG len = sizeof counter;
    // The counter reply must be exactly two bytes, used then max. A fresh card recycled once reads
    // {1, 10}. Any failure or other length gives {-1, -1}.
    if (getAppletInfo(reader, JC_APPLET_RECYCLE_COUNTER, counter, &len) != JC_OK || len != 2) {
        return {-1, -1};
    }
    return {counter[0], counter[1]};
}

std::string JcFixture::callLog()
{
    auto read = control<decltype(&simjc_call_log)>("simjc_call_log");
    // The first call, with no buffer, returns the size to allocate; the second call fills that
    // buffer.
    std::vector<char> text(read(nullptr, 0));
    read(text.data(), text.size());
    return std::string(text.data());
}

std::string JcFixture::writeFile(const std::string& name, const std::string& text)
{
    const std::string path = tempDir_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}
