#pragma once

// Counts the C library's calls that walk every arena of the heap under its lock: malloc_trim (the
// free pages given back) and mallinfo2 (the heap measured). A test executable that links this
// takes both calls through its own definitions, which count each call and forward it to the C
// library's; a test reads the counts before and after what it checks. glibc only.
namespace KeysteadTest {

class HeapWalks
{
public:
    static unsigned long trims();
    static unsigned long measures();
};

} // namespace KeysteadTest
