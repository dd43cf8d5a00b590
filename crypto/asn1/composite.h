#pragma once

#include "crypto/asn1/primitive.h"

#include <cstdint>

namespace asn1_cv {

// A value made of member values (SEQUENCE, SET, CHOICE and the SEQUENCE OF / SET OF templates).
// Fixed members are data members of the derived class, registered by address in ASN.1 order.
class composite : public primitive
{
public:
    static constexpr unsigned kMaxComponents = 32;

    const char* GetTypeName() const override;
    void Describe(std::ostream& os) const override;
    virtual void SetNumComponents(unsigned n);
    virtual unsigned GetNumComponents() const;
    primitive& GetComponent(unsigned i) const;

    primitive* items[kMaxComponents];
    std::uint32_t count;

protected:
    composite();
    // Copies the primitive part and count. With remap, each item of the copy points at the member
    // that lies at the same distance from the copy's start as the source's item lies from the
    // source's start; an item not above the source throws remapError. Without, items stay empty.
    composite(const composite& other, bool remap, const char* remapError);
    composite& operator=(const composite& other);

    primitive& Register(primitive& member, int memberTagging, const char* tooManyError,
                        const char* notMemberError);
};

} // namespace asn1_cv
