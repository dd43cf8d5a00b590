#pragma once

#include "crypto/asn1/composite.h"

namespace asn1_cv {

// SEQUENCE with fixed members, or (dynamic) the base of the SEQUENCE OF template whose items it owns.
class sequence : public composite
{
public:
    sequence();
    sequence(const sequence& other);
    sequence& operator=(const sequence& other) = default;

    int GetKind() const override;
    const char* GetTypeName() const override;
    int GetUniversalTag() const override;
    void Accept(visitor& v) const override;
    void Accept(visitor& v) override;
    void Describe(std::ostream& os) const override;

    bool dynamic;

protected:
    primitive& component(primitive& member, int memberTagging);
};

} // namespace asn1_cv
