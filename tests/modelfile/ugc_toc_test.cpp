// Table-of-contents rows (parsing, storing, the text form, formats, the row limit) and external tag
// files (names made only from checked tag names, switching records, the secondary file, deleting,
// reopening for update).
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_toc_impl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Checks the rows of a context's table of contents and the separate files that can hold a tag
// outside the model file. The fixture opens a context for update on a small in-memory model file.
// Rows enter the table parsed from text or stored directly, and both ways obey the same row limit.
// For an external tag the context switches to another record, is written through the usual calls
// and is then switched back, so a successful create needs its free before work on the model file
// goes on.
const char* const kModel = "/m/box.prt";

std::u16string Name(const ugc_toc_entry* row) {
    return row->name;
}

class TocTest : public ::testing::Test {
protected:
    void SetUp() override {
        io.put(kModel, "model body\n");
        f = std::make_unique<memio::Context>(kModel, "rb+");
        // The body has no header to take a version from, so it is set by hand; short rows inherit
        // this 1400.
        f->get()->version = 1400;
    }
    memio::Binding io;
    // Declared after the binding, so the context is destroyed first, while the store is still
    // bound.
    std::unique_ptr<memio::Context> f;
};

TEST_F(TocTest, ParsingRows) {
    int full = -1;
    EXPECT_EQ(string_to_toc(*f, "#UGC_TOC 1 2 80 17", &full), nullptr);
    EXPECT_EQ(full, 0);
    // Start and size are hex. A row that ends after them gets defaults: count 0, the context's
    // version, format 0 and bound 3.
    const ugc_toc_entry* row = string_to_toc(*f, "IndentTag 1a2 ff", &full);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(Name(row) == u"IndentTag");
    EXPECT_EQ(row->start, 0x1a2);
    EXPECT_EQ(row->size, 0xff);
    EXPECT_EQ(row->count, 0);
    EXPECT_EQ(row->version, 1400);
    EXPECT_EQ(row->format, 0);
    EXPECT_EQ(row->bound, 3);
    // In the long row the version, format and bound are decimal, but the two sums are hex like the
    // start and size.
    row = string_to_toc(*f, "FeatRefData 10 20 1 1360 4 5 beef 0001", &full);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->count, 1);
    EXPECT_EQ(row->version, 1360);
    EXPECT_EQ(row->format, 4);
    EXPECT_EQ(row->bound, 5);
    EXPECT_EQ(row->sum1, 0xbeef);
    EXPECT_EQ(row->sum2, 1);
    // Long names are cut to 35 units; starts beyond 32 bits saturate.
    row = string_to_toc(*f, (std::string(100, 'n') + " 123456789abcdef 1").c_str(), &full);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Name(row).size(), 35u);
    EXPECT_EQ(static_cast<uint32_t>(row->start), 0xFFFFFFFFu);
    // Parsing also appends: the three accepted lines are now rows, while the start line added
    // none.
    int count = 0;
    ugc_get_toc_rows(*f, &count);
    EXPECT_EQ(count, 3);
}

TEST_F(TocTest, TextFormRoundTrip) {
    ugc_toc_entry row{};
    const std::u16string name = u"caf\u00E9Tag";
    std::copy(name.begin(), name.end(), row.name);
    row.start = 0x7fffffff;
    row.size = static_cast<int32_t>(0xFFFFFFFFu);
    row.count = 1;
    row.version = 1360;
    row.format = 0x8B;
    row.bound = -1;
    row.sum1 = 0xABCD;
    row.sum2 = 0x12;
    char text[200];
    ASSERT_GT(ugc_toc_entry_to_text(&row, text, sizeof text), 0);
    // The accented letter becomes the single byte E9, format 0x8B prints as decimal 139, and the
    // sums are padded to four hex digits.
    EXPECT_STREQ(text, "caf\xE9Tag 7fffffff ffffffff 1 1360 139 -1 abcd 0012");
    const ugc_toc_entry* back = string_to_toc(*f, text, nullptr);
    ASSERT_NE(back, nullptr);
    // This compares the whole structure, so the unused tail of the name must be zero in the parsed
    // row too.
    EXPECT_EQ(std::memcmp(back, &row, sizeof row), 0);
    EXPECT_EQ(ugc_toc_entry_to_text(&row, text, 10), -1);
}

TEST_F(TocTest, Formats) {
    struct Case {
        int format;
        int valid;
    };
    // 0x08 and 0x10 exclude each other, as do 0x20 and 0x40, but one from each pair may be
    // combined. A flag such as 0x08 needs a nonzero low value beside it, and bits above the low
    // byte are refused.
    const Case cases[] = {{0, 1},
                          {1, 1},
                          {4, 1},
                          {2 | 0x08, 1},
                          {3 | 0x80, 1},
                          {5, 0},
                          {0x08, 0},
                          {1 | 0x08 | 0x10, 0},
                          {3 | 0x20 | 0x40, 0},
                          {0x101, 0},
                          {1 | 0x20, 1},
                          {1 | 0x40 | 0x10, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ugc_toc_format_valid(c.format), c.valid) << std::hex << c.format;
}

TEST_F(TocTest, StoringRows) {
    ugc_toc_entry row{};
    row.name[0] = u'T';
    row.format = 1;
    EXPECT_EQ(ugc_write_toc_entry(nullptr, &row, -1), UGC_INVALID);
    EXPECT_EQ(ugc_write_toc_entry(*f, &row, -1), UGC_INVALID); // no table yet
    ASSERT_EQ(ugc_init_toc_struct(*f), 0);
    EXPECT_EQ(ugc_write_toc_entry(*f, nullptr, -1), UGC_INVALID);
    EXPECT_EQ(ugc_write_toc_entry(*f, &row, 0), UGC_INVALID); // no row 0 yet
    // Index -1 appends a row, while an index from 0 on replaces an existing one; that is why the
    // store to row 0 failed before this and works below.
    ASSERT_EQ(ugc_write_toc_entry(*f, &row, -1), 0);
    EXPECT_TRUE(ugc_get_flags(*f) & UGC_FLAG_TOC_CHANGED);
    row.size = 9;
    ASSERT_EQ(ugc_write_toc_entry(*f, &row, 0), 0);
    row.format = 0x101;
    EXPECT_EQ(ugc_write_toc_entry(*f, &row, -1), UGC_INVALID);
    int count = 0;
    const ugc_toc_entry* rows = ugc_get_toc_rows(*f, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rows[0].size, 9);
    // The table holds at most 19,692 rows.
    row.format = 1;
    // Starts at 1 because the table already holds one row; the replacement and the refused format
    // added none.
    for (int i = 1; i < UGC_TOC_MAX_ROWS; ++i)
        ASSERT_EQ(ugc_write_toc_entry(*f, &row, -1), 0);
    EXPECT_EQ(ugc_write_toc_entry(*f, &row, -1), UGC_NO_ROOM);
    int full = 0;
    // The full flag tells the two null results apart: 1 means that the table has no room, 0 that
    // the line is not a row.
    EXPECT_EQ(string_to_toc(*f, "X 1 1", &full), nullptr);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(ugc_free_toc_struct(*f), 1);
    EXPECT_EQ(ugc_get_toc_rows(*f, &count), nullptr);
}

TEST_F(TocTest, LevelIdText) {
    EXPECT_EQ(ugc_set_toc_levid_str(*f, 3), 0); // no table
    ugc_init_toc_struct(*f);
    EXPECT_EQ(ugc_set_toc_levid_str(*f, 0), 0);
    ASSERT_EQ(ugc_set_toc_levid_str(*f, 12), 1);
    EXPECT_STREQ(f->get()->toc->records[0].levid, "2 12 ");
    // The length counts the trailing space but not the terminator.
    EXPECT_EQ(f->get()->toc->records[0].levidLength, 5);
}

TEST_F(TocTest, TagControlAnswers) {
    for (int answer : {0, 64, 128}) {
        memio::store().tagControl = answer;
        EXPECT_EQ(ugc_get_tag_control(*f, L"IndentTag", 0), answer);
    }
    // An answer other than 0, 64 or 128 is turned into 0.
    memio::store().tagControl = 5;
    EXPECT_EQ(ugc_get_tag_control(*f, L"IndentTag", 0), 0);
}

TEST_F(TocTest, TagNamesAreCheckedBeforeFileNamesAreMade) {
    // Null and empty names pass because a tag file can also be named without a tag. A single dot
    // is allowed, but two in a row are refused even inside a name.
    const struct {
        const wchar_t* tag;
        int valid;
    } cases[] = {
        {L"IndentTag", 1}, {L"a.b", 1}, {nullptr, 1}, {L"", 1},          {L"../evil", 0},   {L"a/b", 0},
        {L"a\\b", 0},      {L"c:x", 0}, {L"a..b", 0}, {L"tab\tname", 0}, {L"new\nline", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ugc_tag_name_valid(c.tag), c.valid) << (c.tag ? "tag" : "null");
    // The limit of 35 characters matches the length to which parsed row names are cut.
    EXPECT_EQ(ugc_tag_name_valid(std::wstring(35, L'x').c_str()), 1);
    EXPECT_EQ(ugc_tag_name_valid(std::wstring(36, L'x').c_str()), 0);
    // A refused name makes no record and no file.
    const int live = memio::store().liveRecords;
    EXPECT_EQ(ugc_external_tag_record(*f, L"../../etc/passwd"), nullptr);
    EXPECT_EQ(ugc_create_external_tag_file(*f, L"x/y", 1, 0), UGC_EXHAUSTED);
    EXPECT_EQ(memio::store().liveRecords, live);
    EXPECT_EQ(io.get(kModel), "model body\n");
    EXPECT_EQ(memio::store().files.size(), 1u);
}

TEST_F(TocTest, ExternalTagFiles) {
    Ofa_file* r = ugc_external_tag_record(*f, L"IndentTag");
    ASSERT_NE(r, nullptr);
    // The name is the model file's name, a dot, the tag and ".tag"; without a tag that middle part
    // is left out. The caller frees the record.
    EXPECT_EQ(memio::rec(r)->name, "/m/box.prt.IndentTag.tag");
    memio::freeRecord(&r);
    r = ugc_external_tag_record(*f, nullptr);
    EXPECT_EQ(memio::rec(r)->name, "/m/box.prt.tag");
    memio::freeRecord(&r);

    // Writing goes to the tag file; freeing switches back to the model file and its offset.
    ugc_set_position(*f, 5);
    ASSERT_EQ(ugc_create_external_tag_file(*f, L"IndentTag", 1, 0), 0);
    EXPECT_TRUE(ugc_get_flags(*f) & UGC_FLAG_EXTERNAL);
    EXPECT_EQ(memio::store().hintFlags & 0x0A, 0x0A);
    ugc_comment(*f, "IndentTag");
    EXPECT_EQ(ugc_free_external_tag_file(*f), 0);
    EXPECT_FALSE(ugc_get_flags(*f) & UGC_FLAG_EXTERNAL);
    EXPECT_EQ(io.get("/m/box.prt.IndentTag.tag"), "#IndentTag\n");
    EXPECT_EQ(ugc_get_record(*f), f->record());
    EXPECT_EQ(f->get()->offset, 5);

    // The secondary file stays open across tags.
    ASSERT_EQ(ugc_create_external_tag_file(*f, nullptr, 1, 1), 0);
    // Kept to show that the second create hands back the same record; the text of both tags then
    // ends up in one file, in order.
    Ofa_file* secondary = ugc_get_record(*f);
    ugc_comment(*f, "one");
    ugc_free_external_tag_file(*f);
    ASSERT_EQ(ugc_create_external_tag_file(*f, nullptr, 1, 1), 0);
    EXPECT_EQ(ugc_get_record(*f), secondary);
    EXPECT_TRUE(ugc_get_flags(*f) & UGC_FLAG_SECONDARY);
    ugc_comment(*f, "two");
    ugc_free_external_tag_file(*f);
    EXPECT_EQ(io.get("/m/box.prt.tag"), "#one\n#two\n");

    // A file that cannot be opened leaves the context on its model file.
    memio::store().failOpen = true;
    EXPECT_EQ(ugc_create_external_tag_file(*f, L"Other", 0, 0), 9);
    EXPECT_EQ(ugc_get_record(*f), f->record());
    EXPECT_FALSE(ugc_get_flags(*f) & UGC_FLAG_EXTERNAL);
    memio::store().failOpen = false;

    EXPECT_EQ(ugc_delete_external_tag_file(*f, L"IndentTag"), 0);
    EXPECT_FALSE(io.exists("/m/box.prt.IndentTag.tag"));
    EXPECT_EQ(ugc_delete_external_tag_file(*f, L"IndentTag"), 2); // the file layer's answer
    // The name is checked before the file layer is asked, which would answer 2 for a file that
    // does not exist.
    EXPECT_EQ(ugc_delete_external_tag_file(*f, L"a/b"), UGC_EXHAUSTED);
}

TEST_F(TocTest, ReopenForUpdate) {
    io.put("/m/ro.prt", "0123456789");
    memio::Context g("/m/ro.prt", "rb");
    char bytes[3];
    ASSERT_EQ(ugc_read_bytes(g, bytes, 3, 0), 3);
    // The read position survives the reopening: three bytes were read, so "xy" replaces "34".
    ASSERT_EQ(ugc_reopen_update(g), 0);
    EXPECT_STREQ(g.get()->openMode, "rb+");
    EXPECT_EQ(g.get()->writeOptions & 0x23, 0x23);
    ugc_write_bytes(g, "xy", 2);
    ugc_flush_buffer(g);
    EXPECT_EQ(io.get("/m/ro.prt"), "012xy56789");
    memio::Context h("/m/ro.prt", "rb");
    memio::store().failOpen = true;
    EXPECT_EQ(ugc_reopen_update(h), UGC_FAILURE);
}

} // namespace
