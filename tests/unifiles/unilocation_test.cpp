// The location registry and its path rule, the defaults of the location base, file versions, the
// walks over all locations and the URL splitter.
#include "testlocation.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/unifiles/uniDetail.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace unitest;

// A location takes a path that starts with its exact name and a colon, with something after it.
// Case counts, and neither "tstx:" nor "xtst:" will do. The rest is what follows the colon, and a
// second colon is dropped too: "tst::/a" gives "/a".
TEST(UniLocationRegistry, PathRule) {
    Store s;
    TestLocation tst("tst", s);
    Registered reg(&tst);
    // Valid ids are positive, since 0 is the answer to a refused registration.
    ASSERT_GT(reg.id, 0);
    struct Row {
        const char* path;
        bool taken;
        const char* rest;
    } rows[] = {
        {"tst:", false, ""},  {"tst:/", true, "/"},   {"tst:/a/b", true, "/a/b"}, {"tst::/a", true, "/a"},
        {"tst:a", true, "a"}, {"tstx:/a", false, ""}, {"ts:/a", false, ""},       {"Tst:/a", false, ""},
        {"", false, ""},      {"xtst:/a", false, ""}, {"tst", false, ""},
    };
    for (const Row& r : rows) {
        btkString rest;
        unilocation* l = unilocation::GetLocation(r.path, rest);
        EXPECT_EQ(l == &tst, r.taken) << r.path;
        // The rest is compared only for taken paths; the empty texts in the other rows are
        // fillers.
        if (r.taken) {
            EXPECT_STREQ(rest.Text(), r.rest) << r.path;
        }
    }
    EXPECT_EQ(unilocation::GetLocation(nullptr), nullptr);
}

namespace {

// Takes every path it is asked about: shows that the registry asks it only for paths with its name.
class Greedy : public unilocation {
public:
    Greedy() : unilocation("zz") {}
    // Overrides the usual rule and returns the whole path as the rest, counting the calls so that
    // the test can see when the registry asks.
    bool Accept(const char* path, btkString& rest) override {
        ++asked;
        rest = path;
        return true;
    }
    int asked = 0;
};

} // namespace

TEST(UniLocationRegistry, NamePrefixCheckedBeforeAccept) {
    Greedy g;
    Registered reg(&g);
    EXPECT_EQ(unilocation::GetLocation("aa:/x"), nullptr);
    // Shares the first letter with "zz", yet Accept is still not called.
    EXPECT_EQ(unilocation::GetLocation("zy:/x"), nullptr);
    EXPECT_EQ(g.asked, 0);
    EXPECT_EQ(unilocation::GetLocation("zz:"), &g); // its own Accept decides from here on
    EXPECT_EQ(g.asked, 1);
}

// The same location may be registered more than once, and the earliest entry that takes a path
// wins. After the three calls the order is a, b, a. Unregistering looks up the location by id and
// then removes that location's first entry, whichever id it came from, so dropping idA2 leaves b,
// a and the path now goes to b.
TEST(UniLocationRegistry, DoubleRegistrationAndUnregister) {
    Store s;
    TestLocation a("dup", s), b("dup", s);
    int idA1 = unilocation::Register(&a);
    int idB = unilocation::Register(&b);
    int idA2 = unilocation::Register(&a);
    EXPECT_LT(idA1, idB);
    EXPECT_LT(idB, idA2);
    EXPECT_EQ(unilocation::GetLocation("dup:/x"), &a);
    EXPECT_EQ(unilocation::Unregister(idA2), &a); // removes a's first entry
    EXPECT_EQ(unilocation::GetLocation("dup:/x"), &b);
    EXPECT_EQ(unilocation::Unregister(idA2), nullptr); // gone from the map
    EXPECT_EQ(unilocation::Unregister(123456), nullptr);
    EXPECT_EQ(unilocation::Unregister(idB), &b);
    // Its id was not used up when the first entry went, so it still leads to a and removes the
    // entry that is left.
    EXPECT_EQ(unilocation::Unregister(idA1), &a); // a's second entry
    EXPECT_EQ(unilocation::GetLocation("dup:/x"), nullptr);
    EXPECT_EQ(unilocation::Register(nullptr), 0);
}

// Destroying a location must remove all its entries and ids; otherwise a later lookup would return
// a dangling pointer.
TEST(UniLocationRegistry, DestroyedLocationLeavesNoEntry) {
    Store s;
    TestLocation keep("gone", s);
    int keepId = unilocation::Register(&keep);
    int id = 0;
    {
        unilocation* early = new TestLocation("gone", s);
        id = unilocation::Register(early);
        // Registered twice on purpose: the destructor has to clear both entries, not just the
        // first.
        unilocation::Register(early);
        EXPECT_EQ(unilocation::GetLocation("gone:/x"), &keep);
        // With keep out of the way, lookups reach early, which proves that its entries were live
        // before the delete.
        EXPECT_EQ(unilocation::Unregister(keepId), &keep);
        EXPECT_EQ(unilocation::GetLocation("gone:/x"), early);
        delete early;
    }
    EXPECT_EQ(unilocation::GetLocation("gone:/x"), nullptr);
    EXPECT_EQ(unilocation::Unregister(id), nullptr);
}

// The plain base has no storage behind it. Calls that would need some, such as opening, renaming
// or asking for a size, refuse, while hints and transactions succeed without doing anything, so a
// driver overrides only what it supports.
TEST(UniLocationDefaults, RefusingAndNeutralAnswers) {
    unilocation mem("mem");
    EXPECT_STREQ(mem.GetLocationName().Text(), "mem:");
    btkString text;
    int n = 0;
    bool flag = false;
    btkTime t;
    btkWString w1, w2;
    uniPtrArray none, messages;
    // Filled beforehand, here and again below, so that the count of 0 shows the call emptied the
    // array instead of merely adding nothing.
    messages.Append(7);
    EXPECT_EQ(mem.OpenFile("/a", 1), nullptr);
    EXPECT_EQ(mem.OpenDir("/", "*", 0), nullptr);
    EXPECT_FALSE(mem.IsDir("/"));
    EXPECT_FALSE(mem.DirIsVirtual("/"));
    EXPECT_FALSE(mem.DirCreate("/a", 0));
    EXPECT_FALSE(mem.DirRename("/a", "b", 0));
    EXPECT_FALSE(mem.DirRemove("/a", 0));
    EXPECT_FALSE(mem.DelFile("/a", 0));
    EXPECT_FALSE(mem.Truncate("/a", 0));
    // True even for a path that does not exist: the base does not check.
    EXPECT_TRUE(mem.Access("/nothing", 0));
    EXPECT_FALSE(mem.FileGetTimes("/a", t, t, t));
    EXPECT_FALSE(mem.FileGetSize("/a", n));
    EXPECT_FALSE(mem.HasContentNames());
    // Starts with an entry to show that the map is cleared although the call returns false.
    uniContentNameMap names{{"x", 1}};
    EXPECT_FALSE(mem.GetContentNames("/a", names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(mem.Get2ndContentMsg("/a", text, w1, w2, flag, 0));
    EXPECT_FALSE(mem.DirAllowedDispModes());
    EXPECT_FALSE(mem.DirHasDetailConfigs());
    EXPECT_EQ(mem.DirGetNumDetailConfigs(), 0);
    EXPECT_EQ(mem.DirGetDetailConfigs(), nullptr);
    EXPECT_FALSE(mem.DirSetSelectedDetailConfig("x"));
    EXPECT_EQ(mem.DirGetSelectedDetailConfig(), -1);
    EXPECT_EQ(mem.SupportsFileVersioning(), 3);
    EXPECT_FALSE(mem.DirCacheEligible());
    EXPECT_FALSE(mem.UgcTagControl("/a", text, n));
    EXPECT_FALSE(mem.UgcTagHint("/a", btkStringArray()));
    EXPECT_TRUE(mem.SetContentHints("/a", nullptr));
    EXPECT_TRUE(mem.ReleaseContentHints("/a"));
    EXPECT_TRUE(mem.OpenTxn(none));
    EXPECT_TRUE(mem.AddTxnHints(none));
    EXPECT_TRUE(mem.TestTxn(none, messages));
    EXPECT_EQ(messages.Count(), 0u);
    messages.Append(7);
    EXPECT_TRUE(mem.CloseTxn(true, messages));
    EXPECT_EQ(messages.Count(), 0u);
    messages.Append(7);
    EXPECT_TRUE(mem.GetNeutralData("/a", none, messages));
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_TRUE(mem.PutNeutralData("/a", none));
    EXPECT_FALSE(mem.GetSubclass("/a", text));
    EXPECT_FALSE(mem.LibSearch("/a", "x", "y", text));
    // The old text must go: the call succeeds with an empty URL, which differs from a refusal.
    text = "old";
    EXPECT_TRUE(mem.GetPropertiesURL("/a", text));
    EXPECT_STREQ(text.Text(), "");
    uniCategoryList categories;
    EXPECT_FALSE(mem.DirAllocCategoriesForType("/a", 0, 0, false, categories, 0));
    EXPECT_FALSE(mem.DoesGuaranteeType("/a"));
    EXPECT_FALSE(mem.DoesUseInstanceIndex("/a"));
    EXPECT_FALSE(mem.IsTransient("/a"));
    EXPECT_TRUE(mem.CopyPath("abc", text));
    EXPECT_STREQ(text.Text(), "abc");
    btkString browse1, browse2;
    EXPECT_FALSE(mem.GetBrowserShortcut(0, "//", browse1, browse2));
    mem.ClearAuthenticationFailures();
}

TEST(UniLocationDefaults, RootsUrlsAndUserInterfaceText) {
    unilocation mem("mem");
    // A second argument of 1 gets no listing at all from the base, whereas 0 gets the single root.
    EXPECT_EQ(mem.OpenRoots(0, 1), nullptr);
    unidir* roots = mem.OpenRoots(0, 0);
    ASSERT_NE(roots, nullptr);
    btkString name;
    bool isDir = false;
    EXPECT_TRUE(roots->ReadNext(name, isDir, false));
    EXPECT_STREQ(name.Text(), "//");
    EXPECT_TRUE(isDir);
    EXPECT_TRUE(roots->ReadNext(name, isDir, false));
    EXPECT_TRUE(name.IsEmpty());
    roots->Close();
    delete roots;

    // Only a rest that begins with two slashes can be turned into a URL; one slash or an empty
    // rest is refused.
    struct Row {
        const char* rest;
        bool ok;
        const char* url;
    } urls[] = {{"//", true, "mem://"}, {"//a/b", true, "mem://a/b"}, {"/a", false, ""}, {"", false, ""}};
    for (const Row& r : urls) {
        btkString url;
        EXPECT_EQ(mem.MakeURL(r.rest, url), r.ok) << r.rest;
        if (r.ok) {
            EXPECT_STREQ(url.Text(), r.url);
        }
    }
    btkString root;
    // The answer is "//" whatever path is asked about. The transaction owner ignores its path as
    // well and gives the URL of the root.
    EXPECT_TRUE(mem.GetRootDir("//x", root));
    EXPECT_STREQ(root.Text(), "//");
    EXPECT_TRUE(mem.GetTransactionOwner("/ignored", root));
    EXPECT_STREQ(root.Text(), "mem://");

    btkString path, kind;
    btkWString text;
    // Only the root itself has a text for the user interface; anything below it is refused.
    EXPECT_FALSE(mem.GetUIInfo("//a", path, kind, text));
    EXPECT_TRUE(mem.GetUIInfo("//", path, kind, text));
    EXPECT_STREQ(path.Text(), "//");
    EXPECT_STREQ(kind.Text(), "unidrive");
    EXPECT_STREQ(text.Text(), L"mem:// Location");
}

namespace {

// Just enough of a configuration to be found by name; it has no columns.
class FakeConfig : public uniDetailConfig {
public:
    explicit FakeConfig(const char* n) : name_(n) {}
    btkString GetName() override { return name_; }
    btkWString GetLabel() override { return btkWString(name_.Text()); }
    uniPtrArray* GetColumns() override { return nullptr; }
    int GetColumnCount() override { return 0; }

private:
    btkString name_;
};

// The flag and the count are set separately, so the count can disagree with the two configurations
// really held, and the test can see which of them the base relies on.
class Configured : public unilocation {
public:
    Configured(bool has, int count) : unilocation("cfg"), has_(has), count_(count) {
        // The array holds plain addresses of this object's own members. They stay valid as long as
        // the object does, but a copy would still point into the original, so it must not be
        // copied.
        configs_.Append(reinterpret_cast<uintptr_t>(&a_));
        configs_.Append(reinterpret_cast<uintptr_t>(&b_));
    }
    bool DirHasDetailConfigs() override { return has_; }
    int DirGetNumDetailConfigs() override { return count_; }
    uniPtrArray* DirGetDetailConfigs() override { return has_ ? &configs_ : nullptr; }

private:
    bool has_;
    int count_;
    FakeConfig a_{"wide"}, b_{"narrow"};
    uniPtrArray configs_;
};

} // namespace

// Selecting searches the first count configurations by name and keeps the index, or -1 if none
// matches. With a count of 1, "narrow" is not found although it sits at index 1, because the
// search ends before it.
TEST(UniLocationDefaults, SelectDetailConfig) {
    struct Row {
        bool has;
        int count;
        const char* name;
        bool ok;
        int selected;
    } rows[] = {
        {false, 2, "any", true, -1}, // no configurations of its own: index 0, but nothing to select from
        {false, 0, "any", false, -1},  {true, 2, "narrow", true, 1}, {true, 2, "wide", true, 0},
        {true, 2, "other", false, -1}, {true, 0, "wide", false, -1}, {true, 1, "narrow", false, -1},
    };
    for (const Row& r : rows) {
        Configured c(r.has, r.count);
        EXPECT_EQ(c.DirSetSelectedDetailConfig(r.name), r.ok) << r.name << r.count;
        EXPECT_EQ(c.DirGetSelectedDetailConfig(), r.selected) << r.name << r.count;
    }
}

// Mode 1 asks for the newest version present, mode 2 for the next one to write, and mode 0 for the
// number in the name itself, or 1 without one. Files .3 and .7 thus give 7 in mode 1 and 8 in mode
// 2. A lone unnumbered file gives 0 in mode 1 but 2 in mode 2; with no file at all the answers are
// -1 and 1. Only a suffix made entirely of digits counts, so ".x" and ".3b" are passed over.
TEST(UniLocationDefaults, FileVersions) {
    struct Row {
        std::vector<std::string> files;
        const char* rest;
        int mode;
        bool ok;
        int version;
    } rows[] = {
        {{"/d/part.prt.3", "/d/part.prt.7"}, "/d/part.prt", 2, true, 8},
        {{"/d/part.prt"}, "/d/part.prt", 2, true, 2},
        {{}, "/d/part.prt", 2, true, 1},
        {{}, "/d/part.prt", 1, true, -1},
        {{"/d/part.prt.3", "/d/part.prt.7"}, "/d/part.prt", 1, true, 7},
        {{"/d/part.prt"}, "/d/part.prt", 1, true, 0},
        {{"/d/part.prt.3"}, "/d/part.prt.5", 1, true, 5}, // its own number counts
        {{}, "/d/part.prt.5", 0, true, 5},
        {{}, "/d/part.prt", 0, true, 1},
        {{"/d/part.prt.x", "/d/part.prt.3b"}, "/d/part.prt", 1, true, -1},
        // wildcard characters in the name count only the name's own versions
        {{"/d/a[1].3", "/d/a1.9"}, "/d/a[1]", 1, true, 3},
        {{"/d/a*.2", "/d/abc.9"}, "/d/a*", 1, true, 2},
        {{}, "/nodir/part.prt", 1, false, 0},
    };
    for (const Row& r : rows) {
        Store s;
        // The directory has to exist even when it holds no files: an empty one still gives an
        // answer, whereas a missing one, as in the last row, makes the call fail.
        s.dirs = {"/d"};
        for (const std::string& f : r.files)
            s.files[f] = "";
        TestLocation tst("tst", s);
        int version = 0;
        btkString name;
        EXPECT_EQ(tst.GetFileVersion(r.rest, r.mode, version, name), r.ok) << r.rest << " " << r.mode;
        // After a failure the version is not looked at.
        if (r.ok) {
            EXPECT_EQ(version, r.version) << r.rest << " " << r.mode;
        }
    }
}

namespace {

// Lists two roots in both walks, with a shortcut for the second.
class TwoRoots : public unilocation {
public:
    TwoRoots() : unilocation("walktwo") {}
    // Ignores both arguments, so the roots appear in either walk. The listing comes from new and
    // passes to the caller, and its empty pattern lets both roots through.
    unidir* OpenRoots(int, int) override {
        auto* l = new uniListDir;
        l->SetOpened("", "", 0);
        l->AddDir("//a");
        l->AddDir("//b");
        return l;
    }
    // Refusing "//a" shows that a root without a shortcut is left out and does not end the walk.
    bool GetBrowserShortcut(int, const char* root, btkString& t1, btkString& t2) override {
        if (std::strcmp(root, "//b") != 0) return false;
        t1 = "B";
        t2 = "bee";
        return true;
    }
    void ClearAuthenticationFailures() override { ++cleared; }
    int cleared = 0;
};

} // namespace

// The walks cover every registered location: only the entries of the test's own two are checked,
// so locations that other code keeps registered change nothing.
TEST(UniLocationWalks, AllRootsShortcutsAndClearing) {
    unilocation one("walkone");
    TwoRoots two;
    Registered r1(&one), r2(&two);
    // Both test locations have names starting with "walk", which picks their entries out from any
    // others.
    auto ours = [](const char* url) { return std::strncmp(url, "walk", 4) == 0; };
    std::unique_ptr<unidir> all(unilocation::OpenAllRoots(0, 0));
    ASSERT_NE(all, nullptr);
    std::vector<std::string> seen;
    btkString name;
    bool isDir = false;
    while (all->ReadNext(name, isDir, false) && !name.IsEmpty())
        if (ours(name)) seen.push_back(name.Text());
    EXPECT_EQ(seen, (std::vector<std::string>{"walkone://", "walktwo://a", "walktwo://b"}));

    btkStringArray t1, t2, urls;
    int count = unilocation::CollectBrowserShortcuts(0, t1, t2, urls);
    // The count covers all locations, so it is compared with the array's length and not with a
    // fixed number. The three arrays run in parallel: index i describes one shortcut in each.
    EXPECT_EQ(count, static_cast<int>(urls.Count()));
    std::vector<std::string> shortcuts;
    for (uint32_t i = 0; i < urls.Count(); ++i)
        if (ours(urls[i]))
            shortcuts.push_back(std::string(t1[i].Text()) + " " + t2[i].Text() + " " + urls[i].Text());
    EXPECT_EQ(shortcuts, std::vector<std::string>{"B bee walktwo://b"});

    uni_clear_authentication_failures();
    EXPECT_EQ(two.cleared, 1);
}

// Splits "//user:password@host:port/rest". The rest keeps its leading slash, so "//srv/" gives "/"
// but "//srv" gives nothing. Backslashes count as slashes and come out as slashes. A port that is
// absent gives -1, while one that is present but unusable, such as "http", 70000 or -5, gives 0.
TEST(UniSplitUrl, Parts) {
    struct Row {
        const char* path;
        const char* host;
        int port;
        const char* user;
        const char* password;
        const char* rest;
    } rows[] = {
        {"//joe:secret@srv:99/a/b/", "srv", 99, "joe", "secret", "/a/b/"},
        {"//srv/a/b", "srv", -1, "", "", "/a/b"},
        {"\\\\srv\\a\\b", "srv", -1, "", "", "/a/b"},
        {"//joe@srv/x", "srv", -1, "joe", "", "/x"},
        {"//srv", "srv", -1, "", "", ""},
        {"//srv/", "srv", -1, "", "", "/"},
        {"//", "", -1, "", "", ""},
        {"//srv:http/x", "srv", 0, "", "", "/x"},  // not a number
        {"//srv:70000/x", "srv", 0, "", "", "/x"}, // not a port
        {"//srv:99999999999999999999/x", "srv", 0, "", "", "/x"},
        {"//srv:-5/x", "srv", 0, "", "", "/x"},
    };
    for (const Row& r : rows) {
        btkString host, user, password, rest;
        // A value no row expects, so that both -1 and 0 must have been written by the call.
        int port = 12345;
        // Succeeds for every row, even "//" with no host, so a caller has to look at the host and
        // port to spot an incomplete URL.
        EXPECT_TRUE(uni_split_url(r.path, host, port, user, password, rest));
        EXPECT_STREQ(host.Text(), r.host) << r.path;
        EXPECT_EQ(port, r.port) << r.path;
        EXPECT_STREQ(user.Text(), r.user) << r.path;
        EXPECT_STREQ(password.Text(), r.password) << r.path;
        EXPECT_STREQ(rest.Text(), r.rest) << r.path;
    }
}
