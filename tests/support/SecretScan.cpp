#include "tests/support/SecretScan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

namespace KeysteadTest {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr char Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t BufferSize = std::size_t(1) << 20;
// Larger mappings are reservations (a sanitizer's shadow), not data the program wrote.
constexpr std::uintptr_t LargestSearched = std::uintptr_t(4) << 30;

std::size_t base64Size(std::size_t size)
{
    return (size + 2) / 3 * 4;
}

void base64(const char* in, std::size_t size, char* out)
{
    for (std::size_t i = 0; i < size; i += 3) {
        const unsigned a = static_cast<unsigned char>(in[i]);
        const unsigned b = i + 1 < size ? static_cast<unsigned char>(in[i + 1]) : 0;
        const unsigned c = i + 2 < size ? static_cast<unsigned char>(in[i + 2]) : 0;
        *out++ = Base64Alphabet[a >> 2];
        *out++ = Base64Alphabet[((a & 3) << 4) | (b >> 4)];
        *out++ = i + 1 < size ? Base64Alphabet[((b & 15) << 2) | (c >> 6)] : '=';
        *out++ = i + 2 < size ? Base64Alphabet[c & 63] : '=';
    }
}

struct Mapping
{
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readable = false;
    std::string line;
};

std::vector<Mapping> mappings()
{
    std::vector<Mapping> found;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        Mapping mapping;
        char perms[5] = {};
        unsigned long start = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) {
            continue;
        }
        mapping.start = start;
        mapping.end = end;
        mapping.readable = perms[0] == 'r';
        mapping.line = line;
        found.push_back(mapping);
    }
    return found;
}

// The search's own calls (memcpy of the needles, memmem over what was read) leave pieces of the
// needles in the stack below the caller's frame, where the search would take them for the program's.
// Overwritten before the stack is read.
[[gnu::noinline]] void scrubStackBelow()
{
    char area[128 * 1024];
    explicit_bzero(area, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
}

} // namespace

SecretScan::SecretScan(std::size_t length) : m_length(length)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The text, its two UTF-16 forms, and per Base64 phase the secret between fillers, its two
    // encodings and the characters both share.
    const std::size_t padded = length + 4;
    const std::size_t formsSize = (length + 1) + 4 * length + 3 * (padded + 3 * base64Size(padded));
    m_areaSize = (formsSize + BufferSize + page - 1) / page * page;
    void* area = ::mmap(nullptr, m_areaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
        std::perror("SecretScan: mmap");
        std::abort();
    }
    m_area = static_cast<char*>(area);
    char* next = m_area;

    m_text = next;
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof Alphabet - 2);
    for (std::size_t i = 0; i < length; ++i) {
        m_text[i] = Alphabet[pick(random)];
    }
    m_text[length] = '\0';
    next += length + 1;
    m_needles.push_back({Utf8, m_text, length});

    char* little = next;
    char* big = next + 2 * length;
    for (std::size_t i = 0; i < length; ++i) {
        little[2 * i] = m_text[i];
        little[2 * i + 1] = '\0';
        big[2 * i] = '\0';
        big[2 * i + 1] = m_text[i];
    }
    m_needles.push_back({Utf16LittleEndian, little, 2 * length});
    m_needles.push_back({Utf16BigEndian, big, 2 * length});
    next += 4 * length;

    addBase64Needles(next);

    m_buffer = next;
    m_bufferSize = static_cast<std::size_t>(m_area + m_areaSize - next);
}

void SecretScan::addBase64Needles(char*& next)
{
    const std::size_t padded = m_length + 4;
    for (std::size_t phase = 0; phase < 3; ++phase) {
        // The secret after `phase` bytes of filler, up to the end of its last group. A character
        // that takes a bit of a filler byte differs between the fillers 0x00 and 0xff; those the
        // two encodings share are the secret's own, whatever surrounds it.
        const std::size_t size = (phase + m_length + 2) / 3 * 3;
        char* input = next;
        char* low = input + padded;
        char* high = low + base64Size(padded);
        char* shared = high + base64Size(padded);
        next = shared + base64Size(padded);
        for (const auto& [filler, out] : {std::make_pair('\0', low), std::make_pair('\xff', high)}) {
            std::memset(input, filler, size);
            std::memcpy(input + phase, m_text, m_length);
            base64(input, size, out);
        }
        std::size_t first = 0;
        std::size_t last = base64Size(size);
        while (first < last && low[first] != high[first]) {
            ++first;
        }
        while (last > first && low[last - 1] != high[last - 1]) {
            --last;
        }
        std::memcpy(shared, low + first, last - first);
        m_needles.push_back({Base64OfUtf8, shared, last - first});
        std::memset(input, 0, padded + 2 * base64Size(padded));
    }
}

SecretScan::~SecretScan()
{
    std::memset(m_area, 0, m_areaSize);
    ::munmap(m_area, m_areaSize);
}

bool SecretScan::writeTo(const char* path) const
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, m_text, m_length) == static_cast<ssize_t>(m_length);
    return ::close(fd) == 0 && written;
}

const std::vector<SecretScan::Form>& SecretScan::everyForm()
{
    static const std::vector<Form> forms{Utf8, Utf16LittleEndian, Utf16BigEndian, Base64OfUtf8};
    return forms;
}

std::vector<SecretScan::Finding> SecretScan::find(const std::vector<Form>& forms) const
{
    std::vector<const Needle*> needles;
    std::size_t longest = 0;
    for (const Needle& needle : m_needles) {
        if (std::find(forms.begin(), forms.end(), needle.form) != forms.end()) {
            needles.push_back(&needle);
            longest = std::max(longest, needle.size);
        }
    }
    std::vector<Finding> findings;
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0) {
        std::perror("SecretScan: /proc/self/mem");
        std::abort();
    }
    const auto own = reinterpret_cast<std::uintptr_t>(m_area);
    const std::uintptr_t ownEnd = own + m_areaSize;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (const Mapping& mapping : mappings()) {
        if (!mapping.readable || mapping.end - mapping.start > LargestSearched ||
            mapping.line.find("[vvar]") != std::string::npos ||
            mapping.line.find("[vsyscall]") != std::string::npos) {
            continue;
        }
        std::uintptr_t at = mapping.start;
        while (at < mapping.end) {
            // The skipped mapping may have been merged with a neighbour of the same kind.
            if (at >= own && at < ownEnd) {
                at = ownEnd;
                continue;
            }
            std::uintptr_t stop = mapping.end;
            if (own > at && own < stop) {
                stop = own;
            }
            const std::size_t wanted =
                static_cast<std::size_t>(std::min<std::uintptr_t>(stop - at, m_bufferSize));
            scrubStackBelow();
            const ssize_t got = ::pread(memory, m_buffer, wanted, static_cast<off_t>(at));
            if (got <= 0) {
                // A page that cannot be read (a guard page): on to the next.
                at = (at / page + 1) * page;
                continue;
            }
            const std::size_t size = static_cast<std::size_t>(got);
            // The next read overlaps this one by the longest form less a byte, so that nothing split
            // between two reads is missed; a find that starts in the overlap is left to the next.
            const bool last = at + size >= stop || size < longest;
            const std::size_t advance = last ? size : size - (longest - 1);
            for (const Needle* needle : needles) {
                const char* from = m_buffer;
                const char* end = m_buffer + size;
                while (const void* hit = ::memmem(from, static_cast<std::size_t>(end - from), needle->bytes,
                                                  needle->size)) {
                    const auto* place = static_cast<const char*>(hit);
                    const auto offset = static_cast<std::size_t>(place - m_buffer);
                    if (offset >= advance) {
                        break;
                    }
                    from = place + 1;
                    findings.push_back({needle->form, at + offset, mapping.line});
                }
            }
            at += advance;
        }
    }
    ::close(memory);
    return findings;
}

const char* SecretScan::nameOf(Form form)
{
    switch (form) {
    case Utf8:
        return "UTF-8";
    case Utf16LittleEndian:
        return "UTF-16LE";
    case Utf16BigEndian:
        return "UTF-16BE";
    case Base64OfUtf8:
        return "Base64";
    }
    return "?";
}

std::string SecretScan::describe(const std::vector<Finding>& findings)
{
    std::ostringstream text;
    for (const Finding& finding : findings) {
        text << nameOf(finding.form) << " at 0x" << std::hex << finding.address << std::dec << " in "
             << finding.mapping << "\n";
    }
    return text.str();
}

} // namespace KeysteadTest
