// PROVISIONAL: plain console printers; the diagnostics work replaces them.
#include "vbase/toolkit/dbg.h"

#include <cstdarg>
#include <cstdio>

extern "C" int dbg_printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = std::vfprintf(stdout, format, ap);
    va_end(ap);
    std::fflush(stdout);
    return n;
}

extern "C" int dbg_fprintf(FILE* stream, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = std::vfprintf(stream, format, ap);
    va_end(ap);
    std::fflush(stream);
    return n;
}

extern "C" void dbg_print_pair(const char* first, const char* second) { dbg_printf("%s:  %s\n", first, second); }
