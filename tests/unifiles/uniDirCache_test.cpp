// The directory cache: keys and parents, the switch and the setting, hits, completely listed
// directories and their invalidation.
#include "support/support.h"
#include "testlocation.h"
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/uniDirCache.h"
#include "vbase/unifiles/unimem.h"
#include "vbase/unifiles/univfs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

namespace {

// A small generator of its own: a seed gives the same steps in every run.
struct Steps {
    uint64_t state;
    uint32_t Next(uint32_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % n;
    }
};

// "mem" over a directory of its own, and a virtual file system "vfs" that mounts that directory at
// "/m": every file has two names, "mem:/cachediff/..." and "vfs:/m/...".
class TwoNames {
public:
    TwoNames() : memId_(uni_register_memory_location()) {
        unimemlocation::GetRegistered()->DirRemove("/cachediff", 0);
        unimemlocation::GetRegistered()->DirCreate("/cachediff", 0);
        vfs_.Mount("/m", unimemlocation::GetRegistered(), false, "/cachediff");
        vfsId_ = unilocation::Register(&vfs_);
    }
    ~TwoNames() {
        unilocation::Unregister(vfsId_);
        unimemlocation::GetRegistered()->DirRemove("/cachediff", 0);
        unilocation::Unregister(memId_);
    }

private:
    int memId_;
    univfslocation vfs_{"vfs", nullptr};
    int vfsId_ = 0;
};

// One random path below either name of the directory: components from a few names, so that steps
// meet each other's files, sometimes with a trailing "/".
std::string RandomPath(Steps& steps) {
    static const char* const roots[] = {"mem:/cachediff", "vfs:/m"};
    static const char* const names[] = {"a", "b", "d", "e"};
    std::string path = roots[steps.Next(2)];
    int depth = 1 + static_cast<int>(steps.Next(3));
    for (int i = 0; i < depth; ++i)
        path += std::string("/") + names[steps.Next(4)];
    if (steps.Next(4) == 0) path += "/";
    return path;
}

// What a listing of the path gives, entry by entry; "(none)" when it does not open.
std::string Listing(const std::string& path, const char* pattern) {
    uniDirHandle* d = uni_dir_open(0, path.c_str(), pattern, nullptr, 0);
    if (!d) return "(none)";
    std::string out;
    char name[kUniTextRoom];
    int isDir = 0;
    while (uni_dir_read_next(d, name, &isDir, 0))
        out += std::string(name) + (isDir ? "/ " : " ");
    uni_dir_close(0, d);
    return out;
}

// The answers of count random steps on the two names under a directory-cache setting, the switch on.
std::vector<std::string> Answers(const char* setting, uint64_t seed, int count) {
    ProcessCacheRig rig(setting);
    TwoNames files;
    uni_set_dir_cache(1);
    Steps steps{seed};
    std::vector<std::string> answers;
    for (int i = 0; i < count; ++i) {
        std::string path = RandomPath(steps);
        std::string answer;
        switch (steps.Next(11)) {
        case 0:
        case 1: { // create or replace a file and write to it
            uniHandle* h = uni_open(path.c_str(), 1 + static_cast<int>(steps.Next(2)), 1);
            std::string data(1 + steps.Next(8), static_cast<char>('k' + steps.Next(8)));
            answer = "create " + std::to_string(h != nullptr);
            if (h) answer += std::to_string(uni_write(h, data.data(), static_cast<int>(data.size()), 0));
            uni_close(h);
            break;
        }
        case 2: { // read a file through the cache
            uniHandle* h = uni_open(path.c_str(), 0, 1);
            char data[64];
            int n = 0;
            answer = h && uni_read(h, data, sizeof data, &n) ? "read " + std::string(data, n) : "read (none)";
            uni_close(h);
            break;
        }
        case 3:
            answer = "mkdir " + std::to_string(uni_dir_create(path.c_str()));
            break;
        case 4:
            answer = "rename " + std::to_string(uni_dir_rename(path.c_str(), "renamed"));
            break;
        case 5:
            answer = "delete " + std::to_string(uni_del_file(path.c_str()));
            break;
        case 6:
            answer = "rmdir " + std::to_string(uni_dir_remove(path.c_str()));
            break;
        case 7:
            answer = "list " + Listing(path, nullptr);
            break;
        case 8:
            answer = "list a " + Listing(path, "a");
            break;
        case 9: {
            int size = -1;
            int ok = uni_file_get_size(path.c_str(), &size);
            answer = "size " + std::to_string(ok) + " " + std::to_string(size);
            break;
        }
        default:
            answer = "access " + std::to_string(uni_access(path.c_str(), 0)) + " dir " +
                     std::to_string(uni_is_dir(path.c_str())) + " virtual " +
                     std::to_string(uni_dir_is_virtual(path.c_str()));
            break;
        }
        answers.push_back(path + ": " + answer);
    }
    uni_set_dir_cache(0);
    return answers;
}

} // namespace

// The cache is invisible: a random sequence of creates, writes, renames, deletes, listings and
// questions gives the same answers with the cache kept for every location as without a cache, on
// both names of every file.
TEST(UniDirCache, ForcedCacheAnswersAsNoCache) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        std::vector<std::string> plain = Answers("none", seed, 150);
        std::vector<std::string> cached = Answers("force", seed, 150);
        ASSERT_EQ(plain.size(), cached.size());
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(cached[i], plain[i]) << "seed " << seed << ", step " << i;
    }
}
