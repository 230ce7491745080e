// Changes and queries of the standard file system: directories made, moved and removed, files
// deleted and renamed, times, modes, sizes, owners and groups beside stat(1), free blocks beside
// df(1), chmod, chown and the hidden mark.
#include "ofa_os_fake.h"
#include "ofa_records.h"

#include "fileaccess/ofaloc_call.h"
#include "vbase/toolkit/btkTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using ofatest::Rec;
using ofatest::spit;
namespace fs = std::filesystem;

namespace {

// The first line a program prints, without its newline.
std::string firstLine(const std::vector<std::string>& argv) {
    // A failed run yields text starting with "<failed: ", so an expectation built on it fails and
    // prints the program's error output. Output without a newline is taken whole, since find then
    // gives npos.
    vbtest::ChildResult r = vbtest::RunChild(argv);
    std::string out = r.out.substr(0, r.out.find('\n'));
    return r.exitCode == 0 ? out : "<failed: " + r.err + ">";
}

// Folds status and mode into one number, so that one comparison covers both. A negative result is
// the negated status: status 7 for a missing file comes back as -7.
int32_t modeOf(Ofa_file* f) {
    int32_t mode = -1;
    int status = ofaloc_call_FP(f, OfaGetMode, &mode);
    return status == 0 ? mode : -status;
}

} // namespace

// The steps depend on their order: "made" has to survive the refused move so that the next call
// can move it to "moved", which is then removed once with success and once in vain.
TEST(OfaFsChanges, DirectoriesAndFiles) {
    vbtest::TempDir dir;
    Rec made(dir.file("made") + "/");
    EXPECT_EQ(ofaloc_call_F(made, OfaMakeDir), 0);
    EXPECT_TRUE(fs::is_directory(dir.file("made")));
    EXPECT_EQ(ofaloc_call_F(made, OfaMakeDir), 1); // exists
    // A move never replaces a directory that exists.
    fs::create_directory(dir.file("taken"));
    // The final '/' puts the whole name into the location and leaves no file name, which is how
    // these calls are given a directory.
    Rec taken(dir.file("taken") + "/"), moved(dir.file("moved") + "/");
    EXPECT_EQ(ofaloc_call_FF(made, OfaMoveDir, taken), 1);
    EXPECT_EQ(ofaloc_call_FF(made, OfaMoveDir, moved), 0);
    EXPECT_TRUE(fs::is_directory(dir.file("moved")));
    EXPECT_EQ(ofaloc_call_F(moved, OfaRemoveDir), 0);
    EXPECT_FALSE(fs::exists(dir.file("moved")));
    EXPECT_EQ(ofaloc_call_F(moved, OfaRemoveDir), 1);
    // A rename replaces an existing file.
    spit(dir.file("old.txt"), "old");
    spit(dir.file("new.txt"), "replaced");
    // The rename takes both names as arguments. The record's own name stops existing after the
    // first rename, yet the same record carries the second call.
    Rec any(dir.file("old.txt"));
    std::string from = dir.file("old.txt"), to = dir.file("new.txt");
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(any.f, OfaRenameFile, PLM_CALL_FPP, from.data(), to.data()), 0);
    EXPECT_EQ(vbtest::ReadFile(to), "old");
    EXPECT_FALSE(fs::exists(from));
    // A name that maps to no path is never renamed to or from.
    std::string unmapped = "Q:/x.txt";
    // Q: has no path as long as OFA_DRIVE_MAP has no entry for it. The existence check afterwards
    // shows that the refused rename left its source alone.
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(any.f, OfaRenameFile, PLM_CALL_FPP, to.data(), unmapped.data()), 1);
    EXPECT_TRUE(fs::exists(to));
}

TEST(OfaFsQueries, TimeModeAndSize) {
    vbtest::TempDir dir;
    spit(dir.file("f.prt"), "12345");
    spit(dir.file("tool.exe"), "");
    ::chmod(dir.file("f.prt").c_str(), 0640);
    ::chmod(dir.file("tool.exe").c_str(), 0755);
    fs::create_directory(dir.file("d"));
    ::chmod(dir.file("d").c_str(), 0750);
    // utimensat takes the access time first, then the modification time. The 500 nanoseconds have
    // no counterpart in the fields compared below, which end at whole seconds.
    struct timespec t[2] = {{1000000000, 0}, {1234567890, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("f.prt").c_str(), t, 0), 0);

    Rec f(dir.file("f.prt")), exe(dir.file("tool.exe")), d(dir.file("d") + "/"), missing(dir.file("none"));
    // The mode includes the file type bits of stat: 0100000 for a regular file plus 0640, and
    // 040000 for the directory plus 0750.
    EXPECT_EQ(modeOf(f), 0100640);
    EXPECT_EQ(modeOf(exe), 0100755);
    EXPECT_EQ(modeOf(d), 040750);
    EXPECT_EQ(modeOf(missing), -7);
    long size = 0;
    EXPECT_EQ(ofa_get_file_size(f, &size), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(ofa_get_file_size(missing, &size), 7);
    date_rec access{}, modification{};
    EXPECT_EQ(
        ofaloc_call_seq<PLM_FN_FPPP>(f.f, OfaGetFileTime, PLM_CALL_FPPP, &access, &modification, nullptr), 0);
    // 2009-02-13 23:31:30 UTC and 2001-09-09 01:46:40 UTC.
    EXPECT_EQ(modification.year, 109);
    // Months count from 0, so February is 1, and years count from 1900, so 2009 is 109. Days count
    // from 1.
    EXPECT_EQ(modification.month, 1);
    EXPECT_EQ(modification.day, 13);
    EXPECT_EQ(modification.hour, 23);
    EXPECT_EQ(modification.minute, 31);
    EXPECT_EQ(modification.second, 30);
    // With local at 0 the fields hold UTC, so the expected hour does not depend on the time zone
    // of the machine.
    EXPECT_EQ(modification.local, 0);
    EXPECT_EQ(access.year, 101);
    EXPECT_EQ(access.hour, 1);
    // A missing file gives 1 here, while the mode and size queries give 7 for it; the statuses are
    // not interchangeable.
    EXPECT_EQ(
        ofaloc_call_seq<PLM_FN_FPPP>(missing.f, OfaGetFileTime, PLM_CALL_FPPP, &access, nullptr, nullptr), 1);
}

TEST(OfaFsQueries, ChmodKeepsOnlyPermissionBits) {
    vbtest::TempDir dir;
    spit(dir.file("m"), "");
    Rec m(dir.file("m"));
    // The set-user-ID bit 04000 is dropped and 0755 remains; modeOf then adds the regular file
    // type, giving 0100755.
    EXPECT_EQ(ofaloc_call_FI(m, OfaChmod, 04755), 0);
    EXPECT_EQ(modeOf(m), 0100755);
    // The new permissions replace the old ones instead of adding to them: after 0755, a mode of
    // 0400 leaves only the owner's read bit.
    EXPECT_EQ(ofaloc_call_FI(m, OfaChmod, 0400), 0);
    EXPECT_EQ(modeOf(m), 0100400);
    Rec missing(dir.file("none"));
    EXPECT_EQ(ofaloc_call_FI(missing, OfaChmod, 0600), 1);
}

TEST(OfaFsQueries, OwnersAgreeWithStat) {
    vbtest::TempDir dir;
    spit(dir.file("own"), "");
    fs::create_directory(dir.file("owned"));
    std::vector<std::string> paths = {dir.file("own"), dir.file("owned")};
    const bool root = ::geteuid() == 0;
    // Giving a file away needs root. With it, the loop below sees two different accounts; without
    // it, both paths keep the owner they were created with.
    if (root) ASSERT_EQ(::chown(dir.file("owned").c_str(), 65534, 65534), 0); // nobody, nogroup
    for (const std::string& p : paths) {
        Rec r(p);
        char owner[33] = "", group[33] = "", second[33] = "";
        // The third buffer receives the owner a second time. A caller without use for it may pass
        // null, as the later calls do.
        ASSERT_EQ(ofaloc_call_seq<PLM_FN_FPPP>(r.f, OfaGetOwners, PLM_CALL_FPPP, owner, group, second), 0)
            << p;
        // stat prints UNKNOWN for an id without an account, where the query gives the number, so
        // this comparison needs paths whose owner and group both have names.
        EXPECT_EQ(std::string(owner) + " " + group, firstLine({"/usr/bin/env", "stat", "-c", "%U %G", p}))
            << p;
        EXPECT_STREQ(second, owner);
    }
    // The skip comes after the loop, so an ordinary user still gets the comparison with stat and
    // misses only the changes of owner.
    if (!root) GTEST_SKIP() << "changing owners needs root";
    Rec r(dir.file("own"));
    std::string nobody = "nobody", nogroup = "nogroup", none = "no-such-account-here";
    ASSERT_EQ(ofaloc_call_seq<PLM_FN_FPP>(r.f, OfaChown, PLM_CALL_FPP, nobody.data(), nogroup.data()), 0);
    EXPECT_EQ(firstLine({"/usr/bin/env", "stat", "-c", "%U %G", dir.file("own")}), "nobody nogroup");
    // An unknown account name fails even for root, so the failure is not one of permission.
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(r.f, OfaChown, PLM_CALL_FPP, none.data(), nullptr), 1);
    // An id without an account: its number.
    ASSERT_EQ(::chown(dir.file("own").c_str(), 54321, 54321), 0);
    char owner[33] = "", group[33] = "";
    ASSERT_EQ(ofaloc_call_seq<PLM_FN_FPPP>(r.f, OfaGetOwners, PLM_CALL_FPPP, owner, group, nullptr), 0);
    EXPECT_STREQ(owner, "54321");
    EXPECT_STREQ(group, "54321");
    Rec missing(dir.file("none"));
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPPP>(missing.f, OfaGetOwners, PLM_CALL_FPPP, owner, group, nullptr), 1);
}

TEST(OfaFsQueries, FreeBlocksAgreeWithDf) {
    vbtest::TempDir dir;
    // No file of this name is created: the free space is that of the file system holding its
    // directory.
    Rec r(dir.file("any.prt"));
    int32_t blocks = 0, size = 0;
    ASSERT_EQ(ofaloc_call_seq<PLM_FN_FPP>(r.f, OfaGetAvailBlocks, PLM_CALL_FPP, &blocks, &size), 0);
    ASSERT_GT(size, 0);
    std::string df = vbtest::RunChild({"/usr/bin/env", "df", "--output=avail", "-B1", dir.path()}).out;
    std::istringstream in(df);
    std::string header;
    long long avail = -1;
    in >> header >> avail;
    ASSERT_GE(avail, 0) << df;
    // Widened before multiplying, because a 32-bit product would overflow: 1,000,000 blocks of
    // 4096 bytes are already 4,096,000,000 bytes.
    long long ours = (long long)blocks * size;
    // A count of INT32_MAX may stand for a larger one that does not fit, so it is not compared.
    // Otherwise the two figures may differ by 64 MiB (67,108,864 bytes) either way.
    if (blocks < INT32_MAX) {
        // Other programs write to the same file system meanwhile.
        EXPECT_LE(std::llabs(ours - avail), 64LL << 20) << ours << " " << avail;
    }
    ofatest::FakeOfaOs os; // no host name resolves: "far" is another machine
    // Installed only now, because the comparison with df needs the answers of the real machine.
    // The fake is declared before the guard and so outlives it.
    ofatest::SeamGuard seam{&os};
    Rec far("far:/tmp/x");
    EXPECT_EQ(ofaloc_call_seq<PLM_FN_FPP>(far.f, OfaGetAvailBlocks, PLM_CALL_FPP, &blocks, &size), 8);
}

TEST(OfaFsQueries, HiddenMeansADotName) {
    vbtest::TempDir dir;
    spit(dir.file(".hidden"), "");
    spit(dir.file("shown"), "");
    Rec hidden(dir.file(".hidden")), shown(dir.file("shown")), missing(dir.file("none"));
    // The name already starts with a dot, so there is nothing to change and the call succeeds. The
    // last check makes sure that the refused call did not rename "shown".
    EXPECT_EQ(ofaloc_call_F(hidden, OfaMakeHidden), 0);
    EXPECT_EQ(ofaloc_call_F(shown, OfaMakeHidden), 1); // cannot be made hidden
    EXPECT_EQ(ofaloc_call_F(missing, OfaMakeHidden), 1);
    EXPECT_TRUE(fs::exists(dir.file("shown")));
}
