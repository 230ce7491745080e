/// \file
/// The typed dictionaries of the object model: `xbooldictionary`, `xintdictionary`,
/// `xrealdictionary`, `xstringdictionary` and `xanydictionary`.
///
/// A dictionary is a reference-counted object that maps NUL-terminated multibyte keys to values
/// through a `cipbdict`. Besides access by key it gives access by slot index: `size` is the number
/// of slots (0, or a power of two from 32 up), not the number of entries, and `keyAt` / `valueAt`
/// answer false for a slot without an entry, so a caller walks every entry by running through the
/// slots. A negative slot raises cipXNegativeIndex; a slot at or past the size raises
/// cipXInvalidDictIndex in `setValueAt` and `removeAt` only. A null key is never found and
/// `set` ignores it. Any new key or removal may change the slots of the entries.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/cipbdict.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <type_traits>

/// The design shared by the five dictionary classes, over the value type V.
template <class V> class VB_API cipDictionaryOf : public virtual xobject, protected cipbdict {
public:
    using value_type = V;
    /// Plain values pass by value, strings and values as references to the caller's copy.
    using arg_type = std::conditional_t<std::is_scalar_v<V>, V, const V&>;

    /// The number of slots of the table.
    virtual int size();
    /// Whether the key is present; its value is copied out when `out` is not null.
    virtual bool find(const char* key, V* out);
    /// The key's value becomes the value; a new key is added (the dictionary keeps its own copy).
    virtual void set(const char* key, arg_type value);
    /// Whether the slot holds an entry; its key is copied into `key` when one is given.
    virtual bool keyAt(int slot, xstring* key);
    /// Whether the slot holds an entry; its value is copied out when `out` is not null.
    virtual bool valueAt(int slot, V* out);
    /// The value of the slot's entry becomes the value; false for an empty or deleted slot.
    virtual bool setValueAt(int slot, arg_type value);
    /// Removes the key's entry; false when it was absent.
    virtual bool remove(const char* key);
    /// Removes the slot's entry; false for an empty or deleted slot.
    virtual bool removeAt(int slot);
    /// Removes every entry and frees the table (size 0).
    virtual void clear();
    /// Destroys the values of the live entries of an entry array and frees it.
    virtual void freeEntries(void* entries, int count);

    /// The number of live entries (for diagnostics and tests).
    int entryCount() const { return static_cast<int>(count()); }

protected:
    cipDictionaryOf();
    ~cipDictionaryOf() override;

private:
    static const cipbdictOps* entryOps();
};

extern template class cipDictionaryOf<xbool>;
extern template class cipDictionaryOf<xint>;
extern template class cipDictionaryOf<xreal>;
extern template class cipDictionaryOf<xstring>;
extern template class cipDictionaryOf<xany>;

/// Declares one dictionary class over the value type.
#define CIP_DICTIONARY_CLASS(Self, V)                                                                        \
    class VB_API Self : public cipDictionaryOf<V> {                                                          \
        CIP_DECLARE_CREATABLE_CLASS(Self);                                                                   \
    }

/// Dictionary of `xbool` values ("booleandict").
CIP_DICTIONARY_CLASS(xbooldictionary, xbool);
/// Dictionary of `xint` values ("intdict").
CIP_DICTIONARY_CLASS(xintdictionary, xint);
/// Dictionary of `xreal` values ("realdict").
CIP_DICTIONARY_CLASS(xrealdictionary, xreal);
/// Dictionary of `xstring` values ("stringdict").
CIP_DICTIONARY_CLASS(xstringdictionary, xstring);
/// Dictionary of `xany` values ("anydict").
CIP_DICTIONARY_CLASS(xanydictionary, xany);

#undef CIP_DICTIONARY_CLASS
