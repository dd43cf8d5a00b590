#pragma once

namespace asn1_cv {

class primitive;
class choice;
// NULL and ENUMERATED have no value class: no value dispatches to their visits, which a visitor may
// still implement for a type of its own.
class null;
class enumerated;
class any;
class boolean;
class integer;
class bit_string;
class octet_string;
class object_identifier;
class utf8string;
class sequence;
class set;
class printablestring;
class t61string;
class ia5string;
class utctime;
class generalizedtime;
class universalstring;
class bmpstring;

// Double dispatch over the value classes. Every const Visit of the base refuses the type; every
// non-const Visit forwards to the const one. So a visitor that implements only the const visits
// (the encoder) serves both Accept forms, and one that implements only the non-const visits (the
// decoder) refuses a const object. No value dispatches to the visits of `primitive` (every value
// class has its own) or of `null` and `enumerated`.
class visitor
{
public:
    virtual ~visitor();

    virtual void Visit(const primitive& v);
    virtual void Visit(primitive& v);
    virtual void Visit(const choice& v);
    virtual void Visit(choice& v);
    virtual void Visit(const any& v);
    virtual void Visit(any& v);
    virtual void Visit(const boolean& v);
    virtual void Visit(boolean& v);
    virtual void Visit(const integer& v);
    virtual void Visit(integer& v);
    virtual void Visit(const bit_string& v);
    virtual void Visit(bit_string& v);
    virtual void Visit(const octet_string& v);
    virtual void Visit(octet_string& v);
    virtual void Visit(const null& v);
    virtual void Visit(null& v);
    virtual void Visit(const object_identifier& v);
    virtual void Visit(object_identifier& v);
    virtual void Visit(const enumerated& v);
    virtual void Visit(enumerated& v);
    virtual void Visit(const utf8string& v);
    virtual void Visit(utf8string& v);
    virtual void Visit(const sequence& v);
    virtual void Visit(sequence& v);
    virtual void Visit(const set& v);
    virtual void Visit(set& v);
    virtual void Visit(const printablestring& v);
    virtual void Visit(printablestring& v);
    virtual void Visit(const t61string& v);
    virtual void Visit(t61string& v);
    virtual void Visit(const ia5string& v);
    virtual void Visit(ia5string& v);
    virtual void Visit(const utctime& v);
    virtual void Visit(utctime& v);
    virtual void Visit(const generalizedtime& v);
    virtual void Visit(generalizedtime& v);
    virtual void Visit(const universalstring& v);
    virtual void Visit(universalstring& v);
    virtual void Visit(const bmpstring& v);
    virtual void Visit(bmpstring& v);

protected:
    [[noreturn]] static void Refuse(const primitive& v);
    [[noreturn]] static void Refuse(const char* className);
};

} // namespace asn1_cv
