// Glob patterns and texts: the procedural code's matcher, whose work (its step count) must stay
// within stars × text places × pattern length, and the toolkit string's wildcard match. The input
// is the pattern, a zero byte, then the text.
#include "toolkit/orv_chars_internal.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/toolkit/orv_chars.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* zero = static_cast<const char*>(std::memchr(bytes, 0, size));
    const std::string pattern(bytes, zero ? size_t(zero - bytes) : size);
    const std::string text = zero ? std::string(zero + 1, size - pattern.size() - 1) : std::string();

    const uint64_t p = pattern.size() + 1, t = std::strlen(text.c_str()) + 1;
    uint64_t stars = 1;
    for (char c : pattern)
        stars += c == '*';
    for (int dot : {0, 1}) {
        int r = orv_glob_match(pattern.c_str(), text.c_str(), dot);
        if (r != 0 && r != 1) __builtin_trap();
        if (orv_glob_last_steps() > 4 * stars * t * p + 8 * (p + t)) __builtin_trap();
    }
    btkString(text.c_str()).Match(pattern.c_str());
    return 0;
}
