// Model files on real files through the file-access layer's record operations: a file written,
// its tags inserted, read back, deleted and read again; a compressed portion cut out of the file
// and decoded by compress(1); whole-file packed files unpacked into temporary copies that are
// gone when the context is; a file that cannot be written.
#include "vbase/fileaccess/ofa.h"
#include "vbase/modelfile/lzw.h"
#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_portion.h"
#include "vbase/modelfile/ugc_tagstruct.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_test_tables.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

using namespace testhost;

const char kKeys[] = "words 1 2 3 4 5 6 7 8 9 A B C D E\ntext fourteen-chars\nfirst 3 5 7\n";

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// A context over a file opened through the file-access layer; closed with its record.
class RealModel {
public:
    RealModel(const std::string& path, const char* mode) {
        Ofa_file* r = ofa_fopen_name_low(path.c_str(), mode, 0);
        if (r) ctx_ = ugc_new_file(r, mode, nullptr, UGC_BUFFER_SIZE);
        if (r && !ctx_) ofa_dispose(&r);
    }
    ~RealModel() { ugc_close_input(ctx_); }
    RealModel(const RealModel&) = delete;
    RealModel& operator=(const RealModel&) = delete;
    bool Header(int type = 1) {
        if (!ctx_) return false;
        if (!ugc_get_header(ctx_, type, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr)) {
            ctx_ = nullptr;
            return false;
        }
        return true;
    }
    operator ugc_file*() const { return ctx_; }

private:
    ugc_file* ctx_ = nullptr;
};

class RealFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(&ugc_rio(), &ugc_file_access_record_io());
        std::ofstream(keys_.file("keys")) << kKeys;
        path_ = dir_.file("model.prt");
    }

    void NewModel(const Sample& body, const std::string& packedBody = "") {
        RealModel w(path_, "wb+");
        ASSERT_NE(static_cast<ugc_file*>(w), nullptr);
        const std::string start = FileStart();
        ugc_write_bytes(w, start.data(), static_cast<int64_t>(start.size()));
        ugc_comment(w, Banner());
        ASSERT_EQ(ugc_write_toc_area(w, 0, 0), 0);
        ASSERT_EQ(ugc_writestruct(w, 0, SampleTable(), &body, nullptr), 0);
        if (!packedBody.empty())
            ugc_write_bytes(w, packedBody.data(), static_cast<int64_t>(packedBody.size()));
        ugc_write_bytes(w, "#END_OF_UGC\n", 12);
        ASSERT_EQ(ugc_flush_buffer(w), 0);
    }

    // The first entry of the file is the structure body.
    static void ExpectBody(ugc_file* m, const Sample& body) {
        ASSERT_EQ(ugc_go_to_first_entry(m), 0);
        char text[UGC_LINE_SIZE];
        ASSERT_NE(ugc_next_entry(m, text, 0), nullptr);
        Sample got{};
        ASSERT_EQ(ugc_readstruct(m, 0, SampleTable(), &got), 0);
        EXPECT_EQ(Diff(body, got), "");
        FreeSample(got);
    }

    vbtest::TempDir dir_, keys_, temp_;
    vbtest::EnvGuard keyFile_{"UGC_KEY_FILE", keys_.file("keys").c_str()};
    vbtest::EnvGuard tmp_{"TMPDIR", temp_.path().c_str()};
    vbtest::EnvGuard tmp2_{"TMP", temp_.path().c_str()};
    vbtest::EnvGuard tmp3_{"TEMP", temp_.path().c_str()};
    std::string path_;
};

TEST_F(RealFileTest, WriteReadInsertDeleteOnDisk) {
    Sample body = MakeSample(1), packed = MakeSample(2, 20000), secret = MakeSample(3);
    NewModel(body);
    {
        RealModel m(path_, "rb+");
        ASSERT_TRUE(m.Header());
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Packed", SampleTable(), &packed, UGC_TAG_COMPRESS), 0);
        ASSERT_EQ(
            ugc_insert_tagstruct(m, L"Secret", SampleTable(), &secret, UGC_TAG_ENCIPHER | UGC_TAG_STREAM), 0);
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Gone", SampleTable(), &secret, 0), 0);
        ASSERT_EQ(ugc_write_key_table_tag(m), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    {
        RealModel m(path_, "rb+");
        ASSERT_TRUE(m.Header());
        ASSERT_EQ(ugc_delete_tagstruct(m, L"Gone"), 0);
        ASSERT_EQ(ugc_save_toc(m), 0);
    }
    RealModel m(path_, "rb");
    ASSERT_TRUE(m.Header());
    ASSERT_NO_FATAL_FAILURE(ExpectBody(m, body));
    for (auto [tag, want] : {std::pair<const wchar_t*, Sample*>{L"Packed", &packed}, {L"Secret", &secret}}) {
        Sample s{};
        EXPECT_EQ(ugc_read_tagstruct(m, tag, SampleTable(), &s), 0);
        EXPECT_EQ(Diff(*want, s), "");
        FreeSample(s);
    }
    Sample s{};
    EXPECT_EQ(ugc_read_tagstruct(m, L"Gone", SampleTable(), &s), UGC_NOT_FOUND);

    // The compressed portion, cut out of the file, is a compress(1) stream.
    ugc_toc_entry* rows = nullptr;
    int count = 0;
    ASSERT_EQ(ugc_toc_rows(m, &rows, &count), 0);
    const std::string file = vbtest::ReadFile(path_);
    const size_t start = static_cast<size_t>(rows[0].start + ugc_get_banner_position(m)) + 8; // "#Packed\n"
    std::ofstream(dir_.file("cut.Z"), std::ios::binary)
        << file.substr(start, static_cast<size_t>(rows[0].size) - 8);
    const vbtest::ChildResult r = vbtest::RunChild({"/usr/bin/compress", "-dc", dir_.file("cut.Z")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(r.out.size(), 100000u);
    EXPECT_TRUE(Entries(temp_.path()).empty());
    FreeSample(body);
    FreeSample(packed);
    FreeSample(secret);
}

TEST_F(RealFileTest, PackedFilesAreUnpackedIntoCopiesThatGoAway) {
    // A project file is not stored with portions: the bytes after its banner line may be one
    // compressed stream.
    Sample body = MakeSample(4);
    std::string text;
    {
        NewModel(body);
        text = vbtest::ReadFile(path_);
    }
    std::string head = text.substr(0, text.find("#VELMORA"));
    head.replace(head.find(" PART "), 6, " PROJECT ");
    const size_t banner = text.find("#VELMORA");
    const size_t after = text.find('\n', banner) + 1;
    const std::string plain = text.substr(after);
    // Pack the rest with compress(1) itself.
    std::ofstream(dir_.file("rest"), std::ios::binary) << plain;
    const vbtest::ChildResult packed = vbtest::RunChild({"/usr/bin/compress", "-c", dir_.file("rest")});
    ASSERT_EQ(packed.exitCode, 0);
    std::ofstream(path_, std::ios::binary) << head + text.substr(banner, after - banner) + packed.out;
    {
        RealModel m(path_, "rb");
        ASSERT_TRUE(m.Header(6));
        EXPECT_EQ(Entries(temp_.path()).size() + Entries(dir_.path()).size(), 3u); // the copy exists
        ASSERT_NO_FATAL_FAILURE(ExpectBody(m, body));
    }
    // Closing deleted the copy, wherever it was made.
    for (const std::string& e : Entries(temp_.path()))
        ADD_FAILURE() << "left: " << e;
    EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"model.prt", "rest"}));

    // A packed file that would unpack beyond the limit fails, and leaves nothing behind.
    vbtest::EnvGuard limit("UGC_UNPACK_LIMIT", "100");
    {
        RealModel m(path_, "rb");
        EXPECT_FALSE(m.Header(6));
    }
    EXPECT_TRUE(Entries(temp_.path()).empty());
    EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"model.prt", "rest"}));
    FreeSample(body);
}

TEST_F(RealFileTest, ReadOnlyFilesTakeNoTags) {
    Sample body = MakeSample(5);
    NewModel(body);
    RealModel m(path_, "rb");
    ASSERT_TRUE(m.Header());
    const std::string before = vbtest::ReadFile(path_);
    EXPECT_EQ(ugc_insert_tagstruct(m, L"T", SampleTable(), &body, 0), UGC_REFUSED);
    EXPECT_EQ(vbtest::ReadFile(path_), before);
    FreeSample(body);
}

} // namespace
