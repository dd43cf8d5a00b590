#pragma once

#include "crypto/asn1/DerCoder.h"
#include "crypto/asn1/der_buffer.h"

namespace asn1_cv {

class composite;
class primitive;

// Reads DER into a value through the non-const visits. Lenient by design: octets after the
// value's TLV, extra elements inside a SEQUENCE or SET, lengths in a longer form than needed and
// contents cut short by the end of the input are accepted. Callers that need the exact input
// re-encode and compare (X509Certificate).
class DerDecoder : public DerCoder
{
public:
    DerDecoder();

    // True when the value matched; the value and its members are filled in place.
    bool operator()(const byte_buffer& input, primitive& value, bool trace);

    using DerCoder::Visit;
    void Visit(choice& v) override;
    void Visit(any& v) override;
    void Visit(boolean& v) override;
    void Visit(integer& v) override;
    void Visit(bit_string& v) override;
    void Visit(octet_string& v) override;
    void Visit(object_identifier& v) override;
    void Visit(utf8string& v) override;
    void Visit(sequence& v) override;
    void Visit(set& v) override;
    void Visit(printablestring& v) override;
    void Visit(t61string& v) override;
    void Visit(ia5string& v) override;
    void Visit(utctime& v) override;
    void Visit(generalizedtime& v) override;
    void Visit(universalstring& v) override;
    void Visit(bmpstring& v) override;

    der_buffer input;
    bool ok;
    bool trace;
    int depth;

private:
    bool HeaderCheck(const primitive& v);
    void PrimitiveMatch(primitive& v);
    void ConstructedMatch(composite& v);
    void TraceLine(const primitive& v, const char* status, bool withValue);
    void TraceClose(bool succeeded);
};

} // namespace asn1_cv
