#include "platform/registry/Utf16Text.h"

#include "common/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <sys/random.h>

namespace winreg_compat {

std::u16string utf16FromUtf8(std::string_view text)
{
    return utf16::fromUtf8(text, utf16::InvalidUtf8::Latin1);
}

bool utf8FromUtf16(std::u16string_view text, std::string& out)
{
    return utf16::toUtf8(text, out, utf16::LoneSurrogate::Refuse);
}

namespace {

char16_t foldCharacter(char16_t c)
{
    if (c >= u'a' && c <= u'z') {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c >= 0x430 && c <= 0x44F) {
        return static_cast<char16_t>(c - 0x20);
    }
    if (c >= 0x450 && c <= 0x45F) {
        return static_cast<char16_t>(c - 0x50);
    }
    return c;
}

} // namespace

std::u16string foldName(std::u16string_view name)
{
    std::u16string out(name);
    for (char16_t& c : out) {
        c = foldCharacter(c);
    }
    return out;
}

bool foldedLess(std::u16string_view a, std::u16string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t left = foldCharacter(a[i]);
        const char16_t right = foldCharacter(b[i]);
        if (left != right) {
            return left < right;
        }
    }
    return a.size() < b.size();
}

bool foldedEqual(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCharacter(a[i]) != foldCharacter(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// The key of the names' hash, drawn once per process. Whoever writes a hive chooses its names; with
// a hash they could compute, they could choose names that all fall on one slot of a key's value
// index, and each value would then be compared with every one before it.
struct HashKey
{
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

HashKey drawHashKey()
{
    std::uint64_t words[2] = {0, 0};
    auto* bytes = reinterpret_cast<unsigned char*>(words);
    std::size_t filled = 0;
    while (filled < sizeof words) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof words - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled < sizeof words) {
        // No getrandom (a kernel before 3.17): the C++ library's own source.
        std::random_device device;
        for (std::uint64_t& word : words) {
            word = (std::uint64_t(device()) << 32) ^ device();
        }
    }
    return {words[0], words[1]};
}

const HashKey& hashKey()
{
    static const HashKey key = drawHashKey();
    return key;
}

constexpr std::uint64_t rotateLeft(std::uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// SipHash-1-3: one round per word, three at the end.
struct SipState
{
    std::uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = rotateLeft(v1, 13);
        v1 ^= v0;
        v0 = rotateLeft(v0, 32);
        v2 += v3;
        v3 = rotateLeft(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotateLeft(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotateLeft(v1, 17);
        v1 ^= v2;
        v2 = rotateLeft(v2, 32);
    }

    void take(std::uint64_t word)
    {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

} // namespace

std::size_t foldedHash(std::u16string_view name)
{
    // SipHash-1-3 with the process's key over the folded characters, two bytes each (low byte
    // first), four to a word.
    const HashKey& key = hashKey();
    SipState state{key.k0 ^ 0x736f6d6570736575u, key.k1 ^ 0x646f72616e646f6du, key.k0 ^ 0x6c7967656e657261u,
                   key.k1 ^ 0x7465646279746573u};
    std::uint64_t word = 0;
    std::size_t inWord = 0;
    for (const char16_t c : name) {
        word |= std::uint64_t(foldCharacter(c)) << (16 * inWord);
        if (++inWord == 4) {
            state.take(word);
            word = 0;
            inWord = 0;
        }
    }
    // The last word holds what is left and, in its top byte, the length in bytes.
    state.take(word | (std::uint64_t(name.size() * 2) << 56));
    state.v2 ^= 0xffu;
    state.round();
    state.round();
    state.round();
    return static_cast<std::size_t>(state.v0 ^ state.v1 ^ state.v2 ^ state.v3);
}

} // namespace winreg_compat
