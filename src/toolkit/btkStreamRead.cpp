// Bounded reading of string bodies.
#include "btkStreamRead.h"

#include <algorithm>

namespace btkstream {

// Fills out in pieces of up to 65536 bytes, so a length of 100000 takes 65536 and then 34464. A
// short read trims out to the bytes that did arrive.
bool ReadExactly(std::streambuf* src, uint32_t n, std::string& out) {
    constexpr uint32_t kPiece = 64 * 1024;
    out.clear();
    while (out.size() < n) {
        size_t have = out.size();
        size_t piece = std::min<size_t>(kPiece, n - have);
        out.resize(have + piece);
        std::streamsize got = src->sgetn(out.data() + have, std::streamsize(piece));
        if (got < std::streamsize(piece)) {
            out.resize(have + size_t(got > 0 ? got : 0));
            return false;
        }
    }
    return true;
}

} // namespace btkstream
