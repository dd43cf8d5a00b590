/*
 * Keeps a fixed table of up to 32 member pointers and a count, used by SEQUENCE, SET and CHOICE.
 * Register appends addresses in call order, so the table order is the ASN.1 order. The remapping
 * copy constructor rebuilds that table for a copy by offsets, and GetComponent reads it back with
 * a bounds check.
 */
#include "crypto/asn1/composite.h"

#include <cstdint>
#include <ostream>
#include <stdexcept>

namespace asn1_cv {

composite::composite() : items{}, count(0) {}

composite::composite(const composite& other, bool remap, const char* remapError)
    : primitive(other), items{}, count(0)
{
    if (!remap)
        return;
    // Example: a source at 0x1000 with an item at 0x1040, copied to 0x2000, gives the copy an item
    // at 0x2040, which is the same member inside the copy.
    const auto sourceStart = reinterpret_cast<std::uintptr_t>(&other);
    const auto ownStart = reinterpret_cast<std::uintptr_t>(this);
    for (std::uint32_t i = 0; i < other.count && i < kMaxComponents; ++i) {
        const auto item = reinterpret_cast<std::uintptr_t>(other.items[i]);
        if (item <= sourceStart)
            throw std::runtime_error(remapError);
        items[i] = reinterpret_cast<primitive*>(ownStart + (item - sourceStart));
    }
    count = other.count;
}

composite& composite::operator=(const composite& other)
{
    primitive::operator=(other);
    return *this;
}

const char* composite::GetTypeName() const
{
    return "<composite>";
}

void composite::Describe(std::ostream& os) const
{
    os << "(" << count << ")";
    primitive::Describe(os);
}

void composite::SetNumComponents(unsigned) {}

unsigned composite::GetNumComponents() const
{
    return count;
}

primitive& composite::GetComponent(unsigned i) const
{
    if (i >= count)
        throw std::runtime_error("composite::GetComponent() const : Index out of bounds");
    return *items[i];
}

primitive& composite::Register(primitive& member, int memberTagging, const char* tooManyError,
                               const char* notMemberError)
{
    if (count >= kMaxComponents)
        throw std::runtime_error(tooManyError);
    // Only a member whose address is above the composite is accepted, so the composite itself and
    // any object placed before it are rejected.
    if (reinterpret_cast<std::uintptr_t>(&member) <= reinterpret_cast<std::uintptr_t>(this))
        throw std::runtime_error(notMemberError);
    items[count++] = &member;
    if (member.tagging == 0)
        member.tagging = memberTagging;
    return member;
}

} // namespace asn1_cv
