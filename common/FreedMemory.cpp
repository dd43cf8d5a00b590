#include "common/FreedMemory.h"

// Any C library header says which library this is (glibc defines __GLIBC__ in features.h).
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void FreedMemory::giveBack()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
