// The tagged value: tags, markers of each plain type, references it holds, conversions, records.
#include "cip_test_support.h"

#include "cip/cipTypeMap_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Checks the tagged value from the outside: which tag each constructor picks, what the conversions
// return or raise, how long held objects live and which type record a value reports. The cases
// build an xany from a typed argument and read it back, so the static type of the argument decides
// the constructor and the casts in the tables matter. The test of object lifetime relies on the
// shared Tally counters, which it resets first because they outlive a single test.
struct TagCase {
    const char* what;
    xany value;
    xany::Tag tag;
};

// Nil and uninit carry no type of their own: a nil int, a nil real and a null object pointer give
// the same tNil. A null xrstring differs from a null object, as it stays a tString value.
TEST(Xany, MarkersOfEachPlainTypeGiveNilAndUninit) {
    const TagCase cases[] = {
        {"default", xany(), xany::tUninit},
        {"nil tag", xany(xany::tNil), xany::tNil},
        {"int nil", xany(kXintNil), xany::tNil},
        {"int uninit", xany(kXintUninit), xany::tUninit},
        {"int", xany(xint{5}), xany::tInt},
        {"bool nil", xany(kXboolNil), xany::tNil},
        {"bool uninit", xany(kXboolUninit), xany::tUninit},
        {"bool", xany(xbool{1}), xany::tBool},
        {"real nil", xany(kXrealNil), xany::tNil},
        {"real uninit", xany(kXrealUninit), xany::tUninit},
        {"real", xany(1.5), xany::tReal},
        {"real NaN is a value", xany(std::nan("")), xany::tReal},
        {"text nil", xany(kXrstringNil), xany::tNil},
        {"text uninit", xany(kXrstringUninit), xany::tUninit},
        {"null text holds the nil string", xany(static_cast<xrstring>(nullptr)), xany::tString},
        {"text", xany("abc"), xany::tString},
        {"nil xstring", xany(xstring()), xany::tNil},
        {"object null", xany(static_cast<xobject*>(nullptr)), xany::tNil},
        {"object marker", xany(cipUninitObject<xobject>()), xany::tUninit},
    };
    for (const TagCase& c : cases)
        EXPECT_EQ(c.value.getTag(), c.tag) << c.what;
}

TEST(Xany, ConversionsGiveBackValuesAndMarkers) {
    EXPECT_EQ(xany(kXintNil).toInt(), kXintNil);
    EXPECT_EQ(xany(kXintUninit).toInt(), kXintUninit);
    EXPECT_EQ(xany(xint{-3}).toInt(), -3);
    EXPECT_EQ(xany(xbool{0x10}).toBool(), 0x10); // a byte, not a C++ bool
    EXPECT_EQ(xany().toBool(), kXboolUninit);
    EXPECT_EQ(xany(xany::tNil).toReal(), kXrealNil);
    EXPECT_EQ(xany(1.5).toReal(), 1.5);
    // These two compare addresses, not characters, so the conversion must hand back the marker
    // pointer itself and not a copy of its text.
    EXPECT_EQ(xany(xany::tNil).toRString(), kXrstringNil);
    EXPECT_EQ(xany().toRString(), kXrstringUninit);
    EXPECT_STREQ(xany("abc").toRString(), "abc");
    EXPECT_EQ(xany(static_cast<xrstring>(nullptr)).toRString(), kXrstringNil);
    EXPECT_EQ(xany(xany::tNil).toObject(), nullptr);
    // The marker is not a real object, so its address is compared as a number and nothing is read
    // through it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(xany().toObject()), kCipUninitObject);
    xstring wide(L"wide");
    EXPECT_STREQ(xany(wide).toRString(), "wide"); // the multibyte view made on demand
    xint viaOperator = xany(xint{9});
    EXPECT_EQ(viaOperator, 9);
}

TEST(Xany, FailedConversionRaisesTypeMismatchWithTheTargetName) {
    struct Case {
        const char* target;
        void (*convert)(const xany&);
    };
    const Case cases[] = {
        {"int", [](const xany& a) { (void)a.toInt(); }},
        {"bool", [](const xany& a) { (void)a.toBool(); }},
        {"real", [](const xany& a) { (void)a.toReal(); }},
        {"string", [](const xany& a) { (void)a.toRString(); }},
        {"object", [](const xany& a) { (void)a.toObject(); }},
    };
    // Entry i is fed to conversion i and must be of a type that it refuses: a bool does not pass
    // as an int, nor an int as a real.
    const xany wrong[] = {xany(xbool{1}), xany(xint{1}), xany(xint{1}), xany(xint{1}), xany("x")};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].target);
        auto x = Raised<cipXTypeMismatch>([&] { cases[i].convert(wrong[i]); });
        ASSERT_FALSE(x.isNull());
        EXPECT_TRUE(x->getTypeName() == cases[i].target);
        EXPECT_EQ(x->getCipObject().getTag(), wrong[i].getTag());
    }
}

TEST(Xany, ObjectReferencesFollowCopiesAndAssignments) {
    Tally::reset();
    {
        xany a(static_cast<xobject*>(new tCounted));
        xobject* o = a.toObject();
        EXPECT_EQ(countOf(o), 1);
        // Releasing the old value before attaching the new one would take the count from 1 to 0
        // and delete the object in mid-assignment.
        const xany& same = a;
        a = same; // the only reference: stays alive
        EXPECT_EQ(countOf(o), 1);
        {
            xany b(a);
            EXPECT_EQ(countOf(o), 2);
            // Overwriting with a plain value must give up the object reference, or the count would
            // stay at 2.
            b = xint{3};
            EXPECT_EQ(countOf(o), 1);
        }
        EXPECT_EQ(Tally::live, 1);
    }
    EXPECT_EQ(Tally::live, 0);
    EXPECT_EQ(Tally::deletes, 1);
}

TEST(Xany, EnumerationValuesAndRecords) {
    static const char* const kNames[] = {"low", "high"};
    static xrttienum level("test::Level", 2, kNames);
    // Two names give the valid values 0 and 1, so 1 is the last one that keeps the tEnum tag.
    xany v(xint{1}, &level);
    EXPECT_EQ(v.getTag(), xany::tEnum);
    EXPECT_EQ(v.getRtti(), &level);
    EXPECT_EQ(v.toInt(), 1);                               // an enumeration converts to int
    EXPECT_EQ(xany(xint{2}, &level).getTag(), xany::tNil); // the value count is nil
    EXPECT_EQ(xany(kXintUninit, &level).getTag(), xany::tUninit);
    xany copy = v;
    EXPECT_EQ(copy.getEnumRtti(), &level);
}

TEST(Xany, RecordsOfTheValue) {
    EXPECT_EQ(xany().getRtti(), cipGetRtti_any());
    EXPECT_EQ(xany(xany::tNil).getRtti(), cipGetRtti_any());
    EXPECT_EQ(xany(xint{1}).getRtti(), cipGetRtti_int());
    EXPECT_EQ(xany(xbool{1}).getRtti(), cipGetRtti_bool());
    EXPECT_EQ(xany(2.0).getRtti(), cipGetRtti_real());
    EXPECT_EQ(xany("s").getRtti(), cipGetRtti_string());
    // The argument below is typed as xobject*, so the derived record has to come from the object
    // itself.
    xrchandle<tDerived> d(new tDerived);
    EXPECT_EQ(xany(static_cast<xobject*>(d.get())).getRtti(), tDerived::getClassRtti());
}

TEST(Xany, StringPayloadSharesTheBuffer) {
    xstring s("shared");
    xany a(s);
    xany b(a);
    EXPECT_EQ(a.toRString(), b.toRString()); // one buffer, one view
    xstring back = b.toXString();
    EXPECT_TRUE(back == "shared");
    EXPECT_TRUE(xany("").toXString() == "");
}

} // namespace
