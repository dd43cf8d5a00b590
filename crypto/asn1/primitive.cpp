/*
 * Implements the base of every ASN.1 value: construction with an untagged, required and unset
 * declaration, copying, the tag-and-flags description used in traces, and a readable class name.
 * The copy constructor duplicates every field. Assignment copies only the value and the selected
 * and present flags, and it rejects a source of another dynamic class, so a member keeps the tag
 * and bounds its container gave it.
 */
#include "crypto/asn1/primitive.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <typeinfo>

namespace asn1_cv {

primitive::primitive()
    : minSize(0), maxSize(0), valueMin(0), valueMax(0), optionality(0), tagNumber(-1), tagClass(0),
      tagging(0), forceExplicit(false), selected(false), present(false)
{
}

primitive::primitive(const primitive& other)
    : minSize(other.minSize), maxSize(other.maxSize), valueMin(other.valueMin), valueMax(other.valueMax),
      optionality(other.optionality), tagNumber(other.tagNumber), tagClass(other.tagClass),
      tagging(other.tagging), forceExplicit(other.forceExplicit), selected(other.selected),
      present(other.present), value(other.value)
{
}

primitive& primitive::operator=(const primitive& other)
{
    if (this == &other)
        return *this;
    if (typeid(*this) != typeid(other))
        throw std::runtime_error("asn1_cv::primitive::operator=() : component types must match");
    selected = other.selected;
    present = other.present;
    value = other.value;
    return *this;
}

primitive::~primitive() = default;

int primitive::GetKind() const
{
    return 0;
}

const char* primitive::GetTypeName() const
{
    return "<primitive>";
}

bool primitive::IsForcedExplicit() const
{
    return forceExplicit;
}

void primitive::Describe(std::ostream& os) const
{
    // A tag number of -1 means the type has no tag of its own, so nothing is printed in brackets.
    // For example, tag 3 with OPTIONAL and EXPLICIT prints " [3] OPTIONAL EXPLICIT", while DEFAULT
    // adds no word.
    if (tagNumber >= 0)
        os << " [" << tagNumber << "]";
    if (optionality == 1)
        os << " OPTIONAL";
    if (tagging == 1)
        os << " IMPLICIT";
    else if (tagging == 2)
        os << " EXPLICIT";
}

void primitive::PrintValue(std::ostream&) const {}

std::string primitive::GetClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    // Falls back to the mangled name when demangling fails.
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

} // namespace asn1_cv
