// The exported surface of libbrondeljc1.so: the entry point the program resolves and the test
// control functions. Everything else in the library is hidden.

#include "middleware/jc/JcControl.h"
#include "middleware/jc/JcLibrary.h"
#include "vendorabi/JavaCardApi.h"

// The visibility attribute exports these symbols even though the rest of the library is hidden.
#define JC_EXPORT __attribute__((visibility("default")))

extern "C" {

// The first call to any of these functions constructs the singleton, which also applies the file
// named by `SIMJC_CONFIG`.
JC_EXPORT JavaCardFunctionTable* JC_GetFunctionList(void)
{
    return JcLibrary::instance().table();
}

JC_EXPORT void simjc_reset(void)
{
    JcLibrary::instance().reset();
}

JC_EXPORT int simjc_load_config(const char* path)
{
    // A null path returns -1 without touching the library's state.
    return path ? JcLibrary::instance().loadConfig(path) : -1;
}

JC_EXPORT void simjc_set_version(std::uint32_t version)
{
    JcLibrary::instance().setVersion(version);
}

JC_EXPORT int simjc_set_card(const char* reader, int isJavaCard, int initialised)
{
    // Any nonzero `int` counts as true. The library's `bool` result is mapped to 0 on success or
    // -1 on refusal, and the other setters below do the same.
    return JcLibrary::instance().setCard(reader, isJavaCard != 0, initialised != 0) ? 0 : -1;
}

JC_EXPORT int simjc_set_card_info(const char* reader, const unsigned char* bytes, std::size_t len)
{
    return JcLibrary::instance().setCardInfo(reader, bytes, len) ? 0 : -1;
}

JC_EXPORT int simjc_set_card_key(const char* reader, const unsigned char* bytes, std::size_t len)
{
    return JcLibrary::instance().setCardKey(reader, bytes, len) ? 0 : -1;
}

JC_EXPORT int simjc_set_applet_version(const char* reader, const unsigned char version[4])
{
    return JcLibrary::instance().setAppletVersion(reader, version) ? 0 : -1;
}

JC_EXPORT int simjc_set_recycle(const char* reader, unsigned used, unsigned max)
{
    // The library refuses either count above 255.
    return JcLibrary::instance().setRecycle(reader, used, max) ? 0 : -1;
}

JC_EXPORT int simjc_set_secure_messaging(const char* reader, const unsigned char* der, std::size_t len)
{
    // The bytes are copied into the library's retained buffers, so the caller's array need not
    // outlive the call.
    return JcLibrary::instance().setSecureMessaging(reader, der, len) ? 0 : -1;
}

JC_EXPORT int simjc_set_result(const char* function, std::uint32_t rv)
{
    // A null name clears every override and returns 0; an unknown name returns -1.
    return JcLibrary::instance().setResult(function, rv) ? 0 : -1;
}

JC_EXPORT void simjc_set_p11_module(const char* path)
{
    // A null path clears the module path.
    JcLibrary::instance().setP11Module(path);
}

JC_EXPORT std::size_t simjc_call_log(char* buf, std::size_t n)
{
    // Returns the size needed including the NUL whether or not `buf` was filled, so a null `buf`
    // works as a size query.
    return JcLibrary::instance().callLog(buf, n);
}

JC_EXPORT void simjc_clear_log(void)
{
    JcLibrary::instance().clearLog();
}
}
