/*
 * Builds the card that a reader has before any configuration. The info text is fixed, and the card
 * key is 16 bytes taken from two 64-bit FNV-1a hashes of the reader name, each with a different
 * seed.
 */
#include "middleware/jc/JcCard.h"

#include <cstdint>

namespace {

std::uint64_t fnv1a(const std::string& text, std::uint64_t hash)
{
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

JcCard JcCard::defaultFor(const std::string& reader)
{
    JcCard card;
    const std::string info = "Virtual Java Card";
    card.cardInfo.assign(info.begin(), info.end());

    const std::uint64_t halves[2] = {fnv1a(reader, 0xcbf29ce484222325ULL),
                                     fnv1a(reader, 0x84222325cbf29ce4ULL)};
    for (std::uint64_t half : halves) {
        // Each hash contributes eight bytes, most significant first, so the key is the first hash
        // followed by the second.
        for (int shift = 56; shift >= 0; shift -= 8) {
            card.cardKey.push_back(static_cast<unsigned char>(half >> shift));
        }
    }
    return card;
}
