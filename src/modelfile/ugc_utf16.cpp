// Conversions between the two-byte text of model files and wide text.
#include "modelfile/ugc_utf16.h"

namespace {

// Converts between UTF-16 units and wide text one character at a time. Decoding joins a high and a
// low surrogate into one character and keeps an unpaired one as its own value; encoding goes
// through one shared helper that yields one or two units, so a pair is written whole or left out.
bool isHigh(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The units of one wide character: 1 or 2, written to u.
int encode(wchar_t wc, char16_t* u) {
    const char32_t c = static_cast<char32_t>(wc);
    if (c > 0xFFFF && c <= 0x10FFFF) {
        const char32_t v = c - 0x10000;
        u[0] = static_cast<char16_t>(0xD800 + (v >> 10));
        u[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        return 2;
    }
    // Above 0x10FFFF no pair exists, so U+FFFD stands in; a lone surrogate value passes unchanged.
    u[0] = static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    return 1;
}

} // namespace

size_t ugc_u16len(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

std::wstring ugc_u16_to_wide(const char16_t* text, size_t n) {
    std::wstring out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const char32_t u = text[i];
        if (isHigh(u) && i + 1 < n && isLow(text[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

size_t ugc_wide_to_u16(const wchar_t* text, size_t n, char16_t* out, size_t room) {
    if (!out || room == 0) return 0;
    size_t w = 0;
    for (size_t i = 0; i < n; ++i) {
        char16_t u[2];
        const int k = encode(text[i], u);
        // Using >= keeps a unit free for the terminator: with room 3 and one unit written, a pair
        // is refused.
        if (w + static_cast<size_t>(k) >= room) break;
        for (int j = 0; j < k; ++j)
            out[w++] = u[j];
    }
    out[w] = 0;
    return w;
}

std::u16string ugc_wide_to_u16string(const wchar_t* text, size_t n) {
    std::u16string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char16_t u[2];
        const int k = encode(text[i], u);
        out.append(u, static_cast<size_t>(k));
    }
    return out;
}
