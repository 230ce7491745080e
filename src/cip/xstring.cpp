// The object model's string over the shared text buffer.
#include "vbase/cip/xstring.h"

#include "vbase/toolkit/btkStrBuf.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

namespace {

const char* const kNilMb = reinterpret_cast<const char*>(uintptr_t{1});
const wchar_t* const kNilWide = reinterpret_cast<const wchar_t*>(uintptr_t{1});

bool isAbsent(const void* text) {
    return text == nullptr || reinterpret_cast<uintptr_t>(text) == 1;
}

/// The one buffer of every empty string, with both views filled; this reference is never dropped.
btkStrBuf* g_emptyBuf = nullptr;

btkStrBuf* xstringEmptyBuf() {
    if (!g_emptyBuf) {
        char* text = nullptr;
        btkStrBuf* b = btkStrBuf::Create(1, &text);
        text[0] = 0;
        const wchar_t* wide = nullptr;
        b->GetViews(nullptr, &wide); // both views exist from now on
        g_emptyBuf = b;
    }
    return g_emptyBuf;
}

} // namespace

xstring::xstring() noexcept : buf_(nullptr), mb_(kNilMb), wide_(kNilWide) {}

xstring::xstring(const char* text) : xstring() {
    if (isAbsent(text)) return;
    size_t n = std::strlen(text);
    if (n == 0)
        setEmpty();
    else
        makeNarrow(text, n);
}

xstring::xstring(const wchar_t* text) : xstring() {
    if (isAbsent(text)) return;
    size_t n = std::wcslen(text);
    if (n == 0) {
        setEmpty();
        return;
    }
    wchar_t* t = nullptr;
    buf_ = btkStrBuf::CreateWide((n + 1) * sizeof(wchar_t), &t);
    std::wmemcpy(t, text, n + 1);
    wide_ = t;
    mb_ = nullptr;
}

xstring::xstring(const char* a, const char* b) : xstring() {
    bool hasA = !isAbsent(a), hasB = !isAbsent(b);
    if (!hasA && !hasB) return;
    size_t na = hasA ? std::strlen(a) : 0, nb = hasB ? std::strlen(b) : 0;
    if (na + nb == 0) {
        setEmpty();
        return;
    }
    char* t = nullptr;
    buf_ = btkStrBuf::Create(na + nb + 1, &t);
    if (na) std::memcpy(t, a, na);
    if (nb) std::memcpy(t + na, b, nb);
    t[na + nb] = 0;
    mb_ = t;
    wide_ = nullptr;
}

xstring::xstring(const xstring& other) : xstring() {
    if (other.buf_) {
        const char* mb = nullptr;
        const wchar_t* wide = nullptr;
        other.buf_->AddRef(&mb, &wide);
        buf_ = other.buf_;
        mb_ = mb;
        wide_ = wide;
    }
}

xstring::xstring(const __xstring_c& s) noexcept : buf_(s.buf), mb_(s.mb), wide_(s.wide) {
    if (!buf_) setNil();
}

xstring::~xstring() {
    reset();
}

void xstring::setNil() noexcept {
    buf_ = nullptr;
    mb_ = kNilMb;
    wide_ = kNilWide;
}

void xstring::reset() noexcept {
    btkStrBuf* b = buf_;
    setNil();
    if (b) b->Release();
}

void xstring::setEmpty() {
    const char* mb = nullptr;
    const wchar_t* wide = nullptr;
    btkStrBuf* b = xstringEmptyBuf();
    b->AddRef(&mb, &wide);
    buf_ = b;
    mb_ = mb;
    wide_ = wide;
}

void xstring::makeNarrow(const char* text, size_t length) {
    char* t = nullptr;
    buf_ = btkStrBuf::Create(length + 1, &t);
    std::memcpy(t, text, length + 1);
    mb_ = t;
    wide_ = nullptr;
}

xstring& xstring::operator=(const xstring& other) {
    xstring copy(other); // the new reference first: self-assignment is harmless
    std::swap(buf_, copy.buf_);
    std::swap(mb_, copy.mb_);
    std::swap(wide_, copy.wide_);
    return *this;
}

xstring& xstring::operator=(const char* text) {
    if (isAbsent(text)) {
        reset();
        return *this;
    }
    size_t n = std::strlen(text);
    if (n == 0) {
        reset();
        setEmpty();
        return *this;
    }
    if (!buf_) {
        makeNarrow(text, n);
        return *this;
    }
    if (mb_ && mb_ != kNilMb && std::less_equal<>()(mb_, text) &&
        std::less_equal<>()(text, mb_ + std::strlen(mb_))) {
        std::string own(text, n); // the text lies in this string's own buffer
        return *this = own.c_str();
    }
    char* t = nullptr;
    buf_ = buf_->ResizeNarrow(n + 1, &t, false);
    std::memcpy(t, text, n + 1);
    buf_->Changed();
    mb_ = t;
    wide_ = nullptr;
    return *this;
}

xstring& xstring::operator=(const std::ostringstream& stream) {
    std::string text = stream.str();
    return *this = text.c_str();
}

namespace {
/// Appends the n characters of `text` to the `have` characters of the view `mine` and answers the
/// new view. A text that lies within the view is copied aside first, since the resize may move or
/// free it; `resize` makes room for a text of so many characters, keeping the old ones.
template <class C, class Resize>
C* appendText(const C* mine, size_t have, const C* text, size_t n, Resize resize) {
    std::basic_string<C> own;
    if (std::less_equal<>()(mine, text) && std::less_equal<>()(text, mine + have)) {
        own.assign(text, n);
        text = own.c_str();
    }
    C* t = resize(have + n + 1);
    std::char_traits<C>::copy(t + have, text, n + 1);
    return t;
}
} // namespace

xstring& xstring::operator+=(const char* text) {
    if (isAbsent(text) || *text == 0) return *this;
    if (!buf_) return *this = text;
    const char* mine = CastToCString();
    mb_ = appendText(mine, std::strlen(mine), text, std::strlen(text), [this](size_t chars) {
        char* t = nullptr;
        buf_ = buf_->ResizeNarrow(chars, &t, true);
        return t;
    });
    buf_->Changed();
    wide_ = nullptr;
    return *this;
}

xstring& xstring::operator+=(const wchar_t* text) {
    if (isAbsent(text) || *text == 0) return *this;
    if (!buf_) return *this = xstring(text);
    const wchar_t* mine = CastToCWString();
    wide_ = appendText(mine, std::wcslen(mine), text, std::wcslen(text), [this](size_t chars) {
        wchar_t* t = nullptr;
        buf_ = buf_->ResizeWide(chars * sizeof(wchar_t), &t, true);
        return t;
    });
    buf_->Changed();
    mb_ = nullptr;
    return *this;
}

const char* xstring::CastToCString() const {
    if (!buf_) return kNilMb;
    if (!mb_) {
        const char* mb = nullptr;
        buf_ = buf_->GetViews(&mb, nullptr);
        mb_ = mb;
    }
    return mb_;
}

const wchar_t* xstring::CastToCWString() const {
    if (!buf_) return kNilWide;
    if (!wide_) {
        const wchar_t* wide = nullptr;
        buf_ = buf_->GetViews(nullptr, &wide);
        wide_ = wide;
    }
    return wide_;
}

__xstring_c xstring::getxstring_c() const {
    if (!buf_) return {nullptr, kNilMb, kNilWide};
    __xstring_c s{buf_, nullptr, nullptr};
    const char* mb = nullptr;
    const wchar_t* wide = nullptr;
    buf_->AddRef(&mb, &wide);
    s.mb = mb;
    s.wide = wide;
    return s;
}

__xstring_c xstring::fromCString(const char* text) {
    xstring s(text);
    __xstring_c c{s.buf_, s.mb_, s.wide_};
    s.buf_ = nullptr; // the triple takes the reference over
    return c;
}

size_t xstring::GetMBSize() const {
    if (!buf_) return 0;
    if (mb_) return std::strlen(mb_) + 1;
    // The buffer's own conversion (cached there, as xstrgetmb_c does): every wide text converts,
    // a character that does not takes the default character, so this never stops.
    const char* mb = nullptr;
    buf_ = buf_->GetViews(&mb, nullptr);
    return std::strlen(mb) + 2;
}

bool xstring::operator==(const char* text) const {
    if (!buf_) return isAbsent(text);
    if (isAbsent(text)) return false;
    return std::strcmp(CastToCString(), text) == 0;
}

std::ostream& operator<<(std::ostream& out, const xstring& s) {
    __xstring_c c = s.getxstring_c();
    struct Unlock {
        __xstring_c c;
        ~Unlock() { xstrunlock_c(c); } // also when the stream raises
    } unlock{c};
    return out << (c.buf ? xstrgetmb_c(c) : "nil"); // a wide-only text is converted by its buffer
}

extern "C" const char* xstrgetmb_c(__xstring_c s) {
    if (s.mb) return s.mb;
    const char* mb = nullptr;
    s.buf->GetViews(&mb, nullptr);
    return mb;
}

extern "C" void xstrunlock_c(__xstring_c s) {
    if (s.buf) s.buf->Release();
}

extern "C" void xstrlock_c(__xstring_c s) {
    if (s.buf) s.buf->AddRef(nullptr, nullptr);
}
