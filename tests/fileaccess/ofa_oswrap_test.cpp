// The layer's operating-system calls: the change reports, the Linux seam's translations, and what
// the seam does on the machine's own file system.
#include "fileaccess/ofa_oswrap.h"

#include "fileaccess/ofa_file.h"
#include "ofa_os_fake.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Log shared by both listeners below and the tests that compare it. Being a function-local static,
// it is built on first use and keeps its contents from one test to the next, which is why Listener
// empties it.
std::vector<std::string>& changes() {
    static std::vector<std::string> c;
    return c;
}

void remember(const char* name) {
    changes().push_back(name);
}

// A report that itself opens the console's redirect file for writing, as a redirected trace does.
void nestedWrite(const char* name) {
    changes().push_back(name);
    // The nested open is limited to names containing "outer". A report of "std.out" would
    // otherwise open "std.out" again and could recurse without end. The name is logged before this
    // check, so a nested report would still show up in the log and fail the test.
    if (std::string(name).find("outer") == std::string::npos) return;
    // Asked before the open, because mode "a" creates a file that is not there. The answer lets
    // the last step remove "std.out" when this call made it and leave an existing one in place.
    bool existed = ::access("std.out", F_OK) == 0;
    FILE* f = orv_fopen("std.out", "a");
    if (f) std::fclose(f);
    if (!existed) std::remove("std.out");
}

// Installs a change listener for a scope and puts the previous one back at the end. The tests
// declare it after their TempDir, so it is destroyed first and the directory's own clean-up runs
// without it.
class Listener {
public:
    explicit Listener(OfaChangeListener l = &remember) : previous_(ofaos_set_change_listener(l)) {
        changes().clear();
    }
    ~Listener() { ofaos_set_change_listener(previous_); }

private:
    OfaChangeListener previous_;
};

} // namespace

TEST(OfaOsCalls, ChangesAreReported) {
    vbtest::TempDir tmp;
    Listener listen;
    std::string a = tmp.file("a"), b = tmp.file("b"), d = tmp.file("d");
    int err = 0;
    FILE* f = ofaos_fopen(a.c_str(), "wb", err);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    f = ofaos_fopen(a.c_str(), "rb", err);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    int fd = -1;
    ASSERT_EQ(ofaos_open(a.c_str(), 0, 0, fd), 0); // reading: no change
    ofaos().Close(fd);
    // 1 with 0x100 asks for writing and creating, as the first two rows of RuntimeFlagsAndModes
    // show, so this open is reported while the one with flags 0 is not.
    ASSERT_EQ(ofaos_open(b.c_str(), 1 | 0x100, 0600, fd), 0); // creating
    ofaos().Close(fd);
    EXPECT_EQ(ofaos_mkdir(d.c_str(), 0700), 0);
    EXPECT_EQ(ofaos_mkdir(d.c_str(), 0700), EEXIST); // the directory may have changed all the same
    EXPECT_EQ(ofaos_rmdir(d.c_str()), 0);
    // The rmdir above freed the name d, so the file a can take it. After this, unlink of d removes
    // that file, and a is free again for the exclusive creation.
    EXPECT_EQ(ofaos_rename(a.c_str(), d.c_str(), false), 0);
    EXPECT_EQ(ofaos_unlink(d.c_str()), 0);
    EXPECT_EQ(ofaos_create_exclusive(a.c_str(), 0600), 0);
    EXPECT_EQ(ofaos_create_exclusive(a.c_str(), 0600), EEXIST); // nothing created: nothing changed
    // In order: a from the "wb" open, b from the creating open, d from both mkdir calls and the
    // rmdir, a and d from the one rename, d from the unlink, a from the first exclusive creation.
    // A rename reports its old name and then its new one.
    EXPECT_EQ(changes(), (std::vector<std::string>{a, b, d, d, d, a, d, d, a}));
}

TEST(OfaOsCalls, RuntimeOpenReportsWritesOnce) {
    vbtest::TempDir tmp;
    Listener listen(&nestedWrite);
    std::string outer = tmp.file("outer");
    FILE* f = orv_fopen(outer.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    f = orv_fopen(outer.c_str(), "R");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(changes(), (std::vector<std::string>{outer})); // the nested "std.out" is skipped
    EXPECT_EQ(orv_fopen(nullptr, "w"), nullptr);
}

TEST(OfaOsSeam, RuntimeFlagsAndModes) {
    struct Flags {
        int runtime;
        bool ok;
        int system;
    } flags[] = {
        {0, true, O_RDONLY},
        {1 | 0x100 | 0x200, true, O_WRONLY | O_CREAT | O_TRUNC},
        {2 | 0x8, true, O_RDWR | O_APPEND},
        {1 | 0x100 | 0x400 | 0x8000, true, O_WRONLY | O_CREAT | O_EXCL},
        {0x4000, true, O_RDONLY},
        {3, false, 0},
    };
    for (const Flags& f : flags) {
        int system = -1;
        // The last row sets both access bits, 1 and 2, which together name no access mode, so the
        // translation must refuse it.
        EXPECT_EQ(vbp::OfaRuntimeOpenFlags(f.runtime, system), f.ok) << f.runtime;
        if (f.ok) {
            // Close-on-exec is expected on top of the row's flags: 1 | 0x100 | 0x200 becomes
            // O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC. The bits 0x4000 and 0x8000 add nothing to
            // the system's flags.
            EXPECT_EQ(system, f.system | O_CLOEXEC) << f.runtime;
        }
    }
    // A null out means the mode is refused. Otherwise "e" (close-on-exec) goes at the end, "b",
    // "+" and "x" keep their places, and "t", "c" and "N" are dropped: "a+t" gives "a+e" and "wcN"
    // gives "we".
    struct Mode {
        const char* in;
        const char* out;
    } modes[] = {{"r", "re"},   {"R", "re"},   {"wb", "wbe"},  {"a+t", "a+e"}, {"rb+", "rb+e"},
                 {"wx", "wxe"}, {"wcN", "we"}, {"q", nullptr}, {"", nullptr}};
    for (const Mode& m : modes) {
        std::string out;
        EXPECT_EQ(vbp::OfaNormalFopenMode(m.in, out), m.out != nullptr) << m.in;
        if (m.out) {
            EXPECT_EQ(out, m.out) << m.in;
        }
    }
}

TEST(OfaOsSeam, MountInfo) {
    // The optional fields before the lone "-" vary in number: the tmpfs line has none, so the file
    // system name cannot be found by a fixed position. "\040" is the octal escape for a blank. The
    // last line has no such layout and must be skipped without losing the others.
    std::string text =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "40 22 0:45 / /mnt/my\\040share ro,nosuid master:3 - cifs //server/share\\040x rw,vers=3.0\n"
        "41 22 0:46 / /dev/shm rw - tmpfs tmpfs rw\n"
        "garbage line\n";
    std::vector<vbp::OfaMount> m = vbp::OfaParseMountInfo(text);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].mountPoint, "/");
    EXPECT_EQ(m[0].fsName, "ext4");
    EXPECT_FALSE(m[0].readOnly);
    EXPECT_EQ(m[1].mountPoint, "/mnt/my share");
    EXPECT_EQ(m[1].source, "//server/share x");
    EXPECT_EQ(m[1].fsName, "cifs");
    // The mount's own options say "ro" while those after the source say "rw"; the "ro" is enough
    // to make it read-only.
    EXPECT_TRUE(m[1].readOnly);
    EXPECT_EQ(m[2].fsName, "tmpfs");
}

TEST(OfaOsSeam, LinuxCallsOnTheOwnFileSystem) {
    vbtest::TempDir tmp;
    vbp::PosixOfaOs os;
    std::string a = tmp.file("a"), b = tmp.file("b"), link = tmp.file("link");
    EXPECT_EQ(os.CreateExclusive(a.c_str(), 0600), 0);
    EXPECT_EQ(os.CreateExclusive(b.c_str(), 0600), 0);
    EXPECT_EQ(os.Rename(a.c_str(), b.c_str(), false), EEXIST); // no replace
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_EQ(os.Rename(a.c_str(), b.c_str(), true), 0);
    EXPECT_FALSE(std::filesystem::exists(a));
    ASSERT_EQ(::symlink(tmp.file("elsewhere").c_str(), link.c_str()), 0);
    // The link leads nowhere, yet its name is taken. Exclusive creation must not follow it, or the
    // file "elsewhere" would appear.
    EXPECT_EQ(os.CreateExclusive(link.c_str(), 0600), EEXIST);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("elsewhere")));

    vbp::OfaFileInfo info;
    // With false the link itself is described; with true it is followed, and the missing target
    // gives ENOENT.
    EXPECT_EQ(os.Stat(link.c_str(), false, info), 0);
    EXPECT_EQ(info.type, vbp::kOfaLink);
    EXPECT_EQ(os.Stat(link.c_str(), true, info), ENOENT);
    EXPECT_EQ(os.Stat(b.c_str(), true, info), 0);
    EXPECT_EQ(info.type, vbp::kOfaRegular);
    EXPECT_EQ(info.mode, 0600u);
    EXPECT_EQ(os.Chmod(b.c_str(), 04755), 0);
    EXPECT_EQ(os.Stat(b.c_str(), true, info), 0);
    EXPECT_EQ(info.mode, 0755u); // never a set-id bit

    std::vector<std::string> names;
    // The lambda captures nothing, so the list travels through the context pointer. "a" was
    // renamed away and "elsewhere" was never made, which leaves two entries; "." and ".." are not
    // expected among them.
    EXPECT_EQ(os.ReadDir(
                  tmp.path().c_str(),
                  [](void* c, const char* name, uint32_t type) {
                      static_cast<std::vector<std::string>*>(c)->push_back(std::string(name) + ":" +
                                                                           std::to_string(type));
                      return true;
                  },
                  &names),
              0);
    // Directory order is up to the file system, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b:1", "link:4"})); // a dangling link has no kind

    vbp::OfaVolumeInfo volume;
    ASSERT_EQ(os.Volume(tmp.path().c_str(), volume), 0);
    EXPECT_FALSE(volume.fsName.empty());
    // A prefix test: the reported mount point must be where the directory's path begins.
    EXPECT_EQ(tmp.path().rfind(volume.mountPoint, 0), 0u);
    uint64_t blocks = 0, size = 0;
    EXPECT_EQ(os.FreeSpace(tmp.path().c_str(), blocks, size), 0);
    EXPECT_GT(size, 0u);
    std::string owner, group;
    EXPECT_EQ(os.OwnerNames(b.c_str(), owner, group), 0);
    EXPECT_FALSE(owner.empty());
    EXPECT_EQ(os.Access(b.c_str(), vbp::kOfaExists), 0);
    EXPECT_EQ(os.Access(tmp.file("none").c_str(), vbp::kOfaExists), ENOENT);
}

TEST(OfaOsSeam, FullDiskFailsWrites) {
    vbtest::TempDir tmp;
    ofatest::FakeOfaOs os;
    os.full = {tmp.path()};
    ofatest::SeamGuard seam{&os};
    Ofa_file* f = ofa_fopen_name_low(tmp.file("log.txt").c_str(), "w", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ofa_fprintf(f, "%s\n", "no room"), 0); // held in the stream's buffer
    // A full disk shows up at close, when the buffered text is written. A caller that checks the
    // print alone would miss the loss. The record outlives the failed close and still has to be
    // freed.
    EXPECT_EQ(ofa_close(f), 1);                      // and refused when it reaches the disk
    EXPECT_EQ(ofa_free_orv_file(&f), 0);
    int fd = -1;
    ASSERT_EQ(ofaos_open(tmp.file("raw").c_str(), 1 | 0x100, 0600, fd), 0);
    // Write gives the error as a negative number, whereas ofaos_open and ofaos_access return it
    // positive.
    EXPECT_EQ(ofaos().Write(fd, "x", 1), -ENOSPC);
    ofaos().Close(fd);

    os.readOnly = {tmp.path()};
    // Here the open itself fails, unlike on the full disk above, where the file opened and the
    // loss came later.
    EXPECT_EQ(ofa_fopen_name_low(tmp.file("other.txt").c_str(), "w", 0), nullptr);
    EXPECT_EQ(ofaos_access(tmp.path().c_str(), vbp::kOfaMayWrite), EROFS);
}
