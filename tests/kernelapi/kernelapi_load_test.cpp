// Type records of the kernel classes and enumerations, and the class pattern's casts and kind tests
// for every kernel class against objects of every kind.
#include "kernelapi/kernel_test_support.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KBaseEnums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

/// The class pattern of one kernel class, reached through function pointers.
struct ClassProbe {
    // The record name as registered in the type map. The cast test also compares it with the type
    // name carried by a mismatch.
    const char* name;
    xrttiobject* (*rtti)();
    // soft gives null for an object of another class, while hard raises cipXTypeMismatch.
    xobject* (*soft)(xobject*);
    xobject* (*hard)(xobject*);
    // same accepts only an object that reports exactly this record. kind accepts derived classes
    // as well, so a KXSimple is of kind KXKernelError but not the same.
    bool (*same)(xobject*);
    bool (*kind)(xobject*);
};

// The lambdas capture nothing, so they convert to the plain function pointers of ClassProbe, one
// set for each class C.
template <class C> ClassProbe probe(const char* name) {
    return {name,
            &C::getClassRtti,
            [](xobject* o) -> xobject* {
                // The C part may lie at another address than the xobject part, so the result is
                // converted back to xobject* and can then be compared with the pointer passed in.
                C* c = C::softcast(o);
                return c ? static_cast<xobject*>(c) : nullptr;
            },
            [](xobject* o) -> xobject* {
                C* c = C::cast(o);
                return c ? static_cast<xobject*>(c) : nullptr;
            },
            &C::isObjSameAs,
            &C::isObjKindOf};
}

// Bit i stands for kClasses[i], so both lists must keep the same order and a new class goes into
// both at the same position. KXSimple_i, for example, has bits 6, 7 and 8, which is 64 + 128 + 256
// = 448.
enum Kind : unsigned {
    kCommon = 1u << 0,
    kCCommon = 1u << 1,
    kCAction = 1u << 2,
    kObj = 1u << 3,
    kSession = 1u << 4,
    kStream = 1u << 5,
    kXException = 1u << 6,
    kXKernelError = 1u << 7,
    kXSimple = 1u << 8,
    kXInvalidState = 1u << 9,
    kXInvalidArg = 1u << 10,
    kByteBuffer = 1u << 11,
};

// The position in this array is the bit number in Kind; see there before reordering.
const ClassProbe kClasses[] = {
    probe<KCommon>("KCommon::Common"),
    probe<KCCommon>("KCommon::CCommon"),
    probe<KCAction>("KCommon::CAction"),
    probe<KObj>("KCommon::Obj"),
    probe<KBaseSession>("KBaseSession::BaseSession"),
    probe<KCStream>("KIolib::CStream"),
    probe<KXException>("KException::XException"),
    probe<KXKernelError>("KException::XKernelError"),
    probe<KXSimple>("KException::XSimple"),
    probe<KXInvalidState>("KException::XInvalidState"),
    probe<KXInvalidArg>("KException::XInvalidArg"),
    probe<KByteBuffer>("KBase::ByteBuffer"),
};

struct Sample {
    const char* label;
    // The handle owns the sample, so the objects live as long as the vector returned by samples().
    xrchandle<xobject> object;
    unsigned kinds; // the classes it is a kind of
    unsigned same;  // the one class whose record it reports
};

std::vector<Sample> samples() {
    auto obj = new tObj(KSTATE_ACTIVE);
    // Holds the object before its twin is made and before KXInvalidState_i receives it, so that no
    // temporary reference is ever its last.
    xrchandle<KObj> held(obj);
    // Returns the raw twin, which the handle in Sample then takes up. The twin in turn keeps its
    // implementation alive, so the KXSimple_i and KXInvalidArg_i made inside these calls need no
    // handle of their own.
    auto twinOf = [](kkImplRoot* r) { return r->GetWrapper(); };
    // Static storage keeps the bytes valid after this function returns, while the byte buffer
    // sample is still in use.
    static unsigned char bytes[4];
    return {
        {"KObj_i", obj, kCommon | kObj, kObj},
        {"KObj_j", twinOf(obj), kCommon | kObj, kObj},
        {"session", new tSession, kCommon | kSession, kSession},
        {"client stream", new tMemStream, kCCommon | kStream, kStream},
        {"client action", new tClientAction, kCCommon | kCAction, kCAction},
        {"kernel callback", new tKernelCallback, kCCommon, kCCommon},
        {"KXException_i", new KXException_i, kXException, kXException},
        {"KXKernelError_i", new KXKernelError_i(3), kXException | kXKernelError, kXKernelError},
        {"KXSimple_i", new KXSimple_i(7), kXException | kXKernelError | kXSimple, kXSimple},
        {"KXInvalidState_i", new KXInvalidState_i(held), kXException | kXInvalidState, kXInvalidState},
        {"KXInvalidArg_i", new KXInvalidArg_i(2, 35), kXException | kXInvalidArg, kXInvalidArg},
        {"KXSimple_j", twinOf(new KXSimple_i(7)), kXException | kXKernelError | kXSimple, kXSimple},
        {"KXInvalidArg_j", twinOf(new KXInvalidArg_i(1, 0)), kXException | kXInvalidArg, kXInvalidArg},
        {"byte buffer", new KByteBuffer(bytes, 4, 0), kByteBuffer, kByteBuffer},
    };
}

TEST(KernelCasts, EveryClassAgainstEveryKindOfObject) {
    for (const Sample& s : samples()) {
        xobject* o = s.object.get();
        for (size_t i = 0; i < std::size(kClasses); ++i) {
            const ClassProbe& c = kClasses[i];
            SCOPED_TRACE(std::string(s.label) + " as " + c.name);
            // Reads the expectation for class i from the mask. For KXInvalidArg_i bits 6 and 10
            // are set, so it is a kind of KXException (i = 6) and KXInvalidArg (i = 10), while i =
            // 7 gives false.
            bool kind = (s.kinds >> i) & 1u;
            EXPECT_EQ(c.kind(o), kind);
            // At most one class matches here: a base class gives false even though the kind test
            // above gives true.
            EXPECT_EQ(c.same(o), ((s.same >> i) & 1u) != 0);
            // A successful view is the same object, reached through the class's own part.
            EXPECT_EQ(c.soft(o), kind ? o : nullptr);
            // Only null or not null is compared, since the view points at the class's own part and
            // its address may differ from o.
            void* view = o->dyndowncast(c.rtti());
            EXPECT_EQ(view != nullptr, kind);
            if (kind) {
                EXPECT_EQ(c.hard(o), o);
            } else {
                // A wrong hard cast has to name the class that was asked for, not the object's
                // own, and carry the object along.
                auto x = Raised<cipXTypeMismatch>([&] { c.hard(o); });
                ASSERT_FALSE(x.isNull());
                EXPECT_TRUE(x->getTypeName() == c.name);
                EXPECT_EQ(x->getCipObject().toObject(), o);
            }
        }
        // Every kernel object is also an "object".
        EXPECT_NE(o->dyndowncast(xobject::getClassRtti()), nullptr) << s.label;
    }
}

TEST(KernelCasts, NullAndTheUninitMarkerPassUnchanged) {
    // The marker is a special pointer value and not an object, so nothing may dereference it. The
    // kind and same tests have to recognise it before asking for a record.
    xobject* marker = cipUninitObject<xobject>();
    for (const ClassProbe& c : kClasses) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.soft(nullptr), nullptr);
        // Null passes even the hard cast without a mismatch.
        EXPECT_EQ(c.hard(nullptr), nullptr);
        EXPECT_FALSE(c.same(nullptr));
        EXPECT_FALSE(c.kind(nullptr));
        EXPECT_FALSE(c.kind(marker));
        EXPECT_FALSE(c.same(marker));
    }
    // These two casts are called directly and compared as plain integers. The probes would convert
    // the result to xobject*, which may adjust a pointer that is not null and is only valid for
    // real objects.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(KXSimple::softcast(marker)), kCipUninitObject);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(KCommon::cast(marker)), kCipUninitObject);
}

TEST(KernelCasts, AnImplementationReportsItsInterfaceRecord) {
    xrchandle<KObj> o(new tObj(KSTATE_ACTIVE));
    // tObj derives from KObj_i and has no record of its own, so the interface's record is what it
    // reports.
    EXPECT_EQ(o->getRtti(), KObj::getClassRtti());
    EXPECT_TRUE(o->getCipTypeName() == "KCommon::Obj");
    xrchandle<xobject> e(new KXSimple_i(1));
    EXPECT_TRUE(e->getCipTypeName() == "KException::XSimple");
}

/// One object-class record: name, getter, base name (or null), attributes "name:type" in order.
struct ClassRecord {
    // A null base means that the record has no base at all. attrs lists only attributes the class
    // adds itself: KXSimple has none here although it inherits ErrorCode.
    const char* name;
    xrttiobject* (*get)();
    const char* base;
    std::vector<std::string> attrs;
};

TEST(KernelRecords, ClassRecordsAreInTheMapWithTheirBasesAndAttributes) {
    const ClassRecord table[] = {
        {"KCommon::Common", &KCommon::getClassRtti, nullptr, {}},
        {"KCommon::CCommon", &KCCommon::getClassRtti, nullptr, {}},
        {"KCommon::CAction", &KCAction::getClassRtti, "KCommon::CCommon", {}},
        {"KCommon::Obj", &KObj::getClassRtti, "KCommon::Common", {}},
        {"KBaseSession::BaseSession", &KBaseSession::getClassRtti, "KCommon::Common", {}},
        {"KIolib::CStream", &KCStream::getClassRtti, "KCommon::CCommon", {}},
        {"KException::XException", &KXException::getClassRtti, nullptr, {}},
        {"KException::XKernelError",
         &KXKernelError::getClassRtti,
         "KException::XException",
         {"ErrorCode:int"}},
        {"KException::XSimple", &KXSimple::getClassRtti, "KException::XKernelError", {}},
        {"KException::XInvalidState",
         &KXInvalidState::getClassRtti,
         "KException::XException",
         {"Obj:KCommon::Obj"}},
        {"KException::XInvalidArg",
         &KXInvalidArg::getClassRtti,
         "KException::XException",
         {"ArgIndex:int", "ErrorCode:int"}},
        {"KBase::ByteBuffer", &KByteBuffer::getClassRtti, nullptr, {"Count:int"}},
    };
    for (const ClassRecord& r : table) {
        SCOPED_TRACE(r.name);
        // Registered at load: the map knows the name before anything asks the class.
        xrtti* mapped = cipRttiGetFromMap(r.name);
        ASSERT_NE(mapped, nullptr);
        // The map also holds enumeration records. The soft cast gives null for a record of another
        // kind, which the ASSERT then reports.
        auto* rec = xrttistruct::softcast(mapped);
        ASSERT_NE(rec, nullptr);
        // The getter must hand out the very record in the map. A second copy would break
        // comparisons by pointer, such as the one in AnImplementationReportsItsInterfaceRecord.
        EXPECT_EQ(static_cast<xrtti*>(r.get()), mapped);
        EXPECT_EQ(r.get(), r.get());
        EXPECT_TRUE(rec->isRefCountable());
        if (r.base) {
            ASSERT_EQ(rec->getBaseCount(), 1);
            EXPECT_STREQ(rec->getBase(0)->nameText(), r.base);
        } else {
            EXPECT_EQ(rec->getBaseCount(), 0);
        }
        std::vector<std::string> attrs;
        // Builds texts such as "ArgIndex:int", so a wrong name, type or order shows up in a single
        // vector comparison.
        for (int32_t i = 0; i < rec->getAttrCount(); ++i)
            attrs.push_back(std::string(rec->getAttr(i)->nameText()) + ":" +
                            rec->getAttr(i)->getType()->nameText());
        EXPECT_EQ(attrs, r.attrs);
        // getAttr(0) is null for a record without attributes, and the check then compares 0 with
        // 0. Otherwise it looks at the first attribute's flag only.
        EXPECT_EQ(rec->getAttr(0) ? rec->getAttr(0)->getFlag() : 0, 0);
    }
}

TEST(KernelRecords, EnumerationRecords) {
    struct Row {
        // last names the enumerator with the highest value, expected to be count - 1: KITEM_MISC
        // is 11 among the 12 values of ItemType.
        xrttienum* (*get)();
        const char* name;
        int32_t count;
        const char* last;
    };
    const Row table[] = {
        {&cipGetRtti_KCurveEvalLimit, "KBase::CurveEvalLimit", 3, "KCURVEEVAL_ANY"},
        {&cipGetRtti_KSplineTangentCondition, "KBase::SplineTangentCondition", 5, "KSPL_PERIODIC"},
        {&cipGetRtti_KItemType, "KBase::ItemType", 12, "KITEM_MISC"},
        {&cipGetRtti_KPIEdgeRepresentType, "KBase::PIEdgeRepresentType", 3, "KPIEDGE_UV_CURVES"},
        {&cipGetRtti_KPIConvertCurveType, "KBase::PIConvertCurveType", 3, "KPIConvert_CURVES_AS_BSPLINES"},
        {&cipGetRtti_KPIConvertSurfaceType, "KBase::PIConvertSurfaceType", 3,
         "KPIConvert_SURFACES_AS_BSPL_SURFACES"},
        {&cipGetRtti_KTraversal, "KBase::Traversal", 2, "KTRAVERSAL_REVERSED"},
        {&cipGetRtti_KAccuracyType, "KBase::AccuracyType", 2, "KACCURACY_ABSOLUTE"},
        {&cipGetRtti_KObjState, "KCommon::ObjState", 3, "KSTATE_DELETED"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cipRttiGetFromMap(r.name), static_cast<xrtti*>(r.get()));
        EXPECT_EQ(r.get()->getValueCount(), r.count);
        EXPECT_EQ(r.get()->getValue(r.last), r.count - 1);
        // The reverse lookup, from value to name, has to lead back to the same enumerator.
        EXPECT_TRUE(r.get()->getValueName(r.count - 1) == r.last);
    }
    // Compares the record with the C++ enumerators themselves, so a value that differs between the
    // two is noticed. KITEM_FEATURE covers a name other than the last.
    EXPECT_EQ(cipGetRtti_KItemType()->getValue("KITEM_FEATURE"), KITEM_FEATURE);
    EXPECT_EQ(cipGetRtti_KItemType()->getValue("KITEM_MISC"), KITEM_MISC);
    EXPECT_EQ(cipGetRtti_KObjState()->getValue("KSTATE_DORMANT"), KSTATE_DORMANT);
}

xany readAttr(xrttiobject* record, const char* name, xobject* o) {
    // The true argument lets the search reach attributes of base classes, which the KXSimple case
    // below depends on.
    xrttiattr* a = xrttistruct::cast(record)->findAttr(name, true);
    // A missing attribute is a failure that does not abort: the caller then gets an empty xany and
    // the test goes on.
    EXPECT_NE(a, nullptr) << name;
    return a ? a->getValue(o) : xany();
}

TEST(KernelRecords, AttributeReadersGoThroughTheClassesGetters) {
    xrchandle<xobject> err(new KXKernelError_i(10010));
    EXPECT_EQ(readAttr(KXKernelError::getClassRtti(), "ErrorCode", err.get()).toInt(), 10010);
    // The int nil sentinel reads as a nil value.
    xrchandle<xobject> nilCode(new KXKernelError_i(INT32_MIN));
    EXPECT_TRUE(readAttr(KXKernelError::getClassRtti(), "ErrorCode", nilCode.get()).isNil());
    // A simple error has its base's attribute.
    xrchandle<xobject> simple(new KXSimple_i(7));
    EXPECT_EQ(readAttr(KXSimple::getClassRtti(), "ErrorCode", simple.get()).toInt(), 7);

    xrchandle<xobject> arg(new KXInvalidArg_i(2, 35));
    EXPECT_EQ(readAttr(KXInvalidArg::getClassRtti(), "ArgIndex", arg.get()).toInt(), 2);
    EXPECT_EQ(readAttr(KXInvalidArg::getClassRtti(), "ErrorCode", arg.get()).toInt(), 35);

    // An invalid-state exception without an object is allowed, and its attribute reads as nil.
    xrchandle<xobject> noObj(new KXInvalidState_i(nullptr));
    EXPECT_TRUE(readAttr(KXInvalidState::getClassRtti(), "Obj", noObj.get()).isNil());
    xrchandle<KObj> obj(new tObj(KSTATE_DORMANT));
    xrchandle<xobject> withObj(new KXInvalidState_i(obj));
    // The attribute yields the object itself, so the pointers are compared and not the contents.
    EXPECT_EQ(readAttr(KXInvalidState::getClassRtti(), "Obj", withObj.get()).toObject(),
              static_cast<xobject*>(obj.get()));

    unsigned char bytes[8] = {};
    // Capacity 8 and count 5 differ on purpose: a reader that returned the capacity would fail.
    xrchandle<xobject> buf(new KByteBuffer(bytes, 8, 5));
    EXPECT_EQ(readAttr(KByteBuffer::getClassRtti(), "Count", buf.get()).toInt(), 5);

    // A reader handed an object of another class raises the mismatch, and the object stays.
    auto x = Raised<cipXTypeMismatch>([&] { readAttr(KXInvalidArg::getClassRtti(), "ArgIndex", err.get()); });
    ASSERT_FALSE(x.isNull());
    EXPECT_TRUE(x->getTypeName() == "KException::XInvalidArg");
    x = nullptr; // the mismatch held the object as its value
    // Only the handle err is left, so the failed read leaked no reference.
    EXPECT_EQ(countOf(err.get()), 1);
}

} // namespace
