// The CR LF repair of model files that come from Windows: the header test, and the copy with CR LF
// pairs turned into LF.
#include "vbase/fileaccess/ofa_crlf.h"

#include "fileaccess/ofa_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kFirstLine = 81;   // the first line: at most 80 bytes
constexpr int kBannerLine = 162; // later lines: at most 161 bytes
constexpr int kChunk = 32768;

bool endsInCrLf(const char* line, int count) {
    return count >= 2 && line[count - 2] == '\r' && line[count - 1] == '\n';
}

// Converts one chunk: every CR LF pair becomes LF; a CR at the end of the chunk waits for the first
// byte of the next one (*pendingCr).
size_t strip(const char* in, size_t n, char* out, bool& pendingCr) {
    size_t o = 0;
    size_t i = 0;
    if (pendingCr && n > 0) {
        if (in[0] != '\n') out[o++] = '\r';
        pendingCr = false;
    }
    while (i < n) {
        const void* cr = std::memchr(in + i, '\r', n - i);
        size_t run = cr ? size_t(static_cast<const char*>(cr) - (in + i)) : n - i;
        std::memcpy(out + o, in + i, run);
        o += run;
        i += run;
        if (!cr) break;
        if (i + 1 == n) {
            pendingCr = true;
            break;
        }
        if (in[i + 1] != '\n') out[o++] = '\r';
        ++i;
    }
    return o;
}

// Closes a target that was begun and deletes it: the copy is never left incomplete.
void abandon(Ofa_file* target) {
    if (ofa_is_open(target)) ofa_close(target);
    ofa_delete_file(target, 0);
}

} // namespace

extern "C" int ofa_header_has_crlf(Ofa_file* file, int* status, char* format) {
    if (format) format[0] = '\0';
    char line[kBannerLine];
    int count = 0;
    int st = ofa_fgets(file, kFirstLine, &count, line);
    if (status) *status = st;
    if (st != 0) return 0;
    int found = 0;
    if (std::strncmp(line, "#UGC", 4) == 0) {
        char field[5] = "";
        if (std::sscanf(line, "%*s %*s %*d %*d %*d %*d %*d %*d %4s", field) == 1 && format)
            std::memcpy(format, field, sizeof field);
        if (endsInCrLf(line, count)) {
            found = 1;
        } else {
            while (ofa_fgets(file, kBannerLine, &count, line) == 0) {
                if (std::strncmp(line, "#Orv/DESIGNER", 13) != 0) continue;
                found = endsInCrLf(line, count) ? 1 : 0;
                break;
            }
        }
    }
    ofa_rewind_file(file);
    return found;
}

extern "C" int ofa_copy_strip_crlf(Ofa_file* source, Ofa_file* target, int* status, char* format) {
    int st = 0;
    if (status) *status = 0;
    if (format) format[0] = '\0';
    auto fail = [&](int code) {
        if (status) *status = code;
        return 0;
    };
    if (!ofa_valid(target)) return fail(11);
    st = ofa_fopen(source, 0, "rb");
    if (st != 0) return fail(st);
    char field[5] = "";
    int headerStatus = 0;
    if (!ofa_header_has_crlf(source, &headerStatus, field)) {
        if (format) std::memcpy(format, field, sizeof field);
        return fail(0);
    }
    if (format) std::memcpy(format, field, sizeof field);
    st = ofa_use_next_version(target);
    if (st == 0) st = ofa_fopen(target, 0, "wb");
    if (st != 0) {
        ofa_close(source);
        return fail(st);
    }
    std::vector<char> in(kChunk), out(kChunk + 1);
    bool pendingCr = false;
    for (;;) {
        int got = 0;
        st = ofa_read_file(source, kChunk, &got, in.data());
        if (st == 5) break;
        if (st != 0) {
            ofa_close(source);
            abandon(target);
            return fail(st);
        }
        size_t n = strip(in.data(), size_t(got), out.data(), pendingCr);
        if (n > 0 && (st = ofa_write_file(target, int(n), out.data())) != 0) {
            ofa_close(source);
            abandon(target);
            return fail(st);
        }
    }
    ofa_close(source);
    if (pendingCr && (st = ofa_write_file(target, 1, "\r")) != 0) {
        abandon(target);
        return fail(st);
    }
    st = ofa_close(target);
    if (st != 0) {
        ofa_delete_file(target, 0);
        return fail(st);
    }
    return 1;
}
