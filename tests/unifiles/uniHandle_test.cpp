// The buffered handle against the test location: reads across the window, seeks inside and outside
// it, push-back, line reads, writes that keep the window true, failures, modes and the buffer size.
#include "support/support.h"
#include "testlocation.h"
#include "unifiles/uniHandle_internal.h"
#include "vbase/unifiles/uniHandle.h"

#include <gtest/gtest.h>

using namespace unitest;

namespace {

// A file "tst:/f" with the content, opened through uni_handle_open with a buffer size setting.
struct Rig : RegisteredStore {
    Rig(const char* bufSize, const std::string& content, int mode = 1)
        : bufGuard("UNI_BUF_SIZE", bufSize), statGuard("UNI_STATISTICS", nullptr) {
        uniHandle_ResetSettings();
        s.files["/f"] = content;
        h = uni_handle_open("tst:/f", mode);
    }
    ~Rig() {
        if (h) {
            h->Close();
            delete h;
        }
        uniHandle_ResetSettings();
    }
    std::string Read(int size) {
        std::string out(static_cast<size_t>(size), '\0');
        int count = -1;
        if (!h->Read(out.data(), size, count)) return "<fail>";
        out.resize(static_cast<size_t>(count));
        return out;
    }
    int FileOps() const { return s.reads + s.setPos + s.getPos + s.writes; }

    vbtest::EnvGuard bufGuard, statGuard;
    uniHandle* h = nullptr;
};

} // namespace

TEST(UniHandle, ReadsAcrossTheWindow) {
    Rig r("4", "0123456789");
    ASSERT_NE(r.h, nullptr);
    EXPECT_TRUE(r.h->IsBuffered());
    EXPECT_EQ(r.Read(3), "012");
    EXPECT_EQ(r.s.reads, 1); // one refill of the whole buffer
    EXPECT_EQ(r.Read(3), "345");
    EXPECT_EQ(r.s.reads, 2);
    EXPECT_EQ(r.Read(1), "6");
    EXPECT_EQ(r.Read(1), "7");
    EXPECT_EQ(r.s.reads, 2);     // served by the window
    EXPECT_EQ(r.Read(10), "89"); // a short refill ends the read
    EXPECT_EQ(r.Read(10), "");   // at the end: true with count 0
    EXPECT_EQ(r.h->GetBytesRead(), 10);
    long pos = 0;
    EXPECT_TRUE(r.h->Tell(pos));
    EXPECT_EQ(pos, 10);
}

TEST(UniHandle, SeeksInsideTheWindowTouchNoFile) {
    Rig r("4", "0123456789");
    EXPECT_EQ(r.Read(1), "0");
    int ops = r.FileOps();
    EXPECT_TRUE(r.h->Seek(3));
    EXPECT_TRUE(r.h->Seek(1));
    EXPECT_TRUE(r.h->Seek(1));
    long pos = 0;
    EXPECT_TRUE(r.h->Tell(pos));
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(r.FileOps(), ops);
    EXPECT_EQ(r.Read(3), "123");
    EXPECT_EQ(r.FileOps(), ops);

    EXPECT_TRUE(r.h->Seek(8)); // outside: the file moves
    EXPECT_EQ(r.s.setPos, 1);
    EXPECT_TRUE(r.h->Seek(2)); // back inside from outside: the file goes to the window's end
    EXPECT_EQ(r.s.setPos, 2);
    EXPECT_EQ(r.Read(4), "2345"); // the refill starts at the window's end
    EXPECT_TRUE(r.h->Seek(-1));
    EXPECT_TRUE(r.h->Tell(pos));
    EXPECT_EQ(pos, 10);
    EXPECT_FALSE(r.h->Seek(-2));
}

TEST(UniHandle, PushBack) {
    Rig r("4", "abcdef");
    EXPECT_FALSE(r.h->Ungetc('x')); // at 0
    EXPECT_EQ(r.Read(2), "ab");
    EXPECT_TRUE(r.h->Ungetc('X'));
    EXPECT_EQ(r.Read(3), "Xcd");
    EXPECT_EQ(r.s.files["/f"], "abcdef"); // the file is not written
    EXPECT_EQ(r.Read(2), "ef");           // window [4, 6)
    EXPECT_TRUE(r.h->Seek(1));            // outside the window now
    EXPECT_FALSE(r.h->Ungetc('Y'));       // the byte before is not in the window
    long pos = 0;
    EXPECT_TRUE(r.h->Tell(pos));
    EXPECT_EQ(pos, 1); // a refused push-back leaves the position alone

    Rig unbuffered("0", "abc");
    EXPECT_FALSE(unbuffered.h->IsBuffered());
    EXPECT_EQ(unbuffered.Read(2), "ab");
    EXPECT_FALSE(unbuffered.h->Ungetc('a'));
}

TEST(UniHandle, LineReads) {
    struct Row {
        const char* bufSize;
        const char* content;
        int size;
        std::string expected;
    } rows[] = {
        {"4", "abcdefg\n", 5, "abcde"}, {"0", "abcdefg\n", 5, "abcde"}, {"4", "ab\ncd", 10, "ab\n"},
        {"0", "ab\ncd", 10, "ab\n"},    {"2", "abc\nd", 10, "abc\n"},   {"4", "abc", 10, "abc"},
        {"0", "abc", 10, "abc"},
    };
    for (const Row& row : rows) {
        Rig r(row.bufSize, row.content);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        int count = -1;
        EXPECT_TRUE(r.h->Gets(buf, row.size, '\n', count)) << row.content << row.bufSize;
        EXPECT_EQ(std::string(buf, static_cast<size_t>(count)), row.expected) << row.content << row.bufSize;
        EXPECT_EQ(buf[count], '#'); // nothing stored past the count, no terminator
        EXPECT_EQ(r.Read(1), std::string(row.content).substr(row.expected.size(), 1)) << row.content;
    }
    Rig r("0", "abc");
    char c;
    int count = 0;
    EXPECT_FALSE(r.h->Gets(&c, 0, '\n', count)); // an unbuffered request of nothing fails
}

TEST(UniHandle, WritesKeepTheWindowTrue) {
    {
        Rig r("4", "0123456789", 3);
        EXPECT_EQ(r.Read(2), "01");
        EXPECT_TRUE(r.h->Write("AB", 2)); // inside the window, ending at its end
        EXPECT_TRUE(r.h->Seek(0));
        EXPECT_EQ(r.Read(6), "01AB45");
        EXPECT_EQ(r.s.files["/f"], "01AB456789");
    }
    {
        Rig r("4", "0123456789", 3);
        EXPECT_EQ(r.Read(1), "0");
        EXPECT_TRUE(r.h->Write("X", 1)); // ends inside the window
        EXPECT_EQ(r.Read(4), "2345");    // the next refill still starts at the window's end
    }
    {
        Rig r("4", "0123456789", 3);
        EXPECT_EQ(r.Read(1), "0");
        r.s.failWrite = true;
        EXPECT_FALSE(r.h->Write("Z", 1));
        r.s.failWrite = false;
        EXPECT_EQ(r.Read(3), "123"); // a failed write leaves nothing in the window
    }
    {
        Rig r("4", "0123456789", 3);
        EXPECT_EQ(r.Read(3), "012");
        EXPECT_TRUE(r.h->Write("WXYZ", 4)); // runs past the window's end
        EXPECT_EQ(r.Read(3), "789");
        EXPECT_TRUE(r.h->Seek(0));
        EXPECT_EQ(r.Read(10), "012WXYZ789");
    }
}

TEST(UniHandle, FailuresLoseNothing) {
    int count = 77;
    {
        Rig r("4", "0123456789");
        EXPECT_EQ(r.Read(2), "01");
        r.s.failReadAfter = 1; // the next refill fails
        char buf[8];
        EXPECT_FALSE(r.h->Read(buf, 5, count));
        EXPECT_EQ(count, 77);
        long pos = 0;
        EXPECT_TRUE(r.h->Tell(pos));
        EXPECT_EQ(pos, 2);
        r.s.failReadAfter = -1;
        EXPECT_EQ(r.Read(5), "23456"); // the same bytes come again
        EXPECT_FALSE(r.h->Read(buf, -1, count));
        EXPECT_FALSE(r.h->Write(buf, -1));
    }
    Rig u("0", "0123");
    u.s.failReadAfter = 1;
    char line[8];
    EXPECT_FALSE(u.h->Gets(line, 4, '\n', count));
    u.s.failReadAfter = -1;
    EXPECT_EQ(u.Read(4), "0123"); // the byte taken before the failure is given back
}

TEST(UniHandle, SetBufferAndClose) {
    Rig r("4", "0123456789");
    EXPECT_EQ(r.Read(1), "0");
    char own[3];
    EXPECT_TRUE(r.h->SetBuffer(own, 3));
    EXPECT_EQ(r.h->GetBufferSize(), 3);
    EXPECT_EQ(r.Read(4), "1234"); // the file was put back at the position
    EXPECT_TRUE(r.h->SetBuffer(nullptr, 0));
    EXPECT_FALSE(r.h->IsBuffered());
    EXPECT_EQ(r.Read(2), "56");
    EXPECT_TRUE(r.h->Close());
    EXPECT_EQ(r.h->GetFile(), nullptr);
    EXPECT_FALSE(r.h->IsBuffered());
}

TEST(UniHandle, BufferSizeSettingAndModes) {
    struct Row {
        const char* value;
        int mode;
        bool buffered;
        int size;
    } rows[] = {
        {nullptr, 1, true, 133120}, {"4096", 1, true, 4096}, {"0", 1, false, 0},
        {"-5", 1, false, -5},       {"abc", 1, false, 0},    {"99999999999", 1, false, 0},
        {"16x", 1, true, 16},       {nullptr, 2, false, 0},  {nullptr, 3, true, 133120},
        {nullptr, 9, true, 133120},
    };
    for (const Row& row : rows) {
        Rig r(row.value, "data", row.mode);
        ASSERT_NE(r.h, nullptr);
        EXPECT_EQ(r.h->IsBuffered(), row.buffered) << (row.value ? row.value : "(unset)") << row.mode;
        EXPECT_EQ(uniHandle::ProcessBufferSize(), row.buffered || row.mode == 1 ? row.size : 133120)
            << (row.value ? row.value : "(unset)");
        EXPECT_EQ(r.h->GetCallerFlag(), 1);
    }
    Rig missing("4", "x");
    EXPECT_EQ(uni_handle_open("tst:/none", 1), nullptr);

    const int modes[][2] = {{0, 1},   {1, 2}, {2, 3}, {8, 9},  {9, 10},
                            {10, 11}, {3, 1}, {4, 1}, {12, 9}, {-1, 9}};
    for (const auto& m : modes)
        EXPECT_EQ(uniHandle::FileMode(m[0]), m[1]) << m[0];
}
