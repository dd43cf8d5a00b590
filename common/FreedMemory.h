#pragma once

#include <cstddef>

// Gives memory the program has freed back to the system. The C library keeps freed memory for the
// program's next allocations, and after a large structure is let go (a listing of tens of thousands
// of certificates, a large server reply) that can leave the process holding hundreds of megabytes
// it no longer uses. With glibc the free pages of every arena go back (malloc_trim); elsewhere
// this does nothing.
//
// The walk holds each arena's lock while it returns that arena's free pages one run at a time, and
// every thread that allocates from that arena meanwhile waits: on a loaded machine that can be
// seconds. So it is done only when the process holds at least WorthGivingBack bytes more in memory
// beyond what is allocated than after the last walk (or at the lowest point seen since): after a
// store emptied or a large reply, not after a listing that took up again what the one before it
// freed.
class FreedMemory
{
public:
    static constexpr size_t WorthGivingBack = 8u << 20;

    static void giveBack();
};
