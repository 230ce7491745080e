// The message catalogue over small fixture files: the id layout, loading a numbered message file
// (missing, short and damaged files), the database's hash and key matching, directive expansion,
// the display chain, pseudo-translation.
#include "vbase/modelfile/msg.h"

#include "modelfile/memRecordIO.h"
#include "support/support.h"
#include "toolkit/dbg_settings.h"
#include "toolkit/orv_call_table.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A message file: the 92-byte header, index count + 1 offset lines (each plus the base), the texts.
std::string MessageFile(const std::vector<std::string>& texts, int base, std::string* block = nullptr) {
    // With texts "ab" and "c" and base 1000 the index lines read 1000, 1003 and 1005, since each
    // text takes its length plus a zero byte. The header is blanks with a marker in front and a
    // newline as its last byte, so the index starts on a line of its own.
    std::string header(MSG_FILE_HEADER, ' ');
    header.replace(0, 12, "MESSAGES 1.0");
    header.back() = '\n';
    std::string index, text;
    for (const std::string& t : texts) {
        index += std::to_string(text.size() + static_cast<size_t>(base)) + "\n";
        text += t;
        text.push_back('\0');
    }
    index += std::to_string(text.size() + static_cast<size_t>(base)) + "\n";
    if (block) *block = text;
    return header + index + text;
}

struct Displayed {
    std::wstring text;
    int cls;
    int newText;
};
std::vector<Displayed> g_shown;
void Output(const wchar_t* text, int zero, int cls, int newText) {
    EXPECT_EQ(zero, 0);
    g_shown.push_back({text, cls, newText});
}

// The arguments go through a va_list, so their types have to agree with the directives by hand.
// Numbers are passed by address (&n for %0d), strings as plain pointers, and the digit of a
// directive counts the arguments from 0.
int Fmt(wchar_t* out, int room, const wchar_t* message, ...) {
    va_list args;
    va_start(args, message);
    const int r = msg_fmt(out, room, message, args);
    va_end(args);
    return r;
}

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override { g_shown.clear(); }
    // The global pointers are dropped before the rows are freed: the file table points into rows_,
    // and a test's database is a local vector that has already gone. A test that changes another
    // global setting needs it put back here, or the next test inherits it.
    void TearDown() override {
        msg_set_file_table(nullptr, 0);
        msg_set_database(nullptr, 0);
        msg_set_output(nullptr);
        msg_set_display(1);
        msg_set_trail(1);
        msg_set_db_trace(0);
        for (msg_file_row& r : rows_) {
            std::free(r.index);
            std::free(r.text);
            memio::freeRecord(&r.record);
        }
        dbg_settings() = saved_;
    }
    /// Puts a message file at the file number (the table grows to hold it).
    void AddFile(int number, const std::string& bytes, int count, int base, int textSize) {
        // The vector may move when it grows, so the table is registered again at the end of each
        // call. Numbers that are skipped become zeroed rows.
        if (rows_.size() <= static_cast<size_t>(number))
            rows_.resize(static_cast<size_t>(number) + 1, msg_file_row{});
        const std::string name = "/msg/file" + std::to_string(number) + ".msg";
        io.put(name, bytes);
        msg_file_row& r = rows_[static_cast<size_t>(number)];
        // The record of an earlier file at this number is not released here, so a test that
        // replaces a file frees the old record first.
        memio::allocRecord(&r.record);
        memio::setName(r.record, nullptr, name.c_str(), 0);
        r.next = -1;
        r.index_count = count;
        r.index_base = base;
        r.text_size = textSize;
        msg_set_file_table(rows_.data(), static_cast<int>(rows_.size()));
    }
    void AddFile(int number, const std::vector<std::string>& texts, int base = 0) {
        std::string block;
        const std::string bytes = MessageFile(texts, base, &block);
        AddFile(number, bytes, static_cast<int>(texts.size()), base, static_cast<int>(block.size()));
    }
    memio::Binding io;
    std::vector<msg_file_row> rows_;
    dbgSettings saved_ = dbg_settings();
};

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> t;
    for (int i = 0; i < n; ++i)
        t.push_back("message " + std::to_string(i));
    return t;
}

TEST_F(Catalogue, IdsSelectFileClassAndIndex) {
    // The number splits by hex digits: 0xE45019 is file 0xE = 14, class 0x45 = 'E' and index 0x019
    // = 25. Message 25 starts 265 bytes into the block (ten texts of 10 bytes, fifteen of 11), so
    // its index line reads 1265 and the base of 1000 has to come off again.
    AddFile(14, Numbered(26), 1000);
    const wchar_t* text = nullptr;
    ASSERT_EQ(msg_translate(0xE45019, &text), 1);
    EXPECT_STREQ(text, L"message 25");
    int cls = 0, id = 0;
    ASSERT_EQ(msg_lookup(1, 0xE45019, nullptr, &cls, &text, &id), 1);
    EXPECT_EQ(cls, 'E');
    EXPECT_EQ(id, 0xE45019);
    EXPECT_NE(rows_[14].index, nullptr); // loaded once, kept
    ASSERT_EQ(msg_translate(0xE45000, &text), 1);
    EXPECT_STREQ(text, L"message 0");
}

TEST_F(Catalogue, MissingShortAndDamagedFiles) {
    const wchar_t* text = nullptr;
    EXPECT_EQ(msg_read_ID_file(3), 0); // no table
    AddFile(1, Numbered(3));
    EXPECT_EQ(msg_read_ID_file(7), 0); // beyond the table
    // The table ends at row 1, so file 7 is not there. The result is 0 but the text is still set,
    // to an error message; only the result tells the two apart.
    EXPECT_EQ(msg_translate(0x700000, &text), 0);
    EXPECT_STREQ(text, L"msg_translate: ERROR: message file 7 not found");

    std::string block;
    const std::string whole = MessageFile(Numbered(3), 0, &block);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Each entry stops the load at another stage: 50 of the 92 header bytes, an index of 4 bytes
    // that ends inside its second line, four lines without digits, and a text block 3 bytes short
    // of the 30 in the row.
    const Case cases[] = {
        {"short header", whole.substr(0, 50)},
        {"short index", whole.substr(0, MSG_FILE_HEADER + 4)},
        {"index not a number", whole.substr(0, MSG_FILE_HEADER) + "x\ny\nz\nw\n" + block},
        {"short text", whole.substr(0, whole.size() - 3)},
    };
    for (const Case& c : cases) {
        AddFile(2, c.bytes, 3, 0, static_cast<int>(block.size()));
        EXPECT_EQ(msg_read_ID_file(2), 0) << c.what;
        EXPECT_EQ(rows_[2].index, nullptr) << c.what;
        EXPECT_EQ(memio::rec(rows_[2].record)->open, false) << c.what;
        memio::freeRecord(&rows_[2].record);
    }
    // A file that does not exist.
    AddFile(2, "", 3, 0, 10);
    io.get("/msg/file2.msg");
    memio::store().files.erase("/msg/file2.msg");
    EXPECT_EQ(msg_read_ID_file(2), 0);
    memio::freeRecord(&rows_[2].record);

    // Offsets outside the text block and indexes beyond the count are not found.
    const std::string two = MessageFile(Numbered(2), 0, &block);
    AddFile(4, two, 2, 0, static_cast<int>(block.size()));
    ASSERT_EQ(msg_read_ID_file(4), 1);
    // The index is changed in memory after a good load, so this reaches the range check of the
    // lookup and not the loader. The block has 20 bytes: 9999 lies past its end, and -5 further
    // down lies before its start.
    rows_[4].index[1] = 9999;
    EXPECT_EQ(msg_translate(0x400001, &text), 0);
    EXPECT_STREQ(text, L"msg_translate: ERROR: message 1 not found in message file 4");
    EXPECT_EQ(msg_translate(0x400003, &text), 0);
    rows_[4].index[0] = -5;
    EXPECT_EQ(msg_translate(0x400000, &text), 0);
}

TEST_F(Catalogue, LongTextsAreCutNotFatal) {
    AddFile(1, {std::string(5000, 'x'), "after"});
    const wchar_t* text = nullptr;
    ASSERT_EQ(msg_translate(0x100000, &text), 1);
    EXPECT_EQ(std::wcslen(text), static_cast<size_t>(MSG_TEXT_MAX));
    ASSERT_EQ(msg_translate(0x100001, &text), 1);
    EXPECT_STREQ(text, L"after");
}

TEST_F(Catalogue, LoadedFilesAreChained) {
    AddFile(1, Numbered(1));
    AddFile(3, Numbered(1));
    // Files are linked in the order of loading, not by number: 3 comes first, so its row points to
    // 1, and row 1 ends the chain with -1.
    ASSERT_EQ(msg_read_ID_file(3), 1);
    ASSERT_EQ(msg_read_ID_file(1), 1);
    EXPECT_EQ(rows_[3].next, 1);
    EXPECT_EQ(rows_[1].next, -1);
}

TEST_F(Catalogue, DatabaseKeys) {
    std::vector<msg_db_slot> db(31);
    // "%CW" in front of a key gives the class 'W' and takes no part in the matching, as the lookup
    // of "file NOT found" shows.
    ASSERT_GE(msg_db_insert(db.data(), 31, L"%CWFile Not Found!", L"The file is missing."), 0);
    ASSERT_GE(msg_db_insert(db.data(), 31, L"Other key", L"Other message."), 0);
    msg_set_database(db.data(), 31);
    // Keys that differ only in case, blanks and punctuation hash alike and match.
    EXPECT_EQ(msg_db_hash(L"file not found", 31), msg_db_hash(L"FILE-NOT_FOUND.", 31));
    EXPECT_EQ(msg_db_keys_match(L"file not found", L"FILE-NOT_FOUND."), 1);
    EXPECT_EQ(msg_db_keys_match(L"a%1b", L"ab"), 1);
    EXPECT_EQ(msg_db_keys_match(L"...", L"..."), 1);
    EXPECT_EQ(msg_db_keys_match(L"...", L"!!!"), 0);
    int cls = 0;
    const wchar_t* m = msg_db_lookup(L"file NOT found", &cls, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m, L"The file is missing.");
    EXPECT_EQ(cls, 'W');
    m = msg_db_lookup(L"other  KEY", &cls, 1);
    ASSERT_NE(m, nullptr);
    // The variable still held 'W' from the lookup before, so this shows that an entry without a
    // class sets it back.
    EXPECT_EQ(cls, MSG_CLASS_NONE);
    EXPECT_EQ(msg_db_lookup(L"absent", &cls, 1), nullptr);
    EXPECT_EQ(cls, MSG_CLASS_NONE);
    const char* mb = msg_db_lookup_mb("Other Key", &cls);
    ASSERT_NE(mb, nullptr);
    EXPECT_STREQ(mb, "Other message.");
    // A full table ends the probe after one round.
    std::vector<msg_db_slot> full(3);
    for (const wchar_t* k : {L"a", L"b", L"c"})
        msg_db_insert(full.data(), 3, k, L"m");
    // With the 3 slots taken no empty one is left to end a search, so the insert and the lookup of
    // "zz" would run on forever if they waited for one.
    EXPECT_EQ(msg_db_insert(full.data(), 3, L"d", L"m"), -1);
    msg_set_database(full.data(), 3);
    EXPECT_EQ(msg_db_lookup(L"zz", &cls, 0), nullptr);
    // Without a database: nothing found, and the error log is told.
    msg_set_database(nullptr, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(msg_db_lookup(L"key", &cls, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Message DB wasn't loaded.\nMessage not found : key\nPlease check text tree.\n");
    EXPECT_EQ(memio::store().errorLog, L"\nMessage DB wasn't loaded.\nMessage Not Found:\n  key\n");
}

TEST_F(Catalogue, Directives) {
    wchar_t out[64];
    const int32_t n = 42;
    const double pi = 3.14159, big = 123456.78901, small = 0.5;
    const char* narrow = "narrow";
    const wchar_t* wideText = L"wide";
    ASSERT_EQ(Fmt(out, 64, L"%0d and 100%%", &n), 0);
    EXPECT_STREQ(out, L"42 and 100%");
    ASSERT_EQ(Fmt(out, 64, L"[%0(8.2)f]", &pi), 0);
    EXPECT_STREQ(out, L"[    3.14]");
    // The product is 1234567890.1, not a whole number, so four decimals would lose digits and the
    // exponent form is taken. For 0.5 it is 5000, and the fixed form stays.
    ASSERT_EQ(Fmt(out, 64, L"%0f", &big), 0); // fraction of 10,000 times the value is 0.1
    EXPECT_STREQ(out, L"1.2346e+05");
    ASSERT_EQ(Fmt(out, 64, L"%0f %0e", &small), 0);
    EXPECT_STREQ(out, L"0.5000 5.0000e-01");
    // The digits let a message use its arguments in another order and more than once. The width in
    // (-8) adds no blanks to the string, while (05) does pad the number below.
    ASSERT_EQ(Fmt(out, 64, L"%1s+%0w+%1(-8)s|", wideText, narrow), 0);
    EXPECT_STREQ(out, L"narrow+wide+narrow|");
    ASSERT_EQ(Fmt(out, 64, L"%0(05)d", &n), 0);
    EXPECT_STREQ(out, L"00042");
    // Quote directives.
    ASSERT_EQ(Fmt(out, 64, L"%Qsay %Qhi%4q"), 0);
    // The literal is in pieces because a hex escape swallows the hex digits behind it: 0x03 and
    // '2' written together would be one character. The %Q at the start of the message leaves
    // nothing in the output, the second becomes 0x03 and '2'.
    EXPECT_STREQ(out, L"say \x03"
                      L"2hi\x03"
                      L"4");
    // Errors: an unknown type, a missing digit.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Fmt(out, 64, L"%0x", &n), -1);
    EXPECT_EQ(Fmt(out, 64, L"50% off"), -1);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        " msg_fmt : %x : unknown type\n check messages text file msg_fmt: Missing digit after % in message: "
        "\"50% off\"\n");
    // Cut to the room.
    ASSERT_EQ(Fmt(out, 6, L"%0d%0d%0d", &n), 0);
    EXPECT_STREQ(out, L"42424");
}

TEST_F(Catalogue, TranslatedArguments) {
    std::vector<msg_db_slot> db(7);
    msg_db_insert(db.data(), 7, L"Yes", L"Oui");
    msg_set_database(db.data(), 7);
    wchar_t out[64];
    const char* key = "yes";
    const wchar_t* wkey = L"YES";
    const wchar_t* unknown = L"maybe";
    ASSERT_EQ(Fmt(out, 64, L"%0S %1W %2W", key, wkey, unknown), 0);
    EXPECT_STREQ(out, L"Oui Oui maybe");
}

TEST_F(Catalogue, DisplayChain) {
    msg_set_output(Output);
    AddFile(1, {"Value %0d in %1w", "plain text", "label"});
    const int32_t v = 7;
    const wchar_t* where = L"box.prt";
    ASSERT_EQ(msg_display(0x145000, &v, where), 0);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].text, L"Value 7 in box.prt");
    EXPECT_EQ(g_shown[0].cls, 'E');
    EXPECT_EQ(g_shown[0].newText, 1);
    const int32_t w = 8;
    ASSERT_EQ(msg_display(0x145000, &w, where), 0); // the same unexpanded text
    EXPECT_EQ(g_shown[1].newText, 0);
    ASSERT_EQ(msg_display(0x14C002), 0); // class L is shown as D
    EXPECT_EQ(g_shown[2].cls, 'D');
    EXPECT_EQ(g_shown[2].newText, 1);
    // Index 9 is past the 3 texts. Neither this call nor the one with the display off reaches the
    // output function, so the count stays at 3, but the results differ: -1 and 0.
    EXPECT_EQ(msg_display(0x145009), -1); // not found
    msg_set_display(0);
    EXPECT_EQ(msg_display(0x145001), 0);
    EXPECT_EQ(g_shown.size(), 3u);
}

std::vector<std::wstring> g_trail;
intptr_t Trail(const wchar_t* text, intptr_t) {
    g_trail.push_back(text);
    return 0;
}

TEST_F(Catalogue, TrailGetsSplitTexts) {
    g_trail.clear();
    orv_call_record record{};
    // The function is entered in the call table under this name, and the tree compares records by
    // name. The cast goes through void (*)(void), which GCC accepts for any function type without
    // a warning.
    std::strncpy(record.name, "msg_put_in_trl", sizeof record.name);
    record.bound = 1;
    record.fn = reinterpret_cast<orv_function>(reinterpret_cast<void (*)(void)>(Trail));
    btree* tree = create_btree(0);
    add_to_btree(tree, reinterpret_cast<uintptr_t>(&record), [](uintptr_t a, uintptr_t b) {
        return std::strncmp(reinterpret_cast<orv_call_record*>(a)->name,
                            reinterpret_cast<orv_call_record*>(b)->name, kOrvCallNameLength);
    });
    orv_call_table() = &tree;
    EXPECT_EQ(msg_display_ws_low(L"shown|||detail", 'I', 1, 1, 1, 1), 1);
    EXPECT_EQ(msg_display_ws_low(L"plain", 'I', 1, 1, 1, 1), 1);
    msg_set_trail(0);
    msg_display_ws_low(L"not in the trail", 'I', 1, 1, 1, 1);
    // The tree and the record are locals, so the global table lets go of them first. The ASSERT
    // comes after the clean-up because it returns from the test when it fails.
    orv_call_table() = nullptr;
    free_btree(&tree);
    ASSERT_EQ(g_trail.size(), 2u);
    EXPECT_EQ(g_trail[0], L"shown [detail]");
    EXPECT_EQ(g_trail[1], L"plain");
}

TEST_F(Catalogue, PseudoTranslation) {
    vbtest::EnvGuard tail("PIGLATIN_TAIL", nullptr);
    wchar_t out[64];
    const std::wstring twenty = L"Open the file please";
    ASSERT_EQ(twenty.size(), 20u);
    EXPECT_GT(msg_pseudo_translate(twenty.c_str(), out, 64), 0);
    EXPECT_STREQ(out, L"[\u00D6p\u00E9n th\u00E9 f\u00EDl\u00E9 pl\u00E9\u00E1s\u00E9!!!]");
    EXPECT_EQ(msg_pseudo_translate(L"yes", out, 64), 0);
    EXPECT_STREQ(out, L"YES");
    EXPECT_EQ(msg_pseudo_translate(L"SPG ANSWER NO", out, 64), 0);
    EXPECT_STREQ(out, L"NO");
    // Directives and markup stay; the part after "|" is left alone; no room, no brackets.
    msg_pseudo_translate(L"a %0d <tag> b|rest a", out, 64);
    EXPECT_STREQ(out, L"[\u00E1 %0d <tag> b!!!]|rest a");
    // Brackets, tail and terminator would need 9 places for "abc" and there are 5, so the letters
    // go in alone.
    msg_pseudo_translate(L"abc", out, 5);
    EXPECT_STREQ(out, L"\u00E1bc");
    vbtest::EnvGuard custom("PIGLATIN_TAIL", "#x");
    msg_pseudo_translate(twenty.c_str(), out, 64);
    // Position 21 lies behind the opening bracket and the 20 characters. Only the first character
    // of the setting is repeated; the x does not appear.
    EXPECT_EQ(std::wstring(out).substr(21), L"###]");
}

TEST_F(Catalogue, ClassTextsAndMissingEntries) {
    wchar_t out[8];
    EXPECT_EQ(msg_class_text('E', out), 2);
    EXPECT_STREQ(out, L"E:");
    EXPECT_EQ(msg_class_text('Z', out), 2);
    EXPECT_STREQ(out, L"U:");
    EXPECT_EQ(report_missing_trans_entry(L"item", L"german"), 1);
}

} // namespace
