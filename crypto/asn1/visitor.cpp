/*
 * Default behaviour of the visitor base. Each const Visit throws std::runtime_error naming the
 * value's class. Each non-const Visit re-dispatches to the const overload of the same type. A
 * derived visitor therefore decides what it handles just by which overloads it overrides; anything
 * it leaves alone ends in Refuse.
 */
#include "crypto/asn1/visitor.h"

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

#include <stdexcept>
#include <string>

namespace asn1_cv {

// Defaulted out of line, so the class has one virtual member defined in this source rather than in
// every includer.
visitor::~visitor() = default;

// The name comes from the value's own GetClassName text. The temporary string lives until the full
// call ends, so the c_str pointer stays valid while the message is built.
void visitor::Refuse(const primitive& v)
{
    Refuse(v.GetClassName().c_str());
}

// Always throws, as the [[noreturn]] declaration promises. The message is the fixed text followed
// directly by the class name.
void visitor::Refuse(const char* className)
{
    throw std::runtime_error(std::string("visitor not implemented for type") + className);
}

void visitor::Visit(const primitive& v)
{
    Refuse(v);
}
// The cast selects the const overload, and because Visit is virtual a derived override of that
// overload is what runs. Without the cast the call would pick this same non-const overload and
// recurse without end.
void visitor::Visit(primitive& v)
{
    Visit(static_cast<const primitive&>(v));
}
// choice is refused like the primitives: a visitor that walks choices must override this.
void visitor::Visit(const choice& v)
{
    Refuse(v);
}
void visitor::Visit(choice& v)
{
    Visit(static_cast<const choice&>(v));
}
void visitor::Visit(const any& v)
{
    Refuse(v);
}
void visitor::Visit(any& v)
{
    Visit(static_cast<const any&>(v));
}
void visitor::Visit(const boolean& v)
{
    Refuse(v);
}
void visitor::Visit(boolean& v)
{
    Visit(static_cast<const boolean&>(v));
}
void visitor::Visit(const integer& v)
{
    Refuse(v);
}
void visitor::Visit(integer& v)
{
    Visit(static_cast<const integer&>(v));
}
void visitor::Visit(const bit_string& v)
{
    Refuse(v);
}
void visitor::Visit(bit_string& v)
{
    Visit(static_cast<const bit_string&>(v));
}
void visitor::Visit(const octet_string& v)
{
    Refuse(v);
}
void visitor::Visit(octet_string& v)
{
    Visit(static_cast<const octet_string&>(v));
}
// A class without a definition here cannot be asked for its name.
void visitor::Visit(const null&)
{
    Refuse("asn1_cv::null");
}
void visitor::Visit(null& v)
{
    Visit(static_cast<const null&>(v));
}
void visitor::Visit(const object_identifier& v)
{
    Refuse(v);
}
void visitor::Visit(object_identifier& v)
{
    Visit(static_cast<const object_identifier&>(v));
}
// Named by literal text for the same reason as null above.
void visitor::Visit(const enumerated&)
{
    Refuse("asn1_cv::enumerated");
}
void visitor::Visit(enumerated& v)
{
    Visit(static_cast<const enumerated&>(v));
}
void visitor::Visit(const utf8string& v)
{
    Refuse(v);
}
void visitor::Visit(utf8string& v)
{
    Visit(static_cast<const utf8string&>(v));
}
void visitor::Visit(const sequence& v)
{
    Refuse(v);
}
void visitor::Visit(sequence& v)
{
    Visit(static_cast<const sequence&>(v));
}
void visitor::Visit(const set& v)
{
    Refuse(v);
}
void visitor::Visit(set& v)
{
    Visit(static_cast<const set&>(v));
}
void visitor::Visit(const printablestring& v)
{
    Refuse(v);
}
void visitor::Visit(printablestring& v)
{
    Visit(static_cast<const printablestring&>(v));
}
void visitor::Visit(const t61string& v)
{
    Refuse(v);
}
void visitor::Visit(t61string& v)
{
    Visit(static_cast<const t61string&>(v));
}
void visitor::Visit(const ia5string& v)
{
    Refuse(v);
}
void visitor::Visit(ia5string& v)
{
    Visit(static_cast<const ia5string&>(v));
}
void visitor::Visit(const utctime& v)
{
    Refuse(v);
}
void visitor::Visit(utctime& v)
{
    Visit(static_cast<const utctime&>(v));
}
void visitor::Visit(const generalizedtime& v)
{
    Refuse(v);
}
void visitor::Visit(generalizedtime& v)
{
    Visit(static_cast<const generalizedtime&>(v));
}
void visitor::Visit(const universalstring& v)
{
    Refuse(v);
}
void visitor::Visit(universalstring& v)
{
    Visit(static_cast<const universalstring&>(v));
}
void visitor::Visit(const bmpstring& v)
{
    Refuse(v);
}
void visitor::Visit(bmpstring& v)
{
    Visit(static_cast<const bmpstring&>(v));
}

} // namespace asn1_cv
