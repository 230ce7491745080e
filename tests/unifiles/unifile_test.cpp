// The open-file base: Peek and SetOff built on a driver's Read, GetPos and SetPos, Close, and the
// in-process buffer file.
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/unibuf.h"
#include "vbase/unifiles/unifile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// A file over a text in memory, with switches that make its position calls fail.
class MemFile : public unifile {
public:
    explicit MemFile(std::string data) : data_(std::move(data)) { SetOpened("mem:test", 1); }
    bool Read(void* buffer, unsigned size, unsigned& count) override {
        size_t left = data_.size() - static_cast<size_t>(pos_);
        count = static_cast<unsigned>(size < left ? size : left);
        std::memcpy(buffer, data_.data() + pos_, count);
        pos_ += count;
        return true;
    }
    bool Write(const void*, unsigned) override { return false; }
    bool GetPos(long& position) override {
        position = pos_;
        return !failGetPos;
    }
    bool SetPos(long position) override {
        ++setPosCalls;
        if (failSetPos || position < -1 || position > static_cast<long>(data_.size())) return false;
        pos_ = position == -1 ? static_cast<long>(data_.size()) : position;
        return true;
    }
    // Leaves the open flag alone, as a careless driver might.
    void DoClose() override { ++closes; }

    long pos_ = 0;
    bool failGetPos = false;
    bool failSetPos = false;
    int setPosCalls = 0;
    int closes = 0;

private:
    std::string data_;
};

} // namespace

TEST(Unifile, PeekReadsWithoutMoving) {
    MemFile f("abcdef");
    f.pos_ = 2;
    char buf[8] = {};
    unsigned count = 0;
    EXPECT_TRUE(f.Peek(buf, 3, count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::string(buf, count), "cde");
    EXPECT_EQ(f.pos_, 2);

    f.pos_ = 6; // at the end: the read's own answer, nothing read, still at the end
    EXPECT_TRUE(f.Peek(buf, 3, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(f.pos_, 6);

    f.pos_ = 1;
    f.failGetPos = true; // no position to come back to: nothing is read
    count = 99;
    EXPECT_FALSE(f.Peek(buf, 3, count));
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(f.pos_, 1);

    f.failGetPos = false;
    f.failSetPos = true; // the read happened but the move back failed
    EXPECT_FALSE(f.Peek(buf, 3, count));
}

TEST(Unifile, SetOffFromEachWhence) {
    struct Row {
        int whence;
        long offset;
        long start;
        bool ok;
        long end;
    } rows[] = {
        {0, 3, 5, true, 3},   {0, -1, 2, true, 10}, // an absolute -1 is the end, as SetPos has it
        {1, 2, 3, true, 5},   {1, -3, 3, true, 0},  {1, -4, 3, false, 3}, // never before the start
        {2, -1, 0, true, 9},  {2, 0, 0, true, 10},  {2, -10, 4, true, 0},
        {2, 1, 4, false, 10}, {5, 0, 4, false, 4},  {-1, 0, 4, false, 4},
    };
    for (const Row& r : rows) {
        MemFile f("0123456789");
        f.pos_ = r.start;
        EXPECT_EQ(f.SetOff(r.whence, r.offset), r.ok) << r.whence << " " << r.offset;
        EXPECT_EQ(f.pos_, r.end) << r.whence << " " << r.offset;
    }

    MemFile f("0123456789");
    f.pos_ = 4;
    f.failGetPos = true;
    EXPECT_FALSE(f.SetOff(1, 1));
    EXPECT_EQ(f.setPosCalls, 0);
    f.failGetPos = false;
    EXPECT_FALSE(f.SetOff(1, LONG_MAX)); // the sum would overflow
    EXPECT_EQ(f.pos_, 4);
}

TEST(Unifile, CloseRunsDoCloseOnce) {
    MemFile f("x");
    EXPECT_TRUE(f.IsOpened());
    EXPECT_STREQ(f.GetFileName(), "mem:test");
    EXPECT_EQ(f.GetMode(), 1);
    f.Close();
    f.Close();
    EXPECT_EQ(f.closes, 1);
    EXPECT_FALSE(f.IsOpened());
    EXPECT_EQ(f.GetName(), ""); // the object's name is not the file's path
}

namespace {

int g_bufCloses = 0;

class TestBuf : public unibuf {
public:
    bool Read(void*, unsigned, unsigned& count) override {
        count = 0;
        return true;
    }
    bool Write(const void*, unsigned) override { return true; }
    bool GetPos(long& position) override {
        position = 0;
        return true;
    }
    bool SetPos(long) override { return true; }
    void DoClose() override {
        ++g_bufCloses;
        unibuf::DoClose();
    }
};

} // namespace

TEST(Unibuf, OpenFromConstructionAsFakename) {
    TestBuf b;
    EXPECT_TRUE(b.IsOpened());
    EXPECT_STREQ(b.GetFileName(), "fakename");
    EXPECT_EQ(b.GetMode(), 3);
    g_bufCloses = 0;
    b.Close();
    EXPECT_FALSE(b.IsOpened());
    b.Close();
    EXPECT_EQ(g_bufCloses, 1);
    EXPECT_EQ(uni_flush(1), 0);
}
