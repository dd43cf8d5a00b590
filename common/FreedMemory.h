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

    // While at least one Clearing lives, the allocator overwrites every block the process frees.
    // Libraries free copies of secrets without clearing them: Qt's network stack lets the TLS
    // socket's write buffer of a request body (the passwords in it Base64-encoded) and its upload
    // copies go as they were, on the thread of the request's QNetworkAccessManager. A client holds
    // one from before its request until that manager, and with it its thread, has gone.
    //
    // The setting is the whole process's (glibc: M_PERTURB, which also fills every new block before
    // its use: a memset of each block's size on allocation and on release, paid by every thread),
    // so it is on only while a Clearing lives: the first turns it on, the last off again; any
    // thread. Blocks that a thread keeps in its own small cache (up to 1,032 bytes, seven of a
    // size) are overwritten only when they leave it or the thread ends, as the manager's thread
    // does. Where the allocator offers no such setting a Clearing does nothing; the sanitizers'
    // allocator stands in for glibc's in their builds and fills freed blocks
    // by the options every program of that build carries (max_free_fill_size).
    class Clearing
    {
    public:
        Clearing();
        ~Clearing();
        Clearing(const Clearing&) = delete;
        Clearing& operator=(const Clearing&) = delete;

        // True while one lives.
        static bool active();
    };

    // Overwrites the small freed blocks that the calling thread keeps for its own reuse, which a
    // Clearing does not reach while the thread lives: each is taken, overwritten and freed again.
    // For a thread that lives on after secrets passed through it (the GUI thread after a request).
    static void clearThreadCache();
};
