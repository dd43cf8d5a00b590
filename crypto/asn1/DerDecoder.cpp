/*
 * Fills a tree of ASN.1 values from a DER encoding by visiting each value and matching it against
 * the der_buffer held in input. operator() resets the state and starts at the root. Primitives go
 * through PrimitiveMatch; SEQUENCE and SET go through ConstructedMatch, which splits the contents
 * into elements and hands one element at a time to each member. A CHOICE tries each alternative
 * against the same input until one matches. The shared flag ok holds the latest outcome, and a
 * composite either restores it for a member that may be absent or stops; element counts out of
 * range throw instead.
 */
#include "crypto/asn1/DerDecoder.h"

#include "crypto/asn1/Der.h"
#include "crypto/asn1/any.h"
#include "crypto/asn1/bit_string.h"
#include "crypto/asn1/bmpstring.h"
#include "crypto/asn1/boolean.h"
#include "crypto/asn1/choice.h"
#include "crypto/asn1/generalizedtime.h"
#include "crypto/asn1/ia5string.h"
#include "crypto/asn1/integer.h"
#include "crypto/asn1/object_identifier.h"
#include "crypto/asn1/octet_string.h"
#include "crypto/asn1/printablestring.h"
#include "crypto/asn1/sequence.h"
#include "crypto/asn1/set.h"
#include "crypto/asn1/t61string.h"
#include "crypto/asn1/universalstring.h"
#include "crypto/asn1/utctime.h"
#include "crypto/asn1/utf8string.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

namespace asn1_cv {

namespace {

// True for the two optionality values under which a member may be missing. Any other value makes a
// mismatch end the enclosing composite's walk.
bool MayBeAbsent(const primitive& v)
{
    return v.optionality == 1 || v.optionality == 2;
}

// Three spaces per nesting level; a negative depth gives no indent instead of a huge size_t
// length.
std::string Indent(int depth)
{
    return std::string(depth > 0 ? static_cast<std::size_t>(depth) * 3 : 0, ' ');
}

} // namespace

DerDecoder::DerDecoder() : ok(false), trace(false), depth(0) {}

// Each call starts fresh: depth, ok and input are reset, so nothing from an earlier decode carries
// in. The result is ok as the root's visit leaves it.
bool DerDecoder::operator()(const byte_buffer& encoding, primitive& value, bool withTrace)
{
    trace = withTrace;
    depth = 0;
    ok = true;
    input = der_buffer(encoding);
    value.Accept(*this);
    return ok;
}

// Compares only identifier octets, not lengths. In mode 2 the outer octet is checked first and
// input is narrowed to the outer contents, so the inner octet is checked there and callers read
// the inner TLV. Any mode other than 1 or 2 fails.
bool DerDecoder::HeaderCheck(const primitive& v)
{
    unsigned char expected = 0;
    switch (GetTaggingMode(v)) {
    case 1:
        expected = WriteHeaderOctet(v);
        break;
    case 2: {
        unsigned char outer = 0;
        WriteExplicitHeaderOctets(v, outer, expected);
        // Checking the length first keeps FirstByte off an empty buffer.
        if (input.length() == 0 || input.FirstByte() != outer)
            return false;
        input = input.GetContents();
        break;
    }
    default:
        return false;
    }
    return input.length() != 0 && input.FirstByte() == expected;
}

// On a header match the value takes the TLV's contents octets. On a mismatch the value is left as
// it was and ok is cleared for the caller to handle.
void DerDecoder::PrimitiveMatch(primitive& v)
{
    if (!HeaderCheck(v)) {
        ok = false;
        TraceLine(v, " (-)", false);
        return;
    }
    v.value = input.GetContents();
    TraceLine(v, "", true);
}

// Each member takes the next unconsumed element. A member that fails but may be absent leaves that
// element for the next member. Example: three members, the middle one absent-able, and two
// elements: member 0 takes element 0, member 1 fails on element 1, and member 2 takes element 1.
void DerDecoder::ConstructedMatch(composite& v)
{
    if (!HeaderCheck(v)) {
        ok = false;
        TraceLine(v, " (-)", false);
        return;
    }
    v.value = input.GetContents();
    // A separate copy, because input is reassigned to each element below.
    const der_buffer contents = input.GetContentsCopy();
    const unsigned n = contents.CountElements();
    // Set before the bounds checks, so the count is recorded even when they throw.
    v.SetNumComponents(n);
    const std::int64_t minimum = v.minSize <= 0 ? 0 : v.minSize;
    // Bounds violations throw instead of clearing ok, so even a CHOICE trying alternatives sees an
    // exception. A negative minSize counts as 0.
    if (std::int64_t{n} < minimum)
        throw std::runtime_error(
            "DerDecoder::ConstructedMatch() : Number of items in sequence or set < minimum size");
    if (std::int64_t{n} > std::int64_t{v.maxSize})
        throw std::runtime_error(
            "DerDecoder::ConstructedMatch() : Number of items in sequence or set > maximum size");

    TraceLine(v, "", false);
    ++depth;
    int element = 0;
    // The walk stops at the first failure that is not excused.
    for (unsigned i = 0; i < v.count && ok; ++i) {
        primitive& item = *v.items[i];
        input = contents.GetElement(element);
        item.Accept(*this);
        if (ok) {
            // Only optionality 1 marks a matched member present.
            if (item.optionality == 1)
                item.present = true;
            ++element;
            continue;
        }
        item.present = false;
        // An absent OPTIONAL or DEFAULT member: the same element goes to the next member.
        if (MayBeAbsent(item))
            ok = true;
    }
    --depth;
    TraceClose(ok);
}

// Mode 1 checks and strips the CHOICE's own identifier octet before the alternatives see the
// contents, and mode 0 passes input straight through. The first alternative that matches wins: its
// value is copied into the choice, it is the only one left selected, and later alternatives are
// not tried.
void DerDecoder::Visit(choice& v)
{
    const int mode = GetTaggingMode(v);
    if (mode == 1) {
        if (input.length() == 0 || input.FirstByte() != WriteHeaderOctet(v)) {
            ok = false;
            TraceLine(v, " (-)", false);
            return;
        }
        input = input.GetContents();
    } else if (mode != 0) {
        ok = false;
        return;
    }

    TraceLine(v, "", false);
    ++depth;
    const der_buffer start = input;
    bool matched = false;
    for (unsigned i = 0; i < v.count && !matched; ++i) {
        primitive& alternative = *v.items[i];
        // Reset so an earlier alternative's failure does not carry into this attempt.
        ok = true;
        input = start;
        alternative.Accept(*this);
        alternative.selected = false;
        alternative.present = false;
        if (!ok)
            continue;
        v.value = alternative.value;
        alternative.selected = true;
        for (unsigned j = i + 1; j < v.count; ++j)
            v.items[j]->selected = false;
        matched = true;
    }
    --depth;
    // ok reports whether any alternative matched, not how the last attempt went.
    ok = matched;
    TraceClose(ok);
}

// Mode 2 checks only the outer identifier octet, and mode 1 accepts whatever TLV is at input.
void DerDecoder::Visit(any& v)
{
    const int mode = GetTaggingMode(v);
    if (mode == 2) {
        unsigned char outer = 0;
        unsigned char inner = 0;
        WriteExplicitHeaderOctets(v, outer, inner);
        ok = input.length() != 0 && input.FirstByte() == outer;
    } else {
        ok = mode == 1;
    }
    // The whole TLV, explicit outer tag included, so the encoder writes it back unchanged.
    if (ok)
        v.value = input;
    TraceLine(v, ok ? " (+) " : " (-) ", ok);
}

void DerDecoder::Visit(sequence& v)
{
    ConstructedMatch(v);
}

void DerDecoder::Visit(set& v)
{
    ConstructedMatch(v);
}

void DerDecoder::Visit(bit_string& v)
{
    PrimitiveMatch(v);
    // After a match, the contents are unpacked into the value's bitCount flags; with no contents,
    // an empty buffer is unpacked.
    if (ok && v.flags && v.bitCount > 0) {
        const byte_buffer* contents = v.value.get();
        (contents != nullptr ? *contents : empty_buffer).UnpackBits(v.bitCount, v.flags.get());
    }
}

void DerDecoder::Visit(boolean& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(integer& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(octet_string& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(object_identifier& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(utf8string& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(printablestring& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(t61string& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(ia5string& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(utctime& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(generalizedtime& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(universalstring& v)
{
    PrimitiveMatch(v);
}
void DerDecoder::Visit(bmpstring& v)
{
    PrimitiveMatch(v);
}

// A failure passes withValue false, so a mismatched value's contents are never printed.
void DerDecoder::TraceLine(const primitive& v, const char* status, bool withValue)
{
    if (!trace)
        return;
    std::clog << Indent(depth) << v.GetClassName() << " " << v.GetTypeName() << " ";
    v.Describe(std::clog);
    std::clog << status;
    if (withValue && v.HasContents()) {
        std::clog << " : ";
        v.PrintValue(std::clog);
    }
    std::clog << std::endl;
}

// Written after depth is restored, so it lines up with the composite's opening line.
void DerDecoder::TraceClose(bool succeeded)
{
    if (trace)
        std::clog << Indent(depth) << (succeeded ? "+++" : "---") << std::endl;
}

} // namespace asn1_cv
