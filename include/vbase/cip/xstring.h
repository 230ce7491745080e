/// \file
/// The string of the object model.
///
/// An `xstring` shares one reference-counted `btkStrBuf` between copies and keeps direct pointers to
/// its multibyte and wide views; either view is made from the other on first use and cached in the
/// buffer. A view pointer of 0 means "not fetched yet", 1 means nil; the nil string is {null, 1, 1}.
/// Every empty string shares one buffer that is never freed. `__xstring_c` is the same three words
/// as a plain value (inside `xany` and across `xstrgetmb_c` / `xstrunlock_c`).
#pragma once

#include "vbase/export.h"

#include <cstddef>
#include <iosfwd>

class btkStrBuf;

/// The plain three-word form of a string; a non-null buffer carries one buffer reference.
struct __xstring_c {
    btkStrBuf* buf;
    const char* mb;
    const wchar_t* wide;
};

VB_BEGIN_C
/// The multibyte view of the triple: its own view when not 0 (so 1 for nil), else the view made in
/// the buffer (the triple itself is not updated).
VB_API const char* xstrgetmb_c(__xstring_c s);
/// Releases the triple's buffer reference (a null buffer is ignored).
VB_API void xstrunlock_c(__xstring_c s);
/// Takes one more buffer reference (a null buffer is ignored).
VB_API void xstrlock_c(__xstring_c s);
VB_END_C

/// The reference-counted string with a multibyte and a wide form.
class VB_API xstring {
public:
    /// The nil string.
    xstring() noexcept;
    /// Null and the pointer value 1 give nil; an empty text shares the empty buffer.
    xstring(const char* text);
    xstring(const wchar_t* text);
    /// The concatenation of a and b; null and 1 count as absent, both absent give nil.
    xstring(const char* a, const char* b);
    xstring(const xstring& other);
    /// Adopts the triple's buffer reference.
    explicit xstring(const __xstring_c& s) noexcept;
    ~xstring();

    xstring& operator=(const xstring& other);
    xstring& operator=(const char* text);
    /// The stream's text so far; the stream itself is not changed.
    xstring& operator=(const std::ostringstream& stream);
    xstring& operator+=(const char* text);
    xstring& operator+=(const wchar_t* text);

    bool isNil() const { return buf_ == nullptr; }
    /// The multibyte view (made if need be); the nil marker 1 for a nil string.
    const char* CastToCString() const;
    /// The wide view (made if need be); the nil marker 1 for a nil string.
    const wchar_t* CastToCWString() const;

    /// The three words with one more buffer reference (a nil string takes none).
    __xstring_c getxstring_c() const;
    /// The triple of a text: nil for null and 1, the empty buffer for "", else a new narrow buffer.
    static __xstring_c fromCString(const char* text);

    /// Bytes of the multibyte form with its NUL: 0 for nil; length+1 when the multibyte view exists,
    /// else the converted length of the wide text plus 2.
    size_t GetMBSize() const;

    /// A nil string equals only null and 1; otherwise the multibyte bytes are compared.
    bool operator==(const char* text) const;

private:
    void reset() noexcept;
    void setNil() noexcept;
    void setEmpty();
    void makeNarrow(const char* text, size_t length);

    mutable btkStrBuf* buf_;
    mutable const char* mb_;
    mutable const wchar_t* wide_;
};

/// Writes "nil" for a nil string, else the multibyte text.
VB_API std::ostream& operator<<(std::ostream& out, const xstring& s);
