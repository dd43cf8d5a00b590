#pragma once

namespace KeysteadTest {

// The sanitizer this program runs under that makes its work many times slower, the address or the
// thread sanitizer (the build's own options unwind every allocation's stack in full and fill every
// freed block); null without one. A bound of CPU or wall time set for the program as it ships
// measures the sanitizer there, not the program: such a bound is left unchecked there, with this
// name in the reason.
constexpr const char* SlowingSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    "the address sanitizer";
#elif defined(__SANITIZE_THREAD__)
    "the thread sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    "the address sanitizer";
#elif __has_feature(thread_sanitizer)
    "the thread sanitizer";
#else
    nullptr;
#endif
#else
    nullptr;
#endif

} // namespace KeysteadTest
