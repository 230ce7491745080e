/// \file
/// Private helpers shared by the toolkit's text buffers and strings.
#pragma once

#include <cstddef>
#include <memory>

/// The most characters (or bytes) that one conversion or count of the toolkit's text handles.
constexpr size_t btkMaxConvertCount = 16777216;

/// Bytes (or wide characters) that a string's conversion makes in a local buffer; a longer result is
/// counted first and converted into the string's own storage.
constexpr size_t btkLocalConvertUnits = 8192;

/// Scratch space for n elements (left uninitialised): on the stack up to N of them, from the heap
/// above, so that the short texts of names and paths are handled without an allocation.
template <class T, size_t N> class btkScratch {
public:
    explicit btkScratch(size_t n) {
        if (n > N) {
            heap_.reset(new T[n]);
            data_ = heap_.get();
        }
    }
    btkScratch(const btkScratch&) = delete;
    btkScratch& operator=(const btkScratch&) = delete;
    T* data() { return data_; }

private:
    T local_[N];
    std::unique_ptr<T[]> heap_;
    T* data_ = local_;
};

/// Storage from btkDefaultMemAPI; out of memory reports "<operation>:  out of memory" and stops.
void* btkAlloc(size_t bytes, const char* operation);

/// The code page of a locale name that libc does not know but the library does ("japanese"); -1 for
/// any other name.
int btkEmulatedLocaleCodePage(const char* name);

/// A copy of the text on the memory manager; null gives null.
extern "C" char* str_dup(const char* text);
