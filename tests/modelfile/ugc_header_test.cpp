// Header files: reading the header through the record, parsing the first line by its form and the
// "#-" metadata lines, the host's pmeta loader, type and subtype names, compatibility numbers and
// the retrieval options.
#include "vbase/modelfile/ugc_header.h"

#include "modelfile/memRecordIO.h"
#include "toolkit/orv_call_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kName = "/m/head.prt";

// Filled by Sink during a read. It is global because the reader takes a plain function pointer,
// which cannot carry a fixture, so each test has to start by clearing it.
std::vector<std::string> g_messages;
void Sink(const char* text) {
    g_messages.push_back(text);
}

// What one read handed back, copied into owned strings so that a test can look at it after the
// record is gone. The form and the carriage-return flag start at -1, which keeps "not written"
// apart from a real 0.
struct Read {
    int result = 0;
    std::string header;
    std::string type;
    int form = -1;
    std::wstring name;
    int version = 0;
    int cr = -1;
};

class HeaderTest : public ::testing::Test {
protected:
    void SetUp() override { g_messages.clear(); }
    // Stores the bytes under kName, opens them as a record, reads the header and disposes of the
    // record before returning, so several calls in one test do not pile up records. A smaller
    // bufferSize lowers the limit given to the reader while the real buffer stays at
    // UGC_HEADER_SIZE. The prefix is text that goes before what the record holds.
    Read ReadHeader(const std::string& bytes, int bufferSize = UGC_HEADER_SIZE,
                    const char* prefix = nullptr) {
        io.put(kName, bytes);
        Ofa_file* record = memio::openName(kName, "rb", 0);
        Read r;
        char line[UGC_HEADER_SIZE];
        const char* header = nullptr;
        // Zeroed, as is the name below, so that an output the reader leaves alone reads back as an
        // empty string.
        char type[UGC_HEADER_WORD] = {};
        wchar_t name[UGC_HEADER_WORD] = {};
        // The display name is passed apart from the store path, which is why the expected messages
        // begin with "head.prt" and not with "/m/head.prt".
        r.result = ugc_read_header_file(L"head.prt", record, bufferSize, line, &header, type, &r.form, name,
                                        UGC_HEADER_WORD, &r.version, Sink, prefix, &r.cr);
        // The pointer stays null when no header is handed over, and building a std::string from
        // null is undefined. The guard turns that case into "", which the failure tests check for.
        if (header) r.header = header;
        r.type = type;
        r.name = name;
        memio::disposeRecord(&record);
        return r;
    }
    memio::Binding io;
};

TEST_F(HeaderTest, FormTwoHeaderWithMetadata) {
    const std::string text = "#UGC:2 PART/SHEETMETAL 1400 660 1 0 0 7 8 9 1f4\n"
                             "#- VERS 3 7\n"
                             "# a comment line is not kept\n"
                             "#- UOBJ_ID 1 2 3\n"
                             "#-END_OF_UGC_HEADER\n"
                             "body\n";
    const Read r = ReadHeader(text);
    ASSERT_GT(r.result, 0);
    EXPECT_EQ(r.form, 2);
    EXPECT_EQ(r.type, "PART/SHEETMETAL");
    EXPECT_EQ(r.version, 1400);
    EXPECT_EQ(r.header, "#UGC:2 PART/SHEETMETAL 1400 660 1 0 0 7 8 9 1f4\n#- VERS 3 7\n#- UOBJ_ID 1 2 3\n"
                        "#-END_OF_UGC_HEADER\n");
    // The result is the length of the kept text, not a position in the file: the dropped comment
    // line counts in neither.
    EXPECT_EQ(r.result, static_cast<int>(r.header.size()));
    EXPECT_EQ(r.cr, 0);

    char first[UGC_HEADER_WORD], type[UGC_HEADER_WORD];
    int form = -1, version = 0, compat = 0, language = 0, realForm = 0, variant = 0, second = 0;
    long banner = 0;
    int32_t extra[4] = {-1, -1, -1, -1};
    // The return value counts the words of the first line. "#UGC:2" is one word although it fills
    // two outputs, "#UGC" and 2; with the type, the version, the compatibility number, three small
    // numbers, 7 8 9 and 1f4 that makes 11.
    EXPECT_EQ(ugc_load_header_pmeta(r.header.c_str(), first, &form, type, &version, &compat, &language,
                                    &realForm, &variant, &banner, nullptr, extra, &second),
              11);
    EXPECT_STREQ(first, "#UGC");
    EXPECT_EQ(form, 2);
    EXPECT_EQ(compat, 660);
    EXPECT_EQ(language, 1);
    EXPECT_EQ(variant, 0);
    // The banner position is written in hexadecimal: 1f4 is 500.
    EXPECT_EQ(banner, 0x1f4);
    EXPECT_EQ(extra[0], 7);
    EXPECT_EQ(extra[1], 8);
    EXPECT_EQ(extra[2], 9);
    // The line has three extra numbers, yet the fourth slot changes from -1 to 0, so the whole
    // array is written.
    EXPECT_EQ(extra[3], 0);
    // The middle number of the "#- UOBJ_ID 1 2 3" line.
    EXPECT_EQ(second, 2);

    ugc_pmeta pmeta;
    // A set of bits, not a count of lines: this header gives 1 | 2, while the nine metadata lines
    // in MetadataLines give 1 | 2 | 4.
    EXPECT_EQ(ugc_parse_pmeta_lines(r.header.c_str(), &pmeta), 3);
    EXPECT_EQ(pmeta.version[0], 3);
    EXPECT_EQ(pmeta.version[1], 7);
    EXPECT_EQ(pmeta.uobj_id[0], 1);
    EXPECT_EQ(pmeta.uobj_id[1], 2);
    EXPECT_EQ(pmeta.uobj_id[2], 3);
}

TEST_F(HeaderTest, FailuresAndTheirMessages) {
    struct Case {
        const char* bytes;
        const char* message; // null: no message
    };
    // A first word other than "#UGC" fails silently, since the file is simply of another kind. A
    // first line of two words is reported as a bad magic number, and an empty file gets the
    // shorter message. Form 2 needs its "#-" lines closed by the end line, so both body text in
    // their place and a file that stops early are header errors.
    const Case cases[] = {
        {"#UGCX PART 1400\n", nullptr}, // not a model file
        {"#UGCX:2 PART 1400\n", nullptr},
        {"#UGC PART\n", "head.prt  : can not open for reading, bad magic number\n"},
        {"", "head.prt  : can not open for reading\n"},
        {"#UGC:2 PART 1400\nbody\n", "Error in header_file\n"},
        {"#UGC:2 PART 1400\n#- VERS 1 2\n", "Error in header_file\n"}, // no end line
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not per case, so the messages of the previous case must go
        // here or the count below would be off.
        g_messages.clear();
        const Read r = ReadHeader(c.bytes);
        EXPECT_EQ(r.result, 0) << c.bytes;
        EXPECT_EQ(r.header, "") << c.bytes;
        if (c.message) {
            // An assertion that stops the test, because the next line indexes the first message.
            ASSERT_EQ(g_messages.size(), 1u) << c.bytes;
            EXPECT_EQ(g_messages[0], c.message);
        } else {
            EXPECT_TRUE(g_messages.empty()) << c.bytes;
        }
    }
    // A header reaching the buffer size fails too.
    const Read full =
        ReadHeader("#UGC:2 PART 1400\n#- PROD " + std::string(200, 'p') + "\n#-END_OF_UGC_HEADER\n", 128);
    // The header is complete and its end line is present, so the size alone makes it fail: 17
    // bytes of first line and 209 of the PROD line already pass the limit of 128.
    EXPECT_EQ(full.result, 0);
}

// A negative version means that the file points to another one by name. With -1 the name is the
// next word of the same line; with -2 it is the first word of the following line. The result -1
// tells this case from a failure, which is 0.
TEST_F(HeaderTest, NamedFiles) {
    Read r = ReadHeader("#UGC PART -1 box.prt 1 2\n");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.name, L"box.prt");
    r = ReadHeader("#UGC PART -2\nnamed.asm trailing words\n");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.name, L"named.asm");
}

TEST_F(HeaderTest, CarriageReturnsAndPrefix) {
    // The first line ends with CR LF, which sets the flag to 1; the plain LF file of the form 2
    // test leaves it at 0.
    Read r = ReadHeader("#UGC PART 700 660 0 0 0\r\nrest\n");
    EXPECT_EQ(r.cr, 1);
    // The record starts after "#UGC", and the prefix supplies that word. The kept header is the
    // joined text, so it parses like one read from the start.
    r = ReadHeader(" PART 700 660\n", UGC_HEADER_SIZE, "#UGC");
    EXPECT_GT(r.result, 0);
    EXPECT_EQ(r.header, "#UGC PART 700 660\n");
}

TEST_F(HeaderTest, FirstLineByForm) {
    struct Case {
        const char* line;
        int count;
        int compat, language, realForm, variant;
        long banner;
    };
    // The old form has two more words before the compatibility number, so 660 is its sixth word,
    // and the text from "@" on is not counted: 9. In form 1 the compatibility number directly
    // follows the version. Missing values come back as -1 for the language and the banner, but as
    // 0 for the real form and the variant. The nine-digit banner still counts as a word, yet gives
    // the same -1 as no banner.
    const Case cases[] = {
        {"#UGC PART 700 word 5 660 1 1 0 @ rest", 9, 660, 1, 1, 0, -1},
        {"#UGC:1 PART 900 661 2 1 4", 7, 661, 2, 1, 4, -1},
        {"#UGC:1 PART 960 661 2 1 4 ffffffff0", 8, 661, 2, 1, 4, -1}, // eight digits at most
        {"#UGC:1 PART 960 661 2 1 4 12ab", 8, 661, 2, 1, 4, 0x12ab},
        {"#UGC:1 PART 1400 600", 4, 600, -1, 0, 0, -1},
        {"#UGC PART", 2, -1, -1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // 99 is not an expected value in any row, so an output that was not written shows up as a
        // mismatch.
        int compat = 99, language = 99, realForm = 99, variant = 99;
        long banner = 99;
        EXPECT_EQ(alloc_and_load_pmeta(c.line, nullptr, nullptr, nullptr, &compat, &language, &realForm,
                                       &variant, &banner, nullptr, nullptr),
                  c.count)
            << c.line;
        // With two words only the count is checked; the other numbers in that row are fillers.
        if (c.count < 3) continue;
        EXPECT_EQ(compat, c.compat) << c.line;
        EXPECT_EQ(language, c.language) << c.line;
        EXPECT_EQ(realForm, c.realForm) << c.line;
        EXPECT_EQ(variant, c.variant) << c.line;
        EXPECT_EQ(banner, c.banner) << c.line;
    }
}

TEST_F(HeaderTest, MetadataLines) {
    const std::string header = "#UGC:2 PART 1400 660 0 0 0\n"
                               "#- PROD  product-name\n"
                               "#- HOST server!x\n"
                               "#- DBID db\n"
                               "#- REVS 3,revision\n"
                               "#- RELL 300,short\n" // the count is cut to the line
                               "#- MACH linux\n"
                               "#- CMNM 005hello and more\n"
                               "#- CMNM 003abc\n"
                               "#- LINK " +
                               std::string(400, 'l') +
                               "\n"
                               "#-END_OF_UGC_HEADER\n";
    ugc_pmeta p;
    // REVS and RELL give a character count before the comma: 3 cuts "revision" to "rev", and 300
    // stops at the end of "short". CMNM has a count of three digits with the text right behind it,
    // and repeated lines are joined: 5 characters of "hello and more" and then 3 of "abc" make
    // "helloabc".
    EXPECT_EQ(ugc_parse_pmeta_lines(header.c_str(), &p), 1 | 2 | 4);
    EXPECT_STREQ(p.product, L"product-name");
    EXPECT_STREQ(p.host, L"server!x");
    EXPECT_STREQ(p.dbid, L"db");
    EXPECT_STREQ(p.revision, L"rev");
    EXPECT_STREQ(p.release, L"short");
    EXPECT_STREQ(p.machine, L"linux");
    EXPECT_EQ(std::string(p.comment, static_cast<size_t>(p.comment_length)), "helloabc");
    // The prefix "#- LINK " takes 8 of the 255 bytes, which leaves 247 of the 400 letters.
    EXPECT_EQ(std::wcslen(p.link), 255u - std::strlen("#- LINK ")); // lines are cut at 255 bytes
    // Without a UOBJ_ID line the numbers stay at -1, the value that is handed back through the
    // last output below.
    EXPECT_EQ(p.uobj_id[1], -1);
    // A header with "#-" lines but no user-object id hands back -1; one without "#-" lines nothing.
    int second = 77;
    ugc_load_header_pmeta(header.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, &second);
    EXPECT_EQ(second, -1);
    second = 77;
    ugc_load_header_pmeta("#UGC:2 PART 1400\n", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, &second);
    EXPECT_EQ(second, 77);
    // A negative comment count (read as a huge unsigned one) takes only what the line holds.
    ugc_pmeta big;
    ugc_parse_pmeta_lines("#UGC:2 PART 1400 660 0 0 0\n#- CMNM -05xy\n#-END_OF_UGC_HEADER\n", &big);
    EXPECT_EQ(std::string(big.comment, static_cast<size_t>(big.comment_length)), "xy");
    EXPECT_EQ(ugc_load_header_pmeta("no line end", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
}

// The host's loader: records each call's words.
struct LoaderCall {
    // The arguments after the first, shifted by one: a[0] is the loader's second argument. Some
    // are pointers kept as plain numbers, so they must not be followed once the call is over.
    intptr_t a[9];
    std::wstring texts[3];
};
std::vector<LoaderCall> g_calls;
intptr_t FakeLoader(void*, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6,
                    intptr_t a7, intptr_t a8, intptr_t a9) {
    LoaderCall c{{a1, a2, a3, a4, a5, a6, a7, a8, a9}, {}};
    g_calls.push_back(c);
    return 0;
}

// Registers FakeLoader in the host's call table under the name "alloc_and_load_pmeta", so that
// parsing a header reaches it. The tree holds the address of record_, not a copy, so the record is
// a member and outlives the tree.
class HostLoader : public HeaderTest {
protected:
    void SetUp() override {
        HeaderTest::SetUp();
        g_calls.clear();
        std::strncpy(record_.name, "alloc_and_load_pmeta", sizeof record_.name);
        record_.bound = 1;
        // The cast goes through a function type without parameters to the table's general type;
        // the call is valid only because the caller uses the loader's real signature.
        record_.fn = reinterpret_cast<orv_function>(reinterpret_cast<void (*)(void)>(FakeLoader));
        tree_ = create_btree(0);
        // The tree is ordered by name, compared over at most kOrvCallNameLength characters.
        add_to_btree(tree_, reinterpret_cast<uintptr_t>(&record_), [](uintptr_t a, uintptr_t b) {
            return std::strncmp(reinterpret_cast<orv_call_record*>(a)->name,
                                reinterpret_cast<orv_call_record*>(b)->name, kOrvCallNameLength);
        });
        orv_call_table() = &tree_;
    }
    void TearDown() override {
        // The table is global and points at a member of this fixture. It is unhooked before the
        // tree is freed, so that later tests find neither a freed tree nor a destroyed fixture.
        orv_call_table() = nullptr;
        free_btree(&tree_);
    }
    orv_call_record record_{};
    btree* tree_ = nullptr;
};

TEST_F(HostLoader, ReceivesTheFirstLineAndTheMetadata) {
    int target = 0;
    alloc_and_load_pmeta("#UGC:1 PART/MOLD 1400 660 0 0 0 1f4 @   12   34text!cut", nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, &target, nullptr);
    ASSERT_EQ(g_calls.size(), 1u);
    // The numbers after "@" arrive first, with the blanks between them skipped; "34text" gives 34
    // and the text behind it is separate.
    EXPECT_EQ(g_calls[0].a[0], 12);
    EXPECT_EQ(g_calls[0].a[1], 34);
    EXPECT_EQ(g_calls[0].a[5], 9); // MOLD
    g_calls.clear();
    alloc_and_load_pmeta("#UGC PART 700 name!42 5 660 1 0 0 @restText", nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, &target, nullptr);
    ASSERT_EQ(g_calls.size(), 1u);
    // In the old form the number comes from the fourth word instead: the part of "name!42" after
    // the exclamation mark.
    EXPECT_EQ(g_calls[0].a[1], 42);

    g_calls.clear();
    const char* header =
        "#UGC:2 PART 1400 660 0 0 0\n#- VERS 3 7\n#- HOST host:\n#- DBID db\n#- UOBJ_ID 1 2 3\n"
        "#-END_OF_UGC_HEADER\n";
    ugc_load_header_pmeta(header, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &target, nullptr, nullptr);
    ASSERT_EQ(g_calls.size(), 1u); // form 2 without a rest: only the metadata call
    // The words are only valid during the call; what they pointed at was checked there by value.
    EXPECT_EQ(g_calls[0].a[4], -1); // no subtype
}

// For a type name, what follows the slash does not matter, and two names may share one number, as
// with 28. An unknown type is 0, but an unknown subtype is -1, and subtype names are
// case-sensitive. Codes and types are not exact inverses: type 3 gives code 16, while code 11 also
// leads to type 3. Number 12 is a gap in the table, with no name and code -1.
TEST_F(HeaderTest, TypeAndSubtypeNames) {
    EXPECT_EQ(ugc_type_from_name("PART"), 1);
    EXPECT_EQ(ugc_type_from_name("PART/SHEETMETAL"), 1);
    EXPECT_EQ(ugc_type_from_name("DRAW_TABLE"), 28);
    EXPECT_EQ(ugc_type_from_name("DRFT_TABLE"), 28);
    EXPECT_EQ(ugc_type_from_name("INST_PARTX"), 50);
    EXPECT_EQ(ugc_type_from_name("UNKNOWN"), 0);
    EXPECT_EQ(ugc_type_from_name(nullptr), 0);
    EXPECT_STREQ(ugc_type_name(3), "SECTION");
    EXPECT_STREQ(ugc_type_name(25), "FOREIGN_MODEL");
    EXPECT_EQ(ugc_type_name(0), nullptr);
    EXPECT_EQ(ugc_type_name(12), nullptr);
    EXPECT_EQ(ugc_code_from_type(3), 16);
    EXPECT_EQ(ugc_code_from_type(7), -2);
    EXPECT_EQ(ugc_code_from_type(12), -1);
    EXPECT_EQ(ugc_type_from_code(11), 3);
    EXPECT_EQ(ugc_type_from_code(414), 0);
    EXPECT_EQ(ugc_type_count(), 62);
    EXPECT_EQ(ugc_subtype_from_name("BULK"), 1);
    EXPECT_EQ(ugc_subtype_from_name("SHEETMETAL"), 22);
    EXPECT_EQ(ugc_subtype_from_name("sheetmetal"), -1);
    EXPECT_EQ(ugc_subtype_from_name(""), -1);
    EXPECT_EQ(ugc_subtype_from_name(nullptr), -1);
}

// The highest compatibility number that is still accepted for a type: the front-end tests open a
// PART with 660 and refuse one with 661. Gaps and numbers outside the table give 0; 63 is just
// past the 62 types.
TEST_F(HeaderTest, CompatibilityNumbers) {
    EXPECT_EQ(get_long_term_comp_num_in(1), 660);
    EXPECT_EQ(get_long_term_comp_num_in(7), 1000);
    EXPECT_EQ(get_long_term_comp_num_in(39), 260);
    EXPECT_EQ(get_long_term_comp_num_in(25), 660);
    EXPECT_EQ(get_long_term_comp_num_in(12), 0); // not present
    EXPECT_EQ(get_long_term_comp_num_in(-1), 0);
    EXPECT_EQ(get_long_term_comp_num_in(63), 0);
}

TEST_F(HeaderTest, RetrievalOptions) {
    DbmsOp_Info* d = dbmsop_info_get_default(DBMSOP_RETRIEVE);
    EXPECT_EQ(d->check, DBMSOP_CHECK);
    EXPECT_EQ(d->reserved, -1);
    EXPECT_EQ(dbmsop_retr_get_retrmode(nullptr), 2);
    EXPECT_EQ(dbmsop_retr_can_retr_too_new(nullptr), 0);
    // Equal pointers: a kind outside the table falls back to the record of kind 0.
    EXPECT_EQ(dbmsop_info_get_default(11), dbmsop_info_get_default(0));

    // The default is handed out by pointer, so the test changes a copy; writing through d would
    // alter what later callers get.
    DbmsOp_Info r = *d;
    r.part[DBMSOP_RETR_MODE] = 5;
    r.part[DBMSOP_RETR_TOO_NEW] = 1;
    EXPECT_EQ(dbmsop_retr_get_retrmode(&r), 5);
    EXPECT_EQ(dbmsop_retr_can_retr_too_new(&r), 1);
    // The same slot set in a record of another kind is ignored, and the mode falls back to 2, as
    // it does for null.
    DbmsOp_Info other = *dbmsop_info_get_default(3);
    other.part[DBMSOP_RETR_MODE] = 5;
    EXPECT_EQ(dbmsop_retr_get_retrmode(&other), 2); // not a retrieval record
    // A record whose check value does not match is treated as if none was given: reading gives the
    // default, and changing it returns the error 92.
    DbmsOp_Info broken = r;
    broken.check = 1;
    EXPECT_EQ(dbmsop_retr_get_retrmode(&broken), 2);
    EXPECT_EQ(dbmsop_retr_suppress_too_new_msg(&broken), 92);
    EXPECT_EQ(dbmsop_retr_suppress_too_new_msg(nullptr), 92);

    struct Step {
        int before, after;
    };
    // Marking the message as suppressed turns 0 into 3, and both 1 and 3 into 2. The step from 1
    // to 2 is the one seen in the front end when a too-new file is refused.
    for (const Step s : {Step{0, 3}, Step{1, 2}, Step{3, 2}}) {
        r.part[DBMSOP_RETR_TOO_NEW] = s.before;
        EXPECT_EQ(dbmsop_retr_suppress_too_new_msg(&r), 0);
        EXPECT_EQ(r.part[DBMSOP_RETR_TOO_NEW], s.after);
    }
    // Both start with values that the call must overwrite, which proves that it writes 0 and null
    // as well.
    int first = 9;
    const wchar_t* second = L"x";
    EXPECT_EQ(dbmsop_info_get(d, &first, &second), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, nullptr);
    r.flags = 4;
    EXPECT_EQ(dbmsop_info_get(&r, &first, &second), 1);
    // The first output is the flags field itself, and the return value says whether it was set: 0
    // for the default, 1 with flags of 4.
    EXPECT_EQ(first, 4);
}

TEST_F(HeaderTest, AnswerRecord) {
    ugc_header_answer a{};
    ugc_header_answer_set_first(&a, 3);
    ugc_header_answer_set_last(&a, 4);
    ugc_header_answer_set_name(&a, std::wstring(40, L'n').c_str());
    EXPECT_EQ(a.first, 3);
    EXPECT_EQ(a.last, 4);
    // A name of 40 characters is cut to 31, followed by its terminator. The input is wchar_t, but
    // the record stores 16-bit units, hence the u16string.
    EXPECT_EQ(std::u16string(a.name).size(), 31u);
}

} // namespace
