// Stands in for the PKCS#11 stand-in's blank-token hook: records each call so tests can see that
// recycling reached it, with which reader name, and can make it fail.

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::mutex mutex;
int calls = 0;
std::string lastReader;
unsigned int result = 0;
} // namespace

STUB_EXPORT unsigned int simp11_blank_token(const char* reader)
{
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    lastReader = reader ? reader : "(null)";
    return result;
}

STUB_EXPORT int stub_blank_calls(void)
{
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

STUB_EXPORT void stub_last_reader(char* buf, std::size_t n)
{
    std::lock_guard<std::mutex> lock(mutex);
    std::strncpy(buf, lastReader.c_str(), n - 1);
    buf[n - 1] = '\0';
}

STUB_EXPORT void stub_set_result(unsigned int rv)
{
    std::lock_guard<std::mutex> lock(mutex);
    result = rv;
}

STUB_EXPORT void stub_reset(void)
{
    std::lock_guard<std::mutex> lock(mutex);
    calls = 0;
    lastReader.clear();
    result = 0;
}
