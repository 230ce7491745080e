/// \file
/// The units that the toolkit's time values convert between, and a time value's span in
/// nanoseconds, shared by the waits of events, handles and sockets and by deadlines.
#pragma once

#include "vbase/toolkit/btkTime.h"

#include <cstdint>

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kUsPerMs = 1000;
constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerUs = 1000;

/// The span of a time value in nanoseconds, in 64 bits (the infinite value is not treated apart).
inline int64_t btkTimeValNs(const btkTimeVal& t) {
    return int64_t(t.seconds) * kNsPerSecond + int64_t(t.microseconds) * kNsPerUs;
}
