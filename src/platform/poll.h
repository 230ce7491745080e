/// \file
/// Descriptor waits and sleeps of the platform layer, over poll(2) and the monotonic clock.
///
/// Every wait retries EINTR with the time that is left, so a signal never shortens or ends one.
/// Readiness follows what select(2) reports: hang-up and error count as readable (a read then sees
/// the end or the error), an invalid descriptor makes the whole wait fail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vbp {

/// Nanoseconds meaning "no limit" in the waits below.
constexpr int64_t kWaitForever = -1;

/// What to wait for, and what was found, on one descriptor.
enum : unsigned {
    kWaitRead = 1,   ///< bytes to read, end of file, hang-up or error
    kWaitWrite = 2,  ///< room to write, or an error
    kWaitExcept = 4, ///< urgent data, or an error (a failed connect shows here)
};

struct WaitItem {
    int fd = -1;
    unsigned want = 0;  ///< kWait* bits
    unsigned ready = 0; ///< kWait* bits found by the wait
};

/// Waits until one of the descriptors is ready or the nanoseconds pass (kWaitForever: no limit).
/// Answers the number of ready items, 0 on time-out, -1 on failure (an invalid descriptor among them
/// included).
int WaitDescriptors(WaitItem* items, size_t n, int64_t timeoutNs);
/// Waits for one descriptor to become readable: 1 ready, 0 time-out, -1 failure.
int WaitReadable(int fd, int64_t timeoutNs);
/// Sleeps for the nanoseconds (nothing for 0 or less), whole even when signals arrive.
void SleepNs(int64_t ns);

} // namespace vbp
