// Record streams and file operations: opening names with their versions, reading, lines (the
// double-byte rule included), writing, positions, closing, deleting, hooks that substitute
// records, content hints, and the status code of every cause.
#include "fileaccess/ofa_internal.h"
#include "ofa_os_fake.h"
#include "ofa_records.h"
#include "toolkit/lang_fixture.h"

#include "vbase/fileaccess/orv_notification.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using ofatest::Rec;
using ofatest::spit;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// access follows symbolic links and so fails for a link whose target is missing; the second test
// makes such a link count as existing.
bool exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0 || std::filesystem::is_symlink(path);
}

// Every line ofa_fgets gives with the buffer size, until it reports the end (5).
std::vector<std::string> lines(Ofa_file* f, int size) {
    std::vector<std::string> out;
    // The buffer is filled with '#' so that a terminator found at buf[count] must have been
    // written by ofa_fgets. The extra byte keeps that index inside the buffer even if count equals
    // size.
    std::vector<char> buf(size_t(size) + 1, '#');
    int count = -1;
    int status = 0;
    while ((status = ofa_fgets(f, size, &count, buf.data())) == 0) {
        EXPECT_EQ(buf[size_t(count)], '\0');
        // The line is built from the count and not from the terminator, so a zero byte inside the
        // text survives.
        out.emplace_back(buf.data(), size_t(count));
        // Ends the loop if ofa_fgets should go on returning 0 without reaching the end, so that
        // the test fails instead of hanging.
        if (out.size() > 100000) break;
    }
    EXPECT_EQ(status, 5);
    EXPECT_EQ(count, 0);
    return out;
}

std::vector<std::string> linesOf(const std::string& path, int size) {
    Ofa_file* f = ofa_fopen_name_low(path.c_str(), "rb", 0);
    // A failed open returns a marker line, which shows up in the failed comparison and cannot be
    // mistaken for an empty file.
    if (!f) return {"<not opened>"};
    std::vector<std::string> out = lines(f, size);
    EXPECT_EQ(ofa_dispose(&f), 0);
    return out;
}

using Lines = std::vector<std::string>;

std::string joined(const Lines& l) {
    std::string all;
    for (const std::string& s : l)
        all += s;
    return all;
}

} // namespace

TEST(OfaStreams, WriteReadBackPositionAndDelete) {
    vbtest::TempDir dir;
    std::string path = dir.file("data.txt");
    Ofa_file* w = ofa_fopen_name_low(path.c_str(), "w", 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ofa_write_file(w, 6, "abcdef"), 0);
    EXPECT_EQ(ofa_fputs(w, "\nline two\r\n"), 0);
    EXPECT_EQ(ofa_fprintf(w, "%d %s %s\n", 42, "narrow", "wide"), 0);
    // Writing zero bytes succeeds even with a null buffer.
    EXPECT_EQ(ofa_write_file(w, 0, nullptr), 0);
    EXPECT_EQ(ofa_flush_file(w), 0);
    // An open record cannot be deleted; the file must be closed first. Closing twice is reported
    // as 10, and the closed record can still be freed.
    EXPECT_EQ(ofa_delete_file(w, 0), 8); // open
    EXPECT_EQ(ofa_close(w), 0);
    EXPECT_EQ(ofa_close(w), 10);
    EXPECT_EQ(ofa_free_orv_file(&w), 0);
    const std::string expected = "abcdef\nline two\r\n42 narrow wide\n";
    EXPECT_EQ(vbtest::ReadFile(path), expected);

    Ofa_file* r = ofa_fopen_name_low(path.c_str(), "r", 0);
    ASSERT_NE(r, nullptr);
    long size = 0;
    EXPECT_EQ(ofa_get_file_size(r, &size), 0);
    EXPECT_EQ(size, long(expected.size()));
    char buf[64];
    int count = -1;
    // Reads and line reads share one position: after four bytes the position is 4, and the next
    // ofa_fgets returns the rest of the first line, "ef\n".
    EXPECT_EQ(ofa_read_file(r, 4, &count, buf), 0);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    long pos = -1;
    EXPECT_EQ(ofa_get_file_position(r, &pos), 0);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(ofa_fgets(r, sizeof buf, &count, buf), 0);
    EXPECT_STREQ(buf, "ef\n");
    EXPECT_EQ(ofa_fgets(r, sizeof buf, &count, buf), 0);
    EXPECT_STREQ(buf, "line two\r\n"); // no text translation: CR LF reaches the reader as written
    // "abcdef\n" takes offsets 0 to 6, so "line two" starts at 7 and offset 9 is its 'n'. Three
    // bytes from there are "ne ".
    EXPECT_EQ(ofa_set_file_position(r, 9), 0);
    EXPECT_EQ(ofa_read_file(r, 3, &count, buf), 0);
    EXPECT_EQ(std::string(buf, 3), "ne ");
    // ofa_unwind_file moves to the end, as the following read shows with status 5 and count 0;
    // ofa_rewind_file moves back to the start.
    EXPECT_EQ(ofa_unwind_file(r), 0);
    EXPECT_EQ(ofa_read_file(r, 8, &count, buf), 5);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ofa_rewind_file(r), 0);
    // Asking for more than is left is no error: the file has 32 bytes, so the read of 64 returns 0
    // with count 32. Only the next read, which finds nothing, gives 5; it also shows that the
    // count pointer may be null.
    EXPECT_EQ(ofa_read_file(r, 64, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), expected);
    EXPECT_EQ(ofa_read_file(r, 64, nullptr, buf), 5);
    EXPECT_EQ(ofa_dispose(&r), 0);

    // Deleting needs just the name in a closed record. The second delete reports 1 because the
    // file is gone.
    Rec named(path);
    EXPECT_EQ(ofa_delete_file(named, 0), 0);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(ofa_delete_file(named, 0), 1); // nothing left to delete
}

TEST(OfaFgets, LinesAcrossSizesAndLineEnds) {
    vbtest::TempDir dir;
    // A single-byte language keeps the double-byte rule out of these rows; the next test covers
    // it.
    vbtest::LangScope english(LANG_ENGLISH);
    // The size includes the terminator, so a call returns at most size - 1 bytes. With size 4, ten
    // 'x' and a newline come out as "xxx" three times and then "x\n". With size 3, "ab\r\n" is
    // split before the CR. A CR alone does not end a line.
    struct Row {
        std::string content;
        int size;
        Lines expected;
    } rows[] = {
        {"one\ntwo", 100, {"one\n", "two"}}, // no final newline
        {"a\r\nb\r\n", 100, {"a\r\n", "b\r\n"}},
        {"x\ry\nz\r", 100, {"x\ry\n", "z\r"}},
        {"ab\r\n", 3, {"ab", "\r\n"}},
        {"xxxxxxxxxx\n", 4, {"xxx", "xxx", "xxx", "x\n"}},
        {"ab\n", 2, {"a", "b", "\n"}},
        {"", 10, {}},
        {std::string("nul\0inside\n", 11), 64, {std::string("nul\0inside\n", 11)}}, // counted, not cut
        {std::string(5000, 'q') + "\n", 8192, {std::string(5000, 'q') + "\n"}},
    };
    for (const Row& r : rows) {
        spit(dir.file("f.txt"), r.content);
        EXPECT_EQ(linesOf(dir.file("f.txt"), r.size), r.expected) << r.content << " / " << r.size;
    }
}

TEST(OfaFgets, DoubleByteCharactersAreLeftWholeForTheNextRead) {
    vbtest::TempDir dir;
    const std::string sjis = "ab\x82\xa0"
                             "cd\n"; // a two-byte character after "ab"
    const std::string euc3 = "a\x8f\xb0\xa1"
                             "b\n"; // a three-byte character after "a"
    // With size 4 there is room for three bytes. "ab" plus the lead byte 0x82 would fill it and
    // split the character, so the read stops after "ab" and the next one starts with the whole
    // character and "c". With size 2 a single byte fits, so the character is split after all;
    // otherwise the reader would make no progress.
    struct Row {
        int language;
        std::string content;
        int size;
        Lines expected;
    } rows[] = {
        {LANG_JAPANESE,
         sjis,
         4,
         {"ab",
          "\x82\xa0"
          "c",
          "d\n"}},
        {LANG_GENERIC,
         sjis,
         4,
         {"ab",
          "\x82\xa0"
          "c",
          "d\n"}},
        {LANG_GENERIC_SB, sjis, 5, {"ab\x82\xa0", "cd\n"}},
        {LANG_JAPANESE, euc3, 4, {"a", "\x8f\xb0\xa1", "b\n"}},
        {LANG_JAPANESE, "\x82", 8, {"\x82"}}, // a lone lead byte at the end comes back
        {LANG_JAPANESE, "\x82\xa0\x82\xa0", 2, {"\x82", "\xa0", "\x82", "\xa0"}}, // no whole character fits
        {LANG_ENGLISH,
         sjis,
         4,
         {"ab\x82",
          "\xa0"
          "cd",
          "\n"}}, // single-byte languages cut anywhere
    };
    for (const Row& r : rows) {
        // The language must be in force before the file is read, as the same bytes are cut
        // differently: for size 4, Japanese gives "ab" first and English gives "ab" with the lead
        // byte.
        vbtest::LangScope language(r.language);
        spit(dir.file("j.txt"), r.content);
        EXPECT_EQ(linesOf(dir.file("j.txt"), r.size), r.expected) << r.language << " / " << r.size;
    }
    // No byte is ever lost, whatever the text and the size.
    vbtest::LangScope japanese(LANG_JAPANESE);
    // The fixed seed yields the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        // About one byte in five is a newline; the others are split evenly between 0x80 to 0xFF
        // and lower-case letters. This produces many broken and truncated double-byte sequences,
        // also at the end of the text.
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += char(random() % 5 == 0 ? '\n'
                         : random() % 2    ? 0x80 + random() % 128
                                           : 'a' + random() % 26);
        // Sizes run from 2, the smallest that leaves room for a byte beside the terminator, to 10.
        int size = 2 + int(random() % 9);
        spit(dir.file("r.txt"), text);
        EXPECT_EQ(joined(linesOf(dir.file("r.txt"), size)), text) << "size " << size;
    }
}

// Versions are separate files named by the base name, a dot and a number. The second argument of
// ofa_fopen chooses among them: 1 takes the latest and 2 the next, while 0 in the later tests
// opens the name as given.
TEST(OfaFopen, VersionModes) {
    vbtest::TempDir dir;
    std::string base = dir.file("model.txt");
    Rec r(base);
    // The next version needs a mode that writes; nothing is made.
    EXPECT_EQ(ofa_fopen(r, 2, "r"), 3);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // The latest of a name without any file is none.
    EXPECT_EQ(ofa_fopen(r, 1, "r"), 2);
    // Appending to a name without versions makes its first.
    ASSERT_EQ(ofa_fopen(r, 1, "a"), 0);
    EXPECT_EQ(ofa_write_file(r, 3, "one"), 0);
    EXPECT_EQ(ofa_close(r), 0);
    EXPECT_EQ(vbtest::ReadFile(base + ".1"), "one");
    // A name without version: the next one for writing, the latest for reading.
    Ofa_file* w = ofa_fopen_name(base.c_str(), "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ofa_fputs(w, "two"), 0);
    EXPECT_EQ(ofa_dispose(&w), 0);
    EXPECT_EQ(vbtest::ReadFile(base + ".2"), "two");
    Ofa_file* latest = ofa_fopen_name(base.c_str(), "r");
    ASSERT_NE(latest, nullptr);
    char buf[8];
    int count = 0;
    EXPECT_EQ(ofa_read_file(latest, 8, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), "two");
    EXPECT_EQ(ofa_dispose(&latest), 0);
    // A name with a version opens that version.
    Ofa_file* first = ofa_fopen_name((base + ".1").c_str(), "r");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ofa_read_file(first, 8, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), "one");
    EXPECT_EQ(ofa_dispose(&first), 0);
}

TEST(OfaFopen, UnreadableFirstVersionRetriesTheUnnumberedName) {
    vbtest::TempDir dir;
    std::string base = dir.file("part.txt");
    // A link that leads nowhere is listed as version 1, and cannot be opened.
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), (base + ".1").c_str()), 0);
    Rec r(base);
    // Both attempts fail here: the link ".1" has no target, and the unnumbered file does not exist
    // yet. Once the plain file is written, the same call succeeds through the retry and the
    // record's version becomes 0.
    EXPECT_EQ(ofa_fopen(r, 1, "r"), 1);
    EXPECT_EQ(r.f->version, 1); // the failed retry leaves version 1
    spit(base, "plain");
    ASSERT_EQ(ofa_fopen(r, 1, "r"), 0);
    EXPECT_EQ(r.f->version, 0);
    char buf[8];
    int count = 0;
    EXPECT_EQ(ofa_read_file(r, 8, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), "plain");
}

namespace {

// State shared between a test and redirectHook through the hook's argument pointer; it must
// outlive the registration.
struct Redirect {
    std::string path;
    int calls = 0;
    bool always = false; // hand an alternate on every open, also of the alternates
};

int redirectHook(int, void* arg, Ofa_file* f, const char* mode, Ofa_file** alternate) {
    auto* r = static_cast<Redirect*>(arg);
    ++r->calls;
    // Opening the alternate record runs the hook again. Unless always is set, the second call
    // therefore hands out nothing and the alternate is opened itself.
    if (!alternate || (!r->always && r->calls > 1)) return 0;
    (void)f;
    (void)mode;
    Ofa_file* alt = nullptr;
    if (ofa_alloc_orv_file(&alt) != 0 || ofa_set_name(alt, r->path.c_str()) != 0) return 1;
    *alternate = alt;
    return 0;
}

// A non-zero answer from a hook stops the open and becomes its status, as the 42 in the test below
// shows.
int refuseHook(int, void* arg, Ofa_file*, const char*, Ofa_file**) {
    return *static_cast<int*>(arg);
}

// Registers a hook for the lifetime of the object. Removal needs both the event and the sequence
// number from registration, so both are kept. Without the removal, later opens would call the hook
// with a pointer to a local variable that no longer exists.
struct Hook {
    int seq;
    int event;
    Hook(int e, Orv_notify_fn fn, void* arg) : seq(ofa_notify_register(e, fn, arg, nullptr)), event(e) {}
    ~Hook() { orv_notification_remove(ofa_ctofa_key(), event, seq); }
};

} // namespace

TEST(OfaFopen, HooksRefuseOrSubstituteARecord) {
    vbtest::TempDir dir;
    {
        int answer = 42;
        // Event 4 is the one that runs on open. The hooks have the parameters of that event, so
        // they are cast to the general notification type for registration.
        Hook hook(4, reinterpret_cast<Orv_notify_fn>(&refuseHook), &answer);
        Rec r(dir.file("refused.txt"));
        EXPECT_EQ(ofa_fopen(r, 0, "w"), 42);
        EXPECT_FALSE(exists(dir.file("refused.txt")));
    }
    {
        // The record keeps its own name, asked.txt, but the data goes to the alternate's file. The
        // redirection happens once, on the first of the hook's calls.
        Redirect redirect{dir.file("elsewhere.txt")};
        Hook hook(4, reinterpret_cast<Orv_notify_fn>(&redirectHook), &redirect);
        Rec r(dir.file("asked.txt"));
        ASSERT_EQ(ofa_fopen(r, 0, "w"), 0);
        EXPECT_EQ(ofa_fputs(r, "to the substitute"), 0); // delegated to the alternate record
        EXPECT_EQ(ofa_close(r), 0);                      // which is closed and freed with it
        EXPECT_EQ(vbtest::ReadFile(dir.file("elsewhere.txt")), "to the substitute");
        EXPECT_FALSE(exists(dir.file("asked.txt")));
    }
    {
        // A hook that redirects every open, the alternates' too, ends in a refusal, not in a stack
        // that grows without bound.
        Redirect redirect{dir.file("loop.txt"), 0, true};
        Hook hook(4, reinterpret_cast<Orv_notify_fn>(&redirectHook), &redirect);
        Rec r(dir.file("first.txt"));
        EXPECT_EQ(ofa_fopen(r, 0, "w"), 3);
        EXPECT_FALSE(ofa_is_open(r));
        // One call is for the first record and the others are for the alternates, each opened
        // inside the one before, until the depth limit refuses. The first record ends up closed.
        EXPECT_EQ(redirect.calls, kOfaMaxAlternateDepth + 1);
    }
}

TEST(OfaStreams, StatusCodeOfEveryCause) {
    vbtest::TempDir dir;
    ofatest::FakeOfaOs os; // no host name resolves: "far" is another machine
    ofatest::SeamGuard seam{&os};
    vbtest::EnvGuard noDrives("OFA_DRIVE_MAP", nullptr);
    spit(dir.file("f.txt"), "x");
    // A zeroed block of the size of a record, aligned so that the cast pointer can be read as one.
    // It was never set up as a record, and the functions must notice this and answer 11.
    alignas(16) unsigned char junk[sizeof(Ofa_file)] = {};
    auto* bad = reinterpret_cast<Ofa_file*>(junk);
    Rec closed(dir.file("f.txt"));
    // The trailing slash makes the name a directory without a file part, which file operations
    // reject with 11.
    Rec directory(dir.path() + "/");
    Rec open(dir.file("f.txt"));
    ASSERT_EQ(ofa_fopen(open, 0, "r"), 0);
    Rec far("far:/tmp/x.txt");
    Rec unmapped("Q:/x.txt");
    Rec missing(dir.file("missing.txt"));
    Rec noDir(dir.file("no/such.txt"));
    char buf[16];
    int count = 0;
    long pos = 0;
    // The calls run while the array is being initialised, in the order of the rows, and the loop
    // below merely compares. Order matters because the rows share records: closed has to stay
    // closed through its failed opens, and open has to stay open. In the row that reads at the
    // end, the comma operator moves the position before the read.
    struct Row {
        const char* cause;
        int status;
        int expected;
    } rows[] = {
        {"fopen of a null record", ofa_fopen(nullptr, 0, "r"), 11},
        {"read of a junk record", ofa_read_file(bad, 4, &count, buf), 11},
        {"fgets of a directory record", ofa_fgets(directory, 8, &count, buf), 11},
        {"fopen of a directory record", ofa_fopen(directory, 0, "r"), 11},
        {"fopen without a mode", ofa_fopen(closed, 0, nullptr), 11},
        {"size of a null out", ofa_get_file_size(closed, nullptr), 11},
        {"read of a closed record", ofa_read_file(closed, 4, &count, buf), 10},
        {"write of a closed record", ofa_write_file(closed, 1, "x"), 10},
        {"position of a closed record", ofa_get_file_position(closed, &pos), 10},
        {"close of a closed record", ofa_close(closed), 10},
        {"fgets with room for nothing", ofa_fgets(open, 1, &count, buf), 9},
        {"fgets into no buffer", ofa_fgets(open, 8, &count, nullptr), 9},
        {"a negative position", ofa_set_file_position(open, -1), 9},
        {"a null position out", ofa_get_file_position(open, nullptr), 9},
        {"delete mode 2", ofa_delete_file(closed, 2), 9},
        {"version mode 3", ofa_fopen(closed, 3, "r"), 9},
        {"fopen of an open record", ofa_fopen(open, 0, "r"), 3},
        {"next version for reading", ofa_fopen(closed, 2, "r"), 3},
        {"fopen on another machine", ofa_fopen(far, 0, "r"), 3},
        {"delete of an open record", ofa_delete_file(open, 0), 8},
        {"delete on another machine", ofa_delete_file(far, 0), 8},
        {"fopen of an unmapped drive", ofa_fopen(unmapped, 0, "r"), 4},
        {"fopen of a missing file", ofa_fopen(missing, 0, "r"), 1},
        {"latest version of a missing file", ofa_fopen(missing, 1, "r"), 2},
        {"versions of a directory that is not there", ofa_delete_file(noDir, 3), 7},
        {"read at the end", (ofa_unwind_file(open), ofa_read_file(open, 4, &count, buf)), 5},
        {"size of a file open or not", ofa_get_file_size(closed, &pos), 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.status, r.expected) << r.cause;
    int fresh = -1;
    // A read of zero bytes succeeds even on a closed record, where a read of four gives 10, and it
    // sets the count to 0.
    EXPECT_EQ(ofa_read_file(closed, 0, &fresh, buf), 0); // nothing asked, nothing checked
    EXPECT_EQ(fresh, 0);
    // An open record is not freed, and neither is a block that is no record. The second matters
    // here because bad points to the stack.
    EXPECT_EQ(ofa_free_orv_file(&open.f), 8);
    EXPECT_EQ(ofa_free_orv_file(&bad), 11);
}

TEST(OfaStreams, ATextWriteThatTheStreamRefusesGives13) {
    vbtest::TempDir dir;
    ofatest::FakeOfaOs os;
    // Naming the directory makes the fake treat files under it as being on a full disk.
    os.full = {dir.path()};
    ofatest::SeamGuard seam{&os};
    Ofa_file* f = ofa_fopen_name_low(dir.file("log.txt").c_str(), "w", 0);
    ASSERT_NE(f, nullptr);
    std::string text(1 << 16, 't'); // more than the stream holds before it writes
    // The two ways of writing report the same refusal differently: text output gives 13 and a
    // block write gives 1.
    EXPECT_EQ(ofa_fputs(f, text.c_str()), 13);
    EXPECT_EQ(ofa_write_file(f, int(text.size()), text.data()), 1);
    // The status is not checked, because the close may fail as well while the disk is full. The
    // record must be free to go afterwards either way.
    ofa_close(f);
    EXPECT_EQ(ofa_free_orv_file(&f), 0);
}

TEST(OfaStreams, TooManyOpenFilesGives18) {
    vbtest::TempDir dir;
    spit(dir.file("f.txt"), "x");
    // The statement runs in a child process, so using up all descriptors does not disturb the
    // other tests. The loop duplicates descriptor 0 until dup fails. errno is tested first, before
    // ofa_fopen can change it, and the child exits with 0 only if the limit was the cause and the
    // open gave 18.
    EXPECT_EXIT(
        {
            Rec r(dir.file("f.txt"));
            while (::dup(0) >= 0) {
            }
            _exit(errno == EMFILE && ofa_fopen(r, 0, "r") == 18 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OfaStreams, FileRemovedWhileOpen) {
    vbtest::TempDir dir;
    spit(dir.file("gone.txt"), "still readable\n");
    Rec r(dir.file("gone.txt"));
    ASSERT_EQ(ofa_fopen(r, 0, "r"), 0);
    // On Linux unlink removes the name, while the data stays until the last descriptor is closed.
    // The line read therefore still works, but the size, which is looked up by name, gives 7.
    ASSERT_EQ(::unlink(dir.file("gone.txt").c_str()), 0);
    char buf[32];
    int count = 0;
    EXPECT_EQ(ofa_fgets(r, sizeof buf, &count, buf), 0); // the open file stays readable
    EXPECT_STREQ(buf, "still readable\n");
    long size = 0;
    EXPECT_EQ(ofa_get_file_size(r, &size), 7); // the name is gone
    EXPECT_EQ(ofa_close(r), 0);
    EXPECT_EQ(ofa_delete_file(r, 0), 1);
}

namespace {

// Writes version 2 of a file whose version 1 holds "kept" into a directory where the disk is full:
// the write or the close fails and version 1 stays as it was.
void fullDiskKeepsTheEarlierVersion(const std::string& dir) {
    std::string base = dir + "/m.txt";
    Ofa_file* first = ofa_fopen_name(base.c_str(), "w");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(ofa_fputs(first, "kept"), 0);
    ASSERT_EQ(ofa_dispose(&first), 0);
    // Since version 1 exists, this open creates version 2, the one that is going to fail.
    Ofa_file* second = ofa_fopen_name(base.c_str(), "w");
    ASSERT_NE(second, nullptr);
    // One MiB is more than the stream buffers and more than the 64 KiB file system of the second
    // run can hold.
    std::string big(1 << 20, 'b');
    int written = ofa_write_file(second, int(big.size()), big.data());
    int closed = ofa_close(second);
    // Output is buffered, so the lack of space may show in the write or not until the close. A
    // caller has to check both statuses to know that the data was stored.
    EXPECT_TRUE(written == 1 || closed == 1) << written << " " << closed;
    EXPECT_EQ(ofa_free_orv_file(&second), 0);
    EXPECT_EQ(vbtest::ReadFile(base + ".1"), "kept");
}

} // namespace

TEST(OfaStreams, FullDiskFailsTheWriteAndKeepsTheEarlierVersion) {
    vbtest::TempDir dir;
    ofatest::FakeOfaOs os;
    // Just the path of version 2 is full, so writing version 1 succeeds first.
    os.full = {dir.path() + "/m.txt.2"};
    {
        // The guard sits in its own block so that the fake is out of use before the real file
        // system is tried.
        ofatest::SeamGuard seam{&os};
        fullDiskKeepsTheEarlierVersion(dir.path());
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a real small file system needs a mount of its own";
    // The same on a real file system of 64 KiB, in a mount namespace of the test's own.
    vbtest::TempDir mountPoint;
    // The child makes its mounts private before mounting, so that the tmpfs does not spread to the
    // parent's namespace. Exit code 2 means that the setup failed. Failures recorded in the child
    // do not reach the parent, so HasFailure turns them into exit code 1.
    EXPECT_EXIT(
        {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0)
                _exit(2);
            fullDiskKeepsTheEarlierVersion(mountPoint.path());
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OfaStreams, ContentHints) {
    // The hints belong to the record and not to a file on disk, so the name need not exist.
    Rec r("/tmp/hinted.prt");
    const wchar_t* model = nullptr;
    const wchar_t* category = nullptr;
    int dependency = -1, flags = -1, has = -1;
    // Status 2 means that no hints are set; the output pointers are left as they were.
    EXPECT_EQ(ofa_get_content_hints(r, &model, &dependency, &flags, &category), 2);
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(ofa_has_content_hints(r, &has), 0);
    EXPECT_EQ(has, 0);
    EXPECT_EQ(ofa_set_content_hints(r, L"Bracket_A", 3, 5, L"Parts"), 0);
    EXPECT_EQ(ofa_get_content_hints(r, &model, &dependency, &flags, &category), 0);
    // The model name is stored in lower case, "Bracket_A" becoming "bracket_a", while the category
    // keeps its case.
    EXPECT_STREQ(model, L"bracket_a");
    EXPECT_STREQ(category, L"Parts");
    EXPECT_EQ(dependency, 3);
    EXPECT_EQ(flags, 5);
    // A second call overwrites; a null text keeps the one set before.
    EXPECT_EQ(ofa_set_content_hints(r, nullptr, 4, 6, L"Other"), 0);
    // The category output may be null, whereas a null model output is refused with 9 further down.
    EXPECT_EQ(ofa_get_content_hints(r, &model, &dependency, &flags, nullptr), 0);
    EXPECT_STREQ(model, L"bracket_a");
    EXPECT_EQ(dependency, 4);
    // A copy of the record carries its own copy of the hints.
    Rec copy;
    ASSERT_EQ(ofa_copy_orv_file(r, copy), 0);
    // Changing the original after the copy shows that the two share no text: the copy still
    // answers "bracket_a" and "Other".
    EXPECT_EQ(ofa_set_content_hints(r, L"changed", 0, 0, nullptr), 0);
    EXPECT_EQ(ofa_get_content_hints(copy, &model, &dependency, &flags, &category), 0);
    EXPECT_STREQ(model, L"bracket_a");
    EXPECT_STREQ(category, L"Other");
    EXPECT_EQ(ofa_set_content_hints(nullptr, L"m", 0, 0, nullptr), 9);
    EXPECT_EQ(ofa_get_content_hints(r, nullptr, &dependency, &flags, nullptr), 9);
    EXPECT_EQ(ofa_has_content_hints(nullptr, &has), 9);
}

TEST(OfaStreams, NamesThatAreNotOpened) {
    vbtest::TempDir dir;
    // One byte is set aside for the terminator and one for the slash. With a limit of 260 and a
    // directory path of 20 bytes the padding is 238, and 20 + 1 + 238 gives 259.
    std::string pad(OFA_MAX_NAME - 1 - dir.path().size() - 1, 'n');
    std::string longest = dir.path() + "/" + pad; // 259 bytes: opened
    std::string tooLong = longest + "n";          // 260 bytes: refused, not cut to 259
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(ofa_fopen_name_low(tooLong.c_str(), "w", 0), nullptr);
    // Checks the disk as well as the null result, since a name cut by one byte would be exactly
    // the name in longest.
    EXPECT_FALSE(exists(longest)) << "a cut name was created";
    Ofa_file* f = ofa_fopen_name_low(longest.c_str(), "w", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ofa_dispose(&f), 0);

    // Each pair fails for its own reason: a relative name, an unknown stdio name, a standard
    // stream opened in the wrong direction or for both, a missing directory, a directory in place
    // of a file, and an invalid mode.
    const char* refused[][2] = {
        {"relative/name", "w"}, {"stdio://bogus", "w"},  {"stdio://in", "w"}, {"stdio://err", "r"},
        {"stdio://out", "r+"},  {"/no/such/dir/x", "r"}, {"/tmp", "r"},       {"/tmp/x", "q"},
    };
    for (auto& r : refused)
        EXPECT_EQ(ofa_fopen_name_low(r[0], r[1], 0), nullptr) << r[0] << " " << r[1];
    EXPECT_EQ(ofa_fopen_name_low(nullptr, "r", 0), nullptr);
    EXPECT_EQ(ofa_fopen_name_low(longest.c_str(), nullptr, 0), nullptr);
    // A name that has no form in the system's character set is refused, never altered: bytes that
    // are no UTF-8 under a UTF-8 locale.
    vbtest::LangScope utf8(vbtest::LangEnv{nullptr, "C.UTF-8"});
    EXPECT_EQ(ofa_fopen_name_low((dir.path() + "/\xff\xfe.txt").c_str(), "w", 0), nullptr);
    // Counts the directory's entries. The one expected is the file with the longest name, so the
    // refused name left nothing behind under another spelling.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
        1);
}

TEST(OfaStreams, StandardErrorRecord) {
    Ofa_file* err = ofa_get_stderr();
    ASSERT_NE(err, nullptr);
    // Repeated requests give the same record, so it is shared and its state carries over between
    // callers.
    EXPECT_EQ(ofa_get_stderr(), err);
    CaptureStderr();
    EXPECT_EQ(ofa_fprintf(err, "to %s\n", "stderr"), 0);
    // The flush must come before the captured text is fetched, or output still held in the stream
    // could be missing from it.
    EXPECT_EQ(ofa_flush_file(err), 0);
    EXPECT_EQ(GetCapturedStderr(), "to stderr\n");
    // Closed, it is opened again on the next request; closing never closes the process's stream.
    EXPECT_EQ(ofa_close(err), 0);
    EXPECT_EQ(ofa_get_stderr(), err);
    EXPECT_TRUE(ofa_is_open(err));
    CaptureStderr();
    // Writing after the close and the new request proves that the process's standard error stream
    // itself was left open.
    EXPECT_EQ(ofa_fputs(err, "still open\n"), 0);
    EXPECT_EQ(ofa_flush_file(err), 0);
    EXPECT_EQ(GetCapturedStderr(), "still open\n");
}

TEST(OfaStreams, RuntimeOpenAndRunMode) {
    vbtest::TempDir dir;
    // orv_fopen returns an ordinary FILE pointer, not a record, so the caller writes and closes it
    // with the standard functions. A null name gives a null pointer.
    FILE* f = orv_fopen(dir.file("std.out").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(vbtest::ReadFile(dir.file("std.out")), "x");
    EXPECT_EQ(orv_fopen(nullptr, "w"), nullptr);
    EXPECT_EQ(orv_get_run_mode(), 0);
}
