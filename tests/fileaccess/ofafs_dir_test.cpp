// The directory listings of the standard file system: the drives root, mapped drives, empty and
// reopened listings, and which listings may be kept.
#include "ofa_os_fake.h"
#include "ofa_records.h"

#include "fileaccess/ofa_staleness.h"
#include "fileaccess/ofaloc_call.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using ofatest::listing;
using ofatest::Rec;
using ofatest::spit;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

namespace {

// Reads the next entry of an open listing into a fresh record: its full name, or "" at the end.
std::string next(Ofa_file* dir) {
    Rec entry;
    int status =
        ofaloc_call_FLPPPI(dir, OfaDirReadNext, entry.f, nullptr, nullptr, OFA_LIST_TELL_DIRECTORIES);
    if (status == 5) return "";
    return status == 0 ? entry.full() : "<status " + std::to_string(status) + ">";
}

} // namespace

TEST(OfaFsListing, DrivesRootAndMappedDrives) {
    vbtest::TempDir c, d;
    spit(c.file("part.prt"), "");
    fs::create_directory(c.file("sub"));
    {
        vbtest::EnvGuard none("OFA_DRIVE_MAP", nullptr);
        EXPECT_EQ(listing("ofafs:drives", OFA_SCAN_DIRECTORIES), Names{"/"});
    }
    std::string map = "D=" + d.path() + ";C=" + c.path();
    vbtest::EnvGuard drives("OFA_DRIVE_MAP", map.c_str());
    // In letter order, after the local root; each a location of its own.
    EXPECT_EQ(listing("ofafs:drives", OFA_SCAN_DIRECTORIES | OFA_SCAN_FILES), (Names{"/", "C:/", "D:/"}));
    // A mapped drive lists its root's files under the drive's own name.
    EXPECT_EQ(listing("C:/", OFA_SCAN_FILES | OFA_SCAN_DIRECTORIES | OFA_SCAN_SORT),
              (Names{"C:/part.prt", "C:/sub/"}));
    EXPECT_EQ(listing("Q:/", OFA_SCAN_FILES), Names{"<status 3>"}); // no such drive
}

TEST(OfaFsListing, EmptyAndReopenedListings) {
    vbtest::TempDir dir, emptyDir;
    Rec empty(emptyDir.path() + "/");
    ASSERT_EQ(ofa_open_dir(empty), 0);
    EXPECT_EQ(next(empty), ""); // only "." and ".." are there: nothing
    EXPECT_EQ(ofa_close(empty), 0);

    spit(dir.file("one.txt"), "");
    spit(dir.file("two.txt"), "");
    Rec d(dir.path() + "/");
    ASSERT_EQ(ofa_open_dir(d), 0);
    std::string first = next(d);
    EXPECT_NE(first, "");
    EXPECT_NE(next(d), "");
    EXPECT_EQ(next(d), "");
    // Opening the open listing again starts it over.
    EXPECT_EQ(ofaloc_call_FLPPPI(d, OfaDirOpen, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(next(d), first);
    EXPECT_EQ(ofa_close(d), 0);
    EXPECT_EQ(ofaloc_call_FL(d, OfaDirClose), 9); // no listing held
}

TEST(OfaFsListing, WhichListingsMayBeKept) {
    vbtest::TempDir dir;
    const Ofa_fs_row* row = nt_fs_info(dir.path().c_str());
    if (!row || !row->eligible2) GTEST_SKIP() << "the temporary directory keeps no exact modification times";
    Rec d(dir.path() + "/");
    auto answer = [&] {
        int a = ofaloc_call_FLPPPI(d, OfaDirOpen, nullptr, nullptr, nullptr, 0);
        ofaloc_call_FL(d, OfaDirClose);
        return a;
    };
    spit(dir.file("new.txt"), "");
    EXPECT_EQ(answer(), 19); // written just now: too recent to be kept
    struct timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    t[0].tv_sec -= 3;
    t[1] = t[0];
    ASSERT_EQ(utimensat(AT_FDCWD, dir.path().c_str(), t, 0), 0);
    EXPECT_EQ(answer(), 0);
    // A time ahead of the clock counts as old enough.
    t[0].tv_sec += 3600;
    t[1] = t[0];
    ASSERT_EQ(utimensat(AT_FDCWD, dir.path().c_str(), t, 0), 0);
    EXPECT_EQ(answer(), 0);
    Rec drives("ofafs:drives");
    EXPECT_EQ(ofaloc_call_FP(drives, OfaDirCacheEligible, const_cast<char*>("ofafs:drives")), 0);
    // Where directory times are not exact, never.
    ofatest::FakeOfaOs os;
    os.volumes = {ofatest::FakeVolume{dir.path(), vbp::kOfaDriveFixed, "vfat", "/dev/fake", false, true}};
    ofatest::SeamGuard seam{&os};
    EXPECT_EQ(answer(), 19);
}
