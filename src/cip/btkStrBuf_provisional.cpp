// PROVISIONAL: stand-in for the toolkit's text buffer (see btkStrBuf_provisional.h).
#include "cip/btkStrBuf_provisional.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Zero bytes are rounded up to one, so Create can write its terminator even for a capacity of 0.
void* allocOrThrow(size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

// Each pass takes one sequence and writes one character, so the output never outgrows the input's
// byte count. E2 82 AC has need 2 and starts with cp 2; the next bytes make it 0x82 and then
// 0x20AC.
extern "C" int btkMBToWide(const char* text, wchar_t* destination) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t n = 0;
    while (*s) {
        unsigned c = *s;
        // The value is the number of continuation bytes the lead byte announces; 9 marks a byte
        // that cannot start a sequence.
        unsigned need = c < 0x80             ? 0
                        : (c & 0xE0) == 0xC0 ? 1
                        : (c & 0xF0) == 0xE0 ? 2
                        : (c & 0xF8) == 0xF0 ? 3
                                             : 9;
        uint32_t cp = need == 0 ? c : need == 1 ? (c & 0x1F) : need == 2 ? (c & 0x0F) : (c & 0x07);
        unsigned i = 1;
        for (; need != 9 && i <= need; ++i) {
            // The terminating zero is no continuation byte either, so a sequence cut off by the
            // end of the text stops here and nothing behind it is read.
            if ((s[i] & 0xC0) != 0x80) break;
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        bool ok = need != 9 && i == need + 1 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        destination[n++] = ok ? static_cast<wchar_t>(cp) : L'?';
        // A bad sequence advances by one byte only, so decoding picks up again at the very next
        // byte.
        s += ok ? need + 1 : 1;
    }
    destination[n] = 0;
    return static_cast<int>(n + 1);
}

// The inverse of btkMBToWide: 0x20AC falls in the three-byte branch and gives E2, 82, AC. The cast
// to unsigned sends a negative wchar_t to the last branch, where it becomes '?'.
extern "C" int btkWideToMB(char* destination, const wchar_t* text) {
    size_t n = 0;
    for (; *text; ++text) {
        uint32_t c = static_cast<uint32_t>(*text);
        if (c >= 0xD800 && c <= 0xDFFF) c = '?';
        if (c < 0x80) {
            destination[n++] = static_cast<char>(c);
        } else if (c < 0x800) {
            destination[n++] = static_cast<char>(0xC0 | (c >> 6));
            destination[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            destination[n++] = static_cast<char>(0xE0 | (c >> 12));
            destination[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            destination[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            destination[n++] = static_cast<char>(0xF0 | (c >> 18));
            destination[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            destination[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            destination[n++] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            destination[n++] = '?';
        }
    }
    destination[n] = 0;
    return static_cast<int>(n + 1);
}

btkStrBuf* btkStrBuf::Create(size_t capacity, char** text) {
    auto* b = new btkStrBuf;
    b->capacity_ = capacity;
    b->data_ = allocOrThrow(capacity);
    static_cast<char*>(b->data_)[0] = 0;
    if (text) *text = static_cast<char*>(b->data_);
    return b;
}

// The capacity counts bytes, not characters, and is raised to one wchar_t so that the terminator
// fits.
btkStrBuf* btkStrBuf::CreateWide(size_t capacity, wchar_t** text) {
    auto* b = new btkStrBuf;
    b->capacity_ = std::max(capacity, sizeof(wchar_t));
    b->wide_ = true;
    b->data_ = allocOrThrow(b->capacity_);
    static_cast<wchar_t*>(b->data_)[0] = 0;
    if (text) *text = static_cast<wchar_t*>(b->data_);
    return b;
}

btkStrBuf::~btkStrBuf() {
    std::free(data_);
    std::free(other_);
}

void btkStrBuf::dropCache() {
    std::free(other_);
    other_ = nullptr;
    otherSize_ = 0;
}

// Both views belong to the buffer. The converted one is made once and lives until dropCache, so a
// caller must not keep it across a resize or a Changed call.
btkStrBuf* btkStrBuf::GetViews(const char** mb, const wchar_t** wide) {
    if (wide_) {
        if (wide) *wide = static_cast<wchar_t*>(data_);
        if (mb) {
            if (!other_) {
                const auto* w = static_cast<const wchar_t*>(data_);
                char* out = static_cast<char*>(allocOrThrow(4 * std::wcslen(w) + 1));
                // otherSize_ counts bytes with the terminator; resize copies exactly that many
                // when it changes the form of the text.
                otherSize_ = static_cast<size_t>(btkWideToMB(out, w));
                other_ = out;
            }
            *mb = static_cast<char*>(other_);
        }
    } else {
        if (mb) *mb = static_cast<char*>(data_);
        if (wide) {
            if (!other_) {
                const auto* s = static_cast<const char*>(data_);
                auto* out = static_cast<wchar_t*>(allocOrThrow(sizeof(wchar_t) * (std::strlen(s) + 1)));
                otherSize_ = static_cast<size_t>(btkMBToWide(s, out)) * sizeof(wchar_t);
                other_ = out;
            }
            *wide = static_cast<wchar_t*>(other_);
        }
    }
    return this;
}

// Prepares the text for writing in the asked form. The caller must go on with the returned buffer,
// which differs from this one when the text was shared. Without keep the content is unspecified
// until the caller writes it.
btkStrBuf* btkStrBuf::resize(size_t capacity, bool wide, void** text, bool keep) {
    if (refs_ > 1) {
        // Shared: the writer gets its own copy; the other holders keep the old text.
        btkStrBuf* copy = wide ? CreateWide(capacity, nullptr) : Create(capacity, nullptr);
        if (keep) {
            const char* mb = nullptr;
            const wchar_t* w = nullptr;
            // Asks only for the wanted form, which may fill this buffer's cache; the other
            // holders' text stays as it is.
            GetViews(wide ? nullptr : &mb, wide ? &w : nullptr);
            size_t have = wide ? (std::wcslen(w) + 1) * sizeof(wchar_t) : std::strlen(mb) + 1;
            std::memcpy(copy->data_, wide ? static_cast<const void*>(w) : mb,
                        std::min(have, copy->capacity_));
        }
        // Gives up the caller's reference to the old buffer. The count was above 1, so it cannot
        // reach zero here.
        --refs_;
        *text = copy->data_;
        return copy;
    }
    // Kept text changes its form: the converted copy becomes the primary text, and the storage
    // grows past the asked capacity if the conversion needs more.
    if (keep && wide != wide_) {
        const char* mb = nullptr;
        const wchar_t* w = nullptr;
        GetViews(wide ? nullptr : &mb, wide ? &w : nullptr);
        const void* src = wide ? static_cast<const void*>(w) : mb;
        size_t have = otherSize_;
        void* fresh = allocOrThrow(std::max(capacity, have));
        std::memcpy(fresh, src, have);
        std::free(data_);
        data_ = fresh;
        capacity_ = std::max(capacity, have);
    } else if (capacity_ < capacity) {
        // Reached only when the capacity grows, so realloc never gets a size of 0 and the storage
        // never shrinks.
        void* grown = std::realloc(data_, capacity);
        if (!grown) throw std::bad_alloc();
        data_ = grown;
        capacity_ = capacity;
    }
    wide_ = wide;
    // Must come after the copy above, whose source is the cache. It is needed in every case, since
    // the caller is about to write and a cached conversion would go stale.
    dropCache();
    *text = data_;
    return this;
}

btkStrBuf* btkStrBuf::ResizeNarrow(size_t capacity, char** text, bool keep) {
    void* t = nullptr;
    btkStrBuf* b = resize(capacity, false, &t, keep);
    *text = static_cast<char*>(t);
    return b;
}

btkStrBuf* btkStrBuf::ResizeWide(size_t capacity, wchar_t** text, bool keep) {
    void* t = nullptr;
    btkStrBuf* b = resize(capacity, true, &t, keep);
    *text = static_cast<wchar_t*>(t);
    return b;
}

// Makes no conversion: a form that was not asked for through GetViews before comes back as null.
btkStrBuf* btkStrBuf::AddRef(const char** mb, const wchar_t** wide) {
    ++refs_;
    if (mb) *mb = wide_ ? static_cast<char*>(other_) : static_cast<char*>(data_);
    if (wide) *wide = wide_ ? static_cast<wchar_t*>(data_) : static_cast<wchar_t*>(other_);
    return this;
}

void btkStrBuf::Release() {
    if (--refs_ == 0) delete this;
}
