// The walk with bounds of the caller's choice, for the library's own tests of the bounds.
#pragma once

#include "vbase/cip/cipTraverse.h"

#include <cstdint>

/// `cipTraverse` with other bounds.
void cipTraverseWithLimits(xany value, cipTraverseVisitor& visitor, int32_t maxDepth, int64_t maxRevisits);
