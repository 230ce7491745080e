// PROVISIONAL: a small stand-in for the toolkit's text buffer `btkStrBuf` and its two conversions
// (UTF-8 only, '?' for what does not convert), with the toolkit's signatures. The toolkit's text
// buffer replaces this file and btkStrBuf_provisional.cpp: xstring.cpp, its only user, then includes
// "vbase/toolkit/btkStrBuf.h" instead and nothing else changes.
#pragma once

#include <cstddef>

/// A reference-counted narrow or wide text with a cached copy in the other form.
class btkStrBuf {
public:
    /// A narrow buffer of `capacity` bytes, count 1; `text` receives its address.
    static btkStrBuf* Create(size_t capacity, char** text);
    /// A wide buffer of `capacity` bytes, count 1; `text` receives its address.
    static btkStrBuf* CreateWide(size_t capacity, wchar_t** text);

    /// Both views, making the cached other form first when asked for and missing.
    virtual btkStrBuf* GetViews(const char** mb, const wchar_t** wide);
    virtual btkStrBuf* ResizeNarrow(size_t capacity, char** text, bool keep);
    virtual btkStrBuf* ResizeWide(size_t capacity, wchar_t** text, bool keep);
    /// Called after a holder wrote into the text: the cached other form is dropped.
    virtual void Changed() { dropCache(); }
    /// One more reference; writes the primary view and the cached form (possibly null).
    virtual btkStrBuf* AddRef(const char** mb, const wchar_t** wide);
    virtual void Release();
    virtual ~btkStrBuf();

private:
    btkStrBuf() = default;
    btkStrBuf* resize(size_t capacity, bool wide, void** text, bool keep);
    void dropCache();

    int refs_ = 1;
    size_t capacity_ = 0;
    bool wide_ = false;
    void* data_ = nullptr;
    void* other_ = nullptr;
    size_t otherSize_ = 0;
};

extern "C" {
/// Converts multibyte (UTF-8) text to wide text; a byte that does not decode becomes '?'. The
/// destination holds one wide character per input byte plus one. Returns characters written + 1.
int btkMBToWide(const char* text, wchar_t* destination);
/// Converts wide text to multibyte (UTF-8); a character that does not encode becomes '?'. The
/// destination holds four bytes per wide character plus one. Returns bytes written + 1.
int btkWideToMB(char* destination, const wchar_t* text);
}
