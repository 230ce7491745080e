/*
 * Thin wrappers over the kernel's clocks and random source that keep no state; RandomWord draws on
 * RandomBytes and, failing that, MonotonicNs.
 */
#include "platform/clock.h"

#include <cerrno>
#include <sys/random.h>
#include <time.h>

namespace vbp {

int64_t WallClockMs() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // Drops the sub-millisecond part: 5 s and 1999999 ns give 5001.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t MonotonicNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool RandomBytes(void* buffer, unsigned long size) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Earlier rounds may already have filled part of the buffer.
            return false;
        }
        // getrandom may deliver fewer bytes than asked, so the next round requests the rest.
        p += n;
        size -= static_cast<unsigned long>(n);
    }
    return true;
}

uint32_t RandomWord() {
    uint32_t w = 0;
    if (!RandomBytes(&w, sizeof w)) {
        // No random source: fall back to the clock, which is still a usable word.
        w = static_cast<uint32_t>(MonotonicNs() * 2654435761u);
    }
    return w;
}

} // namespace vbp
