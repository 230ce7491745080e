// PROVISIONAL: formatted printing over the C library's vsnprintf, without the library's own
// conversions for wide strings and paths; the formatting work replaces the bodies, not the callers.
#include "vbase/toolkit/orv_sprintf.h"

#include "vbase/toolkit/dbg.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Formats into a fresh text, so that an argument may be the thread's previous result.
VB_PRINTF(1, 0) bool format(const char* fmt, va_list args, std::string& out) {
    if (!fmt) return false;
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, again);
    va_end(again);
    if (n < 0) return false;
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return true;
}

std::string& threadText() {
    thread_local std::string text;
    return text;
}

} // namespace

extern "C" char* orv_sprintf_low(char* destination, const char* fmt, va_list args) {
    std::string text;
    if (!format(fmt, args, text)) return nullptr;
    if (destination) {
        std::memcpy(destination, text.c_str(), text.size() + 1);
        return destination;
    }
    std::string& mine = threadText();
    mine.swap(text);
    return mine.data();
}

extern "C" char* orv_sprintf(char* destination, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* r = orv_sprintf_low(destination, fmt, args);
    va_end(args);
    return r;
}

extern "C" int orv_printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char* text = orv_sprintf_low(nullptr, fmt, args);
    va_end(args);
    if (!text) return 0;
    dbg_printf("%s", text);
    return static_cast<int>(std::strlen(text));
}
