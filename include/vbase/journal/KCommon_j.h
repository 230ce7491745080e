/// \file
/// Journaling twins of kernel objects (`KCommon_j`, `KObj_j`) and of callback objects (`KCCommon_j`,
/// `KCAction_j`; the stream twin is in KCStream_j.h).
///
/// A twin answers with the record of the interface it stands for, says `IsAWrapper` on its
/// implementation root and returns that root, itself, from `_CastToImpl`. A kernel object's twin is
/// made by the implementation's `GetWrapper` and holds the implementation counted; the
/// implementation keeps an uncounted pointer back, which the twin clears when it dies.
#pragma once

#include "vbase/export.h"
#include "vbase/journal/kkJournalBase.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/KCommon_i.h"
#include "vbase/kernelapi/kkImplRoot.h"

/// Base of the twins of kernel objects.
class VB_API KCommon_j : public kkImplRoot,
                         public kkJournalBase,
                         public virtual xobject,
                         public virtual KCommon {
public:
    ~KCommon_j() override;

    kkImplRoot* _CastToImpl() override { return this; }
    bool IsAWrapper() const override;
    kkJournalBase* GetJournalBase() override { return this; }

protected:
    explicit KCommon_j(KCommon_i* implementation);
};

/// Base of the twins of callback objects; holds the wrapped object by the given handle. A callback
/// the client implements gets a new twin each time it is wrapped; one the kernel implements caches
/// its twin like a kernel object, and the dying twin clears that link.
class VB_API KCCommon_j : public kkImplRoot,
                          public kkJournalBase,
                          public virtual xobject,
                          public virtual KCCommon {
public:
    explicit KCCommon_j(const xrcunihandle<xobject>& wrapped);
    ~KCCommon_j() override;

    kkImplRoot* _CastToImpl() override { return this; }
    bool IsAWrapper() const override;
    kkJournalBase* GetJournalBase() override { return this; }
};

/// Twin of a client's action handed to the kernel; it adds nothing to its base.
class VB_API KCAction_j : public KCCommon_j, public virtual KCAction {
public:
    explicit KCAction_j(const xrcunihandle<xobject>& wrapped) : KCCommon_j(wrapped) {}
};

/// Twin of a kernel object with a state.
class VB_API KObj_j : public KCommon_j, public virtual KObj, public kkJournalTarget<KObj> {
public:
    /// Journaled "GetObjState".
    KObjState GetObjState() override;

protected:
    explicit KObj_j(KCommon_i* implementation) : KCommon_j(implementation) {
        SetJournalTarget(GetWrappedObject());
    }
    friend class KObj_i;
};
