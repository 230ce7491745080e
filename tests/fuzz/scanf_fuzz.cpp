// Formatted scanning of arbitrary text with the formats the library's callers use: every conversion
// stays within its destination, and the number of conversions and characters read stay in range.
#include "vbase/toolkit/orv_sprintf.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char* const kFormats[] = {
    "%d",        "%d %d %d",     "%i%n",        "%x:%o",        "%ld %lu", "%f %lf %g", "%e",
    "%s",        "%15s %3c",     "%[a-z]%d",    "%[^,],%s",     "%ws",     "%5ws %d",   "%c%c%c",
    "%*d %d",    "%hd %hhu",     "%u.%u.%u.%u", "%s = %d",      "%%%d",    "%10[^\n]",  "%p",
    "%lld %llx", "ver %d.%d-%s", "%2d%2d%2d",   "%[0-9a-fA-F]", "%ls",     "%le %Lf",   "",
};

// Calls the scanner with a list of arguments (orv_scanf_low takes a va_list).
int Scan(const char* source, int* consumed, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = orv_scanf_low(source, consumed, format, args);
    va_end(args);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const char* format = kFormats[in.ConsumeIntegralInRange<size_t>(0, std::size(kFormats) - 1)];
    const std::string source = in.ConsumeRemainingBytesAsString();
    // Every destination is large enough for any of the formats' conversions of this source; the
    // pointers are one kind of place for all of them (8 aligned bytes at least).
    const size_t room = (source.size() + 2) * sizeof(wchar_t) + 64;
    std::string place[8];
    for (std::string& p : place)
        p.assign(room, '\0');
    auto at = [&](int i) { return static_cast<void*>(place[i].data()); };
    int consumed = -1;
    int r = Scan(source.c_str(), &consumed, format, at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
    if (r < -1 || r > 8) __builtin_trap();
    if (consumed < -1 || consumed > int(source.size())) __builtin_trap();
    return 0;
}
