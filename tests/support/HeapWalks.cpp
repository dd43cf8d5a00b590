/*
 * Defines malloc_trim and mallinfo2 in the executable itself. Each definition counts its call in
 * an atomic and forwards it to the next definition that dlsym finds.
 */
#include "tests/support/HeapWalks.h"

#include <atomic>
#include <dlfcn.h>
#include <malloc.h>

namespace {

std::atomic<unsigned long> trimCalls{0};
std::atomic<unsigned long> measureCalls{0};

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The executable's own definitions come before the C library's for every caller in the process.
extern "C" int malloc_trim(size_t pad) __THROW
{
    // The C library's function is looked up once; if it is not found, the call returns 0 and trims
    // nothing.
    static const auto original = next<int (*)(size_t)>("malloc_trim");
    ++trimCalls;
    return original != nullptr ? original(pad) : 0;
}

extern "C" struct mallinfo2 mallinfo2(void) __THROW
{
    static const auto original = next<struct mallinfo2 (*)()>("mallinfo2");
    ++measureCalls;
    // If no C library function is found, the call returns a zero-initialised struct.
    return original != nullptr ? original() : (struct mallinfo2){};
}

namespace KeysteadTest {

unsigned long HeapWalks::trims()
{
    return trimCalls.load();
}

unsigned long HeapWalks::measures()
{
    return measureCalls.load();
}

} // namespace KeysteadTest
