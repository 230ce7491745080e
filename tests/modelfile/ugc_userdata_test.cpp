// The end marker and user data: handling the marker while entries are read (with and without the
// host's consumer), finding it, old files whose user data ends the file, and keeping that user data
// behind the new end marker when a tag structure is inserted.
#include "vbase/modelfile/ugc_userdata.h"

#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_tagstruct.h"
#include "vbase/modelfile/ugc_text.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_host_functions.h"
#include "modelfile/ugc_test_tables.h"
#include "support/support.h"
#include "toolkit/dbg_settings.h"

#include <gtest/gtest.h>

#include <string>

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

using namespace testhost;

const char* const kName = "/m/user.prt";

class UserDataTest : public ::testing::Test {
protected:
    ugc_file* Open(const std::string& bytes, int version, const char* mode = "rb") {
        io.put(kName, bytes);
        ctx = std::make_unique<memio::Context>(kName, mode);
        ctx->get()->version = version;
        return *ctx;
    }
    long Tell() {
        long at = -1;
        ugc_tell(*ctx, &at);
        return at;
    }
    memio::Binding io;
    std::unique_ptr<memio::Context> ctx;
};

TEST_F(UserDataTest, MarkerHandling) {
    // Not the marker: 0, and the line buffer is emptied.
    ugc_file* f = Open("x\n", 1400);
    std::strcpy(f->line, "0 not a marker\n");
    EXPECT_EQ(ugc_read_user_data(f), 0);
    EXPECT_STREQ(f->line, "");
    // Files before version 105 never look further.
    f = Open("#UGC_USER_DATA\n", 104);
    std::strcpy(f->line, "#END_OF_UGC\n");
    EXPECT_EQ(ugc_read_user_data(f), 1);
    EXPECT_EQ(Tell(), 0);
    // The marker ends the file.
    f = Open("", 1400);
    std::strcpy(f->line, "#END_OF_UGC\n");
    EXPECT_EQ(ugc_read_user_data(f), 1);
    EXPECT_STREQ(f->line, "");
    // User data without a consumer: a trace when a debug level is set.
    vbtest::EnvGuard trace("UGC_DEBUG", nullptr);
    const dbgSettings saved = dbg_settings();
    dbg_settings().level = 3;
    f = Open("#UGC_USER_DATA host\nwhatever\n", 1400);
    std::strcpy(f->line, "#END_OF_UGC\n");
    CaptureStdout();
    EXPECT_EQ(ugc_read_user_data(f), 1);
    EXPECT_NE(GetCapturedStdout().find("W extra data.-END_OF_UGC is not the end of file"), std::string::npos);
    dbg_settings() = saved;
    // The host's consumer gets the line.
    static std::string seen;
    HostFunctions host;
    host.Bind(
        "unload_user_data", +[](wchar_t*, ugc_file*, char* line, int room) -> int {
            seen = std::string(line) + std::to_string(room);
            return 1;
        });
    f = Open("#UGC_USER_DATA host\nwhatever\n", 1400);
    std::strcpy(f->line, "#END_OF_UGC\n");
    EXPECT_EQ(ugc_read_user_data(f), 1);
    EXPECT_EQ(seen, "#UGC_USER_DATA host\n1023");
}

TEST_F(UserDataTest, FindingTheEndMarker) {
    const std::string body = "#UGC:1 PART 1400\n#VELMORA\n0 Body\n";
    ugc_file* f = Open(body + "#END_OF_UGC\n", 1400);
    ASSERT_EQ(ugc_find_end_marker(f), 0);
    EXPECT_EQ(Tell(), static_cast<long>(body.size()));
    f = Open(body + "#END_OF_UGC\n#UGC_USER_DATA\nuser\n", 1400);
    ASSERT_EQ(ugc_find_end_marker(f), 0);
    EXPECT_EQ(Tell(), static_cast<long>(body.size()));
    ASSERT_EQ(ugc_go_to_user_data(f), 0);
    EXPECT_EQ(Tell(), static_cast<long>(body.size() + 12));
    f = Open(body, 1400);
    ugc_set_position(f, 5);
    EXPECT_EQ(ugc_find_end_marker(f), UGC_FAILURE);
    EXPECT_EQ(Tell(), 5);
    EXPECT_EQ(ugc_go_to_user_data(f), UGC_FAILURE);
    f = Open("#END_OF_UG", 1400);
    EXPECT_EQ(ugc_find_end_marker(f), 0);
    EXPECT_EQ(Tell(), 10);
}

TEST_F(UserDataTest, TrailingUserDataOfOldFiles) {
    const std::string start = "#UGC:1 PART 959\n#VELMORA\n0 Body\n#END_OF_UGC\n";
    const std::string user = "#UGC_USER_DATA\nsome data\n#END_OF_USER_DATA\n";
    ugc_file* f = Open(start + user, 959);
    EXPECT_EQ(ugc_has_trailing_user_data(f), UGC_USER_DATA);
    EXPECT_EQ(Tell(), 0);
    f = Open(start, 959);
    EXPECT_EQ(ugc_has_trailing_user_data(f), -1);
    f = Open(start + user, 960);
    EXPECT_EQ(ugc_has_trailing_user_data(f), UGC_REFUSED);
    EXPECT_EQ(ugc_has_trailing_user_data(nullptr), UGC_REFUSED);
}

// An old-form table of contents for a version-959 file: 128 entry lines of 81 characters.
std::string OldFile(const std::string& user) {
    std::string file = "#UGC:1 PART 959 660 0 0 1\n#VELMORA banner\n@Toc 1 0\n1 1\n@entry 2 10\n";
    for (int i = 0; i < 128; ++i)
        file += "2 2 #" + std::string(80, ' ') + "\n";
    return file + "0 Body\n#END_OF_UGC\n" + user;
}

TEST_F(UserDataTest, InsertionKeepsTrailingUserDataBehindTheNewMarker) {
    // User data much longer than the tag: nothing of it may be left over behind the copy.
    const std::string user = "#UGC_USER_DATA\n" + std::string(3000, 'u') + "\n#END_OF_USER_DATA\n";
    io.put(kName, OldFile(user));
    Sample s = MakeSample(1, 0);
    {
        memio::Context m(kName, "rb+");
        ASSERT_NE(ugc_get_header(m, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), 0);
        ASSERT_EQ(ugc_insert_tagstruct(m, L"Tag", SampleTable(), &s, UGC_TAG_TEXT_IF_PLAIN), 0);
        EXPECT_EQ(ugc_save_toc(m), UGC_REFUSED); // the old form is not written
    }
    const std::string file = io.get(kName);
    const size_t marker = file.rfind("#END_OF_UGC\n");
    ASSERT_NE(marker, std::string::npos);
    EXPECT_EQ(file.substr(marker + 12), user);
    EXPECT_LT(file.find("#Tag\n"), marker);
    // No temporary file is left.
    for (auto& [name, bytes] : memio::store().files)
        EXPECT_NE(name.rfind("/tmp/", 0), 0u) << name;
    FreeSample(s);
}

TEST_F(UserDataTest, NewerFilesNeverSaveUserData) {
    Ofa_file* saved = reinterpret_cast<Ofa_file*>(1);
    ugc_file* f =
        Open("#UGC:1 PART 1400\n#VELMORA\n#END_OF_UGC\n#UGC_USER_DATA\nx\n#END_OF_USER_DATA\n", 1400, "rb+");
    EXPECT_EQ(ugc_save_user_data(f, &saved), 0);
    EXPECT_EQ(saved, nullptr);
}

} // namespace
