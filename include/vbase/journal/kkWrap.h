/// \file
/// Wrapping kernel objects into their journaling twins and unwrapping twins into what they hold.
///
/// Results are counted handles on the `xobject` part. Callback objects and lists are never wrapped
/// or unwrapped by the `Wrap`/`Unwrap` functions: their forms give empty handles or null. A stream
/// the client implements reaches the kernel inside a new twin from `kkMakeClientWrapper`.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/KXException.h"

/// The object itself when it is a twin, else its implementation's twin; empty for null.
VB_API xrcunihandle<xobject> WrapCommon(KCommon* object);
/// Always empty: callback objects are wrapped by the client rule, not here.
VB_API xrcunihandle<xobject> WrapCommon(KCCommon* object);
/// The object a twin holds; empty when the object is not a twin.
VB_API xrcunihandle<xobject> UnwrapCommon(KCommon* object);
/// Always empty.
VB_API xrcunihandle<xobject> UnwrapCommon(KCCommon* object);
/// The exception an exception twin holds; empty when it is not a twin.
VB_API xrcunihandle<xobject> UnwrapCommon(KXException* object);

/// Always empty: these kinds are never wrapped or unwrapped.
VB_API xrcunihandle<xobject> WrapClient(KCommon* owner, xobject* object);
VB_API xrcunihandle<xobject> UnwrapClient(KCommon* owner, xobject* object, bool release);
VB_API xrcunihandle<xobject> UnwrapClient(KXException* owner, xobject* object, bool release);

/// Always null: lists are not wrapped.
VB_API xobject* WrapList(KCommon* owner, xobject* list);
VB_API xobject* WrapList(KCCommon* owner, xobject* list);
VB_API xobject* UnwrapList(KCommon* owner, xobject* list);
VB_API xobject* UnwrapList(KCCommon* owner, xobject* list);

/// False for null, else whether the object's implementation side is a twin.
VB_API bool IsAWrapperImpl(KCommon* object);
/// False for null and for an object a client implements, else whether its side is a twin.
VB_API bool IsAWrapperImpl(KCCommon* object);
/// False for null; true when the object's record is a sequence record.
VB_API bool IsAWrapperImpl(xobject* object);

/// A new `KCStream_j` holding the stream, counted as a live twin; each call makes another twin.
/// An empty handle gives an empty handle.
VB_API xrchandle<KCStream> kkMakeClientWrapper(xrchandle<KCStream> stream);
