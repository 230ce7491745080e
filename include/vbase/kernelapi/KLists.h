/// \file
/// The kernel lists: ordered, growable sequences of counted handles to kernel objects of one class.
///
/// A list shares its elements: storing an object attaches it, overwriting or removing it releases
/// it, and `get` hands out another handle to the same object, never a copy. All seven lists are
/// one template, `xhandlesequence<T>`, over an `xbytearray` of `xrchandle<T>` slots; every slot up
/// to the capacity holds a constructed handle, null past the element count. Storage starts at 64
/// slots, doubles as needed and never shrinks (`remove` and `clear` keep it).
///
/// Index rules, as for the object model's sequences: a negative index raises cipXNegativeIndex
/// (for `remove`, the first index is checked first); `get` at or past the end raises
/// cipXInvalidSeqIndex; `set`, `insert` and `insertSeq` past the end fill the gap with null
/// handles; `remove` clips its range. A list that would grow past `kMaxElements` raises
/// cipXInvalidSeqIndex with the index and stays as it was.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xbytearray.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/KComposite.h"
#include "vbase/kernelapi/KMatrix3D.h"
#include "vbase/kernelapi/KValues.h"

template <class T> class VB_API xhandlesequence : public xobject, protected xbytearray {
public:
    using handle_type = xrchandle<T>;
    /// Elements in storage held before the first doubling.
    static constexpr uint32_t kInitialElements = 64;
    /// The most elements a list holds.
    static constexpr int kMaxElements = static_cast<int>(xbytearray::kMaxBytes / sizeof(handle_type));

    /// The number of elements.
    virtual int size();
    /// A new handle to element i's object (a null handle for a null element).
    virtual handle_type get(int index);
    /// Element i holds the handle's object; past the end the list first grows to index + 1.
    virtual void set(int index, handle_type element);
    /// The handle's object becomes the new last element.
    virtual void append(handle_type element);
    /// `append` through the table of virtual operations, so an override is reached.
    virtual void add(handle_type element);
    /// The handle's object is inserted before index i.
    virtual void insert(int index, handle_type element);
    /// All elements of the other list (which may be this one), in order, are inserted before
    /// index i; a null list inserts nothing but still extends a list to the index.
    virtual void insertSeq(int index, xhandlesequence* other);
    /// The elements from the lower index up to, not including, the higher one are removed.
    virtual void remove(int from, int to);
    /// Every element is removed; the storage stays.
    virtual void clear();

    /// Slots of storage held (for diagnostics and tests).
    uint32_t capacityElements() const { return capacity() / sizeof(handle_type); }

protected:
    xhandlesequence();
    ~xhandlesequence() override;

private:
    /// Refuses, before anything changes, a list that would end with more than kMaxElements.
    void checkGrowth(int index, uint64_t elementsAfter);
    /// Inserts n elements before index i, after the index and growth checks.
    void insertElements(int index, const handle_type* from, uint64_t n);
};

/// Declares one list class over the element class.
#define KK_LIST_CLASS(Self, T)                                                                               \
    class VB_API Self : public xhandlesequence<T> {                                                          \
        CIP_DECLARE_CREATABLE_CLASS(Self);                                                                   \
    }

extern template class xhandlesequence<KPointUV>;
extern template class xhandlesequence<KPoint3D>;
extern template class xhandlesequence<KVectorUV>;
extern template class xhandlesequence<KVector3D>;
extern template class xhandlesequence<KSingularity>;
extern template class xhandlesequence<KMatrix3D>;
extern template class xhandlesequence<KObj>;

KK_LIST_CLASS(KPointUVList, KPointUV);
KK_LIST_CLASS(KPoint3DList, KPoint3D);
KK_LIST_CLASS(KVectorUVList, KVectorUV);
KK_LIST_CLASS(KVector3DList, KVector3D);
KK_LIST_CLASS(KSingularityList, KSingularity);
KK_LIST_CLASS(KMatrix3DList, KMatrix3D);
KK_LIST_CLASS(KObjList, KObj);

#undef KK_LIST_CLASS
