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

bool DerEncoder::operator()(const primitive& value, byte_buffer& result, bool withTrace)
{
    trace = withTrace;
    out.clear();
    ok = true;
    value.Accept(*this);
    if (ok) {
        result = out;
    } else if (trace) {
        std::clog << "DerEncoder::operator() : Encoding failed" << std::endl;
    }
    return ok;
}

void DerEncoder::Append(const byte_buffer& piece)
{
    const std::uint64_t expected = std::uint64_t{out.length()} + piece.length();
    out += piece;
    if (out.length() != expected)
        throw std::bad_alloc();
}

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
    if (GetTaggingMode(v) == 2) {
        unsigned char outer = 0;
        unsigned char inner = 0;
        WriteExplicitHeaderOctets(v, outer, inner);
        Append(EncodeTlv(outer, EncodeTlv(inner, contents)));
    } else {
        Append(EncodeTlv(WriteHeaderOctet(v), contents));
    }
    TraceLeaf(v, ok);
}

byte_buffer DerEncoder::AlternativesStep(const composite& v)
{
    unsigned selectedCount = 0;
    for (unsigned i = 0; i < v.count; ++i)
        selectedCount += v.items[i]->selected ? 1 : 0;
    const bool savedContent = content;
    content = false;

    byte_buffer selectedOutput;
    byte_buffer otherOutput;
    unsigned succeeded = 0;
    bool failed = false;
    for (unsigned i = 0; i < v.count; ++i) {
        const primitive& alternative = *v.items[i];
        out.clear();
        ok = true;
        alternative.Accept(*this);
        if (alternative.selected) {
            selectedOutput = out;
            failed = failed || !ok;
        } else if (ok) {
            otherOutput = out;
        }
        succeeded += ok ? 1 : 0;
    }
    out.clear();

    ok = !(failed || selectedCount > 1 || succeeded != 1);
    if (!content && v.optionality == 1 && !v.present) {
        otherOutput.clear();
        ok = false;
    }
    if (!selectedOutput.IsNull()) {
        ok = true;
        return selectedOutput;
    }
    if (otherOutput.IsNull())
        content = savedContent;
    return otherOutput;
}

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

void DerEncoder::EncodeComposite(const composite& v)
{
    TraceOpen(v);
    ++depth;
    const bool outerContent = content;
    const byte_buffer saved = out;

    switch (GetTaggingMode(v)) {
    case 0: {
        const byte_buffer result = AlternativesStep(v);
        out = saved;
        Append(result);
        break;
    }
    case 1: {
        out.clear();
        if (v.GetKind() == 1)
            out = AlternativesStep(v);
        else
            ItemsStep(v);
        if (!ok || (out.IsNull() && MayBeAbsent(v))) {
            out = saved;
            content = outerContent;
        } else {
            const byte_buffer wrapped = EncodeTlv(WriteHeaderOctet(v), out);
            out = saved;
            Append(wrapped);
        }
        break;
    }
    default: {
        out.clear();
        ItemsStep(v);
        content = outerContent;
        if (!ok || (out.IsNull() && MayBeAbsent(v) && !v.present)) {
            out = saved;
        } else {
            unsigned char outer = 0;
            unsigned char inner = 0;
            WriteExplicitHeaderOctets(v, outer, inner);
            content = true;
            const byte_buffer wrapped = EncodeTlv(outer, EncodeTlv(inner, out));
            out = saved;
            Append(wrapped);
        }
        break;
    }
    }

    if (!ok && MayBeAbsent(v))
        ok = true;
    TraceClose(ok);
    --depth;
}

void DerEncoder::Visit(const choice& v)
{
    EncodeComposite(v);
}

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
    if (v.HasValue())
        Append(*v.value.get());
}

void DerEncoder::Visit(const bit_string& v)
{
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
