// The standard streams of a remote process and its broken validity mark.
#include "vbase/cip/rshlib.h"

#include "toolkit/dbg_settings.h"
#include "vbase/cip/iolib.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(Process, StreamsOfItsHolders) {
    iolib::StringStream out(iolib::Serializer::Ascii());
    rshlib::StreamHolder hout{&out};
    rshlib::StreamHolder empty{};
    // A holder without a stream and a missing holder both read as null, while hout gives back the
    // very stream put into it.
    rshlib::Process p(true, &empty, &hout, nullptr);
    EXPECT_EQ(p.getStdin(), nullptr);
    EXPECT_EQ(p.getStdout(), &out);
    EXPECT_EQ(p.getStderr(), nullptr);
}

// The output has the form that the death test matches; an empty message prints as "[]".
int printingHook(const char* message, const char* source, int line) {
    std::fprintf(stderr, "[%s]|%s|%d\n", message, source, line);
    return 1;
}

TEST(ProcessDeath, ClearValidityMarkIsFatal) {
    auto run = [] {
        // The hook is set inside the statement, so it is changed only in the child process of the
        // death test.
        btk_set_abort_hook(printingHook);
        rshlib::Process p(false, nullptr, nullptr, nullptr);
        p.getStderr();
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "^\\[\\]\\|cip/cipstd/netlibsrc/rshlib\\|515\n");
}

} // namespace
