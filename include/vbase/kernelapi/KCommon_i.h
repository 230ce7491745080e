/// \file
/// Implementation roots of the kernel's objects: `KCommon_i` for kernel objects, `KCCommon_i` for
/// callback objects the kernel implements, and `KObj_i`, an object with a life-cycle state.
///
/// An implementation answers `giveRtti` and `dyndowncast` with the record of the interface it
/// implements; it has no record of its own. It keeps an uncounted pointer to its journaling twin,
/// which the twin clears when it dies.
#pragma once

#include "vbase/export.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/kkImplRoot.h"

/// Implementation root of a kernel object.
class VB_API KCommon_i : public kkImplWithTwin, public virtual xobject, public virtual KCommon {
public:
    KCommon_i() = default;
    KCommon_i(const KCommon_i&) = delete;
    KCommon_i& operator=(const KCommon_i&) = delete;

    kkImplRoot* _CastToImpl() override { return this; }
};

/// Implementation root of a callback object the kernel implements (such as its file stream).
class VB_API KCCommon_i : public kkImplWithTwin, public virtual xobject, public virtual KCCommon {
public:
    KCCommon_i() = default;
    KCCommon_i(const KCCommon_i&) = delete;
    KCCommon_i& operator=(const KCCommon_i&) = delete;

    /// Non-null: this tells a kernel-implemented callback from a client's.
    kkImplRoot* _CastToImpl() override { return this; }
};

/// Implementation of a kernel object with a life-cycle state.
class VB_API KObj_i : public KCommon_i, public virtual KObj {
public:
    explicit KObj_i(KObjState state) : m_state(state) {}

    /// Runs `UpdateObjState` unless the object is deleted, then returns the stored state.
    KObjState GetObjState() override;
    /// The object's `KObj_j` twin, made on the first call.
    xobject* GetWrapper() override;
    virtual void SetObjState(KObjState state) { m_state = state; }
    /// Lets a derived implementation refresh its state before it is read; does nothing here.
    virtual void UpdateObjState() {}

    /// Throws `KXInvalidState` holding this object when its state (read through the interface) is not
    /// `KSTATE_ACTIVE`.
    void CheckActive();

protected:
    /// Stores the state without the virtual setter, for derived classes that override it.
    void SetObjStateInternal(KObjState state) { m_state = state; }

private:
    KObjState m_state;
};
