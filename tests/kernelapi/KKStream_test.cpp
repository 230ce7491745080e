// The kernel's file stream, temporary files and the undo flag.
#include "kernel_test_support.h"
#include "support/support.h"

#include "vbase/kernelapi/KKStream.h"
#include "vbase/kernelapi/kkTempFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

using vbtest::EnvGuard;
using vbtest::ReadFile;
using vbtest::TempDir;

namespace {

// The buffer works on the caller's array and does not copy it: what Read stores shows up in `in`
// below. The array must therefore outlive the handle. Capacity comes before count, so (in, 10, 0)
// is room for ten bytes with none valid yet.
xrchandle<KByteBuffer> view(unsigned char* data, int capacity, int count) {
    return xrchandle<KByteBuffer>(new KByteBuffer(data, capacity, count));
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, destroyed at the end of the statement, which flushes and closes
    // the file. Callers can therefore open or stat it on their next line.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(KKStream, WriteReadPositionAndEnd) {
    TempDir dir;
    KKStream* s = new KKStream(dir.file("a.bin").c_str());
    xrchandle<KCStream> h(s);
    EXPECT_NE(s->_CastToImpl(), nullptr);
    EXPECT_FALSE(s->Write(view(nullptr, 0, 0))) << "no file yet";
    EXPECT_EQ(s->GetPos(), -1);
    EXPECT_FALSE(s->SetPos(0));
    // "w+b" creates or empties the file and allows reading too, which the test needs because it
    // reads back through the same stream.
    ASSERT_TRUE(s->Open("w+b"));
    unsigned char hello[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_TRUE(s->Write(view(hello, 5, 5)));
    EXPECT_TRUE(s->Write(view(hello, 5, 0))) << "an empty write writes nothing";
    ASSERT_TRUE(s->SetPos(0));
    unsigned char in[10] = {};
    auto buf = view(in, 10, 0);
    // Ten bytes are asked for but the file holds five, so a short read is no error and the
    // buffer's count tells how much arrived.
    s->Read(buf, 10);
    EXPECT_EQ(buf->GetCount(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 5), "hello");
    // A write right after a read lands at the position reached.
    EXPECT_TRUE(s->Write(view(hello, 2, 2)));
    // -1 stands for the end of the file: five bytes from the first write plus two from the second
    // give position 7.
    ASSERT_TRUE(s->SetPos(-1));
    EXPECT_EQ(s->GetPos(), 7);
    // A count above the capacity never writes past the viewed memory.
    ASSERT_TRUE(s->SetPos(0));
    auto small = view(in, 3, 0);
    s->Read(small, 100);
    EXPECT_EQ(small->GetCount(), 3);
    EXPECT_TRUE(s->DoClose());
    EXPECT_FALSE(s->DoClose());
    // The file is compared only after the close, so nothing can still wait in a buffer: "hello"
    // followed by "he".
    EXPECT_EQ(ReadFile(dir.file("a.bin")), "hellohe");
}

TEST(KKStream, OpenFailsForMissingFile) {
    TempDir dir;
    KKStream s(dir.file("none").c_str());
    EXPECT_FALSE(s.Open("rb"));
    EXPECT_FALSE(s.IsOpen());
}

TEST(KKStream, FullDiskWriteIsReported) {
    KKStream s("/dev/full");
    if (!s.Open("wb")) GTEST_SKIP() << "no /dev/full";
    unsigned char b[4] = {1, 2, 3, 4};
    // Linux lets /dev/full be opened but fails writes to it with ENOSPC. The failure has to come
    // back from Write itself, even for a block as small as four bytes.
    EXPECT_FALSE(s.Write(view(b, 4, 4)));
}

// Deriving from kkUndo lets the test reach SetApplyingDelta, while the flag is still read through
// kkUndo as other code would.
struct tUndo : kkUndo {
    static void Set(bool on) { SetApplyingDelta(on); }
};

TEST(kkUndo, FlagIsFalseUntilSet) {
    EXPECT_FALSE(kkUndo::IsApplyingDelta());
    tUndo::Set(true);
    EXPECT_TRUE(kkUndo::IsApplyingDelta());
    // The flag is static and outlives the test, so it is put back; a repeated run in the same
    // process would otherwise fail on the first check.
    tUndo::Set(false);
}

TEST(kkTempFile, TempPathOrder) {
    TempDir a, b;
    std::string missing = a.file("missing");
    struct Case {
        const char *tmp, *temp, *tmpdir, *expected;
    };
    // TMP is tried first, then TEMP, then TMPDIR, and "/tmp" is the last resort. A variable naming
    // a directory that does not exist is passed over: in the second row TMP is missing, so TEMP
    // wins.
    const Case cases[] = {
        {a.path().c_str(), b.path().c_str(), nullptr, a.path().c_str()},
        {missing.c_str(), b.path().c_str(), nullptr, b.path().c_str()},
        {missing.c_str(), missing.c_str(), a.path().c_str(), a.path().c_str()},
        {nullptr, nullptr, nullptr, "/tmp"},
    };
    for (const Case& c : cases) {
        // All three variables are controlled in each round, so the environment of the test run
        // cannot decide the result.
        EnvGuard g1("TMP", c.tmp), g2("TEMP", c.temp), g3("TMPDIR", c.tmpdir);
        char out[1024];
        EXPECT_STREQ(kkTempFile::GetTempPathA(out), c.expected);
    }
}

TEST(kkTempFile, NamesAreReservedExclusively) {
    TempDir dir;
    EnvGuard g("TMP", dir.path().c_str());
    std::string stem = dir.file("__ovktempfile__");
    // Only a version of number 1 exists, not "1.neu" itself; that alone must make the number count
    // as taken.
    writeFile(stem + "1.neu.1", "");
    {
        // The inner block ends the life of `t` before the checks at the bottom, because its
        // destructor does the sweep.
        kkTempFile t;
        EXPECT_EQ(t.GetName(), nullptr);
        std::string first = t.GenerateTempFileName("neu", nullptr);
        EXPECT_EQ(first, stem + "0.neu");
        // lstat looks at the entry itself; stat would follow a link and report on its target.
        struct stat st;
        ASSERT_EQ(::lstat(first.c_str(), &st), 0) << "the name is reserved at once";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // 0 is taken now, 1 has a version: the next free number is 2; a trailing '/' is dropped.
        std::string withSlash = dir.path() + "/";
        EXPECT_EQ(std::string(t.GenerateTempFileName("neu", withSlash.c_str())), stem + "2.neu");
        // A planted link under the next name is not followed.
        ASSERT_EQ(::symlink(dir.file("target").c_str(), (stem + "3.neu").c_str()), 0);
        EXPECT_EQ(std::string(t.GenerateTempFileName("neu", nullptr)), stem + "4.neu");
        writeFile(stem + "4.neu.2", "v2");
        writeFile(stem + "7.neu", "not ours");
        char latest[1024] = "unchanged";
        kkTempFile::GetMostRecentVersion(latest, nullptr);
        // The answer is a file that `t` did not make, so the search goes by what is in the
        // directory and not by the names handed out.
        EXPECT_EQ(std::string(latest), stem + "7.neu");
    }
    // The sweep removed this process's names and their versions, nothing else.
    struct Left {
        const char* name;
        bool present;
    };
    const Left left[] = {{"0.neu", false},   {"2.neu", false}, {"4.neu", false},
                         {"4.neu.2", false}, {"7.neu", true},  {"1.neu.1", true}};
    for (const Left& l : left) {
        struct stat st;
        EXPECT_EQ(::lstat((stem + l.name).c_str(), &st) == 0, l.present) << l.name;
    }
}

TEST(kkTempFile, MostRecentVersionWithoutMatchesLeavesResult) {
    TempDir dir;
    writeFile(dir.file("other.neu"), "");
    char result[1024] = "kept";
    kkTempFile::GetMostRecentVersion(result, const_cast<char*>(dir.path().c_str()));
    EXPECT_STREQ(result, "kept");
}

TEST(kkTempFile, DestroyWithoutNameDeletesNothing) {
    TempDir dir;
    EnvGuard g("TMP", dir.path().c_str());
    // This is the first name the generator would hand out here. An object that never generated a
    // name must not claim it when destroyed.
    writeFile(dir.file("__ovktempfile__0.neu"), "");
    { kkTempFile t; }
    struct stat st;
    EXPECT_EQ(::lstat(dir.file("__ovktempfile__0.neu").c_str(), &st), 0);
}

TEST(kkTempFile, CopyFileToStreamChunks) {
    TempDir dir;
    struct Case {
        size_t size;
        int writes;
    };
    // The counts fit chunks of 8192 bytes: 20000 is 8192 + 8192 + 3616, so three writes. An empty
    // file causes no write, and an exact multiple is not followed by an empty one.
    const Case cases[] = {{20000, 3}, {0, 0}, {8192, 1}};
    for (const Case& c : cases) {
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i)
            bytes[i] = static_cast<char>(i * 7);
        writeFile(dir.file("src"), bytes);
        // A new stream each round starts its counter and data afresh. The handle holds it, and the
        // plain pointer gives access to the test members.
        auto* s = new tMemStream;
        xrchandle<KCStream> h(s);
        kkTempFile::CopyFileToStream(dir.file("src").c_str(), h);
        EXPECT_EQ(s->writes, c.writes) << c.size;
        EXPECT_EQ(s->data, bytes);
    }
}

TEST(kkTempFile, CopyFailuresRaise10010) {
    TempDir dir;
    auto* s = new tFaultStream;
    xrchandle<KCStream> h(s);
    auto e = Raised<KXKernelError>([&] { kkTempFile::CopyFileToStream(dir.file("none").c_str(), h); });
    ASSERT_FALSE(e.isNull());
    EXPECT_EQ(e->GetErrorCode(), 10010);
    EXPECT_EQ(s->writes, 0);
    writeFile(dir.file("src"), std::string(100, 'a'));
    // From here the source is readable and the stream refuses, so the second error can only come
    // from the writing side. Both sides raise the same code.
    s->refuse = true;
    e = Raised<KXKernelError>([&] { kkTempFile::CopyFileToStream(dir.file("src").c_str(), h); });
    ASSERT_FALSE(e.isNull()) << "a refused write is not a finished copy";
    EXPECT_EQ(e->GetErrorCode(), 10010);
}

} // namespace
