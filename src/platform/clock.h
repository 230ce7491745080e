/// \file
/// Clocks and the random source of the platform layer.
#pragma once

#include <cstdint>

namespace vbp {

/// Wall-clock milliseconds since 1970-01-01 UTC.
int64_t WallClockMs();
/// Monotonic nanoseconds (unaffected by wall-clock changes).
int64_t MonotonicNs();
/// 32 random bits from the system's random source.
uint32_t RandomWord();
/// Fills the buffer with random bytes from the system's random source; false when it cannot.
bool RandomBytes(void* buffer, unsigned long size);

} // namespace vbp
