// Casts, type records, the type map and the exception records.
#include "cip_test_support.h"

#include "cip/cipTypeMapNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks that objects, type records and exceptions agree with one another: an object leads to its
// record, a record reads the object's attributes, and a name leads back to the record through the
// type map. Failing calls run inside Raised, whose result is checked for null before the
// exception's fields are read. The type map is shared by the tests, and some of them enter records
// of their own under "test::" names. Exceptions are also objects with records, so the later tests
// cast them and read their attributes by the same route. The last group builds array and
// enumeration records from constant descriptions.
TEST(Casts, SoftcastAndCast) {
    xrchandle<tDerived2> d(new tDerived2);
    xobject* o = d.get();
    EXPECT_EQ(tCounted::softcast(nullptr), nullptr);
    // The uninitialized marker is a special address with no object behind it, so both casts must
    // hand it back unchanged instead of asking it for its type. It is compared as an integer for
    // the same reason.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tCounted::softcast(cipUninitObject<xobject>())), kCipUninitObject);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tCounted::cast(cipUninitObject<xobject>())), kCipUninitObject);
    EXPECT_EQ(tCounted::cast(nullptr), nullptr);
    // The expected pointer comes from static_cast, so a cast that found the right class but
    // returned the wrong base address would fail here.
    EXPECT_EQ(tCounted::softcast(o), static_cast<tCounted*>(d.get()));
    EXPECT_EQ(tDerived::cast(o), static_cast<tDerived*>(d.get()));
    EXPECT_EQ(tPlain::softcast(o), nullptr);

    // For an object of another type softcast answers null, while cast raises. The exception
    // carries the name of the class asked for, not the object's own class, together with the
    // object itself.
    auto x = Raised<cipXTypeMismatch>([&] { tPlain::cast(o); });
    ASSERT_FALSE(x.isNull());
    EXPECT_TRUE(x->getTypeName() == "test::Plain");
    EXPECT_EQ(x->getCipObject().toObject(), o);
    EXPECT_TRUE(x->getDescription() == "Object type mismatch");
}

TEST(Casts, CastOfExceptionToAnotherExceptionNamesTheRequestedClass) {
    auto null = Raised<cipXNegativeIndex>([] { ciphThrowNegativeIndex(-1); });
    ASSERT_FALSE(null.isNull());
    EXPECT_EQ(null->getIndex(), -1);
    EXPECT_TRUE(null->getDescription() == "Negative index");
    // The handle called null holds a live negative-index exception. It serves here as an object of
    // the wrong class for the next cast.
    xobject* o = null.get();
    auto x = Raised<cipXTypeMismatch>([&] { cipXTypeMismatch::cast(o); });
    ASSERT_FALSE(x.isNull());
    EXPECT_TRUE(x->getTypeName() == "ciplib::XTypeMismatch");
    // The exception's views: its base record gives the cipXException part.
    EXPECT_EQ(cipXException::cast(o), static_cast<cipXException*>(null.get()));
}

TEST(Casts, IsKindOfWalksBases) {
    xrchandle<tDerived2> d(new tDerived2);
    EXPECT_TRUE(d->isKindOf(tCounted::getClassRtti()));
    EXPECT_TRUE(d->isKindOf(xobject::getClassRtti()));
    // The record of "any" counts as a base of the object's class, while a null record matches
    // nothing and simply answers false.
    EXPECT_TRUE(d->isKindOf(cipGetRtti_any()));
    EXPECT_FALSE(d->isKindOf(tPlain::getClassRtti()));
    EXPECT_FALSE(d->isKindOf(nullptr));
    // isSameAs accepts the exact class only, so the direct base that isKindOf would accept is
    // refused.
    EXPECT_TRUE(d->isSameAs(tDerived2::getClassRtti()));
    EXPECT_FALSE(d->isSameAs(tDerived::getClassRtti()));
    EXPECT_TRUE(d->getCipTypeName() == "test::Derived2");
    // Called on a type record, isKindOf compares the types described, and a basic type is kind of
    // itself.
    EXPECT_TRUE(cipGetRtti_int()->isKindOf(cipGetRtti_int()));
    EXPECT_FALSE(cipGetRtti_int()->isKindOf(cipGetRtti_real()));
}

TEST(Records, AttributesAreReadThroughTheRecord) {
    auto* s = xrttistruct::cast(tDerived2::getClassRtti());
    ASSERT_NE(s, nullptr);
    // With false the search covers the record's own attributes only. "Size" is declared by the
    // base test::Derived, so it is found only when the search includes bases.
    EXPECT_EQ(s->findAttr("Size", false), nullptr);
    xrttiattr* size = s->findAttr("Size", true);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->getType(), cipGetRtti_int());
    xrchandle<tDerived2> d(new tDerived2);
    EXPECT_EQ(size->getValue(d.get()).toInt(), 7);
    // Reading the attribute must leave no reference behind, so the handle d is still the only
    // owner.
    EXPECT_EQ(countOf(d.get()), 1);
    auto* plain = new tPlain;
    // The attribute checks the object before reading it. The exception names test::Derived, the
    // class that declares "Size", and not test::Derived2, whose record was searched.
    auto x = Raised<cipXTypeMismatch>([&] { size->getValue(plain); });
    ASSERT_FALSE(x.isNull());
    EXPECT_TRUE(x->getTypeName() == "test::Derived");
    // The exception refers to the mismatched object, so it is dropped before that object is freed
    // by hand.
    x = nullptr;
    plain->xfree();
}

TEST(Records, RecordsAreNotCountedAndAnswerTheirMetaRecords) {
    xrtti* r = cipGetRtti_real();
    xrcattach(r);
    // A count of -1 marks an object that is not counted. Attach and release must both leave it
    // alone, since records are shared and no handle may end their life.
    EXPECT_EQ(countOf(r), -1);
    xrcrelease(r);
    EXPECT_TRUE(r->getCipTypeName() == "xrttibasic");
    EXPECT_NE(xrttibasic::softcast(r), nullptr);
    EXPECT_EQ(xrttiobject::softcast(r), nullptr);
    xrttiobject* o = tCounted::getClassRtti();
    EXPECT_TRUE(o->getCipTypeName() == "xrttistruct");
    EXPECT_NE(xrtti::softcast(o), nullptr);
    // As an object, a record is kind of its meta-record's bases and of nothing beside them.
    xobject* asObject = o;
    // Asked through an xobject pointer, the question is about the record as an object, not about
    // the type it describes. The answer therefore comes from its meta-record, xrttistruct.
    EXPECT_TRUE(asObject->isKindOf(xrttiobject::getClassRtti()));
    EXPECT_TRUE(asObject->isKindOf(xrtti::getClassRtti()));
    EXPECT_FALSE(asObject->isKindOf(xrttiarray::getClassRtti()));
}

TEST(Records, PropertiesEnumsAndOutOfRange) {
    xrtti* r = tPinned::getClassRtti();
    // A property that was never set reads as 0, so a stored 0 can't be told from a missing one.
    // Setting the same key again replaces the value.
    EXPECT_EQ(r->getProperty("never"), 0);
    r->setProperty("k", 1);
    r->setProperty("k", 2);
    EXPECT_EQ(r->getProperty("k"), 2);

    static const char* const kNames[] = {"red", "green"};
    static xrttienum colours("test::Colour", 2, kNames);
    // An enumeration value is the position of its name, so "green" is 1. An unknown name gives the
    // nil integer, not -1.
    EXPECT_EQ(colours.getValue("green"), 1);
    EXPECT_EQ(colours.getValue("blue"), kXintNil);
    // With two names the valid values are 0 and 1. The tests on either side, -1 and 2, must give a
    // nil string instead of reading outside the array.
    EXPECT_TRUE(colours.getValueName(-1).isNil());
    EXPECT_TRUE(colours.getValueName(2).isNil());
    // Index 1 lies past the single base, and index -1 lies before the first attribute. Both give
    // null and neither raises.
    EXPECT_EQ(tDerived2::getClassRtti()->getBase(1), nullptr);
    EXPECT_EQ(xrttistruct::cast(tDerived::getClassRtti())->getAttr(-1), nullptr);
}

TEST(TypeMap, FindsEveryBuiltInAndMetaRecordByName) {
    EXPECT_EQ(cipRttiGetFromMap("int"), cipGetRtti_int());
    EXPECT_EQ(cipRttiGetFromMap("object"), xobject::getClassRtti());
    EXPECT_EQ(cipRttiGetFromMap("xrttistruct"), xrttistruct::getClassRtti());
    const char* const names[] = {
        "bool",
        "int",
        "real",
        "string",
        "any",
        "object",
        "xrtti",
        "xrttibasic",
        "xrttienum",
        "xrttiobject",
        "xrttiattr",
        "xrttiattrseq",
        "xrttistruct",
        "xrttiarray",
        "xrttisequence",
        "xrttidictionary",
        "xrttiunion",
        "ciplib::XException",
        "ciplib::XArgs",
        "ciplib::XFunc",
        "ciplib::XExternFunc",
        "ciplib::XNull",
        "ciplib::XTypeMismatch",
        "ciplib::XInvalidArrayIndex",
        "ciplib::XInvalidSeqIndex",
        "ciplib::XInvalidDictIndex",
        "ciplib::XInvalidDictKey",
        "ciplib::XNegativeIndex",
        "ciplib::XNotInitialized",
        "ciplib::XRefCountable",
        "ciplib::XNativeException",
        "ciplib::XConnectionClosed",
        "ciplib::XS11nException",
        "ciplib::XSoapFault",
        "cipjava::XCannotConnect",
        "cipjava::XMsgStringTooLong",
        "cipjava::XFlushFailed",
        "cipjava::XNullInNonOptArg",
        "cipjava::XTimeout",
    };
    for (const char* n : names) {
        xrtti* r = cipRttiGetFromMap(n);
        ASSERT_NE(r, nullptr) << n;
        EXPECT_TRUE(r->getName() == n);
        std::string wrong(n);
        // Lookup is case-sensitive. The shift turns a lowercase first letter into its capital, for
        // example "int" into "Int", so each name added to the list must begin with a lowercase
        // letter.
        wrong[0] = static_cast<char>(wrong[0] - 'a' + 'A');
        EXPECT_EQ(cipRttiGetFromMap(wrong.c_str()), nullptr) << wrong;
    }
    EXPECT_EQ(cipRttiGetFromMap(""), nullptr);
    EXPECT_EQ(cipRttiGetFromMap(nullptr), nullptr);
    EXPECT_EQ(cipRttiGetFromMap("never::Entered"), nullptr);
}

TEST(TypeMap, NamesListEveryEntryInByteOrder) {
    const std::vector<std::string> names = cipTypeMapNames();
    // Guards the loop below, which would pass without checking anything if the list were empty.
    ASSERT_GT(names.size(), 100u);
    for (size_t i = 0; i < names.size(); ++i) {
        // The strict comparison proves both the order and the absence of duplicates. std::string
        // compares bytes as unsigned values, so this is plain byte order.
        if (i > 0) EXPECT_LT(names[i - 1], names[i]);
        xrtti* r = cipRttiGetFromMap(names[i].c_str());
        ASSERT_NE(r, nullptr) << names[i];
        EXPECT_TRUE(r->getName() == names[i].c_str()) << names[i];
    }
}

TEST(TypeMap, LaterRecordOfEqualNameTakesThePlace) {
    // The map hands back the address of the record it was given, so both records are static and
    // outlive the test.
    static xrttibasic first("test::Twice"), second("test::Twice");
    cipRttiAddToMap(&first);
    cipRttiAddToMap(&second);
    EXPECT_EQ(cipRttiGetFromMap("test::Twice"), &second);
    // Two separate records of equal name count as the same type, so a pointer obtained before the
    // replacement still compares equal.
    EXPECT_TRUE(first.isSameAs(&second));
}

TEST(ExceptionRecords, CatalogueMarksBasesAndAttributes) {
    struct Row {
        const char* name;
        bool counted;
        const char* base;
        int attrs;
    };
    // A null base means that the record must have no bases. The attribute counts cover the class's
    // own attributes only: cipjava::XFlushFailed has 0 although its base ciplib::XException has 1.
    const Row rows[] = {
        {"ciplib::XException", true, nullptr, 1},
        {"ciplib::XFunc", true, nullptr, 2},
        {"ciplib::XSoapFault", true, "ciplib::XS11nException", 3},
        {"ciplib::XInvalidArrayIndex", true, "ciplib::XException", 3},
        {"cipjava::XCannotConnect", false, "ciplib::XException", 2},
        {"cipjava::XFlushFailed", false, "ciplib::XException", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* s = xrttistruct::softcast(cipRttiGetFromMap(row.name));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->isRefCountable(), row.counted);
        EXPECT_EQ(s->getAttrCount(), row.attrs);
        if (row.base)
            EXPECT_TRUE(s->getBase(0)->getName() == row.base);
        else
            EXPECT_EQ(s->getBaseCount(), 0);
    }
    auto* fault = xrttistruct::cast(cipXSoapFault::getClassRtti());
    EXPECT_EQ(fault->findAttr("FaultDetail", false)->getFlag(), 1);
    EXPECT_NE(fault->findAttr("Description", true), nullptr);
}

TEST(ExceptionRecords, AttributesOfACaughtExceptionReadThroughItsRecord) {
    xrchandle<tCounted> victim(new tCounted);
    auto x = Raised<cipXTypeMismatch>([&] { cipXTypeMismatch::Throw("test::Wanted", xany(victim.get())); });
    ASSERT_FALSE(x.isNull());
    // Starts from the record the exception itself reports, so its fields are read by name without
    // the typed getters. The values must match what Throw was given.
    auto* rec = xrttistruct::cast(x->getRtti());
    EXPECT_TRUE(rec->findAttr("Description", true)->getValue(x.get()).toXString() == "Object type mismatch");
    EXPECT_TRUE(rec->findAttr("TypeName", true)->getValue(x.get()).toXString() == "test::Wanted");
    EXPECT_EQ(rec->findAttr("CipObject", true)->getValue(x.get()).toObject(), victim.get());
}

TEST(ExceptionRecords, ThrowFunctionsFillTheirFields) {
    auto a = Raised<cipXInvalidArrayIndex>([] { ciphThrowInvalidArrayIndex(nullptr, 0, 3); });
    ASSERT_FALSE(a.isNull());
    // A null object pointer is stored as nil, so the exception can be raised where there is no
    // array object to name.
    EXPECT_TRUE(a->getCipObject().isNil());
    EXPECT_EQ(a->getDimension(), 0);
    EXPECT_EQ(a->getIndex(), 3);
    EXPECT_TRUE(a->getDescription() == "Array index is out of range");
    auto d = Raised<cipXInvalidDictIndex>([] { ciphThrowInvalidDictIndex(nullptr, 40); });
    ASSERT_FALSE(d.isNull());
    EXPECT_TRUE(d->getDescription() == "Dictionary index is out of range");
    auto n = Raised<cipXNativeException>([] { cipXNativeException::Throw("disk on fire"); });
    ASSERT_FALSE(n.isNull());
    EXPECT_TRUE(n->getStringRep() == "disk on fire");

    xrchandle<cipXNativeException> made = cipCreateNativeException("made");
    // The text passed in becomes the string representation, while the description stays the fixed
    // text of the class. The exception is created without being thrown, and the returned handle is
    // its only owner.
    EXPECT_TRUE(made->getStringRep() == "made");
    EXPECT_TRUE(made->getDescription() == "Native exception");
    EXPECT_EQ(countOf(made.get()), 1);
}

TEST(ExceptionRecords, JavaExceptionsAreNotCountedAndFreedByTheirOwner) {
    auto* x = new cipjavaXTimeout;
    x->setOpName("connect");
    try {
        // The exception is thrown as a pointer, and the catch block receives that pointer. No
        // count ends this object's life, so the catcher must call xfree once it has finished
        // reading the fields.
        xthrow(xrcunihandle<xthrowable>(x));
    } catch (xthrowable* t) {
        EXPECT_EQ(countOf(t), -1);
        xrcrelease(t); // leaves it alone
        auto* j = cipjavaXTimeout::cast(t);
        EXPECT_TRUE(j->getOpName() == "connect");
        t->xfree();
    }
}

} // namespace

namespace {

// A fixed array class and an enumeration described as data, as later record kinds are.
xany elementOfTriple(xobject*, const int32_t* indices) {
    // The element depends on the index alone and the object is ignored, which lets the test read
    // through the record with a null object.
    return xany(static_cast<xint>(indices[0] * 10));
}
// The element type is given as a function and not as a record, so the description can be a
// compile-time constant and the record is fetched when it is needed.
constexpr cipArrayDesc kTriple = {"test::Triple", true, {3}, cipGetRtti_real, 0, elementOfTriple};
constexpr cipEnumDesc kMood = {"test::Mood", {"calm", "cross"}};
xrttienum* g_mood = nullptr;

TEST(RecordBuilder, ArrayAndEnumRecordsFromSpecs) {
    // The slot remembers the record between calls and must start as null. The first call fills it
    // and the second returns the same record.
    xrttiobject* slot = nullptr;
    xrttiobject* r = cipMakeRecord(slot, kTriple);
    EXPECT_EQ(cipMakeRecord(slot, kTriple), r); // made once
    auto* a = xrttiarray::cast(r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cipRttiGetFromMap("test::Triple"), r);
    EXPECT_EQ(a->getDimCount(), 1);
    EXPECT_EQ(a->getDim(0), 3);
    // The record has one dimension, so asking for dimension 1 gives the nil integer.
    EXPECT_EQ(a->getDim(1), kXintNil);
    EXPECT_EQ(a->getElemType(), cipGetRtti_real());
    const int32_t at[] = {2};
    // Index 2 passes through elementOfTriple and comes back as 2 * 10 = 20.
    EXPECT_EQ(a->getValue(nullptr, at).toInt(), 20);

    xrttienum* e = cipMakeEnum(g_mood, kMood);
    EXPECT_EQ(cipRttiGetFromMap("test::Mood"), e);
    EXPECT_EQ(e->getValueCount(), 2);
    EXPECT_EQ(e->getValue("cross"), 1);
    EXPECT_TRUE(e->getValueName(0) == "calm");
    EXPECT_TRUE(e->getCipTypeName() == "xrttienum");
}

TEST(RecordBuilder, AttributeSequenceMetaRecord) {
    auto* seq = xrttisequence::cast(cipRttiGetFromMap("xrttiattrseq"));
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->getElemType(), xrttiattr::getClassRtti());
    EXPECT_FALSE(seq->isRefCountable());
    // A basic type record is a valid object but not an attribute sequence. The sequence record
    // must notice this before it reads a size from it.
    xrtti* any = cipGetRtti_any();
    auto x = Raised<cipXTypeMismatch>([&] { seq->getSize(any); });
    ASSERT_FALSE(x.isNull());
    EXPECT_TRUE(x->getTypeName() == "xrttiattrseq");
}

} // namespace
