// Reading a length-prefixed string body in bounded pieces, shared by the binary codecs.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

namespace btkstream {

/// Reads exactly n bytes into out, growing it only as the bytes arrive (a peer's length never
/// reserves memory up front). False when the source ends first.
bool ReadExactly(std::streambuf* src, uint32_t n, std::string& out);

} // namespace btkstream
