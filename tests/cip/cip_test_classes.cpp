// Records and class pattern of the test classes: a few declarative lines per class.
#include "cip_test_support.h"

namespace {
// The second field tells whether the record is reference counted; it is true for every class here
// except tPlain.
constexpr cipStructDesc kCounted = {"test::Counted", true, {}, {}};
constexpr cipStructDesc kPlain = {"test::Plain", false, {}, {}};
constexpr cipStructDesc kPinned = {"test::Pinned", true, {}, {}};
// The base is named twice, as a record getter here and as a class in CIP_DEFINE_CLASS below, so
// change both together. Reading Size goes through getSize and gives 7.
constexpr cipStructDesc kDerived = {"test::Derived",
                                    true,
                                    {&tCounted::getClassRtti},
                                    {CIP_ATTR(tDerived, "Size", cipGetRtti_int, 0, getSize)}};
constexpr cipStructDesc kDerived2 = {"test::Derived2", true, {&tDerived::getClassRtti}, {}};
} // namespace

CIP_DEFINE_CLASS(tCounted, kCounted, xobject)
CIP_DEFINE_CLASS(tPlain, kPlain, xobject)
CIP_DEFINE_CLASS(tPinned, kPinned, xobject)
CIP_DEFINE_CLASS(tDerived, kDerived, tCounted)
CIP_DEFINE_CLASS(tDerived2, kDerived2, tDerived)
