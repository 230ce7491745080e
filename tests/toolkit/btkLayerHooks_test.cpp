// The toolkit's hooks into the file layers: the C library's files while nothing is registered, and
// a registered table carrying the fatal-error log, the language resource file and the exit flush.
#include "toolkit/btkLayerHooks.h"
#include "toolkit/dbg_settings.h"
#include "vbase/toolkit/btkAbort.h"

#include "lang_fixture.h"
#include "support/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using vbtest::LangEnv;
using vbtest::LangScope;

namespace {

// Registers the tables for the scope (null: none) and puts back what was registered before, with the
// debug settings.
class HooksScope {
public:
    HooksScope(const btkFileHooks* files, btkExitFlushHook flush)
        : files_(btk_set_file_hooks(files)), flush_(btk_set_exit_flush_hook(flush)),
          settings_(dbg_settings()) {}
    ~HooksScope() {
        btk_set_file_hooks(files_);
        btk_set_exit_flush_hook(flush_);
        dbg_settings() = settings_;
    }

private:
    const btkFileHooks* files_;
    btkExitFlushHook flush_;
    dbgSettings settings_;
};

constexpr const char* kResource = "[LOCALE]\n{WINDOWS}\nKOREAN\tko_KR\r\nCZECH cs_CZ\n";

// A resource file under a fresh ORV_DIRECTORY.
struct ResourceDir {
    ResourceDir() {
        std::filesystem::create_directories(dir.file("text"));
        std::ofstream(dir.file("text/orv_i18n.res")) << kResource;
    }
    vbtest::TempDir dir;
};

// A file layer that keeps its files in memory and logs every call.
struct FakeLayer {
    std::string calls;
    std::string written;
    std::string lines = kResource; // what every opened file reads
    size_t at = 0;
};
FakeLayer g_fake;
char g_standardError; // the address stands for the layer's standard-error file
char g_file;          // and this one for every file it opens

const btkFileHooks kFakeHooks = {
    [](const char* name, const char* mode) -> void* {
        g_fake.calls += std::string("open ") + name + " " + mode + ";";
        g_fake.at = 0;
        return &g_file;
    },
    []() -> void* {
        g_fake.calls += "stderr;";
        return &g_standardError;
    },
    [](void* file, int size, int* count, char* buffer) {
        *count = 0;
        if (file != &g_file || g_fake.at >= g_fake.lines.size()) return 1;
        size_t end = g_fake.lines.find('\n', g_fake.at);
        end = end == std::string::npos ? g_fake.lines.size() : end + 1;
        size_t n = std::min(end - g_fake.at, size_t(size - 1));
        std::memcpy(buffer, g_fake.lines.data() + g_fake.at, n);
        buffer[n] = '\0';
        g_fake.at += n;
        *count = int(n);
        return 0;
    },
    [](void* file, const char* text) {
        g_fake.calls += file == &g_standardError ? "write stderr;" : "write;";
        g_fake.written += text;
        return 0;
    },
    [](void*) { g_fake.calls += "close;"; },
    [](const char*, const char*) -> FILE* { return nullptr; },
};

} // namespace

TEST(LayerHooks, NothingRegisteredUsesTheCLibrarysFiles) {
    HooksScope none(nullptr, nullptr);
    EXPECT_EQ(&btk_file_hooks(), &btk_stdio_file_hooks());

    dbg_settings().fatalLog = 1;
    testing::internal::CaptureStderr();
    fatal_error_log("loader", "cannot read %s", "x.res");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n*** FATAL ERROR in loader : ***\n\tcannot read x.res\n");

    // A named log in a child: the first log file of a process is written anew, and that stays the
    // child's own state. The file does not exist before, so the answer holds either way.
    vbtest::TempDir dir;
    std::string log = dir.file("fatal.log");
    EXPECT_EXIT(
        {
            dbg_settings().fatalLogName = log.c_str();
            fatal_error_log("a", "one");
            fatal_error_log("b", "two");
            std::_Exit(vbtest::ReadFile(log) ==
                               "\n*** FATAL ERROR in a : ***\n\tone\n\n*** FATAL ERROR in b : ***\n\ttwo\n"
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");

    ResourceDir resource;
    LangScope scope(LangEnv{nullptr, "C", resource.dir.path().c_str()});
    EXPECT_EQ(lang_id_from_locale("ko_KR"), 8);
    EXPECT_EQ(lang_id_from_locale("cs_CZ"), 15);
    testing::internal::CaptureStdout();
    EXPECT_EQ(langLoadExtTbl(dir.file("missing").c_str(), 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "langLoadExtTbl: File \"" + dir.file("missing") + "\" could not be opened.\n");
}

TEST(LayerHooks, ARegisteredTableCarriesTheToolkitsFiles) {
    HooksScope fake(&kFakeHooks, nullptr);
    g_fake = FakeLayer();
    EXPECT_EQ(&btk_file_hooks(), &kFakeHooks);

    dbg_settings().fatalLog = 1;
    testing::internal::CaptureStderr();
    fatal_error_log("loader", "code %d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_fake.calls, "stderr;write stderr;");
    EXPECT_EQ(g_fake.written, "\n*** FATAL ERROR in loader : ***\n\tcode 7\n");

    // The resource file is read through the layer: a name no local file has is found there.
    g_fake.calls.clear();
    LangScope scope(LangEnv{nullptr, "C", "/nowhere"});
    EXPECT_EQ(lang_id_from_locale("ko_KR"), 8);
    EXPECT_EQ(lang_id_from_locale("cs_CZ"), 15);
    EXPECT_EQ(g_fake.calls, "open /nowhere/text/orv_i18n.res r;close;");
}

TEST(LayerHooks, ExitPathRunsTheRegisteredFlushEveryTime) {
    for (btkExitFlushHook flush : {btkExitFlushHook(nullptr), +[] { std::fputs("flushed\n", stderr); }}) {
        EXPECT_EXIT(
            {
                HooksScope hooks(nullptr, flush);
                run_exit_callbacks(4);
                run_exit_callbacks(5); // the exit callbacks run once a process, the flush every time
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), ::testing::StrEq(flush ? "flushed\nflushed\n" : ""));
    }
}
