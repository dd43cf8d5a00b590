// A Java Card library for the binding's own tests. Its table is laid out by byte offset, not through
// the shared header, so a wrong slot in the program's binding shows up as a call to the wrong entry.
// Every call is written to a log the test reads back; the secure-messaging answer is whatever the
// test hands in, so the program's bounds checks can be driven with data that lies about its size.

#include <cstdint>
#include <cstring>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

typedef std::uint32_t Rv;
typedef std::uint32_t Len;

alignas(8) unsigned char g_table[176];
std::string g_log;
const unsigned char* g_smAddress = nullptr;
Len g_smLength = 0;
Rv g_smRv = 0;

void note(const std::string& line)
{
    g_log += line + "\n";
}

Rv isAJavaCard(char* reader, int* isJavaCard, int* initialised)
{
    note(std::string("IsAJavaCard ") + reader);
    *isJavaCard = 1;
    *initialised = 0;
    return 0;
}

Rv getCardInfo(char* reader, unsigned char*, Len* len)
{
    note(std::string("GetCardInfo ") + reader + " len=" + std::to_string(*len));
    return 0;
}

Rv getCardKey(char* reader, unsigned char*, Len* len)
{
    note(std::string("GetCardKey ") + reader + " len=" + std::to_string(*len));
    return 0;
}

Rv terminateCurrentApp(char* reader)
{
    note(std::string("TerminateCurrentApp ") + reader);
    return 0;
}

Rv getAppletInfo(char* reader, unsigned kind, unsigned char* buf, Len* len)
{
    note(std::string("GetAppletInfo ") + reader + " kind=" + std::to_string(kind) +
         " len=" + std::to_string(*len));
    if (kind == 2 && buf) {
        std::memcpy(buf, &g_smAddress, sizeof g_smAddress);
        *len = g_smLength;
        return g_smRv;
    }
    return 0;
}

Rv unusedEntry(char*)
{
    note("unused entry");
    return 0x80002004;
}

template <typename F>
void place(unsigned offset, F function)
{
    void* pointer = reinterpret_cast<void*>(function);
    std::memcpy(g_table + offset, &pointer, sizeof pointer);
}

} // namespace

FAKE_EXPORT void* JC_GetFunctionList(void)
{
    for (unsigned offset = 8; offset < sizeof g_table; offset += 8) {
        place(offset, unusedEntry);
    }
    place(8, isAJavaCard);
    place(16, getCardInfo);
    place(72, getCardKey);
    place(128, terminateCurrentApp);
    place(168, getAppletInfo);
    static bool versioned = false;
    if (!versioned) {
        const std::uint32_t version = 8;
        std::memcpy(g_table, &version, sizeof version);
        versioned = true;
    }
    return g_table;
}

FAKE_EXPORT void fakejc_set_version(std::uint32_t version)
{
    std::memcpy(g_table, &version, sizeof version);
}

FAKE_EXPORT void fakejc_set_secure_messaging(const unsigned char* address, std::uint32_t length,
                                             std::uint32_t rv)
{
    g_smAddress = address;
    g_smLength = length;
    g_smRv = rv;
}

FAKE_EXPORT const char* fakejc_log(void)
{
    return g_log.c_str();
}

FAKE_EXPORT void fakejc_clear_log(void)
{
    g_log.clear();
}
