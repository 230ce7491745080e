// The console printers, the diagnostic reports, the debug levels, the fatal-error log and the host
// description.
#include "toolkit/dbg_settings.h"
#include "vbase/toolkit/dbg.h"

#include "support/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

namespace {

// Every test starts with the settings off and leaves them off.
class Dbg : public ::testing::Test {
protected:
    // Copies the whole settings object, which the process shares, so a test may change any field
    // through settings() and TearDown puts all of them back at once.
    void SetUp() override { saved_ = dbg_settings(); }
    void TearDown() override { dbg_settings() = saved_; }
    dbgSettings& settings() { return dbg_settings(); }

private:
    dbgSettings saved_;
};

// Filled by the debuggerOutput callback, which captures nothing and therefore needs storage
// outside the test.
std::string g_debuggerText;
int g_debuggerSends = 0;

} // namespace

TEST_F(Dbg, PrintersWriteTheirStreamsAndCount) {
    CaptureStdout();
    // The pair printer adds the colon, two spaces and the newline itself; dbg_printf adds nothing
    // to its format.
    dbg_print_pair("reporter", "what happened");
    int n = dbg_printf("%d-%s", 7, "x");
    EXPECT_EQ(GetCapturedStdout(), "reporter:  what happened\n7-x");
    // The result is the number of characters printed, here the three of "7-x".
    EXPECT_EQ(n, 3);

    CaptureStderr();
    EXPECT_EQ(dbg_fprintf(stderr, "err %d\n", 1), 6);
    EXPECT_EQ(GetCapturedStderr(), "err 1\n");

    vbtest::TempDir dir;
    FILE* f = std::fopen(dir.file("other").c_str(), "w");
    ASSERT_NE(f, nullptr);
    dbg_fprintf(f, "to %s", "file"); // printed and flushed: readable before closing
    EXPECT_EQ(vbtest::ReadFile(dir.file("other")), "to file");
    std::fclose(f);
}

TEST_F(Dbg, DebuggerBoundTextIsCutTo4095) {
    settings().debuggerAttached = [] { return true; };
    settings().debuggerOutput = [](const char* text) {
        g_debuggerText = text;
        ++g_debuggerSends;
    };
    // Longer than the limit by 905 characters, so that the cut shows both in the return value and
    // in the text received.
    std::string longText(5000, 'x');
    CaptureStdout();
    CaptureStderr();
    // Answers the length after the cut, not the 5000 characters the format would produce.
    EXPECT_EQ(dbg_printf("%s", longText.c_str()), 4095);
    EXPECT_EQ(g_debuggerText, longText.substr(0, 4095));
    // With a debugger attached the stream argument no longer decides the destination: text meant
    // for standard error goes to the same callback, and both captured streams stay empty.
    dbg_fprintf(stderr, "short %d", 2);
    EXPECT_EQ(g_debuggerText, "short 2");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(GetCapturedStdout(), "");
    // Each printer call makes one send; the long text is cut rather than delivered in pieces.
    EXPECT_EQ(g_debuggerSends, 2);

    // Without a tracer the text goes to the console as usual.
    settings().debuggerAttached = [] { return false; };
    CaptureStdout();
    dbg_printf("console");
    EXPECT_EQ(GetCapturedStdout(), "console");
    EXPECT_EQ(g_debuggerSends, 2);
}

TEST_F(Dbg, RedirectSendsTextToFilesInTheWorkingDirectory) {
    vbtest::TempDir dir;
    // Runs in a child because it changes the working directory and leaves the redirect files open,
    // neither of which should reach later tests. Exit code 9 tells a failed chdir from wrong file
    // contents, which give 1.
    EXPECT_EXIT(
        {
            if (::chdir(dir.path().c_str()) != 0) std::_Exit(9);
            dbg_settings().redirect = 1;
            dbg_printf("out %d\n", 1);
            dbg_printf("out %d\n", 2); // the file is held open
            dbg_fprintf(stderr, "err\n");
            bool ok =
                vbtest::ReadFile("std.out") == "out 1\nout 2\n" && vbtest::ReadFile("std.err") == "err\n";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Dbg, ReportsAreSilentWhileTheirSettingsAreOff) {
    CaptureStdout();
    CaptureStderr();
    // The reports answer 0 when they are off, so a caller can tell a suppressed report from one
    // that was handled.
    EXPECT_EQ(dbg_err_crash("f", "serious %d", 1), 0);
    EXPECT_EQ(dbg_order_debug("f", "order %d", 1), 0);
    EXPECT_EQ(dbg_info_message("f", "info %d", 1), 0);
    fatal_error_log("f", "fatal %d", 1);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(Dbg, ReportsPrintWhenTurnedOn) {
    // orderDebug switches dbg_order_debug and dbg_err_crash on, and level decides whether text
    // appears. The first row shows the split: with orderDebug 1 and level 0 the result is 1 but
    // nothing is printed.
    struct Row {
        int orderDebug, level;
        // A plain function pointer, so that calls with different variable arguments fit one table.
        int (*report)();
        int result;
        const char* text;
    } rows[] = {
        {1, 0, [] { return dbg_order_debug("f", "x %d", 1); }, 1, ""},
        {1, 5, [] { return dbg_order_debug("f", "x %d", 1); }, 1, "f:  x 1 (ORDER_DEBUG)\n"},
        {1, 5, [] { return dbg_order_debug("f", nullptr); }, 1, "f:   (ORDER_DEBUG)\n"},
        {1, 5, [] { return dbg_order_debug(nullptr, "x"); }, 1, ""},
        {0, 5, [] { return dbg_info_message("f", "x %d", 2); }, 1, "f:  x 2 (INFO MESSAGE)\n"},
        {0, 5, [] { return dbg_info_message(nullptr, "x %d", 2); }, 1, "x 2\n"},
        {0, 5, [] { return dbg_info_message("f", nullptr); }, 1, "f:   (INFO MESSAGE)\n"},
        {0, 5, [] { return dbg_err_crash("f", "x"); }, 0, ""},
        {1, 0, [] { return dbg_err_crash("f", "x"); }, 1,
         "dbg_err_crash() -- continuing from serious error (ORDER_DEBUG).\n"},
    };
    // A null function name silences the order report but only drops the prefix of the info
    // message. The rows for dbg_err_crash avoid having both settings on, because that combination
    // ends the process and needs the separate test below.
    for (const Row& r : rows) {
        settings().orderDebug = r.orderDebug;
        settings().level = r.level;
        CaptureStdout();
        EXPECT_EQ(r.report(), r.result) << r.text;
        EXPECT_EQ(GetCapturedStdout(), r.text);
    }
}

TEST_F(Dbg, SeriousErrorWithALevelCrashesOut) {
    // The check reads only the child's standard error, while the reports go to standard output, so
    // dup2 joins the two. The flush before it writes out text already buffered, which would
    // otherwise land in the compared output.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            ::dup2(2, 1);
            dbg_settings().orderDebug = 1;
            dbg_settings().level = 3;
            dbg_err_crash("reader", "bad record %d", 4);
        },
        ::testing::ExitedWithCode(2),
        ::testing::StrEq("reader:  bad record 4\ndbg_err_crash() -- crashing out in ORDER_DEBUG ONLY.\n"
                         "Serious internal error; cannot continue.\n"));
}

TEST_F(Dbg, LevelQueries) {
    const int more[] = {5, 7};
    // A level is active when it equals the current one or stands in the extra list. With level
    // 9129 and the list 5, 7, asking for 5 gives 1 and for 6 gives 0. Level 0 follows the same
    // comparison: it is active only while the current level is 0.
    struct Row {
        int level;
        bool withList;
        int asked, active;
    } rows[] = {
        {0, false, 0, 1},   {0, false, 1, 0},   {0, false, 9029, 0}, {9129, true, 9129, 1},
        {9129, true, 5, 1}, {9129, true, 7, 1}, {9129, true, 6, 0},  {9129, true, 0, 0},
    };
    for (const Row& r : rows) {
        settings().level = r.level;
        // Pointer and count are set together, since the list has no end marker of its own.
        settings().activeLevels = r.withList ? more : nullptr;
        settings().activeLevelCount = r.withList ? 2 : 0;
        EXPECT_EQ(dbg_level_active(r.asked), r.active) << r.level << " " << r.asked;
        EXPECT_EQ(dbg_get_level(), r.level);
        EXPECT_EQ(dbg_is_off(), r.level == 0);
    }
    // Being switched on is not enough for test mode: 9429 is a non-zero level and still answers 0.
    for (int level : {9029, 9129, 9229, 9329, 9429, 0}) {
        settings().level = level;
        EXPECT_EQ(dbg_is_test_mode(), level != 9429 && level != 0) << level;
    }
}

TEST_F(Dbg, FatalLogWritesToStandardErrorOrItsFile) {
    // With no file name set, the report goes to standard error.
    settings().fatalLog = 1;
    CaptureStderr();
    fatal_error_log("loader", "cannot read %s", "x.res");
    EXPECT_EQ(GetCapturedStderr(), "\n*** FATAL ERROR in loader : ***\n\tcannot read x.res\n");

    // The first log file of the process is written anew, later reports are appended.
    vbtest::TempDir dir;
    std::string log = dir.file("fatal.log");
    {
        // The old line is there to be lost: it would show in the comparison below if the first
        // report appended instead of starting the file anew.
        FILE* f = std::fopen(log.c_str(), "w");
        std::fputs("old content\n", f);
        std::fclose(f);
    }
    // The choice between writing anew and appending is kept for the whole process, so a test that
    // logs to a file before this one would change the outcome.
    settings().fatalLogName = log.c_str();
    fatal_error_log("a", "one");
    fatal_error_log("b", "two %d", 2);
    // Each report opens with its own newline, which makes the empty line between the two.
    EXPECT_EQ(vbtest::ReadFile(log),
              "\n*** FATAL ERROR in a : ***\n\tone\n\n*** FATAL ERROR in b : ***\n\ttwo 2\n");
}

TEST_F(Dbg, FatalLogCrashesUnlessTheFilterSparesTheFunction) {
    settings().fatalCrash = 1;
    // The filter answers 0 to spare a function and non-zero to let the crash go ahead.
    settings().fatalFilter = [](const char* function) {
        return std::strcmp(function, "spared") == 0 ? 0 : 1;
    };
    // Called in the test process itself, outside any child: if the filter were ignored, the whole
    // test program would end here.
    fatal_error_log("spared", "nothing happens");
    // fatalLog is off in this test, so the closing message stands alone and the "stop" text is not
    // printed.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            ::dup2(2, 1);
            fatal_error_log("other", "stop");
        },
        ::testing::ExitedWithCode(2), ::testing::StrEq("Serious internal error; cannot continue.\n"));
}

TEST(MachineInfo, LayoutFromThePlatformsAnswers) {
    machine_info info;
    // Fills the structure with non-zero bytes, so a field left unwritten or without its terminator
    // cannot pass for an empty or correct string.
    std::memset(&info, 'z', sizeof info);
    dbg_fill_machine_info(&info, {"Linux", 6, 1, 0x12345}, {"Model X", "VendorY", 2400, true});
    EXPECT_STREQ(info.os_name, "Linux");
    EXPECT_STREQ(info.os_version, "6.1");
    // 0x12345 cut to 16 bits is 0x2345, which is 9029 in decimal.
    EXPECT_STREQ(info.os_build, "9029"); // low 16 bits of 0x12345
    EXPECT_STREQ(info.reserved, "");
    // The parts are joined with a leading space and two spaces between them, and the clock rate is
    // followed by its unit.
    EXPECT_STREQ(info.processor, " Model X  VendorY  2400 MHz");

    dbg_fill_machine_info(&info, {"", 0, 0, 0}, {});
    // Empty answers from the platform become "Unknown" rather than empty strings.
    EXPECT_STREQ(info.os_name, "Unknown");
    EXPECT_STREQ(info.processor, "Unknown");

    // A long identifier is cut to the field, never written past it.
    dbg_fill_machine_info(&info, {"Linux", 6, 1, 0}, {std::string(1000, 'm'), "V", 1, true});
    // 259 characters and the terminator make 260 bytes. The leading space takes one of them, so
    // 258 of the thousand letters fit.
    EXPECT_EQ(std::strlen(info.processor), 259u);
    EXPECT_EQ(std::string(info.processor, 3), " mm");
}

TEST(MachineInfo, FilledOnceFromThisHost) {
    machine_info* info = dbg_machine_info();
    ASSERT_NE(info, nullptr);
    // The second call must answer the same address: the description is filled once and shared, so
    // callers do not own it.
    EXPECT_EQ(dbg_machine_info(), info);
    EXPECT_STREQ(info->os_name, "Linux");
    // Values differ from host to host, so only what holds on each of them is checked, such as the
    // dot between major and minor version.
    EXPECT_NE(std::strchr(info->os_version, '.'), nullptr);
    EXPECT_STREQ(info->reserved, "");
    EXPECT_GT(std::strlen(info->processor), 0u);
}
