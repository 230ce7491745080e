/// \file
/// The flat interface of the thread library's switch, locks and semaphores (object first).
#pragma once

#include "vbase/export.h"

#include <stdint.h>

#ifdef __cplusplus
// Only pointers to these types appear below, so a forward declaration is enough and their layout
// stays out of this header.
class thrMutex;
class thrSemaphoreNative;
class thrBaseObject;
#else
// In C a struct tag alone is not a type name; the typedefs let the same prototypes compile in both
// languages.
typedef struct thrMutex thrMutex;
typedef struct thrSemaphoreNative thrSemaphoreNative;
typedef struct thrBaseObject thrBaseObject;
#endif

VB_BEGIN_C

VB_API thrMutex* thrMutex_New(void);
VB_API thrMutex* thrMutex_NewRecursive(void);
VB_API void thrMutex_Lock(thrMutex* m);
VB_API void thrMutex_Unlock(thrMutex* m);
// Takes no mutex, unlike thrMutex_Lock, so a caller has no object to create or pass for this pair.
VB_API void thrMutex_LockGlobal(void);
VB_API void thrMutex_UnlockGlobal(void);
VB_API thrSemaphoreNative* thrSemaphore_New(void);
VB_API void thrSemaphore_Wait(thrSemaphoreNative* s);
VB_API void thrSemaphore_Release(thrSemaphoreNative* s);
VB_API int thrThread_IsEnabled(void);
VB_API int thrThread_IsMainThread(void);
VB_API int thrThread_IsInMTSection(void);
VB_API void thrThread_EnterMTSection(void);
VB_API void thrThread_LeaveMTSection(void);
VB_API void thrThread_IncMTSectionBase(int n);
VB_API void thrThread_DecMTSectionBase(int n);
// The type is incomplete here, so a delete expression in code that sees only this header could not
// run its destructor properly; such code has to destroy the object through a call.
VB_API void thrBaseObject_Delete(thrBaseObject* object);
VB_API int thrMTSafeStaticsSet_Contains(const char* name);

VB_END_C
