/*
 * Exercises the asn1_cv value classes directly: type names, universal tags and kinds, limits on
 * registering components, copying and assigning sequences, sets, choices and lists, describing and
 * printing values, the identifier octets that tag settings produce, and dispatch through the
 * visitor. Small helper types register members in different ways to reach each error. ErrorOf
 * turns a thrown exception into its message so that each test compares the exact text. Encodings
 * are checked as hex through HexOf, and one tagged case is also read back by openssl asn1parse.
 */
#include "crypto/asn1/Der.h"
#include "crypto/asn1/DerDecoder.h"
#include "crypto/asn1/DerEncoder.h"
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
#include "crypto/asn1/sequence_of.h"
#include "crypto/asn1/set.h"
#include "crypto/asn1/set_of.h"
#include "crypto/asn1/t61string.h"
#include "crypto/asn1/universalstring.h"
#include "crypto/asn1/utctime.h"
#include "crypto/asn1/utf8string.h"
#include "crypto/asn1/visitor.h"
#include "tests/crypto/asn1/HexText.h"
#include "tests/crypto/asn1/OpenSslCli.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using asn1_cv::byte_buffer;

// The library names NULL and ENUMERATED in its visitor without a value class of its own; these stand
// in for such a class so that the visits can be reached.
namespace asn1_cv {

// Reports universal tag 5 and sends both Accept overloads to the visitor's null visits.
class null : public primitive
{
public:
    int GetUniversalTag() const override { return 5; }
    void Accept(visitor& v) const override { v.Visit(*this); }
    void Accept(visitor& v) override { v.Visit(*this); }
};

// Same shape with universal tag 10, reaching the enumerated visits.
class enumerated : public primitive
{
public:
    int GetUniversalTag() const override { return 10; }
    void Accept(visitor& v) const override { v.Visit(*this); }
    void Accept(visitor& v) override { v.Visit(*this); }
};

} // namespace asn1_cv

namespace {

// Returns the message of a std::exception thrown by f, or the marker text when nothing is thrown,
// so tests can compare errors as strings.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Two registered integers; registering with 1 gives an untagged member tagging 1, as the check on
// first.tagging shows.
class TwoIntegers : public asn1_cv::sequence
{
public:
    TwoIntegers()
    {
        component(first, 1);
        // Setting optionality on the object that registration returns makes the second member
        // OPTIONAL, so an unset second is left out of the encoding.
        component(second, 1).optionality = 1;
    }

    asn1_cv::integer first;
    asn1_cv::integer second;
};

// Registers the first n of 33 members, which lets a test go one past the 32 that are accepted.
class ManyMembers : public asn1_cv::sequence
{
public:
    explicit ManyMembers(int n)
    {
        for (int i = 0; i < n; ++i)
            component(members[i], 1);
    }

    asn1_cv::integer members[33];
};

class ManyAlternatives : public asn1_cv::choice
{
public:
    explicit ManyAlternatives(int n)
    {
        for (int i = 0; i < n; ++i)
            component(alternatives[i], 1);
    }

    asn1_cv::integer alternatives[33];
};

// Registers a member that does not lie inside the composite, to reach the check that components
// are member variables.
template <class Base>
class Registrar : public Base
{
public:
    explicit Registrar(asn1_cv::primitive& outside) { this->component(outside, 1); }
};

// A SEQUENCE, SET or CHOICE with one INTEGER member.
template <class Base>
class WithMember : public Base
{
public:
    WithMember() { this->component(inner, 1); }

    asn1_cv::integer inner;
};

// before is declared first, so it lies in memory before the composite, which is the layout the
// check rejects.
template <class Base>
struct OutsideMember
{
    asn1_cv::integer before;
    Registrar<Base> composite{before};
};

// An item type that records the order in which items die.
class Tracked : public asn1_cv::integer
{
public:
    // Every construction, copies included, takes the next id, and each destruction appends its id,
    // so destroyed records the order in which items die.
    Tracked() : id(nextId++) {}
    Tracked(const Tracked& other) : asn1_cv::integer(other), id(nextId++) {}
    ~Tracked() override { destroyed.push_back(id); }

    int id;
    static int nextId;
    static std::vector<int> destroyed;
};
int Tracked::nextId = 0;
std::vector<int> Tracked::destroyed;

class PreTagged : public asn1_cv::integer
{
public:
    // Sets its own tagging to 1 before any list can assign one.
    PreTagged() { tagging = 1; }
};

} // namespace

TEST(ValueModel, ClassTable)
{
    // Each row pairs a fresh value with its expected type name, universal tag and kind; the kinds
    // used here are 0 for simple values, 1 for CHOICE and 2 for SEQUENCE OF and SET OF.
    struct Row
    {
        std::shared_ptr<asn1_cv::primitive> value;
        const char* typeName;
        int universalTag;
        int kind;
    };
    const std::vector<Row> rows = {
        {std::make_shared<asn1_cv::any>(), "ANY", 0, 0},
        {std::make_shared<asn1_cv::boolean>(), "BOOLEAN", 1, 0},
        {std::make_shared<asn1_cv::integer>(), "INTEGER", 2, 0},
        {std::make_shared<asn1_cv::bit_string>(), "bit_string", 3, 0},
        {std::make_shared<asn1_cv::octet_string>(), "octet_string", 4, 0},
        {std::make_shared<asn1_cv::object_identifier>(), "object_identifier", 6, 0},
        {std::make_shared<asn1_cv::utf8string>(), "utf8string", 12, 0},
        {std::make_shared<asn1_cv::printablestring>(), "printablestring", 19, 0},
        {std::make_shared<asn1_cv::t61string>(), "t61string", 20, 0},
        {std::make_shared<asn1_cv::ia5string>(), "ia5string", 22, 0},
        {std::make_shared<asn1_cv::utctime>(), "utctime", 23, 0},
        {std::make_shared<asn1_cv::generalizedtime>(), "generalizedtime", 24, 0},
        {std::make_shared<asn1_cv::universalstring>(), "universalstring", 28, 0},
        {std::make_shared<asn1_cv::bmpstring>(), "bmpstring", 30, 0},
        {std::make_shared<asn1_cv::_sequence_of<asn1_cv::integer, 1>>(), "SEQUENCE", 16, 2},
        {std::make_shared<asn1_cv::_set_of<asn1_cv::integer, 1>>(), "SET", 17, 2},
        {std::make_shared<ManyAlternatives>(1), "CHOICE", 0, 1},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(row.value->GetTypeName(), row.typeName);
        EXPECT_EQ(row.value->GetUniversalTag(), row.universalTag) << row.typeName;
        EXPECT_EQ(row.value->GetKind(), row.kind) << row.typeName;
        // Every value starts with no tag number and no value.
        EXPECT_EQ(row.value->tagNumber, -1);
        EXPECT_FALSE(row.value->HasValue());
    }
    // rows[14] is the SEQUENCE OF, whose default maximum is 2147483647; rows[16] is the CHOICE
    // with one alternative, whose maxSize reads 1.
    EXPECT_EQ(rows[14].value->maxSize, 2147483647);
    EXPECT_EQ(rows[16].value->maxSize, 1);
    EXPECT_EQ(asn1_cv::integer().GetClassName(), "asn1_cv::integer");
}

TEST(ValueModel, RegistrationLimits)
{
    // 32 components are accepted and the 33rd throws, for both sequence and choice.
    EXPECT_NO_THROW(ManyMembers(32));
    EXPECT_EQ(ErrorOf([] { ManyMembers(33); }), "asn1_cv::sequence::component() : Too many components");
    EXPECT_NO_THROW(ManyAlternatives(32));
    EXPECT_EQ(ErrorOf([] { ManyAlternatives(33); }), "asn1_cv::choice::component() : Too many components");

    EXPECT_EQ(ErrorOf([] { OutsideMember<asn1_cv::sequence> o; }),
              "asn1_cv::sequence::component() : Component must be member variable of instance");
    // A set gives the sequence's component() message.
    EXPECT_EQ(ErrorOf([] { OutsideMember<asn1_cv::set> o; }),
              "asn1_cv::sequence::component() : Component must be member variable of instance");
    EXPECT_EQ(ErrorOf([] { OutsideMember<asn1_cv::choice> o; }),
              "asn1_cv::choice::component() : Component must be member variable of instance");

    TwoIntegers two;
    EXPECT_EQ(two.GetNumComponents(), 2u);
    EXPECT_EQ(two.first.tagging, 1) << "registration sets an unset tagging";
}

TEST(ValueModel, CopyPointsAtTheCopysOwnMembers)
{
    // The source is kept on the heap so that it can be destroyed, which shows that the copy's
    // items point at the copy's own members.
    auto source = std::make_unique<TwoIntegers>();
    source->first.value = BufferOf("05");
    source->tagClass = 2;
    source->tagNumber = 3;
    TwoIntegers copy(*source);
    EXPECT_EQ(&copy.GetComponent(0), &copy.first);
    EXPECT_EQ(&copy.GetComponent(1), &copy.second);
    EXPECT_EQ(copy.tagNumber, 3);
    source.reset();
    // The copy keeps the tag, so context-specific [3] replaces the SEQUENCE identifier with A3
    // around the one present integer 02 01 05; the unset optional second is omitted.
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(copy, 0)), "A3 03 02 01 05");

    TwoIntegers assigned;
    // Assignment copies member values but not the tag, so the result encodes with the plain 30
    // identifier.
    assigned = copy;
    EXPECT_EQ(&assigned.GetComponent(0), &assigned.first);
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(assigned, 0)), "30 03 02 01 05") << "assignment keeps the own tag";

    // A composite whose item lies before it cannot be copied.
    struct Outside
    {
        asn1_cv::integer before;
        TwoIntegers seq;
    } outside;
    // Pointing the first item at an integer outside the sequence makes the copy constructor's
    // layout check throw.
    outside.seq.items[0] = &outside.before;
    EXPECT_EQ(ErrorOf([&] { TwoIntegers c(outside.seq); }),
              "asn1_cv::sequence::sequence() : Component must be member variable of instance");
}

TEST(ValueModel, CopyErrorsNameTheirClass)
{
    struct OutsideSet
    {
        asn1_cv::integer before;
        WithMember<asn1_cv::set> value;
    } s;
    // The same layout check in set and choice copies names each class in its message.
    s.value.items[0] = &s.before;
    EXPECT_EQ(ErrorOf([&] { WithMember<asn1_cv::set> c(s.value); }),
              "asn1_cv::set::set() : Component must be member variable of instance");

    struct OutsideChoice
    {
        asn1_cv::integer before;
        WithMember<asn1_cv::choice> value;
    } c;
    c.value.items[0] = &c.before;
    EXPECT_EQ(ErrorOf([&] { WithMember<asn1_cv::choice> copy(c.value); }),
              "asn1_cv::choice::choice() : Component must be member variable of instance");
}

TEST(ValueModel, ListCopiesAreDeep)
{
    using List = asn1_cv::_sequence_of<asn1_cv::integer, 1>;
    auto source = std::make_unique<List>();
    source->SetNumComponents(2);
    source->GetComponent(0).value = BufferOf("01");
    source->GetComponent(1).value = BufferOf("02");

    // The copy owns new items, so setting the source's first to 7F and destroying the source
    // leaves 01 and 02 in the copy.
    List copy(*source);
    ASSERT_EQ(copy.count, 2u);
    EXPECT_NE(&copy.GetComponent(0), &source->GetComponent(0));
    source->GetComponent(0).value = BufferOf("7F");
    source.reset();
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(copy, 0)), "30 06 02 01 01 02 01 02");

    List target;
    target.SetNumComponents(3);
    // Assigning over three items leaves two items, which are new copies rather than shared ones.
    target = copy;
    ASSERT_EQ(target.count, 2u);
    EXPECT_NE(&target.GetComponent(1), &copy.GetComponent(1));
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(target, 0)), "30 06 02 01 01 02 01 02");
    // Self-assignment keeps the count at two.
    target = target;
    EXPECT_EQ(target.count, 2u);
}

TEST(ValueModel, AssignmentCopiesValueAndFlagsOnly)
{
    asn1_cv::integer target;
    target.tagClass = 2;
    target.tagNumber = 5;
    target.optionality = 1;
    asn1_cv::integer source;
    source.value = BufferOf("2A");
    source.selected = true;
    source.present = true;
    // Assignment takes value, selected and present from the source, but the target keeps its tag
    // class, tag number and optionality.
    target = source;
    EXPECT_EQ(HexOf(*target.value.get()), "2A");
    EXPECT_TRUE(target.selected);
    EXPECT_TRUE(target.present);
    EXPECT_EQ(target.tagNumber, 5);
    EXPECT_EQ(target.optionality, 1);

    asn1_cv::octet_string other;
    asn1_cv::primitive& asPrimitive = target;
    // Through a primitive reference, assigning a value of another class throws.
    EXPECT_EQ(ErrorOf([&] { asPrimitive = other; }),
              "asn1_cv::primitive::operator=() : component types must match");

    asn1_cv::integer unset;
    // An unset source clears the target's value.
    target = unset;
    EXPECT_FALSE(target.HasValue());
}

TEST(ValueModel, SetNumComponents)
{
    using List = asn1_cv::_sequence_of<Tracked, 2>;
    // The vector is static, so records left by earlier runs are cleared first.
    Tracked::destroyed.clear();
    List list;
    list.SetNumComponents(3);
    ASSERT_EQ(list.count, 3u);
    const int firstId = list.GetComponent(0).id;
    asn1_cv::primitive* kept = list.items[0];
    EXPECT_EQ(list.GetComponent(2).tagging, 2) << "new items get the list's tagging";

    // Asking for more than 32 throws and leaves the count as it was.
    EXPECT_EQ(ErrorOf([&] { list.SetNumComponents(33); }),
              "asn1_cv::_sequence_of<>::SetNumComponents() : Too many components");
    EXPECT_EQ(list.count, 3u);

    list.SetNumComponents(5);
    EXPECT_EQ(list.items[0], kept) << "growing keeps the existing items";
    // Growing to five added ids firstId + 3 and + 4; shrinking to zero destroys items from last to
    // first, so the ids come out in reverse.
    list.SetNumComponents(0);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(Tracked::destroyed,
              (std::vector<int>{firstId + 4, firstId + 3, firstId + 2, firstId + 1, firstId}))
        << "last first";

    asn1_cv::_set_of<PreTagged, 2> set;
    // The set's message uses a dash where the list uses a colon.
    EXPECT_EQ(ErrorOf([&] { set.SetNumComponents(33); }),
              "asn1_cv::_set_of<>::SetNumComponents() - Too many components");
    set.SetNumComponents(32);
    EXPECT_EQ(set.count, 32u);
    // The item's own tagging 1 stays even though the set's template argument is 2.
    EXPECT_EQ(set.GetComponent(0).tagging, 1) << "an item's own tagging stays";
}

TEST(ValueModel, IndexOutOfBounds)
{
    asn1_cv::_sequence_of<asn1_cv::integer, 1> list;
    const auto& constList = list;
    asn1_cv::_set_of<asn1_cv::integer, 1> set;
    const auto& constSet = set;
    TwoIntegers two;
    // An empty list or set and index 2 of a two-member sequence all throw, and each overload,
    // const or not, has its own text.
    EXPECT_EQ(ErrorOf([&] { list.GetComponent(0); }),
              "asn1_cv::_sequence_of<>::GetComponent() : index out of bounds");
    EXPECT_EQ(ErrorOf([&] { constList.GetComponent(0); }),
              "asn1_cv::_sequence_of<>::GetComponent() : index out of bounds");
    EXPECT_EQ(ErrorOf([&] { set.GetComponent(0); }),
              "asn1_cv::_set_of<>::GetComponent() - index out of bounds");
    EXPECT_EQ(ErrorOf([&] { constSet.GetComponent(0); }),
              "asn1_cv::_set_of<>::GetComponent() const - index out of bounds");
    EXPECT_EQ(ErrorOf([&] { two.GetComponent(2); }), "composite::GetComponent() const : Index out of bounds");
}

TEST(ValueModel, DescribeAndPrintValue)
{
    const auto describe = [](const asn1_cv::primitive& v) {
        std::ostringstream os;
        v.Describe(os);
        return os.str();
    };
    const auto print = [](const asn1_cv::primitive& v) {
        std::ostringstream os;
        v.PrintValue(os);
        return os.str();
    };

    // A plain integer describes as empty; a set of three shows its count and the default size
    // range.
    EXPECT_EQ(describe(asn1_cv::integer()), "");
    asn1_cv::_set_of<asn1_cv::integer, 1> set;
    set.SetNumComponents(3);
    EXPECT_EQ(describe(set), "(3) SIZE(0..2147483647)");
    asn1_cv::_sequence_of<asn1_cv::integer, 1> list;
    list.SetNumComponents(2);
    list.minSize = 1;
    list.tagNumber = 3;
    list.tagClass = 2;
    list.optionality = 1;
    list.tagging = 2;
    // The parts come in order: count, size range, tag number, OPTIONAL and then EXPLICIT for
    // tagging 2.
    EXPECT_EQ(describe(list), "(2) SIZE(1..2147483647) [3] OPTIONAL EXPLICIT");

    asn1_cv::bit_string bits;
    bits.value = BufferOf("06 40");
    // The first octet is the count of unused bits, printed in parentheses before the remaining
    // bytes.
    EXPECT_EQ(print(bits), "(6) 40");
    asn1_cv::octet_string octets;
    octets.value = BufferOf("01 02");
    // Octets print each followed by a space, integers as contiguous hex, and an unset integer
    // prints nothing.
    EXPECT_EQ(print(octets), "01 02 ");
    asn1_cv::integer number;
    EXPECT_EQ(print(number), "");
    number.value = BufferOf("00 FF");
    EXPECT_EQ(print(number), "00FF");
    asn1_cv::object_identifier oid;
    oid.value = BufferOf("2A 86 48");
    // 2A is 40 * 1 + 2, giving 1.2, and 86 48 is base 128 for 6 * 128 + 72 = 840.
    EXPECT_EQ(print(oid), "1.2.840");
    asn1_cv::utf8string text;
    // A string with no value throws from the value reference rather than printing nothing.
    EXPECT_EQ(ErrorOf([&] { print(text); }), "smart_ref<>::operator->() const : unassigned");
    text.value = byte_buffer("abc");
    EXPECT_EQ(print(text), "\"abc\"");
}

// The identifier octets that the declared tag gives, read back by openssl.
TEST(ValueModel, TagOctets)
{
    using SetOf = asn1_cv::_set_of<asn1_cv::integer, 1>;
    using SeqOf = asn1_cv::_sequence_of<asn1_cv::integer, 1>;

    SetOf untaggedSet;
    // An untagged empty SET OF is 31 00.
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(untaggedSet, 0)), "31 00");

    asn1_cv::octet_string implicitOctets;
    implicitOctets.tagClass = 2;
    implicitOctets.tagNumber = 0;
    implicitOctets.tagging = 1;
    implicitOctets.value = BufferOf("AA");
    // Implicit context tag 0 gives 80 for a primitive octet string but A0 for the set below,
    // because the constructed bit comes from the type.
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(implicitOctets, 0)), "80 01 AA");

    SetOf implicitSet;
    implicitSet.tagClass = 2;
    implicitSet.tagNumber = 0;
    implicitSet.tagging = 1;
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(implicitSet, 0)), "A0 00");

    SeqOf explicitList;
    explicitList.tagClass = 2;
    explicitList.tagNumber = 3;
    explicitList.tagging = 2;
    // Explicit [3] wraps the whole 30 00 in A3 02.
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(explicitList, 0)), "A3 02 30 00");

    asn1_cv::integer forced;
    forced.tagClass = 1;
    forced.tagNumber = 2;
    forced.forceExplicit = true;
    forced.value = BufferOf("01");
    // forceExplicit wraps even with tagging 0: application class 1 with number 2 gives 0x40 + 0x20
    // + 2 = 62 around 02 01 01.
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(forced, 0)), "62 03 02 01 01");

    asn1_cv::integer privateTag;
    privateTag.tagClass = 3;
    privateTag.tagNumber = 4;
    privateTag.value = BufferOf("01");
    // Private class 3 with number 4 gives C4 in place of 02.
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(privateTag, 0)), "C4 01 01") << "tagging 0 counts as IMPLICIT";

    asn1_cv::integer universal;
    universal.tagNumber = 7;
    universal.value = BufferOf("01");
    // tagClass 0 ignores the tag number and keeps the universal 02.
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(universal, 0)), "02 01 01") << "tagClass 0: untagged";

    WithMember<asn1_cv::choice> tagged;
    tagged.tagClass = 2;
    tagged.tagNumber = 4;
    tagged.tagging = 1;
    tagged.inner.value = BufferOf("05");
    const std::string der = asn1_cv::EncodeDer(tagged, 0).toString();
    // Although tagging is 1, the CHOICE tag wraps the alternative's full TLV rather than replacing
    // its identifier.
    EXPECT_EQ(HexOf(der), "A4 03 02 01 05") << "a tagged CHOICE wraps the alternative's own TLV";

    // openssl reads the same structure.
    const std::string parsed = OpenSslCli::Check({"asn1parse", "-inform", "DER", "-i"}, der);
    EXPECT_NE(parsed.find("cont [ 4 ]"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("INTEGER           :05"), std::string::npos) << parsed;
}

TEST(ValueModel, DecodingAConstValueIsRefused)
{
    // The decoder does not take const values, so the const Accept reaches the base refusal, which
    // names the dynamic class.
    const asn1_cv::integer value;
    asn1_cv::DerDecoder decoder;
    EXPECT_EQ(ErrorOf([&] { value.Accept(decoder); }), "visitor not implemented for typeasn1_cv::integer");
    const TwoIntegers two;
    EXPECT_EQ(ErrorOf([&] {
                  asn1_cv::DerDecoder d;
                  two.Accept(d);
              }),
              "visitor not implemented for type(anonymous namespace)::TwoIntegers");
}

TEST(ValueModel, BitStringFlagsCopyDeep)
{
    auto source = std::make_unique<asn1_cv::bit_string>();
    // Nine flags with bits 0 and 8 set pack into the octets 80 80 with 7 unused bits.
    source->bitCount = 9;
    source->flags.reset(new bool[9]{true, false, false, false, false, false, false, false, true});
    asn1_cv::bit_string copy(*source);
    ASSERT_NE(copy.flags.get(), source->flags.get());
    source.reset();
    EXPECT_TRUE(copy.flags[8]);
    EXPECT_EQ(HexOf(asn1_cv::EncodeDer(copy, 0)), "03 03 07 80 80");
    // Encoding reads the flags and does not store the packed bytes in value.
    EXPECT_FALSE(copy.HasValue()) << "the packed value is not stored into the encoded object";

    asn1_cv::bit_string decoded;
    // Decoding 80 80 into a 16-flag array sets only flags 0 and 8.
    decoded.bitCount = 16;
    decoded.flags.reset(new bool[16]());
    asn1_cv::DecodeDer(BufferOf("03 03 07 80 80"), decoded, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(decoded.flags[i], i == 0 || i == 8) << i;
}

// The visits that no value of the library dispatches to behave as every other visit: the base
// refuses the const one with the class's name and forwards the non-const one to it, the coders
// leave them to the base, and a visitor of its own may implement them.
TEST(ValueModel, VisitsWithoutValueClass)
{
    asn1_cv::null nothing;
    asn1_cv::enumerated reason;
    asn1_cv::integer number;
    asn1_cv::primitive& anyValue = number;

    asn1_cv::visitor base;
    asn1_cv::DerDecoder decoder;
    asn1_cv::DerEncoder encoder;
    // The base visitor, the decoder and the encoder all refuse the plain primitive visit and the
    // null and enumerated visits, naming the class.
    for (asn1_cv::visitor* v : {&base, static_cast<asn1_cv::visitor*>(&decoder),
                                static_cast<asn1_cv::visitor*>(&encoder)}) {
        EXPECT_EQ(ErrorOf([&] { v->Visit(anyValue); }), "visitor not implemented for typeasn1_cv::integer");
        EXPECT_EQ(ErrorOf([&] { v->Visit(std::as_const(anyValue)); }),
                  "visitor not implemented for typeasn1_cv::integer");
        EXPECT_EQ(ErrorOf([&] { nothing.Accept(*v); }), "visitor not implemented for typeasn1_cv::null");
        EXPECT_EQ(ErrorOf([&] { std::as_const(nothing).Accept(*v); }),
                  "visitor not implemented for typeasn1_cv::null");
        EXPECT_EQ(ErrorOf([&] { reason.Accept(*v); }), "visitor not implemented for typeasn1_cv::enumerated");
        EXPECT_EQ(ErrorOf([&] { std::as_const(reason).Accept(*v); }),
                  "visitor not implemented for typeasn1_cv::enumerated");
    }

    // Overrides only the const visits; the using declaration keeps the other Visit overloads from
    // being hidden, so the non-const ones still forward to these.
    struct Recorder : asn1_cv::visitor
    {
        using asn1_cv::visitor::Visit;
        void Visit(const asn1_cv::primitive& v) override { seen.push_back("primitive " + v.GetClassName()); }
        void Visit(const asn1_cv::null&) override { seen.push_back("null"); }
        void Visit(const asn1_cv::enumerated&) override { seen.push_back("enumerated"); }
        std::vector<std::string> seen;
    } recorder;
    // The non-const primitive visit forwards to the recorder's const one, and the null and
    // enumerated Accepts reach their overrides the same way.
    recorder.Visit(anyValue);
    nothing.Accept(recorder);
    reason.Accept(recorder);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"primitive asn1_cv::integer", "null", "enumerated"}));
    // number.Accept goes to the integer visit, which the recorder does not override, so it still
    // throws.
    EXPECT_EQ(ErrorOf([&] { number.Accept(recorder); }), "visitor not implemented for typeasn1_cv::integer")
        << "a value class still goes to its own visit";
}
