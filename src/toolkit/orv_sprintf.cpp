// Formatted printing and scanning of the procedural code: the format is walked here, the library's
// own conversions are rewritten into standard ones, and each conversion is formatted by the C
// library on its own, into a per-thread record.
#include "vbase/toolkit/orv_sprintf.h"

#include "toolkit/wstostr_internal.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/thrThread.h"
#include "vbase/toolkit/thrlib.h"
#include "vbase/toolkit/wstostr.h"

#include "platform/codepage.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Each conversion is handed to the C library with a conversion text built here at run time.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

namespace {

constexpr size_t kMaxPrintFormat = 500;
constexpr size_t kMaxScanFormat = 512;
constexpr size_t kMaxConversion = 28;  // a conversion text must be shorter
constexpr size_t kMaxPiece = 1u << 20; // the most one conversion may produce
constexpr size_t kPathText = 256;      // paths are copied into a text of this size
constexpr int kScanSlots = 20;
// The starting room of a thread's record: its output text and its two conversion buffers.
constexpr size_t kOutputStart = 300;
constexpr size_t kBufferStart = 500;
// Digits of a width or precision beyond these limits are not read on (the value is large already).
constexpr int kWidthLimit = 100000;
constexpr long kPrecisionLimit = 10000000;
// Doubles nearer to zero than this are printed as zero.
constexpr double kZeroBelow = 1e-30;

enum Kind { kInt = 1, kDouble = 2, kString = 3, kWide = 4, kCount = 6, kDirPath = 6, kFilePath = 7 };

struct Conversion {
    const char* text;
    const char* replacement;
    int kind;
};

// Searched in order: the first row whose text starts at the conversion letters wins.
const Conversion kPrintTable[] = {
    {"d", nullptr, kInt},  {"f", nullptr, kDouble}, {"lf", nullptr, kDouble}, {"s", nullptr, kString},
    {"ws", "s", kWide},    {"e", nullptr, kDouble}, {"g", nullptr, kDouble},  {"c", nullptr, kInt},
    {"i", nullptr, kInt},  {"o", nullptr, kInt},    {"u", nullptr, kInt},     {"x", nullptr, kInt},
    {"ld", nullptr, kInt}, {"li", nullptr, kInt},   {"lo", nullptr, kInt},    {"lu", nullptr, kInt},
    {"lx", nullptr, kInt}, {"pd", "s", kDirPath},   {"pf", "s", kFilePath},
};

// Only the wide string (4) and the count (6) change what the scanner does.
const Conversion kScanTable[] = {
    {"d", nullptr, 1},  {"f", nullptr, 7},  {"lf", nullptr, 2}, {"le", nullptr, 2}, {"lg", nullptr, 2},
    {"s", nullptr, 3},  {"ws", "s", kWide}, {"e", nullptr, 7},  {"g", nullptr, 7},  {"c", nullptr, 1},
    {"i", nullptr, 1},  {"o", nullptr, 1},  {"u", nullptr, 1},  {"x", nullptr, 1},  {"ld", nullptr, 1},
    {"li", nullptr, 1}, {"lo", nullptr, 1}, {"lu", nullptr, 1}, {"lx", nullptr, 1}, {"n", nullptr, kCount},
};

template <size_t N> const Conversion* Find(const Conversion (&table)[N], const char* letters) {
    for (const Conversion& c : table)
        if (std::strncmp(letters, c.text, std::strlen(c.text)) == 0) return &c;
    return nullptr;
}

inline bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Bytes of the multibyte character that starts with the byte, by the EUC rule of the format walk.
inline size_t FormatCharBytes(unsigned char b) {
    return b < 0x80 ? 1 : b == 0x8F ? 3 : 2;
}

// The formatting record of one thread. The output is built in `scratch` and swapped into `out` at
// the end, so an argument may still point at the thread's previous result.
struct Record {
    std::string out;
    std::string scratch;
    std::string a;      // the multibyte form of a wide argument
    std::string b;      // one formatted conversion
    std::string nested; // the result of a call made while this thread formats
    int depth = 0;
};

std::atomic<thrLocalObject*> g_slot{nullptr};

Record* ThreadRecord() {
    thrLocalObject* slot = g_slot.load(std::memory_order_acquire);
    if (!slot) {
        thrStaticMutexLocker global(thrGlobalMutexGet());
        slot = g_slot.load(std::memory_order_relaxed);
        if (!slot) {
            slot = thrLocalObject_New();
            g_slot.store(slot, std::memory_order_release);
        }
        if (!slot) return nullptr;
    }
    auto* r = reinterpret_cast<Record*>(thrLocalObject_Get(slot));
    if (!r) {
        r = new (std::nothrow) Record;
        if (!r) return nullptr;
        r->out.reserve(kOutputStart);
        r->scratch.reserve(kOutputStart);
        r->a.reserve(kBufferStart);
        r->b.reserve(kBufferStart);
        thrLocalObject_Set(slot, reinterpret_cast<uintptr_t>(r));
    }
    return r;
}

// snprintf of one conversion into `into`, growing it as needed; false on failure or when the piece
// would exceed kMaxPiece.
template <class... A> bool Piece(std::string& into, const char* conv, A... args) {
    size_t room = into.capacity() < kBufferStart ? kBufferStart : into.capacity();
    for (;;) {
        into.resize(room);
        int n = std::snprintf(into.data(), into.size(), conv, args...);
        if (n < 0) return false;
        if (size_t(n) < into.size()) {
            into.resize(size_t(n));
            return true;
        }
        if (size_t(n) >= kMaxPiece) return false;
        room = size_t(n) + 1;
    }
}

// The field width of a double conversion: after a "-", from the first character when that is a
// digit, else after one flag character.
int ConversionWidth(const std::string& conv) {
    const char* p = conv.c_str() + 1; // past "%"
    if (const char* minus = std::strchr(p, '-'))
        p = minus + 1;
    else if (!(*p >= '0' && *p <= '9'))
        p = *p ? p + 1 : p;
    int w = 0;
    while (*p >= '0' && *p <= '9' && w < kWidthLimit)
        w = w * 10 + (*p++ - '0');
    return w;
}

// Makes exponents look the same everywhere: a three-digit exponent with a leading 0 loses it, and
// the field width is restored with one blank.
void ShortenExponent(const std::string& conv, std::string& text) {
    size_t e = text.find('e');
    if (e == std::string::npos) e = text.find('E');
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (e == std::string::npos || e + 4 >= text.size() || text[e + 2] != '0' || !digit(text[e + 3]) ||
        !digit(text[e + 4]))
        return;
    text.erase(e + 2, 1);
    int width = ConversionWidth(conv);
    if (int(text.size()) < width) {
        if (conv.find('-') != std::string::npos)
            text.push_back(' ');
        else
            text.insert(text.begin(), ' ');
    }
}

// Drops the precision of a conversion text ("%-8.3s" gives "%-8s").
std::string WithoutPrecision(const std::string& conv) {
    size_t dot = conv.find('.');
    if (dot == std::string::npos) return conv;
    size_t end = dot + 1;
    while (end < conv.size() && conv[end] >= '0' && conv[end] <= '9')
        ++end;
    return conv.substr(0, dot) + conv.substr(end);
}

// The precision of a conversion text, or -1.
long Precision(const std::string& conv) {
    size_t dot = conv.find('.');
    if (dot == std::string::npos) return -1;
    long p = 0;
    for (size_t i = dot + 1; i < conv.size() && conv[i] >= '0' && conv[i] <= '9' && p < kPrecisionLimit; ++i)
        p = p * 10 + (conv[i] - '0');
    return p;
}

// Formats one argument of the given kind by the conversion text into r.b.
bool FormatOne(Record& r, const std::string& conv, const Conversion& row, va_list& args) {
    switch (row.kind) {
    case kInt:
        if (row.text[0] == 'l') return Piece(r.b, conv.c_str(), va_arg(args, long));
        return Piece(r.b, conv.c_str(), va_arg(args, int));
    case kDouble: {
        double v = va_arg(args, double);
        if (std::fabs(v) < kZeroBelow) v = 0.0;
        bool ok;
        {
            // Decimal points are always ".", whatever locale the host process runs in.
            vbp::ThreadCLocale c;
            ok = Piece(r.b, conv.c_str(), v);
        }
        if (!ok) return false;
        if (conv.find_first_of("eEg") != std::string::npos) ShortenExponent(conv, r.b);
        return true;
    }
    case kString: {
        const char* s = va_arg(args, const char*);
        return Piece(r.b, conv.c_str(), s ? s : "(null)");
    }
    case kWide: {
        const wchar_t* w = va_arg(args, const wchar_t*);
        if (!w) return Piece(r.b, conv.c_str(), "(null)");
        r.a = wstostr_string(w, std::wcslen(w));
        long precision = Precision(conv);
        if (precision >= 0) {
            // Cut at the last whole character within the precision; a first character that is
            // longer is kept whole.
            size_t keep = 0;
            while (keep < r.a.size()) {
                size_t n = FormatCharBytes(static_cast<unsigned char>(r.a[keep]));
                if (keep + n > size_t(precision) && keep > 0) break;
                keep += n;
                if (keep >= size_t(precision)) break;
            }
            if (keep > r.a.size()) keep = r.a.size();
            r.a.resize(keep);
            return Piece(r.b, WithoutPrecision(conv).c_str(), r.a.c_str());
        }
        return Piece(r.b, conv.c_str(), r.a.c_str());
    }
    case kDirPath:
    case kFilePath: {
        const char* p = va_arg(args, const char*);
        char path[kPathText] = "";
        if (p) {
            if (std::strlen(p) < kPathText)
                std::strcpy(path, p);
            else
                fatal_error_log("WSTRCOPY_X", "%s", "OVERFLOW.");
        }
        path_separators_convert(path, 4, 0);
        return Piece(r.b, conv.c_str(), path);
    }
    }
    return false;
}

// True when no width or precision of the conversion text asks for more than kMaxPiece bytes (the C
// library would walk all of them even into a small buffer).
bool WidthsFit(const std::string& conv) {
    size_t value = 0;
    for (char c : conv) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + size_t(c - '0');
            if (value >= kMaxPiece) return false;
        } else {
            value = 0;
        }
    }
    return true;
}

// The walk of the format, appending to `out`; false when the format holds a conversion that the
// table lacks or a conversion fails.
bool FormatAll(Record& r, std::string& out, const char* format, va_list& args) {
    const char* p = format;
    std::string conv, digits;
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c != '%') {
            size_t n = FormatCharBytes(c);
            for (size_t i = 0; i < n && p[i]; ++i)
                out.push_back(p[i]);
            p += strnlen(p, n);
            continue;
        }
        if (p[1] == '%') {
            out.push_back('%');
            p += 2;
            continue;
        }
        // The conversion's characters up to its first letter, then its letters from the table.
        conv.assign("%");
        ++p;
        while (*p && !IsLetter(*p)) {
            if (*p == '*') {
                // Each "*" becomes the decimal text of the next int argument.
                digits = std::to_string(va_arg(args, int));
                conv += digits;
            } else {
                conv.push_back(*p);
            }
            ++p;
        }
        const Conversion* row = *p ? Find(kPrintTable, p) : nullptr;
        if (!row) return false;
        conv += row->replacement ? row->replacement : row->text;
        p += std::strlen(row->text);
        if (conv.size() >= kMaxConversion || !WidthsFit(conv)) return false;
        if (!FormatOne(r, conv, *row, args)) return false;
        out += r.b;
    }
    return true;
}

} // namespace

extern "C" char* orv_sprintf_low(char* destination, const char* format, va_list args) {
    if (!format) return nullptr;
    Record* r = ThreadRecord();
    if (!r) return nullptr;
    if (std::strlen(format) > kMaxPrintFormat) {
        dbg_printf("%s", "orv_sprintf   format too long \n");
        return nullptr;
    }
    // A call made while this thread is formatting (a report from inside a conversion) builds its
    // text apart, so the outer call's text and buffers stay intact.
    if (r->depth > 0) {
        Record inner;
        inner.depth = 1;
        std::string text;
        va_list copy;
        va_copy(copy, args);
        bool ok = FormatAll(inner, text, format, copy);
        va_end(copy);
        if (!ok) return nullptr;
        if (destination) {
            std::memcpy(destination, text.c_str(), text.size() + 1);
            return destination;
        }
        r->nested.swap(text);
        return r->nested.data();
    }
    ++r->depth;
    r->scratch.clear();
    va_list copy;
    va_copy(copy, args);
    bool ok = FormatAll(*r, r->scratch, format, copy);
    va_end(copy);
    --r->depth;
    if (!ok) return nullptr;
    if (destination) {
        std::memcpy(destination, r->scratch.c_str(), r->scratch.size() + 1);
        return destination;
    }
    r->out.swap(r->scratch);
    return r->out.data();
}

extern "C" char* orv_sprintf(char* destination, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = orv_sprintf_low(destination, format, args);
    va_end(args);
    return text;
}

extern "C" int orv_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = orv_sprintf_low(nullptr, format, args);
    va_end(args);
    if (!text) return 0;
    int length = int(std::strlen(text));
    dbg_printf("%s", text);
    return length;
}

extern "C" int orv_swprintf(wchar_t* destination, const char* format, ...) {
    if (!destination) return 0;
    va_list args;
    va_start(args, format);
    char* text = orv_sprintf_low(nullptr, format, args);
    va_end(args);
    if (!text) return 0;
    strtows(destination, text);
    return int(std::wcslen(destination));
}

extern "C" int orv_scanf_low(const char* source, int* consumed, const char* format, va_list args) {
    if (consumed) *consumed = 0;
    if (!source || !format) return 0;
    if (std::strlen(format) > kMaxScanFormat) {
        dbg_printf("%s", "orv_scanf   format too long \n");
        return 0;
    }
    // Rewrite the format; each assigning conversion takes one pointer and one slot of the kind list.
    std::string rewritten;
    int kinds[kScanSlots + 1];
    int pointers = 0;
    bool anyWide = false, tooMany = false;
    const char* p = format;
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c != '%') {
            size_t n = FormatCharBytes(c);
            rewritten.append(p, strnlen(p, n));
            p += strnlen(p, n);
            continue;
        }
        if (p[1] == '%') {
            rewritten += "%%";
            p += 2;
            continue;
        }
        rewritten.push_back('%');
        ++p;
        bool suppressed = false;
        int kind = 0;
        while (*p && !IsLetter(*p) && *p != '[') {
            if (*p == '*') suppressed = true;
            rewritten.push_back(*p++);
        }
        if (*p == '[') {
            // A bracketed character set up to its "]" ("[]...]" and "[^]...]" hold a "]").
            const char* q = p + 1;
            if (*q == '^') ++q;
            if (*q == ']') ++q;
            while (*q && *q != ']')
                ++q;
            if (!*q) return 0;
            rewritten.append(p, size_t(q - p + 1));
            p = q + 1;
            kind = 3;
        } else {
            const Conversion* row = *p ? Find(kScanTable, p) : nullptr;
            if (!row) return 0;
            rewritten += row->replacement ? row->replacement : row->text;
            p += std::strlen(row->text);
            kind = row->kind;
        }
        if (suppressed) continue;
        if (pointers >= kScanSlots) {
            tooMany = true;
            break;
        }
        kinds[pointers++] = kind;
        if (kind == kWide) anyWide = true;
    }
    if (tooMany || pointers + (consumed ? 1 : 0) > kScanSlots) {
        dbg_printf("%s", "Too many arguments to be processed by orv_scanf\n");
        return 0;
    }
    void* slots[kScanSlots] = {};
    for (int i = 0; i < pointers; ++i)
        slots[i] = va_arg(args, void*);
    if (consumed) {
        rewritten += "%n";
        slots[pointers] = consumed;
    }
    int result;
    {
        vbp::ThreadCLocale c; // numbers are read with "." as the decimal point, as they are printed
        result =
            std::sscanf(source, rewritten.c_str(), slots[0], slots[1], slots[2], slots[3], slots[4], slots[5],
                        slots[6], slots[7], slots[8], slots[9], slots[10], slots[11], slots[12], slots[13],
                        slots[14], slots[15], slots[16], slots[17], slots[18], slots[19]);
    }
    if (anyWide && result > 0) {
        // The narrow text stored for a wide conversion becomes wide text in the same buffer.
        int assigned = 0;
        for (int i = 0; i < pointers && assigned < result; ++i) {
            if (kinds[i] == kCount) continue;
            ++assigned;
            if (kinds[i] != kWide) continue;
            std::string narrow(static_cast<const char*>(slots[i]));
            strtows(static_cast<wchar_t*>(slots[i]), narrow.c_str());
        }
    }
    return result;
}

extern "C" int orv_scanf(const char* source, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = orv_scanf_low(source, nullptr, format, args);
    va_end(args);
    return result;
}
