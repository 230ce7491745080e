/// \file
/// The typed sequences of the object model: `xboolsequence`, `xintsequence`, `xrealsequence`,
/// `xstringsequence` and `xanysequence`, and the sequence of objects `cipObjectSequence`.
///
/// A sequence is a reference-counted object whose elements lie one after another in an
/// `xbytearray`. Every operation raises cipXNegativeIndex for a negative index; only `get` raises
/// cipXInvalidSeqIndex for an index at or past the end, while `set`, `insert` and `insertSeq` past
/// the end extend the sequence (plain elements in between are zero, strings nil, values uninit) and
/// `remove` clips its range. Storage grows by doubling and never shrinks. A sequence that would
/// exceed 0x7FFFFFFF bytes raises std::bad_alloc and stays as it was.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xbytearray.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <type_traits>
#include <vector>

/// The design shared by the five sequence classes, over the element type T.
template <class T> class VB_API cipSequenceOf : public virtual xobject, protected xbytearray {
public:
    using value_type = T;
    /// Plain elements pass by value, strings and values as references to the caller's copy.
    using arg_type = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

    /// The element count.
    virtual int size();
    /// A copy of element i.
    virtual T get(int index);
    /// Element i becomes the value; an index at or past the end first extends to index + 1.
    virtual void set(int index, arg_type value);
    /// The value becomes the new last element.
    virtual void append(arg_type value);
    /// `append` through the table of virtual operations.
    virtual void add(arg_type value);
    /// The value is inserted before index i.
    virtual void insert(int index, arg_type value);
    /// All elements of the other sequence (which may be this one) are inserted before index i; a
    /// null sequence inserts nothing.
    virtual void insertSeq(int index, cipSequenceOf* other);
    /// The elements from the lower index up to, not including, the higher one are removed.
    virtual void remove(int from, int to);
    /// Every element is removed (the storage stays).
    virtual void clear();

    /// Bytes of storage held (for diagnostics and tests).
    uint32_t storageBytes() const { return capacity(); }

protected:
    cipSequenceOf();
    ~cipSequenceOf() override;
};

extern template class cipSequenceOf<xbool>;
extern template class cipSequenceOf<xint>;
extern template class cipSequenceOf<xreal>;
extern template class cipSequenceOf<xstring>;
extern template class cipSequenceOf<xany>;

/// Declares one sequence class over the element type.
#define CIP_SEQUENCE_CLASS(Self, T)                                                                          \
    class VB_API Self : public cipSequenceOf<T> {                                                            \
        CIP_DECLARE_CREATABLE_CLASS(Self);                                                                   \
    }

/// Sequence of `xbool` ("booleanseq"); 256 elements before the first doubling.
CIP_SEQUENCE_CLASS(xboolsequence, xbool);
/// Sequence of `xint` ("intseq"); 64 elements before the first doubling.
CIP_SEQUENCE_CLASS(xintsequence, xint);
/// Sequence of `xreal` ("realseq"); 32 elements before the first doubling.
CIP_SEQUENCE_CLASS(xrealsequence, xreal);
/// Sequence of `xstring` ("stringseq"); 22 elements before the first doubling.
CIP_SEQUENCE_CLASS(xstringsequence, xstring);
/// Sequence of `xany` ("anyseq"); 11 elements before the first doubling.
CIP_SEQUENCE_CLASS(xanysequence, xany);

#undef CIP_SEQUENCE_CLASS

/// Raises the index error of a sequence of objects: negative, or at or past the end.
VB_API void cipCheckObjectSeqIndex(xobject* sequence, int index, int size);

/// A growable sequence of objects of class T, each held by a counted handle. Compared to the typed
/// sequences it keeps its elements in a vector and offers only what the service libraries' object
/// sequences need: the size, checked access and appending. Objects of a class that is not
/// reference counted stay at count -1 while held, so the sequence never deletes them.
template <class T> class cipObjectSequence : public virtual xobject {
public:
    int size() const { return static_cast<int>(items_.size()); }
    /// Element i; a negative index or one at or past the end raises the sequence's index error.
    T* get(int index) {
        cipCheckObjectSeqIndex(this, index, size());
        return items_[static_cast<size_t>(index)].get();
    }
    void append(T* item) { items_.emplace_back(item); }

private:
    std::vector<xrchandle<T>> items_;
};
