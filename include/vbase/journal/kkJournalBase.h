/// \file
/// The journal part of every journaling twin: the object it wraps, its journal name, and its place
/// in the count of live twins.
///
/// A twin counts itself in when it is made and out when it dies. Dying, it first lets its derived
/// class clear the implementation's link to it, then writes "DESTROY:  " and its name while the
/// journal records (only when it was given a name), leaves the live count (the last twin stops the
/// journal) and finally releases the wrapped object, which may delete the implementation.
#pragma once

#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"

#include <memory>
#include <optional>

class VB_API kkJournalBase {
public:
    virtual ~kkJournalBase();
    kkJournalBase(const kkJournalBase&) = delete;
    kkJournalBase& operator=(const kkJournalBase&) = delete;

    /// A counted handle to the wrapped object.
    xrcunihandle<xobject> GetWrapped() const;
    /// The wrapped object, without a new reference.
    xobject* GetWrappedObject() const { return m_wrapped ? m_wrapped->get() : nullptr; }

    /// The journal name, or null when the twin has none yet.
    const char* GetJournalName() const { return m_name.get(); }
    /// Gives the twin its journal name (copied).
    void SetJournalName(const char* name);

protected:
    /// An empty handle and no name; counts the twin in.
    kkJournalBase();
    /// Stores the handle on the object to wrap (done once, by the derived constructor).
    void SetWrapped(xobject* object);

private:
    std::optional<xrcunihandle<xobject>> m_wrapped;
    std::unique_ptr<char[]> m_name;
};

/// The object a twin stands for, kept as the interface `I` of the twin's operations: found once
/// when the twin is made (what a twin wraps never changes while it lives), so that its journaled
/// calls forward without a checked cast. It is null when the wrapped object is none or no `I`; a
/// call then makes the checked cast, which raises for an object of another kind.
template <class I> class kkJournalTarget {
public:
    /// The wrapped object as an `I`, or null.
    I* JournalTarget() const { return m_target; }

protected:
    /// Finds the wrapped object's `I` (done once, by the twin's constructor, after the wrap).
    void SetJournalTarget(xobject* wrapped) {
        m_target = cipIsNoObject(wrapped) ? nullptr : I::softcast(wrapped);
    }

private:
    I* m_target = nullptr;
};
