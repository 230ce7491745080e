/// \file
/// Journaling twins of the kernel's exceptions. A journaled call that catches a kernel exception
/// throws its twin on instead; the twin answers the same getters by forwarding them.
#pragma once

#include "vbase/export.h"
#include "vbase/journal/kkJournalBase.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/kernelapi/KXException_i.h"
#include "vbase/kernelapi/kkImplRoot.h"

/// Base of the exception twins, and the twin of a plain kernel exception.
class VB_API KXException_j : public kkImplRoot,
                             public kkJournalBase,
                             public virtual xthrowable,
                             public virtual KXException {
public:
    ~KXException_j() override;

    kkImplRoot* _CastToImpl() override { return this; }
    bool IsAWrapper() const override;
    kkJournalBase* GetJournalBase() override { return this; }

protected:
    explicit KXException_j(KXException_i* exception);
    friend class KXException_i;
};

class VB_API KXKernelError_j : public KXException_j,
                               public virtual KXKernelError,
                               public kkJournalTarget<KXKernelError> {
public:
    int GetErrorCode() override;

protected:
    explicit KXKernelError_j(KXException_i* exception) : KXException_j(exception) {
        SetJournalTarget(GetWrappedObject());
    }
    friend class KXKernelError_i;
};

/// Twin of a simple kernel error: the operations of the kernel-error twin.
class VB_API KXSimple_j : public KXKernelError_j, public virtual KXSimple {
protected:
    explicit KXSimple_j(KXException_i* exception) : KXKernelError_j(exception) {}
    friend class KXSimple_i;
};

class VB_API KXInvalidState_j : public KXException_j,
                                public virtual KXInvalidState,
                                public kkJournalTarget<KXInvalidState> {
public:
    /// The wrapped exception's object, handed back as that object's twin.
    xrchandle<KObj> GetObj() override;

protected:
    explicit KXInvalidState_j(KXException_i* exception) : KXException_j(exception) {
        SetJournalTarget(GetWrappedObject());
    }
    friend class KXInvalidState_i;
};

class VB_API KXInvalidArg_j : public KXException_j,
                              public virtual KXInvalidArg,
                              public kkJournalTarget<KXInvalidArg> {
public:
    int GetArgIndex() override;
    int GetErrorCode() override;

protected:
    explicit KXInvalidArg_j(KXException_i* exception) : KXException_j(exception) {
        SetJournalTarget(GetWrappedObject());
    }
    friend class KXInvalidArg_i;
};
