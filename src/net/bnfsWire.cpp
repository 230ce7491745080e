// The shared records of the network file protocol.
#include "net/bnfsWire.h"

#include "vbase/net/bnfsProtocol.h"
#include "vbase/toolkit/btkTime.h"

#include <algorithm>

namespace bnfsWire {

namespace {

// The open record's flag characters 1, 2, 6 to 10 and the mode bits they stand for; characters 3
// and 4 are always 0 and character 5 is 'b' or 't'.
constexpr int32_t kOpenBits[] = {1, 2, 8, 16, 0x20000000, 0x40000000, static_cast<int32_t>(0x80000000u)};

constexpr uint8_t kAccessLetters[3] = {'E', 'W', 'R'};
constexpr int32_t kAccessBits[3] = {1, 2, 4};

} // namespace

uint8_t WhenceLetter(int whence) {
    static const uint8_t letters[3] = {'b', 'c', 'e'};
    return whence >= 0 && whence <= 2 ? letters[whence] : 0;
}

int WhenceOf(uint8_t letter) {
    return letter == 'b' ? 0 : letter == 'e' ? 2 : 1;
}

void WriteSplit(btkODataStream& s, int32_t v) {
    Split p = SplitOf(v);
    s << p.hi << p.lo;
}

void ReadSplit(btkIDataStream& s, int64_t& v) {
    int32_t hi = 0, lo = 0;
    s >> hi >> lo;
    if (s) v = JoinSplit(hi, lo);
}

void WriteOpenRecord(btkODataStream& s, const char* path, bool binary, int32_t mode) {
    s << (path ? path : "");
    s << FlagChar(mode & kOpenBits[0]) << FlagChar(mode & kOpenBits[1]) << uint8_t(0) << uint8_t(0);
    s << uint8_t(binary ? 'b' : 't');
    for (size_t i = 2; i < std::size(kOpenBits); ++i)
        s << FlagChar(mode & kOpenBits[i]);
}

void ReadOpenRecord(btkIDataStream& s, btkString& path, int32_t& mode) {
    uint8_t c[10] = {};
    s >> path;
    for (uint8_t& x : c)
        s >> x;
    // Characters 1, 2, then 6 to 10, in the order of kOpenBits.
    const int at[] = {0, 1, 5, 6, 7, 8, 9};
    mode = 0;
    for (size_t i = 0; i < std::size(kOpenBits); ++i)
        if (c[at[i]]) mode |= kOpenBits[i];
    if (c[4] == 'b') mode |= kOpenBinary;
}

void WriteAccess(btkODataStream& s, int32_t mode) {
    for (int i = 0; i < 3; ++i)
        s << uint8_t((mode & kAccessBits[i]) ? kAccessLetters[i] : '.');
}

void ReadAccess(btkIDataStream& s, int32_t& mode) {
    uint8_t c[3] = {};
    s >> c[0] >> c[1] >> c[2];
    mode = 0;
    for (int i = 0; i < 3; ++i)
        if (c[i] == kAccessLetters[i]) mode |= kAccessBits[i];
}

void WriteTime(btkODataStream& s, const btkTime& t) {
    s << int32_t(t.GetYear(false)) << int32_t(t.GetMonth(false)) << int32_t(t.GetDay(false))
      << int32_t(t.GetHour(false)) << int32_t(t.GetMinute(false)) << int32_t(t.GetSecond(false));
}

void ReadTime(btkIDataStream& s, btkTime& t) {
    int32_t f[6] = {};
    for (int32_t& x : f)
        s >> x;
    // The sender wrote local calendar fields: whether summer time applied is the time zone's
    // answer for that date, not a fixed assumption.
    if (s) t.Set(f[0], f[1], f[2], f[3], f[4], f[5], -1);
}

bool Drain(btkIDataStream& s, int64_t n) {
    char buffer[kBnfsTransferBytes];
    while (n > 0 && s) {
        uint32_t chunk = uint32_t(std::min<int64_t>(n, kBnfsTransferBytes));
        // A short read means the input ended, whatever the state bits say.
        if (s.ReadBytes(buffer, chunk) < chunk) return false;
        n -= chunk;
    }
    return bool(s);
}

} // namespace bnfsWire
