// The value printer: the exact text of every value tag and container kind, nesting, cycles, errors
// and the display names of unnamed records.
#include "cipTraverse_test_support.h"

#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xprinter.h"
#include "vbase/cip/xrtti.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Compares the printer's output character by character for many kinds of value. Print sends the
// text through a fresh string stream with default settings, and Obj turns an object pointer into a
// value that refers to the object while it is printed. From single values the tests move on to
// containers and nested objects, then to what cannot be printed normally: cycles, reads that
// throw, a failing stream and a chain that is too deep. Tests that build a cycle or a long chain
// have to take it apart again themselves.
std::string Print(const xany& v, int32_t step = 2) {
    std::ostringstream out;
    cipPrintXany(v, out, step);
    return out.str();
}

xany Obj(xobject* o) {
    return xany(o);
}

// The real numbers show the stream's default precision of six digits: 0.1 + 0.2 prints as 0.3 and
// 1234567.0 as 1.23457e+06. Uninit gives no text at all, while nil is spelled out.
TEST(Printer, SimpleValues) {
    struct Case {
        xany value;
        const char* text;
    } cases[] = {
        {xany(), ""},
        {xany(xany::tNil), "nil"},
        {xany(cipUninitObject<xobject>()), ""}, // the uninit object marker is never followed
        {xany(static_cast<xobject*>(nullptr)), "nil"},
        {xany(xint(42)), "42"},
        {xany(xint(-7)), "-7"},
        {xany(xint(INT32_MAX)), "2147483647"},
        {xany(kXintNil), "nil"},
        {xany(xbool(1)), "true"},
        {xany(xbool(0)), "false"},
        {xany(1.5), "1.5"},
        {xany(0.1 + 0.2), "0.3"},
        {xany(1e-5), "1e-05"},
        {xany(1234567.0), "1.23457e+06"},
        {xany(-0.0), "-0"},
        {xany(std::numeric_limits<double>::infinity()), "inf"},
        {xany(-std::numeric_limits<double>::infinity()), "-inf"},
        {xany(std::numeric_limits<double>::quiet_NaN()), "nan"},
        {xany("ab"), "\"ab\""},
        {xany(""), "\"\""},
        {xany("a\"b\nc"), "\"a\"b\nc\""}, // no escaping
        {xany(xstring()), "nil"},
        {xany(static_cast<xrstring>(nullptr)), "\"nil\""}, // a string value holding the nil string
        {xany(xint(1), tColorRtti()), "Green"},
        {xany(xint(3), tColorRtti()), "nil"}, // the value count is the enumeration's nil
        {xany(xint(7), tColorRtti()), "nil"}, // past the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(Print(c.value), c.text) << c.text;
}

TEST(Printer, StreamSettingsDecideNumberFormatting) {
    std::ostringstream out;
    out.precision(10);
    cipPrintXany(xany(3.14159265358979), out, 2);
    EXPECT_EQ(out.str(), "3.141592654");
}

TEST(Printer, Containers) {
    xrchandle<xintsequence> s(xintsequence::create());
    // An empty container keeps both brackets on lines of their own, and no line break follows the
    // last one. The step is the number of spaces per level, so 0 puts the items flush with the
    // brackets.
    EXPECT_EQ(Print(Obj(s.get())), "intseq\n[\n]");
    s->append(7);
    s->append(8);
    EXPECT_EQ(Print(Obj(s.get())), "intseq\n[\n  0 : 7\n  1 : 8\n]");
    EXPECT_EQ(Print(Obj(s.get()), 4), "intseq\n[\n    0 : 7\n    1 : 8\n]");
    EXPECT_EQ(Print(Obj(s.get()), 0), "intseq\n[\n0 : 7\n1 : 8\n]");

    xrchandle<xstringsequence> ss(xstringsequence::create());
    ss->append(xstring("x"));
    ss->append(xstring());
    EXPECT_EQ(Print(Obj(ss.get())), "stringseq\n[\n  0 : \"x\"\n  1 : nil\n]");

    xrchandle<xstringdictionary> d(xstringdictionary::create());
    d->set("a", xstring("x"));
    EXPECT_EQ(Print(Obj(d.get())), "stringdict\n{\n  \"a\" : \"x\"\n}");

    xrchandle<xbooldictionary> b(xbooldictionary::create());
    EXPECT_EQ(Print(Obj(b.get())), "booleandict\n{\n}");

    // Element (r, c) prints as 10 * r + c, so 10 at row 1, column 0 would expose swapped indexes.
    // Inner rows open a bracket without a type name.
    xrchandle<tMat2> m(new tMat2);
    EXPECT_EQ(Print(Obj(m.get())),
              "test::Mat2\n[\n  0 : [\n    0 : 0\n    1 : 1\n  ]\n  1 : [\n    0 : 10\n    1 : "
              "11\n  ]\n]");

    xrchandle<tChoice> c(new tChoice);
    c->which = 0;
    c->i = 9;
    EXPECT_EQ(Print(Obj(c.get())), "test::Choice\n{\n  Which : 0\n  I : 9\n}");
    // 4 matches no attribute, so the selector is printed as it is and a fixed text takes the place
    // of the value.
    c->which = 4;
    EXPECT_EQ(Print(Obj(c.get())), "test::Choice\n{\n  Which : 4\n  Unknown union attribute\n}");
}

TEST(Printer, NestedValuesIndentOneStepPerLevel) {
    xrchandle<tRay> ray(new tRay);
    ray->origin = new tPoint3;
    ray->direction = new tVector3;
    ray->origin->v[0] = 1;
    ray->origin->v[1] = 2;
    ray->origin->v[2] = 3;
    ray->direction->v[2] = 1;
    EXPECT_EQ(Print(Obj(ray.get())), "test::Ray\n"
                                     "{\n"
                                     "  Origin : test::Point3D\n"
                                     "  [\n"
                                     "    0 : 1\n"
                                     "    1 : 2\n"
                                     "    2 : 3\n"
                                     "  ]\n"
                                     "  Direction : test::Vector3D\n"
                                     "  [\n"
                                     "    0 : 0\n"
                                     "    1 : 0\n"
                                     "    2 : 1\n"
                                     "  ]\n"
                                     "}");

    xrchandle<xanysequence> outer(xanysequence::create());
    xrchandle<xanydictionary> inner(xanydictionary::create());
    xrchandle<xintsequence> leaf(xintsequence::create());
    leaf->append(5);
    inner->set("k", Obj(leaf.get()));
    outer->append(xany(xbool(1)));
    outer->append(Obj(inner.get()));
    outer->append(xany());
    EXPECT_EQ(Print(Obj(outer.get())), "anyseq\n"
                                       "[\n"
                                       "  0 : true\n"
                                       "  1 : anydict\n"
                                       "  {\n"
                                       "    \"k\" : intseq\n"
                                       "    [\n"
                                       "      0 : 5\n"
                                       "    ]\n"
                                       "  }\n"
                                       "  2 : \n"
                                       "]");
}

TEST(Printer, CyclesAndFailedReads) {
    xrchandle<tPair> p(new tPair);
    // The pair now holds a reference to itself. The printer marks the second meeting with the
    // object in place of following it, so the output ends.
    p->first = Obj(p.get());
    p->second = xany(xint(1));
    EXPECT_EQ(Print(Obj(p.get())), "test::Pair\n{\n  First : <printed>\n  Second : 1\n}");
    // Breaks the cycle, since the pair's count could not reach 0 while it refers to itself.
    p->first = xany();

    xrchandle<tFaulty> f(new tFaulty);
    // Each read fails by itself: three attributes in a row throw, and After is still printed. The
    // text depends on what was thrown, with one wording for CIP exceptions and one for others.
    EXPECT_EQ(Print(Obj(f.get())), "test::Faulty\n{\n  Good : 1\n  Bad : <ERROR: CIP exception>\n"
                                   "  Plain : <ERROR: CIP exception>\n  Odd : <ERROR: Unknown exception>\n"
                                   "  After : 2\n}");
}

TEST(Printer, StreamExceptionsPassOut) {
    xrchandle<xintsequence> s(xintsequence::create());
    s->append(1);
    struct Failing : std::streambuf {
        int overflow(int) override { return traits_type::eof(); } // every write fails
    } buf;
    std::ostream out(&buf);
    // Without this the stream would only set its badbit and nothing would be thrown. Here the
    // failure has to reach the caller, unlike a failed read, which is printed.
    out.exceptions(std::ios::badbit);
    EXPECT_THROW(cipPrintXany(xany(static_cast<xobject*>(s.get())), out, 2), std::ios_base::failure);
    EXPECT_EQ(countOf(s.get()), 1);
}

TEST(Printer, DepthLimitIsPrintedInPlaceOfTheValue) {
    // A chain one longer than the limit: its last link prints the error.
    xrchandle<tLink> head(new tLink);
    head->next = xany(xint(0));
    for (int i = 0; i < kCipTraverseMaxDepth; ++i) {
        xrchandle<tLink> l(new tLink);
        l->next = Obj(head.get());
        head = l;
    }
    std::string text = Print(Obj(head.get()), 1);
    EXPECT_NE(text.find("Next : <ERROR: Depth limit exceeded>\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\n}");
    while (!head.isNull()) { // released link by link
        // The next link is taken into a handle before the current one lets go of it; the other way
        // round the rest of the chain would be deleted at once, one nested destructor per link.
        // The tag check ends the walk at the tail, whose next is the int 0.
        xrchandle<tLink> next(head->next.getTag() == xany::tObject ? tLink::cast(head->next.toObject())
                                                                   : nullptr);
        head->next = xany();
        head = next;
    }
}

TEST(Printer, DisplayNameOfUnnamedRecordsShowsTheBases) {
    auto* a = new xrttistruct();
    a->init("A", true, 0, nullptr, 0, nullptr);
    auto* b = new xrttistruct();
    b->init("B", true, 0, nullptr, 0, nullptr);
    static xrttiobject* basesAB[] = {a, b};
    auto* unnamed = new xrttistruct();
    unnamed->init("", true, 2, basesAB, 0, nullptr);
    static xrttiobject* basesU[] = {unnamed, a};
    static xrttistruct* unnamed2 = nullptr; // records are never freed: keep them reachable
    unnamed2 = new xrttistruct();
    unnamed2->init(nullptr, true, 2, basesU, 0, nullptr);
    EXPECT_TRUE(cipTypeDisplayName(a) == "A");
    // Bases are listed from last to first, each followed by a space: {a, b} gives "B A ".
    EXPECT_TRUE(cipTypeDisplayName(unnamed) == "B A ");
    // An unnamed base contributes its own list plus the space: "A " from a, then "B A " and one
    // more, which makes the two spaces at the end.
    EXPECT_TRUE(cipTypeDisplayName(unnamed2) == "A B A  ");
    // A record that lists itself as a base is not named again.
    static xrttiobject* self[1];
    auto* loop = new xrttistruct();
    self[0] = loop;
    loop->init("", true, 1, self, 0, nullptr);
    // The inner mention adds an empty name and the space after it, which leaves a single space.
    EXPECT_TRUE(cipTypeDisplayName(loop) == " ");
}

} // namespace
