#pragma once

// Gives memory the program has freed back to the system. The C library keeps freed memory for the
// program's next allocations, and after a large structure is let go (a listing of tens of thousands
// of certificates, a large server reply) that can leave the process holding hundreds of megabytes
// it no longer uses. With glibc the free pages of every arena go back (malloc_trim); elsewhere
// this does nothing. It walks the whole heap: for after large frees, not for every one.
class FreedMemory
{
public:
    static void giveBack();
};
