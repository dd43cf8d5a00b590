#include "common/FreedBlockClearing.h"

// Any C library header says which library this is (glibc defines __GLIBC__ in features.h).
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// Read by every free(): a lone counter, so that outside a window a free costs one load and nothing
// else. No setting of the allocator ever changes with it.
FreedBlockClearing::Windows FreedBlockClearing::windows;

// The sanitizers' allocator stands in for glibc's in their builds, and fills every block it frees by
// the options every program of that build carries (max_free_fill_size): the C library's functions
// are left as they are there.
#if defined(__GLIBC__) && !defined(KEYSTEAD_ADDRESS_SANITIZER) && !defined(KEYSTEAD_NO_FREED_BLOCK_CLEARING)

// glibc's own entry points, which its free(), malloc() and realloc() are aliases of.
extern "C" {
void __libc_free(void* block);
void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {

bool clearingFreedBlocks()
{
    return FreedBlockClearing::windows.open.load(std::memory_order_acquire) > 0;
}

// The whole block as the allocator gave it, which may be more than was asked for.
void overwrite(void* block)
{
    explicit_bzero(block, malloc_usable_size(block));
}

} // namespace

// These stand in front of the C library's functions of the same names for the whole process: a
// program's own definitions come before those of every shared library, Qt's and the C++ library's
// (whose delete calls free) included. A block is overwritten before the allocator sees it, so no
// cache of the allocator's, a thread's small blocks kept for reuse included, keeps it as it was.
// The blocks are the C library's own: an allocator preloaded in its place is not taken up.
extern "C" void free(void* block) noexcept
{
    if (block != nullptr && clearingFreedBlocks()) {
        overwrite(block);
    }
    __libc_free(block);
}

extern "C" void* realloc(void* block, size_t size) noexcept
{
    if (block == nullptr || !clearingFreedBlocks()) {
        return __libc_realloc(block, size);
    }
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // Moved by hand: the C library would free the old place inside itself, as it was. A block
    // that is large enough already stays where it is, whole.
    const size_t usable = malloc_usable_size(block);
    if (size <= usable) {
        return block;
    }
    void* moved = __libc_malloc(size);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, usable);
    free(block);
    return moved;
}

// The C library's own calls its realloc inside itself, past the one above.
extern "C" void* reallocarray(void* block, size_t count, size_t size) noexcept
{
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, total);
}

#endif
