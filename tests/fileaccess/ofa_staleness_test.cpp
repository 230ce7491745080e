// Drive and file-system information and the staleness rule of cached listings, on file systems
// the seam fake describes (remote, removable, without exact times) and on the machine's own.
#include "fileaccess/ofa_staleness.h"

#include "fileaccess/ofa_file.h"
#include "ofa_os_fake.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>

namespace {

// Sets a directory's modification time to now plus the given seconds.
void setWritten(const std::string& dir, int secondsFromNow) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // Index 0 is the access time and index 1 the modification time, so adding the seconds to
    // times[1] moves the modification time alone. A negative argument puts the write in the past.
    struct timespec times[2] = {now, now};
    times[1].tv_sec += secondsFromNow;
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// The members depend on their order: tmp must exist before the paths are formed, and the paths
// before the drive map joins them. Destruction runs backwards, so the drive map and the seam go
// before the fake they were set up with.
class DriveInfo : public ::testing::Test {
protected:
    vbtest::TempDir tmp;
    ofatest::FakeOfaOs os;
    ofatest::SeamGuard seam{&os};
    std::string remote = tmp.file("remote"), nfs = tmp.file("nfs"), usb = tmp.file("usb"),
                fat = tmp.file("fat"), local = tmp.file("local");
    vbtest::EnvGuard map{"OFA_DRIVE_MAP",
                         ("R=" + remote + ";N=" + nfs + ";U=" + usb + ";F=" + fat + ";L=" + local).c_str()};
    void SetUp() override {
        for (const std::string& d : {remote, nfs, usb, fat, local})
            std::filesystem::create_directories(d);
        // Five mounts that differ in drive type and file-system name. The tests below expect
        // exactly one of them, the fixed ext4 volume, to be eligible for cached listings; a fixed
        // disk with vfat is not enough.
        os.volumes = {
            {remote, vbp::kOfaDriveRemote, "cifs", "//fileserver/projects", false, false},
            {nfs, vbp::kOfaDriveRemote, "nfs4", "nfsserver:/export/home", true, false},
            {usb, vbp::kOfaDriveRemovable, "vfat", "/dev/sdz1", false, true},
            {fat, vbp::kOfaDriveFixed, "vfat", "/dev/sdy1", false, true},
            {local, vbp::kOfaDriveFixed, "ext4", "/dev/sda2", true, false},
        };
    }
};

} // namespace

TEST_F(DriveInfo, RowsOfMappedDrives) {
    struct Row {
        char letter;
        int withVolume;
        int status;
        int type;
        const char* volume;
        const char* server;
        const char* share;
        const char* fs;
        int media;
        int mediaClass;
    } rows[] = {
        {'r', 1, 0, 4, "//fileserver/projects", "fileserver", "projects", "cifs", 0, 0},
        {'R', 0, 0, 4, "", "fileserver", "projects", "", 0, 0},
        {'N', 1, 0, 4, "nfsserver:/export/home", "nfsserver", "/export/home", "nfs4", 0, 0},
        {'U', 1, 0, 2, "", "", "", "vfat", 11, -1},
        {'L', 0, 0, 3, "/dev/sda2", "", "", "ext4", 0, 0},
        {'Q', 1, 4, 1, "", "", "", "", 0, 0}, // not mapped: no root directory
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.letter);
        Ofa_drive_info info;
        // With withVolume 0 the remote drive loses its volume and file-system name but still has
        // server and share, which come out of the same volume text. The local drive L reports both
        // even with 0.
        EXPECT_EQ(drive_info_fill(r.letter, &info, r.withVolume), r.status);
        // Clearing bit 0x20 turns an ASCII lower-case letter into upper case: 'r' (0x72) becomes
        // 'R' (0x52), while 'N' stays as it is. The record is expected to hold the upper-case
        // form.
        EXPECT_EQ(info.letter, char(r.letter & ~0x20));
        EXPECT_EQ(info.drive_type, r.type);
        EXPECT_STREQ(info.volume, r.volume);
        EXPECT_STREQ(info.server, r.server);
        EXPECT_STREQ(info.share, r.share);
        EXPECT_STREQ(info.fs_name, r.fs);
        EXPECT_EQ(info.media_type, r.media);
        EXPECT_EQ(info.media_class, r.mediaClass);
    }
    EXPECT_EQ(drive_media_type('U'), 11);
    EXPECT_EQ(drive_media_type('L'), 0);
    EXPECT_EQ(nt_drive_is_remote('r'), 1);
    EXPECT_EQ(nt_drive_is_remote('L'), 0);
    EXPECT_EQ(nt_drive_is_samba('R'), 0);
    // A character that is no letter and a letter without a mapped directory both give a null row,
    // so callers must test the pointer before using it.
    EXPECT_EQ(nt_drive_info('7'), nullptr);
    EXPECT_EQ(nt_drive_info('Q'), nullptr);
    ASSERT_NE(nt_drive_info('L'), nullptr);
    EXPECT_EQ(nt_drive_info('l'), nt_drive_info('L')); // one row per letter, kept
    EXPECT_EQ(nt_drive_info('L')->eligible2, 1);
    EXPECT_EQ(nt_drive_info('F')->eligible2, 0);
}

TEST_F(DriveInfo, ListingsAreKeptOnlyWhereTimesAreExact) {
    struct Row {
        std::string dir;
        int eligible;
    } rows[] = {{local, 1}, {fat, 0}, {usb, 0}, {remote, 0}, {nfs, 0}};
    for (const Row& r : rows) {
        // Ten seconds in the past is beyond the too-recent limit, so a refusal in this loop can
        // come only from the file system's eligibility.
        setWritten(r.dir, -10);
        // The starting values differ from every expected result (-1 against 0 or 1, 0 against -1),
        // so the checks below show that the call really stored something.
        int eligible = -1;
        intptr_t handle = 0;
        uint64_t written = 0;
        EXPECT_EQ(nt_dir_cache_check_new(r.dir.c_str(), &eligible, &handle, &written), r.eligible) << r.dir;
        EXPECT_EQ(eligible, r.eligible) << r.dir;
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(nt_dir_cache_eligible(r.dir.c_str()), r.eligible);
    }
    // A remote directory is always too recent: no server clock can be asked.
    EXPECT_EQ(nt_dir_too_recent(remote.c_str(), 0), 1);
    int64_t offset = 7;
    EXPECT_EQ(nt_server_clock_offset("fileserver", &offset), 0);
}

TEST_F(DriveInfo, ClockShiftDecidesTooRecent) {
    uint64_t written = 0;
    ASSERT_TRUE(ofa_last_write_time(local.c_str(), written));
    // The shift is in nanoseconds. The directory was written moments ago in SetUp, so a shift of
    // one second gives an age of about one second, still too recent, and three seconds gives one
    // that is old enough.
    os.clockShiftNs = 1000000000LL; // one second after the write
    EXPECT_EQ(nt_dir_too_recent(local.c_str(), written), 1);
    os.clockShiftNs = 3000000000LL;
    EXPECT_EQ(nt_dir_too_recent(local.c_str(), written), 0);
    os.clockShiftNs = -60000000000LL; // written after the (shifted) clock: old enough
    EXPECT_EQ(nt_dir_too_recent(local.c_str(), written), 0);
}

namespace {

// The machine's own temporary directories, with the Linux seam and with the fake (which adds
// nothing for them): the same answers.
class OwnFileSystems : public ::testing::TestWithParam<std::tuple<const char*, bool>> {};

// Works out the expected answer with a direct statfs call, independent of the seam and of the code
// under test. A failed call or a type outside the list counts as inexact.
bool exactTimes(const std::string& path) {
    struct statfs fs {};
    if (statfs(path.c_str(), &fs) != 0) return false;
    // Some of the constants, such as 0x9123683E, have bit 31 set; the unsigned cast lets them be
    // compared without a sign getting in the way.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:
    case 0x58465342:
    case 0x9123683E:
    case 0x01021994:
    case 0xF2F52010:
    case 0x2FC12FC1:
    case 0x794C7630:
        return true;
    default:
        return false;
    }
}

} // namespace

TEST_P(OwnFileSystems, FreshAndStaleListings) {
    const char* base = std::get<0>(GetParam());
    if (!std::filesystem::is_directory(base)) GTEST_SKIP() << base;
    ofatest::FakeOfaOs fake;
    // The guard is held by pointer because half of the instances run without the fake. It is
    // declared after the fake and so is destroyed before it.
    std::unique_ptr<ofatest::SeamGuard> seam;
    if (std::get<1>(GetParam())) seam = std::make_unique<ofatest::SeamGuard>(&fake);
    // TMPDIR has to be set before the TempDir is constructed, so that the directory is made while
    // the variable names the base under test.
    vbtest::EnvGuard where{"TMPDIR", base};
    vbtest::TempDir tmp;
    std::string dir = tmp.path();
    int exact = exactTimes(dir) ? 1 : 0;
    const Ofa_fs_row* row = nt_fs_info(dir.c_str());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->eligible2, exact);
    EXPECT_NE(row->info.drive_type, 4);
    EXPECT_STRNE(row->info.fs_name, "");

    int eligible = -1;
    intptr_t handle = 0;
    uint64_t written = 0;
    // One second is too recent, so the check refuses with 0, yet eligible still reports what the
    // file system allows. The two answers are separate.
    setWritten(dir, -1);
    EXPECT_EQ(nt_dir_cache_check_new(dir.c_str(), &eligible, &handle, &written), 0); // too recent
    EXPECT_EQ(eligible, exact);
    setWritten(dir, -3);
    EXPECT_EQ(nt_dir_cache_check_new(dir.c_str(), &eligible, &handle, &written), exact);
    // Without exact times no listing is kept, so there is nothing whose staleness could be
    // checked.
    if (!exact) return;
    // Here 1 means the listing still holds, because the directory's write time equals the one
    // stored in written. Creating an entry updates that time, and the same call then gives 0.
    EXPECT_EQ(nt_dir_cache_check_stale(dir.c_str(), 1, &handle, written), 1);
    std::ofstream(dir + "/new-entry") << "x"; // the directory changes
    EXPECT_EQ(nt_dir_cache_check_stale(dir.c_str(), 1, &handle, written), 0);
    EXPECT_EQ(nt_directory_cache_invalidate(&handle), 0);
}

// Two base directories combined with two seam settings give four instances.
INSTANTIATE_TEST_SUITE_P(Linux, OwnFileSystems,
                         ::testing::Combine(::testing::Values("/tmp", "/dev/shm"), ::testing::Bool()));
