// What the harnesses of file records check on every record they make.
#pragma once

#include "fileaccess/ofa_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ofafuzz {

/// Stops the run, so that the fuzzer reports the input, when an invariant does not hold; the line of
/// the invariant goes to standard error first.
inline void check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken at %s:%d\n", file, line);
    std::abort();
}

/// The record's components lie in order inside its text, which has at most OFA_MAX_NAME - 1 characters.
inline void checkRecord(const Ofa_file* f) {
    int len = int(std::strlen(f->text));
    check(len <= OFA_MAX_NAME - 1);
    check(f->spans[5].end == len);
    int at = 0;
    for (int i = 0; i < 6; ++i) {
        check(f->spans[i].start == at);
        check(f->spans[i].end >= f->spans[i].start);
        at = f->spans[i].end;
    }
}

} // namespace ofafuzz
