#pragma once

namespace Platform {

// Has the allocator overwrite every block as the process frees it. Libraries free copies of secrets
// without clearing them: Qt's network stack lets the TLS socket's buffer of a request body (the
// passwords in it Base64-encoded) go as it was, on its HTTP thread. Plain C++.
class FreedBlockClearing
{
public:
    // From this call on, every block the allocator takes back is overwritten (glibc: M_PERTURB,
    // which also fills every new block before its use: a memset of each block's size on allocation
    // and on release). Blocks that a thread keeps in its own small cache (up to 1,032 bytes, seven
    // of a size) are overwritten only when they leave it or the thread ends. Called once at the
    // program's start. False where the allocator offers no such setting. The sanitizers' allocator
    // stands in for glibc's there and fills freed blocks by the options every program of that build
    // carries (max_free_fill_size).
    static bool enable();
};

} // namespace Platform
