// Directory listings: which entries a listing keeps (kinds of entry, patterns, versions), its
// orders, generic-instance and upper-case names, who owns the records, names that do not convert,
// and the hooks around opening a directory.
#include "fileaccess/ofa_dir_internal.h"
#include "ofa_records.h"
#include "toolkit/lang_fixture.h"

#include "vbase/fileaccess/orv_notification.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using ofatest::listing;
using ofatest::Rec;
using ofatest::spit;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// A directory of a few models, versions, other files, a subdirectory and links.
struct Models {
    vbtest::TempDir dir;
    std::string root = dir.path() + "/";
    Models() {
        for (const char* f : {"a.prt", "a.prt.1", "a.prt.2", "b.prt.5", "c.txt", "bolt<m8>.prt", "A.PRT"})
            spit(dir.file(f), f);
        fs::create_directory(dir.file("sub"));
        ::symlink("sub", dir.file("linkdir").c_str());
        ::symlink("nowhere", dir.file("dangling").c_str());
    }
    Names relative(const Names& full) const {
        Names out;
        for (const std::string& f : full)
            out.push_back(f.rfind(root, 0) == 0 ? f.substr(root.size()) : f);
        return out;
    }
    Names list(int flags, const Ofa_dir_filter* filter = nullptr) const {
        return relative(listing(root, flags, filter));
    }
};

struct Filter {
    std::vector<std::array<char, 32>> rows;
    std::vector<int> flags;
    int versionMode, version;
    mutable Ofa_dir_filter f{};
    Filter(std::initializer_list<const char*> patterns, int mode, int v = 0,
           std::initializer_list<int> patternFlags = {})
        : flags(patternFlags), versionMode(mode), version(v) {
        for (const char* p : patterns) {
            std::array<char, 32> row{};
            std::strncpy(row.data(), p, 31);
            rows.push_back(row);
        }
    }
    const Ofa_dir_filter* get() const {
        f = Ofa_dir_filter{reinterpret_cast<const char(*)[32]>(rows.data()),
                           flags.empty() ? nullptr : flags.data(), int(rows.size()), versionMode, version};
        return &f;
    }
};

} // namespace

TEST(OfaScandir, KindsOfEntryAndTheirOrder) {
    Models m;
    const int sorted = OFA_SCAN_SORT;
    // Files first, by name, then version; directories (a link to one too) after; a link that leads
    // nowhere is a file.
    EXPECT_EQ(m.list(OFA_SCAN_FILES | OFA_SCAN_DIRECTORIES | sorted),
              (Names{"A.PRT", "a.prt", "a.prt.1", "a.prt.2", "b.prt.5", "bolt<m8>.prt", "c.txt", "dangling",
                     "linkdir/", "sub/"}));
    EXPECT_EQ(m.list(OFA_SCAN_DIRECTORIES | sorted), (Names{"linkdir/", "sub/"}));
    EXPECT_EQ(m.list(sorted), Names{});
    Names files = m.list(OFA_SCAN_FILES);
    EXPECT_EQ(files.size(), 8u);
}

TEST(OfaScandir, PatternsAndVersions) {
    Models m;
    const int files = OFA_SCAN_FILES | OFA_SCAN_SORT;
    struct Row {
        const char* what;
        Filter filter;
        Names expected;
    } rows[] = {
        {"latest of each name",
         Filter({}, 1),
         {"A.PRT", "a.prt.2", "b.prt.5", "bolt<m8>.prt", "c.txt", "dangling"}},
        {"unnumbered only", Filter({}, 0, 0), {"A.PRT", "a.prt", "bolt<m8>.prt", "c.txt", "dangling"}},
        {"version 2 only", Filter({}, 0, 2), {"a.prt.2"}},
        {"a pattern, every version",
         Filter({"*.prt*"}, 2),
         {"A.PRT", "a.prt", "a.prt.1", "a.prt.2", "b.prt.5", "bolt<m8>.prt"}},
        // A name of no kind (A.PRT, upper case on a file system that tells case apart) is matched in
        // lower case too, unless its pattern is not for such names.
        {"names of no kind in lower case", Filter({"a.*"}, 0), {"A.PRT", "a.prt"}},
        {"patterns not for names of no kind",
         Filter({"a.*", "c.*"}, 2, 0, {1, 0}),
         {"a.prt", "a.prt.1", "a.prt.2", "c.txt"}},
        {"latest of a pattern", Filter({"?.prt*"}, 1), {"A.PRT", "a.prt.2", "b.prt.5"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(m.list(files, r.filter.get()), r.expected) << r.what;
}

TEST(OfaScandir, NamesOfEntries) {
    Models m;
    Rec d(m.root);
    int count = 0;
    Ofa_file** records = nullptr;
    // The standard file system has no instance index: generic-instance names are not asked for.
    ASSERT_EQ(ofa_scandir_all(d, OFA_SCAN_FILES | OFA_SCAN_GENERIC, nullptr, &count, &records), 0);
    for (int i = 0; i < count; ++i) {
        Ofa_file* e = records[i];
        char name[OFA_MAX_NAME];
        ASSERT_EQ(ofa_get_base_name(e, name), 0);
        std::string n = name;
        EXPECT_TRUE(e->flags & OFA_FLAG_LISTED_CASE) << n;
        EXPECT_EQ(ofa_is_generic_name(e), 0) << n;
        if (n == "A") {
            EXPECT_EQ(ofa_get_obj_type(e), OFA_TYPE_SPECIAL); // upper case: no part here
            ASSERT_EQ(ofa_get_full_name(e, name), 0);
            EXPECT_EQ(m.relative({name})[0], "A.PRT");
        } else if (n == "a" || n == "b") {
            EXPECT_EQ(ofa_get_obj_type(e), 2) << n;
        } else if (n == "bolt<m8>") {
            EXPECT_EQ(ofa_get_obj_type(e), OFA_TYPE_SPECIAL);
        }
    }
}

TEST(OfaScandir, GenericInstanceNames) {
    Rec dir("/tmp/");
    struct Row {
        const char* name;
        bool generic;
        int type;
    } rows[] = {
        {"bolt<m8>.prt", true, 2},
        {"frame<>.ASM", true, 1},
        {"<m8>.prt", false, OFA_TYPE_SPECIAL},      // no base before '<'
        {"bolt<m8>x.prt", false, OFA_TYPE_SPECIAL}, // '>' not last
        {"bolt<m8>.txt", false, 146},               // text: not a part or assembly
        {"bolt<m 8>.prt", false, OFA_TYPE_SPECIAL}, // a blank is no name character
        {"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb<m8>.prt", false, OFA_TYPE_SPECIAL}, // '<' beyond 32
    };
    for (const Row& r : rows) {
        Rec e;
        ASSERT_EQ(ofa_parse_PRIVATE_in_ctofa(e, 0, r.name, 1, 1, 1, -1), 0) << r.name;
        ofa_finish_dir_entry(dir, e, 0, 1, 0);
        EXPECT_EQ(ofa_is_generic_name(e), r.generic ? 1 : 0) << r.name;
        EXPECT_EQ(ofa_get_obj_type(e), r.type) << r.name;
    }
}

TEST(OfaScandir, WhoOwnsTheRecords) {
    Models m;
    vbtest::TempDir other;
    spit(other.file("o.txt"), "");
    Rec d(m.root), o(other.path() + "/");
    int count = 0, ownCount = 0;
    Ofa_file** records = nullptr;
    Ofa_file** own = nullptr;
    ASSERT_EQ(ofa_scandir_all(d, OFA_SCAN_FILES | OFA_SCAN_OWN_RECORDS, nullptr, &ownCount, &own), 0);
    ASSERT_EQ(ofa_scandir_all(d, OFA_SCAN_FILES | OFA_SCAN_SORT, nullptr, &count, &records), 0);
    ASSERT_EQ(count, ownCount);
    Ofa_file* first = records[0];
    char before[OFA_MAX_NAME];
    ASSERT_EQ(ofa_get_full_name(first, before), 0);
    // The thread's next listing takes the blocks back; the caller's own records stay.
    ASSERT_EQ(ofa_scandir_all(o, OFA_SCAN_FILES, nullptr, &count, &records), 0);
    ASSERT_EQ(count, 1);
    char now[OFA_MAX_NAME] = "";
    EXPECT_TRUE(!ofa_is_valid(first) || (ofa_get_full_name(first, now) == 0 && std::string(now) != before));
    for (int i = 0; i < ownCount; ++i) {
        EXPECT_EQ(ofa_is_valid(own[i]), 1);
        EXPECT_EQ(ofa_free_orv_file(&own[i]), 0);
    }
    std::free(own);
}

TEST(OfaScandir, OpeningAndItsFailures) {
    Models m;
    Rec d(m.root);
    int count = 0;
    Ofa_file** records = nullptr;
    EXPECT_EQ(ofa_scandir_all(d, OFA_SCAN_FILES, nullptr, nullptr, &records), 9);
    EXPECT_EQ(ofa_scandir_all(d, OFA_SCAN_FILES, nullptr, &count, nullptr), 9);
    Rec missing(m.root + "gone/");
    EXPECT_EQ(ofa_scandir_all(missing, OFA_SCAN_FILES, nullptr, &count, &records), 3);
    Rec file(m.root + "c.txt");
    EXPECT_EQ(ofa_scandir_all(file, OFA_SCAN_FILES, nullptr, &count, &records), 3);
    EXPECT_EQ(ofa_open_dir(file), 11);
    // Left open on request; a second open of an open directory is refused.
    ASSERT_EQ(ofa_scandir_all(d, OFA_SCAN_FILES | OFA_SCAN_LEAVE_OPEN, nullptr, &count, &records), 0);
    EXPECT_TRUE(ofa_is_open(d));
    EXPECT_EQ(ofa_open_dir(d), 3);
    EXPECT_EQ(ofa_close(d), 0);
    // The printed list.
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(ofa_scandir_all(d, OFA_SCAN_DIRECTORIES | OFA_SCAN_PRINT, nullptr, &count, &records), 0);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("\nA list of 2 entries from ofa_scandir():\n" + std::string(40, '-') + "\n", 0), 0u)
        << out;
}

TEST(OfaScandir, NamesThatDoNotConvertAreLeftOut) {
    vbtest::LangScope utf8(vbtest::LangEnv{nullptr, "C.UTF-8"});
    if (!vbp::RuntimeLocaleSet("C.utf8")) GTEST_SKIP() << "no UTF-8 locale on this system";
    vbtest::TempDir dir;
    spit(dir.file("ok.prt"), "");
    spit(dir.file("caf\xc3\xa9.prt"), "");
    spit(dir.file("bad\xff.prt"), ""); // no UTF-8
    Names names = listing(dir.path() + "/", OFA_SCAN_FILES | OFA_SCAN_SORT);
    EXPECT_EQ(names, (Names{dir.file("caf\xc3\xa9.prt"), dir.file("ok.prt")}));
    // Nor is a file made under the replacement character's name for a name with such bytes.
    Rec made(dir.file("new\xd7.prt"));
    EXPECT_NE(ofa_fopen(made, 0, "w"), 0);
    EXPECT_FALSE(fs::exists(dir.file("new\xef\xbf\xbd.prt")));
}

namespace {

// Sends the listing of any directory but the target to the target.
int openDirHook(int, void* arg, Ofa_file* dir, int, Ofa_file** alternate) {
    const char* target = static_cast<const char*>(arg);
    char name[OFA_MAX_NAME];
    if (!alternate || (ofa_get_full_name(dir, name) == 0 && std::strcmp(name, target) == 0)) return 0;
    Ofa_file* alt = nullptr;
    if (ofa_alloc_orv_file(&alt) != 0 || ofa_set_name(alt, target) != 0) return 1;
    *alternate = alt;
    return 0;
}

} // namespace

TEST(OfaScandir, HookListsAnotherDirectory) {
    vbtest::TempDir asked, instead;
    spit(asked.file("asked.txt"), "");
    spit(instead.file("instead.txt"), "");
    std::string target = instead.path() + "/";
    int seq = ofa_notify_register(6, reinterpret_cast<Orv_notify_fn>(&openDirHook), target.data(), nullptr);
    Names names = listing(asked.path() + "/", OFA_SCAN_FILES);
    orv_notification_remove(ofa_ctofa_key(), 6, seq);
    EXPECT_EQ(names, Names{instead.file("instead.txt")});
}
