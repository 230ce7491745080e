// Raw memory operations.
#include "vbase/toolkit/mem_ops.h"

#include <cstring>

extern "C" {

// Copies, zeroes and fills raw memory with signed lengths; a length below 1 does nothing, and the
// copy allows overlapping ranges.
void* mem_copy(void* dst, const void* src, int64_t n) {
    if (n >= 1) std::memmove(dst, src, static_cast<size_t>(n));
    return dst;
}

void mem_zero(void* p, int64_t n) {
    if (n >= 1) std::memset(p, 0, static_cast<size_t>(n));
}

void mem_fill(void* p, int64_t n, int byte) {
    constexpr int64_t kRun = 65535;
    auto* b = static_cast<unsigned char*>(p);
    while (n >= 1) {
        // Filling 70000 bytes takes two runs, 65535 and then 4465.
        int64_t run = n < kRun ? n : kRun;
        std::memset(b, byte, static_cast<size_t>(run));
        b += run;
        n -= run;
    }
}

} // extern "C"
