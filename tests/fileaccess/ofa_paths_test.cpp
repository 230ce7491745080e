// Paths and directories: absolute names, "../" joins, parents, the current-directory and home
// records, and temporary names of records.
#include "fileaccess/ofa_file.h"
#include "ofa_os_fake.h"
#include "support/support.h"

#include "vbase/fileaccess/orv_notification.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Record {
    Ofa_file* f = nullptr;
    explicit Record(const char* name = nullptr) {
        EXPECT_EQ(ofa_alloc_orv_file(&f), 0);
        if (name) {
            EXPECT_EQ(ofa_parse_name(f, -1, name), 0) << name;
        }
    }
    ~Record() { ofa_free_orv_file(&f); }
    std::string full() const {
        char buf[OFA_MAX_NAME];
        return ofa_get_full_name(f, buf) == 0 ? buf : "<none>";
    }
};

// getcwd gives no slash at the end, while the full name of a directory record has one, so it is
// added here for the comparisons.
std::string cwd() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) + "/" : "";
}

} // namespace

// A drive letter alone does not make a name absolute: "C:/x" starts at the drive's root, but "C:x"
// does not. A server without a share, "//srv", already counts.
TEST(OfaPaths, Absolute) {
    struct Row {
        const char* name;
        int absolute;
    } rows[] = {{"/a/b", 1},    {"a/b", 0},           {"b", 0},     {"C:/x", 1},        {"C:x", 0},
                {"host:/x", 1}, {"//srv/share/x", 1}, {"//srv", 1}, {"stdio://out", 1}, {"ofafs:drives", 1},
                {"../x", 0}};
    for (const Row& r : rows) {
        Record rec(r.name);
        EXPECT_EQ(ofa_is_absolute(rec.f), r.absolute) << r.name;
    }
    EXPECT_EQ(ofa_is_absolute(nullptr), 0);
}

// A "../" cancels the component before it, and one with nothing to cancel stays: in "a/../../b"
// the first removes "a" and the second remains, giving "../b". "/../x" is kept whole, and "..b" is
// an ordinary name.
TEST(OfaPaths, CollapseDotDot) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"a/b/../c", "a/c"},    {"a/b/..", "a/"},
        {"../x", "../x"},       {"/a/../b", "/b"},
        {"/../x", "/../x"},     {"a/../../b", "../b"},
        {"x/..", ""},           {"a/b/c/../../d", "a/d"},
        {"a/..b/c", "a/..b/c"}, {"", ""},
    };
    for (const Row& r : rows) {
        // The text is changed in place, so it needs a writable copy.
        char text[64];
        std::strcpy(text, r.in);
        // The call answers 1 when it changed the text, so the expected result follows from whether
        // the row's two texts differ.
        EXPECT_EQ(ofa_collapse_dotdot(text), std::strcmp(r.in, r.out) != 0 ? 1 : 0) << r.in;
        EXPECT_STREQ(text, r.out) << r.in;
    }
}

TEST(OfaPaths, PathComponentAndNativeDirectory) {
    struct Row {
        const char* text;
        const char* component;
        const char* native;
    } rows[] = {
        {".\\dir\\sub", "dir/sub/", "dir/sub/"},
        {"/a/./b/./", "/a/b/", "/a/b/"},
        {"/a//b/../c", "/a//b/../c/", "/a/c/"},
        {"a.b/c", "a.b/c/", "a.b/c/"},
        {".", "./", "./"},
        {"", "", ""},
    };
    // One record serves the whole table, so a row also proves that the path left by the row before
    // is replaced.
    Record r("/x/y.prt");
    for (const Row& row : rows) {
        ASSERT_EQ(ofa_set_path_component(r.f, row.text), 0) << row.text;
        // The span is read by its length, not up to a terminating zero. It keeps "//" and "../" as
        // given, and the native form resolves them: "/a//b/../c/" becomes "/a/c/".
        EXPECT_EQ(std::string(ofa_span_text(r.f, 2), size_t(ofa_span_len(r.f, 2))), row.component);
        char native[OFA_MAX_NAME];
        EXPECT_EQ(ofa_get_dir_path_native(r.f, native), 0);
        EXPECT_STREQ(native, row.native) << row.text;
    }
    EXPECT_EQ(ofa_set_path_component(r.f, std::string(260, 'p').c_str()), 9);
    EXPECT_EQ(ofa_set_path_component(r.f, nullptr), 9);
}

TEST(OfaPaths, Joins) {
    struct Row {
        const char* dir;
        const char* text;
        int status;
        const char* full;
    } rows[] = {
        {"/a/b/", "../x", 0, "/a/x/"},
        {"/a/", "../x", 0, "/x/"}, // down to the root, not through it
        {"/", "../x", 14, ""},
        {"/a/b/", "../../../x", 14, ""},
        {"/a/b/", "x/../y", 0, "/a/b/y/"},
        {"///C/a/", "../x", 0, "C:/x/"},
        {"///C/a/", "../../x", 14, ""}, // never out of the drive
        {"//srv/share/a/", "../x", 0, "//srv/share/x/"},
        {"//srv/share/", "../x", 14, ""},
        {"/////host/a/", "../x", 0, "host:/x/"},
        {"a/", "../x", 0, "x/"},
        {"a/", "../../x", 0, "../x/"},
        {"C:", "x", 0, "C:x/"}, // a drive without path takes the text as its path
        {"/a/", "", 0, "/a/"},
        {"/a/b.prt", "x", 9, ""}, // not a directory
    };
    for (const Row& r : rows) {
        // The target has a directory of its own, "/other/". A join replaces that and keeps the
        // file name, so "/a/b/" with "../x" makes the target "/a/x/t.asm".
        Record dir(r.dir), target("/other/t.asm");
        EXPECT_EQ(ofa_join_path(dir.f, target.f, r.text), r.status) << r.dir << " + " << r.text;
        if (r.status == 0) {
            EXPECT_EQ(target.full(), std::string(r.full) + "t.asm") << r.dir << " + " << r.text;
        }
    }
    Record dir("/a/"), target("/t");
    // "/a/" has 3 characters and the text 257. The join must refuse the 260 with status 4 and
    // leave the target as it was, which the next check confirms.
    std::string longText(257, 'x'); // the combined text would have 260 characters
    EXPECT_EQ(ofa_join_path(dir.f, target.f, longText.c_str()), 4);
    EXPECT_EQ(target.full(), "/t");
}

TEST(OfaPaths, RelativeNamesAgainstABase) {
    Record base("/data/"), f;
    ASSERT_EQ(ofa_set_name_low(f.f, base.f, "sub/a.prt", 0), 0);
    EXPECT_EQ(f.full(), "/data/sub/a.prt");
    ASSERT_EQ(ofa_set_name_low(f.f, base.f, "/abs/a.prt", 0), 0);
    EXPECT_EQ(f.full(), "/abs/a.prt");
    // The "../" is resolved against the base and not against the name f already holds: from
    // "/data/" it leads to "/up.prt".
    ASSERT_EQ(ofa_set_name_low(f.f, base.f, "../up.prt", 0), 0);
    EXPECT_EQ(f.full(), "/up.prt");

    Record rel("x/y.prt"), abs("/x/y.prt"), empty;
    EXPECT_EQ(ofa_resolve_against(base.f, abs.f), 14);
    // An empty base is refused and must leave rel relative, because the next call resolves the
    // same record against a real base.
    EXPECT_EQ(ofa_resolve_against(empty.f, rel.f), 4);
    ASSERT_EQ(ofa_resolve_against(base.f, rel.f), 0);
    EXPECT_EQ(rel.full(), "/data/x/y.prt");
    Record file("/data/f.prt");
    EXPECT_EQ(ofa_apply_base_dir(file.f, rel.f, rel.f), 11); // a named base must be a directory
}

TEST(OfaPaths, DirectoryRecords) {
    Record f("/data/model.prt.3");
    // This record belongs to the caller, who frees it. The one from ofa_get_cur_dir is shared and
    // is not freed by its test.
    Ofa_file* dir = ofa_get_dir_record(f.f);
    ASSERT_NE(dir, nullptr);
    char full[OFA_MAX_NAME];
    EXPECT_EQ(ofa_get_full_name(dir, full), 0);
    EXPECT_STREQ(full, "/data/");
    EXPECT_EQ(ofa_is_dir(dir), 1);
    ofa_free_orv_file(&dir);
    EXPECT_EQ(ofa_get_dir_record(nullptr), nullptr);
}

TEST(OfaPaths, ParentChains) {
    // The first parent of a file is its own directory, so "/a/b/c.prt|rev" gives "/a/b/" before
    // "/a/". Roots and drives lead up to the list of drives, shares to their server and then to
    // "//". A "/////host/" root has no parent, hence its empty list.
    struct Chain {
        const char* start;
        std::vector<std::string> parents; // until no way up (14)
    } chains[] = {
        {"/a/b/c.prt|rev", {"/a/b/", "/a/", "/", "ofafs:drives"}},
        {"///C/x/", {"C:/", "ofafs:drives"}},
        {"//srv/share/d/", {"//srv/share/", "//srv", "//"}},
        {"/////host/", {}},
    };
    for (const Chain& c : chains) {
        Record at(c.start), parent;
        Ofa_file* cur = at.f;
        for (const std::string& want : c.parents) {
            ASSERT_EQ(ofa_get_parent_dir(cur, parent.f), 0) << want;
            EXPECT_EQ(parent.full(), want);
            EXPECT_EQ(ofa_is_dir(parent.f), 1);
            EXPECT_EQ(parent.f->version, 0);
            EXPECT_EQ(ofa_get_span_length(parent.f, OFA_SPAN_LABEL), 0);
            // Copying into at.f moves the walk up one level: cur points to that record, so the
            // next round starts from the parent just found. After the loop at holds the last
            // parent, from which no way up may remain.
            ASSERT_EQ(ofa_copy_orv_file(parent.f, at.f), 0);
        }
        EXPECT_EQ(ofa_get_parent_dir(at.f, parent.f), 14) << c.start;
    }
    // A relative directory climbs from the current directory.
    Record rel("sub/"), parent;
    ASSERT_EQ(ofa_get_parent_dir(rel.f, parent.f), 0);
    EXPECT_EQ(parent.full(), cwd());
}

namespace {

// The record that supplyAlternate hands out. It belongs to the test that sets it, so the hook must
// be removed before that record is freed.
Ofa_file* g_alternate = nullptr;

int supplyAlternate(int, void*, Ofa_file*, Ofa_file** alternate) {
    *alternate = g_alternate;
    return 1;
}

} // namespace

TEST(OfaPaths, CurrentDirectory) {
    Ofa_file* cur = ofa_get_cur_dir();
    ASSERT_NE(cur, nullptr);
    // Asking again gives the same record, not a new one.
    EXPECT_EQ(ofa_get_cur_dir(), cur);
    char full[OFA_MAX_NAME];
    ASSERT_EQ(ofa_get_full_name(cur, full), 0);
    EXPECT_EQ(full, cwd());
    EXPECT_EQ(ofa_is_dir(cur), 1);

    // A hook of event 1 may answer another record.
    Record other("/elsewhere/");
    g_alternate = other.f;
    // The cast fits the hook to the registry's general function type, so the compiler no longer
    // checks its parameters; they must match what event 1 passes.
    int seq = ofa_notify_register(1, reinterpret_cast<Orv_notify_fn>(&supplyAlternate), nullptr, nullptr);
    ASSERT_GE(seq, 0);
    EXPECT_EQ(ofa_get_cur_dir(), other.f);
    EXPECT_EQ(orv_notification_remove(ofa_ctofa_key(), 1, seq), 1);
    // With the hook gone the first record comes back, so the hook's answer did not replace it.
    EXPECT_EQ(ofa_get_cur_dir(), cur);

    Record rel("x/y.prt");
    ASSERT_EQ(ofa_make_absolute(rel.f), 0);
    EXPECT_EQ(rel.full(), cwd() + "x/y.prt");
}

TEST(OfaPaths, DriveRelativeNamesStartAtTheDriveRoot) {
    vbtest::TempDir tmp;
    // The mapping makes drive C known, but the result keeps the drive's spelling, "C:/dir/a.prt",
    // and does not show the mapped directory. E has no mapping, so its name cannot be made
    // absolute.
    vbtest::EnvGuard map{"OFA_DRIVE_MAP", ("C=" + tmp.path()).c_str()};
    Record rel("C:dir/a.prt");
    ASSERT_EQ(ofa_make_absolute(rel.f), 0);
    EXPECT_EQ(rel.full(), "C:/dir/a.prt");
    Record unmapped("E:dir/a.prt");
    EXPECT_EQ(ofa_make_absolute(unmapped.f), 1);
}

TEST(OfaPaths, HomeDirectory) {
    vbtest::TempDir tmp;
    struct Row {
        const char* home;
        const char* share;
        const char* drive;
        const char* path;
        int status;
        std::string full;
    } rows[] = {
        {"@", nullptr, nullptr, nullptr, 0, "@/"},
        {"@/missing", nullptr, nullptr, nullptr, 0, "@/missing/"}, // a home that does not exist yet
        {nullptr, nullptr, "C:", "\\Users\\u", 0, "C:/Users/u/"},
        {nullptr, "\\\\srv\\home", "C:", "\\u", 0, "//srv/home/u/"},
        {nullptr, nullptr, "C:", nullptr, 1, ""},
        {nullptr, nullptr, nullptr, "\\u", 1, ""},
        {"", nullptr, nullptr, nullptr, 1, ""},
    };
    for (const Row& r : rows) {
        auto at = [&](const char* s) {
            return s ? std::string(s) == "@" || std::string(s).rfind("@/", 0) == 0 ? tmp.path() + (s + 1)
                                                                                   : std::string(s)
                     : std::string();
        };
        std::string home = at(r.home);
        // The row's null is passed on as null, because at() turns it into an empty string and an
        // unset HOME would then look like the empty one in the last row.
        vbtest::EnvGuard h{"HOME", r.home ? home.c_str() : nullptr};
        vbtest::EnvGuard s{"HOMESHARE", r.share};
        vbtest::EnvGuard d{"HOMEDRIVE", r.drive};
        vbtest::EnvGuard p{"HOMEPATH", r.path};
        // The home record is kept between calls, so it has to be dropped after the variables are
        // set; otherwise later rows would see an earlier row's home.
        ofa_home_dir_forget();
        Record out;
        EXPECT_EQ(ofa_home_dir(out.f), r.status) << home;
        if (r.status == 0) {
            std::string want = r.full[0] == '@' ? tmp.path() + r.full.substr(1) : r.full;
            EXPECT_EQ(out.full(), want);
            EXPECT_EQ(ofa_is_dir(out.f), 1);
        }
    }
    // Once made, the home record stays.
    vbtest::EnvGuard h{"HOME", tmp.path().c_str()};
    ofa_home_dir_forget();
    Record first, second;
    ASSERT_EQ(ofa_home_dir(first.f), 0);
    // HOME changes without a forget in between, so the second call must still give the temporary
    // directory.
    vbtest::EnvGuard changed{"HOME", "/changed"};
    ASSERT_EQ(ofa_home_dir(second.f), 0);
    EXPECT_EQ(second.full(), tmp.path() + "/");
    // Drops the record of this test's temporary directory, so that later tests do not get it as
    // their home.
    ofa_home_dir_forget();
}

TEST(OfaPaths, TemporaryNamesOfRecords) {
    vbtest::TempDir tmp;
    vbtest::EnvGuard t{"TMP", tmp.path().c_str()};
    Record r;
    // Type 2 gives the ".prt" ending. The call also creates the file, readable and writable by its
    // owner alone, so the name stays taken until it is used.
    ASSERT_EQ(ofa_make_temp_name(r.f, 2), 0);
    std::string name = r.full();
    EXPECT_EQ(name.rfind(tmp.path() + "/", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".prt");
    EXPECT_EQ(ofa_get_obj_type(r.f), 2);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0); // reserved
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Record dir;
    ASSERT_EQ(ofa_make_temp_name(dir.f, OFA_TYPE_DIRECTORY), 0);
    EXPECT_EQ(ofa_is_dir(dir.f), 1);
    std::string dirName = dir.full();
    EXPECT_EQ(dirName.back(), '/');
    EXPECT_FALSE(std::filesystem::exists(dirName)); // a directory name is only checked to be free

    Ofa_file* open = ofa_fopen_name_low("stdio://out", "w", 0);
    ASSERT_NE(open, nullptr);
    // A record with an open stream cannot take a new name; the call refuses it with status 8.
    EXPECT_EQ(ofa_make_temp_name(open, 2), 8);
    ofa_dispose(&open);
}
