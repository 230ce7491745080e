// Arrays of texts in extensible arrays.
#include "vbase/toolkit/xar_str.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include <cstring>
#include <cwchar>

namespace {

/// A memory-manager copy of a text of any character type; null stays null.
template <typename Ch> Ch* copyText(const Ch* text) {
    if (!text) return nullptr;
    size_t n = 0;
    while (text[n])
        ++n;
    auto* copy = static_cast<Ch*>(memmgr_getmem((n + 1) * sizeof(Ch)));
    std::memcpy(copy, text, n * sizeof(Ch));
    return copy;
}

// Replaces the whole content of the array with copies. The old texts are freed first, so texts
// must not refer to them. A negative n counts as 0, and null texts give n null entries.
template <typename Ch> int copyTexts(const Ch* const* texts, int n, Ch*** strings) {
    if (!strings) return 0;
    if (n < 0) n = 0;
    // Done before the resize, because shrinking clears the dropped slots and their texts could no
    // longer be freed.
    for (int i = xar_count(strings) - 1; i >= 0; --i)
        memmgr_freemem_ptr(&(*strings)[i]);
    xar_alloc_or_resize(strings, n, static_cast<int>(sizeof(Ch*)), 2);
    for (int i = 0; i < n; ++i)
        (*strings)[i] = texts ? copyText(texts[i]) : nullptr;
    return 0;
}

} // namespace

extern "C" {

int xar_str_copy(const char* const* texts, int n, char*** strings) {
    return copyTexts(texts, n, strings);
}

int xar_wstr_copy(const wchar_t* const* texts, int n, wchar_t*** strings) {
    return copyTexts(texts, n, strings);
}

// The callback gets the address of each slot, so it can release the pointer and clear it. Without
// a callback only the array block is freed, and its texts stay with the caller.
void xar_str_free(void* array, xar_release_fn release) {
    if (!array) {
        fatal_error_log("xar_str_free", "bad parameter: xar");
        return;
    }
    auto** elements = static_cast<char**>(*static_cast<void**>(array));
    if (!elements) return;
    if (release)
        for (int i = 0, n = xar_count(array); i < n; ++i)
            release(&elements[i]);
    xar_free(array);
}

} // extern "C"
