// The shared records of the network file protocol, as both ends write and read them over a data
// stream with the network codec: split offsets, whence letters, flag characters, the open record,
// access letters and time records. Private to the library and its tests.
#pragma once

#include "vbase/toolkit/btkDataStream.h"
#include "vbase/toolkit/btkString.h"

#include <cstdint>

class btkTime;

namespace bnfsWire {

/// Offsets travel as hi = v / 2^30 and lo = v % 2^30 (both truncated toward zero).
constexpr int32_t kSplitUnit = 1 << 30;

/// Mode bits the open record carries, in the order of its flag characters 1, 2, 6 to 10.
constexpr int32_t kOpenBinary = 32; ///< added by the receiver for a binary open
constexpr int32_t kOpenNotCarried = 0x10000000;

/// Directory flag bits that travel as flag characters.
constexpr int32_t kDirFlagLow = 0x10000000;
constexpr int32_t kDirFlagHigh = static_cast<int32_t>(0x80000000u);

struct Split {
    int32_t hi;
    int32_t lo;
};

inline Split SplitOf(int32_t v) {
    return {v / kSplitUnit, v % kSplitUnit};
}
/// The value of a received split offset, in 64 bits so that a pair outside the 32-bit range is seen.
inline int64_t JoinSplit(int32_t hi, int32_t lo) {
    return int64_t(hi) * kSplitUnit + lo;
}
inline bool FitsInt32(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

/// 'b', 'c', 'e' for the file layer's whence 0, 1, 2; 0 for anything else.
uint8_t WhenceLetter(int whence);
/// 0 for 'b', 2 for 'e', 1 for every other letter.
int WhenceOf(uint8_t letter);

/// 't' for a set flag, 0 for a clear one.
inline uint8_t FlagChar(bool set) {
    return set ? uint8_t('t') : uint8_t(0);
}

void WriteSplit(btkODataStream& s, int32_t v);
/// Reads a split offset; the value is left alone when the stream fails.
void ReadSplit(btkIDataStream& s, int64_t& v);

/// The open record: the path and ten flag characters taken from the mode (bit 28 is not carried).
void WriteOpenRecord(btkODataStream& s, const char* path, bool binary, int32_t mode);
/// Reads an open record into the path and the rebuilt mode (the binary open adds 32).
void ReadOpenRecord(btkIDataStream& s, btkString& path, int32_t& mode);

/// Three letters 'E'/'.', 'W'/'.', 'R'/'.' for the access bits 1, 2, 4.
void WriteAccess(btkODataStream& s, int32_t mode);
void ReadAccess(btkIDataStream& s, int32_t& mode);

/// Six integers: year, month 1-12, day, hour, minute, second of the time in local time.
void WriteTime(btkODataStream& s, const btkTime& t);
/// Reads a time record; the time is set only when all six integers were read, with daylight
/// saving decided by the time zone for that date.
void ReadTime(btkIDataStream& s, btkTime& t);

/// Bytes the peer must send before the stream is useful again, read and dropped in pieces; false
/// when the stream failed.
bool Drain(btkIDataStream& s, int64_t n);

} // namespace bnfsWire
