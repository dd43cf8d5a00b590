#pragma once

#include <cstddef>

// The program's two controls over the memory it has freed, both plain C++: giving it back to the
// system, and overwriting it while secrets pass through libraries that free their copies as they
// are.
//
// Giving back: the program's freed memory goes back to the system. The C library keeps freed memory for the
// program's next allocations, and after a large structure is let go (a listing of tens of thousands
// of certificates emptied, a large server reply) that can leave the process holding hundreds of
// megabytes it no longer uses. With glibc the free pages of every arena go back (malloc_trim);
// elsewhere this does nothing.
//
// The walk holds each arena's lock while it returns that arena's free pages one run at a time, and
// every thread that allocates from that arena meanwhile waits; pages given back that the program
// takes up again are faulted in anew. So the walk runs only once the callers have let go of at
// least WorthGivingBack bytes for good since the last one, by their own count: after a store
// emptied or a large reply, not after a listing that takes up again what the one before it freed.
// The count is all that is looked at on the way: measuring the heap (mallinfo2) would walk every
// arena under its lock too.
class FreedMemory
{
public:
    static constexpr size_t WorthGivingBack = 8u << 20;

    // The caller has let go of about `bytes` that it does not take up again (what it freed less
    // what it allocated in its place). Once what the callers let go since the last walk reaches
    // WorthGivingBack, the free pages go back to the system on the calling thread, which waits for
    // the walk: never call this on the GUI thread. A walk under way on another thread takes what is
    // let go meanwhile into the next one.
    static void letGo(size_t bytes);

    // Gives the free pages back now, whatever was let go: for a start from a known heap.
    static void giveBack();

    // While at least one Clearing lives, every block the program frees or moves (free, realloc,
    // reallocarray, and so C++'s delete and Qt's containers) is overwritten before it goes back to
    // the allocator, on whichever thread frees it. Libraries free copies of secrets without clearing
    // them: Qt's network stack lets the TLS socket's write buffer of a request body (the passwords in
    // it Base64-encoded) and its upload copies go as they were, on the thread of the request's
    // QNetworkAccessManager. A client holds one from before its request until that manager, and with
    // it its thread, has gone.
    //
    // No setting of the allocator changes: the program's own free() and realloc() stand in front of
    // the allocator's, and outside a Clearing they add one atomic load each. A block is
    // overwritten before the allocator sees it, so the small blocks a thread keeps for its own reuse
    // hold nothing either, whenever that thread ends; what glibc frees inside itself (its stdio
    // buffers, name lookups) goes through them too. Only keystead and the tests and benchmarks that
    // the build names carry the two functions (FreedBlockClearing.h); in any other program, and in
    // every build with a sanitizer, a Clearing changes nothing.
    class Clearing
    {
    public:
        Clearing();
        ~Clearing();
        Clearing(const Clearing&) = delete;
        Clearing& operator=(const Clearing&) = delete;
    };

    // Whether a Clearing overwrites the blocks this process frees: the program carries the
    // functions, they are the free() that is called (valgrind's tools put their own in place of
    // every program's), and the allocator after them says how large its blocks are (glibc's,
    // jemalloc, glibc's checking allocator do). Found once, by freeing a block inside a Clearing.
    static bool clearsFreedBlocks();
};
