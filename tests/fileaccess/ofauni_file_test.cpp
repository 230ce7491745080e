// Files of the UniFilesystem type: the modes that fopen texts and open flags give on locations whose
// names begin with "f", "g" or neither, the directory-cache use by dependency code, the stream
// methods, truncation, times, sizes, moves and versions.
#include "ofauni_fixture.h"

#include "fileaccess/ofaloc_call.h"
#include "fileaccess/ofauni_internal.h"
#include "toolkit/lang_fixture.h"
#include "unifiles/testlocation.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/unifiles/uniDirCache.h"
#include "vbase/unifiles/uniHandle.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using ofatest::Rec;
using unifstest::Content;
using unifstest::MemDir;
using unifstest::Write;

namespace {

uniHandle* handleOf(Ofa_file* f) {
    return static_cast<uniHandle*>(f->stream);
}

// The caller mode the record's handle was opened with; -1 without a handle.
int openMode(Ofa_file* f) {
    int mode = -1;
    return handleOf(f) && uni_get_open_mode(handleOf(f), &mode, nullptr) ? mode : -1;
}

long position(Ofa_file* f) {
    long p = -1;
    return ofa_get_file_position(f, &p) == 0 ? p : -1;
}

// A test location of the given name over a store of its own, registered for the test.
struct Located {
    explicit Located(const char* prefix) : loc(prefix, store) {}
    unitest::Store store;
    unitest::TestLocation loc;
    unitest::Registered reg{&loc};
};

// A test location that can cut files and rename directories (writing the renames down); it makes a
// file anew for a mode that only writes. Its store keeps rests as the records name them ("//a").
class EditingLocation : public unitest::TestLocation {
public:
    explicit EditingLocation(unitest::Store& s) : unitest::TestLocation("edit", s), store_(s) {}
    bool Truncate(const char* rest, int size) override {
        auto it = store_.files.find(rest);
        if (it == store_.files.end()) return false;
        it->second.resize(size_t(size));
        return true;
    }
    bool DirRename(const char* rest, const char* newName, int) override {
        renames.push_back(std::string(rest) + " -> " + newName);
        return true;
    }
    unifile* OpenFile(const char* rest, int mode) override {
        ++opens;
        return unitest::TestLocation::OpenFile(rest, mode);
    }
    std::vector<std::string> renames;
    int opens = 0;

private:
    unitest::Store& store_;
};

} // namespace

TEST(UniFilesystemFiles, ModesOfFopenTexts) {
    unifstest::RegisterType();
    MemDir mem("ofauni-modes");
    Located f("ftst"), g("gtst");
    struct Case {
        std::string where; // a location's directory, "mem" standing for the test's memory directory
        const char* mode;
        bool exists;
        int status;
        int callerMode;
        bool atEnd;
    };
    const Case cases[] = {
        {"mem", "r", true, 0, 0, false},      {"mem", "rb", true, 0, 0, false},
        {"mem", "r+", true, 0, 0, false}, // reading mode: the memory location writes through it anyway
        {"mem", "rw", true, 0, 2, false},     {"mem", "w", false, 0, 1, false},
        {"mem", "w+", true, 0, 1, false},     {"mem", "a", true, 0, 0, true}, // the existing file, at its end
        {"mem", "a+", false, 0, 1, false},                                    // a missing file is made
        {"mem", "q", true, 0, 0, false},      {"ftst://", "r+", false, 2, -1, false},
        {"ftst://", "r+", true, 0, 2, false}, {"ftst://", "w+", true, 0, 2, false},
        {"ftst://", "a", true, 0, 0, true},   {"gtst://", "r+", true, 0, 2, false},
        {"gtst://", "a", true, 0, 9, false},  {"gtst://", "a+", true, 0, 10, false},
    };
    for (const Case& c : cases) {
        std::string dir = c.where == "mem" ? mem.path() + "/" : c.where;
        std::string path = dir + "x.qqq";
        uni_del_file(path.c_str());
        if (c.exists) Write(path, "12345");
        Rec r(path);
        const std::string what = path + " " + c.mode;
        ASSERT_EQ(ofa_fopen(r, 0, c.mode), c.status) << what;
        if (c.status != 0) continue;
        EXPECT_EQ(openMode(r), c.callerMode) << what;
        EXPECT_EQ(position(r), c.atEnd ? 5 : 0) << what;
        EXPECT_EQ(ofa_close(r), 0) << what;
    }
    // Appending to the memory location keeps what the file held.
    std::string path = mem.file("log.txt");
    for (const char* text : {"one\n", "two\n"}) {
        Rec r(path);
        ASSERT_EQ(ofa_fopen(r, 0, "a"), 0);
        EXPECT_EQ(ofa_fputs(r, text), 0);
        EXPECT_EQ(ofa_close(r), 0);
    }
    EXPECT_EQ(Content(path), "one\ntwo\n");
}

TEST(UniFilesystemFiles, OpenFlagsDropTheAppendBit) {
    MemDir mem("ofauni-flags");
    Write(mem.file("a.qqq"), "abc");
    const struct {
        int flags;
        int callerMode;
    } cases[] = {{0, 0}, {1 | 0x100, 1}, {2, 2}, {8 | 1, 1}, {0x8000 | 2, 2}};
    for (const auto& c : cases) {
        Rec r(mem.file("a.qqq"));
        char name[OFA_MAX_NAME] = "";
        ASSERT_EQ(ofaloc_call_FLPIII(r, OfaOpen, name, c.flags, 0x180, 0), 0) << c.flags;
        EXPECT_STREQ(name, "mem://ofauni-flags/a.qqq");
        EXPECT_EQ(openMode(r), c.callerMode) << c.flags;
        EXPECT_EQ(ofaloc_call_FL(r, OfaCloseFile), 0);
        EXPECT_EQ(r.f->stream, nullptr);
    }
}

TEST(UniFilesystemFiles, DependencyCodeDecidesTheDirectoryCacheUse) {
    unifstest::RegisterType();
    unitest::ProcessCacheRig rig(nullptr);
    rig.s.dirs = {"/"};
    uni_set_dir_cache(1);
    rig.s.files["//late.qqq"] = "made behind the cache's back";
    const struct {
        int dependency; // the content hints' value; -1 for none
        int code;
        int status;
    } cases[] = {{-1, 1, 1}, {0, 1, 1}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 6, 1}, {6, -1, 0}, {8, 5, 1}};
    for (const auto& c : cases) {
        rig.cache().Note("tst://late.qqq", uniCacheAnswer::no, uniCacheAnswer::no); // known to be missing
        Rec r("tst:/late.qqq");
        if (c.dependency >= 0) {
            ASSERT_EQ(ofa_set_content_hints(r, L"model", c.dependency, 0, nullptr), 0);
        }
        EXPECT_EQ(unifs_dependency_code(c.dependency < 0 ? 0 : c.dependency), c.code);
        EXPECT_EQ(ofa_fopen(r, 0, "r"), c.status) << c.dependency;
    }
    uni_set_dir_cache(0);
}

TEST(UniFilesystemFiles, StreamMethods) {
    MemDir mem("ofauni-streams");
    const std::string path = mem.file("s.qqq");
    Write(path, "abcdef\nxy\n");
    Rec r(path);
    ASSERT_EQ(ofa_fopen(r, 0, "r"), 0);
    // Lines of at most n - 1 bytes: a byte that does not fit is the next line's first.
    char line[4];
    int n = 0;
    for (const char* expected : {"abc", "def", "\n", "xy\n"}) {
        ASSERT_EQ(ofa_fgets(r, sizeof line, &n, line), 0) << expected;
        EXPECT_STREQ(line, expected);
        EXPECT_EQ(n, int(std::strlen(expected)));
    }
    EXPECT_EQ(ofa_fgets(r, sizeof line, &n, line), 5);
    EXPECT_EQ(ofa_read_file(r, 4, &n, line), 5);

    EXPECT_EQ(ofa_rewind_file(r), 0);
    EXPECT_EQ(ofaloc_call_FL(r, OfaFgetc), 'a');
    EXPECT_EQ(ofaloc_call_seq_l<PLM_FN_FLI>(r, OfaUngetc, PLM_CALL_FLI, int32_t('a')), 'a');
    EXPECT_EQ(ofaloc_call_seq_l<PLM_FN_FLI>(r, OfaUngetc, PLM_CALL_FLI, int32_t(-1)), -1); // end of file
    EXPECT_EQ(position(r), 0);
    EXPECT_EQ(ofa_set_file_position(r, 7), 0);
    EXPECT_EQ(ofaloc_call_FL(r, OfaFgetc), 'x');
    EXPECT_EQ(ofa_unwind_file(r), 0);
    EXPECT_EQ(position(r), 10);
    EXPECT_EQ(ofaloc_call_FL(r, OfaFgetc), -1);
    // The uniform layer's handles keep no write buffer: flushing has nothing to fail.
    EXPECT_EQ(ofa_flush_file(r), 0);
    char buffer[512];
    EXPECT_EQ(ofaloc_call_FLP(r, OfaSetbuf, buffer), 0);
    EXPECT_EQ(handleOf(r)->GetBufferSize(), 512);
    EXPECT_EQ(ofaloc_call_FLPIII(r, OfaFseek, line, 0, 0, 0), 1);
    EXPECT_EQ(ofaloc_call_seq_l<PLM_FN_FLFLPP>(r, OfaCopyThruCookie, PLM_CALL_FLFLPP, r.f, &r.f->stream,
                                               static_cast<void*>(line), static_cast<void*>(&n)),
              1);
    EXPECT_EQ(ofa_close(r), 0);

    // Writes: the memory location's reading handle writes in place ("r+").
    Rec w(path);
    ASSERT_EQ(ofa_fopen(w, 0, "r+"), 0);
    EXPECT_EQ(ofa_write_file(w, 2, "AB"), 0);
    EXPECT_EQ(ofa_fputs(w, "C"), 0);
    EXPECT_EQ(ofa_close(w), 0);
    EXPECT_EQ(Content(path), "ABCdef\nxy\n");

    // Without a handle in the slot every stream method refuses.
    Rec none(path);
    long p = 0;
    EXPECT_EQ(ofaloc_call_FLP(none, OfaGetFilePosition, &p), 9);
    EXPECT_EQ(ofaloc_call_FLP(none, OfaSetFilePosition, &p), 9);
    EXPECT_EQ(ofaloc_call_FL(none, OfaRewindFile), 9);
    EXPECT_EQ(ofaloc_call_FL(none, OfaFlushFile), 9);
    EXPECT_EQ(ofaloc_call_FLPPI(none, OfaReadFile, line, &n, 2), 1);
    EXPECT_EQ(ofaloc_call_FL(none, OfaFgetc), -1);
}

TEST(UniFilesystemFiles, DoubleByteCharacterCutByTheSizeIsReadNext) {
    // The type moves no stream by offset, so the layer moves it back by position.
    vbtest::LangScope japanese(LANG_JAPANESE);
    MemDir mem("ofauni-dbcs");
    Write(mem.file("j.qqq"), "ab\xB0\xA1\n");
    Rec r(mem.file("j.qqq"));
    ASSERT_EQ(ofa_fopen(r, 0, "r"), 0);
    std::vector<std::string> lines;
    char line[4];
    int n = 0;
    while (ofa_fgets(r, sizeof line, &n, line) == 0)
        lines.emplace_back(line, size_t(n));
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "\xB0\xA1\n"}));
}

TEST(UniFilesystemFiles, TruncationKeepsWhatItCutAndTheStreamGoesOn) {
    unifstest::RegisterType();
    unitest::Store store;
    EditingLocation loc(store);
    unitest::Registered reg(&loc);
    Rec r("edit://t.qqq");
    ASSERT_EQ(ofa_fopen(r, 0, "w"), 0);
    ASSERT_EQ(ofa_fputs(r, "0123456789"), 0);
    const int opens = loc.opens;
    long size = 4;
    EXPECT_EQ(ofaloc_call_FLP(r, OfaTruncateFile, &size), 0);
    EXPECT_EQ(store.files["//t.qqq"], "0123"); // opened again without making the file anew
    ASSERT_NE(handleOf(r), nullptr);
    EXPECT_EQ(loc.opens, opens + 1);
    EXPECT_EQ(position(r), 0);
    EXPECT_EQ(Content(r), "0123");
    for (long bad : {-1L, long(INT_MAX) + 1}) {
        size = bad;
        EXPECT_EQ(ofaloc_call_FLP(r, OfaTruncateFile, &size), 9) << bad;
    }
    EXPECT_EQ(ofa_close(r), 0);
    EXPECT_EQ(ofaloc_call_FLP(r, OfaTruncateFile, &size), 9); // no handle

    // The memory location cannot cut files: the cut fails and the file goes on as it was.
    MemDir mem("ofauni-cut");
    Write(mem.file("m.qqq"), "unchanged");
    Rec m(mem.file("m.qqq"));
    ASSERT_EQ(ofa_fopen(m, 0, "w+"), 0);
    size = 2;
    EXPECT_EQ(ofaloc_call_FLP(m, OfaTruncateFile, &size), 1);
    EXPECT_EQ(Content(mem.file("m.qqq")), "");
    EXPECT_EQ(ofa_fputs(m, "kept"), 0);
    EXPECT_EQ(ofa_close(m), 0);
    EXPECT_EQ(Content(mem.file("m.qqq")), "kept");
}

TEST(UniFilesystemFiles, TimesSizesMovesAndVersions) {
    MemDir mem("ofauni-names");
    Write(mem.file("a.qqq"), "12345");
    Write(mem.file("p.prt.2"), "v2");

    Rec a(mem.file("a.qqq"));
    date_rec times[3] = {};
    ASSERT_EQ(ofaloc_call_seq<PLM_FN_FPPP>(a, OfaGetFileTime, PLM_CALL_FPPP, &times[0], &times[1], &times[2]),
              0);
    int seconds[3] = {};
    ASSERT_EQ(uni_file_get_times(mem.file("a.qqq").c_str(), &seconds[0], &seconds[1], &seconds[2]), 1);
    for (int i = 0; i < 3; ++i) {
        date_rec expected{};
        date_from_time(&expected, time_t(seconds[i]));
        EXPECT_EQ(times[i].year, expected.year);
        EXPECT_EQ(times[i].second, expected.second);
        EXPECT_EQ(times[i].local, 0); // UTC
    }
    long size = 0;
    EXPECT_EQ(ofa_get_file_size(a, &size), 0);
    EXPECT_EQ(size, 5);
    Rec missing(mem.file("none.qqq"));
    EXPECT_EQ(ofa_get_file_size(missing, &size), 1);
    EXPECT_EQ(
        ofaloc_call_seq<PLM_FN_FPPP>(missing, OfaGetFileTime, PLM_CALL_FPPP, &times[0], nullptr, nullptr), 1);

    // A directory is renamed within its parent; the memory location renames none.
    unitest::Store store;
    EditingLocation editing(store);
    unitest::Registered reg(&editing);
    Rec from("edit://d/old/"), to("edit://d/new/"), elsewhere("edit://e/new/");
    EXPECT_EQ(ofaloc_call_FF(from, OfaMoveDir, to), 0);
    EXPECT_EQ(ofaloc_call_FF(from, OfaMoveDir, elsewhere), 1);
    EXPECT_EQ(editing.renames, (std::vector<std::string>{"//d/old/ -> new"}));
    Rec memFrom(mem.file("old/")), memTo(mem.file("new/"));
    EXPECT_EQ(ofaloc_call_FF(memFrom, OfaMoveDir, memTo), 1);

    // A record of no kind only answers whether it exists; one of unknown type is refused.
    int version = -9;
    EXPECT_EQ(ofa_get_version(a, 1, &version), 0);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(ofa_get_version(missing, 1, &version), 2);
    EXPECT_EQ(ofaloc_call_FIPP(a, OfaGetFileVersion, 2, &version, nullptr), 1);
    Rec unknown;
    EXPECT_EQ(ofaloc_claim_location(unknown, mem.file("p.prt").c_str(), nullptr, UniFilesystem), 0);
    EXPECT_EQ(ofaloc_call_FIPP(unknown, OfaGetFileVersion, 1, &version, nullptr), 11);
    // A record of a kind asks the location: the latest and the next version.
    Rec p(mem.file("p.prt"));
    EXPECT_EQ(ofa_get_version(p, 1, &version), 0);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(ofa_get_version(p, 2, &version), 0);
    EXPECT_EQ(version, 3);
    ASSERT_EQ(ofa_fopen(p, 1, "r"), 0); // the latest version opens
    EXPECT_EQ(Content(p), "v2");
}
