// The model-file context: output primitives and their flush points, the fallbacks without a
// buffer, the decoding step of a refill, line reading, binary refills with the kept tail and the
// guard records, the structure-read guard, the banner check, traces, field names, content hints.
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_header.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"
#include "vbase/toolkit/memmgr.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "support/support.h"
#include "toolkit/dbg_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

const char* const kName = "/m/part.prt";

// Restores the toolkit's debug settings after a test that changes them.
class DebugSettings {
public:
    // Saves the whole settings structure, so a test may change any member. The destructor also
    // runs when an ASSERT leaves the test early.
    DebugSettings() : saved_(dbg_settings()) {}
    ~DebugSettings() { dbg_settings() = saved_; }

private:
    dbgSettings saved_;
};

class ContextTest : public ::testing::Test {
protected:
    memio::Binding io;
};

TEST_F(ContextTest, OutputPrimitivesWriteTheirLines) {
    io.put(kName, "");
    {
        memio::Context f(kName, "wb+");
        EXPECT_EQ(ugc_comment(f, "a comment"), 0);
        EXPECT_EQ(ugc_field_name(f, "entry(Kind)"), 0);
        // The results count the bytes of the line including its line feed: "2 7 text" and "12
        // value" are eight characters each, plus one.
        EXPECT_EQ(ugc_puts_simple(f, 7, "text", 2), 9);
        EXPECT_EQ(ugc_puts(f, "value", 12), 9);
        EXPECT_TRUE(ugc_get_flags(f) & UGC_FLAG_OUTPUT_PENDING);
        EXPECT_EQ(io.get(kName), ""); // still in the buffer
        EXPECT_EQ(ugc_flush_buffer(f), 0);
        EXPECT_FALSE(ugc_get_flags(f) & UGC_FLAG_OUTPUT_PENDING);
        long at = 0;
        ASSERT_EQ(ugc_tell(f, &at), 1);
        // The four lines have 11, 13, 9 and 9 bytes, 42 together.
        EXPECT_EQ(at, 42);
    }
    EXPECT_EQ(io.get(kName), "#a comment\n@entry(Kind)\n2 7 text\n12 value\n");
}

TEST_F(ContextTest, MarkLinesFlushAtTheirThresholds) {
    struct Case {
        int64_t fill;      // bytes already buffered
        // Used only as a yes or no: any nonzero number means a flush is expected. The size
        // compared is the case's fill, because the flush writes all that was buffered, 130815
        // bytes in the last case. The comment's own line stays in the buffer.
        size_t flushedLen; // bytes in the file after the comment
    };
    const Case cases[] = {
        {130715, 0},      // below both thresholds
        {130716, 130716}, // flushed before the "#"
        {130815, 130716}, // ... and not again
    };
    for (const Case& c : cases) {
        io.put(kName, "");
        memio::Context f(kName, "wb+");
        ugc_write_bytes(f, std::string(static_cast<size_t>(c.fill), 'x').data(), c.fill);
        ugc_comment(f, "c");
        EXPECT_EQ(io.get(kName).size(), c.flushedLen > 0 ? static_cast<size_t>(c.fill) : 0u) << c.fill;
    }
}

TEST_F(ContextTest, WithoutABufferLinesGoStraightToTheRecord) {
    io.put(kName, "");
    {
        // The third argument is the buffer size; 0 gives a context without one, and the file is
        // filled as the calls are made.
        memio::Context f(kName, "wb+", 0);
        EXPECT_EQ(ugc_comment(f, "c"), 0);
        EXPECT_EQ(ugc_field_name(f, "n"), 0);
        EXPECT_EQ(ugc_puts_simple(f, 1, "t", 2), 6);
        EXPECT_EQ(ugc_puts(f, "u", 3), 4);
    }
    // Entry lines keep their line ends, so the file stays one entry per line.
    EXPECT_EQ(io.get(kName), "#c\n@n\n2 1 t\n3 u\n");
    // The next write to the record fails. Without a buffer the failure shows in the result of
    // ugc_puts itself, while a buffered context reports it only when it flushes.
    memio::store().writesBeforeFailure = 0;
    memio::Context g(kName, "wb+", 0);
    EXPECT_EQ(ugc_puts(g, "u", 3), -1);
}

TEST_F(ContextTest, FailedFlushMarksTheContext) {
    io.put(kName, "");
    memio::Context f(kName, "wb+");
    ugc_comment(f, "lost");
    // Set after the comment, which went into the buffer without trouble; the flush is the first
    // write to the record and so the one that fails.
    memio::store().writesBeforeFailure = 0;
    EXPECT_EQ(ugc_flush_buffer(f), 1);
    EXPECT_EQ(f.get()->state, -1);
    long at = 0;
    ugc_tell(f, &at);
    EXPECT_EQ(at, 0); // nothing counted as written
}

TEST_F(ContextTest, DecodingStepOfAPortion) {
    io.put(kName, "0123456789");
    memio::Context f(kName, "rb");
    ugc_file* c = f;
    // The portion ends after four of the ten bytes. The read uses up the limit, which is then 0,
    // meaning exhausted, while -1 means no limit.
    c->readLimit = 4;
    ASSERT_EQ(ugc_read_through(f, nullptr, 0), 4);
    // Building the string from the bare pointer relies on a zero byte after the data, which the
    // read must have put there.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c->buf)), "0123");
    EXPECT_EQ(c->readLimit, 0);
    // The exhausted portion gives the end line, or nothing without it.
    ASSERT_EQ(ugc_read_through(f, nullptr, 0), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c->buf)), "#END_OF_UGC");
    c->flags |= UGC_FLAG_NO_END_LINE;
    EXPECT_EQ(ugc_read_through(f, nullptr, 0), 0);
    c->flags &= ~static_cast<uint32_t>(UGC_FLAG_NO_END_LINE);
    // Unbounded: up to the buffer size; a failing read gives -1.
    c->readLimit = -1;
    // Four of the ten bytes were read before, so six remain; offset is the file position of the
    // buffer's first byte, here 4.
    EXPECT_EQ(ugc_read_through(f, nullptr, 0), 6);
    EXPECT_EQ(c->offset, 4);
    memio::store().readsBeforeFailure = 0;
    EXPECT_EQ(ugc_read_through(f, nullptr, 0), -1);
    // Read failures are switched off again so that the last case fails on the position alone.
    memio::store().readsBeforeFailure = -1;
    memio::store().failPosition = true;
    EXPECT_EQ(ugc_read_through(f, nullptr, 0), -1);
}

TEST_F(ContextTest, ReadLineRoomRules) {
    // With -1 as the room, 1022 characters and the line feed (1023 bytes) are accepted, and one
    // character more is refused. An explicit room of 1025, or a negative one other than -1, is
    // refused whatever the line.
    const std::string ok(1022, 'a'), tooLong(1023, 'b');
    io.put(kName, ok + "\n" + tooLong + "\n" + "short\n");
    memio::Context f(kName, "rb");
    char text[1025];
    ASSERT_NE(ugc_read_line(f, text, -1), nullptr);
    EXPECT_EQ(std::string(text), ok + "\n");
    EXPECT_EQ(ugc_read_line(f, text, -1), nullptr);
    EXPECT_EQ(ugc_read_line(f, text, 1025), nullptr);
    EXPECT_EQ(ugc_read_line(f, text, -2), nullptr);
}

TEST_F(ContextTest, ReadLineRefillsOnceAcrossTheBufferEnd) {
    io.put(kName, "first line\nsecond line\nthird\n");
    // The lines have 11, 12 and 6 bytes, so a buffer of 16 cannot hold the first two together. The
    // second line has to be joined from what was left over and a refill.
    memio::Context f(kName, "rb", 16);
    char text[1025];
    ASSERT_NE(ugc_read_line(f, text, 100), nullptr); // buffer empty: the refill reads the line
    EXPECT_STREQ(text, "first line\n");
    ASSERT_NE(ugc_read_line(f, text, 100), nullptr);
    EXPECT_STREQ(text, "second line\n");
    ASSERT_NE(ugc_read_line(f, text, 100), nullptr);
    EXPECT_STREQ(text, "third\n");
    EXPECT_EQ(ugc_read_line(f, text, 100), nullptr);
}

TEST_F(ContextTest, BinaryRefillKeepsTailAndUnreadBytesAndEndsWithGuardRecords) {
    std::string data;
    // The pattern repeats every 251 bytes, a prime, so data moved by a power of two would not
    // match by chance.
    for (int i = 0; i < 7000; ++i)
        data.push_back(static_cast<char>(i % 251));
    io.put(kName, data);
    memio::Context f(kName, "rb", 3000);
    ugc_file* c = f;
    c->flags |= UGC_FLAG_BINARY;
    c->readLimit = static_cast<int64_t>(data.size());
    ASSERT_EQ(ugc22_fill_buffer(f), 3000);
    EXPECT_EQ(c->cur, c->buf);
    // The readable end lies UGC_KEPT_TAIL bytes before the real one, so that a value cut off at
    // the buffer's end is still there to be joined after the next refill.
    EXPECT_EQ(c->end, c->buf + 3000 - UGC_KEPT_TAIL);
    // Read up to 100 bytes before the end, then refill: those 100 bytes stay in front of the new ones.
    c->cur = c->buf + 2900;
    const int64_t n = ugc22_fill_buffer(f);
    // The rest of the portion fits with a small enlargement, so it comes in one read, and the
    // portion's end is marked by four small counts of 128.
    ASSERT_EQ(n, UGC_KEPT_TAIL + 4000);
    ASSERT_EQ(ugc22_guard_bytes(f), 12);
    EXPECT_EQ(c->offset, 3000 - UGC_KEPT_TAIL);
    // The 100 unread bytes are the last of the kept tail. They run on into the new data without a
    // gap, which is why 4100 bytes from file position 2900 can be compared in one go.
    EXPECT_EQ(c->cur, c->buf + UGC_KEPT_TAIL - 100);
    EXPECT_EQ(std::memcmp(c->cur, data.data() + 2900, 4100), 0);
    const unsigned char guards[12] = {0xF4, 0x80, 0x80, 0xF4, 0x80, 0x80, 0xF4, 0x80, 0x80, 0xF4, 0x80, 0x80};
    EXPECT_EQ(std::memcmp(c->buf + n, guards, 12), 0);
    EXPECT_EQ(c->end, c->buf + n);
    // A reader that runs into them reads a small count and does not fault.
    ugc22_cursor cur = ugc22_cursor_over(c->buf + n, 12);
    uint32_t count = 0;
    EXPECT_EQ(ugc22_read_small_count(&cur, &count), 1);
    EXPECT_EQ(count, 128u);
}

TEST_F(ContextTest, BufferSizeAndCapacity) {
    io.put(kName, "");
    memio::Context f(kName, "rb", 1000);
    ugc_file* c = f;
    ASSERT_EQ(ugc_read_buffer(f, 5000), 1);
    EXPECT_EQ(c->size, 5000);
    EXPECT_GE(c->capacity, 5000);
    EXPECT_EQ(c->end, c->buf + 5000 - UGC_KEPT_TAIL);
    // 100 bytes are fewer than the kept tail, so the readable end stops at the start of the buffer
    // and does not fall before it.
    ASSERT_EQ(ugc_read_buffer(f, 100), 1);
    EXPECT_EQ(c->end, c->buf);
    int changed = 0;
    int64_t previous = 0;
    // The limit can only lower the size: 50 replaces 100, and the 60 that follows changes nothing.
    ugc_limit_buffer_size(f, 50, &changed, &previous);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(previous, 100);
    EXPECT_EQ(c->size, 50);
    ugc_limit_buffer_size(f, 60, &changed, &previous);
    EXPECT_EQ(changed, 0);
    int tail = -1;
    ugc_kept_tail(f, &tail);
    EXPECT_EQ(tail, 0);
}

TEST_F(ContextTest, GuardTurnsCorruptDataIntoResult26) {
    const unsigned char bad[] = {0xE3};
    // Guards nest: a fault is noted in the innermost one, and they are ended in the reverse order
    // of their setup.
    ugc_guard outer{}, inner{};
    ASSERT_EQ(ugc_readstruct_signal_setup(&outer), 0);
    ASSERT_EQ(ugc_readstruct_signal_setup(&inner), 0);
    ugc22_cursor c = ugc22_cursor_over(bad, 1);
    int32_t v = 1;
    // The reader comes back normally with 0 after the fault. The corruption becomes visible only
    // when the guard is ended, so a caller has to look at that result.
    EXPECT_EQ(ugc22_read_signed_int(&c, &v), 0);
    EXPECT_EQ(ugc_readstruct_guard_end(&inner), UGC_CORRUPT);
    // The outer read is untouched by the inner fault, and clean reads end with 0.
    EXPECT_EQ(outer.faulted, 0);
    EXPECT_EQ(ugc_readstruct_guard_end(&outer), 0);
    // Without a guard the error is only reported; the reader gives 0.
    c = ugc22_cursor_over(bad, 1);
    EXPECT_EQ(ugc22_read_signed_int(&c, &v), 0);
    EXPECT_EQ(v, 0);
}

TEST_F(ContextTest, GuardIsDisabledAtItsDebugLevels) {
    DebugSettings keep;
    for (int level : {-151, 9029}) {
        dbg_settings().level = level;
        ugc_guard g{};
        EXPECT_EQ(ugc_readstruct_signal_setup(&g), UGC_POSTPONED) << level;
        // Ending a guard whose setup was postponed is allowed and gives 0, so callers need no
        // separate path.
        EXPECT_EQ(ugc_readstruct_guard_end(&g), 0);
    }
    // A debug level alone leaves guarding on.
    dbg_settings().level = 5;
    ugc_guard g{};
    ASSERT_EQ(ugc_readstruct_signal_setup(&g), 0);
    ugc_readstruct_error("reader", "Illegal UGC22C");
    EXPECT_EQ(ugc_readstruct_guard_end(&g), UGC_CORRUPT);
}

TEST_F(ContextTest, BannerLinesAreClassifiedOnce) {
    io.put(kName, "");
    struct Case {
        const char* line;
        int crlf;
        bool banner;
    };
    // The name alone does not make a banner: "#QM/" and "#Orv/" count, the same letters without
    // the slash do not. The line ending is reported for both kinds, but only a banner sets the
    // flag.
    const Case cases[] = {
        {"#VELMORA banner\r\n", 1, true}, {"#QM/x\n", 0, true}, {"#Orv/D\n", 0, true},
        {"#QMx\r\n", 1, false},           {"#Orv\n", 0, false}, {"plain\n", 0, false},
    };
    for (const Case& k : cases) {
        // The classification stays with the context, so each case needs a new one.
        memio::Context f(kName, "rb");
        EXPECT_EQ(ugc_check_record_banner_dossed(f, k.line), k.crlf) << k.line;
        EXPECT_EQ((ugc_get_flags(f) & UGC_FLAG_BANNER_CLASSIFIED) != 0, k.banner) << k.line;
        // Once classified, later lines do not change the answer.
        if (k.banner) {
            // The line passed here has the opposite ending, so an answer worked out anew would
            // differ from the remembered one.
            EXPECT_EQ(ugc_check_record_banner_dossed(f, k.crlf ? "x\n" : "x\r\n"), k.crlf);
        }
    }
}

TEST_F(ContextTest, CrLfPolicy) {
    DebugSettings keep;
    EXPECT_EQ(handle_errors_stripping(), 1);
    dbg_settings().level = 9129;
    EXPECT_EQ(handle_errors_stripping(), 0);
}

TEST_F(ContextTest, TraceLines) {
    DebugSettings keep;
    io.put(kName, "");
    memio::Context f(kName, "rb");
    ugc_set_display_name(f, L"part.prt");
    f.get()->lineNumber = 12;
    {
        vbtest::EnvGuard env("UGC_DEBUG", nullptr);
        // The reset makes the next trace take account of the environment set just before; without
        // it an earlier decision could still hold.
        ugc_debug_trace_reset();
        EXPECT_EQ(ugc_debug_trace(f, "text", "tag"), 0); // no debug level
        dbg_settings().level = 3;
        CaptureStdout();
        EXPECT_EQ(ugc_debug_trace(f, "text", "tag"), 1);
        EXPECT_EQ(ugc_debug_trace(nullptr, "alone", nullptr), 1);
        // With a context the line carries the display name and line number. Without one only
        // "UGC:" stands in front, and a null tag leaves just the separating space.
        EXPECT_EQ(GetCapturedStdout(), "UGC file part.prt(12):text tag\nUGC:alone \n");
    }
    {
        // The debug level is still 3 here, so the variable alone turns the trace off.
        vbtest::EnvGuard env("UGC_DEBUG", "false");
        ugc_debug_trace_reset();
        EXPECT_EQ(ugc_debug_trace(f, "text", "tag"), 0);
    }
    // Called after the guard's block has ended and the variable has its old value again, so that
    // later tests do not inherit the "false".
    ugc_debug_trace_reset();
}

TEST_F(ContextTest, FieldNames) {
    io.put(kName, "");
    memio::Context f(kName, "rb");
    const char* name = nullptr;
    const char* part = nullptr;
    // The name stops at the blank, the part is what stands between the parentheses, and the rest
    // of the line is dropped. 409599 is the highest id accepted; 409600 is refused below.
    EXPECT_EQ(ugc_add_field_name(f, 409599, "entry (Choice) rest\n"), 1);
    ASSERT_EQ(ugc_get_field_name(f, 409599, &name, &part), 1);
    EXPECT_STREQ(name, "entry");
    EXPECT_STREQ(part, "Choice");
    EXPECT_EQ(ugc_add_field_name(f, 4096, "plain\n"), 1);
    ASSERT_EQ(ugc_get_field_name(f, 4096, &name, &part), 1);
    EXPECT_STREQ(name, "plain");
    EXPECT_STREQ(part, "");
    // Names may have 35 characters. 36 are refused, for the name as well as for the part in
    // parentheses, and a refused entry is not stored, as the lookup of id 6 shows.
    EXPECT_EQ(ugc_add_field_name(f, 5, std::string(35, 'n').c_str()), 1);
    EXPECT_EQ(ugc_add_field_name(f, 6, std::string(36, 'n').c_str()), 0);
    EXPECT_EQ(ugc_add_field_name(f, 7, ("x(" + std::string(36, 'p') + ")").c_str()), 0);
    EXPECT_EQ(ugc_add_field_name(f, 409600, "x"), 0);
    EXPECT_EQ(ugc_add_field_name(f, -1, "x"), 0);
    EXPECT_EQ(ugc_get_field_name(f, 6, &name, &part), 0);
}

TEST_F(ContextTest, ContentHintsAndFileText) {
    io.put(kName, "");
    memio::Context f(kName, "rb");
    ugc_set_ofa_context(f, f.record(), 0);
    EXPECT_EQ(memio::store().hintModel, L"part.prt");
    EXPECT_EQ(memio::store().hintFlags, 1);
    EXPECT_EQ(memio::store().hintDependency, 0);
    // The retrieval options give the flags and the model name; an external tag file adds 0x0A.
    DbmsOp_Info options = *dbmsop_info_get_default(DBMSOP_RETRIEVE);
    options.flags = 0x100;
    options.model_name = L"model";
    f.get()->options = &options;
    f.get()->flags |= UGC_FLAG_EXTERNAL;
    ugc_set_ofa_context(f, f.record(), 1);
    EXPECT_EQ(memio::store().hintModel, L"model");
    // 0x100 from the options combined with the 0x0A of an external tag file.
    EXPECT_EQ(memio::store().hintFlags, 0x10A);
    EXPECT_EQ(memio::store().hintDependency, 2); // the retrieval mode
    char text[300];
    EXPECT_EQ(ugc_get_file_text(f, text), 1);
    EXPECT_STREQ(text, "/m/part.prt");
}

TEST_F(ContextTest, AccessorsOfInvalidContexts) {
    EXPECT_EQ(ugc_get_version(nullptr), -1);
    EXPECT_EQ(ugc_get_second_number(nullptr), -1);
    EXPECT_EQ(ugc_swap_mode_word(nullptr, 5), 0);
    io.put(kName, "");
    memio::Context f(kName, "rb");
    // The function returns the word it replaces: first the initial 0, then the 5 just stored.
    EXPECT_EQ(ugc_swap_mode_word(f, 5), 0);
    EXPECT_EQ(ugc_swap_mode_word(f, 6), 5);
    f.get()->tag = 1; // a context whose tag is wrong is not used
    EXPECT_EQ(ugc_get_version(f), -1);
    EXPECT_EQ(ugc_comment(f, "x"), 0);
    EXPECT_EQ(ugc_tell(f, nullptr), 0);
    // The tag is put right again before f is destroyed, so that closing it finds a valid context.
    f.get()->tag = UGC_VALID_TAG;
    EXPECT_EQ(ugc_new_file(nullptr, "rb", nullptr, 10), nullptr);
    // The counters run on from whatever was counted before, so only the difference between two
    // calls is checked.
    const int w = ugc_count_written();
    EXPECT_EQ(ugc_count_written(), w + 1);
    const int r = ugc_count_read();
    EXPECT_EQ(ugc_count_read(), r + 1);
}

TEST_F(ContextTest, ReadAheadNeedsTheThreadingSwitch) {
    // With threading off (as the library leaves it) no thread starts, whatever the file.
    vbtest::EnvGuard cpus("NUMBER_OF_PROCESSORS", "4");
    io.put(kName, std::string(0xB0000, 'r'));
    memio::store().remote = 1;
    memio::Context f(kName, "rb");
    f.get()->readLimit = 0xB0000;
    ugc_maybe_start_thread(f);
    EXPECT_EQ(f.get()->ahead.thread, nullptr);
    EXPECT_EQ(ugc_processor_count(), 4);
}

} // namespace

// --- a model file written by the library and read back through every reader ------------------------

namespace {

const char* const kModel = "/m/round.prt";

// Only the member that matches type is used; the other two are fillers. The low four bits of type
// choose it, so extra bits such as 0x400 do not matter there.
struct Entry {
    int level;
    int id;
    int type;
    double real;
    int32_t integer;
    const char* text;
};

// 1.0 / 3 and -1.5e-20 are here because the doubles are compared for equality after going through
// text: the text must carry enough digits to give back the same value.
const Entry kEntries[] = {
    {1, 1, UGC_TYPE_DOUBLE, 2.5, 0, nullptr},      {1, 2, UGC_TYPE_DOUBLE, 1.0 / 3, 0, nullptr},
    {2, 3, UGC_TYPE_INT, 0, -7, nullptr},          {2, 4, UGC_TYPE_STRING | 0x400, 0, 0, "a text value"},
    {1, 5, UGC_TYPE_DOUBLE, -1.5e-20, 0, nullptr},
};

const int32_t kInts[] = {0, -1, 127, 128, INT32_MIN, INT32_MAX};
// Negative zero equals zero in a comparison, and -1e-310 is a subnormal number. ReadModel
// therefore compares the bytes of each double and not its value.
const double kDoubles[] = {0.0, -0.0, 0.1, 1e300, -1e-310};
const char* const kStrings[] = {"", "name", "\xE9tude"};

// The bytes of the binary section.
std::string BinarySection() {
    unsigned char buf[512];
    unsigned char* p = buf;
    for (int32_t v : kInts)
        ugc22_write_signed_int(&p, &v);
    for (double v : kDoubles)
        ugc22_write_double(&p, &v);
    for (const char* s : kStrings)
        ugc22_write_string(&p, s);
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(p - buf));
}

// Writes a model file: header, comments, banner, table of contents, text entries, a binary section
// and the end marker. Returns the offsets of the binary section and of the end marker.
std::pair<long, long> WriteModel() {
    const std::string banner = "#VELMORA/D model banner\n";
    // Used only for its length; it must match the two lines that ugc_comment writes below, or the
    // banner offset in the header would be wrong.
    const std::string comments = "#first comment\n#second comment\n";
    // The header names the banner's offset, so its length is fixed first (eight hex digits).
    std::string header;
    // The first pass starts with an empty header and writes just the 31 bytes of comments as the
    // offset, 0000001f. The eight digits keep the header's length fixed, so the second pass can
    // add that length and get the true offset.
    for (int pass = 0; pass < 2; ++pass) {
        char first[128];
        std::snprintf(first, sizeof first, "#UGC:2 PART 1400 660 1 0 0 0 0 0 %08x\n",
                      static_cast<unsigned>(header.size() + comments.size()));
        header = std::string(first) + "#- PROD modeller\n#- UOBJ_ID 1 2 3\n#-END_OF_UGC_HEADER\n";
    }
    memio::Context f(kModel, "wb+");
    ugc_write_bytes(f, header.data(), static_cast<int64_t>(header.size()));
    ugc_comment(f, "first comment");
    ugc_comment(f, "second comment");
    ugc_write_bytes(f, banner.data(), static_cast<int64_t>(banner.size()));
    // Table of contents: two rows.
    ugc_toc_entry rows[2] = {};
    const std::u16string names[2] = {u"IndentTag", u"FeatRefData"};
    for (int i = 0; i < 2; ++i) {
        // The copy brings no terminator; the zeroed rows supply it.
        std::copy(names[i].begin(), names[i].end(), rows[i].name);
        rows[i].start = 100 * (i + 1);
        rows[i].size = 50;
        rows[i].count = 1;
        rows[i].version = 1360;
        rows[i].format = i == 0 ? 1 : 4;
        rows[i].bound = -1;
        rows[i].sum1 = 0x1234;
        rows[i].sum2 = 0xABCD;
        char line[200];
        ugc_toc_entry_to_text(&rows[i], line, sizeof line);
        ugc_write_bytes(f, line, static_cast<int64_t>(std::strlen(line)));
        ugc_write_bytes(f, "\n", 1);
    }
    // Text entries: level, field id, value text.
    for (const Entry& e : kEntries) {
        char text[128];
        // A number is passed by its address, a text by the address of the pointer to it.
        const void* value = (e.type & 0xF) == UGC_TYPE_DOUBLE ? static_cast<const void*>(&e.real)
                            : (e.type & 0xF) == UGC_TYPE_INT  ? static_cast<const void*>(&e.integer)
                                                              : static_cast<const void*>(&e.text);
        ugc_value_to_text(f, text, sizeof text, e.type, value, 0, nullptr, nullptr, nullptr);
        ugc_puts_simple(f, e.id, text, e.level);
    }
    ugc_flush_buffer(f);
    long binaryAt = 0;
    ugc_tell(f, &binaryAt);
    const std::string binary = BinarySection();
    ugc_write_bytes(f, binary.data(), static_cast<int64_t>(binary.size()));
    long endAt = 0;
    ugc_tell(f, &endAt);
    // Eleven characters and the line feed. endAt was taken before them, so it marks both the end
    // of the binary section and the start of this line.
    ugc_write_bytes(f, "#END_OF_UGC\n", 12);
    ugc_flush_buffer(f);
    return {binaryAt, endAt};
}

// Reads the model back; the first code that went wrong (0 when all is as written).
int ReadModel(long binaryAt, long endAt, bool check) {
    memio::Context f(kModel, "rb");
    if (!f.get()) return UGC_FAILURE;
    const char* header = nullptr;
    char line[UGC_HEADER_SIZE], type[UGC_HEADER_WORD];
    int form = 0, version = 0;
    if (ugc_read_header_file(L"round.prt", f.record(), UGC_HEADER_SIZE, line, &header, type, &form, nullptr,
                             0, &version, nullptr, nullptr, nullptr) <= 0)
        return UGC_CORRUPT;
    long banner = -1;
    int second = 0, language = 0;
    ugc_load_header_pmeta(header, nullptr, nullptr, nullptr, nullptr, nullptr, &language, nullptr, nullptr,
                          &banner, nullptr, nullptr, &second);
    if (check) {
        EXPECT_EQ(form, 2);
        EXPECT_EQ(version, 1400);
        EXPECT_EQ(second, 2);
        EXPECT_EQ(language, 1);
    }
    ugc_file* c = f;
    // The version and banner offset found in the header are put into the context by hand, before
    // go_to_ugc_banner_low is asked to go there.
    c->version = version;
    c->bannerPosition = banner;
    if (go_to_ugc_banner_low(f, nullptr, 0) != 0) return UGC_FAILURE;
    if (check) {
        EXPECT_EQ(ugc_get_banner_position(f), banner);
    }
    if (ugc_bgets(f, nullptr, nullptr) != 1 || !ugc_is_banner_line(ugc_get_line(f))) return UGC_EXHAUSTED;
    for (int i = 0; i < 2; ++i) {
        if (ugc_bgets(f, nullptr, nullptr) != 1) return UGC_NOT_FOUND;
        const ugc_toc_entry* row = string_to_toc(f, ugc_get_line(f), nullptr);
        if (!row) return UGC_NO_ROOM;
        if (check) {
            EXPECT_EQ(row->start, 100 * (i + 1));
            EXPECT_EQ(row->sum2, 0xABCD);
            EXPECT_EQ(row->format, i == 0 ? 1 : 4);
        }
    }
    for (const Entry& e : kEntries) {
        if (ugc_bgets(f, nullptr, nullptr) != 1) return UGC_NOT_FOUND;
        int level = 0, id = 0, at = 0;
        // The %n conversion is not counted in the result, so two is full success. It stores where
        // the value text begins, after the blank that follows the id.
        if (std::sscanf(ugc_get_line(f), "%d %d %n", &level, &id, &at) != 2) return UGC_REFUSED;
        std::string text = ugc_get_line(f) + at;
        text.pop_back(); // the line feed
        if (check) {
            EXPECT_EQ(level, e.level);
            EXPECT_EQ(id, e.id);
        }
        if ((e.type & 0xF) == UGC_TYPE_DOUBLE) {
            double v = 0;
            if (!ugc_text_to_value(f, text.c_str(), e.type, &v, 0)) return UGC_REFUSED;
            if (check) {
                EXPECT_EQ(v, e.real) << text;
            }
        } else if ((e.type & 0xF) == UGC_TYPE_INT) {
            int32_t v = 0;
            if (!ugc_text_to_value(f, text.c_str(), e.type, &v, 0)) return UGC_REFUSED;
            if (check) {
                EXPECT_EQ(v, e.integer);
            }
        } else {
            char* v = nullptr;
            if (!ugc_text_to_value(f, text.c_str(), e.type, &v, 0)) return UGC_REFUSED;
            if (check) {
                EXPECT_STREQ(v, e.text);
            }
            // Converting to a text allocates it, and the caller has to free it.
            memmgr_freemem(v);
        }
    }
    // The binary section, read as one bounded portion by a context of its own.
    memio::Context b(kModel, "rb");
    ugc_file* bc = b;
    bc->flags |= UGC_FLAG_BINARY;
    if (!ugc_set_position(b, binaryAt)) return UGC_FAILURE;
    bc->readLimit = endAt - binaryAt;
    if (ugc22_fill_buffer(b) < 0) return UGC_FAILURE;
    // The range takes in the guard records behind the data. If the section is cut short, the
    // readers run into these and not past the buffer.
    ugc22_cursor cur =
        ugc22_cursor_over(bc->cur, static_cast<size_t>(bc->buf + bc->count + ugc22_guard_bytes(b) - bc->cur));
    ugc_guard guard{};
    // Set up before the first value and ended after the last. The readers carry on after a fault,
    // so the loops need no checks and one result covers the whole section.
    ugc_readstruct_signal_setup(&guard);
    for (int32_t want : kInts) {
        int32_t v = 0;
        ugc22_read_signed_int(&cur, &v);
        if (check) {
            EXPECT_EQ(v, want);
        }
    }
    for (double want : kDoubles) {
        double v = 0;
        ugc22_read_double(&cur, &v);
        if (check) {
            EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0);
        }
    }
    for (const char* want : kStrings) {
        char text[32];
        ugc22_read_string_buf(&cur, text, sizeof text);
        if (check) {
            EXPECT_STREQ(text, want);
        }
    }
    if (const int r = ugc_readstruct_guard_end(&guard)) return r;
    if (!ugc_set_position(f, endAt)) return UGC_FAILURE;
    if (ugc_bgets(f, nullptr, nullptr) != 1 || std::strcmp(ugc_get_line(f), "#END_OF_UGC\n") != 0)
        return UGC_NOT_FOUND;
    return 0;
}

class ModelFileRoundTrip : public ::testing::Test {
protected:
    memio::Binding io;
};

TEST_F(ModelFileRoundTrip, EveryReaderGetsBackWhatWasWritten) {
    const auto [binaryAt, endAt] = WriteModel();
    EXPECT_EQ(ReadModel(binaryAt, endAt, true), 0);
    // Read in small pieces, the same.
    memio::store().readChunk = 7;
    EXPECT_EQ(ReadModel(binaryAt, endAt, true), 0);
}

TEST_F(ModelFileRoundTrip, TruncatedAndDamagedFilesFailWithACode) {
    const auto [binaryAt, endAt] = WriteModel();
    const std::string whole = io.get(kModel);
    // Every cut of the file fails with a code (the binary section is corrupt data) and never crashes.
    for (size_t n = 0; n < whole.size(); ++n) {
        io.put(kModel, whole.substr(0, n));
        // The offsets are those of the complete file, so in a shortened one they may lie beyond
        // its end.
        const int r = ReadModel(binaryAt, endAt, false);
        EXPECT_NE(r, 0) << n;
        // Both bounds are excluded. At binaryAt no byte of the section exists, so just some code
        // is required; from endAt on the section is complete and it is the end line that is
        // missing.
        if (n > static_cast<size_t>(binaryAt) && n < static_cast<size_t>(endAt)) {
            EXPECT_EQ(r, UGC_CORRUPT) << n;
        }
    }
    // A wrong byte inside the binary section.
    std::string damaged = whole;
    // The byte takes the place of the start of the first integer. Everything else, including the
    // length of the file, is as written, so the fault must come from the guarded readers.
    damaged[static_cast<size_t>(binaryAt)] = static_cast<char>(0xE2);
    io.put(kModel, damaged);
    EXPECT_EQ(ReadModel(binaryAt, endAt, false), UGC_CORRUPT);
    // No banner line.
    damaged = whole;
    // The replacement is also eight characters long, so all offsets stay right and only the search
    // for the banner can fail.
    damaged.replace(damaged.find("#VELMORA"), 8, "#NOTHING");
    io.put(kModel, damaged);
    EXPECT_EQ(ReadModel(binaryAt, endAt, false), UGC_FAILURE);
}

} // namespace
