/// \file
/// The implementation-side root shared by a kernel object's implementation (`..._i`) and its
/// journaling twin (`..._j`).
///
/// Every interface object leads to this root through `_CastToImpl`. The root tells a twin from an
/// implementation (`IsAWrapper`), gives an implementation's twin (`GetWrapper`) and a twin's journal
/// part (`GetJournalBase`), so that no code has to cast through untyped pointers across the virtual
/// bases of the interface tree.
#pragma once

#include "vbase/export.h"

class xobject;
class kkJournalBase;

class VB_API kkImplRoot {
public:
    /// False for an implementation; a journaling twin answers true.
    virtual bool IsAWrapper() const;
    /// The implementation's journaling twin (its `xobject` part), made on first use by the concrete
    /// implementation classes; null here. The implementation keeps no count on it.
    virtual xobject* GetWrapper();
    /// The journal part of a twin; null for an implementation.
    virtual kkJournalBase* GetJournalBase();
    /// Called by a dying twin: forgets the cached twin when it is `twin`, so that the next
    /// `GetWrapper` makes a new one. Does nothing here.
    virtual void ForgetWrapper(const xobject* twin);

protected:
    kkImplRoot() = default;
    kkImplRoot(const kkImplRoot&) = default;
    kkImplRoot& operator=(const kkImplRoot&) = default;
    ~kkImplRoot() = default;
};

/// The root of an implementation that caches its journaling twin: the uncounted, unowned pointer
/// that the concrete class's `GetWrapper` fills on first use and the dying twin clears.
class VB_API kkImplWithTwin : public kkImplRoot {
public:
    /// The twin as cached (null until a concrete class makes it).
    xobject* GetWrapper() override { return m_wrapper; }
    void ForgetWrapper(const xobject* twin) override {
        if (m_wrapper == twin) m_wrapper = nullptr;
    }

protected:
    kkImplWithTwin() = default;
    kkImplWithTwin(const kkImplWithTwin&) = delete;
    kkImplWithTwin& operator=(const kkImplWithTwin&) = delete;
    ~kkImplWithTwin() = default;

    /// The journaling twin, not counted and not owned.
    xobject* m_wrapper = nullptr;
};
