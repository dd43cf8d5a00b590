#include "bench/ui/ModuleHeapMeter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

// glibc's own allocator under the names it keeps for programs that define malloc themselves.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

constexpr int MaxRanges = 16;
// Deep enough for SoftHSM2 calling OpenSSL calling the C++ runtime, under the worker's frames.
constexpr int MaxFrames = 64;
// The table of the modules' live blocks: 2^19 places of 16 bytes (8 MiB, mapped once), kept at
// most half full. The 1,201 certificates of the event benchmark's tokens take about 90,000.
constexpr std::size_t TableBits = 19;
constexpr std::size_t TableSize = std::size_t(1) << TableBits;
constexpr std::size_t TableMask = TableSize - 1;
constexpr std::size_t TableLimit = TableSize / 2;

constexpr int NoLibrary = -1;

struct CodeRange
{
    std::uintptr_t begin;
    std::uintptr_t end;
    int library;
};

struct Entry
{
    std::uintptr_t block;
    std::uint64_t size : 56;
    std::uint64_t library : 8;
};

// All plain data, so that nothing here allocates or runs before main(): malloc is called long
// before any constructor of this file would have run.
std::atomic<bool> g_classing{false};
CodeRange g_ranges[MaxRanges];
int g_rangeCount = 0;
Entry* g_table = nullptr;
std::size_t g_entries = 0;
std::size_t g_bytes = 0;
std::size_t g_libraryBytes[ModuleHeapMeter::MaxLibraries] = {};
bool g_full = false;
std::mutex g_tableLock;
// Set while this thread classes a block: the stack walk may allocate (its first use loads the
// unwinder), and those blocks are not classed.
thread_local bool t_classing = false;

std::size_t placeOf(std::uintptr_t block)
{
    return static_cast<std::size_t>((block >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - TableBits);
}

int libraryOf(std::uintptr_t address)
{
    for (int index = 0; index < g_rangeCount; ++index) {
        if (address >= g_ranges[index].begin && address < g_ranges[index].end) {
            return g_ranges[index].library;
        }
    }
    return NoLibrary;
}

// The library nearest to the allocation on the calling stack, or NoLibrary.
int allocatingLibrary()
{
    void* frames[MaxFrames];
    const int count = backtrace(frames, MaxFrames);
    // A return address points after its call; one byte back lies inside it.
    for (int index = 1; index < count; ++index) {
        const int library = libraryOf(reinterpret_cast<std::uintptr_t>(frames[index]) - 1);
        if (library != NoLibrary) {
            return library;
        }
    }
    return NoLibrary;
}

void remember(void* block, int library)
{
    const std::lock_guard<std::mutex> lock(g_tableLock);
    if (g_entries >= TableLimit) {
        g_full = true;
        return;
    }
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(block);
    std::size_t place = placeOf(key);
    while (g_table[place].block != 0) {
        place = (place + 1) & TableMask;
    }
    const std::size_t size = malloc_usable_size(block);
    g_table[place] = Entry{key, size, static_cast<std::uint64_t>(library)};
    ++g_entries;
    g_bytes += size;
    g_libraryBytes[library] += size;
}

// Linear probing with backward-shift deletion: the entries after the freed place that probed past
// it move back, so a lookup never meets a hole before its entry.
void forget(void* block)
{
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(block);
    const std::lock_guard<std::mutex> lock(g_tableLock);
    if (g_entries == 0) {
        return;
    }
    std::size_t hole = placeOf(key);
    while (g_table[hole].block != key) {
        if (g_table[hole].block == 0) {
            return;
        }
        hole = (hole + 1) & TableMask;
    }
    g_bytes -= g_table[hole].size;
    g_libraryBytes[g_table[hole].library] -= g_table[hole].size;
    --g_entries;
    for (std::size_t next = (hole + 1) & TableMask; g_table[next].block != 0; next = (next + 1) & TableMask) {
        const std::size_t home = placeOf(g_table[next].block);
        // Whether `home` lies cyclically in (hole, next]: then the entry cannot move to the hole.
        const bool staysPut = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!staysPut) {
            g_table[hole] = g_table[next];
            hole = next;
        }
    }
    g_table[hole] = Entry{0, 0, 0};
}

void* classed(void* block)
{
    if (block == nullptr || !g_classing.load(std::memory_order_acquire) || t_classing) {
        return block;
    }
    t_classing = true;
    const int library = allocatingLibrary();
    if (library != NoLibrary) {
        remember(block, library);
    }
    t_classing = false;
    return block;
}

void released(void* block)
{
    if (block != nullptr && g_classing.load(std::memory_order_acquire)) {
        forget(block);
    }
}

bool isAlignment(std::size_t alignment)
{
    return alignment >= sizeof(void*) && (alignment & (alignment - 1)) == 0;
}

struct Library
{
    std::uintptr_t base;
    int index;
};

// The executable segments of the loaded object whose load address is the library's.
int noteCode(dl_phdr_info* info, size_t, void* data)
{
    const Library& library = *static_cast<Library*>(data);
    if (info->dlpi_addr != library.base) {
        return 0;
    }
    for (int index = 0; index < info->dlpi_phnum && g_rangeCount < MaxRanges; ++index) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[index];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0) {
            const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
            g_ranges[g_rangeCount++] = CodeRange{begin, begin + segment.p_memsz, library.index};
        }
    }
    return 1;
}

} // namespace

bool ModuleHeapMeter::start(const std::vector<std::string>& libraries, std::string& error)
{
    if (libraries.size() > MaxLibraries) {
        error = "too many libraries to tell apart";
        return false;
    }
    for (std::size_t index = 0; index < libraries.size(); ++index) {
        const std::string& path = libraries[index];
        // Never closed: the modules' code must stay where its ranges were noted.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        link_map* map = nullptr;
        if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) {
            error = "cannot load " + path;
            return false;
        }
        Library library{map->l_addr, static_cast<int>(index)};
        dl_iterate_phdr(noteCode, &library);
    }
    void* table =
        mmap(nullptr, TableSize * sizeof(Entry), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (table == MAP_FAILED) {
        error = "cannot map the table of the modules' blocks";
        return false;
    }
    g_table = static_cast<Entry*>(table);
    // The first stack walk loads the unwinder; done here, not inside some allocation.
    void* frames[4];
    backtrace(frames, 4);
    g_classing.store(true, std::memory_order_release);
    return true;
}

bool ModuleHeapMeter::started()
{
    return g_classing.load(std::memory_order_acquire);
}

ModuleHeapMeter::Reading ModuleHeapMeter::read()
{
    Reading reading;
    reading.total = liveHeapBytes();
    const std::lock_guard<std::mutex> lock(g_tableLock);
    reading.modules = g_bytes;
    std::copy(std::begin(g_libraryBytes), std::end(g_libraryBytes), reading.byLibrary.begin());
    reading.blocks = g_entries;
    reading.complete = !g_full;
    return reading;
}

std::size_t ModuleHeapMeter::liveHeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

extern "C" {

void* malloc(size_t size)
{
    return classed(__libc_malloc(size));
}

void* calloc(size_t count, size_t size)
{
    return classed(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size)
{
    // Forgotten before glibc may hand its place to another thread; the new block is classed afresh
    // by the stack that asked for it. (A failed realloc leaves the old block unclassed: rare
    // enough not to matter here.)
    released(block);
    return classed(__libc_realloc(block, size));
}

void* memalign(size_t alignment, size_t size)
{
    return classed(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return classed(__libc_memalign(alignment, size));
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    if (!isAlignment(alignment)) {
        return EINVAL;
    }
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = classed(block);
    return 0;
}

void free(void* block)
{
    released(block);
    __libc_free(block);
}

} // extern "C"
