#pragma once

namespace KeysteadTest {

// Whether this test program carries the program's own free() and realloc(), which overwrite the
// blocks freed while a request is under way (keystead_clear_freed_blocks). A build with a sanitizer
// in its flags leaves them out (the sanitizer's allocator stands in for the C library's), as does a
// build that weighs what they cost; there a freed block keeps a secret's bytes until it is reused,
// and a search for the secret's copies cannot tell the program's faults from the build's choice.
constexpr bool CarriesTheClearing =
#if defined(KEYSTEAD_CLEARS_FREED_BLOCKS)
    true;
#else
    false;
#endif
constexpr const char* NoClearingHere = "this build leaves the program's own free() and realloc() out";

} // namespace KeysteadTest
