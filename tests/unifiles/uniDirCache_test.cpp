// The directory cache: keys and parents, the switch and the setting, hits, completely listed
// directories and their invalidation.
#include "support/support.h"
#include "testlocation.h"
#include "vbase/unifiles/uniDirCache.h"

#include <gtest/gtest.h>

#include <memory>

using namespace unitest;

TEST(UniDirCacheKeys, SplitKeyAndParent) {
    struct Split {
        const char* path;
        const char* location;
        const char* rest;
    } splits[] = {
        {"mem:/a/b", "mem", "//a/b"}, {"mem:\\a\\\\b\\", "mem", "//a/b/"},
        {"mem:", "mem", "//"},        {"mem:::a", "mem", "//a"},
        {"mem:///", "mem", "//"},     {"noloc", "noloc", "//"},
    };
    for (const Split& s : splits) {
        btkString location, rest;
        EXPECT_TRUE(uni_split_location(s.path, location, rest));
        EXPECT_STREQ(location.Text(), s.location) << s.path;
        EXPECT_STREQ(rest.Text(), s.rest) << s.path;
    }
    for (const char* same : {"tst:/a/b", "tst:/a/b/", "tst:\\a\\b", "tst://a//b", "tst:a/b"})
        EXPECT_STREQ(uniDirCache::Key(same).Text(), "tst://a/b") << same;
    for (const char* root : {"tst:", "tst:/", "tst://", "tst:\\"})
        EXPECT_STREQ(uniDirCache::Key(root).Text(), "tst://") << root;

    Store s;
    TestLocation tst("tst", s);
    Registered reg(&tst);
    struct Parent {
        const char* path;
        const char* parent;
    } parents[] = {
        {"tst:/a/b/c", "tst://a/b/"}, {"tst:/a", "tst://"}, {"tst://", ""}, {"tst:///", ""}, {"tst:/", ""},
        {"other:/a/b", "other://a/"},
    };
    for (const Parent& p : parents)
        EXPECT_STREQ(uniDirCache::Parent(p.path).Text(), p.parent) << p.path;
}

namespace {

// A cache of its own over an eligible test location, with the switch on.
struct CacheRig : RegisteredStore {
    explicit CacheRig(const char* setting, bool eligible = true) : env("UNI_DIR_CACHE", setting) {
        s.eligible = eligible;
        cache = std::make_unique<uniDirCache>();
        uni_set_dir_cache(1);
    }
    ~CacheRig() { uni_set_dir_cache(0); }
    vbtest::EnvGuard env;
    std::unique_ptr<uniDirCache> cache;
};

// The process's cache made again under the test's own setting, and once more under the process's
// setting when the test ends; the switch is off on both sides.
class ProcessCacheRig : public RegisteredStore {
public:
    explicit ProcessCacheRig(const char* setting)
        : env_(std::make_unique<vbtest::EnvGuard>("UNI_DIR_CACHE", setting)) {
        s.eligible = true;
        Remake();
    }
    ~ProcessCacheRig() {
        env_.reset();
        Remake();
    }
    uniDirCache& cache() { return uniDirCache::Get(); }

private:
    static void Remake() {
        uniDirCache_unload();
        uniDirCache_load();
    }
    std::unique_ptr<vbtest::EnvGuard> env_;
};

} // namespace

TEST(UniDirCache, SettingAndEligibility) {
    struct Row {
        const char* setting;
        bool eligible;
        bool applies;
    } rows[] = {
        {nullptr, true, true},   {"NONE", true, false},  {"none", true, false}, {"yes", true, true},
        {nullptr, false, false}, {"Force", false, true}, {"force", true, true},
    };
    for (const Row& r : rows) {
        CacheRig rig(r.setting, r.eligible);
        EXPECT_EQ(rig.cache->Applies("tst:/a"), r.applies) << (r.setting ? r.setting : "(unset)");
        rig.cache->Note("tst:/a", 'n', 'y');
        EXPECT_EQ(rig.cache->QueryExists("tst:/a"), r.applies ? 'y' : 'u');
        EXPECT_EQ(rig.cache->EntryCount(), r.applies ? 1u : 0u);
    }
    CacheRig forced("force", false);
    EXPECT_TRUE(forced.cache->Applies("nowhere:/a"));
    CacheRig plain(nullptr);
    EXPECT_FALSE(plain.cache->Applies("nowhere:/a")); // no location takes it: not eligible
}

TEST(UniDirCache, SwitchOffAnswersUnknownAndEmpties) {
    // The switch works on the process's cache, which reads its setting when it is made.
    ProcessCacheRig rig(nullptr);
    uniDirCache& cache = rig.cache();
    ASSERT_TRUE(cache.IsEnabled());
    uni_set_dir_cache(1);
    EXPECT_EQ(uni_get_dir_cache(), 1);
    cache.Note("tst:/d", 'y', 'y');
    EXPECT_EQ(cache.QueryIsDir("tst:/d/"), 'y'); // any spelling finds it
    EXPECT_EQ(cache.QueryIsDir("tst:\\d"), 'y');
    uni_set_dir_cache(0);
    EXPECT_EQ(uni_get_dir_cache(), 0);
    EXPECT_EQ(cache.QueryIsDir("tst:/d"), 'u');
    cache.Note("tst:/e", 'y', 'y');
    uni_set_dir_cache(1);
    EXPECT_EQ(cache.QueryIsDir("tst:/d"), 'u');
    EXPECT_EQ(cache.QueryIsDir("tst:/e"), 'u');
    EXPECT_EQ(cache.EntryCount(), 0u);
    uni_set_dir_cache(0);
}

TEST(UniDirCache, ListedDirectoryAnswersMissingNames) {
    CacheRig rig(nullptr);
    rig.cache->Note("tst:/d", 'y', 'y');
    rig.cache->Note("tst:/d/a", 'n', 'y');
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/zz"), 'u');
    rig.cache->NoteListed("tst:/d/");
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/zz"), 'n');
    EXPECT_EQ(rig.cache->QueryIsDir("tst:/d/zz"), 'n');
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/a"), 'y');
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/sub/x"), 'u'); // a grandchild is not known
    EXPECT_EQ(rig.cache->QueryExists("tst:/"), 'u');
    rig.cache->Clear(); // what a deletion does
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/zz"), 'u');
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/a"), 'u');
}

TEST(UniDirCache, VirtualDirectoriesAreNeverComplete) {
    CacheRig rig(nullptr);
    rig.s.virtualDirs = {"/v"};
    rig.cache->NoteListed("tst:/v"); // never asked about: the location says it is virtual
    EXPECT_EQ(rig.cache->QueryExists("tst:/v/x"), 'u');
    EXPECT_EQ(rig.cache->QueryIsVirtual("tst:/v"), 'y');
    rig.cache->NoteListed("tst:/v"); // known to be virtual
    EXPECT_EQ(rig.cache->QueryExists("tst:/v/x"), 'u');

    rig.cache->NoteVirtual("tst:/w");
    EXPECT_EQ(rig.cache->QueryIsDir("tst:/w"), 'y');
    EXPECT_EQ(rig.cache->QueryExists("tst:/w"), 'y');
    EXPECT_EQ(rig.cache->QueryIsVirtual("tst:/x"), 'u');
    rig.cache->NoteListed("tst:/plain"); // not virtual, never asked: complete
    EXPECT_EQ(rig.cache->QueryExists("tst:/plain/x"), 'n');
}

TEST(UniDirCache, ProcessCacheExists) {
    uniDirCache& a = uniDirCache::Get();
    EXPECT_EQ(&a, &uniDirCache::Get());
}
