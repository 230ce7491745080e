// Directories of the UniFilesystem type: listings that the layer's cache never keeps, names read
// from a location taken as they stand, the access test with its retry of the unnumbered name,
// folders, parents, and the questions a record asks of its location.
#include "ofauni_fixture.h"

#include "fileaccess/ofa_dir_internal.h"
#include "fileaccess/ofaloc_call.h"
#include "toolkit/text_locale.h"
#include "unifiles/testlocation.h"
#include "vbase/fileaccess/ofa_dir.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/unifiles/uniDirCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ofatest::listing;
using ofatest::Rec;
using unifstest::MemDir;
using unifstest::Write;

namespace {

// A location whose answers to the yes-or-no questions the test sets, and which writes down the
// access modes it is asked.
class AskedLocation : public unitest::TestLocation {
public:
    explicit AskedLocation(unitest::Store& s) : unitest::TestLocation("ask", s) {}
    bool Access(const char* rest, int mode) override {
        modes.push_back(mode);
        return unitest::TestLocation::Access(rest, mode);
    }
    bool DirIsVirtual(const char*) override { return yes; }
    bool DoesGuaranteeType(const char*) override { return yes; }
    bool DoesUseInstanceIndex(const char*) override { return yes; }
    bool IsTransient(const char*) override { return yes; }
    bool HasContentNames() override { return yes; }
    int SupportsFileVersioning() override { return yes ? 7 : 1; }
    bool yes = true;
    std::vector<int> modes;
};

} // namespace

TEST(UniFilesystemDirs, ListingsAreNeverKeptByTheLayersCache) {
    MemDir mem("ofauni-list");
    for (const char* name : {"a.qqq", "b1.qqq", "b2.qqq"})
        Write(mem.file(name), "x");
    Rec dir(mem.path() + "/");
    char text[OFA_MAX_NAME];
    ASSERT_EQ(ofaloc_get_location_string(dir, text, nullptr), 0);
    // Opening answers 19 (opened, not to be kept), and so does opening again, which starts over.
    ASSERT_EQ(ofaloc_call_FLPPPI(dir, OfaDirOpen, text, nullptr, nullptr, 0), 19);
    EXPECT_EQ(ofaloc_call_FLPPPI(dir, OfaDirOpen, text, nullptr, nullptr, 0), 19);
    EXPECT_EQ(ofaloc_call_FL(dir, OfaDirClose), 0);
    EXPECT_EQ(dir.f->stream, nullptr);
    EXPECT_EQ(ofaloc_call_FP(dir, OfaDirCacheEligible, text), 0);
    EXPECT_EQ(ofaloc_call_F(dir, OfaDirCanOpenSubset), 0);

    ASSERT_EQ(ofa_open_dir(dir), 0);
    EXPECT_EQ(ofa_dir_cache_index(text), -1);
    EXPECT_EQ(ofaloc_call_FLP(dir, OfaDirCacheInvalid, text), 1);
    EXPECT_EQ(ofa_close(dir), 0);
    // The prefix reaches the location, which lists only the names that begin with it.
    ASSERT_EQ(ofa_open_dir_subset(dir, "b", 0, 0), 0);
    std::vector<std::string> subset;
    Rec entry;
    while (ofaloc_call_FLPPPI(dir, OfaDirReadNext, entry.f, nullptr, nullptr, 0) == 0)
        subset.push_back(entry.full());
    EXPECT_EQ(subset, (std::vector<std::string>{"mem://ofauni-list/b1.qqq", "mem://ofauni-list/b2.qqq"}));
    EXPECT_EQ(ofa_close(dir), 0);
    EXPECT_EQ(listing(mem.path() + "/", OFA_SCAN_FILES | OFA_SCAN_SORT),
              (std::vector<std::string>{"mem://ofauni-list/a.qqq", "mem://ofauni-list/b1.qqq",
                                        "mem://ofauni-list/b2.qqq"}));
}

TEST(UniFilesystemDirs, ListedNamesAreTakenAsTheyStand) {
    lang_get_language(); // the language is chosen first, so that it does not choose the locale later
    vbtest::TextLocale utf8("C.UTF-8");
    MemDir mem("ofauni-names");
    // A name is not expanded ("$HOME"), may hold wildcard characters and keep its kind ("a*b.prt"),
    // and one that is no text of the locale is passed over, with the names after it still listed.
    for (const char* name : {"$HOME.qqq", "a*b.prt", "bad\xFF.qqq", "z.qqq"})
        Write(mem.file(name), "x");
    ASSERT_EQ(uni_dir_create(mem.file("sub").c_str()), 1);
    int count = 0;
    Ofa_file** records = nullptr;
    Rec dir(mem.path() + "/");
    ASSERT_EQ(ofa_scandir_all(dir, OFA_SCAN_FILES | OFA_SCAN_DIRECTORIES | OFA_SCAN_SORT, nullptr, &count,
                              &records),
              0);
    std::vector<std::string> names;
    std::vector<int> types;
    char full[OFA_MAX_NAME];
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(ofa_get_full_name(records[i], full), 0);
        names.push_back(full);
        types.push_back(ofa_get_obj_type(records[i]));
    }
    const std::string d = "mem://ofauni-names/";
    EXPECT_EQ(names, (std::vector<std::string>{d + "$HOME.qqq", d + "a*b.prt", d + "z.qqq", d + "sub/"}));
    EXPECT_EQ(types[1], 2); // the part kind
    EXPECT_EQ(types[3], OFA_TYPE_DIRECTORY);
    // The name rule is plain again after the listing.
    EXPECT_EQ(name_allow_wildcards(), 0);
    name_disallow_wildcards();
}

TEST(UniFilesystemDirs, AccessAsksTheUnnumberedNameWhileTheCacheIsOn) {
    MemDir mem("ofauni-access");
    Write(mem.file("v.prt"), "plain");
    Write(mem.file("w.qqq"), "plain");
    const int was = uni_get_dir_cache();
    struct Case {
        std::string name;
        int mode;
        int cacheOff, cacheOn;
    };
    const Case cases[] = {
        {mem.file("v.prt.1"), 0, 0, 1}, {mem.file("v.prt.1"), 4, 0, 1},
        {mem.file("v.prt.2"), 0, 0, 0}, {mem.file("v.prt"), 1, 0, 0}, // the memory location runs nothing
        {mem.file("w.qqq.1"), 0, 0, 0},                               // a name of no kind
    };
    for (int on : {0, 1}) {
        uni_set_dir_cache(on);
        for (const Case& c : cases) {
            Rec r(c.name);
            EXPECT_EQ(ofa_access(r, c.mode), on ? c.cacheOn : c.cacheOff)
                << c.name << " " << c.mode << " " << on;
        }
    }
    uni_set_dir_cache(was);
}

TEST(UniFilesystemDirs, FoldersAndParents) {
    MemDir mem("ofauni-parents");
    ASSERT_EQ(uni_dir_create(mem.file("a/b").c_str()), 1);
    Write(mem.file("a/f.qqq"), "x");
    Rec b(mem.file("a/b/")), f(mem.file("a/f.qqq"));
    EXPECT_EQ(ofaloc_call_F(b, OfaIsFolder), 12);
    EXPECT_EQ(ofaloc_call_F(f, OfaIsFolder), 0);
    EXPECT_EQ(ofaloc_call_F(b, OfaIsVirtualFolder), 1);
    // Up from the directory to the root, which has no parent.
    std::vector<std::string> chain;
    Rec at(mem.file("a/b/"));
    for (int i = 0; i < 4; ++i) {
        Rec parent;
        int status = ofa_get_parent_dir(at, parent);
        if (status != 0) {
            chain.push_back("<" + std::to_string(status) + ">");
            break;
        }
        chain.push_back(parent.full());
        EXPECT_EQ(ofa_get_obj_type(parent), OFA_TYPE_DIRECTORY);
        ASSERT_EQ(ofa_copy_orv_file(parent, at), 0);
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"mem://ofauni-parents/a/", "mem://ofauni-parents/", "mem://",
                                               "<14>"}));
}

TEST(UniFilesystemDirs, QuestionsToTheLocation) {
    unifstest::RegisterType();
    unitest::Store store;
    store.dirs = {"//d/"}; // as the directory record names it
    AskedLocation loc(store);
    unitest::Registered reg(&loc);
    Rec dir("ask://d/"), file("ask://d/f.qqq");
    for (bool yes : {true, false}) {
        loc.yes = yes;
        EXPECT_EQ(ofaloc_call_F(dir, OfaIsVirtualFolder), yes ? 0 : 1);
        EXPECT_EQ(ofaloc_call_F(file, OfaLocDisallowsZentra), yes ? 0 : 1);
        EXPECT_EQ(ofaloc_call_F(file, OfaLocUsesInstIndex), yes ? 1 : 0);
        EXPECT_EQ(ofaloc_call_F(file, OfaLocIsTransient), yes ? 1 : 0);
        EXPECT_EQ(ofaloc_call_F(file, OfaLocGetVersioning), yes ? 7 : 1);
        EXPECT_EQ(ofaloc_versioning_bit4(file), yes ? 1 : 0);
        EXPECT_EQ(ofaloc_supports_method(file, OfaGetContentNames), yes ? 1 : 0);
    }
    // Making, removing and moving directories are asked as access rights of their own.
    loc.modes.clear();
    EXPECT_EQ(ofaloc_supports_method(dir, OfaMakeDir), 1);
    EXPECT_EQ(ofaloc_supports_method(dir, OfaRemoveDir), 1);
    EXPECT_EQ(ofaloc_supports_method(dir, OfaMoveDir), 1);
    EXPECT_EQ(ofaloc_supports_method(dir, OfaReadFile), 1);
    EXPECT_EQ(loc.modes, (std::vector<int>{8, 0x20, 0x10}));
    EXPECT_EQ(ofaloc_supports_method(file, OfaMakeDir), 0); // no such path
}
