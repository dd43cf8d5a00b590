#pragma once

#include "crypto/asn1/composite.h"

namespace asn1_cv {

// CHOICE: the alternatives are the registered members; the chosen one is marked selected.
class choice : public composite
{
public:
    choice();
    choice(const choice& other);
    choice& operator=(const choice& other) = default;

    int GetKind() const override;
    const char* GetTypeName() const override;
    int GetUniversalTag() const override;
    void Accept(visitor& v) const override;
    void Accept(visitor& v) override;

protected:
    primitive& component(primitive& member, int memberTagging);
};

} // namespace asn1_cv
