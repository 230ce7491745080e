// sscanf-like scanning with bounded outputs.
#include "modelfile/ugc_scan.h"

#include "vbase/toolkit/wstostr.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The cast matters because isspace is undefined for negative values, and a byte above 0x7F is
// negative where char is signed.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The terminating zero also gives -1, so the digit loop in readHex stops at the end of the text
// without a check of its own.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a signed decimal of at most width characters; false when no digit was read.
// An optional sign within the width: true for '-'.
bool readSign(const char*& q, size_t& used, size_t width) {
    // A '+' is consumed but gives false, just as no sign does; the caller sees the difference only
    // in q and used, which have moved.
    if (used >= width || (*q != '-' && *q != '+')) return false;
    ++used;
    return *q++ == '-';
}

// Works on the copy q and moves p only on success, so a lone "-" fails with p still in front of
// it.
bool readDecimal(const char*& p, size_t width, int64_t lo, int64_t hi, int64_t* out) {
    const char* q = p;
    size_t used = 0;
    const bool negative = readSign(q, used, width);
    int64_t v = 0;
    bool any = false;
    while (used < width && *q >= '0' && *q <= '9') {
        // Once v is above hi, further digits are consumed but no longer added, which keeps v far
        // from 64-bit overflow. With hi 32767, "99999" grows to 99999 and is then clamped to
        // 32767; "-40000" becomes -32768.
        if (v <= hi) v = v * 10 + (*q - '0');
        any = true;
        ++q;
        ++used;
    }
    if (!any) return false;
    if (negative) v = -v;
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    *out = v;
    p = q;
    return true;
}

bool readHex(const char*& p, size_t width, uint32_t* out) {
    const char* q = p;
    size_t used = 0;
    const bool negative = readSign(q, used, width);
    // The prefix is skipped only when a hex digit follows it. In "0xg" the zero is read as the
    // number and the scan stops at the x.
    if (used + 1 < width && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && hexDigit(q[2]) >= 0) {
        q += 2;
        used += 2;
    }
    uint64_t v = 0;
    bool any = false;
    while (used < width && hexDigit(*q) >= 0) {
        if (v <= 0xFFFFFFFFull) v = v * 16 + static_cast<uint64_t>(hexDigit(*q));
        any = true;
        ++q;
        ++used;
    }
    if (!any) return false;
    uint32_t r = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    // A minus sign wraps modulo 2^32: "-1" gives 0xFFFFFFFF and "-10" gives 0xFFFFFFF0.
    if (negative) r = 0u - r;
    *out = r;
    p = q;
    return true;
}

} // namespace

// Each pass of the loop handles one item of the format, and any mismatch leaves the loop with the
// count so far. An empty text gives 0, not EOF. Capacities are fetched as size_t, so a caller must
// pass that exact type; a plain int literal is undefined behaviour.
int ugc_scan(const char* text, const char* format, ...) {
    if (!text || !format) return 0;
    va_list args;
    va_start(args, format);
    const char* p = text;
    const char* f = format;
    int assigned = 0;
    while (*f) {
        if (isSpace(*f)) {
            while (isSpace(*f))
                ++f;
            while (isSpace(*p))
                ++p;
            continue;
        }
        if (*f != '%') {
            if (*p != *f) break;
            ++p;
            ++f;
            continue;
        }
        ++f;
        if (*f == '%') {
            while (isSpace(*p))
                ++p;
            if (*p != '%') break;
            ++p;
            ++f;
            continue;
        }
        bool suppress = false;
        if (*f == '*') {
            suppress = true;
            ++f;
        }
        size_t width = 0;
        while (*f >= '0' && *f <= '9')
            width = width * 10 + static_cast<size_t>(*f++ - '0');
        const size_t limit = width ? width : std::numeric_limits<size_t>::max();
        bool isShort = false, wide = false;
        // 'h' selects the 16-bit output, 'l' is dropped without effect, and 'w' counts only
        // directly before 's'. A 'w' elsewhere becomes the conversion character and ends the scan
        // in the default case.
        if (*f == 'h') {
            isShort = true;
            ++f;
        } else if (*f == 'l') {
            ++f;
        } else if (*f == 'w' && f[1] == 's') {
            wide = true;
            ++f;
        }
        const char conv = *f;
        if (!conv) break;
        ++f;
        bool ok = true;
        switch (conv) {
        case 'd': {
            while (isSpace(*p))
                ++p;
            int64_t v = 0;
            if (isShort) {
                ok = readDecimal(p, limit, INT16_MIN, INT16_MAX, &v);
                if (ok && !suppress) *va_arg(args, int16_t*) = static_cast<int16_t>(v);
            } else {
                ok = readDecimal(p, limit, INT32_MIN, INT32_MAX, &v);
                if (ok && !suppress) *va_arg(args, int32_t*) = static_cast<int32_t>(v);
            }
            break;
        }
        case 'x': {
            while (isSpace(*p))
                ++p;
            uint32_t v = 0;
            ok = readHex(p, limit, &v);
            if (ok && !suppress) *va_arg(args, uint32_t*) = v;
            break;
        }
        case 's': {
            while (isSpace(*p))
                ++p;
            const char* start = p;
            size_t n = 0;
            while (n < limit && p[n] && !isSpace(p[n]))
                ++n;
            // At the end of the text the word is empty, which counts as a mismatch and leaves the
            // output untouched.
            ok = n > 0;
            p += n;
            if (!ok || suppress) break;
            if (wide) {
                // Pointer and capacity are both fetched before the capacity is tested, so the
                // later arguments stay in step even when it is 0.
                wchar_t* out = va_arg(args, wchar_t*);
                const size_t cap = va_arg(args, size_t);
                std::string word(start, n);
                std::vector<wchar_t> w(n + 1);
                strtows(w.data(), word.c_str());
                size_t len = std::wcslen(w.data());
                if (cap == 0) break;
                if (len > cap - 1) len = cap - 1;
                std::wmemcpy(out, w.data(), len);
                out[len] = L'\0';
            } else {
                char* out = va_arg(args, char*);
                const size_t cap = va_arg(args, size_t);
                if (cap == 0) break;
                // One place is kept for the terminator: with capacity 5 the word "abcdefg" is
                // stored as "abcd", while p has passed all seven characters.
                const size_t len = n > cap - 1 ? cap - 1 : n;
                std::memcpy(out, start, len);
                out[len] = '\0';
            }
            break;
        }
        case 'c': {
            // Blanks are not skipped here and no terminator is written, so the output needs room
            // for exactly n characters.
            const size_t n = width ? width : 1;
            if (std::strlen(p) < n) {
                ok = false;
                break;
            }
            if (!suppress) std::memcpy(va_arg(args, char*), p, n);
            p += n;
            break;
        }
        case 'n':
            // The continue goes straight to the next format item, past the increment below, so a
            // position is not counted as an assignment.
            if (!suppress) *va_arg(args, int*) = static_cast<int>(p - text);
            continue;
        default:
            ok = false;
            break;
        }
        if (!ok) break;
        if (!suppress) ++assigned;
    }
    va_end(args);
    return assigned;
}
