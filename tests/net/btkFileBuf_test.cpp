// The file stream buffer: the open combinations, the cache window and dirty range against a plain
// byte model, single bytes, seeking to the end, truncation, temporary files, text files, and the
// file data stream over it.
#include "vbase/net/btkFileBuf.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

using vbtest::ReadFile;
using vbtest::TempDir;

// Binary mode keeps NUL and newline bytes as given. The temporary stream closes at the end of the
// statement, so the bytes are in the file when this returns.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Asks the system for the size, so bytes still held in a stream buffer don't count. -1 tells a
// missing file from an empty one, which gives 0.
int64_t FileBytes(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// Which combinations open, and what each does to a file that exists ("old") or not.
TEST(FileBuf, OpenCombinations) {
    using B = btkFileBuf;
    // Rows with nullptr are refused combinations, and their contents aren't compared. kOut alone
    // empties an existing file just as kOut with kTrunc does; adding kIn keeps the contents, so
    // "X" lands on the first byte and gives "Xld".
    const struct {
        int mode;
        bool opensExisting, createsMissing;
        const char* contentAfterWriteX; // the file after writing "X" to an existing "old"
    } cases[] = {
        {B::kIn, true, false, "old"},
        {B::kOut, true, true, "X"},
        {B::kOut | B::kTrunc, true, true, "X"},
        {B::kIn | B::kOut, true, true, "Xld"},
        {B::kIn | B::kOut | B::kApp, true, true, "oldX"},
        {B::kOut | B::kApp, true, true, "oldX"},
        {B::kIn | B::kOut | B::kTrunc, true, true, "X"},
        {B::kIn | B::kApp, false, false, nullptr},
        {B::kIn | B::kTrunc, false, false, nullptr},
        {B::kApp, false, false, nullptr},
        {0, false, false, nullptr},
    };
    // kBinary must change neither which combinations open nor what they leave in the file.
    for (int binary : {0, int(B::kBinary)}) {
        for (const auto& c : cases) {
            const int mode = c.mode | binary;
            TempDir dir;
            const std::string old = dir.file("old"), missing = dir.file("missing");
            WriteFile(old, "old");
            {
                // The inner scope matters: nothing closes the buffer explicitly, so its destructor
                // has to bring the cached "X" to the file before ReadFile looks at it.
                btkFileBuf buf(4096);
                ASSERT_EQ(buf.Open(old.c_str(), mode), c.opensExisting) << mode;
                if (c.contentAfterWriteX && (mode & B::kOut)) EXPECT_EQ(buf.sputn("X", 1), 1) << mode;
            }
            if (c.contentAfterWriteX) EXPECT_EQ(ReadFile(old), c.contentAfterWriteX) << mode;
            btkFileBuf other(0);
            // A refused combination must also leave no file behind, hence the separate check that
            // the name exists.
            EXPECT_EQ(other.Open(missing.c_str(), mode), c.createsMissing) << mode;
            EXPECT_EQ(std::filesystem::exists(missing), c.createsMissing) << mode;
        }
    }
}

// Random reads, writes, seeks, synchronisations and block changes against a byte string, for several
// cache sizes, in plain and in append mode.
TEST(FileBuf, CacheAgreesWithAByteModel) {
    for (uint32_t cache : {0u, 1u, 16u, 100u, 4096u}) {
        for (bool append : {false, true}) {
            TempDir dir;
            const std::string path = dir.file("model");
            WriteFile(path, std::string(300, 'a'));
            std::string model(300, 'a');
            int64_t pos = 0;
            // The fixed seed differs for each cache size and append setting (16 with append gives
            // 33), so a failing step comes back when the same build is run again.
            std::mt19937 rng(cache * 2 + append);
            // Gives 0 to n - 1; n must be above zero, because it is the divisor.
            auto pick = [&](int64_t n) { return int64_t(rng() % uint64_t(n)); };
            // Declared outside the buffer's scope so that it outlives buf, which may be using it
            // as its block up to the end.
            std::vector<char> own(64);
            {
                btkFileBuf buf(cache);
                int mode = btkFileBuf::kIn | btkFileBuf::kOut | btkFileBuf::kBinary |
                           (append ? btkFileBuf::kApp : 0);
                ASSERT_TRUE(buf.Open(path.c_str(), mode));
                for (int step = 0; step < 2000; ++step) {
                    const std::string where = "cache " + std::to_string(cache) + (append ? " append" : "") +
                                              " step " + std::to_string(step);
                    switch (pick(10)) {
                    case 0:
                    case 1:
                    case 2: { // write
                        // Lengths reach twice the cache size, so some writes fit in the window,
                        // some straddle its edge and some exceed it. Caches of 0 and 1 use 1 to 40
                        // bytes instead.
                        std::string bytes(size_t(1 + pick(cache > 8 ? 2 * cache : 40)), char('A' + pick(26)));
                        ASSERT_EQ(buf.sputn(bytes.data(), std::streamsize(bytes.size())),
                                  std::streamsize(bytes.size()))
                            << where;
                        // Append mode writes at the end wherever the last seek went, and the
                        // position follows the new bytes.
                        if (append) pos = int64_t(model.size());
                        // A write after a seek past the end fills the gap with zero bytes. Append
                        // mode can't get here, as the position was just set to the end.
                        if (pos > int64_t(model.size())) model.resize(size_t(pos), '\0');
                        // Overwrites what overlaps and inserts the rest: with 300 bytes and
                        // position 295, writing 10 replaces 5, and both the size and the position
                        // become 305.
                        model.replace(size_t(pos), std::min(bytes.size(), model.size() - size_t(pos)), bytes);
                        pos += int64_t(bytes.size());
                        break;
                    }
                    case 3:
                    case 4:
                    case 5: { // read
                        std::string got(size_t(1 + pick(cache > 8 ? 2 * cache : 40)), '?');
                        std::streamsize n = buf.sgetn(got.data(), std::streamsize(got.size()));
                        size_t want = pos >= int64_t(model.size())
                                          ? 0
                                          : std::min(got.size(), model.size() - size_t(pos));
                        ASSERT_EQ(n, std::streamsize(want)) << where;
                        // The guard is needed because substr throws when the position lies beyond
                        // the end of the model.
                        if (want) ASSERT_EQ(got.substr(0, want), model.substr(size_t(pos), want)) << where;
                        pos += int64_t(want);
                        break;
                    }
                    case 6: { // seek somewhere, sometimes past the end
                        // Up to 49 bytes past the end. The model doesn't grow here, so a seek with
                        // no write after it must leave the file size alone.
                        int64_t to = pick(int64_t(model.size()) + 50);
                        ASSERT_EQ(int64_t(buf.pubseekpos(to)), to) << where;
                        pos = to;
                        break;
                    }
                    case 7: { // single bytes, peeked then taken
                        int c = buf.sgetc();
                        if (pos < int64_t(model.size())) {
                            ASSERT_EQ(c, int(uint8_t(model[size_t(pos)]))) << where;
                            ASSERT_EQ(buf.sbumpc(), c) << where;
                            ++pos;
                        } else {
                            ASSERT_EQ(c, EOF) << where;
                        }
                        break;
                    }
                    case 8:
                        // Synchronising has no effect on the model: position and contents must be
                        // the same for the steps that follow.
                        ASSERT_EQ(buf.pubsync(), 0) << where;
                        break;
                    case 9: // the logical position, and sometimes a block of the caller's
                        ASSERT_EQ(int64_t(buf.pubseekoff(0, std::ios_base::cur)), pos) << where;
                        // The block is changed in mid-run, possibly with unwritten bytes in the
                        // old one; the later reads and the final comparison show whether they
                        // survived.
                        if (pick(4) == 0) buf.SetBuffer(pick(2) ? own.data() : nullptr, uint32_t(own.size()));
                        break;
                    }
                }
                ASSERT_TRUE(buf.Close());
            }
            EXPECT_EQ(ReadFile(path), model) << "cache " << cache << (append ? " append" : "");
        }
    }
}

TEST(FileBuf, SmallWritesStayInTheBlockUntilSynchronised) {
    TempDir dir;
    const std::string path = dir.file("f");
    btkFileBuf buf(4096);
    ASSERT_TRUE(buf.Open(path.c_str(), btkFileBuf::kOut | btkFileBuf::kBinary));
    buf.sputn("0123456789", 10);
    buf.sputn("abcdefghij", 10);
    // 0 and not -1: opening has already created the file, but all 20 bytes are still in the block.
    EXPECT_EQ(FileBytes(path), 0);
    EXPECT_EQ(int64_t(buf.pubseekpos(5)), 5); // inside the window: still cached
    EXPECT_EQ(FileBytes(path), 0);
    // The position is 5 here, yet all 20 bytes must be written, not just those before it.
    EXPECT_EQ(buf.pubsync(), 0);
    EXPECT_EQ(ReadFile(path), "0123456789abcdefghij");
}

TEST(FileBuf, ByteValuesAndTheEnd) {
    TempDir dir;
    const std::string path = dir.file("f");
    // The explicit length keeps the bytes from the NUL on. 0xff must come back as 255, distinct
    // from EOF.
    WriteFile(path, std::string("\xff\x00\x7f", 3));
    for (int mode : {int(btkFileBuf::kIn), btkFileBuf::kIn | btkFileBuf::kBinary}) {
        btkFileBuf buf(4096);
        ASSERT_TRUE(buf.Open(path.c_str(), mode));
        EXPECT_EQ(buf.sbumpc(), 255);
        EXPECT_EQ(buf.sbumpc(), 0);
        // Position -1 means the end of the file here, so the result is the size, 3, and not a
        // failure.
        EXPECT_EQ(int64_t(buf.pubseekpos(std::streampos(-1))), 3);
        EXPECT_EQ(buf.sgetc(), EOF);
        EXPECT_EQ(buf.sputc('x'), EOF); // not open for writing
        EXPECT_EQ(int64_t(buf.pubseekoff(-1, std::ios_base::end)), 2);
        EXPECT_EQ(buf.sbumpc(), 0x7f);
    }
}

// If the file were cut before the cached 100 bytes were written, Close would put them back and the
// file would end up at 100 instead of 50. The position stays at 100, now past the end.
TEST(FileBuf, TruncateWritesTheCacheFirstAndKeepsThePosition) {
    TempDir dir;
    const std::string path = dir.file("f");
    btkFileBuf buf(4096);
    ASSERT_TRUE(buf.Open(path.c_str(), btkFileBuf::kIn | btkFileBuf::kOut | btkFileBuf::kBinary));
    std::string data(100, 'z');
    buf.sputn(data.data(), 100);
    ASSERT_TRUE(buf.Truncate(50));
    EXPECT_EQ(buf.Position(), 100);
    ASSERT_TRUE(buf.Close());
    EXPECT_EQ(ReadFile(path), std::string(50, 'z'));
}

TEST(FileBuf, TemporaryFilesAreApartAndUnnamed) {
    TempDir dir;
    // Points TEMP at the empty directory, so a name left there would show in the is_empty checks,
    // made both while the files are open and after closing.
    vbtest::EnvGuard temp("TEMP", dir.path().c_str());
    btkFileBuf a(4096), b(4096);
    ASSERT_TRUE(a.OpenTemporary(false));
    ASSERT_TRUE(b.OpenTemporary(true));
    EXPECT_EQ(a.GetMode(), btkFileBuf::kIn | btkFileBuf::kOut | btkFileBuf::kBinary);
    a.sputn("first", 5);
    b.sputn("second", 6);
    a.pubseekpos(0);
    b.pubseekpos(0);
    char got[8] = {};
    // Asks for more than was written, so the short count also shows that the file holds only its
    // own buffer's bytes.
    EXPECT_EQ(a.sgetn(got, 8), 5);
    EXPECT_EQ(std::string(got, 5), "first");
    EXPECT_EQ(b.sgetn(got, 8), 6);
    EXPECT_EQ(std::string(got, 6), "second");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(a.Close());
    EXPECT_TRUE(b.Close());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FileDataStream, TextAndBinaryFiles) {
    TempDir dir;
    const std::string text = dir.file("t"), binary = dir.file("b");
    {
        btkFileDataStream s;
        ASSERT_TRUE(s.OpenReadWriteNew(text.c_str()));
        s << "line" << int32_t(12) << btkEndl << double(0.5);
        EXPECT_TRUE(bool(s));
        EXPECT_GE(s.GetIHandle(), 0);
        EXPECT_EQ(s.GetIHandle(), s.GetOHandle());
        EXPECT_EQ(s.GetFileName(), text.c_str());
        EXPECT_EQ(s.GetFileBuf()->GetMode() & btkFileBuf::kBinary, 0);
    }
    // Values run together with no separator but the explicit btkEndl. The stream was not closed by
    // hand; its destructor wrote the output.
    EXPECT_EQ(ReadFile(text), "line12\n0.5");
    {
        btkFileDataStream s;
        ASSERT_TRUE(s.Open(binary.c_str(), btkFileBuf::kOut, btkDataCodec::Network()));
        // The caller passed only kOut; opening with a codec adds kBinary.
        EXPECT_NE(s.GetFileBuf()->GetMode() & btkFileBuf::kBinary, 0);
        EXPECT_EQ(s.GetIHandle(), btkInvalidHandle);
        s << int32_t(1) << "ab";
        EXPECT_TRUE(s.Close());
        EXPECT_EQ(s.GetFileBuf(), nullptr);
    }
    // Four bytes for the integer, high byte first, four for the string length 2, then the two
    // characters: 10 in all. The count is needed because the literal contains NULs.
    EXPECT_EQ(ReadFile(binary), std::string("\0\0\0\1\0\0\0\2ab", 10));
    {
        btkFileDataStream s;
        ASSERT_TRUE(s.Open(binary.c_str(), btkFileBuf::kIn, btkDataCodec::Network()));
        int32_t v = 0;
        btkString str;
        s >> v >> str;
        EXPECT_EQ(v, 1);
        EXPECT_EQ(str, "ab");
        // Nothing is left after the string, so this read must set kEof and no other bit.
        s >> v;
        EXPECT_EQ(s.GetState(), uint32_t(btkDataStreamBase::kEof));
        // The stream still has the binary file open. A failed Open must leave it closed, not on
        // the earlier file; kOut creates files but not the directories above them.
        EXPECT_FALSE(s.Open(dir.file("no/such/dir").c_str(), btkFileBuf::kOut));
        EXPECT_FALSE(s.IsOpen());
    }
}

} // namespace
