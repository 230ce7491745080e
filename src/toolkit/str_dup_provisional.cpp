// PROVISIONAL: the copy of a text on the memory manager, until the multibyte and wide text
// conversions supply it; the memory manager's blocks are the runtime library's here.
#include "toolkit/btkText.h"

#include <cstdlib>
#include <cstring>

extern "C" char* str_dup(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}
