// The tagged value: construction, assignment with the plain types' markers, conversions, records.
#include "vbase/cip/xany.h"

#include "cip/cipFatal.h"
#include "cip/cipTypeMap_internal.h"
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrtti.h"

#include <cstdint>
#include <utility>

namespace {

/// A conversion to a type the value does not hold: reported to the caller, never a process stop.
[[noreturn]] void conversionFailed(const char* typeName, const xany& value) {
    cipXTypeMismatch::Throw(typeName, value);
}

} // namespace

xany::xany(const xany& other) : tag_(tUninit) {
    // Nothing to drop yet: take the other's payload and one more reference on it.
    if (other.tag_ < tUninit || other.tag_ > tObject) {
        // The range test relies on tUninit being the lowest tag and tObject the highest; a new tag
        // has to be placed between them.
        _Abort("Can not be here.", kCipSrcXobject, 196);
        return;
    }
    v_ = other.v_;
    if (other.tag_ == tString)
        xstrlock_c(v_.s);
    else if (other.tag_ == tObject && !cipIsNoObject(v_.o))
        xrcattach(v_.o);
    // Set last, so the value counts as uninitialised until payload and reference are both in
    // place.
    tag_ = other.tag_;
}

xany::xany(xobject* object) : tag_(tUninit) {
    // The marker is a special address and not an object, so it is recognised by its number before
    // anything could follow the pointer.
    if (reinterpret_cast<uintptr_t>(object) == kCipUninitObject) return;
    if (!object) {
        tag_ = tNil;
        return;
    }
    // The reference taken here is the one drop() gives back.
    xrcattach(object);
    v_.o = object;
    tag_ = tObject;
}

// Two integers are reserved as markers and never stored as tInt: one leaves the value
// uninitialised, the other makes it nil. toInt() turns the tags back into the same markers, so a
// round trip keeps them.
xany::xany(xint value) : tag_(tUninit) {
    if (value == kXintUninit) return;
    if (value == kXintNil) {
        tag_ = tNil;
        return;
    }
    v_.i = value;
    tag_ = tInt;
}

xany::xany(xbool value) : tag_(tUninit) {
    if (value == kXboolUninit) return;
    if (value == kXboolNil) {
        tag_ = tNil;
        return;
    }
    v_.b = value;
    tag_ = tBool;
}

xany::xany(xreal value) : tag_(tUninit) {
    if (value == kXrealUninit) // exact comparisons: a NaN is a value
        return;
    // Nil becomes a tag of its own, so all nil values look alike whatever plain type they came
    // from.
    if (value == kXrealNil) {
        tag_ = tNil;
        return;
    }
    v_.r = value;
    tag_ = tReal;
}

xany::xany(xrstring text) : tag_(tUninit) {
    // The markers are compared as pointers, not by content, so no ordinary text can be mistaken
    // for one.
    if (text == kXrstringUninit) return;
    if (text == kXrstringNil) {
        tag_ = tNil;
        return;
    }
    v_.s = xstring::fromCString(text); // null gives the nil string, "" the shared empty buffer
    tag_ = tString;
}

xany::xany(const xstring& value) : tag_(tUninit) {
    if (value.isNil()) {
        tag_ = tNil;
        return;
    }
    // drop() will unlock this handle, so the payload must bring a reference of its own.
    v_.s = value.getxstring_c();
    tag_ = tString;
}

xany::xany(xint value, xrttienum* record) : tag_(tUninit) {
    if (value == kXintUninit) return;
    // A value equal to the number of names also means nil: with three names, 0 to 2 are stored and
    // 3 gives nil. Without a record the value could not be named, so that is nil too.
    if (value == kXintNil || !record || value == record->getValueCount()) {
        tag_ = tNil;
        return;
    }
    v_.en.value = value;
    v_.en.record = record;
    tag_ = tEnum;
}

xany::~xany() {
    drop();
}

// Gives back the reference held by a string or an object; the other tags own nothing. Payload bits
// remain, but the tag no longer lets them be used.
void xany::drop() noexcept {
    if (tag_ == tString)
        xstrunlock_c(v_.s);
    else if (tag_ == tObject)
        xrcrelease_c(v_.o);
    tag_ = tUninit;
}

// Takes over the payload without touching reference counts. It does not release what this value
// held, so drop() must have run first.
void xany::moveFrom(xany& other) noexcept {
    tag_ = other.tag_;
    v_ = other.v_;
    // Without this the source's destructor would give back the reference that now belongs here.
    other.tag_ = tUninit;
}

xany& xany::operator=(const xany& other) {
    // The new payload and its reference first, then the old one is dropped.
    xany fresh;
    switch (other.tag_) {
    case tUninit:
    case tNil:
        fresh.tag_ = other.tag_;
        break;
    case tInt:
    case tBool:
    case tReal:
    case tEnum:
        fresh.tag_ = other.tag_;
        fresh.v_ = other.v_;
        break;
    case tString:
        xstrlock_c(other.v_.s);
        fresh.v_.s = other.v_.s;
        fresh.tag_ = tString;
        break;
    case tObject:
        // The special no-object pointers have no reference count to raise; they are copied as they
        // are.
        if (!cipIsNoObject(other.v_.o)) xrcattach(other.v_.o);
        fresh.v_.o = other.v_.o;
        fresh.tag_ = tObject;
        break;
    default:
        _Abort("Can not be here.", kCipSrcXobject, 196);
        return *this;
    }
    // Dropping only now keeps self-assignment working: in a = a the extra reference held by fresh
    // keeps the payload alive through the drop. It also covers a source that lives inside the
    // object being released.
    drop();
    moveFrom(fresh);
    return *this;
}

xint xany::toInt() const {
    switch (tag_) {
    case tNil:
        return kXintNil;
    case tUninit:
        return kXintUninit;
    case tInt:
        return v_.i;
    // An enumeration value is readable as its number, the one case where a conversion accepts a
    // second type; the enum record is lost on the way.
    case tEnum:
        return v_.en.value;
    default:
        conversionFailed("int", *this);
    }
}

// There is no conversion by truth value: an integer 1 fails here just as a string does.
xbool xany::toBool() const {
    switch (tag_) {
    case tNil:
        return kXboolNil;
    case tUninit:
        return kXboolUninit;
    case tBool:
        return v_.b;
    default:
        conversionFailed("bool", *this);
    }
}

// Integers are not widened, so a value stored as tInt raises a mismatch and has to be read with
// toInt().
xreal xany::toReal() const {
    switch (tag_) {
    case tNil:
        return kXrealNil;
    case tUninit:
        return kXrealUninit;
    case tReal:
        return v_.r;
    default:
        conversionFailed("real", *this);
    }
}

xrstring xany::toRString() const {
    switch (tag_) {
    case tNil:
        return kXrstringNil;
    case tUninit:
        return kXrstringUninit;
    case tString:
        // No reference is added for the caller, so the pointer should not outlive the string held
        // here.
        return xstrgetmb_c(v_.s);
    default:
        conversionFailed("string", *this);
    }
}

xobject* xany::toObject() const {
    switch (tag_) {
    case tNil:
        return nullptr;
    case tUninit:
        return cipUninitObject<xobject>();
    case tObject:
        // The pointer is lent without a new reference; a caller that keeps it beyond this value's
        // life must attach it.
        return v_.o;
    default:
        conversionFailed("object", *this);
    }
}

xstring xany::toXString() const {
    // Unlike toRString(), a value of another type is not an error here: it gives a default
    // xstring.
    if (tag_ != tString) return xstring();
    xstrlock_c(v_.s); // the new string adopts this reference
    return xstring(v_.s);
}

// Answers the type of what is held at the moment, not a declared type; nil and uninitialised
// values both report the general "any" record.
xrtti* xany::getRtti() const {
    switch (tag_) {
    case tUninit:
    case tNil:
        return cipGetRtti_any();
    case tInt:
        return cipGetRtti_int();
    case tBool:
        return cipGetRtti_bool();
    case tReal:
        return cipGetRtti_real();
    case tString:
        return cipGetRtti_string();
    case tEnum:
        // The record travels with the value, since the number alone does not tell which
        // enumeration it belongs to.
        return v_.en.record;
    case tObject:
        // Asks the object itself, so the answer is its own record and not the general one for
        // xobject.
        return v_.o->getRtti();
    default:
        _Abort("Can not be here.", kCipSrcXobject, 271);
        return cipGetRtti_any();
    }
}
