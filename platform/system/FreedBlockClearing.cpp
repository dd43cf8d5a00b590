#include "platform/system/FreedBlockClearing.h"

// Any C library header says which library it is.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEYSTEAD_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KEYSTEAD_ADDRESS_SANITIZER 1
#endif

namespace Platform {

namespace {

// Neither zero (which turns the setting off) nor a printable character.
[[maybe_unused]] constexpr int FreedByte = 0xa5;

} // namespace

bool FreedBlockClearing::enable()
{
#if defined(KEYSTEAD_ADDRESS_SANITIZER)
    // The sanitizer's mallopt does nothing: what its allocator frees is filled by its options.
    return true;
#elif defined(__GLIBC__)
    return ::mallopt(M_PERTURB, FreedByte) == 1;
#else
    return false;
#endif
}

} // namespace Platform
