// The file streams of the standard file system: descriptor opens with the C runtime's flags, lines
// read through a descriptor, what needs a stream, truncation, far positions, the copy up to a
// cookie and the block reread.
#include "ofa_records.h"

#include "fileaccess/ofafs.h"
#include "fileaccess/ofaloc_call.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ofatest::Rec;
using ofatest::spit;

namespace {

// The C runtime's open flags as callers pass them.
enum { kRdOnly = 0, kWrOnly = 1, kRdWr = 2, kAppend = 8, kCreate = 0x100, kTrunc = 0x200, kExcl = 0x400 };

// Opens a record by descriptor: the status of OfaOpen; the record counts as open on success.
int openFd(Ofa_file* f, int flags, int permission = 0x180) {
    char name[OFA_MAX_NAME];
    int status = ofaloc_call_FLPIII(f, OfaOpen, name, flags, permission, 0);
    if (status == 0) f->flags |= OFA_FLAG_OPEN;
    return status;
}

std::vector<std::string> fdLines(Ofa_file* f, int n) {
    std::vector<std::string> out;
    std::vector<char> buf(size_t(n) + 1);
    int count = 0;
    while (ofa_fgets(f, n, &count, buf.data()) == 0)
        out.emplace_back(buf.data(), size_t(count));
    return out;
}

} // namespace

TEST(OfaFsStreams, DescriptorOpensWithTheRuntimeFlags) {
    vbtest::TempDir dir;
    ::umask(022);
    Rec w(dir.file("fd.txt"));
    ASSERT_EQ(openFd(w, kWrOnly | kCreate | kTrunc), 0);
    EXPECT_EQ(ofa_fputs(w, "a long first line\nshort\nlast"), 0); // a descriptor writes at once
    EXPECT_EQ(ofa_flush_file(w), 0);
    EXPECT_EQ(ofa_close(w), 0);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("fd.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // read and write for the owner (0x180)
    Rec again(dir.file("fd.txt"));
    EXPECT_EQ(openFd(again, kWrOnly | kCreate | kExcl), 1); // exists
    ASSERT_EQ(openFd(again, kWrOnly | kAppend), 0);
    EXPECT_EQ(ofa_write_file(again, 1, "\n"), 0);
    EXPECT_EQ(ofa_close(again), 0);

    Rec r(dir.file("fd.txt"));
    ASSERT_EQ(openFd(r, kRdOnly), 0);
    // Pieces of at most n - 1 bytes, each line ending with its newline; the descriptor moves back
    // over what follows the newline.
    EXPECT_EQ(fdLines(r, 8), (std::vector<std::string>{"a long ", "first l", "ine\n", "short\n", "last\n"}));
    // What needs a C runtime stream fails on a descriptor.
    char buf[8];
    EXPECT_EQ(ofaloc_call_FL(r, OfaFgetc), -1);
    EXPECT_EQ(ofaloc_call_FLP(r, OfaSetbuf, nullptr), 1);
    long size = 2;
    EXPECT_EQ(ofaloc_call_FLP(r, OfaTruncateFile, &size), 1);
    EXPECT_EQ(ofaloc_call_FLPIII(r, OfaFseek, buf, 0, 0, 1), 1);
    EXPECT_EQ(ofa_rewind_file(r), 0);
    long pos = -1;
    EXPECT_EQ(ofa_get_file_position(r, &pos), 0);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(ofa_unwind_file(r), 0);
    int count = 0;
    EXPECT_EQ(ofa_read_file(r, 8, &count, buf), 5);
    ::testing::internal::CaptureStdout();
    ofaloc_call_FL(r, OfaDbgShowStream);
    std::string shown = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown.rfind("       fid:  ", 0), 0u) << shown;
    EXPECT_EQ(shown.find("       fid:  -1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("    stream:  (nil)\n"), std::string::npos) << shown;
    EXPECT_EQ(ofa_close(r), 0);
    Rec bad(dir.file("fd.txt"));
    EXPECT_EQ(openFd(bad, 3), 1);                                           // no such access mode
    EXPECT_EQ(ofaloc_call_FLPIII(bad, OfaOpen, nullptr, kRdOnly, 0, 0), 0); // no name buffer needed
    bad.f->flags |= OFA_FLAG_OPEN;
}

TEST(OfaFsStreams, TruncatedFileContinuesReadAndWrite) {
    vbtest::TempDir dir;
    Rec f(dir.file("t.bin"));
    ASSERT_EQ(ofa_fopen(f, 0, "w"), 0);
    ASSERT_EQ(ofa_write_file(f, 10, "0123456789"), 0);
    long size = 4;
    ASSERT_EQ(ofaloc_call_FLP(f, OfaTruncateFile, &size), 0);
    // Reopened "rb+" at its start: both directions work on the same file.
    char buf[16];
    int count = 0;
    EXPECT_EQ(ofa_read_file(f, 16, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), "0123");
    EXPECT_EQ(ofa_write_file(f, 2, "ab"), 0);
    EXPECT_EQ(ofa_close(f), 0);
    EXPECT_EQ(vbtest::ReadFile(dir.file("t.bin")), "0123ab");
    // A file whose name now belongs to another file is not reopened by that name.
    Rec g(dir.file("g.bin"));
    ASSERT_EQ(ofa_fopen(g, 0, "w+"), 0);
    ASSERT_EQ(::rename(dir.file("t.bin").c_str(), dir.file("g.bin").c_str()), 0);
    size = 0;
    EXPECT_EQ(ofaloc_call_FLP(g, OfaTruncateFile, &size), 0);
    EXPECT_EQ(ofa_write_file(g, 3, "own"), 0);
    EXPECT_EQ(ofa_close(g), 0);
    EXPECT_EQ(vbtest::ReadFile(dir.file("g.bin")), "0123ab");
}

TEST(OfaFsStreams, FarPositionsAndTheBlockReread) {
    vbtest::TempDir dir;
    std::string path = dir.file("big.bin");
    spit(path, "");
    ASSERT_EQ(::truncate(path.c_str(), 6000000), 0);
    Rec f(path);
    ASSERT_EQ(ofa_fopen(f, 0, "rb+"), 0);
    for (long target : {5500000L, 5999990L, 5600000L, 10L, 5500000L}) {
        ASSERT_EQ(ofa_set_file_position(f, target), 0) << target;
        long pos = 0;
        ASSERT_EQ(ofa_get_file_position(f, &pos), 0);
        EXPECT_EQ(pos, target);
    }
    ASSERT_EQ(ofa_set_file_position(f, 100), 0);
    ASSERT_EQ(ofa_write_file(f, 4, "mark"), 0);
    char buf[4] = {};
    EXPECT_EQ(ofaloc_call_FLPIII(f, OfaFseek, buf, 0, 100, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "mark");
    long pos = 0;
    EXPECT_EQ(ofa_get_file_position(f, &pos), 0);
    EXPECT_EQ(pos, 104);
}

TEST(OfaFsStreams, CopyUpToACookie) {
    vbtest::TempDir dir;
    spit(dir.file("src"), std::string("abc\x01\x02"
                                      "def\x01x\0tail",
                                      15));
    Rec from(dir.file("src")), to(dir.file("dst"));
    ASSERT_EQ(ofa_fopen(from, 0, "rb"), 0);
    ASSERT_EQ(ofa_fopen(to, 0, "wb"), 0);
    const char cookie[2] = {'\x01', '\x02'};
    int end = -1;
    EXPECT_EQ(ofaloc_call_seq_l<PLM_FN_FLFLPP>(from, OfaCopyThruCookie, PLM_CALL_FLFLPP, to.f, &to.f->stream,
                                               const_cast<char*>(cookie), &end),
              0);
    EXPECT_EQ(end, 0);
    // Up to the zero byte: the held character before it is not written either.
    EXPECT_EQ(ofaloc_call_seq_l<PLM_FN_FLFLPP>(from, OfaCopyThruCookie, PLM_CALL_FLFLPP, to.f, &to.f->stream,
                                               const_cast<char*>(cookie), &end),
              0);
    EXPECT_EQ(ofaloc_call_seq_l<PLM_FN_FLFLPP>(from, OfaCopyThruCookie, PLM_CALL_FLFLPP, to.f, &to.f->stream,
                                               const_cast<char*>(cookie), &end),
              2);
    EXPECT_EQ(end, 1);
    ASSERT_EQ(ofa_close(to), 0);
    EXPECT_EQ(vbtest::ReadFile(dir.file("dst")), "abcdef\x01"
                                                 "tail");
}
