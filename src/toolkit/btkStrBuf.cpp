// The reference-counted text buffer with its two forms, and the conversions between the library's
// multibyte form and wide text.
#include "vbase/toolkit/btkStrBuf.h"

#include "platform/codepage.h"
#include "platform/env.h"
#include "toolkit/btkLocaleText.h"
#include "toolkit/btkStrBuf_internal.h"
#include "toolkit/btkText.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkStdMemAPI.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/thrMutex.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

namespace {

// Keeps a text as multibyte or wide in one counted block and caches its conversion to the other
// form until the text changes. Counting and cache making share one lock, and a writer resizes
// first and goes on with the pointer it gets back. The free functions convert by the code page of
// the character locale or by the system code page, where the Japanese mode swaps EUC-JP and
// Shift-JIS codes. Conversions between locale and library text pass through wide text.
constexpr const char* kSource = "basictk/baselib/stringsrc/btkstrbuf";
constexpr const char* kInterfaceId = "J-03";

std::atomic<int> gJapaneseMode{0};

// The buffer lock: made on first use (and at load), never freed.
thrMutex* StrBufLock() {
    static thrMutex* lock = new thrMutex(0);
    return lock;
}

// Wide characters of a wide text of `bytes` bytes, its terminator included.
size_t WideUnits(size_t bytes) {
    // Rounds down: with a wchar_t of 4 bytes, 10 bytes hold 2 characters.
    return bytes / sizeof(wchar_t);
}

// Multibyte text (at most n bytes, up to its NUL) converted in the character locale into a new block
// holding the wide text and its terminator; *bytes receives the block's recorded size.
wchar_t* ConvertToWide(const char* text, size_t n, size_t* bytes) {
    size_t len = strnlen(text, n);
    int cp = vbp::RuntimeCodePage();
    // The first pass only measures, the second writes at most that many characters. Five
    // characters with a 4-byte wchar_t take (5 + 1) * 4 = 24 bytes. A text above
    // btkMaxConvertCount is cut there.
    size_t count = vbp::MultiByteToWide(cp, text, len, nullptr, 0).count;
    count = std::min<size_t>(count, btkMaxConvertCount);
    size_t size = (count + 1) * sizeof(wchar_t);
    auto* w = static_cast<wchar_t*>(btkAlloc(size, "btkStrBuf::MakeWide"));
    size_t got = vbp::MultiByteToWide(cp, text, len, w, count).count;
    w[got] = 0;
    *bytes = size;
    return w;
}

// Wide text (at most n characters) converted to the character locale into a new block of the byte
// count plus 2; *bytes receives the count plus 1.
char* ConvertToNarrow(const wchar_t* text, size_t n, size_t* bytes) {
    size_t len = wcsnlen(text, n);
    int cp = vbp::RuntimeCodePage();
    size_t count = vbp::WideToMultiByte(cp, text, len, nullptr, 0).count;
    count = std::min<size_t>(count, btkMaxConvertCount);
    auto* s = static_cast<char*>(btkAlloc(count + 2, "btkStrBuf::MakeNarrow"));
    size_t got = vbp::WideToMultiByte(cp, text, len, s, count).count;
    s[got] = 0;
    *bytes = count + 1;
    return s;
}

} // namespace

// Never returns null, so callers don't test the result. A request of 0 bytes takes the failure
// route too; Make and Resize use that to report an overflowing size or a failed reallocation.
void* btkAlloc(size_t bytes, const char* operation) {
    void* p = bytes ? btkDefaultMemAPI.alloc(bytes) : nullptr;
    if (!p) {
        dbg_print_pair(operation, "out of memory");
        _Abort("out of memory", kSource, __LINE__);
        std::abort(); // a cancelled stop leaves nothing to continue with
    }
    return p;
}

thrMutex* btkStrBufLock() {
    return StrBufLock();
}

void toolkit_load_strbuf_lock() {
    StrBufLock();
}
void toolkit_unload_strbuf_lock() {}

// --- btkStrBuf -------------------------------------------------------------------------------------

btkStrBuf::~btkStrBuf() = default;

// Header and text share one allocation of sizeof(btkStrBuf) + capacity bytes, with capacity in
// bytes for both forms.
btkStrBuf* btkStrBuf::Make(size_t capacity, int wide, int line) {
    if (capacity == 0) {
        _Abort("Buffer capacity cannot be zero", kSource, line);
        std::abort();
    }
    // The sum below would wrap around to a small block; this call does not return.
    if (capacity > SIZE_MAX - sizeof(btkStrBuf)) btkAlloc(0, "btkStrBuf::Create");
    void* block = btkAlloc(sizeof(btkStrBuf) + capacity, "btkStrBuf::Create");
    auto* b = new (block) btkStrBuf(capacity, wide);
    static_cast<char*>(b->Text())[0] = 0;
    // A wide buffer too small for one character gets only the zero byte above.
    if (wide && capacity >= sizeof(wchar_t)) static_cast<wchar_t*>(b->Text())[0] = 0;
    return b;
}

btkStrBuf* btkStrBuf::Create(size_t capacity, char** text) {
    btkStrBuf* b = Make(capacity, 0, 219);
    if (text) *text = static_cast<char*>(b->Text());
    return b;
}

btkStrBuf* btkStrBuf::CreateWide(size_t capacity, wchar_t** text) {
    btkStrBuf* b = Make(capacity, 1, 219);
    if (text) *text = static_cast<wchar_t*>(b->Text());
    return b;
}

// Runs under the lock in Changed; Destroy and the in-place part of Resize call it without the
// lock, when no other holder is counted.
void btkStrBuf::FreeOther() {
    if (other_) btkDefaultMemAPI.free(other_);
    other_ = nullptr;
    otherSize_ = 0;
}

// The cached form goes first, while the members can still be read. The block came from the
// allocator table and was built by placement new, hence the explicit destructor and the table's
// free instead of delete.
void btkStrBuf::Destroy() {
    FreeOther();
    this->~btkStrBuf();
    btkDefaultMemAPI.free(this);
}

// Overwrites other_ without freeing it, so it must be empty; GetViews tests that under the lock.
void btkStrBuf::MakeWide() {
    other_ = ConvertToWide(static_cast<const char*>(Text()), capacity_, &otherSize_);
}

void btkStrBuf::MakeNarrow() {
    other_ = ConvertToNarrow(static_cast<const wchar_t*>(Text()), WideUnits(capacity_), &otherSize_);
}

// Gives out the forms whose pointers are passed, converting only when the form that is not the
// primary one is wanted. No reference is added. The converted view lasts until Changed, a resize
// in place or the last Release frees it.
btkStrBuf* btkStrBuf::GetViews(const char** mb, const wchar_t** wide) {
    bool wantOther = wide_ ? mb != nullptr : wide != nullptr;
    if (wantOther) {
        thrMutexLocker lock(StrBufLock());
        // Tested inside the lock, so that two threads asking at once make one conversion and not
        // two, one of which would leak.
        if (!other_) {
            if (wide_)
                MakeNarrow();
            else
                MakeWide();
        }
    }
    if (wide_) {
        if (wide) *wide = static_cast<const wchar_t*>(Text());
        if (mb) *mb = static_cast<const char*>(other_);
    } else {
        if (mb) *mb = static_cast<const char*>(Text());
        if (wide) *wide = static_cast<const wchar_t*>(other_);
    }
    return this;
}

btkStrBuf* btkStrBuf::ResizeNarrow(size_t capacity, char** text, bool keep) {
    return Resize(capacity, 0, reinterpret_cast<void**>(text), keep);
}

btkStrBuf* btkStrBuf::ResizeWide(size_t capacity, wchar_t** text, bool keep) {
    return Resize(capacity, 1, reinterpret_cast<void**>(text), keep);
}

// Fills a copy of n bytes in the given form from the cheapest source: the text itself, then the
// cached form, then a fresh conversion. The two plain copies stop at n bytes and add no terminator
// when they cut. Resize calls it under the lock, so the cache can't be freed meanwhile.
void btkStrBuf::CopyContentTo(btkStrBuf* copy, size_t n, int form) const {
    if (form == wide_) {
        std::memcpy(copy->Text(), Text(), std::min(n, capacity_));
    } else if (other_) {
        std::memcpy(copy->Text(), other_, std::min(n, otherSize_));
    } else if (form == 1) {
        // Multibyte to wide, at most as many characters as fit, terminated when room remains.
        size_t units = WideUnits(n);
        auto* w = static_cast<wchar_t*>(copy->Text());
        const char* s = static_cast<const char*>(Text());
        size_t got = vbp::MultiByteToWide(vbp::RuntimeCodePage(), s, strnlen(s, capacity_), w, units).count;
        if (got < units) w[got] = 0;
    } else {
        auto* s = static_cast<char*>(copy->Text());
        const auto* w = static_cast<const wchar_t*>(Text());
        size_t got =
            vbp::WideToMultiByte(vbp::RuntimeCodePage(), w, wcsnlen(w, WideUnits(capacity_)), s, n).count;
        if (got < n) s[got] = 0;
    }
}

// Gives the caller a buffer it alone may write, as a new copy, the same block or a reallocated
// one. The caller's reference passes to the returned buffer, so the old pointer must not be used
// afterwards.
btkStrBuf* btkStrBuf::Resize(size_t n, int form, void** text, bool keep) {
    if (n == 0) {
        _Abort("Buffer capacity cannot be zero", kSource, 241);
        std::abort();
    }
    btkStrBuf* copy = nullptr;
    bool last = false;
    {
        thrMutexLocker lock(StrBufLock());
        // Besides sharing, a kept text that changes form without a cached conversion needs a
        // second block, as it can't be converted over itself. Past this test, keep with a form
        // change therefore implies that other_ is set.
        if (refs_ > 1 || (keep && form != wide_ && !other_)) {
            // A copy of its own for the writer.
            copy = Make(n, form, 241);
            if (keep) CopyContentTo(copy, n, form);
            // The writer gives up its reference to the old buffer. A count of 2 becomes 1 and the
            // other holder keeps it; a count of 1, in the conversion case, becomes 0 and the old
            // buffer is destroyed below.
            last = --refs_ == 0;
        }
    }
    if (copy) {
        if (last) Destroy();
        if (text) *text = copy->Text();
        return copy;
    }
    if (capacity_ >= n) {
        if (form != wide_) {
            // The copy fits, as n is at most capacity_ here.
            if (keep) std::memcpy(Text(), other_, std::min(n, otherSize_));
            wide_ = form;
        }
        // The caller is about to write, which would make the cached form stale.
        FreeOther();
        if (text) *text = Text();
        return this;
    }
    // Grown in place by reallocation, the header made anew.
    void* oldOther = other_;
    size_t oldSize = otherSize_;
    bool formChange = form != wide_;
    if (n > SIZE_MAX - sizeof(btkStrBuf)) btkAlloc(0, "btkStrBuf::Resize");
    // Reallocation may release the old block, so the cached form and its size were saved first and
    // no member is read after this. The text bytes move along with the block, so a kept text of
    // the same form needs no copy.
    void* block = btkDefaultMemAPI.realloc(this, sizeof(btkStrBuf) + n);
    if (!block) btkAlloc(0, "btkStrBuf::Resize");
    auto* nb = new (block) btkStrBuf(n, form);
    if (keep && formChange && oldOther) std::memcpy(nb->Text(), oldOther, std::min(n, oldSize));
    if (oldOther) btkDefaultMemAPI.free(oldOther);
    if (text) *text = nb->Text();
    return nb;
}

// To be called after writing into the text, so that the next GetViews converts it again. Earlier
// pointers to the other form become invalid.
void btkStrBuf::Changed() {
    thrMutexLocker lock(StrBufLock());
    FreeOther();
}

// Counts first, then reports the views through QueryInterface, which never converts: the pointer
// for the other form is null until GetViews has made it.
btkStrBuf* btkStrBuf::AddRef(const char** mb, const wchar_t** wide) {
    {
        thrMutexLocker lock(StrBufLock());
        ++refs_;
    }
    return QueryInterface(kInterfaceId, mb, wide);
}

void btkStrBuf::Release() {
    bool last;
    {
        thrMutexLocker lock(StrBufLock());
        // Decrement and test are one step under the lock, so just one thread sees zero and
        // destroys the buffer.
        last = --refs_ == 0;
    }
    if (last) Destroy();
}

const char* btkStrBuf::GetInterfaceId() {
    return kInterfaceId;
}

btkStrBuf* btkStrBuf::QueryInterface(const char* id, const char** mb, const wchar_t** wide) {
    // Comparing the pointers first spares the text comparison for our own constant; an equal text
    // at another address is accepted too. On a mismatch mb and wide stay unwritten.
    if (!id || (id != kInterfaceId && std::strcmp(id, kInterfaceId) != 0)) return nullptr;
    const void* primary = Text();
    if (wide_) {
        if (wide) *wide = static_cast<const wchar_t*>(primary);
        if (mb) *mb = static_cast<const char*>(other_);
    } else {
        if (mb) *mb = static_cast<const char*>(primary);
        if (wide) *wide = static_cast<const wchar_t*>(other_);
    }
    return this;
}

// --- Japanese mode and the system code page ---------------------------------------------------------

extern "C" void btkSetJapaneseMode(int flag) {
    gJapaneseMode.store(flag, std::memory_order_relaxed);
}
extern "C" int btkGetJapaneseMode(void) {
    return gJapaneseMode.load(std::memory_order_relaxed);
}

namespace {

int SystemCodePage() {
    return btkGetJapaneseMode() ? vbp::kCodePageJapanese : vbp::kCodePageSystem;
}

// One character of the system code page to one wide character; the default character when it does
// not convert.
wchar_t OneChar(int cp, const unsigned char* bytes, size_t n) {
    wchar_t w;
    return vbp::BytesToWideChar(cp, reinterpret_cast<const char*>(bytes), n, &w) ? w : vbp::kDefaultWideChar;
}

// The second byte of a pair: 0xFF when the text ends there (the NUL is then not consumed).
unsigned char Second(const unsigned char* p, size_t* used) {
    // Stepping over the NUL would carry the caller's loop past the end of the text. 0xFF lies
    // outside both ranges the caller accepts as a second byte.
    if (p[1] == 0) {
        *used = 1;
        return 0xFF;
    }
    *used = 2;
    return p[1];
}

} // namespace

// The caller provides room for strlen(mb) + 1 wide characters, since no byte yields more than one.
// The result counts the terminator: a null mb gives an empty text and 1, a null wide gives 0.
extern "C" int btkMBToWide(const char* mb, wchar_t* wide) {
    if (!wide) return 0;
    if (!mb) {
        wide[0] = 0;
        return 1;
    }
    size_t len = std::strlen(mb);
    if (!btkGetJapaneseMode()) {
        size_t n = vbp::MultiByteToWide(vbp::kCodePageSystem, mb, len, wide, len).count;
        wide[n] = 0;
        return int(n + 1);
    }
    // EUC-JP in memory, rewritten pair by pair as Shift-JIS for the system code page.
    const auto* p = reinterpret_cast<const unsigned char*>(mb);
    size_t out = 0;
    while (*p) {
        unsigned char c = *p;
        unsigned char pair[2];
        size_t used = 1;
        if (c >= 0xA1 && c <= 0xFE) {
            unsigned char d = Second(p, &used);
            if (d >= 0xA1 && d <= 0xFE) {
                // Two rows share one lead byte, the odd row in the lower half of the second bytes
                // and the even row in the upper. A4 A2 has j1 = 36 and j2 = 34, giving 18 + 0x70 =
                // 0x82 and 34 + 0x7E = 0xA0. A5 A2 has the odd row 37 and gives 0x83 0x41. The
                // limit 95 jumps the lead byte from 0x9F to 0xE0, and the limit 96 skips the
                // second byte 0x7F.
                unsigned j1 = c & 0x7F, j2 = d & 0x7F;
                pair[0] = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 < 95 ? 0x70 : 0xB0));
                pair[1] =
                    static_cast<unsigned char>((j1 & 1) ? (j2 < 96 ? j2 + 0x1F : j2 + 0x20) : j2 + 0x7E);
            } else {
                // Not an EUC pair: the bytes go on unchanged, and OneChar puts the default
                // character if they don't convert.
                pair[0] = c;
                pair[1] = d;
            }
            wide[out++] = OneChar(vbp::kCodePageJapanese, pair, 2);
        } else if (c == 0x8E) {
            unsigned char d = Second(p, &used);
            // After 0x8E comes a half-width katakana, whose second byte alone is its Shift-JIS
            // code: 8E B1 becomes B1.
            if (d >= 0xA1 && d <= 0xDF) {
                wide[out++] = OneChar(vbp::kCodePageJapanese, &d, 1);
            } else {
                pair[0] = c;
                pair[1] = d;
                wide[out++] = OneChar(vbp::kCodePageJapanese, pair, 2);
            }
        } else {
            wide[out++] = OneChar(vbp::kCodePageJapanese, &c, 1);
        }
        p += used;
    }
    wide[out] = 0;
    return int(out + 1);
}

// Takes no size, so the caller must provide room for the longest result. The count returned
// includes the NUL, and a null wide gives an empty text and 1.
extern "C" int btkWideToMB(char* mb, const wchar_t* wide) {
    if (!mb) return 0;
    size_t out = 0;
    if (wide) {
        int cp = SystemCodePage();
        bool japanese = btkGetJapaneseMode() != 0;
        for (const wchar_t* w = wide; *w; ++w) {
            char b[vbp::kCodePageMaxBytes];
            int n = vbp::WideCharToBytes(cp, *w, b);
            auto u0 = static_cast<unsigned char>(b[0]);
            if (n == 0) {
                // A character that the code page lacks becomes a space, so a successful return
                // does not prove that the text survived.
                mb[out++] = ' ';
            } else if (n == 1) {
                // Half-width katakana get back the 0x8E prefix that btkMBToWide takes off, so one
                // byte becomes two.
                if (japanese && u0 >= 0xA1 && u0 <= 0xDF) mb[out++] = char(0x8E);
                mb[out++] = b[0];
            } else if (n == 2 && japanese) {
                // The reverse of the pair arithmetic in btkMBToWide. 82 A0 has a second byte of at
                // least 0x9F, so a = 0 and t = 0x7E: 2 * 0x12 = 0x24 and 0x22, with the high bits
                // A4 A2. For 83 41, a = 1 picks the odd row and gives A5 A2.
                unsigned s1 = u0, s2 = static_cast<unsigned char>(b[1]);
                unsigned a = s2 < 0x9F ? 1 : 0;
                unsigned t = s2 < 0x9F ? (s2 <= 0x7F ? 0x1F : 0x20) : 0x7E;
                mb[out++] = char(((2 * (s1 - (s1 < 0xA0 ? 0x70 : 0xB0)) - a) | 0x80) & 0xFF);
                mb[out++] = char(((s2 - t) | 0x80) & 0xFF);
            } else {
                std::memcpy(mb + out, b, size_t(n));
                out += size_t(n);
            }
        }
    }
    mb[out] = 0;
    return int(out + 1);
}

// --- conversions between the character locale and the library's multibyte form ---------------------

namespace {

// Conversions keep up to 8192 bytes of each form on the stack.
using WideScratch = btkScratch<wchar_t, 8192 / sizeof(wchar_t)>;
using NarrowScratch = btkScratch<char, 8192>;

int Deliver(const char* text, size_t len, char* dst, size_t size) {
    // The destination stays untouched when it is too small. "hello" with size 5 answers 6; the cap
    // keeps a huge length from turning negative, which would read as a failed conversion.
    if (len + 1 > size) return int(std::min<size_t>(len + 1, INT32_MAX));
    std::memcpy(dst, text, len + 1);
    return 0;
}

} // namespace

// Only the step from locale to wide text is strict; btkWideToMB then writes spaces for what it
// can't express. ConvertExact finds such losses by converting back.
extern "C" int btkLocaleMBToMB(const char* text, char* dst, size_t size) {
    if (!text) return -1;
    size_t len = std::strlen(text);
    WideScratch wide(len + 1);
    wchar_t* w = wide.data();
    vbp::CpResult r = vbp::MultiByteToWide(vbp::RuntimeCodePage(), text, len, w, len, vbp::kCpStrict);
    if (r.error != vbp::kCpOk) return -1;
    w[r.count] = 0;
    // btkWideToMB can't be told a limit, so the room is set beforehand at four bytes a character
    // plus the NUL.
    NarrowScratch mb(4 * r.count + 1);
    int n = btkWideToMB(mb.data(), w);
    return Deliver(mb.data(), size_t(n - 1), dst, size);
}

extern "C" int btkMBToLocaleMB(const char* text, char* dst, size_t size) {
    if (!text) return -1;
    size_t len = std::strlen(text);
    WideScratch wide(len + 1);
    wchar_t* w = wide.data();
    int units = btkMBToWide(text, w) - 1;
    int cp = vbp::RuntimeCodePage();
    // Room for the longest form of each character and the NUL: 10 characters of up to 3 bytes need
    // 31.
    size_t cap = size_t(units) * size_t(vbp::CodePageMaxCharBytes(cp)) + 1;
    NarrowScratch mb(cap);
    vbp::CpResult r = vbp::WideToMultiByte(cp, w, size_t(units), mb.data(), cap, vbp::kCpStrict);
    if (r.error != vbp::kCpOk) return -1;
    mb.data()[r.count] = 0;
    return Deliver(mb.data(), r.count, dst, size);
}

// The conversions answer 0 when the text fitted, the size needed (NUL included) when the buffer was
// too small, -1 when the text does not convert; the first try uses the input's length plus one.
bool btkLocaleConvert(int (*conv)(const char*, char*, size_t), const char* text, size_t len,
                      std::string& out) {
    // The string is filled to its full size so that conv can write into it. The text must end in a
    // NUL at len, as conv looks for its end itself.
    out.assign(len + 1, '\0');
    int r = conv(text, out.data(), out.size());
    // A positive answer is the exact size needed, so a second try is enough. If that fails too,
    // out holds no usable text.
    if (r > 0) {
        out.assign(size_t(r), '\0');
        r = conv(text, out.data(), out.size());
    }
    if (r != 0) return false;
    // Cuts the filler after the NUL, so that size() is the text's length.
    out.resize(std::strlen(out.c_str()));
    return true;
}

namespace {

bool ConvertExact(int (*conv)(const char*, char*, size_t), int (*inverse)(const char*, char*, size_t),
                  const char* text, size_t len, std::string& out) {
    // Converts there and back and accepts only the same bytes, which exposes replaced characters.
    // A NUL inside the first len bytes fails as well, since the conversions stop at it and the
    // length differs.
    std::string back;
    return btkLocaleConvert(conv, text, len, out) &&
           btkLocaleConvert(inverse, out.c_str(), out.size(), back) && back.size() == len &&
           back.compare(0, len, text, len) == 0;
}

} // namespace

bool btkToLocaleExact(const char* text, size_t len, std::string& out) {
    return ConvertExact(btkMBToLocaleMB, btkLocaleMBToMB, text, len, out);
}

bool btkFromLocaleExact(const char* text, size_t len, std::string& out) {
    return ConvertExact(btkLocaleMBToMB, btkMBToLocaleMB, text, len, out);
}

// --- small functions on NUL-terminated text ----------------------------------------------------------

extern "C" char* btkStrDup(const char* text) {
    // The copy comes from new[], so it must be released with delete[]; null gives null.
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// Follows the code page of the character locale, whereas btkWideToMB follows the Japanese mode.
// The caller releases the result with delete[].
extern "C" char* btkWideToMBDup(const wchar_t* wide) {
    if (!wide) return nullptr;
    size_t len = std::wcslen(wide);
    int cp = vbp::RuntimeCodePage();
    size_t count = vbp::WideToMultiByte(cp, wide, len, nullptr, 0).count;
    char* copy = new char[count + 2];
    size_t got = vbp::WideToMultiByte(cp, wide, len, copy, count).count;
    copy[got] = 0;
    return copy;
}

extern "C" int btkMBCharCount(const char* text) {
    // Pointer values below 256 are small numbers passed where a text may stand, never texts.
    constexpr uintptr_t kLowestText = 256;
    if (reinterpret_cast<uintptr_t>(text) < kLowestText || !*text) return 0;
    return btkMBStrFunc::Get()->CharCount(text);
}

extern "C" char* util_strdup(const char* text) {
    return str_dup(text);
}

// Packs texts one after another, each with its NUL. With room 10, "abc" takes 4 and leaves 6. A
// text that doesn't fit whole gives 0 and moves neither cursor nor room.
extern "C" int btkBufPutString(char** cursor, size_t* room, const char* text) {
    if (!cursor || !*cursor || !room || !text) return 0;
    size_t n = std::strlen(text) + 1;
    if (n > *room) return 0;
    std::memcpy(*cursor, text, n);
    *cursor += n;
    *room -= n;
    return 1;
}

// Reads back what btkBufPutString packed. The result points into the buffer and lives as long as
// it does. The search stops at room, so an unterminated rest gives 0 and moves nothing.
extern "C" int btkBufGetString(const char** cursor, size_t* room, const char** result) {
    if (!cursor || !*cursor || !room) return 0;
    const void* nul = std::memchr(*cursor, 0, *room);
    if (!nul) return 0;
    size_t n = size_t(static_cast<const char*>(nul) - *cursor) + 1;
    if (result) *result = *cursor;
    *cursor += n;
    *room -= n;
    return 1;
}

// --- the language set-up -----------------------------------------------------------------------------

extern "C" void btkInitLanguage(void) {
    // With the Japanese mode already on, the locale is left alone too.
    if (btkGetJapaneseMode()) return;
    const char* lang = vbp::EnvGet("LANG");
    const char* orv = vbp::EnvGet("ORV_LANG");
    // LANG decides the locale, and ORV_LANG counts only when LANG is unset.
    if (const char* name = lang ? lang : orv) {
        // A name that libc does not know may still be one of the language names of the library.
        if (!vbp::RuntimeLocaleSet(name)) {
            int cp = btkEmulatedLocaleCodePage(name);
            if (cp >= 0) vbp::RuntimeLocaleSetEmulated(name, cp);
        }
    }
    // Either variable can switch the mode, whichever named the locale: LANG=C with
    // ORV_LANG=japanese sets the locale C and the Japanese mode. Only this exact spelling counts.
    if ((lang && std::strcmp(lang, "japanese") == 0) || (orv && std::strcmp(orv, "japanese") == 0))
        btkSetJapaneseMode(1);
}

void toolkit_load_language() {
    btkInitLanguage();
}
void toolkit_unload_language() {}
