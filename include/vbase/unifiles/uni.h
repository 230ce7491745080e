/// \file
/// The flat function interface of the uniform file layer.
#pragma once

#include "vbase/export.h"

VB_BEGIN_C

/// Flushes the layer's handles: they keep no write buffer, so this does nothing. Accepts any
/// arguments (the toolkit's exit path passes 1) and returns 0.
#ifdef __cplusplus
VB_API int uni_flush(...);
#else
VB_API int uni_flush();
#endif

VB_END_C
