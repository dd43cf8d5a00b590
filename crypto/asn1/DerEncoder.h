#pragma once

#include "crypto/asn1/Der.h"
#include "crypto/asn1/DerCoder.h"
#include "crypto/asn1/byte_buffer.h"

namespace asn1_cv {

class composite;
class primitive;

// Turns a value into DER through the const visits. A missing OPTIONAL or DEFAULT value is left
// out; "content" tracks whether anything that counts as content was written since the innermost
// enclosing OPTIONAL composite began, which decides whether that composite is written at all.
// The whole encoding is built in out: a composite's contents are written where they end up, and its
// header is put in front of them once their length is known.
class DerEncoder : public DerCoder
{
public:
    DerEncoder();

    // True and out set to the encoding, or false and out unchanged. depth and content carry over
    // from an earlier call on the same encoder.
    bool operator()(const primitive& value, byte_buffer& out, bool trace);

    using DerCoder::Visit;
    void Visit(const choice& v) override;
    void Visit(const any& v) override;
    void Visit(const boolean& v) override;
    void Visit(const integer& v) override;
    void Visit(const bit_string& v) override;
    void Visit(const octet_string& v) override;
    void Visit(const object_identifier& v) override;
    void Visit(const utf8string& v) override;
    void Visit(const sequence& v) override;
    void Visit(const set& v) override;
    void Visit(const printablestring& v) override;
    void Visit(const t61string& v) override;
    void Visit(const ia5string& v) override;
    void Visit(const utctime& v) override;
    void Visit(const generalizedtime& v) override;
    void Visit(const universalstring& v) override;
    void Visit(const bmpstring& v) override;

    int depth;
    bool trace;
    byte_buffer out;
    bool ok;
    bool content;

private:
    void EncodePrimitive(const primitive& v);
    void EncodeComposite(const composite& v);
    // Leaves the chosen alternative's encoding (or none) behind the first offset of out.
    void AlternativesStep(const composite& v);
    void ItemsStep(const composite& v);
    // The identifier and length octets in front of a value's contents: one TLV header, or in
    // EXPLICIT mode the outer header followed by the inner one.
    struct Header
    {
        unsigned char octets[2 * kMaxTlvHeader];
        unsigned length = 0;
    };
    static Header HeaderOf(const primitive& v, unsigned length);
    unsigned char* Extend(unsigned n);
    // Puts the header in front of the contents written since offset start.
    void Wrap(unsigned start, const Header& header);
    void TraceLeaf(const primitive& v, bool succeeded);
    void TraceOpen(const primitive& v);
    void TraceClose(bool succeeded);
    void TraceSkipped(const primitive& v);
};

} // namespace asn1_cv
