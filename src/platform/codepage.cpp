// Code pages over glibc iconv, with Windows-1252 and UTF-8 converted directly (the two that every
// process meets: the "C" locale's and a UTF-8 locale's), and the library's own character locale.
#include "platform/codepage.h"

#include "platform/env.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>
#include <string>

namespace vbp {
namespace {

enum LeadKind : uint8_t {
    kLeadNone,  // single-byte code page
    kLead932,   // 81-9F and E0-FC lead a pair
    kLead81FE,  // 81-FE lead a pair
    kLeadUtf8,  // sequences of 1 to 4 bytes
    kLeadProbe, // a user codeset: lead bytes found by asking iconv
};

struct PageDef {
    int id;
    const char* codeset;
    uint8_t maxBytes;
    LeadKind lead;
};

// The code pages of the table; their index is their slot in the converter cache.
constexpr PageDef kPages[] = {
    {932, "CP932", 2, kLead932},         {936, "CP936", 2, kLead81FE},   {949, "CP949", 2, kLead81FE},
    {950, "CP950", 2, kLead81FE},        {1250, "CP1250", 1, kLeadNone}, {1251, "CP1251", 1, kLeadNone},
    {1252, "CP1252", 1, kLeadNone},      {1253, "CP1253", 1, kLeadNone}, {1254, "CP1254", 1, kLeadNone},
    {28598, "ISO-8859-8", 1, kLeadNone}, {65001, "UTF-8", 4, kLeadUtf8},
};
constexpr int kPageCount = int(sizeof kPages / sizeof kPages[0]);

// Other names of the table's codesets, after normalisation (upper case, no '-', '_' or '.').
struct Alias {
    const char* name;
    int id;
};
constexpr Alias kAliases[] = {
    {"UTF8", 65001},       {"ANSIX3.41968", 1252}, {"ANSIX341968", 1252}, {"ASCII", 1252},
    {"USASCII", 1252},     {"CP932", 932},         {"WINDOWS31J", 932},   {"MS932", 932},
    {"CP936", 936},        {"GBK", 936},           {"CP949", 949},        {"UHC", 949},
    {"CP950", 950},        {"CP1250", 1250},       {"WINDOWS1250", 1250}, {"CP1251", 1251},
    {"WINDOWS1251", 1251}, {"CP1252", 1252},       {"WINDOWS1252", 1252}, {"CP1253", 1253},
    {"WINDOWS1253", 1253}, {"CP1254", 1254},       {"WINDOWS1254", 1254}, {"ISO88598", 28598},
};

// Windows-1252 bytes 0x80-0x9F. The five bytes that the code page leaves undefined map to the C1
// control of the same value, as the Windows conversion does, so every byte comes back.
constexpr uint16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// User codesets outside the table, registered once and never changed afterwards.
constexpr int kMaxDynamic = 16;
struct DynamicPage {
    char codeset[64];
    uint8_t maxBytes;
    bool lead[256];
};
DynamicPage gDynamic[kMaxDynamic];
std::atomic<int> gDynamicCount{0};
std::mutex gDynamicMutex;

constexpr int kSlots = kPageCount + kMaxDynamic;

// The user's codeset (code page 0) and the runtime locale.
std::atomic<int> gUserPage{-1};
std::mutex gRuntimeMutex;
char gRuntimeName[128] = "C";
std::atomic<int> gRuntimePage{kCodePageWestern};
locale_t gRuntimeHandle = nullptr; // null: the "C" locale

int SlotOf(int cp);
int ResolveUser();

std::string Normalise(const char* name) {
    std::string s;
    for (const char* p = name; *p; ++p)
        if (*p != '-' && *p != '_') s += char(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

// A page: its table entry, or its dynamic entry.
struct Page {
    int slot = -1;
    const PageDef* def = nullptr;
    const DynamicPage* dyn = nullptr;
    int id = 0;
    bool valid() const { return slot >= 0; }
    const char* codeset() const { return def ? def->codeset : dyn->codeset; }
    int maxBytes() const { return def ? def->maxBytes : dyn->maxBytes; }
};

Page Lookup(int cp) {
    Page p;
    if (cp == kCodePageSystem) cp = ResolveUser();
    p.id = cp;
    p.slot = SlotOf(cp);
    if (p.slot < 0) return p;
    if (p.slot < kPageCount)
        p.def = &kPages[p.slot];
    else
        p.dyn = &gDynamic[p.slot - kPageCount];
    return p;
}

int SlotOf(int cp) {
    for (int i = 0; i < kPageCount; ++i)
        if (kPages[i].id == cp) return i;
    int n = cp - kCodePageFirstDynamic;
    if (n >= 0 && n < gDynamicCount.load(std::memory_order_acquire)) return kPageCount + n;
    return -1;
}

// --- iconv descriptors, one per code page, direction and thread --------------------------------

struct ConverterCache {
    iconv_t toWide[kSlots];
    iconv_t fromWide[kSlots];
    ConverterCache() {
        for (int i = 0; i < kSlots; ++i)
            toWide[i] = fromWide[i] = iconv_t(-1);
    }
    ~ConverterCache() {
        for (int i = 0; i < kSlots; ++i) {
            if (toWide[i] != iconv_t(-1)) iconv_close(toWide[i]);
            if (fromWide[i] != iconv_t(-1)) iconv_close(fromWide[i]);
        }
    }
};

ConverterCache& Cache() {
    thread_local ConverterCache cache;
    return cache;
}

// The descriptor of a page and direction, reset to its initial state; (iconv_t)-1 when iconv lacks it.
iconv_t Converter(const Page& p, bool toWide) {
    ConverterCache& c = Cache();
    iconv_t& cd = toWide ? c.toWide[p.slot] : c.fromWide[p.slot];
    if (cd == iconv_t(-1))
        cd = toWide ? iconv_open("WCHAR_T", p.codeset()) : iconv_open(p.codeset(), "WCHAR_T");
    else
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
}

// --- writing into a destination or only counting ------------------------------------------------

template <class T> struct Sink {
    T* dst;
    size_t cap;
    CpResult r;
    // False when the destination is full (the error is recorded).
    bool put(T v) {
        if (dst) {
            if (r.count >= cap) {
                r.error = kCpInsufficientBuffer;
                return false;
            }
            dst[r.count] = v;
        }
        ++r.count;
        return true;
    }
    bool put(const T* v, size_t n) {
        if (dst && cap - r.count < n) {
            r.error = kCpInsufficientBuffer;
            return false;
        }
        if (dst) std::memcpy(dst + r.count, v, n * sizeof(T));
        r.count += n;
        return true;
    }
    // A default character in place of invalid input; false when it must stop instead.
    bool substitute(unsigned flags, T v) {
        if (flags & kCpStrict) {
            r.error = kCpNoTranslation;
            return false;
        }
        r.usedDefault = true;
        return put(v);
    }
};

// --- UTF-8 ---------------------------------------------------------------------------------------

// Length of the valid UTF-8 sequence at p (1 to 4) with its code point, or 0 when invalid.
size_t Utf8Decode(const unsigned char* p, size_t avail, uint32_t* cpOut) {
    unsigned char b = p[0];
    if (b < 0x80) {
        *cpOut = b;
        return 1;
    }
    size_t n;
    uint32_t c, min;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (avail < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *cpOut = c;
    return n;
}

// Bytes of the code point in UTF-8, or 0 for a surrogate or a value past U+10FFFF.
int Utf8Encode(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    if (c > 0x10FFFF) return 0;
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// --- Windows-1252 --------------------------------------------------------------------------------

wchar_t Byte1252(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? wchar_t(k1252High[b - 0x80]) : b;
}

// The byte of a wide character in Windows-1252, or -1.
int Wide1252(wchar_t wc) {
    uint32_t c = uint32_t(wc);
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (k1252High[i] == c) return 0x80 + i;
    return -1;
}

// --- lead bytes ------------------------------------------------------------------------------------

bool IsLead(const Page& p, unsigned char b) {
    if (p.dyn) return p.dyn->lead[b];
    switch (p.def->lead) {
    case kLead932:
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case kLead81FE:
        return b >= 0x81 && b <= 0xFE;
    default:
        return false;
    }
}

size_t CharLength(const Page& p, const char* s, size_t avail) {
    if (avail == 0) return 0;
    auto b = static_cast<unsigned char>(s[0]);
    if (b < 0x80) return 1;
    if (p.def && p.def->lead == kLeadUtf8) {
        uint32_t c;
        size_t n = Utf8Decode(reinterpret_cast<const unsigned char*>(s), avail, &c);
        return n ? n : 1;
    }
    if (!IsLead(p, b)) return 1;
    if (p.def) return (avail >= 2 && s[1] != 0) ? 2 : 1;
    // A user codeset: the shortest run of bytes that makes one character.
    for (size_t n = 2; n <= avail && n <= size_t(p.maxBytes()); ++n) {
        wchar_t w;
        if (BytesToWideChar(p.id, s, n, &w)) return n;
        if (s[n - 1] == 0) break;
    }
    return 1;
}

// --- conversions through iconv ---------------------------------------------------------------------

CpResult IconvToWide(const Page& p, const char* src, size_t len, wchar_t* dst, size_t cap, unsigned flags) {
    Sink<wchar_t> out{dst, cap, {}};
    iconv_t cd = Converter(p, true);
    if (cd == iconv_t(-1)) {
        out.r.error = kCpInvalidParameter;
        return out.r;
    }
    char* in = const_cast<char*>(src);
    size_t inLeft = len;
    wchar_t scratch[256];
    while (inLeft > 0) {
        // Into the destination's free room, or a scratch buffer when only counting.
        wchar_t* o = dst ? dst + out.r.count : scratch;
        size_t room = dst ? cap - out.r.count : sizeof scratch / sizeof scratch[0];
        char* outp = reinterpret_cast<char*>(o);
        size_t outLeft = room * sizeof(wchar_t);
        size_t rc = iconv(cd, &in, &inLeft, &outp, &outLeft);
        out.r.count += room - outLeft / sizeof(wchar_t);
        if (rc != size_t(-1)) break;
        if (errno == E2BIG) {
            if (dst) {
                out.r.error = kCpInsufficientBuffer;
                break;
            }
            continue;
        }
        // Invalid (EILSEQ) or cut off at the end (EINVAL): one default character for the character.
        // A strict conversion stops first: measuring the character converts strictly in turn.
        const bool cutOff = errno == EINVAL;
        if (!out.substitute(flags, kDefaultWideChar)) break;
        size_t skip = cutOff ? inLeft : CharLength(p, in, inLeft);
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out.r;
}

// Wide characters that glibc's converters consume without output and without an error: the
// Unicode tag characters. They never reach iconv, so that they count, convert and fail like every
// other character the code page lacks.
bool IconvDrops(wchar_t wc) {
    return uint32_t(wc) >= 0xE0000 && uint32_t(wc) <= 0xE007F;
}

// Ends the converter's shift state (stateful codesets write their reset sequence), so that what
// follows starts from the initial state; false when the destination is full.
bool EndShift(iconv_t cd, Sink<char>& out) {
    char scratch[kCodePageMaxBytes * 2];
    char* o = out.dst ? out.dst + out.r.count : scratch;
    size_t room = out.dst ? out.cap - out.r.count : sizeof scratch;
    const size_t before = room;
    const bool ok = iconv(cd, nullptr, nullptr, &o, &room) != size_t(-1);
    out.r.count += before - room;
    if (!ok && out.dst) {
        out.r.error = kCpInsufficientBuffer;
        return false;
    }
    return true;
}

// A default character (or, strict, the error) for a character the code page lacks.
bool Unmappable(iconv_t cd, Sink<char>& out, unsigned flags) {
    return EndShift(cd, out) && out.substitute(flags, kDefaultChar);
}

// Converts n wide characters, none of which iconv drops; false when the conversion stops.
bool IconvRun(iconv_t cd, const wchar_t* src, size_t n, Sink<char>& out, unsigned flags) {
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(src));
    size_t inLeft = n * sizeof(wchar_t);
    char scratch[1024];
    while (inLeft > 0) {
        // Into the destination's free room, or a scratch buffer when only counting.
        char* o = out.dst ? out.dst + out.r.count : scratch;
        size_t room = out.dst ? out.cap - out.r.count : sizeof scratch;
        char* outp = o;
        size_t outLeft = room;
        size_t rc = iconv(cd, &in, &inLeft, &outp, &outLeft);
        out.r.count += room - outLeft;
        if (rc != size_t(-1)) return true;
        if (errno == E2BIG) {
            if (out.dst) {
                out.r.error = kCpInsufficientBuffer;
                return false;
            }
            continue;
        }
        if (!Unmappable(cd, out, flags)) return false;
        in += sizeof(wchar_t);
        inLeft -= sizeof(wchar_t);
    }
    return true;
}

CpResult IconvFromWide(const Page& p, const wchar_t* src, size_t len, char* dst, size_t cap, unsigned flags) {
    Sink<char> out{dst, cap, {}};
    iconv_t cd = Converter(p, false);
    if (cd == iconv_t(-1)) {
        out.r.error = kCpInvalidParameter;
        return out.r;
    }
    for (size_t i = 0; i < len;) {
        size_t end = i;
        while (end < len && !IconvDrops(src[end]))
            ++end;
        if (!IconvRun(cd, src + i, end - i, out, flags)) return out.r;
        if (end < len && !Unmappable(cd, out, flags)) return out.r;
        i = end + 1;
    }
    // Shift states of stateful codesets end in their initial state.
    EndShift(cd, out);
    return out.r;
}

// --- the user's codeset ----------------------------------------------------------------------------

// The codeset of a locale name as libc resolves it, or null when libc refuses the name. The result
// stays valid until freelocale of *handle (returned to the caller, who owns it).
const char* LocaleCodeset(const char* name, locale_t* handle) {
    locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t(0));
    *handle = l;
    return l ? nl_langinfo_l(CODESET, l) : nullptr;
}

int PageOfLocaleCodeset(const char* codeset) {
    int cp = codeset ? CodePageOfCodeset(codeset) : -1;
    return cp < 0 ? kCodePageWestern : cp;
}

int ResolveUser() {
    int cp = gUserPage.load(std::memory_order_acquire);
    if (cp >= 0) return cp;
    // The variables in the order libc consults them for LC_CTYPE; empty values do not count.
    const char* name = "C";
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = EnvGet(var);
        if (v && *v) {
            name = v;
            break;
        }
    }
    locale_t l;
    const char* codeset = LocaleCodeset(name, &l);
    cp = PageOfLocaleCodeset(codeset ? codeset : "ANSI_X3.4-1968");
    if (l) freelocale(l);
    gUserPage.store(cp, std::memory_order_release);
    return cp;
}

void SetRuntimeName(const char* name) {
    std::strncpy(gRuntimeName, name, sizeof gRuntimeName - 1);
    gRuntimeName[sizeof gRuntimeName - 1] = 0;
}

} // namespace

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// --- the interface ---------------------------------------------------------------------------------

bool CodePageIsValid(int cp) {
    return Lookup(cp).valid();
}

int CodePageResolve(int cp) {
    return cp == kCodePageSystem ? ResolveUser() : cp;
}

const char* CodePageCodeset(int cp) {
    Page p = Lookup(cp);
    return p.valid() ? p.codeset() : nullptr;
}

int CodePageOfCodeset(const char* codeset) {
    if (!codeset || !*codeset) return -1;
    std::string n = Normalise(codeset);
    for (const Alias& a : kAliases)
        if (n == a.name) return a.id;
    std::lock_guard<std::mutex> lock(gDynamicMutex);
    int count = gDynamicCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        if (Normalise(gDynamic[i].codeset) == n) return kCodePageFirstDynamic + i;
    if (count == kMaxDynamic || std::strlen(codeset) >= sizeof gDynamic[0].codeset) return -1;
    iconv_t cd = iconv_open("WCHAR_T", codeset);
    if (cd == iconv_t(-1)) return -1;
    DynamicPage& d = gDynamic[count];
    std::strcpy(d.codeset, codeset);
    d.maxBytes = 1;
    // A byte that iconv finds incomplete on its own starts a longer character.
    for (int b = 0; b < 256; ++b) {
        char in[1] = {char(b)};
        char* ip = in;
        size_t il = 1;
        wchar_t w[2];
        char* op = reinterpret_cast<char*>(w);
        size_t ol = sizeof w;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        d.lead[b] = b >= 0x80 && iconv(cd, &ip, &il, &op, &ol) == size_t(-1) && errno == EINVAL;
        if (d.lead[b]) d.maxBytes = 4;
    }
    iconv_close(cd);
    gDynamicCount.store(count + 1, std::memory_order_release);
    return kCodePageFirstDynamic + count;
}

int CodePageMaxCharBytes(int cp) {
    Page p = Lookup(cp);
    return p.valid() ? p.maxBytes() : 1;
}

bool CodePageIsLeadByte(int cp, unsigned char byte) {
    Page p = Lookup(cp);
    return p.valid() && IsLead(p, byte);
}

size_t CodePageCharLength(int cp, const char* p, size_t avail) {
    Page page = Lookup(cp);
    if (!page.valid()) return avail ? 1 : 0;
    return CharLength(page, p, avail);
}

CpResult MultiByteToWide(int cp, const char* src, size_t srcLen, wchar_t* dst, size_t dstCap,
                         unsigned flags) {
    Page p = Lookup(cp);
    if (!p.valid() || (!src && srcLen)) {
        CpResult r;
        r.error = kCpInvalidParameter;
        return r;
    }
    if (p.def && p.def->id == kCodePageWestern) {
        Sink<wchar_t> out{dst, dstCap, {}};
        for (size_t i = 0; i < srcLen; ++i)
            if (!out.put(Byte1252(static_cast<unsigned char>(src[i])))) break;
        return out.r;
    }
    if (p.def && p.def->lead == kLeadUtf8) {
        Sink<wchar_t> out{dst, dstCap, {}};
        auto s = reinterpret_cast<const unsigned char*>(src);
        for (size_t i = 0; i < srcLen;) {
            uint32_t c;
            size_t n = s[i] < 0x80 ? (c = s[i], 1) : Utf8Decode(s + i, srcLen - i, &c);
            if (n == 0) {
                if (!out.substitute(flags, kDefaultWideChar)) break;
                ++i;
                continue;
            }
            if (!out.put(wchar_t(c))) break;
            i += n;
        }
        return out.r;
    }
    return IconvToWide(p, src, srcLen, dst, dstCap, flags);
}

CpResult WideToMultiByte(int cp, const wchar_t* src, size_t srcLen, char* dst, size_t dstCap,
                         unsigned flags) {
    Page p = Lookup(cp);
    if (!p.valid() || (!src && srcLen)) {
        CpResult r;
        r.error = kCpInvalidParameter;
        return r;
    }
    if (p.def && p.def->id == kCodePageWestern) {
        Sink<char> out{dst, dstCap, {}};
        for (size_t i = 0; i < srcLen; ++i) {
            int b = Wide1252(src[i]);
            if (!(b < 0 ? out.substitute(flags, kDefaultChar) : out.put(char(b)))) break;
        }
        return out.r;
    }
    if (p.def && p.def->lead == kLeadUtf8) {
        Sink<char> out{dst, dstCap, {}};
        char buf[4];
        for (size_t i = 0; i < srcLen; ++i) {
            uint32_t c = uint32_t(src[i]);
            if (c < 0x80) {
                if (!out.put(char(c))) break;
                continue;
            }
            int n = Utf8Encode(c, buf);
            if (!(n == 0 ? out.substitute(flags, kDefaultChar) : out.put(buf, size_t(n)))) break;
        }
        return out.r;
    }
    return IconvFromWide(p, src, srcLen, dst, dstCap, flags);
}

int WideCharToBytes(int cp, wchar_t wc, char* out) {
    CpResult r = WideToMultiByte(cp, &wc, 1, out, kCodePageMaxBytes, kCpStrict);
    return r.error == kCpOk ? int(r.count) : 0;
}

bool BytesToWideChar(int cp, const char* p, size_t n, wchar_t* out) {
    if (n == 0 || n > size_t(kCodePageMaxBytes)) return false;
    wchar_t w[kCodePageMaxBytes];
    CpResult r = MultiByteToWide(cp, p, n, w, kCodePageMaxBytes, kCpStrict);
    if (r.error != kCpOk || r.count != 1) return false;
    *out = w[0];
    return true;
}

void CodePageReinit() {
    gUserPage.store(-1, std::memory_order_release);
}

bool RuntimeLocaleSet(const char* name) {
    if (!name) return false;
    locale_t l;
    const char* codeset = LocaleCodeset(name, &l);
    if (!l) return false;
    int cp = PageOfLocaleCodeset(codeset);
    std::lock_guard<std::mutex> lock(gRuntimeMutex);
    if (gRuntimeHandle) freelocale(gRuntimeHandle);
    gRuntimeHandle = l;
    SetRuntimeName(name);
    gRuntimePage.store(cp, std::memory_order_release);
    return true;
}

void RuntimeLocaleSetEmulated(const char* name, int cp) {
    std::lock_guard<std::mutex> lock(gRuntimeMutex);
    if (gRuntimeHandle) freelocale(gRuntimeHandle);
    gRuntimeHandle = nullptr;
    SetRuntimeName(name ? name : "");
    gRuntimePage.store(CodePageIsValid(cp) ? cp : kCodePageWestern, std::memory_order_release);
}

void RuntimeLocaleReset() {
    RuntimeLocaleSetEmulated("C", kCodePageWestern);
}

const char* RuntimeLocaleName() {
    std::lock_guard<std::mutex> lock(gRuntimeMutex);
    return gRuntimeName;
}

int RuntimeCodePage() {
    return gRuntimePage.load(std::memory_order_acquire);
}

locale_t RuntimeLocaleHandle() {
    std::lock_guard<std::mutex> lock(gRuntimeMutex);
    return gRuntimeHandle ? gRuntimeHandle : CLocale();
}

} // namespace vbp
