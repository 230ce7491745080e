// Reading tables of contents: the new form's start line, chains of tables (and chains that loop or
// never end), the old "Toc" structure, starts relative to the banner from version 960 on, the end of
// the recorded data, and writing the tables back when the rows outgrow them.
#include "vbase/modelfile/ugc_toc.h"

#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_tagstruct.h"
#include "vbase/modelfile/ugc_text.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_test_tables.h"
#include "modelfile/ugc_toc_impl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace testhost;

const char* const kName = "/m/toc.prt";

// A form-1 header of the version with the banner position, then the banner line.
std::string Head(int version, size_t* bannerAt) {
    std::string h = "#UGC:1 PART " + std::to_string(version) + " 660 0 0 0 ";
    const size_t banner = h.size() + 9;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08zx\n", banner);
    h += hex;
    *bannerAt = banner;
    return h + "#VELMORA banner\n";
}

// One entry line of a table, padded to the width.
std::string Line(const std::string& text, int width) {
    std::string l = text;
    l.resize(static_cast<size_t>(width - 1), ' ');
    return l + "\n";
}

// A new-form table of the lines (unused ones '#').
std::string Table(const std::vector<std::string>& rows, int lines, int width = 100) {
    std::string t = "#UGC_TOC 1 " + std::to_string(lines) + " " + std::to_string(width) + " 17\n";
    for (int i = 0; i < lines; ++i)
        t += Line(i < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(i)] : "#", width);
    return t;
}

std::string Hex(long v) {
    char t[24];
    std::snprintf(t, sizeof t, "%lx", v);
    return t;
}

class TocReadTest : public ::testing::Test {
protected:
    // Loads the tables of the file: the result and the row names.
    int Load(const std::string& file, std::vector<std::u16string>* names = nullptr, int version = 0) {
        io.put(kName, file);
        ctx = std::make_unique<memio::Context>(kName, "rb");
        ugc_file* f = *ctx;
        size_t banner = 0;
        if (version == 0) {
            EXPECT_NE(ugc_get_header(f, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
        } else {
            f->version = version;
            (void)banner;
        }
        const int r = ugc_load_toc(f);
        if (names) {
            int n = 0;
            ugc_toc_entry* rows = ugc_get_toc_rows(f, &n);
            for (int i = 0; i < n; ++i)
                names->push_back(rows[i].name);
        }
        return r;
    }
    memio::Binding io;
    std::unique_ptr<memio::Context> ctx;
};

TEST_F(TocReadTest, StartLines) {
    struct Case {
        const char* line;
        int result;
    };
    const Case cases[] = {
        {"#UGC_TOC 1 2 0 17", 0},    // valid, with an empty area
        {"#UGC_TOC 1 1 80 17", 100}, // a table needs more than one line
        {"#UGC_TOC 2 2 80 17", 100}, // the first number must be 1
        {"#UGC_TOC 1 2 80 18", 100}, // the last must be 17
        {"#UGC_TOC 1 2 -1 17", 100}, // no negative width
        {"#UGC_TOC 1 2 80", 100},    // four numbers
        {"@Toc 1 0", 100},           // the old form in a new file
    };
    for (const Case& c : cases) {
        size_t banner = 0;
        const std::string file =
            Head(1400, &banner) + c.line + "\n" + std::string(300, '#') + "\n#END_OF_UGC\n";
        EXPECT_EQ(Load(file), c.result) << c.line;
    }
}

TEST_F(TocReadTest, ChainsAreFollowedUntilAnUnusedLastLine) {
    size_t banner = 0;
    std::string file = Head(1400, &banner);
    // The first table's last line links to a second table behind the body (and a tag).
    const std::string body = "0 Body\n#Tag\n0 Tag\n";
    const size_t secondAt = file.size() + Table({}, 3).size() + body.size();
    const std::string link = "Link " + Hex(static_cast<long>(secondAt - banner)) + " 0";
    const std::string second = Table({"B 10 20 1 1360 1 -1 0000 0000", "C 30 40 1 1360 2 5 0000 0000"}, 3);
    file += Table({"A 1 2 1 1360 1 -1 0000 0000", "#", link}, 3) + body + second + "#END_OF_UGC\n";
    std::vector<std::u16string> names;
    ASSERT_EQ(Load(file, &names), 0);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(xar_count(&ctx->get()->toc->records), 2);
    // The position is back at the body.
    char text[UGC_LINE_SIZE];
    ASSERT_NE(ugc_next_entry(*ctx, text, 0), nullptr);
    EXPECT_STREQ(text, "Body");
    long end = 0;
    ASSERT_EQ(ugc_toc_data_end(*ctx, &end), 0);
    EXPECT_EQ(end, static_cast<long>(secondAt + second.size())); // the last table lies behind the rows
}

TEST_F(TocReadTest, ChainsThatLoopOrPointNowhereEnd) {
    size_t banner = 0;
    const std::string head = Head(1400, &banner);
    const long first = static_cast<long>(head.size());
    // A table whose link points back at itself.
    const std::string loop =
        head + Table({"A 1 2", "Self " + Hex(first - static_cast<long>(banner)) + " 0"}, 2) + "#END_OF_UGC\n";
    std::vector<std::u16string> names;
    EXPECT_EQ(Load(loop, &names), 100);
    EXPECT_EQ(ctx->get()->badToc, 1);
    // A link to a place without a table.
    const std::string nowhere = head + Table({"A 1 2", "Far 7fffff 0"}, 2) + "#END_OF_UGC\n";
    EXPECT_EQ(Load(nowhere), 100);
    // A link to a line that is no start line.
    const std::string wrong = head + Table({"A 1 2", "Odd " + Hex(1) + " 0"}, 2) + "#END_OF_UGC\n";
    EXPECT_EQ(Load(wrong), 100);
}

TEST_F(TocReadTest, OldFormStructure) {
    // Version 1200: the table is the structure "Toc" of the numbered text form.
    size_t banner = 0;
    std::string file = Head(1200, &banner);
    file.replace(file.find(" 0 0 0 "), 7, " 0 0 1 "); // header variant 1
    file += "@Toc 1 0\n1 1\n@entry 2 10\n";
    file += "2 2 IndentTag 40 20 1 1200 1 -1 0000 0000\n";
    file += "2 2 FeatRefData 60 30 1 1200 3 -1 0000 0000\n";
    for (int i = 2; i < 128; ++i)
        file += "2 2 #\n";
    file += "0 Body\n#END_OF_UGC\n";
    std::vector<std::u16string> names;
    ASSERT_EQ(Load(file, &names), 0);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"IndentTag", u"FeatRefData"}));
}

TEST_F(TocReadTest, StartsAreRelativeFromVersion960) {
    for (int version : {959, 960}) {
        size_t banner = 0;
        std::string file = Head(version < 960 ? 1400 : 1400, &banner);
        // Written by hand: an old version with a new-form table would not be read, so the version
        // under test only changes how the data end is taken.
        file += Table({"T 100 10 1 1360 1 -1 0000 0000"}, 2) + std::string(200, '#') + "\n#END_OF_UGC\n";
        ASSERT_EQ(Load(file), 0);
        ctx->get()->version = version;
        long end = 0;
        ASSERT_EQ(ugc_toc_data_end(*ctx, &end), 0);
        EXPECT_EQ(end, version >= 960 ? static_cast<long>(banner) + 0x110 : 0x110) << version;
    }
}

TEST_F(TocReadTest, SavingOutgrowsTheTableWithAChainedOne) {
    io.put(kName, "");
    {
        memio::Context w(kName, "wb+");
        const std::string start = FileStart();
        ugc_write_bytes(w, start.data(), static_cast<int64_t>(start.size()));
        ugc_comment(w, Banner());
        ASSERT_EQ(ugc_write_toc_area(w, 3, 100), 0);
        ugc_write_bytes(w, "#END_OF_UGC\n", 12);
        ugc_flush_buffer(w);
    }
    Sample s = MakeSample(1, 0);
    {
        memio::Context m(kName, "rb+");
        ASSERT_NE(ugc_get_header(m, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
        for (int i = 0; i < 9; ++i)
            ASSERT_EQ(ugc_insert_tagstruct(m, (L"T" + std::to_wstring(i)).c_str(), SampleTable(), &s, 0), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
        EXPECT_FALSE(ugc_get_flags(m) & UGC_FLAG_TOC_CHANGED);
    }
    std::vector<std::u16string> names;
    ASSERT_EQ(Load(io.get(kName), &names), 0);
    ASSERT_EQ(names.size(), 9u);
    EXPECT_TRUE(names[8] == u"T8");
    EXPECT_GE(xar_count(&ctx->get()->toc->records), 2);
    // Every tag is still readable, and new ones go behind the chained table.
    for (int i = 0; i < 9; ++i) {
        Sample got{};
        EXPECT_EQ(ugc_read_tagstruct(*ctx, (L"T" + std::to_wstring(i)).c_str(), SampleTable(), &got), 0) << i;
        EXPECT_EQ(Diff(s, got), "");
        FreeSample(got);
    }
    ctx.reset();
    {
        memio::Context m(kName, "rb+");
        ASSERT_NE(ugc_get_header(m, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
        ASSERT_EQ(ugc_insert_tagstruct(m, L"After", SampleTable(), &s, 0), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    names.clear();
    ASSERT_EQ(Load(io.get(kName), &names), 0);
    EXPECT_EQ(names.size(), 10u);
    Sample got{};
    EXPECT_EQ(ugc_read_tagstruct(*ctx, L"After", SampleTable(), &got), 0);
    FreeSample(got);
    FreeSample(s);
}

TEST_F(TocReadTest, RowsBeyondTheLineWidthAreRefused) {
    io.put(kName, "");
    memio::Context w(kName, "wb+");
    w.get()->version = 1400;
    const std::string start = FileStart();
    ugc_write_bytes(w, start.data(), static_cast<int64_t>(start.size()));
    ugc_comment(w, Banner());
    ASSERT_EQ(ugc_write_toc_area(w, 4, 64), 0);
    ugc_toc_entry row{};
    const std::u16string name(35, u'n');
    std::copy(name.begin(), name.end(), row.name);
    row.start = -1;
    row.size = -1;
    row.format = 1;
    ASSERT_EQ(ugc_write_toc_entry(w, &row, -1), 0);
    EXPECT_EQ(ugc_save_toc(w), UGC_NO_ROOM);
    EXPECT_EQ(ugc_write_toc_area(w, 1, 100), UGC_INVALID);
    EXPECT_EQ(ugc_write_toc_area(w, 4, 20), UGC_INVALID);
}

} // namespace
