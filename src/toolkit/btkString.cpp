// The storage of the toolkit's narrow and wide strings, shared and reference-counted, and the narrow
// string btkString with its arrays and string streams.
#include "vbase/toolkit/btkString.h"

#include "platform/codepage.h"
#include "toolkit/btkText.h"
#include "toolkit/btkWildcard.h"
#include "vbase/toolkit/btkStdMemAPI.h"
#include "vbase/toolkit/btkStrBuf.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/thrlib.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The shared empty texts: a header and a terminator each, never counted or freed.
struct EmptyNarrow {
    btkSBufHeader header;
    char text[sizeof(wchar_t)];
};
struct EmptyWide {
    btkSBufHeader header;
    wchar_t text[1];
};
// The capacity counts the terminator but not the header, so an empty text records one unit: 1 byte
// narrow, sizeof(wchar_t) wide.
EmptyNarrow gEmptyNarrow = {{1, nullptr, 1}, {0}};
EmptyWide gEmptyWide = {{1, nullptr, int32_t(sizeof(wchar_t))}, {0}};
btkCSBuf gEmptyNarrowHolder{gEmptyNarrow.text};
btkWSBuf gEmptyWideHolder{gEmptyWide.text};

// A text pointer is always the address just past its header, and the header is found by stepping
// back from it. Padding between the two would break that for the static texts.
static_assert(offsetof(EmptyNarrow, text) == sizeof(btkSBufHeader));
static_assert(offsetof(EmptyWide, text) == sizeof(btkSBufHeader));

// The lock of the storage counts, taken only inside a multi-thread section.
thrMutex* StorageLock() {
    // Never deleted, so strings that are released during static destruction can still take it.
    static thrMutex* lock = new thrMutex(0);
    return lock;
}

void FreeBlock(void* block) {
    btkDefaultMemAPI.free(block);
}

// The largest capacity a header can record.
void CheckCapacity(size_t n) {
    if (n > size_t(INT32_MAX)) btkAlloc(0, "btkString");
}

// Checks that n characters of `unit` bytes and a terminator fit what a header records.
void CheckUnits(size_t n, size_t unit, const char* operation) {
    // Dividing first keeps the test itself from overflowing. With a unit of 4 the limit is
    // 536870910 characters, since (536870910 + 1) * 4 = 2147483644 still fits an int32_t.
    if (n > size_t(INT32_MAX) / unit - 1) btkAlloc(0, operation);
}

} // namespace

// Creates the lock now instead of at the first counted share or release inside a multi-thread
// section.
void toolkit_load_string_lock() {
    StorageLock();
}
void toolkit_unload_string_lock() {}

btkCSBuf* btkCSBuf::emptyStringBuf = &gEmptyNarrowHolder;
btkWSBuf* btkWSBuf::emptyStringBuf = &gEmptyWideHolder;

// --- storage -----------------------------------------------------------------------------------------

bool btkSBuf::IsSharedEmpty(const void* text) {
    return text == gEmptyNarrow.text || text == gEmptyWide.text;
}

// Zero stands for null and for the shared empty texts. A result of 1 therefore means a block that
// this holder alone may write to, and callers test for exactly that.
int32_t btkSBuf::RefCount() const {
    return (!p_ || IsSharedEmpty(p_)) ? 0 : Header(p_)->refs;
}

// Overwrites p_ without releasing it, so the caller must have released or saved the old block. The
// bytes are left uninitialised.
void btkSBuf::Alloc(size_t n) {
    CheckCapacity(n);
    auto* h = static_cast<btkSBufHeader*>(btkAlloc(sizeof(btkSBufHeader) + n, "btkSBuf::Alloc"));
    h->refs = 1;
    h->freeFunction = FreeBlock;
    h->capacity = int32_t(n);
    p_ = h + 1;
}

// Like Alloc, it drops the old p_ without releasing it. The count is a plain integer, so the lock
// is what keeps concurrent changes to it apart.
void btkSBuf::Share(const btkSBuf& other) {
    p_ = other.p_;
    if (!p_ || IsSharedEmpty(p_)) return;
    if (thrThread_IsInMTSection()) {
        thrMutexLocker lock(StorageLock());
        ++Header(p_)->refs;
    } else {
        ++Header(p_)->refs;
    }
}

void btkSBuf::Release() {
    void* p = p_;
    // Cleared first, so the holder is null afterwards whatever happens to the block, and a second
    // Release does nothing.
    p_ = nullptr;
    if (!p || IsSharedEmpty(p)) return;
    btkSBufHeader* h = Header(p);
    bool last;
    if (thrThread_IsInMTSection()) {
        thrMutexLocker lock(StorageLock());
        // The outcome is taken under the lock and the block is freed after it. Reading refs again
        // later could let two holders both see zero, or touch a freed header.
        last = --h->refs == 0;
    } else {
        last = --h->refs == 0;
    }
    if (last) h->freeFunction(h);
}

void btkSBuf::Assign(const btkSBuf& other) {
    // Covers self-assignment and two holders of one block, where the count must stay as it is.
    if (p_ == other.p_) return;
    void* keep = p_;
    // The new block is counted before the old one is let go. The temporary holder then gives back
    // exactly the one reference that this object had.
    Share(other);
    btkSBuf old(keep);
    old.Release();
}

// Gives this holder a block of its own with n bytes of capacity, keeping the old bytes up to the
// smaller of the two sizes. Other holders of a shared block see no change.
void btkSBuf::CowResize(size_t n) {
    CheckCapacity(n);
    if (p_ && !IsSharedEmpty(p_) && Header(p_)->refs == 1) {
        btkSBufHeader* h = Header(p_);
        if (size_t(h->capacity) >= n) {
            // Shrinking only records the smaller capacity and leaves the block as it is. The
            // former size is forgotten: after going from 101 to 11 bytes, a request for 51 goes
            // through realloc.
            h->capacity = int32_t(n);
            return;
        }
        // The sole holder grows its block in place where the allocator can.
        void* block = btkDefaultMemAPI.realloc(h, sizeof(btkSBufHeader) + n);
        if (!block) btkAlloc(0, "btkSBuf::Resize");
        h = static_cast<btkSBufHeader*>(block);
        h->capacity = int32_t(n);
        p_ = h + 1;
        return;
    }
    void* old = p_;
    // A shared empty text has a valid header too, so its terminator can be copied like any other
    // content; only null has nothing to keep.
    size_t keep = old ? std::min(size_t(Header(old)->capacity), n) : 0;
    Alloc(n);
    if (keep) std::memcpy(p_, old, keep);
    btkSBuf o(old);
    o.Release();
}

void btkSBuf::AllocUnits(size_t n, size_t unit, const char* operation) {
    CheckUnits(n, unit, operation);
    Alloc((n + 1) * unit);
    std::memset(static_cast<char*>(p_) + n * unit, 0, unit);
}

// Callers pass lengths without the terminator, which is added here. After growth, the units
// between the old content and the new terminator are uninitialised until the caller fills them.
void btkSBuf::ResizeUnits(size_t n, size_t unit, const char* operation) {
    CheckUnits(n, unit, operation);
    if (!p_ || IsSharedEmpty(p_)) {
        // Null and shared empty texts hold no reference, so nothing has to be released before p_
        // is overwritten. Zeroing the first unit makes the new block read as empty.
        Alloc((n + 1) * unit);
        std::memset(p_, 0, unit);
    } else {
        CowResize((n + 1) * unit);
    }
    std::memset(static_cast<char*>(p_) + n * unit, 0, unit);
}

void btkCSBuf::SetEmpty() {
    p_ = gEmptyNarrow.text;
}

// For a holder that owns nothing: the previous p_ is overwritten, so a string in use must call
// Release first. Resize is the variant that keeps content and releases by itself.
void btkCSBuf::SetLength(size_t n) {
    if (n == 0)
        SetEmpty();
    else
        AllocUnits(n, 1, "btkString");
}

void btkCSBuf::Resize(size_t n) {
    if (n == 0) {
        Release();
        SetEmpty();
        return;
    }
    ResizeUnits(n, 1, "btkString");
}

void btkWSBuf::SetEmpty() {
    p_ = gEmptyWide.text;
}

// Same contract as the narrow version, with n in wide characters, not bytes.
void btkWSBuf::SetLength(size_t n) {
    if (n == 0)
        SetEmpty();
    else
        AllocUnits(n, sizeof(wchar_t), "btkWString");
}

void btkWSBuf::Resize(size_t n) {
    if (n == 0) {
        Release();
        SetEmpty();
        return;
    }
    ResizeUnits(n, sizeof(wchar_t), "btkWString");
}

// --- btkString: construction and assignment --------------------------------------------------------

namespace {

inline btkOBSFunc* Mbs() {
    return btkMBStrFunc::Get();
}

} // namespace

btkString::btkString() {
    Mbs();
    SetEmpty();
}

btkString::btkString(const char* text) {
    Mbs();
    *this = text;
}

btkString::btkString(const btkString& other) : btkCSBuf() {
    Mbs();
    Share(other);
}

btkString::btkString(const wchar_t* text) {
    Mbs();
    *this = text;
}

// Null parts count as empty, and two empty parts end up on the shared empty text without an
// allocation.
btkString::btkString(const char* a, const char* b) {
    Mbs();
    size_t na = a ? std::strlen(a) : 0, nb = b ? std::strlen(b) : 0;
    SetLength(na + nb);
    if (na + nb) {
        std::memcpy(Chars(), a, na);
        std::memcpy(Chars() + na, b, nb);
    }
}

btkString::~btkString() {
    Release();
}

btkString& btkString::operator=(const btkString& other) {
    btkSBuf::Assign(other);
    return *this;
}

// Replaces the content with n bytes that may lie inside this string's own storage, so the source
// must stay readable until it has been copied. Callers can thus pass a pointer into Text()
// directly.
void btkString::AssignBytes(const char* text, size_t n) {
    const char* own = static_cast<const char*>(p_);
    bool inside = own && !IsSharedEmpty(own) && text >= own && text <= own + ByteLength();
    // For "hello" with text at offset 2 and n = 3, "llo" is moved to the front and the length then
    // becomes 3. Shortening first would put a terminator over the second "l" of the source.
    if (inside && RefCount() == 1) {
        // A part of the own text: moved to the front of the same storage, then shortened.
        std::memmove(Chars(), text, n);
        Resize(n);
        return;
    }
    if (inside) {
        // Shared: the part is copied out of the storage before it is let go.
        btkString keep(*this);
        Resize(n);
        std::memcpy(Chars(), text, n);
        return;
    }
    if (n == 0) {
        Release();
        SetEmpty();
        return;
    }
    if (RefCount() != 1) {
        // Nothing of the old content is kept: no copy of it is made.
        Release();
        SetLength(n);
    } else {
        // The sole owner reuses its block, growing it if needed.
        Resize(n);
    }
    std::memcpy(Chars(), text, n);
}

// Null text makes the string null, which IsNull tells apart from the empty string that "" gives.
btkString& btkString::operator=(const char* text) {
    if (!text) {
        Release();
        return *this;
    }
    AssignBytes(text, std::strlen(text));
    return *this;
}

btkString& btkString::operator=(const wchar_t* text) {
    if (!text) {
        Release();
        return *this;
    }
    int cp = vbp::RuntimeCodePage();
    // Longer text is cut at btkMaxConvertCount characters.
    size_t len = std::min(std::wcslen(text), btkMaxConvertCount);
    size_t worst = len * size_t(vbp::CodePageMaxCharBytes(cp));
    // Judged by the worst case, so no counting pass is needed. At 2 bytes per character, 4095
    // characters (8190 bytes) still use the local buffer, while 4096 take the path below.
    if (worst < btkLocalConvertUnits) {
        char local[btkLocalConvertUnits];
        size_t n = vbp::WideToMultiByte(cp, text, len, local, sizeof local).count;
        AssignBytes(local, n);
        return *this;
    }
    // The first pass only counts and the second converts into storage of exactly that length.
    size_t n = vbp::WideToMultiByte(cp, text, len, nullptr, 0).count;
    Release();
    SetLength(n);
    if (n) vbp::WideToMultiByte(cp, text, len, Chars(), n);
    return *this;
}

void btkString::AppendBytes(const char* text, size_t n) {
    if (n == 0) return;
    size_t old = size_t(ByteLength());
    const char* own = static_cast<const char*>(p_);
    // A part of the own text is read by its offset, as growing may move the storage.
    bool inside = own && !IsSharedEmpty(own) && text >= own && text <= own + old;
    size_t offset = inside ? size_t(text - own) : 0;
    // One byte below INT32_MAX is kept for the terminator, since the recorded capacity includes
    // it.
    if (old + n > size_t(INT32_MAX) - 1) btkAlloc(0, "btkString::operator+=");
    if (inside && RefCount() > 1) {
        // The extra holder keeps the old block alive while Resize moves this string to its own
        // copy, even if another holder lets go meanwhile.
        btkString keep(*this);
        Resize(old + n);
        std::memcpy(Chars() + old, keep.Text() + offset, n);
        return;
    }
    Resize(old + n);
    // The source address is computed after Resize. Appending "abc" to itself grows the block to 6
    // and copies from offset 0 to offset 3, wherever the block now lies.
    std::memmove(Chars() + old, inside ? Chars() + offset : text, n);
}

btkString& btkString::operator+=(const btkString& other) {
    if (other.IsNull()) return *this;
    // Appending an empty text to a null string therefore makes it empty, while appending a null
    // one leaves it null.
    if (IsNull()) SetEmpty();
    AppendBytes(other.Text(), size_t(other.ByteLength()));
    return *this;
}

btkString& btkString::operator+=(const char* text) {
    if (!text) return *this;
    if (IsNull()) SetEmpty();
    AppendBytes(text, std::strlen(text));
    return *this;
}

btkString operator+(const btkString& a, const btkString& b) {
    return btkString(a.Text(), b.Text());
}
btkString operator+(const btkString& a, const char* b) {
    return btkString(a.Text(), b);
}
btkString operator+(const char* a, const btkString& b) {
    return btkString(a, b.Text());
}

bool btkString::operator==(const btkString& other) const {
    // Shared storage is equal without a look at the bytes. Otherwise the lengths are compared
    // first, so bytes after an embedded NUL count too, unlike in the comparison with a plain char
    // pointer.
    if (p_ == other.p_) return true;
    return ByteLength() == other.ByteLength() && std::memcmp(Text(), other.Text(), size_t(ByteLength())) == 0;
}

bool btkString::operator==(const char* text) const {
    return std::strcmp(Text(), text ? text : "") == 0;
}

std::ostream& operator<<(std::ostream& out, const btkString& s) {
    return out << s.Text();
}

// --- reading -----------------------------------------------------------------------------------------

int btkString::Length() const {
    // With one byte per character the stored length is the answer, and no scan of the text is
    // needed.
    if (vbp::CodePageMaxCharBytes(vbp::RuntimeCodePage()) == 1) return ByteLength();
    return Mbs()->CharCount(Text());
}

// Returns a character index, not a byte offset: a match that follows one two-byte character is at
// 1, although it begins at byte 2. Null or absent text gives -1.
int btkString::Find(const char* text) const {
    if (!text) return -1;
    const char* s = Text();
    const char* hit = Mbs()->Find(s, text);
    return hit ? int(Mbs()->CharCountInBytes(s, size_t(hit - s))) : -1;
}

bool btkString::StartsWith(const char* text) const {
    if (!text) return true;
    size_t n = std::strlen(text);
    return n <= size_t(ByteLength()) && std::memcmp(Text(), text, n) == 0;
}

bool btkString::EndsWith(const char* text) const {
    if (!text) return true;
    size_t n = std::strlen(text), len = size_t(ByteLength());
    return n <= len && std::memcmp(Text() + len - n, text, n) == 0;
}

bool btkString::Match(const char* pattern) const {
    // An empty or null pattern matches only an empty text.
    if (!pattern || !*pattern) return ByteLength() == 0;
    return btkWildcardMatch(Text(), pattern, Mbs());
}

// --- pieces and replacement ---------------------------------------------------------------------------

void btkString::SubString(btkString& result, int first, int last) const {
    // Both bounds are character indexes and last is inclusive; a negative last means the end. On
    // "abcdef", 1 and 3 give end = 4 and the result "bcd". A first outside the text, or a last
    // before it, gives the empty string.
    int len = Length();
    if (first < 0 || first >= len || (last >= 0 && unsigned(last) < unsigned(first))) {
        result = "";
        return;
    }
    int end = (last < 0 || last >= len) ? len : last + 1;
    const char* s = Text();
    size_t b0 = Mbs()->ByteCount(s, size_t(first));
    size_t b1 = b0 + Mbs()->ByteCount(s + b0, size_t(end - first));
    if (&result == this) {
        // Here the source lies in the storage being replaced, which AssignBytes allows for.
        result.AssignBytes(s + b0, b1 - b0);
        return;
    }
    // If result shares this string's block, only its own reference goes; this string still holds
    // the bytes that are copied next.
    result.Release();
    result.SetLength(b1 - b0);
    if (b1 > b0) std::memcpy(result.Chars(), s + b0, b1 - b0);
}

// Position and count are in characters; values below zero act as 0. A count of 0 inserts, and a
// null text deletes.
void btkString::Replace(int position, int count, const char* text) {
    if (IsNull()) SetEmpty();
    const char* s = Text();
    size_t len = size_t(ByteLength());
    size_t at = position > 0 ? Mbs()->ByteCount(s, size_t(position)) : 0;
    size_t cut = count > 0 ? Mbs()->ByteCount(s + at, size_t(count)) : 0;
    // The text may lie inside the own storage: it is copied before anything moves.
    std::string insert(text ? text : "");
    size_t n = insert.size();
    size_t newLen = len - cut + n;
    if (newLen > size_t(INT32_MAX) - 1) btkAlloc(0, "btkString::Replace");
    if (newLen == 0) {
        Release();
        SetEmpty();
        return;
    }
    // Storage of its own, grown first when the result is longer.
    Resize(std::max(len, newLen));
    char* d = Chars();
    // The tail moves before the new text is written, or a longer insert would overwrite it.
    // Replacing 3 characters at 2 in "abcdef" by "X" moves "f" from 5 to 3, writes "X" at 2 and
    // shortens to 4: "abXf".
    std::memmove(d + at + n, d + at + cut, len - at - cut);
    std::memcpy(d + at, insert.data(), n);
    if (newLen < len) Resize(newLen); // shrunk last
}

// Matches are numbered from 1 and those before first are left alone; a negative max sets no limit.
// In "a,b,c,d", first = 2 and max = 1 change only the second comma. Returns the number of
// replacements.
int btkString::ReplaceAll(const char* oldText, const char* newText, int first, int max) {
    if (!oldText || !*oldText || max == 0) return 0;
    if (!newText) newText = "";
    if (std::strcmp(oldText, newText) == 0) return 0;
    const char* s = Text();
    size_t no = std::strlen(oldText), nn = std::strlen(newText);
    std::vector<size_t> hits;
    int number = 0;
    // The search resumes after the whole match, so matches do not overlap: "aaa" holds "aa" once.
    for (const char* p = Mbs()->Find(s, oldText); p; p = Mbs()->Find(p + no, oldText)) {
        if (++number < first) continue;
        hits.push_back(size_t(p - s));
        if (max > 0 && hits.size() == size_t(max)) break;
        if (!p[no]) break;
    }
    if (hits.empty()) return 0;
    size_t len = size_t(ByteLength());
    // Turning the two commas of "a,b,c" into "; " gives 5 - 2 + 4 = 7 bytes.
    size_t newLen = len - hits.size() * no + hits.size() * nn;
    if (newLen > size_t(INT32_MAX) - 1) btkAlloc(0, "btkString::ReplaceAll");
    // Writes the text with its replacements at d, reading the old text at src; src may be d itself
    // when the text does not grow, as the writer then never passes the reader.
    auto splice = [&](char* d, const char* src) {
        // w is the write offset and r the read offset. Each round copies the unchanged stretch
        // before a match, then the new text, and steps r over the old one.
        size_t w = 0, r = 0;
        for (size_t h : hits) {
            std::memmove(d + w, src + r, h - r);
            w += h - r;
            std::memcpy(d + w, newText, nn);
            w += nn;
            r = h + no;
        }
        std::memmove(d + w, src + r, len - r);
    };
    if (newLen <= len && RefCount() == 1) {
        splice(Chars(), Chars());
        Resize(newLen);
    } else {
        // A shared block must not be edited in place, and a longer result would overrun text not
        // yet read, so both cases build a new string. This string keeps s valid until the
        // assignment.
        btkString out;
        out.SetLength(newLen);
        if (newLen) splice(out.Chars(), s);
        *this = out;
    }
    return int(hits.size());
}

void btkString::ToUpper(btkString& result) const {
    result = *this;
    if (result.ByteLength() == 0) return;
    // Resizing to the same length looks idle but gives result its own block. Without it, the
    // in-place conversion would also change this string, whose storage was just shared.
    result.Resize(size_t(result.ByteLength()));
    Mbs()->Upper(result.Chars());
}

void btkString::ToLower(btkString& result) const {
    result = *this;
    if (result.ByteLength() == 0) return;
    result.Resize(size_t(result.ByteLength()));
    Mbs()->Lower(result.Chars());
}

btkString btkString::Lowered() const {
    btkString r;
    ToLower(r);
    return r;
}

// --- tokens ---------------------------------------------------------------------------------------

namespace {

struct Range {
    // Byte offsets, with end exclusive; equal values are an empty token.
    size_t begin, end;
};

// The tokens of the text at the delimiters, as byte ranges.
std::vector<Range> Tokens(const char* s, size_t len, const char* delims, int flags, btkOBSFunc* f,
                          size_t want = SIZE_MAX) {
    std::vector<Range> out;
    // Without delimiters the whole text is one token; an empty text has none.
    if (len == 0 || !delims || !*delims) return len ? std::vector<Range>{{0, len}} : out;
    const bool whole = flags & btkString::kTokenWhole;
    const size_t wholeLen = std::strlen(delims);
    // The delimiter at pos: its length, or 0 when there is none.
    auto delimAt = [&](size_t pos) -> size_t {
        if (pos >= len) return 0;
        // With kTokenWhole the delimiters form one separator string; otherwise each of their
        // characters separates on its own.
        if (whole) return std::strncmp(s + pos, delims, wholeLen) == 0 ? wholeLen : 0;
        return f->CSpan(s + pos, delims) == 0 ? size_t(f->CharLength(s + pos)) : 0;
    };
    auto nextDelim = [&](size_t pos, size_t* dl) -> size_t {
        if (whole) {
            const char* hit = f->Find(s + pos, delims);
            *dl = wholeLen;
            return hit ? size_t(hit - s) : len;
        }
        size_t at = pos + f->CSpan(s + pos, delims);
        *dl = at < len ? size_t(f->CharLength(s + at)) : 0;
        return at;
    };
    size_t pos = 0;
    // Without kTokenLeading a delimiter at the start makes no empty token. For ",,a" the whole run
    // is skipped, giving "a"; with kTokenEvery only the first comma is, giving an empty token and
    // "a".
    if (!(flags & btkString::kTokenLeading)) {
        if (size_t dl = delimAt(0)) {
            pos = dl;
            if (!(flags & btkString::kTokenEvery))
                while (size_t more = delimAt(pos))
                    pos += more;
        }
        if (pos == len) return out;
    }
    while (out.size() < want) {
        size_t dl;
        size_t d = nextDelim(pos, &dl);
        if (d >= len) {
            out.push_back({pos, len});
            break;
        }
        out.push_back({pos, d});
        pos = d + dl;
        // Without kTokenEvery a run of delimiters separates just once.
        if (!(flags & btkString::kTokenEvery))
            while (size_t more = delimAt(pos))
                pos += more;
        if (pos >= len) {
            // "a," yields "a", and with kTokenTrailing also the empty range {2, 2}. This can bring
            // the list to one more than want.
            if (flags & btkString::kTokenTrailing) out.push_back({len, len});
            break;
        }
    }
    return out;
}

} // namespace

int btkString::TokenCount(const char* delimiters, int flags) const {
    return int(Tokens(Text(), size_t(ByteLength()), delimiters, flags, Mbs()).size());
}

// Scans no further than token n needs. A negative or too large n gives an empty string.
btkString btkString::GetToken(int n, const char* delimiters, int flags) const {
    if (n < 0) return btkString();
    std::vector<Range> t = Tokens(Text(), size_t(ByteLength()), delimiters, flags, Mbs(), size_t(n) + 1);
    btkString r;
    if (size_t(n) < t.size())
        r.AssignBytes(Text() + t[size_t(n)].begin, t[size_t(n)].end - t[size_t(n)].begin);
    return r;
}

// Returns one stretch of text with the delimiters between the tokens kept: from "a,b,c,d", n = 1
// and count = 2 give "b,c". A count of -1 runs to the last token.
btkString btkString::GetTokens(int n, int count, const char* delimiters, int flags) const {
    btkString r;
    if (n < 0 || count == 0 || count < -1) return r;
    size_t want = count < 0 ? SIZE_MAX : size_t(n) + size_t(count);
    std::vector<Range> t = Tokens(Text(), size_t(ByteLength()), delimiters, flags, Mbs(), want);
    if (size_t(n) >= t.size()) return r;
    // Bounded by want as well, because a trailing empty token may have been added beyond it.
    size_t last = std::min(t.size(), want) - 1;
    r.AssignBytes(Text() + t[size_t(n)].begin, t[last].end - t[size_t(n)].begin);
    return r;
}

// --- numbers ------------------------------------------------------------------------------------

btkString btkString::FromInt(int value) {
    // The longest value, -2147483648, needs 11 characters and a NUL.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return btkString(buf);
}

// Follows strtol, so leading white space and trailing text are accepted: "12abc" gives 12. Values
// outside 32 bits fail even where long is wider. On failure result is untouched, and the caller's
// errno is restored either way.
bool btkString::ToLong(long& result) const {
    int saved = errno;
    errno = 0;
    const char* s = Text();
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    bool ok = end != s && errno != ERANGE && v >= INT32_MIN && v <= INT32_MAX;
    errno = saved;
    if (ok) result = v;
    return ok;
}

// --- btkStringArray, btkStrstream ---------------------------------------------------------------

btkStringArray::btkStringArray() : dsObjArray(int(sizeof(btkString))) {}

btkStringArray::~btkStringArray() {
    // Done here because a base class destructor could no longer reach this class's DestroyElement.
    DestroyAll();
}

void btkStringArray::ConstructElement(void* destination, const void* source) const {
    // Copy-constructs in the given memory, so the element shares the source's storage and only the
    // count rises.
    new (destination) btkString(*static_cast<const btkString*>(source));
}

void btkStringArray::DestroyElement(void* element) const {
    // Ends the string and drops its reference, without freeing the memory that the element
    // occupies.
    static_cast<btkString*>(element)->~btkString();
}

btkStrstream::btkStrstream(const char* text) {
    // Null text leaves the stream empty.
    if (text) *this << text;
}
