// The multibyte function table of the toolkit strings, over the library's character locale.
#include "platform/codepage.h"
#include "toolkit/btkText.h"
#include "vbase/toolkit/btkStrBuf.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <string.h>

btkOBSFunc* btkMBStrFunc::mbsMode = nullptr;

btkOBSFunc* btkMBStrFunc::Get() {
    // Made once and never freed: strings may still be counted while the process ends.
    static btkOBSFunc* const table = new btkOBSFunc;
    std::atomic_ref<btkOBSFunc*> mode(mbsMode);
    btkOBSFunc* t = mode.load(std::memory_order_acquire);
    if (!t) {
        mode.store(table, std::memory_order_release);
        t = table;
    }
    return t;
}

namespace {

// Bytes of the valid UTF-8 sequence at p (2 to 4), or 1 for a byte that starts none; the same rule
// as the code-page layer's, without its look-up, for the hot loops of this table.
inline size_t Utf8Len(const unsigned char* p) {
    unsigned b = p[0];
    size_t n;
    unsigned lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    if (p[1] < lo || p[1] > hi) return 1;
    for (size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 1;
    return n;
}

// Bytes of the character at p in the code page: ASCII answers at once.
inline size_t Len(int cp, const char* p) {
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) return 1;
    if (cp == vbp::kCodePageUtf8) return Utf8Len(reinterpret_cast<const unsigned char*>(p));
    return vbp::CodePageCharLength(cp, p, strnlen(p, vbp::kCodePageMaxBytes));
}

// True when the character of n bytes at c is one of the characters of set.
bool InSet(int cp, const char* c, size_t n, const char* set) {
    for (const char* s = set; *s;) {
        size_t m = Len(cp, s);
        if (m == n && std::memcmp(s, c, n) == 0) return true;
        s += m;
    }
    return false;
}

// Maps every character through the case function, in place; a character whose mapped form has
// another byte length stays as it was.
char* MapCase(char* s, bool upper) {
    if (!s) return s;
    int cp = vbp::RuntimeCodePage();
    locale_t loc = vbp::RuntimeLocaleHandle();
    for (char* p = s; *p;) {
        auto b = static_cast<unsigned char>(*p);
        size_t n = Len(cp, p);
        wchar_t w;
        if (b < 0x80) {
            w = b;
        } else if (!vbp::BytesToWideChar(cp, p, n, &w)) {
            p += n;
            continue;
        }
        wint_t m = upper ? towupper_l(wint_t(w), loc) : towlower_l(wint_t(w), loc);
        if (m != wint_t(w)) {
            char out[vbp::kCodePageMaxBytes];
            int k = vbp::WideCharToBytes(cp, wchar_t(m), out);
            if (size_t(k) == n) std::memcpy(p, out, n);
        }
        p += n;
    }
    return s;
}

} // namespace

btkOBSFunc::~btkOBSFunc() = default;

int btkOBSFunc::CharLength(const char* p) const {
    return int(Len(vbp::RuntimeCodePage(), p));
}

int btkOBSFunc::CharCompare(const char* a, const char* b) const {
    int cp = vbp::RuntimeCodePage();
    size_t n = std::min(Len(cp, a), Len(cp, b));
    if (n == 1) return int(static_cast<unsigned char>(*a)) - int(static_cast<unsigned char>(*b));
    int c = std::memcmp(a, b, n);
    return c < 0 ? -1 : c > 0;
}

int btkOBSFunc::CharCount(const char* s) const {
    if (!s) return 0;
    int cp = vbp::RuntimeCodePage();
    size_t len = std::strlen(s);
    size_t count =
        vbp::CodePageMaxCharBytes(cp) == 1 ? len : vbp::MultiByteToWide(cp, s, len, nullptr, 0).count;
    return int(std::min(count, btkMaxConvertCount));
}

int btkOBSFunc::Collate(const char* a, const char* b) const {
    return strcoll_l(a, b, vbp::RuntimeLocaleHandle());
}

size_t btkOBSFunc::ByteCount(const char* s, size_t n) const {
    int cp = vbp::RuntimeCodePage();
    const char* p = s;
    for (; n > 0 && *p; --n)
        p += Len(cp, p);
    return size_t(p - s);
}

size_t btkOBSFunc::CharCountInBytes(const char* s, size_t n) const {
    int cp = vbp::RuntimeCodePage();
    size_t count = 0;
    for (size_t i = 0; i < n && s[i]; ++count)
        i += Len(cp, s + i);
    return count;
}

char* btkOBSFunc::Upper(char* s) const {
    return MapCase(s, true);
}
char* btkOBSFunc::Lower(char* s) const {
    return MapCase(s, false);
}

const char* btkOBSFunc::Find(const char* s, const char* sub) const {
    if (!s || !sub) return nullptr;
    size_t n = std::strlen(sub);
    if (n == 0) return s;
    int cp = vbp::RuntimeCodePage();
    // Every byte is a character boundary of a single-byte page: the runtime library's search is exact.
    if (vbp::CodePageMaxCharBytes(cp) == 1) return std::strstr(s, sub);
    // Otherwise a byte match counts only where a character starts.
    const char* boundary = s;
    for (const char* hit = std::strstr(s, sub); hit; hit = std::strstr(hit + 1, sub)) {
        while (boundary < hit)
            boundary += Len(cp, boundary);
        if (boundary == hit) return hit;
    }
    return nullptr;
}

size_t btkOBSFunc::Span(const char* s, const char* set) const {
    int cp = vbp::RuntimeCodePage();
    const char* p = s;
    while (*p) {
        size_t n = Len(cp, p);
        if (!InSet(cp, p, n, set)) break;
        p += n;
    }
    return size_t(p - s);
}

size_t btkOBSFunc::CSpan(const char* s, const char* set) const {
    int cp = vbp::RuntimeCodePage();
    if (vbp::CodePageMaxCharBytes(cp) == 1) return std::strcspn(s, set);
    const char* p = s;
    while (*p) {
        size_t n = Len(cp, p);
        if (InSet(cp, p, n, set)) break;
        p += n;
    }
    return size_t(p - s);
}
