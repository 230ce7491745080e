// The walk over a value and the objects it reaches, driven only by the objects' type records.
#include "vbase/cip/cipTraverse.h"

#include "cip/cipTraverse_internal.h"
#include "vbase/cip/xrtti.h"
#include "vbase/cip/xsequence.h"

#include <algorithm>
#include <cxxabi.h>
#include <unordered_set>
#include <vector>

cipTraverseVisitor::~cipTraverseVisitor() = default;

extern "C" void cipTraverseStop(void) {
    throw cipTraverseXStop();
}

namespace {

// The visitor codes that change the course of the walk; every other code goes on.
constexpr int32_t kSkip = 2;
constexpr int32_t kEnd = 3;
constexpr int32_t kStop = 4;

/// A sorted set of pointers with binary search: the objects on the current path, or the base
/// records already walked for one object. Pointers are compared as full-width addresses.
template <class T> class PtrSet {
public:
    bool contains(const T* p) const { return std::binary_search(items_.begin(), items_.end(), p, less); }
    void insert(const T* p) { items_.insert(std::lower_bound(items_.begin(), items_.end(), p, less), p); }
    void erase(const T* p) {
        auto it = std::lower_bound(items_.begin(), items_.end(), p, less);
        if (it != items_.end() && *it == p) items_.erase(it);
    }
    size_t size() const { return items_.size(); }

private:
    static bool less(const T* a, const T* b) { return std::less<const T*>()(a, b); }
    std::vector<const T*> items_;
};

/// Deletes or releases an exception caught from a read: the catcher owns one reference, and an
/// exception of a class that is not counted has no count to drop, so it is freed here.
struct CaughtException {
    xthrowable* x;
    ~CaughtException() {
        if (x->isRefCountable())
            xrcrelease(x);
        else
            x->xfree(); // does nothing for an object that refuses deletion
    }
};

/// One walk over a value: its steps, which pass the visitor, the objects on the current path and the
/// limits along.
class Walk {
public:
    Walk(cipTraverseVisitor& v, int32_t maxDepth, int64_t maxRevisits)
        : v_(v), maxDepth_(maxDepth), maxRevisits_(maxRevisits) {}

    void cipTraverseValue(const xany& value);

private:
    using Obj = xrcunihandle<xobject>;

    void cipTraverseObject(xobject* o);
    bool cipTraverseContents(xobject* o, xrttiobject* record, PtrSet<xrttiobject>& bases);
    bool cipTraverseBases(xobject* o, xrttiobject* record, PtrSet<xrttiobject>& bases);
    bool cipTraverseStruct(xobject* o, xrttistruct* record);
    void cipTraverseSequence(xobject* o, xrttisequence* record);
    void cipTraverseDictionary(xobject* o, xrttidictionary* record);
    void cipTraverseArray(xobject* o, xrttiarray* record);
    bool cipTraverseArrayDim(xobject* o, xrttiarray* record, int32_t d,
                             const xrchandle<xintsequence>& indices);
    void cipTraverseUnion(xobject* o, xrttiunion* record);

    /// Runs one read through a record; a failure is reported and answers false.
    template <class F> bool guarded(F&& read);

    cipTraverseVisitor& v_;
    const int32_t maxDepth_;
    const int64_t maxRevisits_;
    PtrSet<xobject> path_;
    std::unordered_set<const xobject*> entered_; // every object entered so far
    int64_t revisits_ = 0;
};

/// Stops the walk when the visitor answered 4.
inline int32_t check(int32_t code) {
    if (code == kStop) cipTraverseStop();
    return code;
}

/// The record viewed as one of the kinds, or null.
template <class K> K* kindOf(xrttiobject* record) {
    return static_cast<K*>(record->dyndowncast(K::getClassRtti()));
}

template <class F> bool Walk::guarded(F&& read) {
    try {
        read();
        return true;
    } catch (cipTraverseXStop&) {
        throw; // a getter that stops the walk stops it
    } catch (xthrowable* x) {
        CaughtException owned{x};
        v_.onError("CIP exception", xrcunihandle<xthrowable>(x));
    } catch (abi::__forced_unwind&) {
        throw; // thread cancellation must unwind through
    } catch (...) {
        v_.onError("Unknown exception", xrcunihandle<xthrowable>());
    }
    return false;
}

void Walk::cipTraverseValue(const xany& value) {
    switch (value.getTag()) {
    case xany::tNil:
    case xany::tInt:
    case xany::tBool:
    case xany::tReal:
    case xany::tString:
        check(v_.visitSimple(value));
        return;
    case xany::tEnum: {
        xrttienum* record = value.getEnumRtti();
        if (record) record = xrttienum::softcast(record);
        if (!record)
            check(v_.onError("Invalid enum value", xrcunihandle<xthrowable>()));
        else
            check(v_.visitEnum(record, value.toInt()));
        return;
    }
    case xany::tObject: {
        xobject* o = value.toObject(); // held by the value for the whole visit
        if (cipIsNoObject(o)) return;
        if (path_.contains(o)) {
            check(v_.alreadyVisited(Obj(o)));
            return;
        }
        if (path_.size() >= static_cast<size_t>(std::max(maxDepth_, 0))) {
            check(v_.onError("Depth limit exceeded", xrcunihandle<xthrowable>()));
            return;
        }
        if (!entered_.insert(o).second && ++revisits_ > maxRevisits_) {
            v_.onError("Visit limit exceeded", xrcunihandle<xthrowable>());
            cipTraverseStop();
        }
        path_.insert(o);
        struct Leave {
            PtrSet<xobject>& path;
            xobject* o;
            ~Leave() { path.erase(o); }
        } leave{path_, o};
        cipTraverseObject(o);
        return;
    }
    default: // uninit, or no tag of the model
        return;
    }
}

void Walk::cipTraverseObject(xobject* o) {
    PtrSet<xrttiobject> bases;
    xrttiobject* record = o->getRtti();
    if (check(v_.beginObject(record, Obj(o))) == kSkip) return;
    xrttistruct* st = nullptr;
    xrttisequence* sq = nullptr;
    xrttidictionary* dc = nullptr;
    xrttiarray* ar = nullptr;
    xrttiunion* un = nullptr;
    if (record) {
        // The first kind that applies decides the begin and end operations.
        if ((st = kindOf<xrttistruct>(record))) {
        } else if ((sq = kindOf<xrttisequence>(record))) {
        } else if ((dc = xrttidictionary::softcast(record))) {
        } else if ((ar = kindOf<xrttiarray>(record))) {
        } else {
            un = xrttiunion::softcast(record);
        }
    }
    int32_t code = 0;
    if (st)
        code = v_.beginStruct(st, Obj(o));
    else if (sq)
        code = v_.beginSequence(sq, Obj(o));
    else if (dc)
        code = v_.beginDictionary(dc, Obj(o));
    else if (ar)
        code = v_.beginArray(ar, Obj(o));
    else if (un)
        code = v_.beginUnion(un, Obj(o));
    if (check(code) == kSkip) return;

    if (record) cipTraverseContents(o, record, bases);

    if (st)
        check(v_.endStruct(st, Obj(o)));
    else if (sq)
        check(v_.endSequence(sq, Obj(o)));
    else if (dc)
        check(v_.endDictionary(dc, Obj(o)));
    else if (ar)
        check(v_.endArray(ar, Obj(o)));
    else if (un)
        check(v_.endUnion(un, Obj(o)));
    check(v_.endObject(record, Obj(o)));
}

bool Walk::cipTraverseBases(xobject* o, xrttiobject* record, PtrSet<xrttiobject>& bases) {
    // Each base once per object: a base reached twice through a diamond is walked once.
    for (int32_t i = 0, n = record->getBaseCount(); i < n; ++i) {
        xrttiobject* base = record->getBase(i);
        if (!base || bases.contains(base)) continue;
        bases.insert(base);
        if (!cipTraverseContents(o, base, bases)) return false;
    }
    return true;
}

bool Walk::cipTraverseContents(xobject* o, xrttiobject* record, PtrSet<xrttiobject>& bases) {
    if (!cipTraverseBases(o, record, bases)) return false; // the bases come before the record's own contents
    if (auto* st = kindOf<xrttistruct>(record)) return cipTraverseStruct(o, st);
    if (auto* ar = kindOf<xrttiarray>(record))
        cipTraverseArray(o, ar);
    else if (auto* sq = kindOf<xrttisequence>(record))
        cipTraverseSequence(o, sq);
    else if (auto* dc = xrttidictionary::softcast(record))
        cipTraverseDictionary(o, dc);
    else if (auto* un = xrttiunion::softcast(record))
        cipTraverseUnion(o, un);
    return true;
}

bool Walk::cipTraverseStruct(xobject* o, xrttistruct* record) {
    for (int32_t i = 0, n = record->getAttrCount(); i < n; ++i) {
        xrttiattr* attr = record->getAttr(i);
        if (!attr) continue;
        int32_t code = check(v_.beginAttr(record, attr, Obj(o)));
        if (code == kSkip) continue;
        if (code == kEnd) return false;
        xany v;
        guarded([&] { v = attr->getValue(o); });
        cipTraverseValue(v);
        if (check(v_.endAttr(record, attr, Obj(o))) == kEnd) return false;
    }
    return true;
}

void Walk::cipTraverseSequence(xobject* o, xrttisequence* record) {
    int32_t n = 0;
    guarded([&] { n = record->getSize(o); });
    for (int32_t i = 0; i < n; ++i) {
        int32_t code = check(v_.beginElement(record, i, Obj(o)));
        if (code == kSkip) continue;
        if (code == kEnd) return;
        xany v;
        guarded([&] { v = record->getValue(o, i); });
        cipTraverseValue(v);
        if (check(v_.endElement(record, i, Obj(o))) == kEnd) return;
    }
}

void Walk::cipTraverseDictionary(xobject* o, xrttidictionary* record) {
    int32_t n = 0;
    guarded([&] { n = record->getSize(o); });
    for (int32_t i = 0; i < n; ++i) {
        xstring key;
        bool present = false;
        if (guarded([&] { present = record->getKeyAt(o, i, &key); })) {
            if (!present) continue; // an empty or deleted slot
        } else {
            key = xstring(); // a failed read visits the entry with the nil key
        }
        int32_t code = check(v_.beginEntry(record, key, Obj(o)));
        if (code == kSkip) continue;
        if (code == kEnd) return;
        xany v;
        bool found = false;
        if (guarded([&] { found = record->getValueAt(o, i, &v); }) && !found) v = xany("<uninit>");
        cipTraverseValue(v);
        if (check(v_.endEntry(record, key, Obj(o))) == kEnd) return;
    }
}

void Walk::cipTraverseArray(xobject* o, xrttiarray* record) {
    // One index list shared by every level: dimension d's element is its current index.
    xrchandle<xintsequence> indices(xintsequence::create());
    for (int32_t d = 0, n = record->getDimCount(); d < n; ++d)
        indices->append(0);
    cipTraverseArrayDim(o, record, 0, indices);
}

bool Walk::cipTraverseArrayDim(xobject* o, xrttiarray* record, int32_t d,
                               const xrchandle<xintsequence>& indices) {
    const int32_t count = record->getDimCount();
    for (int32_t k = 0, n = record->getDim(d); k < n; ++k) {
        indices->set(d, k);
        if (d == count - 1) {
            int32_t code = check(v_.beginArrayElement(record, indices, Obj(o)));
            if (code == kSkip) continue;
            if (code == kEnd) return false;
            xany v;
            guarded([&] { v = record->getValue(o, indices); });
            cipTraverseValue(v);
            if (check(v_.endArrayElement(record, indices, Obj(o))) == kEnd) return false;
        } else {
            if (check(v_.beginDimension(record, d, indices, Obj(o))) == kEnd) return false;
            if (!cipTraverseArrayDim(o, record, d + 1, indices)) return false;
            if (check(v_.endDimension(record, d, indices, Obj(o))) == kEnd) return false;
        }
    }
    return true;
}

void Walk::cipTraverseUnion(xobject* o, xrttiunion* record) {
    xrttiattr* discriminator = record->getDiscriminator();
    xany d;
    if (discriminator) guarded([&] { d = discriminator->getValue(o); });
    int32_t code = check(v_.beginDiscriminator(record, discriminator, Obj(o)));
    if (code == kEnd) return;
    if (code != kSkip) {
        cipTraverseValue(d);
        if (check(v_.endDiscriminator(record, discriminator, Obj(o))) == kEnd) return;
    }
    xrttiattr* member = nullptr;
    guarded([&] { member = record->getMember(d, true); });
    if (check(v_.beginMember(record, member, Obj(o))) == kSkip || !member) return;
    xany v;
    guarded([&] { v = member->getValue(o); });
    cipTraverseValue(v);
    check(v_.endMember(record, member, Obj(o)));
}

} // namespace

void cipTraverse(xany value, cipTraverseVisitor& visitor) {
    cipTraverseWithLimits(value, visitor, kCipTraverseMaxDepth, kCipTraverseMaxRevisits);
}

void cipTraverseWithLimits(xany value, cipTraverseVisitor& visitor, int32_t maxDepth, int64_t maxRevisits) {
    Walk walk(visitor, maxDepth, maxRevisits);
    try {
        walk.cipTraverseValue(value);
    } catch (cipTraverseXStop&) {
        // code 4 from any depth: the walk ends here, every set and handle already released
    }
}
