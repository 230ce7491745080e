/// \file
/// The roots of the kernel's interface tree: `KCommon` for objects the kernel implements, `KCCommon`
/// for callback objects a client may implement (`KCAction`, the byte stream `KCStream`), and `KObj`,
/// a kernel object with a life-cycle state.
///
/// Clients hold these objects through counted handles (`xrchandle<KObj>`). `_CastToImpl` leads from
/// an interface object to its implementation root (kkImplRoot.h); for a callback object that the
/// client implements it is null.
#pragma once

#include "vbase/cip/xobject.h"
#include "vbase/export.h"
#include "vbase/kernelapi/kkClass.h"

#include <cstdint>

class kkImplRoot;
class xrttienum;

/// Life-cycle state of a kernel object.
enum KObjState : int32_t {
    KSTATE_ACTIVE = 0,
    KSTATE_DORMANT = 1,
    KSTATE_DELETED = 2,
};

VB_BEGIN_C
/// The record "KCommon::ObjState", made on the first call.
VB_API xrttienum* cipGetRtti_KObjState(void);
VB_END_C

/// Interface root of every object the kernel implements.
class VB_API KCommon : public virtual xobject {
    KK_DECLARE_CLASS(KCommon);

public:
    /// The implementation root: the implementation itself, or the twin itself for a twin.
    virtual kkImplRoot* _CastToImpl() = 0;
};

/// Interface root of callback objects, which a client may implement and hand to the kernel.
class VB_API KCCommon : public virtual xobject {
    KK_DECLARE_CLASS(KCCommon);

public:
    /// Null for an object a client implements; a kernel-implemented callback returns its root.
    virtual kkImplRoot* _CastToImpl();
};

/// A client action handed to the kernel.
class VB_API KCAction : public virtual xobject, public virtual KCCommon {
    KK_DECLARE_CLASS(KCAction);
};

/// A kernel object with a life-cycle state.
class VB_API KObj : public virtual xobject, public virtual KCommon {
    KK_DECLARE_CLASS(KObj);

public:
    virtual KObjState GetObjState() = 0;
};
