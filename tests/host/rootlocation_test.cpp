// The location confined to a directory tree: a table of escape attempts, links that are never
// followed, entries that are neither files nor directories, and the 32-bit limits callers see.
#include "vbase/host/rootlocation.h"

#include "vbase/toolkit/btkTime.h"
#include "vbase/unifiles/unidir.h"
#include "vbase/unifiles/unifile.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Checks confinement first on plain strings and then on a real tree. The table test hands each
// path to vbRootLocation::Confine and joins the returned parts for comparison. The other tests
// share a fixture that builds a new root inside a temporary directory, with a file beside the root
// that an escape would reach. They prepare entries mostly with direct system calls, then ask the
// location to open, list, rename or delete them.
std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out;
}

// A ".." removes the part before it and is refused once no part is left. "/a/.." therefore ends at
// the root with no parts, while "/a/../../x" is refused at its second "..", even though a name
// follows. A drive such as "C:" counts as an ordinary part, so "C:/../../x" fails in the same way.
// Three dots are just a name.
TEST(RootLocation, RestsAreReadBelowTheRootOrRefused) {
    const struct {
        const char* rest;
        const char* below; // null: refused
    } cases[] = {
        {"/a/b", "/a/b"},
        {"a\\b", "/a/b"},
        {"//host/share", "/host/share"},
        {"C:\\dir", "/C:/dir"},
        {"/a/./b/../c", "/a/c"},
        {"/", ""},
        {"", ""},
        {"/a/..", ""},
        {"/..", nullptr},
        {"..", nullptr},
        {"\\..\\x", nullptr},
        {"/a/../../x", nullptr},
        {"C:/../../x", nullptr},
        {"//../x", nullptr},
        {"/a/b/../../../x", nullptr},
        {"/...", "/..."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> parts;
        const bool ok = vbRootLocation::Confine(c.rest, parts);
        EXPECT_EQ(ok, c.below != nullptr) << c.rest;
        // The parts are compared only for accepted paths; what a refused call leaves in them is
        // not checked.
        if (ok && c.below) EXPECT_EQ(Joined(parts), c.below) << c.rest;
    }
}

class RootTree : public ::testing::Test {
protected:
    // The root must exist before the location is built on it. A fatal failure here makes the test
    // framework skip the test body.
    void SetUp() override {
        root_ = dir_.file("root");
        ASSERT_EQ(::mkdir(root_.c_str(), 0755), 0);
        Write(dir_.file("outside"), "secret");
        location_ = std::make_unique<vbRootLocation>("tree", root_.c_str());
        ASSERT_TRUE(location_->IsValid());
    }
    // A failed ASSERT returns from this helper only, so the calling test runs on with the failure
    // recorded.
    static void Write(const std::string& path, const std::string& bytes) {
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }
    // The placeholder entry keeps a refused listing distinct from an empty one. Names stay in the
    // order read, unsorted, which is enough while callers expect a single entry.
    std::vector<std::string> Names(const char* rest) {
        std::vector<std::string> out;
        uniDirPtr d(location_->OpenDir(rest, nullptr, 0));
        if (!d) return {"(no listing)"};
        btkString name;
        bool isDir = false;
        // The listing ends either when ReadNext fails or when it delivers an empty name.
        while (d->ReadNext(name, isDir, false) && !name.IsEmpty())
            out.push_back(std::string(name.Text()) + (isDir ? "/" : ""));
        return out;
    }

    // Members are destroyed in reverse order, so the location goes before the temporary directory
    // it works in.
    vbtest::TempDir dir_;
    std::string root_;
    std::unique_ptr<vbRootLocation> location_;
};

TEST_F(RootTree, LinksAreNotFollowed) {
    ASSERT_EQ(::symlink(dir_.file("outside").c_str(), (root_ + "/file-link").c_str()), 0);
    // This link points at the parent of the root, so "/dir-link/outside" would name an existing
    // file if links were followed.
    ASSERT_EQ(::symlink(dir_.path().c_str(), (root_ + "/dir-link").c_str()), 0);
    ASSERT_EQ(::mkdir((root_ + "/d").c_str(), 0755), 0);
    Write(root_ + "/d/f", "inside");
    EXPECT_EQ(location_->OpenFile("/file-link", 1), nullptr);
    EXPECT_EQ(location_->OpenFile("/file-link", 2), nullptr); // nor written through
    // Opening with mode 2 empties an existing file, so the content would be gone had the link been
    // followed.
    EXPECT_EQ(vbtest::ReadFile(dir_.file("outside")), "secret");
    EXPECT_EQ(location_->OpenFile("/dir-link/outside", 1), nullptr);
    EXPECT_EQ(location_->OpenDir("/dir-link", nullptr, 0), nullptr);
    EXPECT_FALSE(location_->IsDir("/dir-link"));
    EXPECT_FALSE(location_->DirCreate("/dir-link/new", 0));
    EXPECT_FALSE(location_->DelFile("/dir-link/outside", 0));
    EXPECT_EQ(Names("/"), (std::vector<std::string>{"d/"})); // links are not listed
    // A regular file in a real directory still opens, so the refusals above come from the links.
    std::unique_ptr<unifile> f(location_->OpenFile("/d/f", 1));
    ASSERT_NE(f, nullptr);
    f->Close();
}

TEST_F(RootTree, OnlyFilesAndDirectoriesAreOffered) {
    ASSERT_EQ(::mkfifo((root_ + "/pipe").c_str(), 0644), 0);
    Write(root_ + "/a\\b", "x"); // cannot be named: "\" reads as "/"
    Write(root_ + "/plain", "x");
    EXPECT_EQ(location_->OpenFile("/pipe", 1), nullptr); // returns at once, no writer needed
    EXPECT_EQ(Names("/"), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(location_->OpenFile("/", 1), nullptr);
    EXPECT_FALSE(location_->DelFile("/", 0));
    EXPECT_FALSE(location_->DirRemove("/", 0));
}

TEST_F(RootTree, RenameStaysInItsDirectory) {
    // Neither x nor y exists yet, so one call has to create the whole chain.
    ASSERT_TRUE(location_->DirCreate("/x/y/z", 0));
    EXPECT_TRUE(location_->IsDir("/x/y/z"));
    // The new name has to be a single plain component; separators, dot names and the empty name
    // are refused.
    for (const char* bad : {"../w", "a/b", "a\\b", ".", "..", ""})
        EXPECT_FALSE(location_->DirRename("/x/y", bad, 0)) << bad;
    EXPECT_TRUE(location_->DirRename("/x/y", "w", 0));
    EXPECT_TRUE(location_->IsDir("/x/w/z"));
    ASSERT_TRUE(location_->DirCreate("/x/v", 0));
    // A plain POSIX rename may replace an empty directory, and v is empty, so the refusal has to
    // come from the location itself.
    EXPECT_FALSE(location_->DirRename("/x/w", "v", 0)); // an existing name is not replaced
    EXPECT_FALSE(location_->DelFile("/x/w", 0));        // directories are not files
    EXPECT_FALSE(location_->DirRemove("/x/w", 0));      // not empty
}

TEST_F(RootTree, SizesAndPositionsStayWithin31Bits) {
    Write(root_ + "/big", "");
    // The size becomes 2147483658, eleven more than the largest 32-bit int, so FileGetSize has to
    // fail instead of wrapping.
    ASSERT_EQ(::truncate((root_ + "/big").c_str(), (int64_t(1) << 31) + 10), 0); // sparse
    int size = 0;
    EXPECT_FALSE(location_->FileGetSize("/big", size));
    std::unique_ptr<unifile> f(location_->OpenFile("/big", 1));
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->SetPos(long(1) << 31));
    EXPECT_TRUE(f->SetPos(INT32_MAX - 1));
    EXPECT_FALSE(f->Write("ab", 2)); // would end beyond 2^31 - 1
    f->Close();
    EXPECT_TRUE(location_->Truncate("/big", 3));
    EXPECT_TRUE(location_->FileGetSize("/big", size));
    EXPECT_EQ(size, 3);
}

TEST_F(RootTree, OpenModes) {
    Write(root_ + "/f", "content");
    EXPECT_EQ(location_->OpenFile("/f", 8), nullptr); // neither read nor write
    EXPECT_EQ(location_->OpenFile("/missing", 1), nullptr);
    std::unique_ptr<unifile> r(location_->OpenFile("/f", 1 | 32));
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->Write("x", 1)); // opened for reading
    char buf[16];
    unsigned n = 0;
    EXPECT_TRUE(r->Read(buf, sizeof buf, n));
    // The buffer is larger than the file and is not terminated, so the string is built from the
    // count n, here 7.
    EXPECT_EQ(std::string(buf, n), "content");
    r->Close();
    std::unique_ptr<unifile> w(location_->OpenFile("/f", 2));
    ASSERT_NE(w, nullptr); // creates anew
    long end = -1;
    // Position -1 means the end of the file. An end at 0 shows that opening with mode 2 discarded
    // the seven bytes.
    EXPECT_TRUE(w->SetPos(-1) && w->GetPos(end));
    EXPECT_EQ(end, 0);
    w->Close();
    EXPECT_TRUE(location_->Access("/f", 0));
    EXPECT_FALSE(location_->Access("/missing", 0));
}

} // namespace
