// The directory listing cache against the file system: the same answers with the cache on and
// off while files come and go, one reader of a cached listing at a time, stale and invalidated
// entries, eviction of the least recently lent entry, and the debug switch.
#include "fileaccess/ofa_dir_internal.h"
#include "fileaccess/ofa_staleness.h"
#include "ofa_os_fake.h"
#include "ofa_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

using ofatest::Rec;
using ofatest::spit;
namespace fs = std::filesystem;

namespace {

// Sets a directory's times ten seconds back, as if it had last been written then: its listing may
// be kept from now on.
void age(const std::string& path) {
    struct timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    t[0].tv_sec -= 10;
    t[1] = t[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0);
}

std::string locationOf(const std::string& dir) {
    Rec d(dir + "/");
    char text[OFA_MAX_NAME];
    EXPECT_EQ(ofaloc_get_location_string(d, text, nullptr), 0);
    return text;
}

// The names a listing gives, without the directory, sorted.
std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& full : ofatest::listing(dir + "/", OFA_SCAN_FILES | OFA_SCAN_DIRECTORIES))
        out.push_back(full.substr(full.rfind('/', full.size() - 2) + 1));
    std::sort(out.begin(), out.end());
    return out;
}

// The names the file system holds.
std::vector<std::string> truth(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

bool cacheable(const std::string& dir) {
    const Ofa_fs_row* row = nt_fs_info(dir.c_str());
    return row && row->eligible2;
}

} // namespace

TEST(OfaDirCache, SameAnswersWithTheCacheOnAndOff) {
    vbtest::TempDir root;
    const std::string kept = root.file("kept"), plain = root.file("plain");
    fs::create_directories(kept);
    fs::create_directories(plain);
    if (!cacheable(kept)) GTEST_SKIP() << "the temporary directory keeps no exact modification times";
    ofatest::FakeOfaOs os; // the plain directory's file system keeps no exact times: never cached
    os.volumes = {ofatest::FakeVolume{plain, vbp::kOfaDriveFixed, "vfat", "/dev/fake", false, false}};
    ofatest::SeamGuard seam{&os};
    const std::string keptText = locationOf(kept), plainText = locationOf(plain);

    // Changes made through the layer and behind its back, in both directories alike.
    using Step = void (*)(const std::string& dir);
    const Step steps[] = {
        [](const std::string& d) { spit(d + "/a.prt", "a"); },
        [](const std::string& d) {
            Ofa_file* f = ofa_fopen_name((d + "/b.txt").c_str(), "w");
            ofa_dispose(&f);
        },
        [](const std::string& d) { fs::rename(d + "/a.prt", d + "/c.prt"); },
        [](const std::string& d) {
            Rec r(d + "/b.txt.1");
            EXPECT_EQ(ofa_delete_file(r, 0), 0);
        },
        [](const std::string& d) { fs::create_directory(d + "/sub"); },
        [](const std::string& d) { spit(d + "/c.prt.2", "c2"); },
        [](const std::string& d) { fs::remove(d + "/c.prt"); },
        [](const std::string& d) {
            Rec r(d + "/sub/");
            EXPECT_EQ(ofaloc_call_F(r, OfaRemoveDir), 0);
        },
        [](const std::string& d) { fs::rename(d + "/c.prt.2", d + "/d.asm"); },
    };
    int fromCache = 0;
    (void)keptText;
    for (size_t i = 0; i < std::size(steps); ++i) {
        for (const std::string& d : {kept, plain}) {
            age(d);
            names(d); // read while old enough to be kept
            steps[i](d);
        }
        // Right after the change, and once time has passed (the kept directory is then read from
        // the cache).
        for (bool later : {false, true}) {
            if (later) {
                age(kept);
                age(plain);
                names(kept);
                Rec probe(kept + "/");
                ASSERT_EQ(ofa_open_dir(probe), 0);
                if (probe.f->flags & OFA_FLAG_BORROWED) ++fromCache;
                ofa_close(probe);
            }
            EXPECT_EQ(names(kept), truth(kept)) << "step " << i << (later ? " later" : "");
            EXPECT_EQ(names(plain), truth(plain)) << "step " << i << (later ? " later" : "");
            EXPECT_EQ(names(kept), names(plain)) << "step " << i;
        }
        EXPECT_EQ(ofa_dir_cache_index(plainText.c_str()), -1) << "step " << i;
    }
    EXPECT_GT(fromCache, 0) << "the kept directory was never served from the cache";
}

// A directory of one file, last written long enough ago for its listing to be kept.
class KeptDirectory : public ::testing::Test {
protected:
    vbtest::TempDir dir;
    std::string text; // its location text, the cache's key
    void SetUp() override {
        if (!cacheable(dir.path()))
            GTEST_SKIP() << "the temporary directory keeps no exact modification times";
        spit(dir.file("x.prt"), "");
        age(dir.path());
        text = locationOf(dir.path());
    }
};

TEST_F(KeptDirectory, OneReaderOfACachedListingAtATime) {
    Rec first(dir.path() + "/"), second(dir.path() + "/"), third(dir.path() + "/");
    ASSERT_EQ(ofa_open_dir(first), 0);
    int index = ofa_dir_cache_index(text.c_str());
    ASSERT_GE(index, 0);
    EXPECT_TRUE(first.f->flags & OFA_FLAG_BORROWED); // the listing now belongs to the cache
    // The copy is lent: a second reader reads the directory itself and adds no second entry.
    ASSERT_EQ(ofa_open_dir(second), 0);
    EXPECT_FALSE(second.f->flags & OFA_FLAG_BORROWED);
    EXPECT_EQ(ofa_dir_cache_index(text.c_str()), index);
    Ofa_file* copy = nullptr;
    ASSERT_EQ(ofa_dir_from_cache(nullptr, text.c_str(), &copy, nullptr, 1, 0), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ofa_close(copy), 7); // a lent copy stays open
    EXPECT_TRUE(ofa_is_open(copy));
    EXPECT_EQ(ofa_close(first), 0);
    EXPECT_FALSE(copy->flags & OFA_FLAG_LENT);
    // Given back, the listing is lent again.
    ASSERT_EQ(ofa_open_dir(third), 0);
    EXPECT_TRUE(third.f->flags & OFA_FLAG_BORROWED);
    EXPECT_EQ(ofa_close(third), 0);
    EXPECT_EQ(ofa_close(second), 0);
}

TEST_F(KeptDirectory, InvalidatedWhileLentIsDroppedOnceGivenBack) {
    Rec reader(dir.path() + "/");
    ASSERT_EQ(ofa_open_dir(reader), 0);
    ASSERT_GE(ofa_dir_cache_index(text.c_str()), 0);
    ofa_invalidate_path(dir.file("x.prt").c_str());
    EXPECT_GE(ofa_dir_cache_index(text.c_str()), 0); // lent: marked stale, still there
    EXPECT_EQ(ofa_close(reader), 0);
    EXPECT_EQ(ofa_dir_from_cache(nullptr, text.c_str(), nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(ofa_dir_cache_index(text.c_str()), -1);
    // Not lent, an entry goes at once; so does the entry of a directory whose time changed.
    ASSERT_EQ(ofa_open_dir(reader), 0);
    ASSERT_EQ(ofa_close(reader), 0);
    ASSERT_GE(ofa_dir_cache_index(text.c_str()), 0);
    ofa_dir_cache_nuke(text.c_str());
    EXPECT_EQ(ofa_dir_cache_index(text.c_str()), -1);
    ASSERT_EQ(ofa_open_dir(reader), 0);
    ASSERT_EQ(ofa_close(reader), 0);
    ASSERT_GE(ofa_dir_cache_index(text.c_str()), 0);
    spit(dir.file("z.prt"), ""); // behind the layer's back: only the time tells
    EXPECT_EQ(ofa_dir_from_cache(reader, text.c_str(), nullptr, nullptr, 0, 0), 0);
}

TEST(OfaDirCache, LeastRecentlyLentEntryMakesRoom) {
    vbtest::TempDir root;
    if (!cacheable(root.path())) GTEST_SKIP() << "the temporary directory keeps no exact modification times";
    std::vector<std::string> dirs;
    for (int i = 0; i <= kOfaDirCacheLimit; ++i) {
        dirs.push_back(root.file("d" + std::to_string(i)));
        fs::create_directory(dirs.back());
        age(dirs.back());
    }
    auto openAndClose = [](const std::string& d) {
        Rec r(d + "/");
        ASSERT_EQ(ofa_open_dir(r), 0);
        ASSERT_EQ(ofa_close(r), 0);
    };
    openAndClose(dirs[0]);
    openAndClose(dirs[0]); // lent once: more recently lent than any entry that was only added
    for (size_t i = 1; i < dirs.size(); ++i)
        openAndClose(dirs[i]);
    auto cached = [&](size_t i) { return ofa_dir_cache_index(locationOf(dirs[i]).c_str()) >= 0; };
    EXPECT_TRUE(cached(0));
    EXPECT_TRUE(cached(dirs.size() - 1));
    size_t present = 0;
    for (size_t i = 0; i < dirs.size(); ++i)
        present += cached(i) ? 1 : 0;
    EXPECT_LE(present, size_t(kOfaDirCacheLimit)); // entries that were never lent made room
}

TEST(OfaDirCache, NeverKeptWhereTheLocationSaysNo) {
    vbtest::TempDir dir;
    ofatest::FakeOfaOs os;
    os.volumes = {ofatest::FakeVolume{dir.path(), vbp::kOfaDriveRemote, "nfs", "srv:/x", true, false}};
    ofatest::SeamGuard seam{&os};
    age(dir.path());
    Rec d(dir.path() + "/");
    EXPECT_EQ(ofaloc_call_FLPPPI(d, OfaDirOpen, nullptr, nullptr, nullptr, 0), 19);
    ofaloc_call_FL(d, OfaDirClose);
    ASSERT_EQ(ofa_open_dir(d), 0);
    EXPECT_FALSE(d.f->flags & OFA_FLAG_BORROWED);
    EXPECT_EQ(ofa_close(d), 0);
    EXPECT_EQ(ofa_dir_cache_index(locationOf(dir.path()).c_str()), -1);
}

// Run in a child process with ___DIR_CACHE_DEBUG set (the switch is read once per process).
TEST(OfaDirCache, DISABLED_DebugLines) {
    vbtest::TempDir dir;
    spit(dir.file("a.prt"), "");
    age(dir.path());
    const std::string text = locationOf(dir.path());
    for (int i = 0; i < 2; ++i) {
        Rec d(dir.path() + "/");
        ASSERT_EQ(ofa_open_dir(d), 0);
        ofa_close(d);
    }
    ofa_dir_cache_nuke(text.c_str());
}

TEST(OfaDirCache, DebugSwitch) {
    vbtest::TempDir probe;
    bool kept = cacheable(probe.path());
    for (const char* value : {"1", "yes", "false", "F"}) {
        vbtest::ChildResult r = vbtest::RunChild({vbtest::SelfPath(), "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=OfaDirCache.DISABLED_DebugLines"},
                                                 {std::string("___DIR_CACHE_DEBUG=") + value});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        bool on = value[0] != 'f' && value[0] != 'F';
        EXPECT_EQ(r.out.find("dir_cache> opening ") != std::string::npos, on) << value << r.out;
        if (on) {
            EXPECT_NE(r.out.find(" the hard way "), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("dir_cache> nuked "), std::string::npos) << r.out;
            if (kept) {
                EXPECT_NE(r.out.find(" from cache\n"), std::string::npos) << r.out;
            }
        }
    }
}
