// The least file records: opening names, reading lines, writing, status codes and the standard
// streams.
#include "vbase/fileaccess/ofa.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Binary mode keeps the CR and LF bytes exactly as given, and an existing file of that name is
// replaced.
std::string writeFile(const vbtest::TempDir& dir, const std::string& name, const std::string& content) {
    std::string path = dir.file(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    return path;
}

// Every line ofa_fgets gives with the buffer size, until it reports the end.
std::vector<std::string> lines(const std::string& path, const char* mode, int size) {
    Ofa_file* f = ofa_fopen_name_low(path.c_str(), mode, 0);
    std::vector<std::string> out;
    if (!f) return {"<not opened>"};
    // The '#' filling makes a missing terminator visible: the string length measured below would
    // then differ from the reported count.
    std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
    int count = -1;
    // Any status other than 0 ends the loop, so an error would look like the end of the file,
    // apart from the count checked after it.
    while (ofa_fgets(f, size, &count, buf.data()) == 0) {
        EXPECT_EQ(std::string(buf.data()).size(), static_cast<size_t>(count));
        out.emplace_back(buf.data(), static_cast<size_t>(count));
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ofa_dispose(&f), 0);
    EXPECT_EQ(f, nullptr);
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(OfaFgets, LinesAcrossSizesAndLineEnds) {
    vbtest::TempDir dir;
    // The size includes the terminating null. In text mode CR LF becomes a single '\n': with size
    // 4, "ab\r\n" comes back whole as "ab\n", while size 3 has room for "ab" only and leaves "\n"
    // for the next call.
    struct Row {
        std::string content;
        const char* mode;
        int size;
        Lines expected;
    } rows[] = {
        {"one\ntwo", "r", 100, {"one\n", "two"}}, // no final newline
        {"a\r\nb\r\n", "r", 100, {"a\n", "b\n"}},
        {"a\r\nb\r\n", "rb", 100, {"a\r\n", "b\r\n"}},
        {"x\ry\nz\r", "r", 100, {"x\ry\n", "z\r"}}, // a lone CR stays
        {"ab\r\n", "r", 3, {"ab", "\n"}},
        {"ab\r\n", "r", 4, {"ab\n"}},
        {"xxxxxxxxxx\n", "r", 4, {"xxx", "xxx", "xxx", "x\n"}},
        {"ab\n", "r", 2, {"a", "b", "\n"}},
        {"", "r", 10, {}},
        {std::string(5000, 'q') + "\n", "r", 8192, {std::string(5000, 'q') + "\n"}},
    };
    for (const Row& r : rows) {
        // Every row rewrites the same file, which works because lines() has disposed of its record
        // before the next row starts.
        std::string path = writeFile(dir, "f.txt", r.content);
        EXPECT_EQ(lines(path, r.mode, r.size), r.expected) << r.content << " / " << r.size;
    }
}

// A buffer of one byte has room for the terminator alone. The call answers 1, the same as at the
// end of the file, so a caller can't tell the two apart by status, but no input is consumed.
TEST(OfaFgets, SizeOneReadsNothingAndLosesNothing) {
    vbtest::TempDir dir;
    Ofa_file* f = ofa_fopen_name_low(writeFile(dir, "f", "line\n").c_str(), "r", 0);
    ASSERT_NE(f, nullptr);
    char buf[16] = "junk";
    int count = -1;
    EXPECT_EQ(ofa_fgets(f, 1, &count, buf), 1);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(ofa_fgets(f, sizeof buf, &count, buf), 0);
    EXPECT_STREQ(buf, "line\n");
    EXPECT_EQ(ofa_dispose(&f), 0);
}

TEST(Ofa, StatusCodes) {
    vbtest::TempDir dir;
    // Zeroed, aligned memory stands in for a pointer that is not a record. The calls have to
    // recognise this from its content and answer 11.
    alignas(16) unsigned char junk[1024] = {};
    Ofa_file* bad = reinterpret_cast<Ofa_file*>(junk);
    char buf[8];
    int count = 0;

    EXPECT_EQ(ofa_alloc_orv_file(nullptr), 11);
    EXPECT_EQ(ofa_free_orv_file(nullptr), 11);
    Ofa_file* none = nullptr;
    EXPECT_EQ(ofa_free_orv_file(&none), 11);
    // Disposing of nothing succeeds, whereas ofa_free_orv_file answers 11 for the same two cases.
    EXPECT_EQ(ofa_dispose(nullptr), 0);
    EXPECT_EQ(ofa_dispose(&none), 0);
    EXPECT_EQ(ofa_fgets(bad, 8, &count, buf), 11);
    EXPECT_EQ(ofa_fgets(nullptr, 8, &count, buf), 11);
    EXPECT_EQ(ofa_fprintf(bad, "x"), 11);
    EXPECT_EQ(ofa_free_orv_file(&bad), 11);
    EXPECT_EQ(ofa_dispose(&bad), 11);
    // A refused dispose leaves the caller's pointer as it was; only a successful one sets it to
    // null.
    EXPECT_NE(bad, nullptr);

    Ofa_file* empty = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&empty), 0);
    // The record is valid but has no open stream, which gives 10 rather than 11.
    EXPECT_EQ(ofa_fgets(empty, 8, &count, buf), 10); // never opened
    EXPECT_EQ(ofa_fprintf(empty, "x"), 10);
    EXPECT_EQ(ofa_free_orv_file(&empty), 0);
    EXPECT_EQ(empty, nullptr);

    Ofa_file* w = ofa_fopen_name_low(dir.file("w").c_str(), "w", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ofa_fgets(w, 8, &count, buf), 10); // written, not read
    // Arguments are checked before the direction: this record cannot be read at all, yet a zero
    // size or a null buffer gives 9, not 10.
    EXPECT_EQ(ofa_fgets(w, 0, &count, buf), 9);
    EXPECT_EQ(ofa_fgets(w, 8, &count, nullptr), 9);
    // Freeing does not close. The record survives the refusal, and the next line still writes
    // through it; ofa_dispose then closes and frees in one step.
    EXPECT_EQ(ofa_free_orv_file(&w), 8); // still open
    EXPECT_EQ(ofa_fprintf(w, "n=%d\n", 4), 0);
    EXPECT_EQ(ofa_dispose(&w), 0);

    Ofa_file* r = ofa_fopen_name_low(dir.file("w").c_str(), "r", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ofa_fprintf(r, "x"), 10);
    EXPECT_EQ(ofa_fgets(r, 8, &count, buf), 0);
    EXPECT_STREQ(buf, "n=4\n");
    EXPECT_EQ(ofa_dispose(&r), 0);

    // Append mode must keep the line written earlier, so the final check expects both lines.
    Ofa_file* a = ofa_fopen_name_low(dir.file("w").c_str(), "a", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ofa_fprintf(a, "%s", "more\n"), 0);
    EXPECT_EQ(ofa_dispose(&a), 0);
    EXPECT_EQ(vbtest::ReadFile(dir.file("w")), "n=4\nmore\n");
}

TEST(Ofa, NamesThatAreNotOpened) {
    vbtest::TempDir dir;
    // Leaves room for the slash and the terminator. With a directory of 20 bytes the padding is
    // 260 - 1 - 20 - 1 = 238, and 20 + 1 + 238 = 259.
    std::string pad(OFA_MAX_NAME - 1 - dir.path().size() - 1, 'n');
    std::string longest = dir.path() + "/" + pad; // 259 bytes: opened
    std::string tooLong = longest + "n";          // 260 bytes: refused, not cut to 259
    ASSERT_EQ(longest.size(), 259u);
    Ofa_file* f = ofa_fopen_name_low(tooLong.c_str(), "w", 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(::access(longest.c_str(), F_OK), 0) << "a cut name was created";
    f = ofa_fopen_name_low(longest.c_str(), "w", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ofa_dispose(&f), 0);

    // Each pair fails for its own reason: a relative name, an unknown stream, a stream used in the
    // wrong direction, update mode on a stream, a missing directory, and an unknown mode letter.
    const char* refused[][2] = {
        {"relative/name", "w"}, {"stdio://bogus", "w"},  {"stdio://in", "w"}, {"stdio://err", "r"},
        {"stdio://out", "r+"},  {"/no/such/dir/x", "r"}, {"/tmp", "q"},
    };
    for (auto& r : refused)
        EXPECT_EQ(ofa_fopen_name_low(r[0], r[1], 0), nullptr) << r[0] << " " << r[1];
    EXPECT_EQ(ofa_fopen_name_low(nullptr, "r", 0), nullptr);
    EXPECT_EQ(ofa_fopen_name_low(longest.c_str(), nullptr, 0), nullptr);
}

TEST(Ofa, StandardErrorRecord) {
    Ofa_file* err = ofa_get_stderr();
    ASSERT_NE(err, nullptr);
    // Repeated calls return the same shared record, which is why this test never disposes of it.
    EXPECT_EQ(ofa_get_stderr(), err);
    CaptureStderr();
    EXPECT_EQ(ofa_fprintf(err, "to %s\n", "stderr"), 0);
    EXPECT_EQ(GetCapturedStderr(), "to stderr\n");

    // A record of its own on "stdio://err" lets the stream go without closing it.
    Ofa_file* own = ofa_fopen_name_low("stdio://err", "w", 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ofa_dispose(&own), 0);
    CaptureStderr();
    EXPECT_EQ(ofa_fprintf(err, "still open\n"), 0);
    EXPECT_EQ(GetCapturedStderr(), "still open\n");
}

TEST(Ofa, RuntimeOpenAndRunMode) {
    vbtest::TempDir dir;
    // orv_fopen returns an ordinary FILE pointer, not a record, so fclose closes it and
    // ofa_dispose has no part in it.
    FILE* f = orv_fopen(dir.file("std.out").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(vbtest::ReadFile(dir.file("std.out")), "x");
    EXPECT_EQ(orv_fopen(nullptr, "w"), nullptr);
    EXPECT_EQ(orv_get_run_mode(), 0);
}
