// The code-page conversions on arbitrary bytes and arbitrary wide values, for each code page of the
// table: a count and a conversion into exactly the counted room agree, and Windows-1252 round-trips
// every byte.
#include "platform/codepage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPages[] = {932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 28598, 65001};

// Counting, then converting into exactly that room and into ample room, give the same result.
template <class From, class To, class Convert>
void Agree(Convert convert, const From* src, size_t n, unsigned flags) {
    vbp::CpResult need = convert(src, n, static_cast<To*>(nullptr), 0, flags);
    std::vector<To> exact(need.count + 1), ample(n * vbp::kCodePageMaxBytes + 8);
    vbp::CpResult a = convert(src, n, exact.data(), need.count, flags);
    vbp::CpResult b = convert(src, n, ample.data(), ample.size(), flags);
    if (b.error == vbp::kCpInsufficientBuffer) __builtin_trap(); // the ample room always suffices
    if (need.error != b.error || need.count != b.count) __builtin_trap();
    if (need.error == vbp::kCpOk) {
        if (a.error != vbp::kCpOk || a.count != need.count) __builtin_trap();
        if (a.count && std::memcmp(exact.data(), ample.data(), a.count * sizeof(To)) != 0) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int cp = kPages[in.ConsumeIntegralInRange<size_t>(0, std::size(kPages) - 1)];
    const unsigned flags = in.ConsumeBool() ? vbp::kCpStrict : 0;
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    auto toWide = [cp](const char* s, size_t n, wchar_t* d, size_t cap, unsigned f) {
        return vbp::MultiByteToWide(cp, s, n, d, cap, f);
    };
    auto toBytes = [cp](const wchar_t* s, size_t n, char* d, size_t cap, unsigned f) {
        return vbp::WideToMultiByte(cp, s, n, d, cap, f);
    };
    Agree<char, wchar_t>(toWide, bytes.data(), bytes.size(), flags);

    // The same bytes as wide values (any 32-bit value), and the wide text they decode to.
    std::vector<wchar_t> wide(bytes.size() / sizeof(wchar_t));
    if (!wide.empty()) std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    Agree<wchar_t, char>(toBytes, wide.data(), wide.size(), flags);
    std::vector<wchar_t> decoded(bytes.size() + 1);
    vbp::CpResult d = vbp::MultiByteToWide(cp, bytes.data(), bytes.size(), decoded.data(), decoded.size());
    Agree<wchar_t, char>(toBytes, decoded.data(), d.count, flags);

    // Windows-1252 gives every byte back.
    if (cp == 1252) {
        std::string back(d.count, '\0');
        vbp::CpResult r = vbp::WideToMultiByte(cp, decoded.data(), d.count, back.data(), back.size(), 0);
        if (r.error != vbp::kCpOk || back != bytes) __builtin_trap();
    }
    // The character functions stay within their limits.
    for (size_t i = 0; i < bytes.size() && i < 64; ++i) {
        size_t n = vbp::CodePageCharLength(cp, bytes.data() + i, bytes.size() - i);
        if (n < 1 || n > 4 || n > bytes.size() - i) __builtin_trap();
        wchar_t w;
        vbp::BytesToWideChar(cp, bytes.data() + i, n, &w);
    }
    return 0;
}
