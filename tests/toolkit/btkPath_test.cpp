// Paths: the text rules on tables of cases, and the operations that reach the file system.
#include "vbase/toolkit/btkPath.h"

#include "support/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The constructor brings text to one form: '/' becomes a backslash, runs shrink to one and a
// trailing separator goes. Three places are exempt: two leading separators stay two, so four
// before "host" become two; the separator in "C:\" stays, though "C:/dir/" loses its last one; and
// a lone separator stays.
TEST(PathText, Normalize) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"/", "\\"},
        {"\\", "\\"},
        {"\\\\\\\\host\\share", "\\\\host\\share"},
        {"\\\\host\\\\share\\\\dir\\", "\\\\host\\share\\dir"},
        {"a/b//c/", "a\\b\\c"},
        {"C:\\", "C:\\"},
        {"C:/dir/", "C:\\dir"},
        {"C:", "C:"},
        {"\\dir\\", "\\dir"},
        {"a\\\\\\b", "a\\b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(btkPath(c.in).Text(), c.out) << c.in;
}

// The two operators differ only where the left side is a bare drive or empty. There += joins the
// texts directly ("C:dir", "name"), while + puts a separator between them ("C:\dir", "\name"). An
// empty right side adds nothing with either, and "x/y" is normalized on the way in.
TEST(PathText, AppendAndChild) {
    const struct {
        const char* path;
        const char* name;
        const char* appended; // operator+=
        const char* child;    // operator+
    } cases[] = {
        {"C:", "dir", "C:dir", "C:\\dir"},  {"C:\\dir", "file", "C:\\dir\\file", "C:\\dir\\file"},
        {"", "name", "name", "\\name"},     {"a\\b", "", "a\\b", "a\\b"},
        {"a", "x/y", "a\\x\\y", "a\\x\\y"},
    };
    for (const auto& c : cases) {
        // += changes its left side, so each row works on its own path, and + starts from a new
        // one.
        btkPath p(c.path);
        p += btkString(c.name);
        EXPECT_EQ(p.Text(), c.appended) << c.path << " += " << c.name;
        EXPECT_EQ((btkPath(c.path) + c.name).Text(), c.child) << c.path << " + " << c.name;
        EXPECT_EQ((btkPath(c.path) + btkString(c.name)).Text(), c.child);
    }
}

// The extension is what follows the last dot of the whole text, not of the last component. So
// "dir.d\file" has the extension "d\file" and strips to "dir". GetParent keeps the separator of a
// root ("C:\", "\") and drops it elsewhere; a bare drive has neither name nor parent.
TEST(PathText, Components) {
    const struct {
        const char* path;
        const char* name;
        const char* extension;
        const char* stripped;
        const char* parent;
    } cases[] = {
        {"C:\\file.txt", "file.txt", "txt", "C:\\file", "C:\\"},
        {"\\name", "name", "", "\\name", "\\"},
        {"name", "name", "", "name", ""},
        {"C:", "", "", "C:", ""},
        {"", "", "", "", ""},
        {"dir.d\\file", "file", "d\\file", "dir", "dir.d"},
        {"\\\\host\\share\\a.b.c", "a.b.c", "c", "\\\\host\\share\\a.b", "\\\\host\\share"},
    };
    for (const auto& c : cases) {
        btkPath p(c.path);
        EXPECT_EQ(p.GetName(), c.name) << c.path;
        EXPECT_EQ(p.GetExtension(), c.extension) << c.path;
        EXPECT_EQ(p.StripExtension(), c.stripped) << c.path;
        EXPECT_EQ(p.GetParent().Text(), c.parent) << c.path;
    }
}

TEST(PathText, CopyKeepsTextAndStartsWithoutError) {
    // The failed IsDirectory must come before the copy, so that there is an error code the copy
    // could have taken over.
    btkPath p("\\nonexistent-dir-of-the-test\\x");
    EXPECT_FALSE(p.IsDirectory());
    EXPECT_EQ(p.GetErrorCode(), 0x40005);
    btkPath copy(p);
    EXPECT_EQ(copy.Text(), p.Text());
    EXPECT_EQ(copy.GetErrorCode(), 0);
    // A plain path answers null here, while a btkFileInfo answers itself, as the stat test checks.
    EXPECT_EQ(p.AsFileInfo(), nullptr);
}

// A temporary directory as a path text.
std::string AsPathText(const std::string& posix) {
    std::string t = posix;
    for (char& c : t)
        if (c == '/') c = '\\';
    return t;
}

TEST(PathFiles, DirectoriesFilesAndStat) {
    vbtest::TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. Stat can therefore count on seeing all five bytes.
    std::ofstream(dir.file("f.txt")) << "12345";
    btkPath d(AsPathText(dir.path()).c_str());
    EXPECT_TRUE(d.IsDirectory());
    EXPECT_TRUE(d.Exists());
    btkFileInfo f((d + "f.txt").Text());
    ASSERT_TRUE(f.Stat());
    EXPECT_TRUE(f.valid);
    EXPECT_TRUE(f.isFile);
    EXPECT_FALSE(f.isLink);
    EXPECT_EQ(f.size, 5);
    EXPECT_EQ(f.AsFileInfo(), &f);
    EXPECT_FALSE(btkPath((d + "f.txt").Text()).IsDirectory());
    EXPECT_FALSE((d + "missing").Exists());
    // Drives and shares cannot be reached here.
    btkPath drive("C:\\windows");
    // A path on a drive fails with the same code as a directory that does not exist.
    EXPECT_FALSE(drive.IsDirectory());
    EXPECT_EQ(drive.GetErrorCode(), 0x40005);
    EXPECT_FALSE(btkPath("C:").IsDirectory());
}

// Mode 0 asks for existence, mode 2 for write access, and mode 1 goes by the name: .exe in either
// case and .bat pass, "noext" and .txt do not. The files are created without execute bits, so
// those play no part in the true results.
TEST(PathFiles, CheckAccess) {
    vbtest::TempDir dir;
    btkPath d(AsPathText(dir.path()).c_str());
    const char* files[] = {"tool.exe", "TOOL2.Exe", "script.bat", "noext", "data.txt", "ro.txt"};
    // The files are written before ro.txt loses its write bits, as an ordinary user could not open
    // it for writing afterwards.
    for (const char* f : files)
        std::ofstream(dir.file(f)) << "x";
    ::chmod(dir.file("ro.txt").c_str(), 0444);
    const struct {
        const char* name;
        int mode;
        bool expected;
    } cases[] = {
        {"tool.exe", 1, true}, {"TOOL2.Exe", 1, true}, {"script.bat", 1, true},
        {"noext", 1, false},   {"data.txt", 1, false}, {"data.txt", 0, true},
        {"data.txt", 2, true}, {"ro.txt", 2, false},   {"missing.exe", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ((d + c.name).CheckAccess(c.mode), c.expected) << c.name << " mode " << c.mode;
    EXPECT_TRUE(d.CheckAccess(2));
    // The create test leaves nothing behind.
    auto entries =
        std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator());
    // Six is the number of names in the files table; the iterator skips "." and "..", so a
    // leftover from the directory check would make it seven.
    EXPECT_EQ(entries, 6);
}

TEST(PathFiles, TempNames) {
    vbtest::TempDir dir;
    vbtest::EnvGuard temp("TEMP", dir.path().c_str()), tmp("TMP", nullptr);
    btkPath p;
    ASSERT_TRUE(p.MakeTempName("abcdef"));
    std::string name = p.GetName().Text();
    // Only the first three characters of the prefix go into the name.
    EXPECT_EQ(name.substr(0, 3), "abc");
    EXPECT_EQ(p.GetExtension(), "TMP");
    EXPECT_EQ(p.GetParent().Text(), btkPath(AsPathText(dir.path()).c_str()).Text());
    EXPECT_FALSE(p.Exists()); // the name is fresh; the file is not kept

    btkPath q;
    ASSERT_TRUE(q.MakeTempNameIn(btkPath(AsPathText(dir.path()).c_str()), "x"));
    EXPECT_NE(q.Text(), p.Text());
    btkPath r;
    // Both calls fail on a missing directory, but only MakeTempName records it: MakeTempNameIn
    // leaves the code at 0. Since r still holds 0 here, the 0x40005 below must come from the later
    // call.
    EXPECT_FALSE(r.MakeTempNameIn(btkPath("\\nonexistent-dir-of-the-test"), "x"));
    EXPECT_EQ(r.GetErrorCode(), 0);
    vbtest::EnvGuard bad("TEMP", "/nonexistent-dir-of-the-test");
    EXPECT_FALSE(r.MakeTempName("x"));
    EXPECT_EQ(r.GetErrorCode(), 0x40005);
}

TEST(PathList, OwnsDeepCopies) {
    btkPathList list(2);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.At(1).IsEmpty());
    list.Clear();
    list.Append(btkPath("C:"));
    list.Append(btkPath(""));
    // Append ignores paths without a name, such as a bare drive and the empty path, so the list is
    // still empty.
    EXPECT_EQ(list.Count(), 0u);
    list.Append(btkPath("a\\b"));
    list.Append(btkPath("c"));
    btkPathList copy(list);
    // At gives access to the stored path itself, so this changes the list; the copy taken just
    // before must not follow.
    list.At(0) += btkString("more");
    EXPECT_EQ(copy.At(0).Text(), "a\\b");
    // Starting with three entries shows that assignment replaces the old contents and does not add
    // to them.
    btkPathList assigned(3);
    assigned = list;
    ASSERT_EQ(assigned.Count(), 2u);
    EXPECT_EQ(assigned.At(0).Text(), "a\\b\\more");
}

TEST(PathList, OutOfRangeIsTheObjectsFatalStop) {
    // In this style the child process runs the test again from its start, so the guard and the
    // empty list are set up there too. The matcher requires that nothing is written to standard
    // error.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vbtest::EnvGuard env("NOINTERACT", nullptr);
    btkPathList list;
    EXPECT_EXIT(list.At(0), ::testing::ExitedWithCode(1), ::testing::StrEq(""));
}

// The split is at the first colon, so later ones stay in the rest ("a:b"). It fails when there is
// no colon or nothing follows it, yet the first part is still delivered.
TEST(SplitAtColon, Cases) {
    const struct {
        const char* text;
        bool ok;
        const char* first;
        const char* rest;
    } cases[] = {
        {"mem:file", true, "mem", "file"},
        {"vfs:a:b", true, "vfs", "a:b"},
        {"kernel:", false, "kernel", ""},
        {"plain", false, "plain", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        // The "?" marks show that both outputs are written even when the result is false.
        btkString first("?"), rest("?");
        EXPECT_EQ(btkSplitAtColon(c.text, first, rest), c.ok) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

TEST(StringByValue, SubUpperFromInt) {
    btkString s("hello");
    EXPECT_EQ(s.GetSub(1, 3), "ell");
    // A length of -1 takes everything from the start index, counted from 0.
    EXPECT_EQ(s.GetSub(2, -1), "llo");
    EXPECT_EQ(s.GetUpper(), "HELLO");
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(btkString::FromInt(-42), "-42");
}

} // namespace
