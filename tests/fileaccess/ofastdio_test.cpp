// The standard-stream location type: which stream takes which mode, closing that leaves the
// process's stream open, the access answers and the one-name listing.
#include "ofa_records.h"

#include "fileaccess/ofaloc_call.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using ofatest::Rec;

TEST(OfaStdioStreams, ModesOfEachStream) {
    struct Row {
        const char* name;
        const char* mode;
        int expected;
    } rows[] = {
        {"stdio://out", "w", 0}, {"stdio://out", "a", 0},  {"stdio://err", "w", 0},  {"stdio://in", "r", 0},
        {"stdio://in", "R", 0},  {"stdio://out", "r", 3},  {"stdio://err", "rb", 3}, {"stdio://in", "w", 3},
        {"stdio://in", "a", 3},  {"stdio://out", "w+", 3}, {"stdio://in", "r+", 3},
    };
    for (const Row& r : rows) {
        Rec rec(r.name);
        EXPECT_EQ(ofa_fopen(rec, 0, r.mode), r.expected) << r.name << " " << r.mode;
    }
    // Descriptor opens: nothing but reading on the input.
    Rec in("stdio://in"), out("stdio://out");
    EXPECT_EQ(ofaloc_call_FLPIII(in, OfaOpen, nullptr, 1, 0, 0), 3);
    EXPECT_EQ(ofaloc_call_FLPIII(out, OfaOpen, nullptr, 0, 0, 0), 3);
    EXPECT_EQ(ofaloc_call_FLPIII(in, OfaOpen, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(ofaloc_call_FL(in, OfaCloseFile), 0);
    EXPECT_EQ(ofaloc_call_FL(in, OfaCloseFile), 9);
}

TEST(OfaStdioStreams, ClosingLeavesTheProcessStreamOpen) {
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 2; ++i) {
        Ofa_file* f = ofa_fopen_name("stdio://out", "w");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ofa_fprintf(f, "line %d\n", i), 0);
        EXPECT_EQ(ofa_dispose(&f), 0);
    }
    std::fputs("then the C library\n", stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "line 0\nline 1\nthen the C library\n");
}

TEST(OfaStdioStreams, AccessAndVersions) {
    struct Row {
        const char* name;
        int mode, expected;
    } rows[] = {
        {"stdio://out", 2, 1}, {"stdio://err", 2, 1}, {"stdio://in", 4, 1},  {"stdio://out", 4, 0},
        {"stdio://in", 2, 0},  {"stdio://in", 0, 0},  {"stdio://out", 1, 0},
    };
    for (const Row& r : rows) {
        Rec rec(r.name);
        EXPECT_EQ(ofa_access(rec, r.mode), r.expected) << r.name << " " << r.mode;
    }
    // The listing of the streams holds the one name asked for: the stream has version 0 only.
    Rec out("stdio://out");
    int v = -1;
    EXPECT_EQ(ofa_get_version(out, 1, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(ofa_get_version(out, 2, &v), 0);
    EXPECT_EQ(v, 2);
}
