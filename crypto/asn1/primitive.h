#pragma once

#include "crypto/asn1/byte_buffer.h"
#include "crypto/asn1/smart_ref.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace asn1_cv {

class visitor;

// Base of every ASN.1 value: the declared tag, presence and size bounds, and the contents octets.
class primitive
{
public:
    primitive();
    primitive(const primitive& other);
    // Copies the value and the selected/present flags; the target keeps its own declaration
    // (tag, tagging, optionality, bounds). Both sides must be of the same dynamic class.
    primitive& operator=(const primitive& other);
    virtual ~primitive();

    // 0 leaf, 1 CHOICE, 2 SEQUENCE or SET.
    virtual int GetKind() const;
    virtual const char* GetTypeName() const;
    virtual bool IsForcedExplicit() const;
    virtual int GetUniversalTag() const = 0;
    virtual void Accept(visitor& v) const = 0;
    virtual void Accept(visitor& v) = 0;
    virtual void Describe(std::ostream& os) const;
    virtual void PrintValue(std::ostream& os) const;
    virtual std::string GetClassName() const;

    bool HasValue() const { return value.get() != nullptr; }
    // True when the value is set and not a null buffer.
    bool HasContents() const { return value.get() != nullptr && !value.get()->IsNull(); }

    std::int32_t minSize;
    std::int32_t maxSize;
    std::int32_t valueMin;
    std::int32_t valueMax;
    std::int32_t optionality; // 0 required, 1 OPTIONAL, 2 DEFAULT
    std::int32_t tagNumber;   // -1 when the type has no tag of its own
    std::int32_t tagClass;    // 0 universal, 1 application, 2 context-specific, 3 private
    std::int32_t tagging;     // 0 unset, 1 IMPLICIT, 2 EXPLICIT
    bool forceExplicit;
    bool selected;
    bool present;
    smart_ref<byte_buffer> value;
};

} // namespace asn1_cv
