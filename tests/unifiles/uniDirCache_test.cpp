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
        rig.cache->Note("tst:/a", uniCacheAnswer::no, uniCacheAnswer::yes);
        EXPECT_EQ(rig.cache->QueryExists("tst:/a"),
                  r.applies ? uniCacheAnswer::yes : uniCacheAnswer::unknown);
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
    cache.Note("tst:/d", uniCacheAnswer::yes, uniCacheAnswer::yes);
    EXPECT_EQ(cache.QueryIsDir("tst:/d/"), uniCacheAnswer::yes); // any spelling finds it
    EXPECT_EQ(cache.QueryIsDir("tst:\\d"), uniCacheAnswer::yes);
    uni_set_dir_cache(0);
    EXPECT_EQ(uni_get_dir_cache(), 0);
    EXPECT_EQ(cache.QueryIsDir("tst:/d"), uniCacheAnswer::unknown);
    cache.Note("tst:/e", uniCacheAnswer::yes, uniCacheAnswer::yes);
    uni_set_dir_cache(1);
    EXPECT_EQ(cache.QueryIsDir("tst:/d"), uniCacheAnswer::unknown);
    EXPECT_EQ(cache.QueryIsDir("tst:/e"), uniCacheAnswer::unknown);
    EXPECT_EQ(cache.EntryCount(), 0u);
    uni_set_dir_cache(0);
}

TEST(UniDirCache, ListedDirectoryAnswersMissingNames) {
    CacheRig rig(nullptr);
    rig.cache->Note("tst:/d", uniCacheAnswer::yes, uniCacheAnswer::yes);
    rig.cache->Note("tst:/d/a", uniCacheAnswer::no, uniCacheAnswer::yes);
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/zz"), uniCacheAnswer::unknown);
    rig.cache->NoteListed("tst:/d/");
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/zz"), uniCacheAnswer::no);
    EXPECT_EQ(rig.cache->QueryIsDir("tst:/d/zz"), uniCacheAnswer::no);
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/a"), uniCacheAnswer::yes);
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/sub/x"), uniCacheAnswer::unknown); // a grandchild is not known
    EXPECT_EQ(rig.cache->QueryExists("tst:/"), uniCacheAnswer::unknown);
    rig.cache->Clear(); // what a deletion does
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/zz"), uniCacheAnswer::unknown);
    EXPECT_EQ(rig.cache->QueryExists("tst:/d/a"), uniCacheAnswer::unknown);
}

TEST(UniDirCache, VirtualDirectoriesAreNeverComplete) {
    CacheRig rig(nullptr);
    rig.s.virtualDirs = {"/v"};
    rig.cache->NoteListed("tst:/v"); // never asked about: the location says it is virtual
    EXPECT_EQ(rig.cache->QueryExists("tst:/v/x"), uniCacheAnswer::unknown);
    EXPECT_EQ(rig.cache->QueryIsVirtual("tst:/v"), uniCacheAnswer::yes);
    rig.cache->NoteListed("tst:/v"); // known to be virtual
    EXPECT_EQ(rig.cache->QueryExists("tst:/v/x"), uniCacheAnswer::unknown);

    rig.cache->NoteVirtual("tst:/w");
    EXPECT_EQ(rig.cache->QueryIsDir("tst:/w"), uniCacheAnswer::yes);
    EXPECT_EQ(rig.cache->QueryExists("tst:/w"), uniCacheAnswer::yes);
    EXPECT_EQ(rig.cache->QueryIsVirtual("tst:/x"), uniCacheAnswer::unknown);
    rig.cache->NoteListed("tst:/plain"); // not virtual, never asked: complete
    EXPECT_EQ(rig.cache->QueryExists("tst:/plain/x"), uniCacheAnswer::no);
}

TEST(UniDirCache, ProcessCacheExists) {
    uniDirCache& a = uniDirCache::Get();
    EXPECT_EQ(&a, &uniDirCache::Get());
}
