// Signals: handler sets installed and restored, the SIGALRM slot, raising with its trace, and masks.
#include "vbase/toolkit/ctsu_signal.h"

#include "vbase/toolkit/xar.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <signal.h>
#include <string>

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// volatile sig_atomic_t is the type that standard C++ lets a signal handler write. Each variable
// holds the last signal its handler received, or 0 for none since SetUp.
volatile sig_atomic_t g_ours = 0;
volatile sig_atomic_t g_host = 0;

void ours(int signal) {
    g_ours = signal;
}
// Does nothing; the tests need only its address, as a handler that can be told apart from ours.
void other(int) {}
// Has the three-argument form, so it must be installed through sa_sigaction with SA_SIGINFO, as
// installHost does.
void hostInfo(int signal, siginfo_t*, void*) {
    g_host = signal;
}

// A null new action makes sigaction report the present one without changing it. The struct keyword
// is needed because a function has the same name.
struct sigaction current(int signal) {
    struct sigaction a {};
    sigaction(signal, nullptr, &a);
    return a;
}

/// Puts back each signal's action when the test ends, whatever it installed.
class Signals : public ::testing::Test {
protected:
    // Runs before the test body installs anything, so saved_ holds the actions the process had,
    // each at the index of its signal number.
    void SetUp() override {
        for (int s : kTouched)
            sigaction(s, nullptr, &saved_[s]);
        g_ours = 0;
        g_host = 0;
    }
    // Frees the set first, then puts back the process's actions. SIGALRM also needs orv_signal,
    // because its handler sits in a slot of the library that sigaction does not reach.
    void TearDown() override {
        ctsu_free_signal_handlers(&set_);
        for (int s : kTouched)
            sigaction(s, &saved_[s], nullptr);
        orv_signal(SIGALRM, nullptr);
    }
    /// Installs the host's own SA_SIGINFO handler for the signal.
    static void installHost(int signal) {
        // The flags and the mask are set to unusual values on purpose: a restore that put back
        // just the handler's address would lose them, and the test below would notice.
        struct sigaction a {};
        a.sa_sigaction = hostInfo;
        a.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&a.sa_mask);
        sigaddset(&a.sa_mask, SIGUSR2);
        sigaction(signal, &a, nullptr);
    }
    static constexpr int kTouched[] = {SIGUSR1, SIGUSR2, SIGALRM};
    // Indexed directly by signal number. Linux numbers its signals from 1 to 64, hence 65 entries
    // with the first unused.
    struct sigaction saved_[65] = {};
    // Starts zeroed, so that TearDown can free it even in tests that do not initialise it.
    ctsu_handler_set set_{};
};

} // namespace

TEST_F(Signals, InitRefusesBadArgumentsAndNamesDescriptors) {
    // The -1 stands for a signal the platform lacks; it still gets a descriptor, marked by its
    // name.
    const int signals[] = {SIGUSR1, -1};
    EXPECT_EQ(ctsu_init_signal_handlers(nullptr, signals, 2, ours, nullptr), 0);
    EXPECT_EQ(ctsu_init_signal_handlers(&set_, nullptr, 2, ours, nullptr), 0);
    EXPECT_EQ(ctsu_init_signal_handlers(&set_, signals, 0, ours, nullptr), 0);

    struct Case {
        const char* name;
        const char* supported;   // the name of SIGUSR1's descriptor
        const char* unsupported; // the name of the -1 descriptor
    };
    // A null or empty name falls back to a default. Names are cut to 39 characters, and the suffix
    // goes in at position 27 at the latest. For the 43-character name it overwrites positions 27
    // to 37 of the cut copy, so the C at position 38 remains behind it.
    const Case cases[] = {
        {nullptr, "ctsu_set_signal_handlers", "ctsu_set_signal_handlersUNSUPPORTED"},
        {"", "ctsu_set_signal_handlers", "ctsu_set_signal_handlersUNSUPPORTED"},
        {"reader", "reader", "readerUNSUPPORTED"},
        {"abcdefghijklmnopqrstuvwxyz0", "abcdefghijklmnopqrstuvwxyz0",
         "abcdefghijklmnopqrstuvwxyz0UNSUPPORTED"},
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG", "abcdefghijklmnopqrstuvwxyz0123456789ABC",
         "abcdefghijklmnopqrstuvwxyz0UNSUPPORTEDC"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ctsu_init_signal_handlers(&set_, signals, 2, ours, c.name), 1);
        EXPECT_EQ(set_.count, 2);
        EXPECT_EQ(set_.in_use, 0);
        EXPECT_EQ(set_.new_descs[0].signal, SIGUSR1);
        EXPECT_EQ(set_.new_descs[0].handler, ours);
        EXPECT_STREQ(set_.new_descs[0].name, c.supported);
        EXPECT_STREQ(set_.new_descs[1].name, c.unsupported);
        // A null saved pointer means that nothing is installed for this entry; set and restore are
        // judged by it in the tests below.
        EXPECT_EQ(set_.saved_ptrs[0], nullptr);
        // Each round initialises the set anew, so what the last round gave it is released first.
        ctsu_free_signal_handlers(&set_);
    }
}

// Follows one set through its whole cycle: install, refuse a second install, restore, refuse a
// second restore, then install and restore once more.
TEST_F(Signals, SetAndRestorePutBackTheHostsActions) {
    installHost(SIGUSR1);
    signal(SIGUSR2, other);
    const int signals[] = {SIGUSR1, SIGUSR2, -1};
    ASSERT_EQ(ctsu_init_signal_handlers(&set_, signals, 3, ours, "reader"), 1);
    ASSERT_EQ(ctsu_set_signal_handlers(&set_), 1);
    EXPECT_EQ(current(SIGUSR1).sa_handler, ours);
    EXPECT_EQ(current(SIGUSR2).sa_handler, ours);
    EXPECT_EQ(set_.saved_descs[1].handler, other);
    EXPECT_EQ(set_.saved_descs[2].signal, -1);
    EXPECT_NE(set_.saved_ptrs[2], nullptr); // unsupported counts as installed
    // Shows that the new handler is really the one called and that the host's handler stays out of
    // it.
    raise(SIGUSR1);
    EXPECT_EQ(g_ours, SIGUSR1);
    EXPECT_EQ(g_host, 0);

    // A second installation is refused and keeps the first.
    EXPECT_EQ(ctsu_set_signal_handlers(&set_), 0);
    // If the second call had saved again, it would have recorded ours as the previous handler and
    // the host's actions would be lost.
    EXPECT_EQ(current(SIGUSR2).sa_handler, ours);

    ASSERT_EQ(ctsu_restore_signal_handlers(&set_), 1);
    struct sigaction back = current(SIGUSR1);
    EXPECT_EQ(back.sa_sigaction, hostInfo);
    EXPECT_TRUE(back.sa_flags & SA_SIGINFO);
    EXPECT_TRUE(back.sa_flags & SA_NODEFER);
    // The mask must come back along with the handler and flags, so the whole sigaction has to be
    // saved, not just a function pointer.
    EXPECT_EQ(sigismember(&back.sa_mask, SIGUSR2), 1);
    EXPECT_EQ(current(SIGUSR2).sa_handler, other);
    EXPECT_EQ(set_.saved_ptrs[0], nullptr);
    raise(SIGUSR1);
    EXPECT_EQ(g_host, SIGUSR1);

    EXPECT_EQ(ctsu_restore_signal_handlers(&set_), 0); // twice
    EXPECT_EQ(ctsu_set_signal_handlers(&set_), 1);     // and again after a restore
    EXPECT_EQ(ctsu_restore_signal_handlers(&set_), 1);
    EXPECT_EQ(ctsu_set_signal_handlers(nullptr), 0);
    EXPECT_EQ(ctsu_restore_signal_handlers(nullptr), 0);
}

TEST_F(Signals, AFailedSignalIsReportedAndTheOthersAreStillHandled) {
    // The kernel does not let SIGKILL be caught, so its installation fails with EINVAL, which
    // supplies the "Invalid argument" text in the report.
    const int signals[] = {SIGUSR1, SIGKILL};
    ASSERT_EQ(ctsu_init_signal_handlers(&set_, signals, 2, ours, nullptr), 1);
    CaptureStderr();
    // The call still answers 1, since one failed signal does not undo the others.
    EXPECT_EQ(ctsu_set_signal_handlers(&set_), 1);
    EXPECT_EQ(GetCapturedStderr(), "INSTALL_SIGNAL_HANDLER : Failed in Install: Invalid argument\n");
    // The null pointer marks the failed entry. The restore below succeeds without printing
    // anything, although there is no SIGKILL action to put back.
    EXPECT_EQ(set_.saved_ptrs[1], nullptr);
    EXPECT_EQ(current(SIGUSR1).sa_handler, ours);
    CaptureStderr();
    EXPECT_EQ(ctsu_restore_signal_handlers(&set_), 1);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(current(SIGUSR1).sa_handler, saved_[SIGUSR1].sa_handler);
}

TEST_F(Signals, AlarmStaysInTheLibrarysSlot) {
    struct sigaction before = current(SIGALRM);
    // The slot is empty at first. Each call exchanges its content and answers what was there:
    // null, then ours.
    EXPECT_EQ(orv_signal(SIGALRM, ours), nullptr);
    EXPECT_EQ(orv_signal(SIGALRM, other), ours);
    EXPECT_EQ(current(SIGALRM).sa_handler, before.sa_handler);

    const int signals[] = {SIGALRM};
    ASSERT_EQ(ctsu_init_signal_handlers(&set_, signals, 1, ours, nullptr), 1);
    ASSERT_EQ(ctsu_set_signal_handlers(&set_), 1);
    // At this point the slot has gone from other to ours through the set. Writing ours again
    // changes nothing, but its answer proves what the set had installed.
    EXPECT_EQ(orv_signal(SIGALRM, ours), ours);
    ASSERT_EQ(ctsu_restore_signal_handlers(&set_), 1);
    // The restore brought back other, the handler from before the set was installed. Passing null
    // empties the slot again.
    EXPECT_EQ(orv_signal(SIGALRM, nullptr), other);
    EXPECT_EQ(current(SIGALRM).sa_handler, before.sa_handler);
}

TEST_F(Signals, OrvSignalAnswersThePreviousHandler) {
    signal(SIGUSR2, other);
    EXPECT_EQ(orv_signal(SIGUSR2, ours), other);
    // Calls interrupted by the signal are to be restarted where the system supports it, so the
    // flag must be present.
    EXPECT_EQ(current(SIGUSR2).sa_flags & SA_RESTART, SA_RESTART);
    EXPECT_EQ(orv_signal(SIGUSR2, SIG_DFL), ours);
    EXPECT_EQ(orv_signal(SIGKILL, ours), SIG_ERR);
    EXPECT_EQ(orv_signal(0, ours), SIG_ERR);
}

TEST_F(Signals, RaiseTracesOnStandardError) {
    // Without a handler the default action of SIGUSR1 would end the test program at the second
    // row.
    orv_signal(SIGUSR1, ours);
    struct Case {
        int signal, result;
        const char* trace;
    };
    // -1 is turned away before any trace. 1000 is traced first and fails only when raised, so its
    // announcement is followed by the error line. The text has 10 for SIGUSR1, its number on
    // common Linux platforms.
    const Case cases[] = {
        {-1, 0, ""},
        {SIGUSR1, 1, "RAISING SIGNAL : Signal number : 10\nRaised Signal number : 10\n"},
        {1000, 0, "RAISING SIGNAL : Signal number : 1000\nAPPLICATION ERROR\n"},
    };
    for (const Case& c : cases) {
        CaptureStderr();
        EXPECT_EQ(raise_signal(c.signal), c.result) << c.signal;
        EXPECT_EQ(GetCapturedStderr(), c.trace);
    }
    EXPECT_EQ(g_ours, SIGUSR1);
}

TEST(SignalsDeath, RaisingAnUnhandledSignalEndsTheProcess) {
    // Only the announcement appears, because the process dies before the "Raised Signal" line
    // could be written. The anchors in the pattern make sure that nothing else was printed.
    EXPECT_EXIT(
        {
            signal(SIGTERM, SIG_DFL);
            raise_signal(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "^RAISING SIGNAL : Signal number : 15\n$");
}

TEST(SignalMasks, BitsWrapModulo32) {
    uint32_t mask = 0xFFFFFFFFu;
    EXPECT_EQ(ctsu_sigemptyset(&mask), 0);
    EXPECT_EQ(mask, 0u);
    mask = 1u << 1;
    struct Case {
        int signal, member;
    };
    // Only bit 1 is set. Signals 33 and 65 leave remainder 1 when divided by 32 and so count as
    // members, while 0 and 32 both fall on bit 0, which is clear.
    const Case cases[] = {{1, 1}, {33, 1}, {65, 1}, {2, 0}, {0, 0}, {32, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ctsu_sigismember(c.signal, &mask), c.member) << c.signal;
    // A null mask has no members.
    EXPECT_EQ(ctsu_sigismember(1, nullptr), 0);
}
