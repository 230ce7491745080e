// The protocol's shared records byte for byte: split offsets, the open record, access letters,
// whence letters and time records (summer time decided by the zone for the date).
#include "net/bnfsWire.h"

#include "vbase/toolkit/btkTime.h"

#include "net/zone_guard.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>

namespace {

// A data stream with the network codec over a string buffer.
class MemoryStream : public btkDataStream {
public:
    explicit MemoryStream(const std::string& bytes = "") : buffer_(bytes) {
        Attach(&buffer_, btkDataCodec::Network());
    }
    ~MemoryStream() override { Close(); }
    std::string Bytes() const { return buffer_.str(); }

protected:
    bool DoClose() override { return true; }

private:
    std::stringbuf buffer_;
};

std::string Int(int32_t v) {
    const uint32_t u = uint32_t(v);
    return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}

TEST(BnfsWire, SplitOffsetsTravelAsTwoPartsAndRebuildExactly) {
    const struct {
        int32_t value, hi, lo;
    } cases[] = {
        {0, 0, 0},
        {(1 << 30) + 1, 1, 1},
        {-1, 0, -1},
        {-((1 << 30) + 1), -1, -1},
        {INT32_MAX, 1, (1 << 30) - 1},
        {INT32_MIN, -2, 0},
        {5000, 0, 5000},
    };
    for (const auto& c : cases) {
        MemoryStream out;
        bnfsWire::WriteSplit(out, c.value);
        EXPECT_EQ(out.Bytes(), Int(c.hi) + Int(c.lo)) << c.value;
        MemoryStream in(out.Bytes());
        int64_t back = 0;
        bnfsWire::ReadSplit(in, back);
        EXPECT_EQ(back, c.value);
    }
    // A pair a sender of 32-bit values never makes is seen as such, not wrapped.
    MemoryStream far(Int(5) + Int(0));
    int64_t v = 0;
    bnfsWire::ReadSplit(far, v);
    EXPECT_EQ(v, int64_t(5) << 30);
    EXPECT_FALSE(bnfsWire::FitsInt32(v));
}

TEST(BnfsWire, OpenRecordCarriesTheModeBitsButBit28) {
    MemoryStream out;
    bnfsWire::WriteOpenRecord(out, "/a", true, 1 | 0x10000000);
    EXPECT_EQ(out.Bytes(), Int(2) + "/a" + std::string("t\0\0\0b\0\0\0\0\0", 10));
    MemoryStream in(out.Bytes());
    btkString path;
    int32_t mode = 0;
    bnfsWire::ReadOpenRecord(in, path, mode);
    EXPECT_EQ(path, "/a");
    EXPECT_EQ(mode, 33); // bit 28 stays behind, 32 stands for the binary open

    const int32_t all = 1 | 2 | 8 | 16 | 0x20000000 | 0x40000000 | int32_t(0x80000000u);
    MemoryStream out2;
    bnfsWire::WriteOpenRecord(out2, "", false, all);
    EXPECT_EQ(out2.Bytes(), Int(0) + std::string("tt\0\0tttttt", 10));
    MemoryStream in2(out2.Bytes());
    bnfsWire::ReadOpenRecord(in2, path, mode);
    EXPECT_EQ(mode, all); // 't' in place 5 is no binary open
}

TEST(BnfsWire, AccessAndWhenceLetters) {
    for (int mode = 0; mode < 8; ++mode) {
        MemoryStream out;
        bnfsWire::WriteAccess(out, mode);
        std::string want = {mode & 1 ? 'E' : '.', mode & 2 ? 'W' : '.', mode & 4 ? 'R' : '.'};
        EXPECT_EQ(out.Bytes(), want);
        MemoryStream in(out.Bytes());
        int32_t back = -1;
        bnfsWire::ReadAccess(in, back);
        EXPECT_EQ(back, mode);
    }
    MemoryStream wrongPlaces("WRE");
    int32_t mode = -1;
    bnfsWire::ReadAccess(wrongPlaces, mode);
    EXPECT_EQ(mode, 0);

    EXPECT_EQ(bnfsWire::WhenceLetter(0), 'b');
    EXPECT_EQ(bnfsWire::WhenceLetter(1), 'c');
    EXPECT_EQ(bnfsWire::WhenceLetter(2), 'e');
    EXPECT_EQ(bnfsWire::WhenceLetter(5), 0);
    EXPECT_EQ(bnfsWire::WhenceOf('b'), 0);
    EXPECT_EQ(bnfsWire::WhenceOf('e'), 2);
    EXPECT_EQ(bnfsWire::WhenceOf('c'), 1);
    EXPECT_EQ(bnfsWire::WhenceOf('?'), 1);
}

// Local calendar fields in both directions; a summer date comes back as the same instant.
TEST(BnfsWire, TimeRecordsKeepTheInstantInSummerAndWinter) {
    nettest::ZoneGuard zone("Europe/Berlin");
    for (int month : {1, 7}) {
        btkTime t;
        ASSERT_TRUE(t.Set(2021, month, 15, 10, 20, 30, -2));
        MemoryStream out;
        bnfsWire::WriteTime(out, t);
        const int32_t hour = month == 7 ? 12 : 11; // Berlin: UTC+2 in summer, UTC+1 in winter
        EXPECT_EQ(out.Bytes(), Int(2021) + Int(month) + Int(15) + Int(hour) + Int(20) + Int(30)) << month;
        MemoryStream in(out.Bytes());
        btkTime back(0);
        bnfsWire::ReadTime(in, back);
        EXPECT_EQ(back.GetTime(), t.GetTime()) << month;
    }
    // A record cut short leaves the time alone.
    MemoryStream cut(Int(2021) + Int(7));
    btkTime kept(77);
    bnfsWire::ReadTime(cut, kept);
    EXPECT_EQ(kept.GetTime(), 77);
}

TEST(BnfsWire, DrainReadsExactlyAndNoticesAShortInput) {
    MemoryStream s(std::string(10000, 'x') + "Y");
    EXPECT_TRUE(bnfsWire::Drain(s, 10000));
    uint8_t next = 0;
    s >> next;
    EXPECT_EQ(next, 'Y');
    MemoryStream shortInput(std::string(5, 'x'));
    EXPECT_FALSE(bnfsWire::Drain(shortInput, 6));
}

} // namespace
