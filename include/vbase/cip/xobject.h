/// \file
/// The root object of the object model, its reference counting and the exception root.
///
/// Every class of the object model inherits `xobject` virtually. An object is born with count 0,
/// the first attach gives 1 (or -1 for a class whose record is not reference counted, which is then
/// never counted again), and the release that finds 1 deletes the object. Objects are normally held
/// through the handles of xrchandle.h; exceptions are thrown with `xthrow` as `xthrowable*`.
#pragma once

#include "vbase/export.h"

#include <cstdint>

class xrtti;
class xrttiobject;
class xstring;
class thrMutex;
template <class T> class xrcunihandle;
class xobject;

VB_BEGIN_C

/// Attaches an object (null is ignored).
VB_API void xrcattach(xobject* object);
/// Releases an object (null is ignored); the release at count 1 deletes it.
VB_API void xrcrelease(xobject* object);
/// The same as `xrcattach`, under its second exported name.
VB_API void xrcuniattach(xobject* object);
/// The same as `xrcrelease`, under its second exported name.
VB_API void xrcunirelease(xobject* object);
/// The release of an object pointer held as a plain value: null and the uninit marker are ignored.
VB_API void xrcrelease_c(xobject* object);
/// The process-wide recursive lock around every reference-count change (made on first use).
VB_API thrMutex* cipGetRefCountLock(void);

VB_END_C

/// The pointer value that stands for an object never set, wherever an object pointer is held as a
/// value. It is never dereferenced and never converted across a (virtual) base.
inline constexpr uintptr_t kCipUninitObject = 22;

/// True for null and for the uninit object marker: the two object pointers that are never followed.
inline bool cipIsNoObject(const void* p) {
    return p == nullptr || reinterpret_cast<uintptr_t>(p) == kCipUninitObject;
}

/// The uninit object marker as a pointer of any class.
template <class T> inline T* cipUninitObject() {
    return reinterpret_cast<T*>(kCipUninitObject);
}

/// Root of every class of the object model: a virtual table and a signed 32-bit reference count.
class VB_API xobject {
public:
    xobject() noexcept : refcount_(0) {}
    /// A copy is a new object that no handle holds yet: it starts at count 0.
    xobject(const xobject&) noexcept : refcount_(0) {}
    /// Assignment leaves the target's count unchanged.
    xobject& operator=(const xobject&) noexcept { return *this; }
    virtual ~xobject();

    /// This object viewed as the class of the record, or null. The root answers only "object".
    virtual void* dyndowncast(const xrtti* record);
    /// Always null.
    virtual void* dyndowncast_i(const xrtti* record);

private:
    /// The class's type record; the root's is the record "object".
    virtual xrttiobject* giveRtti() const;
    /// Whether the last release may delete the object (true).
    virtual bool isDeletable() const;
    /// Called once right before a release or `xfree` deletes the object (does nothing).
    virtual void onDelete();
    virtual void xattach();
    virtual void xrelease();

public:
    /// Explicit deletion of an object whose class is not reference counted; an object of a counted
    /// class raises cipXRefCountable and stays.
    virtual void xfree();

    /// The record of the root class "object" (counted, no bases).
    static xrttiobject* getClassRtti();

    xrttiobject* getRtti() const { return giveRtti(); }
    /// The name of the object's type record.
    xstring getCipTypeName() const;
    /// The object's record is the same as the given one (false for null).
    bool isSameAs(const xrtti* record) const;
    /// The object's record is, or derives from, the given one (false for null).
    bool isKindOf(const xrtti* record) const;
    /// The reference-counted mark of the object's record.
    bool isRefCountable() const;

private:
    friend void ::xrcattach(xobject*);
    friend void ::xrcrelease(xobject*);
    friend struct xobjectTestAccess;

    int32_t refcount_;
};

/// Base of every exception object; thrown as `xthrowable*` by `xthrow` and released by the catcher.
class VB_API xthrowable : public xobject {
public:
    xthrowable() noexcept = default;
    xthrowable(const xthrowable& other) noexcept : xobject(other) {}
    xthrowable& operator=(const xthrowable&) noexcept { return *this; }
    ~xthrowable() override;
};

/// Attaches the exception once more and throws its `xthrowable` pointer. The catcher owns exactly
/// one reference and releases it with `xrcrelease` (a class that is not counted stays at -1).
[[noreturn]] VB_API void xthrow(xrcunihandle<xthrowable> exception);
