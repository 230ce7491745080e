/// \file
/// The toolkit's narrow and wide strings: `btkString`, `btkWString`, their shared storage, the string
/// list `btkStringArray` and the string stream `btkStrstream`.
///
/// A string is one pointer to its text, which lives in reference-counted storage shared by copies
/// and copied when a holder writes (copy on write). Every empty string points at one shared empty
/// text that is never counted or freed. A string is null (no text), empty, or holding storage; the
/// members that only read treat a null string as empty.
///
/// Compared to `btkStrBuf`, which keeps a narrow and a wide form of one text for the object model,
/// these strings hold one form each and leave conversions to construction and assignment.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/dsArray.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <sstream>

/// The header of a storage block, just before the text.
struct btkSBufHeader {
    int32_t refs;                ///< reference count
    void (*freeFunction)(void*); ///< frees the block
    int32_t capacity;            ///< bytes of text, terminator included
};

/// A holder of one pointer to the text of a storage block.
class VB_API btkSBuf {
public:
    /// New storage of capacity n bytes with count 1; the holder points at its text.
    void Alloc(size_t n);
    /// One more reference on the other's storage; the holder points at it.
    void Share(const btkSBuf& other);
    /// Shares the other's storage in place of its own (nothing when both hold the same text).
    void Assign(const btkSBuf& other);
    /// Copy-on-write resize to n bytes keeping min(capacity, n) bytes of the content.
    void CowResize(size_t n);
    /// The storage loses a reference (freed at the last); the holder becomes null.
    void Release();

    bool IsNull() const { return p_ == nullptr; }
    /// The storage's reference count (0 for null, the shared empty texts and foreign pointers).
    int32_t RefCount() const;
    /// Bytes of text, terminator included (0 for null).
    int32_t Capacity() const { return p_ ? Header(p_)->capacity : 0; }

protected:
    btkSBuf() = default;
    explicit constexpr btkSBuf(void* p) : p_(p) {}
    static btkSBufHeader* Header(const void* text) {
        return reinterpret_cast<btkSBufHeader*>(static_cast<char*>(const_cast<void*>(text)) -
                                                sizeof(btkSBufHeader));
    }
    /// True for the shared empty narrow or wide text.
    static bool IsSharedEmpty(const void* text);
    /// New storage for n characters of `unit` bytes and a terminating character (the narrow and
    /// wide holders' SetLength for n > 0); a size beyond what a header records reports
    /// "<operation>:  out of memory".
    void AllocUnits(size_t n, size_t unit, const char* operation);
    /// Copy-on-write resize to n characters of `unit` bytes keeping the content, terminated; null
    /// and the shared empty text get new storage (the holders' Resize for n > 0).
    void ResizeUnits(size_t n, size_t unit, const char* operation);

    void* p_ = nullptr;
};

/// The holder of narrow storage under every `btkString`.
class VB_API btkCSBuf : public btkSBuf {
public:
    /// The holder of the shared empty narrow text (capacity 1), never freed.
    static btkCSBuf* emptyStringBuf;

    constexpr btkCSBuf() = default;
    explicit constexpr btkCSBuf(char* text) : btkSBuf(text) {}
    /// New storage for n characters with the terminator at n (n = 0: the shared empty text).
    void SetLength(size_t n);
    /// Resize to n characters keeping the content (n = 0: released, then the shared empty text).
    void Resize(size_t n);
    /// Points at the shared empty text without releasing the old pointer.
    void SetEmpty();

    const char* Text() const { return static_cast<const char*>(p_); }

protected:
    char* Chars() { return static_cast<char*>(p_); }
};

/// The holder of wide storage under every `btkWString`.
class VB_API btkWSBuf : public btkSBuf {
public:
    /// The holder of the shared empty wide text, never freed.
    static btkWSBuf* emptyStringBuf;

    constexpr btkWSBuf() = default;
    explicit constexpr btkWSBuf(wchar_t* text) : btkSBuf(text) {}
    /// New storage for n wide characters with the terminator at n (n = 0: the shared empty text).
    void SetLength(size_t n);
    /// Resize to n wide characters keeping the content.
    void Resize(size_t n);
    void SetEmpty();

    const wchar_t* Text() const { return static_cast<const wchar_t*>(p_); }

protected:
    wchar_t* Chars() { return static_cast<wchar_t*>(p_); }
};

/// The toolkit's narrow (multibyte) string.
class VB_API btkString : public btkCSBuf {
public:
    /// Token flags.
    enum : int {
        kTokenLeading = 1,  ///< a delimiter at the start is preceded by an empty token
        kTokenTrailing = 2, ///< a delimiter at the end is followed by an empty token
        kTokenEvery = 4,    ///< every delimiter separates (adjacent ones enclose empty tokens)
        kTokenWhole = 8,    ///< the delimiter is the whole delimiter text, not any one of its characters
    };

    /// The empty string.
    btkString();
    /// A copy of the multibyte text; null gives the null string.
    btkString(const char* text);
    btkString(const btkString& other);
    /// The wide text converted to multibyte text.
    btkString(const wchar_t* text);
    /// The concatenation of two texts.
    btkString(const char* a, const char* b);
    ~btkString();

    btkString& operator=(const btkString& other);
    btkString& operator=(const char* text);
    btkString& operator=(const wchar_t* text);
    btkString& Assign(const btkString& other) { return *this = other; }
    btkString& Assign(const char* text) { return *this = text; }

    btkString& operator+=(const btkString& other);
    btkString& operator+=(const char* text);

    bool operator==(const btkString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const btkString& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    /// The text ("" for the null string).
    const char* Text() const { return p_ ? static_cast<const char*>(p_) : ""; }
    operator const char*() const { return Text(); }
    /// Bytes of the text.
    int ByteLength() const { return p_ ? Capacity() - 1 : 0; }
    bool IsEmpty() const { return ByteLength() == 0; }

    /// Characters of the text.
    int Length() const;
    /// Character index of the first occurrence of the text, or -1.
    int Find(const char* text) const;
    /// True when the string begins with the text (a null text counts as true).
    bool StartsWith(const char* text) const;
    /// True when the string ends with the text (a null text counts as true).
    bool EndsWith(const char* text) const;
    /// Wildcard match: '?', '*', sets "[a-c]", a backslash for a literal character.
    bool Match(const char* pattern) const;
    /// Characters first .. last inclusive; a negative last means to the end.
    void SubString(btkString& result, int first, int last) const;
    /// The same as a new string.
    btkString GetSub(int first, int last) const;
    /// Replaces count characters at the character position with the text.
    void Replace(int position, int count, const char* text);
    /// Replaces occurrences numbered from first on (from 1), at most max of them (-1: all).
    int ReplaceAll(const char* oldText, const char* newText, int first = 1, int max = -1);
    void ToUpper(btkString& result) const;
    /// The multibyte-aware upper-case copy.
    btkString GetUpper() const;
    void ToLower(btkString& result) const;
    btkString Lowered() const;
    /// Number of tokens at the delimiters.
    int TokenCount(const char* delimiters, int flags = 0) const;
    /// Token n (from 0), or the empty string.
    btkString GetToken(int n, const char* delimiters, int flags = 0) const;
    /// Tokens n .. n + count - 1 with the delimiters between them (count -1: all remaining).
    btkString GetTokens(int n, int count, const char* delimiters, int flags = 0) const;
    /// The decimal text of the value.
    static btkString FromInt(int value);
    /// Parses a decimal number in the range of a 32-bit long; true when a digit was used.
    bool ToLong(long& result) const;

private:
    void AssignBytes(const char* text, size_t n);
    void AppendBytes(const char* text, size_t n);
};

btkString VB_API operator+(const btkString& a, const btkString& b);
btkString VB_API operator+(const btkString& a, const char* b);
btkString VB_API operator+(const char* a, const btkString& b);
inline bool operator==(const char* a, const btkString& b) {
    return b == a;
}
inline bool operator!=(const char* a, const btkString& b) {
    return !(b == a);
}
VB_API std::ostream& operator<<(std::ostream& out, const btkString& s);

/// The toolkit's wide string.
class VB_API btkWString : public btkWSBuf {
public:
    /// The empty wide string.
    btkWString();
    /// The multibyte text converted to wide text; null gives the null string.
    btkWString(const char* text);
    btkWString(const btkWString& other);
    ~btkWString();

    btkWString& operator=(const btkWString& other);
    btkWString& operator=(const char* text);
    btkWString& operator=(const btkString& text);

    const wchar_t* Text() const { return p_ ? static_cast<const wchar_t*>(p_) : L""; }
    operator const wchar_t*() const { return Text(); }
    /// Wide characters of the text.
    int Length() const;
};

/// A list of strings: a `dsObjArray` of `btkString`, capacity 64 at first.
class VB_API btkStringArray : public dsObjArray {
public:
    btkStringArray();
    btkStringArray(const btkStringArray& other) = default;
    btkStringArray& operator=(const btkStringArray& other) = default;
    ~btkStringArray() override;

    /// Appends a copy of the string.
    bool Append(const btkString& s) { return dsObjArray::Append(&s); }
    /// String i (not checked against the count).
    const btkString& operator[](uint32_t i) const { return *static_cast<const btkString*>(ElementAt(i)); }
    btkString& operator[](uint32_t i) { return *static_cast<btkString*>(ElementAt(i)); }

protected:
    void ConstructElement(void* destination, const void* source) const override;
    void DestroyElement(void* element) const override;
};

/// The toolkit's string stream, optionally started with a text.
class VB_API btkStrstream : public std::stringstream {
public:
    btkStrstream() = default;
    explicit btkStrstream(const char* text);
};
