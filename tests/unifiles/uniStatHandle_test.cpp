// The statistics handle: the block map, the report text in short and full form, the totals, and
// the password kept out of printed paths.
#include "support/support.h"
#include "testlocation.h"
#include "unifiles/uniHandle_internal.h"
#include "vbase/unifiles/uniStatHandle.h"

#include <gtest/gtest.h>

#include <regex>

using namespace unitest;

namespace {

std::string Blocks(const uniStatBlock* b) {
    std::string out;
    for (; b; b = b->next)
        out +=
            std::to_string(b->start) + "+" + std::to_string(b->length) + "x" + std::to_string(b->count) + " ";
    return out;
}

// Times vary from run to run: every printed time becomes T.
std::string MaskTimes(const std::string& text) {
    std::string out = std::regex_replace(text, std::regex("time = [^\n]*"), "time = T");
    return std::regex_replace(out, std::regex("IO time: [^ ]+ \\(total [^)]+\\)"), "IO time: T (total T)");
}

// Statistics handles on "tst:" without a buffer, so every read is one transfer.
struct StatRig : RegisteredStore {
    explicit StatRig(const char* setting) : stat("UNI_STATISTICS", setting), buf("UNI_BUF_SIZE", "0") {
        uniHandle_ResetSettings();
        s.files["/f"] = std::string(200, 'x');
    }
    ~StatRig() { uniHandle_ResetSettings(); }
    // Opens, runs the transfers {offset, size, isRead}, closes; returns what was printed.
    std::string Run(const char* path, std::initializer_list<std::array<int, 3>> ops, int mode = 3) {
        testing::internal::CaptureStdout();
        uniHandle* h = uni_handle_open(path, mode);
        EXPECT_NE(h, nullptr);
        if (!h) return testing::internal::GetCapturedStdout();
        char data[256] = {};
        for (const auto& op : ops) {
            EXPECT_TRUE(h->Seek(op[0]));
            int count = 0;
            if (op[2])
                EXPECT_TRUE(h->Read(data, op[1], count));
            else
                EXPECT_TRUE(h->Write(data, op[1]));
        }
        h->Close();
        delete h;
        return MaskTimes(testing::internal::GetCapturedStdout());
    }
    vbtest::EnvGuard stat, buf;
};

} // namespace

TEST(UniStatBlocks, RangesSplitAndCount) {
    struct Row {
        std::vector<std::pair<int, int>> ranges;
        const char* expected;
    } rows[] = {
        {{{0, 100}, {0, 100}}, "0+100x2 "},
        {{{0, 100}, {25, 50}}, "0+25x1 25+50x2 75+25x1 "},
        {{{10, 10}, {5, 10}}, "5+5x1 10+5x2 15+5x1 "}, // begins before a block: stays in order
        {{{10, 10}, {0, 10}}, "0+10x1 10+10x1 "},      // touching is not overlapping
        {{{10, 10}, {30, 5}, {0, 40}}, "0+10x1 10+10x2 20+10x1 30+5x2 35+5x1 "},
        {{{0, 10}, {0, 0}}, "0+10x1 "},
    };
    for (const Row& r : rows) {
        uniStatBlock* head = nullptr;
        for (const auto& range : r.ranges)
            uniStatHandle::AddRange(head, range.first, range.second);
        EXPECT_EQ(Blocks(head), r.expected);
        uniStatHandle::FreeBlocks(head);
    }
}

TEST(UniStatHandle, FullReport) {
    StatRig rig("FULL");
    std::string out = rig.Run("tst:/f", {{0, 100, 1}, {0, 100, 1}, {150, 10, 0}});
    EXPECT_EQ(out, "\n"
                   "File \"tst:/f\" opened\n"
                   "read (ofs=0,size=100). time = T\n"
                   "read (ofs=0,size=100). time = T\n"
                   "write (ofs=150,size=10). time = T\n"
                   "Access statistics for file \"tst:/f\"\n"
                   "IO time: T (total T)\n"
                   "Ofa Reads = 200 (total 200)\n"
                   "Read: 200 bytes (2ops), highest offset=100\n"
                   "Blocks:\n"
                   "0-99 (100 bytes) 2 times\n"
                   "Write: 10 bytes (1ops), highest offset=160\n"
                   "Blocks:\n"
                   "150-159 (10 bytes) 1 times\n"
                   "File \"tst:/f\" closed\n");
    // The totals add up over closed handles; writes never count as reads.
    out = rig.Run("tst:/f", {{0, 50, 1}, {10, 5, 0}});
    EXPECT_NE(out.find("Ofa Reads = 50 (total 250)\n"), std::string::npos) << out;
}

TEST(UniStatHandle, ShortReport) {
    for (const char* setting : {"1", "full", ""}) { // only the exact word FULL gives the full report
        StatRig rig(setting);
        EXPECT_EQ(rig.Run("tst:/f", {}), "Access statistics for file \"tst:/f\"\n"
                                         "IO time: T (total T)\n"
                                         "Ofa Reads = 0 (total 0)\n")
            << setting;
        EXPECT_EQ(rig.Run("tst:/f", {{0, 100, 1}, {25, 50, 1}}), "Access statistics for file \"tst:/f\"\n"
                                                                 "IO time: T (total T)\n"
                                                                 "Ofa Reads = 150 (total 150)\n")
            << setting;
    }
}

TEST(UniStatHandle, PlainHandlesWithoutTheSetting) {
    StatRig rig(nullptr);
    EXPECT_EQ(rig.Run("tst:/f", {{0, 10, 1}}), "");
}

TEST(UniStatHandle, PasswordsAreNotPrinted) {
    struct Row {
        const char* path;
        const char* printed;
    } rows[] = {
        {"bnfs://joe:secret@srv:99/a", "bnfs://joe:***@srv:99/a"},
        {"bnfs://joe@srv/a", "bnfs://joe@srv/a"},
        {"bnfs://srv/a@b:c", "bnfs://srv/a@b:c"},
        {"tst:/f", "tst:/f"},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(uni_printable_path(r.path).Text(), r.printed) << r.path;
}
