/// \file
/// The text machinery under the library's strings: `btkStrBuf`, the reference-counted text buffer of
/// the object model's strings, held in a multibyte or a wide form with the other form made on demand;
/// the multibyte function table `btkMBStrFunc::mbsMode` through which the toolkit strings count,
/// compare and search characters; the multibyte <-> wide conversions with the Japanese mode; and a few
/// functions on NUL-terminated text.
///
/// Multibyte text is text in the library's character locale (its runtime locale, never the process's).
/// The library's own multibyte form, made by `btkWideToMB`, is the system code page's (the user's
/// codeset), or EUC-JP in Japanese mode. No conversion stops the process: text that does not convert
/// takes the default character in place of what is invalid.
#pragma once

#include "vbase/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus

/// A reference-counted text buffer: one heap block of a header and the text, in multibyte or wide
/// form, with the text in the other form cached beside it once asked for.
///
/// Holders see two views: the multibyte view (the text when narrow, else the cached form) and the wide
/// view (the text when wide, else the cached form). A holder that writes into the text first resizes
/// (which gives it a buffer of its own) and calls `Changed` after writing.
class VB_API btkStrBuf {
public:
    /// A new narrow buffer of the capacity in bytes, count 1; text receives the text's address.
    static btkStrBuf* Create(size_t capacity, char** text);
    /// A new wide buffer of the capacity in bytes, count 1.
    static btkStrBuf* CreateWide(size_t capacity, wchar_t** text);

    /// The primary view, and the other one (made first when there is none); either out may be null.
    virtual btkStrBuf* GetViews(const char** mb, const wchar_t** wide);
    /// Ready for writing capacity bytes of multibyte text; returns the buffer to hold from now on.
    virtual btkStrBuf* ResizeNarrow(size_t capacity, char** text, bool keep);
    /// Ready for writing capacity bytes of wide text; returns the buffer to hold from now on.
    virtual btkStrBuf* ResizeWide(size_t capacity, wchar_t** text, bool keep);
    /// Called after a holder wrote into the text: the cached other form no longer matches and is freed.
    virtual void Changed();
    /// One more reference; writes the primary view and the cached form (possibly null).
    virtual btkStrBuf* AddRef(const char** mb, const wchar_t** wide);
    /// One reference less; the last frees the cached form and the buffer.
    virtual void Release();
    /// The interface id "J-03".
    virtual const char* GetInterfaceId();
    /// For the id "J-03": the views as `AddRef` writes them (no reference taken) and the buffer; else
    /// null.
    virtual btkStrBuf* QueryInterface(const char* id, const char** mb, const wchar_t** wide);

    int32_t RefCount() const { return refs_; }
    size_t Capacity() const { return capacity_; }
    bool IsWide() const { return wide_ != 0; }
    /// Bytes of the cached other form (0 when there is none).
    size_t CachedSize() const { return other_ ? otherSize_ : 0; }
    bool HasCachedForm() const { return other_ != nullptr; }
    void* Text() { return this + 1; }
    const void* Text() const { return this + 1; }

protected:
    btkStrBuf(size_t capacity, int wide) : refs_(1), capacity_(capacity), wide_(wide) {}
    virtual ~btkStrBuf();

private:
    static btkStrBuf* Make(size_t capacity, int wide, int line);
    btkStrBuf* Resize(size_t capacity, int form, void** text, bool keep);
    /// Writes this buffer's content, in the copy's form, into a fresh copy of the given capacity.
    void CopyContentTo(btkStrBuf* copy, size_t capacity, int form) const;
    void MakeWide();
    void MakeNarrow();
    void FreeOther();
    void Destroy();

    int32_t refs_;
    size_t capacity_;
    int32_t wide_;
    size_t otherSize_ = 0;
    void* other_ = nullptr;
};

/// The multibyte function table of the toolkit strings: character lengths, comparisons, counts,
/// case mapping and searches over the library's character locale.
class VB_API btkOBSFunc {
public:
    virtual ~btkOBSFunc();
    /// Bytes of the character at p (1 for ASCII and bytes that start no character).
    virtual int CharLength(const char* p) const;
    /// The characters at a and b compared over the shorter length: the byte difference for one byte,
    /// else -1, 0 or 1.
    virtual int CharCompare(const char* a, const char* b) const;
    /// Characters in the text (at most 16,777,216).
    virtual int CharCount(const char* s) const;
    /// Collating comparison of two texts in the locale.
    virtual int Collate(const char* a, const char* b) const;
    /// Bytes taken by the first n characters.
    virtual size_t ByteCount(const char* s, size_t n) const;
    /// Characters in the first n bytes.
    virtual size_t CharCountInBytes(const char* s, size_t n) const;
    /// Upper-cases the text in place (a character keeps its byte length or stays as it was).
    virtual char* Upper(char* s) const;
    /// Lower-cases the text in place.
    virtual char* Lower(char* s) const;
    /// The first occurrence of sub in s at a character boundary, or null; "" is found at the start.
    virtual const char* Find(const char* s, const char* sub) const;
    /// Bytes of the leading run of characters of s that are characters of set.
    virtual size_t Span(const char* s, const char* set) const;
    /// Bytes of the leading run of characters of s that are not characters of set.
    virtual size_t CSpan(const char* s, const char* set) const;
};

/// Holder of the current multibyte function table.
class VB_API btkMBStrFunc {
public:
    /// The table, made by the first toolkit string construction and never replaced.
    static btkOBSFunc* mbsMode;
    /// The table, made when it does not exist yet.
    static btkOBSFunc* Get();
};

#endif // __cplusplus

VB_BEGIN_C

/// Converts library multibyte text up to its NUL to wide text and terminates it; returns the wide
/// characters written plus one. The destination holds one wide character per input byte plus one.
VB_API int btkMBToWide(const char* mb, wchar_t* wide);
/// Converts wide text up to its 0 to library multibyte text and terminates it; returns the bytes
/// written plus one. The destination holds four bytes per wide character plus one.
VB_API int btkWideToMB(char* mb, const wchar_t* wide);
/// Text in the library's character locale to the library multibyte form: 0 and the text written when
/// it fits in size bytes, the size needed (NUL included) when not (destination untouched), -1 when the
/// input is not valid in the locale.
VB_API int btkLocaleMBToMB(const char* text, char* dst, size_t size);
/// The library multibyte form to the character locale's text; the same results.
VB_API int btkMBToLocaleMB(const char* text, char* dst, size_t size);
/// Sets the Japanese mode flag: multibyte text is EUC-JP while the system code page is Shift-JIS.
VB_API void btkSetJapaneseMode(int flag);
/// The Japanese mode flag.
VB_API int btkGetJapaneseMode(void);
/// The load-time language set-up: the character locale from LANG or ORV_LANG, and Japanese mode for
/// "japanese".
VB_API void btkInitLanguage(void);
/// A new-allocated copy of the text (delete[] it); null gives null.
VB_API char* btkStrDup(const char* text);
/// A new-allocated multibyte copy of the wide text (delete[] it); null gives null.
VB_API char* btkWideToMBDup(const wchar_t* wide);
/// Characters of a multibyte text; 0 for an empty text and for any pointer value below 256.
VB_API int btkMBCharCount(const char* text);
/// A copy on the memory manager (str_dup); null gives null.
VB_API char* util_strdup(const char* text);
/// Copies the text with its NUL at the cursor when it fits in the room, advancing both; else false.
VB_API int btkBufPutString(char** cursor, size_t* room, const char* text);
/// Takes the NUL-terminated text at the cursor when it lies within the room, advancing both.
VB_API int btkBufGetString(const char** cursor, size_t* room, const char** result);

VB_END_C
