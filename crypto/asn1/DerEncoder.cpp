/*
 * Builds the DER encoding of a value tree in one growing byte_buffer, out. A primitive appends its
 * header and contents. A composite writes its members in place first and inserts its header in
 * front of them once their total length is known. ok holds the latest outcome and is restored for
 * a member that may be absent. content records whether anything counted as content since an
 * optional composite began, which decides whether that composite is kept.
 */
#include "crypto/asn1/DerEncoder.h"

#include "crypto/asn1/Conversions.h"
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

#include <cstring>
#include <iostream>
#include <new>
#include <string>

namespace asn1_cv {

namespace {

bool MayBeAbsent(const primitive& v)
{
    return v.optionality == 1 || v.optionality == 2;
}

std::string Indent(int depth)
{
    return std::string(depth > 0 ? static_cast<std::size_t>(depth) * 3 : 0, ' ');
}

} // namespace

DerEncoder::DerEncoder() : depth(0), trace(false), ok(false), content(false) {}

// out is cleared first, so result holds only this value's encoding.
bool DerEncoder::operator()(const primitive& value, byte_buffer& result, bool withTrace)
{
    trace = withTrace;
    out.clear();
    ok = true;
    value.Accept(*this);
    if (ok) {
        // Nothing written is no encoding at all, not an empty one.
        if (out.length() == 0)
            out.clear();
        result = out;
    } else if (trace) {
        std::clog << "DerEncoder::operator() : Encoding failed" << std::endl;
    }
    return ok;
}

// Appends n bytes to out and returns their start. A null from the buffer becomes std::bad_alloc,
// so callers never write through it.
unsigned char* DerEncoder::Extend(unsigned n)
{
    unsigned char* room = out.Extend(n);
    if (room == nullptr)
        throw std::bad_alloc();
    return room;
}

// A null gap becomes std::bad_alloc, as in Extend.
void DerEncoder::Wrap(unsigned start, const Header& header)
{
    unsigned char* gap = out.Open(start, header.length);
    if (gap == nullptr)
        throw std::bad_alloc();
    std::memcpy(gap, header.octets, header.length);
}

// In mode 2 the inner header is sized for the contents, and the outer header is sized for the
// inner header plus the contents. Example: with a two-octet inner header (one identifier octet and
// one short-form length octet), 5 contents octets give an outer length of 7.
DerEncoder::Header DerEncoder::HeaderOf(const primitive& v, unsigned length)
{
    Header header;
    if (GetTaggingMode(v) != 2) {
        header.length = WriteTlvHeader(WriteHeaderOctet(v), length, header.octets);
        return header;
    }
    unsigned char outer = 0;
    unsigned char inner = 0;
    WriteExplicitHeaderOctets(v, outer, inner);
    unsigned char innerHeader[kMaxTlvHeader];
    const unsigned innerLength = WriteTlvHeader(inner, length, innerHeader);
    // The inner TLV alone may already be too long to be held.
    if (std::uint64_t{innerLength} + length > byte_buffer::kMaxLength)
        throw std::bad_alloc();
    header.length = WriteTlvHeader(outer, innerLength + length, header.octets);
    // header.octets holds two maximal headers, so the inner header always fits after the outer
    // one.
    std::memcpy(header.octets + header.length, innerHeader, innerLength);
    header.length += innerLength;
    return header;
}

// A value marked present, or one with contents, counts as content even if it is not written. A
// missing value is skipped when it may be absent and fails otherwise. A value that exists is
// written as header and contents through a single Extend.
void DerEncoder::EncodePrimitive(const primitive& v)
{
    if (v.present || v.HasContents())
        content = true;
    if (!v.HasValue()) {
        if (MayBeAbsent(v))
            return;
        ok = false;
        TraceLeaf(v, false);
        return;
    }
    const byte_buffer& contents = *v.value.get();
    const Header header = HeaderOf(v, contents.length());
    unsigned char* room = Extend(header.length + contents.length());
    std::memcpy(room, header.octets, header.length);
    // Empty contents need no copy; the header alone is a complete TLV.
    if (contents.length() != 0)
        std::memcpy(room + header.length, contents.data(), contents.length());
    TraceLeaf(v, ok);
}

// Encodes every alternative at the end of out and keeps one. A non-empty selected output wins and
// forces ok true; otherwise the last unselected success is kept. Otherwise ok needs no selected
// failure, at most one selected alternative and exactly one success. Example: three unselected
// alternatives where only the second succeeds: the first and third are truncated away, the second
// stays, and ok is true. If two succeed, the later one is kept but ok is false.
void DerEncoder::AlternativesStep(const composite& v)
{
    unsigned selectedCount = 0;
    for (unsigned i = 0; i < v.count; ++i)
        selectedCount += v.items[i]->selected ? 1 : 0;
    const bool savedContent = content;
    content = false;

    // Every alternative is encoded behind the ones kept so far: the last selected one, whether it
    // succeeded or not, and the last other one that succeeded. Offsets and lengths into out; no
    // length means no output.
    struct Output
    {
        unsigned start = 0;
        unsigned length = 0;
    };
    const unsigned base = out.length();
    Output selectedOutput;
    Output otherOutput;
    unsigned succeeded = 0;
    bool failed = false;
    for (unsigned i = 0; i < v.count; ++i) {
        const primitive& alternative = *v.items[i];
        const unsigned start = out.length();
        ok = true;
        alternative.Accept(*this);
        const Output written{start, out.length() - start};
        if (alternative.selected) {
            selectedOutput = written;
            failed = failed || !ok;
        } else if (ok) {
            otherOutput = written;
        } else {
            out.Truncate(start);
        }
        succeeded += ok ? 1 : 0;
    }

    ok = !(failed || selectedCount > 1 || succeeded != 1);
    // An optional composite with no content and not marked present drops its unselected output and
    // fails, though a non-empty selected output still overrides this below.
    if (!content && v.optionality == 1 && !v.present) {
        otherOutput = Output();
        ok = false;
    }
    Output result = otherOutput;
    if (selectedOutput.length != 0) {
        ok = true;
        result = selectedOutput;
    } else if (otherOutput.length == 0) {
        // With nothing kept, content goes back to its value before the alternatives ran.
        content = savedContent;
    }
    if (result.length == 0) {
        out.Truncate(base);
        return;
    }
    // Trims what follows the kept output, then cuts what lies between base and it, so out ends
    // with only the kept bytes.
    out.Truncate(result.start + result.length);
    if (!out.Cut(base, result.start - base))
        throw std::bad_alloc();
}

// A count outside minSize..maxSize clears ok before members run. Members after the first are
// visited only while ok holds, and the rest are traced as skipped. For an optional composite,
// content starts false. If no member wrote content and the composite is not marked present, ok is
// cleared so the caller drops the composite.
void DerEncoder::ItemsStep(const composite& v)
{
    const std::int64_t minimum = v.minSize <= 0 ? 0 : v.minSize;
    if (std::int64_t{v.count} < minimum || std::int64_t{v.count} > std::int64_t{v.maxSize})
        ok = false;
    const bool optional = v.optionality == 1;
    if (optional)
        content = false;
    for (unsigned i = 0; i < v.count; ++i) {
        if (i == 0 || ok) {
            v.items[i]->Accept(*this);
        } else {
            TraceSkipped(*v.items[i]);
        }
    }
    if (optional && !content && !v.present)
        ok = false;
}

// Mode 0 leaves the kept alternative in place with no header of its own. Mode 1 takes the
// alternatives path when GetKind() is 1 and the items path otherwise, then wraps the result. Any
// other mode encodes the items and wraps them.
void DerEncoder::EncodeComposite(const composite& v)
{
    TraceOpen(v);
    ++depth;
    // content as the enclosing composite saw it, restored when this composite is dropped.
    const bool outerContent = content;
    const unsigned start = out.length();

    switch (GetTaggingMode(v)) {
    case 0:
        AlternativesStep(v);
        break;
    case 1: {
        if (v.GetKind() == 1)
            AlternativesStep(v);
        else
            ItemsStep(v);
        // Empty output from a value that may be absent is dropped, not written as a header with
        // zero length.
        if (!ok || (out.length() == start && MayBeAbsent(v))) {
            out.Truncate(start);
            content = outerContent;
        } else {
            Wrap(start, HeaderOf(v, out.length() - start));
        }
        break;
    }
    default: {
        ItemsStep(v);
        content = outerContent;
        if (!ok || (out.length() == start && MayBeAbsent(v) && !v.present)) {
            out.Truncate(start);
        } else {
            // A kept wrapper counts as content for the enclosing composite.
            content = true;
            Wrap(start, HeaderOf(v, out.length() - start));
        }
        break;
    }
    }

    // Absence is allowed here, so the enclosing composite carries on.
    if (!ok && MayBeAbsent(v))
        ok = true;
    TraceClose(ok);
    --depth;
}

void DerEncoder::Visit(const choice& v)
{
    EncodeComposite(v);
}

// Set even when the sequence itself was dropped, for a dynamic sequence with members or one marked
// present.
void DerEncoder::Visit(const sequence& v)
{
    EncodeComposite(v);
    if ((v.dynamic && v.count > 0) || v.present)
        content = true;
}

void DerEncoder::Visit(const set& v)
{
    EncodeComposite(v);
    if (v.dynamic && v.count > 0)
        content = true;
}

void DerEncoder::Visit(const any& v)
{
    // Written exactly as stored: the value is a whole TLV (with the outer tag of an EXPLICIT
    // member). Nothing is checked and neither ok nor content changes.
    if (!v.HasValue() || v.value.get()->length() == 0)
        return;
    const byte_buffer& whole = *v.value.get();
    std::memcpy(Extend(whole.length()), whole.data(), whole.length());
}

void DerEncoder::Visit(const bit_string& v)
{
    // Only when there are flags and bitCount is positive do they replace the stored contents with
    // their packed form.
    if (!v.flags || v.bitCount <= 0) {
        EncodePrimitive(v);
        return;
    }
    // Encodes a copy carrying the packed flags, so the caller's value is never touched.
    bit_string packed(v);
    packed.value = PackBits(v.bitCount, v.flags.get());
    EncodePrimitive(packed);
}

void DerEncoder::Visit(const boolean& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const integer& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const octet_string& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const object_identifier& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const utf8string& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const printablestring& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const t61string& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const ia5string& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const utctime& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const generalizedtime& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const universalstring& v)
{
    EncodePrimitive(v);
}
void DerEncoder::Visit(const bmpstring& v)
{
    EncodePrimitive(v);
}

// Unlike the decoder's trace, this prints the value whenever it has contents, even on failure.
void DerEncoder::TraceLeaf(const primitive& v, bool succeeded)
{
    if (!trace)
        return;
    std::clog << Indent(depth) << v.GetClassName() << " " << v.GetTypeName();
    v.Describe(std::clog);
    if (v.HasContents()) {
        std::clog << " : ";
        v.PrintValue(std::clog);
    }
    std::clog << (succeeded ? " (+)" : " (-)") << std::endl;
}

void DerEncoder::TraceOpen(const primitive& v)
{
    if (!trace)
        return;
    std::clog << Indent(depth) << v.GetClassName() << " " << v.GetTypeName();
    v.Describe(std::clog);
    std::clog << std::endl;
}

void DerEncoder::TraceClose(bool succeeded)
{
    if (trace)
        std::clog << Indent(depth) << (succeeded ? "+++" : "---") << std::endl;
}

void DerEncoder::TraceSkipped(const primitive& v)
{
    if (!trace)
        return;
    std::clog << Indent(depth) << v.GetClassName() << " " << v.GetTypeName();
    v.Describe(std::clog);
    std::clog << " (-)" << std::endl;
}

} // namespace asn1_cv
