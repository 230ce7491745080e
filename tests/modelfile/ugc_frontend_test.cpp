// The reader's front end: kinds and ages of files, the post function, files with CR LF line ends
// (with and without the host's permission), the first-line text of old files, whole-file unpacking
// with its failures, and the end of the work on a context; temporary copies never outlive it.
#include "vbase/modelfile/ugc_frontend.h"

#include "vbase/modelfile/lzw.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_host_functions.h"
#include "modelfile/ugc_test_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace testhost;

const char* const kName = "/m/front.prt";

// A header line of form 1 with the type, version, compatibility number and variant, the banner
// and an empty table (new form for 1251 and later, nothing before).
std::string File(const std::string& type, int version, int compat, int variant = 0,
                 const std::string& body = "") {
    std::string head = "#UGC:1 " + type + " " + std::to_string(version) + " " + std::to_string(compat) +
                       " 0 0 " + std::to_string(variant) + " ";
    const size_t banner = head.size() + 9;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08zx\n", banner);
    std::string file = head + hex + "#VELMORA banner\n";
    if (version >= 1251)
        file += "#UGC_TOC 1 2 100 17\n" + std::string(99, '#') + "\n" + std::string(99, '#') + "\n";
    return file + body + "#END_OF_UGC\n";
}

// Opens the file with a fresh context: whether the header was accepted (the context is gone when not).
class FrontTest : public ::testing::Test {
protected:
    bool Open(const std::string& bytes, int expected, ugc_post_fn post = nullptr,
              DbmsOp_Info* options = nullptr, int check = 0) {
        Close();
        io.put(kName, bytes);
        record_ = memio::openName(kName, "rb", 0);
        ctx_ = ugc_new_file(record_, "rb", nullptr, UGC_BUFFER_SIZE);
        ugc_set_options(ctx_, options);
        if (!ugc_get_header(ctx_, expected, &language_, nullptr, post, nullptr, nullptr, check, 0, nullptr)) {
            ctx_ = nullptr; // closed with its record
            record_ = nullptr;
            return false;
        }
        return true;
    }
    void Close() {
        if (ctx_) {
            EXPECT_EQ(ugc_close_input(ctx_), 0);
        }
        ctx_ = nullptr;
        record_ = nullptr;
    }
    void TearDown() override {
        Close();
        EXPECT_EQ(memio::store().liveRecords, 0); // every record, copies included, was freed
    }
    // The files of the store that are temporary copies.
    int Copies() {
        int n = 0;
        for (auto& [name, bytes] : memio::store().files)
            n += name.rfind("/tmp/", 0) == 0 ? 1 : 0;
        return n;
    }
    // The open context works on one temporary copy whose first entry is "Body"; closing the
    // context removes the copy.
    void ReadsCopyThenCloses() {
        EXPECT_EQ(Copies(), 1);
        EXPECT_EQ(ugc_go_to_first_entry(ctx_), 0);
        char text[UGC_LINE_SIZE] = {};
        EXPECT_NE(ugc_next_entry(ctx_, text, 0), nullptr);
        EXPECT_STREQ(text, "Body");
        Close();
        EXPECT_EQ(Copies(), 0);
    }

    memio::Binding io;
    Ofa_file* record_ = nullptr;
    ugc_file* ctx_ = nullptr;
    int language_ = 0;
};

TEST_F(FrontTest, KindsAndAges) {
    struct Case {
        std::string file;
        int expected;
        bool opens;
    };
    const Case cases[] = {
        {File("PART", 1400, 660), 1, true},
        {File("PART", 1400, 660), 2, false},             // another kind
        {File("NO_SUCH_KIND", 1400, 660), 1, false},     // not a kind at all
        {File("PART", 1400, 661), 1, false},             // too new
        {File("PART", 1400, 661), UGC_EXPECT_ANY, true}, // any kind, no age check
        {File("ASSEMBLY", 1400, 9999), UGC_EXPECT_HEADER_ONLY, true},
        {"#UGC:1 PART 1400\n#VELMORA\n#END_OF_UGC\n", 1,
         true}, // three values: the age is unknown, never too new
        {"#UGC:1 PART\n", 1, false},
        {"", 1, false},
        {"#UGC PART -1 box.prt 1 2\n#VELMORA\n#END_OF_UGC\n", UGC_EXPECT_ANY, false}, // names another file
        {"#UGC PART -1 box.prt 1 2\n#VELMORA\n#END_OF_UGC\n", UGC_EXPECT_HEADER_ONLY, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Open(c.file, c.expected), c.opens) << c.file;
}

TEST_F(FrontTest, TooNewFilesMayBeAllowedQuietly) {
    DbmsOp_Info options = *dbmsop_info_get_default(DBMSOP_RETRIEVE);
    options.part[DBMSOP_RETR_TOO_NEW] = 1; // too-new files may be retrieved
    EXPECT_FALSE(Open(File("PART", 1400, 700), 1, nullptr, &options));
    EXPECT_EQ(options.part[DBMSOP_RETR_TOO_NEW], 2); // the message was marked as suppressed
}

TEST_F(FrontTest, HeaderValuesReachTheContext) {
    ASSERT_TRUE(Open(File("PART", 1400, 660, 1), 1));
    EXPECT_EQ(ugc_get_version(ctx_), 1400);
    EXPECT_EQ(ctx_->headerVariant, 1);
    EXPECT_GT(ugc_get_banner_position(ctx_), 0);
    EXPECT_TRUE(ugc_get_flags(ctx_) & UGC_FLAG_HEADER_READ);
    EXPECT_EQ(language_, 0);
    EXPECT_STREQ(ugc_get_first_line(ctx_), L"NULL");
    std::string unknown = File("PART", 1400, 660);
    unknown.replace(unknown.find(" 660 0 "), 7, " 660 987 ");
    ASSERT_TRUE(Open(unknown, 1));
    EXPECT_EQ(language_, -1); // not a language of the table
}

TEST_F(FrontTest, FirstLineOfOldFiles) {
    const std::string file = "#UGC:1 PART 700 660 0 0 0\n# a comment\n#VELMORA\nfirst body line\r\r\nmore\n";
    ASSERT_TRUE(Open(file, 1));
    EXPECT_STREQ(ugc_get_first_line(ctx_), L"first body line");
}

TEST_F(FrontTest, PostFunctionErrorsCloseTheInput) {
    static int seenVersion = 0;
    auto ok = [](ugc_file*, ugc_header_answer*, int version, void*) { seenVersion = version; };
    auto fails = [](ugc_file* f, ugc_header_answer*, int, void*) { f->error = 42; };
    EXPECT_TRUE(Open(File("PART", 1400, 660), 1, +ok));
    EXPECT_EQ(seenVersion, 1400);
    EXPECT_FALSE(Open(File("PART", 1400, 660), 1, +fails));
}

TEST_F(FrontTest, FilesWithCarriageReturns) {
    std::string file = File("PART", 1400, 660, 0, "0 Body\n");
    std::string dos;
    for (char c : file) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    // Only the header is read: no correction is tried.
    EXPECT_TRUE(Open(dos, UGC_EXPECT_HEADER_ONLY));
    EXPECT_EQ(Copies(), 0);
    // Without the host's permission the file cannot be opened.
    EXPECT_FALSE(Open(dos, 1));
    EXPECT_EQ(Copies(), 0);
    // The host permits it: the context works on a corrected copy, which goes with the context.
    HostFunctions host;
    host.Bind(
        "correctfile_main", +[](int* permission) -> int {
            *permission = 1;
            return 0;
        });
    ASSERT_TRUE(Open(dos, 1));
    ReadsCopyThenCloses();
    // A host that refuses.
    HostFunctions refusing;
    refusing.Bind(
        "correctfile_main", +[](int*) -> int { return 1; });
    EXPECT_FALSE(Open(dos, 1));
    EXPECT_EQ(Copies(), 0);
}

// A project file (not stored with portions) whose bytes after the banner line are compressed.
std::string Packed(const std::string& rest) {
    const std::string head = "#UGC:1 PROJECT 1400 660 0 0 0 00000024\n#VELMORA banner\n";
    unsigned char* out = static_cast<unsigned char*>(memmgr_getmem(2 * rest.size() + 300));
    unsigned char* w = out;
    lzw_state* state = nullptr;
    compress_buffer(&w, reinterpret_cast<const unsigned char*>(rest.data()), &state,
                    static_cast<int64_t>(rest.size()), LZW_MODE_DEFAULT);
    lzw_compress_finish(&w, &state);
    std::string packed(reinterpret_cast<char*>(out), static_cast<size_t>(w - out));
    memmgr_freemem(out);
    return head + packed;
}

TEST_F(FrontTest, WholeFileUnpacking) {
    const std::string rest = "#UGC_TOC 1 2 100 17\n" + std::string(99, '#') + "\n" + std::string(99, '#') +
                             "\n" + "0 Body\n" + std::string(5000, '#') + "\n#END_OF_UGC\n";
    ASSERT_TRUE(Open(Packed(rest), 6, nullptr, nullptr, 1));
    ReadsCopyThenCloses();
    // Damaged packed data, no temporary name, a failing write: never opened, nothing left.
    std::string damaged = Packed(rest);
    damaged.resize(damaged.size() - 20);
    damaged += std::string(40, '\xFF');
    EXPECT_FALSE(Open(damaged, 6, nullptr, nullptr, 1));
    memio::store().failTempName = true;
    EXPECT_FALSE(Open(Packed(rest), 6, nullptr, nullptr, 1));
    memio::store().failTempName = false;
    memio::store().failingWrite = 1;
    EXPECT_FALSE(Open(Packed(rest), 6, nullptr, nullptr, 1));
    memio::store().failingWrite = -1;
    EXPECT_EQ(Copies(), 0);
}

TEST_F(FrontTest, EndingTheWork) {
    EXPECT_EQ(ugc_close_input(nullptr), 0);
    EXPECT_EQ(ugc_free(nullptr), UGC_INVALID);
    ASSERT_TRUE(Open(File("PART", 1400, 660), 1));
    EXPECT_EQ(ugc_free(ctx_), 1);
    EXPECT_EQ(ugc_free(ctx_), UGC_INVALID); // freed: no longer a context
    EXPECT_EQ(ugc_close_input(ctx_), 0);    // "invalid file"
    ugc_delete_file(ctx_);                  // the memory still goes back
    ctx_ = nullptr;
    memio::disposeRecord(&record_);
}

TEST_F(FrontTest, HeaderTooLongInTheBuffer) {
    io.put(kName, File("PART", 1400, 660));
    record_ = memio::openName(kName, "rb", 0);
    ctx_ = ugc_new_file(record_, "rb", nullptr, UGC_BUFFER_SIZE);
    ctx_->count = UGC_HEADER_SIZE; // a header text that fills the buffer
    EXPECT_FALSE(ugc_get_header(ctx_, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, nullptr));
    ctx_ = nullptr;
    record_ = nullptr;
}

} // namespace
