// The root object, reference counting under the process-wide lock, and throwing.
#include "vbase/cip/xobject.h"

#include "cip/cipFatal.h"
#include "toolkit/thrOptionalLock.h"
#include "toolkit/thrState.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"
#include "vbase/toolkit/thrMutex.h"

namespace {

thrMutex* cipRefCountLock = nullptr;

/// Takes the reference-count lock for its lifetime while threading is on; with the switch off (the
/// library's normal state) the lock would do nothing, so it is not touched at all.
class RefCountLocker : thrOptionalLock<thrMutex> {
public:
    RefCountLocker() : thrOptionalLock(thrThreadingOn() ? cipGetRefCountLock() : nullptr) {}
};

xrttiobject* g_objectRecord = nullptr;

} // namespace

extern "C" thrMutex* cipGetRefCountLock(void) {
    if (!cipRefCountLock) cipRefCountLock = new thrRecursiveMutex(); // never freed
    return cipRefCountLock;
}

xobject::~xobject() = default;
xthrowable::~xthrowable() = default;

void* xobject::dyndowncast(const xrtti* record) {
    return record && record == getClassRtti() ? static_cast<void*>(this) : nullptr;
}

void* xobject::dyndowncast_i(const xrtti*) {
    return nullptr;
}

xrttiobject* xobject::giveRtti() const {
    return getClassRtti();
}

bool xobject::isDeletable() const {
    return true;
}

void xobject::onDelete() {}

xrttiobject* xobject::getClassRtti() {
    if (!g_objectRecord) g_objectRecord = new xrttiobject("object", true); // entered in the map at load
    return g_objectRecord;
}

xstring xobject::getCipTypeName() const {
    return giveRtti()->getName();
}

bool xobject::isSameAs(const xrtti* record) const {
    return record && giveRtti()->isSameAs(record);
}

bool xobject::isKindOf(const xrtti* record) const {
    return record && giveRtti()->isKindOf(record);
}

bool xobject::isRefCountable() const {
    return giveRtti()->isRefCountable();
}

void xobject::xattach() {
    RefCountLocker lock;
    if (refcount_ == 0)
        refcount_ = giveRtti()->isRefCountable() ? 1 : -1;
    else if (refcount_ > 0)
        ++refcount_;
    else if (refcount_ != -1)
        _Abort("xrcattach: Invalid value of refcount.", kCipSrcXobject, 485);
}

void xobject::xrelease() {
    bool destroy = false;
    {
        // The decision is taken under the lock, so two releasers never both see the last
        // reference; the deletion itself runs outside it.
        RefCountLocker lock;
        if (refcount_ > 1) {
            --refcount_;
            return;
        }
        if (refcount_ == 1) {
            if (isDeletable())
                destroy = true; // the count stays 1 while onDelete runs
            else
                refcount_ = 0;
        } else if (refcount_ != 0 && refcount_ != -1) {
            _Abort("xrcrelease: Invalid value of refcount.", kCipSrcXobject, 571);
            return;
        }
    }
    if (destroy) {
        onDelete();
        delete this;
    }
}

void xobject::xfree() {
    if (giveRtti()->isRefCountable()) ciphThrowRefCountable(this);
    if (isDeletable()) {
        onDelete();
        delete this;
    }
}

extern "C" void xrcattach(xobject* object) {
    if (object) object->xattach();
}

extern "C" void xrcrelease(xobject* object) {
    if (object) object->xrelease();
}

extern "C" void xrcuniattach(xobject* object) {
    xrcattach(object);
}
extern "C" void xrcunirelease(xobject* object) {
    xrcrelease(object);
}

extern "C" void xrcrelease_c(xobject* object) {
    if (!cipIsNoObject(object)) xrcrelease(object);
}

void xthrow(xrcunihandle<xthrowable> exception) {
    xthrowable* p = exception.get();
    if (p) xrcattach(p);
    throw p;
}
