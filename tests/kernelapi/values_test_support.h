// Helpers of the value and list tests: an object's count and the exception a call raises.
#pragma once

#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"

#include <cstdint>

/// Reads an object's count, which only the counting itself touches otherwise.
struct xobjectTestAccess {
    static int32_t& count(xobject* o) { return o->refcount_; }
};
inline int32_t countOf(xobject* o) {
    return xobjectTestAccess::count(o);
}

/// Runs f and returns the caught exception viewed as X (null when nothing or another class was
/// thrown); the catcher's reference is released.
template <class X, class F> xrchandle<X> Raised(F f) {
    try {
        f();
    } catch (xthrowable* t) {
        xrchandle<X> h(X::softcast(t));
        xrcrelease(t);
        return h;
    }
    return nullptr;
}
