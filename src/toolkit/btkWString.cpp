// The toolkit's wide string btkWString over the shared storage of the toolkit strings.
#include "vbase/toolkit/btkString.h"

#include "platform/codepage.h"
#include "toolkit/btkText.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

btkWString::btkWString() {
    SetEmpty();
}

btkWString::btkWString(const char* text) {
    *this = text;
}

btkWString::btkWString(const btkWString& other) : btkWSBuf() {
    Share(other);
}

btkWString::~btkWString() {
    Release();
}

btkWString& btkWString::operator=(const btkWString& other) {
    btkSBuf::Assign(other);
    return *this;
}

// Converts from the runtime code page. A null pointer releases the storage, and input past
// btkMaxConvertCount bytes is cut off.
btkWString& btkWString::operator=(const char* text) {
    if (!text) {
        Release();
        return *this;
    }
    int cp = vbp::RuntimeCodePage();
    size_t len = std::min(std::strlen(text), btkMaxConvertCount);
    // A short text is converted once, on the stack, so its length is known before the storage is
    // sized.
    if (len < btkLocalConvertUnits) {
        wchar_t local[btkLocalConvertUnits];
        size_t n = vbp::MultiByteToWide(cp, text, len, local, btkLocalConvertUnits).count;
        Release();
        SetLength(n);
        if (n) std::wmemcpy(Chars(), local, n);
        return *this;
    }
    // A longer text takes two passes: the call without a buffer only counts, and the second fills
    // storage of that size.
    size_t n = vbp::MultiByteToWide(cp, text, len, nullptr, 0).count;
    Release();
    SetLength(n);
    if (n) vbp::MultiByteToWide(cp, text, len, Chars(), n);
    return *this;
}

btkWString& btkWString::operator=(const btkString& text) {
    if (text.IsNull()) {
        Release();
        return *this;
    }
    return *this = text.Text();
}

// The capacity counts bytes, terminator included: 12 bytes of 4-byte characters give 12 / 4 - 1 =
// 2.
int btkWString::Length() const {
    return p_ ? int(size_t(Capacity()) / sizeof(wchar_t)) - 1 : 0;
}
