// Tag structures read with threading on: the read-ahead thread reads and decodes the next buffer of
// a compressed or enciphered portion while the owner parses the one before, and every value comes
// back.
#include "vbase/host/threading.h"
#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_portion.h"
#include "vbase/modelfile/ugc_tagstruct.h"
#include "vbase/modelfile/ugc_text.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_test_tables.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace testhost;

const char* const kName = "/m/threads.prt";

// Builds an empty model file, adds the same sample once compressed and once also enciphered, then
// reads both back through a fresh context and compares. Each context is closed before the next
// opens the file.
TEST(TagStructThreads, CodedPortionsAreDecodedAhead) {
    ASSERT_EQ(vbase40_enable_threading(), 1);
    vbtest::EnvGuard cpus("NUMBER_OF_PROCESSORS", "2");
    vbtest::TempDir dir;
    // The stream is a temporary and closes at the end of this statement, so the key file is
    // complete before UGC_KEY_FILE names it.
    std::ofstream(dir.file("keys"))
        << "words 1 2 3 4 5 6 7 8 9 A B C D E\ntext threads-keys!!\nfirst 1 2 3\n";
    vbtest::EnvGuard keys("UGC_KEY_FILE", dir.file("keys").c_str());
    memio::Binding io;
    io.put(kName, "");
    {
        memio::Context w(kName, "wb+");
        const std::string start = FileStart();
        ugc_write_bytes(w, start.data(), static_cast<int64_t>(start.size()));
        ugc_comment(w, Banner());
        ASSERT_EQ(ugc_write_toc_area(w, 0, 0), 0);
        // 12 is the length of the end mark with its newline: 11 characters and 1.
        ugc_write_bytes(w, "#END_OF_UGC\n", 12);
        ASSERT_EQ(ugc_flush_buffer(w), 0);
    }
    // One sample is the source of both tags and the reference for both comparisons, so it is freed
    // last.
    Sample big = MakeSample(6, 40000);
    {
        memio::Context m(kName, "rb+");
        ASSERT_NE(ugc_get_header(m, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Packed", SampleTable(), &big, UGC_TAG_COMPRESS), 0);
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Hidden", SampleTable(), &big,
                                       UGC_TAG_COMPRESS | UGC_TAG_ENCIPHER | UGC_TAG_STREAM),
                  0);
        // Written after the enciphered tag and before the table of contents is saved.
        ASSERT_EQ(ugc_write_key_table_tag(m), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    memio::Context r(kName, "rb");
    ASSERT_NE(ugc_get_header(r, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
    for (const wchar_t* tag : {L"Packed", L"Hidden"}) {
        // Each tag is read into its own zeroed sample, so values left from the first tag cannot
        // hide a failed read of the second.
        Sample s{};
        ASSERT_EQ(ugc_read_tagstruct(r, tag, SampleTable(), &s), 0);
        EXPECT_EQ(Diff(big, s), "");
        EXPECT_EQ(r.get()->ahead.thread, nullptr); // the thread ends with the tag
        FreeSample(s);
    }
    // Correct values alone would also result if the owner did all the reading; this shows that
    // another thread took part.
    EXPECT_GT(memio::store().foreignReads, 0);
    FreeSample(big);
}

} // namespace
