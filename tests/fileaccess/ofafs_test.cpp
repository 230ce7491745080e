// The built-in location types: claims of the standard file system, shares and standard streams,
// their location texts, folders, and the operating-system paths with the drive and share maps.
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofafs.h"
#include "ofa_os_fake.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Copies one part of the location by its length, without relying on a terminating zero. Part 0 is
// the host, 1 the device and 2 the path.
std::string part(const Ofa_file* f, int i) {
    return std::string(ofa_span_text(f, i), size_t(ofa_span_len(f, i)));
}

// Owns one location record for a scope. A copy would free the same record twice, so tests pass the
// pointer f on instead. The constructor can only use EXPECT, as ASSERT returns from the function,
// which a constructor does not allow.
struct Record {
    Ofa_file* f = nullptr;
    Record() { EXPECT_EQ(ofa_alloc_orv_file(&f), 0); }
    ~Record() { ofa_free_orv_file(&f); }
};

// Gives each test a fake system without mounts or volumes and with both maps unset, so that the
// machine running the tests cannot decide a result. Tests then add the entries they need.
class Locations : public ::testing::Test {
protected:
    vbtest::TempDir tmp;
    ofatest::FakeOfaOs os;
    // Declared after os, so it is destroyed first and the seam does not outlast the fake it points
    // to.
    ofatest::SeamGuard seam{&os};
    vbtest::EnvGuard driveMap{"OFA_DRIVE_MAP", nullptr};
    vbtest::EnvGuard shareMap{"OFA_SHARE_MAP", nullptr};

    // Takes a name through a record to its operating-system path. On failure the result is "" and
    // the buffer is not read; the reason is available only through status.
    std::string osPath(const char* name, int* status = nullptr) {
        Record r;
        EXPECT_EQ(ofa_set_name_low(r.f, nullptr, name, 0), 0) << name;
        char out[4096];
        int s = ofa_os_path(r.f, true, out, sizeof out);
        if (status) *status = s;
        return s == 0 ? out : "";
    }
};

} // namespace

// Each row splits a text into location and file name. "C:\dir\a.prt" has 7 characters of location,
// "C:\dir\", and "a.prt" is left over. Backslashes come out as '/' in the path.
TEST(OfaStdFilesystem, Claims) {
    struct Row {
        const char* text;
        // 9 means that the type does not claim the text; the remaining columns of such a row are
        // not compared.
        int status;
        // Holds at most 31 characters. In the last row the 32 letters before ':' are too long for
        // a host and become part of the path instead, so the count is 32 + 2 = 34.
        const char* host;
        // Stored without its marks: "C:" gives C, "D$" gives D and "$DEV" gives DEV. The drives
        // root has the device "/".
        const char* device;
        const char* path;
        // Characters of the text used up by the location. A final "." or ".." belongs to it and
        // not to the file name: "C:\dir\.." counts all 9, with the path "/dir/../".
        int count;
    } rows[] = {
        {"C:\\dir\\a.prt", 0, "", "C", "/dir/", 7},
        {"C:\\dir\\..", 0, "", "C", "/dir/../", 9},
        {"C:\\dir\\.", 0, "", "C", "/dir/", 8},
        {"C:a.prt", 0, "", "C", "", 2},
        {"\\\\srv\\D$\\x\\y.txt", 0, "srv", "D", "/x/", 11},
        {"\\\\srv\\share\\x", 9, "", "", "", 0},
        {"\\\\\\\\", 0, "", "", "////", 4},
        {"/////host", 0, "host", "", "", 9},
        {"/////host///C/d/x", 0, "host", "C", "/d/", 16},
        {"/////host|", 0, "host", "", "", 9},
        {"////x/y", 0, "", "", "/x/", 6},
        {"///", 0, "", "", "///", 3},
        {"///C", 0, "", "C", "", 4},
        {"host::C:\\dir\\a", 0, "host", "C", "/dir/", 13},
        {"host:/dir/a", 0, "host", "", "/dir/", 10},
        {"$DEV/x/y", 0, "", "DEV", "/x/", 7},
        {"ofafs:drives", 0, "", "/", "", 12},
        {"/home/u/a:b.prt", 0, "", "", "/home/u/", 8},
        {"./a/./b/c", 0, "", "", "a/b/", 8},
        {"a/b\\c", 0, "", "", "a/b/", 4},
        {"plain", 0, "", "", "", 0},
        {"/////hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh/x", 9, "", "", "", 0}, // host of 32
        {"h::dddddddddddddddddddddddddddddddd:x", 9, "", "", "", 0},   // device of 32
        {"hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh:/x", 0, "", "", "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh:/",
         34}, // no host
    };
    Record r;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The record is shared by the rows, so it is cleared first; parts left by the row before
        // could otherwise pass for this row's result.
        ASSERT_EQ(ofa_recycle_orv_file(&r.f), 0);
        // Starts at -1 because 0 is a real answer, as for "plain"; a count that was not written
        // would go unnoticed.
        int16_t count = -1;
        // Only the named type is asked. That is why "\\srv\share\x" gives 9 here, although the
        // share type accepts this form.
        EXPECT_EQ(ofaloc_claim_location(r.f, row.text, &count, OfaStdFilesystem), row.status);
        if (row.status != 0) continue;
        EXPECT_EQ(part(r.f, 0), row.host);
        EXPECT_EQ(part(r.f, 1), row.device);
        EXPECT_EQ(part(r.f, 2), row.path);
        EXPECT_EQ(count, row.count);
    }
    // Without a count the whole text is the path.
    ASSERT_EQ(ofa_reclaim_location(r.f, "C:\\dir\\a.prt", OfaStdFilesystem), 0);
    // The last name becomes a directory and gets a closing '/', while the first row, which asks
    // for a count, leaves "a.prt" out of the path.
    EXPECT_EQ(part(r.f, 2), "/dir/a.prt/");
}

TEST(OfaUNC, Claims) {
    struct Row {
        const char* text;
        int type;
        // Host and device keep their slashes here, unlike in the standard file system, so the
        // parts join up to the location: "//srv", "/share" and "/dir/" make 5 + 6 + 5 = 16
        // characters.
        const char* host;
        const char* device;
        const char* path;
        // Counts the text as given: "//srv/share" gets the path "/", but that added slash is not
        // among the 11 characters.
        int count;
    } rows[] = {
        {"\\\\srv\\share\\dir\\a.prt", 4, "//srv", "/share", "/dir/", 16},
        {"//srv/share/dir/a.prt", 4, "//srv", "/share", "/dir/", 16},
        {"//srv/share", 4, "//srv", "/share", "/", 11},
        {"//srv", 4, "//srv", "", "", 5},
        {"//srv/", 4, "//srv", "", "/", 6},
        {"\\\\", 4, "//", "", "", 2},
        {"\\/srv/x", 1, "", "", "\\/srv/", 6},  // one of each is no share
        {"///srv/share", 1, "", "srv", "/", 7}, // three slashes: a device of the standard file system
    };
    Record r;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_EQ(ofa_recycle_orv_file(&r.f), 0);
        int16_t count = -1;
        // With -1 no type is named, so the row also checks which type takes the text: 4 for
        // shares, 1 for the standard file system.
        ASSERT_EQ(ofaloc_claim_location(r.f, row.text, &count, -1), 0);
        EXPECT_EQ(r.f->loc_type, row.type);
        EXPECT_EQ(part(r.f, 0), row.host);
        EXPECT_EQ(part(r.f, 1), row.device);
        if (row.type == 4) {
            EXPECT_EQ(part(r.f, 2), row.path);
        }
        EXPECT_EQ(count, row.count);
    }
}

TEST(OfaStdio, Claims) {
    Record r;
    int16_t count = -1;
    for (const char* name : {"stdio://in", "stdio://out", "stdio://err"}) {
        ASSERT_EQ(ofaloc_claim_location(r.f, name, &count, OfaStdio), 0) << name;
        EXPECT_EQ(count, 8);
        EXPECT_EQ(part(r.f, 1), "stdio://");
        // Hands the record to another type, so that the next name has to be claimed anew and
        // cannot pass on what the last one left.
        ASSERT_EQ(ofa_reclaim_location(r.f, "", OfaStdFilesystem), 0);
    }
    // The whole name has to match, in lower case: a longer stream name, a missing slash or colon
    // and the bare prefix are all refused.
    for (const char* name : {"stdio://inx", "stdio:/in", "stdio://", "Stdio://in", "stdio//in", "stdio"})
        EXPECT_EQ(ofaloc_claim_location(r.f, name, &count, OfaStdio), 9) << name;
    ASSERT_EQ(ofa_parse_name(r.f, -1, "stdio://in"), 0);
    EXPECT_EQ(r.f->loc_type, OfaStdio);
    EXPECT_EQ(ofa_is_absolute(r.f), 1);
    char text[OFA_MAX_NAME];
    // The location is the prefix alone; "in" is the file name and does not appear.
    EXPECT_EQ(ofaloc_get_location_string(r.f, text, nullptr), 0);
    EXPECT_STREQ(text, "stdio://");
}

// The location is written in two forms, both without the file name. Unlike the claims, both fold
// the path: "a//b/../c" becomes "a/c".
TEST(OfaStdFilesystem, LocationTexts) {
    struct Row {
        const char* name;
        const char* native;
        // Marks host and device by the number of slashes, five before a host and three before a
        // device without one. A '|' ends a host that has no path, as in "/////host|".
        const char* neutral;
    } rows[] = {
        {"/////host///C/dir/x", "//host/C$/dir/", "/////host///C/dir/"},
        {"/////host/dir/x", "host:/dir/", "/////host/dir/"},
        {"/////host|x", "host:", "/////host|"},
        {"///C/a//b/../c/x", "C:/a/c/", "///C/a/c/"},
        {"C:x", "C:", "///C/"},
        {"ofafs:drives", "ofafs:drives", "ofafs:drives"},
        {"/", "/", "/"},
        {"rel/x", "rel/", "rel/"},
        {"x", "", ""},
        {"//srv/share/a/b/x", "//srv/share/a/b/", "//srv/share/a/b/"},
        {"//srv/share/a/../x", "//srv/share/", "//srv/share/"},
        {"\\\\", "//", "//|"},
    };
    Record r;
    for (const Row& row : rows) {
        ASSERT_EQ(ofa_parse_name(r.f, -1, row.name), 0) << row.name;
        char native[OFA_MAX_NAME], neutral[OFA_MAX_NAME];
        EXPECT_EQ(ofaloc_get_location_string(r.f, native, nullptr), 0);
        EXPECT_STREQ(native, row.native) << row.name;
        EXPECT_EQ(ofaloc_get_neutral_location(r.f, neutral, nullptr), 0);
        EXPECT_STREQ(neutral, row.neutral) << row.name;
    }
}

TEST(OfaStdFilesystem, DriveHelpers) {
    EXPECT_EQ(ofa_drive_number('A'), 1);
    EXPECT_EQ(ofa_drive_number('z'), 26);
    EXPECT_EQ(ofa_drive_number('1'), -1);
    EXPECT_EQ(ofa_drive_number('/'), -1);
    struct Row {
        const char* name;
        // 1 for a device whose path does not start at its root, whatever the length of its name:
        // "FOO:x" counts like "C:x". Names without a device and the drives root give 0.
        int relative;
    } rows[] = {{"C:x", 1},          {"C:dir/x", 1},       {"C:/x", 0}, {"/x", 0},
                {"ofafs:drives", 0}, {"//srv/share/x", 0}, {"FOO:x", 1}};
    Record r;
    for (const Row& row : rows) {
        ASSERT_EQ(ofa_parse_name(r.f, -1, row.name), 0);
        EXPECT_EQ(ofafs_is_drive_relative(r.f), row.relative) << row.name;
    }
}

// Entries have the form letter=root, separated by ';'. The test creates no files: a drive name is
// turned into a path whether or not anything exists there.
TEST_F(Locations, DriveMap) {
    std::string c = tmp.file("c"), d = tmp.file("d");
    struct Row {
        std::string map;
        const char* name;
        // For the root "/" the dropped final slash matters: "C:/etc/x" becomes "/etc/x" and not
        // "//etc/x".
        std::string path; // empty: no path
    } rows[] = {
        {"C=" + c, "C:/x.prt", c + "/x.prt"},
        {"c=" + c + "/", "C:/x.prt", c + "/x.prt"}, // either case, final '/' dropped
        {"C=" + c + ";D=" + d, "d:\\y\\z", d + "/y/z"},
        {"junk;C=" + c + ";C=" + d, "C:/x", c + "/x"}, // malformed entries skipped, the first wins
        {"C=relative", "C:/x", ""},                    // roots must be absolute
        {"CC=" + c, "C:/x", ""},
        {"C=/", "C:/etc/x", "/etc/x"},
        {"", "C:/x", ""},
    };
    for (const Row& row : rows) {
        // Replaces the fixture's unset variable for one row. Since the rows change it within one
        // process, a new map has to take effect at the next call.
        vbtest::EnvGuard map{"OFA_DRIVE_MAP", row.map.c_str()};
        int status = -1;
        std::string path = osPath(row.name, &status);
        EXPECT_EQ(path, row.path) << row.map << " " << row.name;
        EXPECT_EQ(status, row.path.empty() ? 4 : 0);
    }
}

// A share gets its path from a cifs mount or from the share map. Mount names match in any case, so
// "//NAS/Data" also serves "\\Nas\DATA\x".
TEST_F(Locations, ShareMapAndMounts) {
    std::string mnt = tmp.file("mnt"), mapped = tmp.file("mapped");
    os.mounts.push_back({"//NAS/Data", mnt, "cifs"});
    os.mounts.push_back({"//nas/nfsish", mnt, "nfs"});       // not a share mount
    os.mounts.push_back({"//nas/data/sub", mapped, "cifs"}); // a part of a share
    // Two entries are skipped without harm to the first: "bad" has no '=', and "//x" names a host
    // but no share.
    vbtest::EnvGuard map{"OFA_SHARE_MAP", ("//srv/share=" + mapped + ";bad;//x=" + mapped).c_str()};
    struct Row {
        const char* name;
        // Empty where no path exists. "//srv/share/../x" climbs above its share, "//srv" and "//"
        // name none, and the mount of "//nas/data/sub" does not make "sub" a share of its own.
        std::string path;
    } rows[] = {
        {"//nas/data/dir/x.prt", mnt + "/dir/x.prt"},
        {"\\\\Nas\\DATA\\x", mnt + "/x"},
        {"//srv/share/x", mapped + "/x"},
        {"//nas/nfsish/x", ""},
        {"//nas/sub/x", ""},
        {"//other/share/x", ""},
        {"//srv/share/../x", ""},
        {"//srv", ""},
        {"//", ""},
    };
    for (const Row& row : rows) {
        int status = -1;
        EXPECT_EQ(osPath(row.name, &status), row.path) << row.name;
        EXPECT_EQ(status, row.path.empty() ? 4 : 0) << row.name;
    }
}

TEST_F(Locations, Folders) {
    std::string c = tmp.file("c");
    std::filesystem::create_directories(c + "/dir");
    std::ofstream(c + "/file.prt") << "x";
    std::string mnt = tmp.file("mnt");
    std::filesystem::create_directories(mnt + "/sub");
    // smb3 counts as a share mount just as cifs does.
    os.mounts.push_back({"//nas/data", mnt, "smb3"});
    vbtest::EnvGuard map{"OFA_DRIVE_MAP", ("C=" + c).c_str()};
    struct Row {
        const char* name;
        // 12 for a folder, otherwise 0. "//" and "//nas" have no path on disk, yet count as
        // folders; "//other" does not, as no mount names that host.
        int folder;
    } rows[] = {
        {"C:/dir", 12},         {"C:/file.prt", 0}, {"C:/none", 0},
        {"D:/dir", 0},          {"//", 12},         {"//nas", 12},
        {"//other", 0},         {"//nas/data", 12}, {"//nas/data/sub", 12},
        {"//nas/data/none", 0},
    };
    Record r;
    for (const Row& row : rows) {
        ASSERT_EQ(ofa_parse_name_mode(r.f, -1, row.name, 1), 0) << row.name;
        EXPECT_EQ(ofaloc_call_F(r.f, OfaIsFolder), row.folder) << row.name;
    }
    // Naming asks the folder question on this machine.
    ASSERT_EQ(ofa_set_name(r.f, "//nas/data/sub"), 0);
    // The name was given without a final '/'. Because the directory exists, "sub" joins the
    // location and the full name ends in '/'.
    EXPECT_EQ(ofa_is_dir(r.f), 1);
    char full[OFA_MAX_NAME];
    EXPECT_EQ(ofa_get_full_name(r.f, full), 0);
    EXPECT_STREQ(full, "//nas/data/sub/");
}

TEST_F(Locations, CaseAndRemoteAnswersFollowTheFileSystem) {
    for (const char* sub : {"fixed", "vfat", "remote", "ram", "removable"})
        std::filesystem::create_directories(tmp.file(sub));
    // The last flag of each volume is the opposite of the case answer expected for it below: true
    // for the two vfat volumes, which ignore case.
    os.volumes = {
        {tmp.file("vfat"), vbp::kOfaDriveFixed, "vfat", "/dev/sdz1", false, true},
        {tmp.file("remote"), vbp::kOfaDriveRemote, "nfs", "server:/export", false, false},
        {tmp.file("ram"), vbp::kOfaDriveRamDisk, "tmpfs", "tmpfs", true, false},
        {tmp.file("removable"), vbp::kOfaDriveRemovable, "vfat", "/dev/sdy1", false, true},
        {tmp.file("fixed"), vbp::kOfaDriveFixed, "ext4", "/dev/sda1", true, false},
    };
    struct Row {
        const char* sub;
        int caseSensitive;
        // Depends on the kind of volume and not on its type alone: the removable vfat volume
        // counts as remote, the fixed one does not, nor does the RAM disk.
        int remote;
    } rows[] = {{"fixed", 1, 0}, {"vfat", 0, 0}, {"remote", 1, 1}, {"ram", 1, 0}, {"removable", 0, 1}};
    Record r;
    for (const Row& row : rows) {
        std::string name = tmp.file(row.sub) + "/not-yet/a.prt"; // the nearest existing directory decides
        ASSERT_EQ(ofa_parse_name(r.f, -1, name.c_str()), 0);
        EXPECT_EQ(ofaloc_case_sensitive(r.f), row.caseSensitive) << row.sub;
        EXPECT_EQ(ofa_is_remote_mounted(r.f), row.remote) << row.sub;
    }
    // No mount or map entry exists for this share, so it counts as remote by the form of its name.
    ASSERT_EQ(ofa_parse_name(r.f, -1, "//srv/share/x"), 0);
    EXPECT_EQ(ofa_is_remote_mounted(r.f), 1);
    EXPECT_EQ(ofaloc_call_F(r.f, OfaLocDisallowsZentra), 1);
    ASSERT_EQ(ofa_parse_name(r.f, -1, "//srv"), 0);
    // A host without a share gets the opposite answer to "//srv/share/x" above.
    EXPECT_EQ(ofaloc_call_F(r.f, OfaLocDisallowsZentra), 0);
}

TEST(OfaStdFilesystem, RealFileSystemAnswers) {
    // With the Linux seam: the machine's own temporary directories are local and keep case.
    for (const char* base : {"/tmp", "/dev/shm"}) {
        // Not every machine has both directories; a missing one is passed over instead of failing
        // the test.
        if (!std::filesystem::is_directory(base)) continue;
        // Set before the temporary directory is made, so that it is created under this base.
        // Destruction runs the other way round: the directory goes first, then the variable is
        // restored.
        vbtest::EnvGuard dir{"TMPDIR", base};
        vbtest::TempDir tmp;
        Record r;
        ASSERT_EQ(ofa_set_name(r.f, (tmp.path() + "/a.prt").c_str()), 0);
        EXPECT_EQ(ofaloc_case_sensitive(r.f), 1) << base;
        EXPECT_EQ(ofa_is_remote_mounted(r.f), 0) << base;
        // Reuses the record for the directory itself, named without a final '/'; the real file
        // system has to tell that it is one.
        ASSERT_EQ(ofa_set_name(r.f, tmp.path().c_str()), 0);
        EXPECT_EQ(ofa_is_dir(r.f), 1) << base;
    }
}
