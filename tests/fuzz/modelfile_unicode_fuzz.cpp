// Both safe-mode converters on arbitrary input: the bytes as wide text (safe-mode markers, '@',
// truncated runs, characters the language lacks) and as UTF-16 units, with a room the input picks;
// the output must stay within the room and the conversion must end.
#include "vbase/modelfile/uc_unicode.h"
#include "vbase/toolkit/memmgr.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int room = in.ConsumeIntegralInRange<int>(1, 80);
    const bool safe = in.ConsumeBool();
    // Mostly the symbols and markers of safe mode, now and then any unit.
    std::wstring wide;
    std::u16string units;
    while (in.remaining_bytes() >= 2 && wide.size() < 200) {
        const uint16_t u = in.ConsumeIntegral<uint16_t>();
        static const wchar_t kPieces[] = L"=%%%AZaz09_-@\u00E9\u4E2D";
        wide.push_back(u & 0x8000 ? static_cast<wchar_t>(u)
                                  : kPieces[u % (sizeof kPieces / sizeof kPieces[0] - 1)]);
        units.push_back(static_cast<char16_t>(u));
    }
    std::vector<char16_t> out16(static_cast<size_t>(room) + 8, 0x7777);
    OrvsafeWstrToSizedUnicode_low(wide.c_str(), safe, out16.data(), room);
    std::vector<wchar_t> outW(static_cast<size_t>(room) + 8, 0x7777);
    OrvsafeUnicodeToSizedWstr_low(units.data(), static_cast<int>(units.size()), safe, outW.data(), room);
    // Nothing is written beyond the room.
    for (size_t i = static_cast<size_t>(room); i < out16.size(); ++i)
        if (out16[i] != 0x7777 || outW[i] != 0x7777) __builtin_trap();
    wchar_t* label = uc_label_value(wide.c_str(), room % 4);
    memmgr_freemem(label);
    return 0;
}
