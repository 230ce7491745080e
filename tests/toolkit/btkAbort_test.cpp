// The fatal stop, the unrecoverable stop and the exit path. Exit statuses, signals and texts are
// checked in child processes; the children send their standard output to standard error so that
// one matcher sees the whole text in order.
#include "toolkit/dbg_settings.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkObject.h"

#include "support/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;
using ::testing::StrEq;

namespace {

// In a child: standard output goes where the death-test matcher looks.
void stdoutToStderr() {
    std::fflush(stdout);
    ::dup2(2, 1);
}

struct HookCall {
    std::string message, file;
    int line = 0;
    int calls = 0;
};
HookCall g_hookCall;
int g_hookAnswer = 0;

int recordingHook(const char* message, const char* file, int line) {
    g_hookCall = {message ? message : "", file ? file : "", line, g_hookCall.calls + 1};
    return g_hookAnswer;
}

// Sets the abort hook for one test and takes it away again.
class HookGuard {
public:
    HookGuard(btkAbortHook hook, int answer) : old_(btk_set_abort_hook(hook)) {
        g_hookAnswer = answer;
        g_hookCall = {};
    }
    ~HookGuard() { btk_set_abort_hook(old_); }

private:
    btkAbortHook old_;
};

} // namespace

// The switches are read at load, so these children re-execute the test program with the
// environment set (the threadsafe death-test style starts the program afresh).
class AbortNonInteractive : public ::testing::TestWithParam<const char*> {};

TEST_P(AbortNonInteractive, PrintsAndAbortsEvenWhenTheValueIsEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vbtest::EnvGuard env("NOINTERACT", GetParam());
    EXPECT_EXIT(
        {
            stdoutToStderr();
            _Abort("not printed", "file", 12);
        },
        KilledBySignal(SIGABRT), StrEq("Nointeractive mode - aborting.\n"));
}

INSTANTIATE_TEST_SUITE_P(Values, AbortNonInteractive, ::testing::Values("", "1"));

TEST(AbortDeath, InteractiveExitsWithStatusOneAndPrintsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vbtest::EnvGuard env("NOINTERACT", nullptr);
    EXPECT_EXIT(
        {
            stdoutToStderr();
            _Abort("not printed", "file", 12);
        },
        ExitedWithCode(1), StrEq(""));
}

TEST(AbortDeath, SwitchesAreFilledAtLoadFromExistence) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vbtest::EnvGuard a("NOINTERACT", nullptr);
    vbtest::EnvGuard b("NOEXIT", "");
    vbtest::EnvGuard c("HARDMEMDEBUG", "0");
    EXPECT_EXIT(std::_Exit(theCTState.nonInteractive | theCTState.noExit << 1 | theCTState.hardMemDebug << 2),
                ExitedWithCode(6), "");
}

TEST(AbortHook, ZeroCancelsTheStopAndGetsTheCallersPlace) {
    HookGuard hook(recordingHook, 0);
    EXPECT_EQ(_Abort("broken", "some/source", 42), 0);
    EXPECT_EQ(g_hookCall.calls, 1);
    EXPECT_EQ(g_hookCall.message, "broken");
    EXPECT_EQ(g_hookCall.file, "some/source");
    EXPECT_EQ(g_hookCall.line, 42);

    // The toolkit's root object stops with its own source name and line, whatever code it is given.
    btkObject object;
    object.Error("object broken", 99);
    EXPECT_EQ(g_hookCall.calls, 2);
    EXPECT_EQ(g_hookCall.message, "object broken");
    EXPECT_EQ(g_hookCall.file, "basictk\\baselib\\srcbase\\btkobject");
    EXPECT_EQ(g_hookCall.line, 27);
    EXPECT_EQ(object.GetName(), "");
    EXPECT_EQ(object.GetErrorCode(), 0);
}

TEST(AbortHook, NonZeroLetsTheStopGoOn) {
    HookGuard hook(recordingHook, 1);
    EXPECT_EXIT(
        {
            theCTState.nonInteractive = 0;
            _Abort("m", "f", 1);
        },
        ExitedWithCode(1), "");
}

TEST(AbortDeath, StopReenteredWhileExitingLeavesAtOnceAfterFlushing) {
    // The last handler registered runs first; it breaks an invariant while the process is ending.
    // The nested stop must flush and leave, so the earlier handler never runs.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            theCTState.nonInteractive = 0;
            std::atexit([] { std::fputs("earlier handler ran\n", stderr); });
            std::atexit([] {
                std::fputs("pending", stdout); // buffered until the nested stop flushes
                _Abort("during exit", "f", 1);
            });
            exit_with_status(3);
        },
        ExitedWithCode(1), StrEq("pending"));
}

// --- crash ------------------------------------------------------------------------------------

struct ExpectedStatusCase {
    const char* value; // ORV_EXPECTED_EXIT_STATUS, null = unset
    int exitCode;
    const char* statusLine;
};

class CrashExit : public ::testing::TestWithParam<ExpectedStatusCase> {};

TEST_P(CrashExit, SeriousErrorEndsWithStatusTwoUnlessExpected) {
    const ExpectedStatusCase& c = GetParam();
    vbtest::EnvGuard allow("ALLOW_CRASH", nullptr);
    vbtest::EnvGuard expected("ORV_EXPECTED_EXIT_STATUS", c.value);
    std::string text = std::string("Serious internal error; cannot continue.\n") + c.statusLine;
    EXPECT_EXIT(
        {
            stdoutToStderr();
            crash();
        },
        ExitedWithCode(c.exitCode), StrEq(text));
}

INSTANTIATE_TEST_SUITE_P(Table, CrashExit,
                         ::testing::Values(ExpectedStatusCase{"2", 0, "Status - expected: 2, actual: 2\n"},
                                           ExpectedStatusCase{" 2 ", 0, "Status - expected: 2, actual: 2\n"},
                                           ExpectedStatusCase{"0", 2, "Status - expected: 0, actual: 2\n"},
                                           ExpectedStatusCase{"-3", 2, "Status - expected: -3, actual: 2\n"},
                                           ExpectedStatusCase{nullptr, 2, ""}, ExpectedStatusCase{"", 2, ""},
                                           // Not a plain decimal number, or beyond an int: no comparison.
                                           ExpectedStatusCase{"2x", 2, ""}, ExpectedStatusCase{"x", 2, ""},
                                           ExpectedStatusCase{"99999999999", 2, ""}));

namespace {
sigjmp_buf g_abortJump;
}

TEST(CrashDeath, AllowCrashAnnouncesOnceAndAbortsEveryTime) {
    vbtest::EnvGuard allow("ALLOW_CRASH", "");
    // The child survives its aborts by jumping out of the SIGABRT handler, to call crash again.
    EXPECT_EXIT(
        {
            stdoutToStderr();
            struct sigaction sa {};
            sa.sa_handler = [](int) { siglongjmp(g_abortJump, 1); };
            sigaction(SIGABRT, &sa, nullptr);
            int aborts = 0;
            for (int i = 0; i < 2; ++i) {
                if (sigsetjmp(g_abortJump, 1) == 0)
                    crash();
                else
                    ++aborts;
            }
            std::fflush(nullptr);
            std::_Exit(aborts);
        },
        ExitedWithCode(2),
        StrEq(
            "Allowing Crash: get_auto_traceback_flag()\nAllowing crash: crash()\nAllowing crash: crash()\n"));
}

TEST(CrashDeath, SignalModeRaisesElevenAndReturns) {
    vbtest::EnvGuard allow("ALLOW_CRASH", nullptr);
    EXPECT_EXIT(
        {
            static volatile sig_atomic_t seen = 0;
            struct sigaction sa {};
            sa.sa_handler = [](int) { seen = 1; };
            sigaction(SIGSEGV, &sa, nullptr);
            crash_set_signal_mode(1);
            int r = crash();
            std::_Exit(r == 0 && seen ? 7 : 1);
        },
        ExitedWithCode(7), StrEq("RAISING SIGNAL : Signal number : 11\nRaised Signal number : 11\n"));
}

// --- exit path ----------------------------------------------------------------------------------

namespace {
int g_exitStatus = -1;
int g_callbackStatus = -1;
int g_callbackCalls = 0;
} // namespace

TEST(ExitPath, HookGetsTheComparedStatus) {
    dbgSettings& s = dbg_settings();
    s.exitHook = [](int status) { g_exitStatus = status; };
    struct Row {
        const char* expected;
        int status, result;
        const char* line;
    } rows[] = {
        {"3", 3, 0, "Status - expected: 3, actual: 3\n"},
        {"3", 4, 4, "Status - expected: 3, actual: 4\n"},
        {"0", 0, 0, ""}, // both 0: nothing to report
        {nullptr, 5, 5, ""},
    };
    for (const Row& r : rows) {
        vbtest::EnvGuard env("ORV_EXPECTED_EXIT_STATUS", r.expected);
        ::testing::internal::CaptureStdout();
        exit_with_status(r.status);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.line) << r.status;
        EXPECT_EQ(g_exitStatus, r.result) << r.status;
    }
    s.exitHook = nullptr;
}

TEST(ExitPath, CallbacksRunOnce) {
    static void (*const callbacks[])(int) = {[](int status) {
        g_callbackStatus = status;
        ++g_callbackCalls;
    }};
    dbgSettings& s = dbg_settings();
    s.exitCallbacks = callbacks;
    s.exitCallbackCount = 1;
    run_exit_callbacks(5);
    run_exit_callbacks(6);
    s.exitCallbacks = nullptr;
    s.exitCallbackCount = 0;
    EXPECT_EQ(g_callbackCalls, 1);
    EXPECT_EQ(g_callbackStatus, 5);
}
