// The virtual file system over memory files: mounts, translation, confinement and the virtual tree.
#include "testlocation.h"
#include "vbase/unifiles/unimem.h"
#include "vbase/unifiles/univfs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using unitest::List;

namespace {

using File = std::unique_ptr<unifile>;

File Open(const std::string& path, int mode) {
    return File(unifile::OpenNew(path.c_str(), mode));
}

// A target that finds every library in its /store/lib directory.
class LibLocation : public unimemlocation {
public:
    LibLocation() : unimemlocation(nullptr, "tlib") {}
    // Records the directory it was asked for and returns the stored answer whatever the library's
    // name, so a test can make it reply with a path outside the mount.
    bool LibSearch(const char* rest, const char*, const char*, btkString& found) override {
        seen = rest;
        found = answer.c_str();
        return true;
    }
    std::string seen, answer = "tlib:/store/lib/part.prt";
};

// The same memory directory is mounted twice, read-only at /data and writable at /rw, so a
// difference between the two comes from the mount's flag alone.
class Vfs : public ::testing::Test {
protected:
    void SetUp() override {
        memId_ = uni_register_memory_location();
        vfsId_ = unilocation::Register(&vfs_);
        ASSERT_NE(Open("mem:/vfstest/store/x", 2), nullptr);
        File f = Open("mem:/vfstest/store/x", 1);
        f->Write("data", 4);
        ASSERT_TRUE(vfs_.Mount("/data", unimemlocation::GetRegistered(), true, "/vfstest/store"));
        ASSERT_TRUE(vfs_.Mount("/rw", unimemlocation::GetRegistered(), false, "/vfstest/store"));
    }
    void TearDown() override {
        // Teardown runs in reverse: the virtual location goes first, then the directory its mounts
        // point to, and the memory location last.
        unilocation::Unregister(vfsId_);
        unimemlocation::GetRegistered()->DirRemove("/vfstest", 0);
        unilocation::Unregister(memId_);
    }
    univfslocation vfs_{"tvfs", nullptr};
    int memId_ = 0, vfsId_ = 0;
};

} // namespace

TEST_F(Vfs, ReadOnlyMountForwardsReadsAndRefusesWrites) {
    unilocation* target = nullptr;
    bool readOnly = false;
    btkString mapped;
    // The mount point is replaced by the target path and the rest is kept: "/data/x" loses
    // "/data", and "/x" is appended to "/vfstest/store".
    ASSERT_TRUE(vfs_.MapPath("/data/x", target, readOnly, mapped));
    EXPECT_STREQ(mapped.Text(), "/vfstest/store/x");
    EXPECT_TRUE(readOnly);
    File f = Open("tvfs:/data/x", 1);
    ASSERT_NE(f, nullptr);
    // The open file reports its virtual path, not the path in the target.
    EXPECT_STREQ(f->GetFileName(), "/data/x");
    char buf[8] = {};
    unsigned n = 0;
    EXPECT_TRUE(f->Read(buf, 8, n));
    EXPECT_STREQ(buf, "data");
    EXPECT_FALSE(f->Write("x", 1)); // read-only holds through an open file too
    EXPECT_EQ(Open("tvfs:/data/x", 2), nullptr);
    EXPECT_EQ(List("tvfs:/data"), (std::vector<std::string>{"x"}));
    struct Row {
        const char* rest;
        bool expected;
    } writes[] = {{"/data/y", false}, {"/rw/y", true}};
    // The three calls build on each other: under /rw the directory is created, found writable and
    // removed again, so nothing is left behind. Under /data each one is refused.
    for (const Row& r : writes) {
        EXPECT_EQ(vfs_.DirCreate(r.rest, 0), r.expected) << r.rest;
        EXPECT_EQ(vfs_.Access(r.rest, 2), r.expected) << r.rest;
        EXPECT_EQ(vfs_.DirRemove(r.rest, 0), r.expected) << r.rest;
    }
    // Mode 1 again, yet this write succeeds: the refusal above came from the read-only mount, not
    // from the open mode.
    File w = Open("tvfs:/rw/x", 1);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Write("D", 1));
}

TEST_F(Vfs, MountRules) {
    univfslocation other("tvfs2", nullptr);
    unilocation* mem = unimemlocation::GetRegistered();
    // Refused are a place already taken, a place below an existing mount, an empty or relative
    // path, and the location itself. The rows run in order: "/a" is accepted above the existing
    // "/a/b", while the reverse order would meet the rule that refuses "/data/sub".
    struct Row {
        const char* where;
        unilocation* target;
        bool expected;
    } rows[] = {
        {"/data", mem, false},   {"/data/sub", mem, false}, {"", mem, false},  {"rel", mem, false},
        {"/self", &vfs_, false}, {"/a/b", mem, true},       {"/a", mem, true}, {"/other", &other, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vfs_.Mount(r.where, r.target, false, "/"), r.expected) << r.where;
    univfslocation rooted("tvfs3", nullptr);
    // A mount at the root covers every path, so "/x" is already below it. With an empty target
    // path the mapped path equals the virtual one.
    EXPECT_TRUE(rooted.Mount("/", mem, false, ""));
    EXPECT_FALSE(rooted.Mount("/x", mem, false, ""));
    unilocation* target = nullptr;
    bool readOnly = true;
    btkString mapped;
    EXPECT_TRUE(rooted.MapPath("/vfstest/store/x", target, readOnly, mapped));
    EXPECT_STREQ(mapped.Text(), "/vfstest/store/x");
}

TEST_F(Vfs, VirtualTree) {
    univfslocation v("tvfs4", nullptr);
    int id = unilocation::Register(&v);
    // Nothing is mounted at "/a" itself. It exists only as the parent of this mount, and the
    // location has to answer for it without a target.
    ASSERT_TRUE(v.Mount("/a/b", unimemlocation::GetRegistered(), false, "/vfstest/store"));
    EXPECT_EQ(List("tvfs4:/"), (std::vector<std::string>{"a/"}));
    EXPECT_EQ(List("tvfs4:/a"), (std::vector<std::string>{"b/"}));
    EXPECT_EQ(List("tvfs4:/a/b"), (std::vector<std::string>{"x"}));
    // A virtual directory can be seen and read but not written, which fits the refused DirCreate
    // below.
    struct Row {
        const char* rest;
        int mode;
        bool expected;
    } access[] = {{"/a", 0, true}, {"/a", 4, true}, {"/a", 2, false}, {"/a", 1, false}, {"/none", 0, false}};
    for (const Row& r : access)
        EXPECT_EQ(v.Access(r.rest, r.mode), r.expected) << r.rest << " " << r.mode;
    int size = 0, version = 0;
    btkString name;
    EXPECT_TRUE(v.FileGetSize("/a", size));
    EXPECT_EQ(size, 512);
    EXPECT_TRUE(v.GetFileVersion("/a", 0, version, name));
    EXPECT_EQ(version, 1);
    EXPECT_TRUE(v.IsDir("/a"));
    EXPECT_FALSE(v.DirCreate("/a/c", 0));
    EXPECT_EQ(Open("tvfs4:/a", 1), nullptr);
    btkString url;
    // The URL is the location's name, a colon and the path, so a path without a leading slash is
    // refused.
    EXPECT_TRUE(v.MakeURL("/a", url));
    EXPECT_STREQ(url.Text(), "tvfs4:/a");
    EXPECT_FALSE(v.MakeURL("a", url));
    unilocation::Unregister(id);
}

TEST_F(Vfs, PathsStayInsideTheirMount) {
    // Each ".." cancels one part below the mount point. In "/rw/a/../x" it cancels "a" and leaves
    // "/x"; in "/rw/a/../../x" the second one would climb above /rw, so the path is refused.
    // Backslashes count as separators here too.
    struct Row {
        const char* rest;
        const char* mapped; // null: refused
    } rows[] = {
        {"/rw/../x", nullptr},
        {"/rw\\..\\..\\etc", nullptr},
        {"/rw/a/../../x", nullptr},
        {"/rw/a/../x", "/vfstest/store/x"},
        {"/rw/./x", "/vfstest/store/x"},
        {"\\rw\\x", "/vfstest/store/x"},
        {"rw/x", nullptr},
    };
    for (const Row& r : rows) {
        unilocation* target = nullptr;
        bool readOnly = false;
        btkString mapped;
        bool ok = vfs_.MapPath(r.rest, target, readOnly, mapped);
        EXPECT_EQ(ok, r.mapped != nullptr) << r.rest;
        if (ok && r.mapped) {
            EXPECT_STREQ(mapped.Text(), r.mapped) << r.rest;
        }
    }
    // Read as plain text this path names the existing "/data/x", but it leaves /rw on the way and
    // is refused rather than passed to the other mount.
    EXPECT_EQ(Open("tvfs:/rw/../data/x", 1), nullptr);
}

TEST_F(Vfs, LibSearchAnswersInTheVirtualLocation) {
    LibLocation lib;
    int id = unilocation::Register(&lib);
    univfslocation v("tvfs5", nullptr);
    ASSERT_TRUE(v.Mount("/libs", &lib, true, "/store"));
    btkString found;
    // The path is translated both ways. "/libs/lib" is searched as "/store/lib"; in the answer
    // "tlib:/store" is replaced by "tvfs5:/libs", and "/lib/part.prt" is kept.
    EXPECT_TRUE(v.LibSearch("/libs/lib", "part", "", found));
    EXPECT_EQ(lib.seen, "/store/lib");
    EXPECT_STREQ(found.Text(), "tvfs5:/libs/lib/part.prt");
    // "/storefront" begins with the text "/store" but is a different directory, so a plain prefix
    // comparison would wrongly accept it.
    lib.answer = "tlib:/storefront/part.prt"; // not below the mount's target path
    EXPECT_FALSE(v.LibSearch("/libs/lib", "part", "", found));
    unilocation::Unregister(id);
}

TEST_F(Vfs, MountCyclesAnswerFalse) {
    // Each location forwards every path to the other, so a request for "/x" would go round without
    // end. The calls must come back with false or null instead.
    univfslocation a("tcycA", nullptr), b("tcycB", nullptr);
    ASSERT_TRUE(a.Mount("/", &b, false, ""));
    ASSERT_TRUE(b.Mount("/", &a, false, ""));
    EXPECT_FALSE(a.Access("/x", 0));
    EXPECT_EQ(a.OpenFile("/x", 1), nullptr);
    EXPECT_EQ(a.OpenDir("/x", nullptr, 0), nullptr);
}
