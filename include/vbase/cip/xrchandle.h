/// \file
/// Counted handles of the object model.
///
/// `xrchandle<T>` holds one pointer: constructing or copying attaches, assigning attaches the new
/// object before releasing the old one (so self-assignment is harmless), destroying releases.
/// Compared to it, `xrcunihandle<T>` also keeps whether the object's class is reference counted and
/// releases only such objects; it always attaches. Neither ever holds the uninit object marker.
#pragma once

#include "vbase/cip/xobject.h"

#include <cstddef>

/// The ordinary counted handle of one object pointer.
template <class T> class xrchandle {
public:
    xrchandle() noexcept : p_(nullptr) {}
    /// The empty handle; the literal 0 (its value is not looked at).
    xrchandle(std::nullptr_t) noexcept : p_(nullptr) {}
    xrchandle(int) noexcept : p_(nullptr) {}
    xrchandle(T* p) : p_(p) { attach(p); }
    xrchandle(const xrchandle& other) : p_(other.p_) { attach(p_); }
    ~xrchandle() {
        T* p = p_;
        p_ = nullptr;
        release(p);
    }

    xrchandle& operator=(T* p) {
        attach(p);
        T* old = p_;
        p_ = p;
        release(old);
        return *this;
    }
    xrchandle& operator=(const xrchandle& other) { return *this = other.p_; }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    bool isNull() const { return p_ == nullptr; }

private:
    static void attach(T* p) {
        if (p) xrcattach(static_cast<xobject*>(p));
    }
    static void release(T* p) {
        if (p) xrcrelease(static_cast<xobject*>(p));
    }

    T* p_;
};

/// A handle of a pointer and a counted flag: it releases only objects of a reference-counted class.
template <class T> class xrcunihandle {
public:
    xrcunihandle() noexcept : p_(nullptr), counted_(false) {}
    xrcunihandle(T* p) : p_(nullptr), counted_(false) { take(p); }
    xrcunihandle(const xrcunihandle& other) : p_(nullptr), counted_(false) { take(other.p_); }
    xrcunihandle& operator=(const xrcunihandle&) = delete;
    ~xrcunihandle() { release(); }

    /// Releases a counted object and forgets the pointer in every case.
    void release() {
        T* p = p_;
        p_ = nullptr;
        if (p && counted_) xrcrelease(static_cast<xobject*>(p));
        counted_ = false;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    bool isNull() const { return p_ == nullptr; }
    /// Whether the held object's class is reference counted.
    bool isCounted() const { return counted_; }

private:
    void take(T* p) {
        p_ = p;
        if (p) {
            xobject* o = static_cast<xobject*>(p);
            xrcattach(o);
            counted_ = o->isRefCountable();
        }
    }

    T* p_;
    bool counted_;
};
