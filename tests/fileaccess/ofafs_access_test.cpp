// The access test of the standard file system: its answers beside test(1) run as the same
// unprivileged user, on a table of owners, groups, modes, kinds of file and read-only mounts; the
// write probe where permissions cannot be trusted; the drives root and program extensions.
#include "ofa_os_fake.h"
#include "ofa_records.h"

#include "fileaccess/ofafs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ofatest::Rec;
using ofatest::spit;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Entry {
    std::string name; // a trailing '/' makes a directory
    unsigned mode;
    uid_t uid;
    gid_t gid;
};

void make(const std::string& dir, const Entry& e) {
    std::string path = dir + "/" + e.name;
    if (e.name.back() == '/') {
        fs::create_directories(path);
        path.pop_back();
    } else {
        spit(path, "data");
    }
    ASSERT_EQ(::chown(path.c_str(), e.uid, e.gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), e.mode), 0) << path;
}

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// The owner, group and other rows, kinds of file, and names that cannot be reached.
std::vector<Entry> table() {
    std::vector<Entry> t;
    for (unsigned m : {0700u, 0600u, 0500u, 0400u, 0200u, 0100u, 0000u})
        t.push_back({"own" + octal(m), m, kNobody, kNogroup});
    for (unsigned m : {0070u, 0060u, 0040u, 0020u, 0010u})
        t.push_back({"grp" + octal(m), m, 0, kNogroup});
    for (unsigned m : {0007u, 0006u, 0004u, 0002u, 0001u, 0644u, 0444u, 0555u})
        t.push_back({"oth" + octal(m), m, 0, 0});
    for (unsigned m : {0755u, 0777u, 0700u, 0555u, 0311u})
        t.push_back({"dir" + octal(m) + "/", m, 0, 0});
    t.push_back({"mine/", 0555, kNobody, kNogroup});
    t.push_back({"closed/", 0700, 0, 0});
    t.push_back({"closed/inside", 0777, 0, 0});
    return t;
}

// Compares every answer with test(1) for the names of the list: the number of disagreements, each
// reported on standard error.
int compare(const std::vector<std::string>& names) {
    struct Mode {
        int mode;
        const char* flag;
    } modes[] = {{0, "-e"}, {4, "-r"}, {2, "-w"}, {1, "-x"}};
    int bad = 0;
    for (const std::string& n : names) {
        for (const Mode& m : modes) {
            int expected = vbtest::RunChild({"/usr/bin/test", m.flag, n}).exitCode == 0 ? 1 : 0;
            Ofa_file* r = nullptr;
            ofa_alloc_orv_file(&r);
            int got = ofa_set_name(r, n.c_str()) == 0 ? ofa_access(r, m.mode) : -2;
            ofa_free_orv_file(&r);
            if (got != expected) {
                std::fprintf(stderr, "%s %s: test says %d, access %d\n", m.flag, n.c_str(), expected, got);
                ++bad;
            }
        }
    }
    return bad;
}

} // namespace

TEST(OfaAccess, AgreesWithTestAsAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the files and drop to another user";
    vbtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::vector<std::string> names;
    for (const Entry& e : table()) {
        make(dir.path(), e);
        names.push_back(dir.path() + "/" + e.name);
    }
    ::symlink("oth0644", dir.file("link").c_str());
    ::symlink("dir0777", dir.file("linkdir").c_str());
    ::symlink("nowhere", dir.file("dangling").c_str());
    for (const char* n : {"link", "linkdir/", "dangling", "missing", "missing/"})
        names.push_back(dir.file(n));
    // Writable files and directories on a read-only tmpfs and a read-only bind mount of the
    // test's own.
    for (const char* n : {"rotmp", "robind", "bindsrc"})
        fs::create_directory(dir.file(n));
    for (const char* n : {"rotmp/file", "rotmp/sub/", "robind/file", "robind/sub/"})
        names.push_back(dir.file(n));
    EXPECT_EXIT(
        {
            bool mounts = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
            if (mounts) {
                mounts = ::mount("tmpfs", dir.file("rotmp").c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
                make(dir.file("rotmp"), {"file", 0666, kNobody, kNogroup});
                make(dir.file("rotmp"), {"sub/", 0777, kNobody, kNogroup});
                mounts = mounts && ::mount(nullptr, dir.file("rotmp").c_str(), nullptr,
                                           MS_REMOUNT | MS_RDONLY, nullptr) == 0;
                make(dir.file("bindsrc"), {"file", 0666, kNobody, kNogroup});
                make(dir.file("bindsrc"), {"sub/", 0777, kNobody, kNogroup});
                mounts = mounts &&
                         ::mount(dir.file("bindsrc").c_str(), dir.file("robind").c_str(), nullptr, MS_BIND,
                                 nullptr) == 0 &&
                         ::mount(nullptr, dir.file("robind").c_str(), nullptr,
                                 MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            }
            if (!mounts)
                std::fprintf(stderr, "no read-only mounts: their rows are compared as plain files\n");
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) _exit(3);
            if (::geteuid() != kNobody) _exit(4);
            _exit(compare(names) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OfaAccess, AgreesWithTestAsTheUserItself) {
    vbtest::TempDir dir;
    spit(dir.file("plain"), "");
    spit(dir.file("readonly"), "");
    ::chmod(dir.file("readonly").c_str(), 0444);
    spit(dir.file("tool"), "");
    ::chmod(dir.file("tool").c_str(), 0755);
    fs::create_directory(dir.file("d"));
    std::vector<std::string> names = {dir.file("plain"), dir.file("tool"), dir.file("d") + "/",
                                      dir.file("missing")};
    EXPECT_EQ(compare(names), 0);
    // A file without any write bit is read-only for everyone, even where the system would allow
    // the write (root).
    Rec ro(dir.file("readonly"));
    EXPECT_EQ(ofa_access(ro, 2), 0);
    EXPECT_EQ(ofa_access(ro, 4), 1);
}

TEST(OfaAccess, WriteProbeWherePermissionsCannotBeTrusted) {
    vbtest::TempDir dir;
    ofatest::FakeOfaOs os;
    os.volumes = {
        ofatest::FakeVolume{dir.path(), vbp::kOfaDriveRemote, "fuse.sshfs", "host:/x", false, false}};
    // The first name tried is taken by a link that leads out of the directory.
    os.randomBytes.assign(16, 0);
    ofatest::SeamGuard seam{&os};
    spit(dir.file("write.acc"), "a user's file");
    spit(dir.file("write.acc.937"), "another");
    spit(dir.file("model.prt"), "");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("writeaaaaaaaa.acc").c_str()), 0);
    struct timespec old[2] = {{1500000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), old, 0), 0);
    auto entries = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = entries();
    Rec model(dir.file("model.prt")), folder(dir.path() + "/");
    EXPECT_EQ(ofa_access(model, 2), 1);
    EXPECT_EQ(ofa_access(folder, 2), 1);
    EXPECT_EQ(entries(), before); // the probe files are gone, nothing else was touched
    EXPECT_FALSE(fs::exists(dir.file("outside")));
    EXPECT_EQ(vbtest::ReadFile(dir.file("write.acc")), "a user's file");
    EXPECT_EQ(vbtest::ReadFile(dir.file("write.acc.937")), "another");
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000); // the directory's times are put back
    // Where nothing can be created, writing is refused.
    os.readOnly = {dir.path()};
    EXPECT_EQ(ofa_access(model, 2), 0);
    EXPECT_EQ(entries(), before);
}

TEST(OfaAccess, DrivesRootModesAndPrograms) {
    Rec drives("ofafs:drives");
    struct Row {
        int mode, expected;
    } rows[] = {{0, 1}, {4, 1}, {1, 0}, {2, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(ofa_access(drives, r.mode), r.expected) << r.mode;
    vbtest::TempDir dir;
    spit(dir.file("x"), "");
    Rec x(dir.file("x"));
    EXPECT_EQ(ofa_access(x, 3), 0); // no such mode
    for (const char* name : {"a.EXE", "b.exe", "c.Bat", "d.com", "e.dll"}) {
        Rec r(name);
        EXPECT_EQ(ofafs_is_executable(r), 1) << name;
    }
    for (const char* name : {"f.prt", "g", "exe"}) {
        Rec r(name);
        EXPECT_EQ(ofafs_is_executable(r), 0) << name;
    }
}
