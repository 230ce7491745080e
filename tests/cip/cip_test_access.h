// What the tests of every module that stands on the object model need of it: an object's count,
// and the exception a call raised.
#pragma once

#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"

#include <cstdint>

/// Reads and sets an object's count, which only the counting itself touches otherwise.
struct xobjectTestAccess {
    static int32_t& count(xobject* o) { return o->refcount_; }
};
inline int32_t countOf(xobject* o) {
    return xobjectTestAccess::count(o);
}

/// Runs f and gives the raised exception viewed as X (held by the returned handle), or null when
/// f raises nothing or something else; the catcher's reference is released.
template <class X, class F> xrchandle<X> Raised(F f) {
    try {
        f();
    } catch (xthrowable* t) {
        xrchandle<X> h(X::softcast(t));
        xrcrelease(t); // the catcher's reference
        return h;
    }
    return nullptr;
}
