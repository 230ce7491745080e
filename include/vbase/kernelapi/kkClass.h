/// \file
/// The class pattern of the kernel's object classes: the object model's pattern (cipClass.h) plus the
/// two static kind tests that every kernel interface class offers its clients.
///
///   class VB_API KThing : public virtual xobject, public virtual KCommon {
///       KK_DECLARE_CLASS(KThing);
///   };
///   constexpr cipStructDesc kThing = {"KBase::Thing", true, {&KCommon::getClassRtti}, {}};
///   KK_DEFINE_CLASS(KThing, kThing, KCommon)
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xobject.h"

/// Declares the object model's pattern and `isObjSameAs` / `isObjKindOf` inside a class body.
#define KK_DECLARE_CLASS(Self)                                                                               \
    CIP_DECLARE_CLASS(Self);                                                                                 \
                                                                                                             \
public:                                                                                                      \
    /** The object's record is this class's own (false for null and the uninit marker). */                   \
    static bool isObjSameAs(xobject* object);                                                                \
    /** The object's record is this class's or derives from it (false for null and the marker). */           \
    static bool isObjKindOf(xobject* object);                                                                \
    static_assert(true)

/// Defines the pattern of `Self` from its record description; the bases are its direct bases with a record.
#define KK_DEFINE_CLASS(Self, desc, ...)                                                                     \
    CIP_DEFINE_CLASS(Self, desc, __VA_ARGS__)                                                                \
    bool Self::isObjSameAs(xobject* object) {                                                                \
        return !cipIsNoObject(object) && object->isSameAs(getClassRtti());                                   \
    }                                                                                                        \
    bool Self::isObjKindOf(xobject* object) {                                                                \
        return !cipIsNoObject(object) && object->isKindOf(getClassRtti());                                   \
    }
