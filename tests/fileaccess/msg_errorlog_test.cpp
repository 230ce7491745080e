// The error log "msgerror.txt": appended to in the current directory, reopened after it was closed,
// and never written through a link planted under its name.
#include "support/support.h"

#include "vbase/fileaccess/msg_errorlog.h"
#include "vbase/fileaccess/ofa.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The process's current directory for the scope.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) {
        // The layer's current-directory record is read once per process: it is the directory the
        // process started in, before and after this scope.
        ofa_get_cur_dir();
        if (!::getcwd(old_, sizeof old_)) old_[0] = '\0';
        EXPECT_EQ(::chdir(dir.c_str()), 0);
    }
    ~InDirectory() {
        msg_close_error_log();
        if (old_[0]) EXPECT_EQ(::chdir(old_), 0);
    }

private:
    char old_[PATH_MAX];
};

} // namespace

TEST(MsgErrorLog, AppendsInTheCurrentDirectory) {
    vbtest::TempDir dir;
    ::testing::internal::CaptureStdout(); // in case the order-debug switch is on
    {
        InDirectory here(dir.path());
        EXPECT_EQ(msg_append_error(L"first "), 1);
        EXPECT_EQ(msg_append_error(L"second\n"), 1);
        EXPECT_EQ(vbtest::ReadFile(dir.file("msgerror.txt")), "first second\n"); // written at once
        msg_close_error_log();
        EXPECT_EQ(msg_append_error(L"after closing\n"), 1);
        EXPECT_EQ(msg_append_error(nullptr), 0);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(vbtest::ReadFile(dir.file("msgerror.txt")), "first second\nafter closing\n");
}

TEST(MsgErrorLog, NeverThroughALink) {
    vbtest::TempDir dir;
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("msgerror.txt").c_str()), 0);
    ::testing::internal::CaptureStdout();
    {
        InDirectory here(dir.path());
        EXPECT_EQ(msg_append_error(L"redirected?"), 0);
        EXPECT_EQ(msg_append_error(L"again"), 0);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
}
