// In-memory listings, the listing and file wrappers, and opening files and listings by path.
#include "testlocation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace unitest;

namespace {

// Reads from the listing's current position until ReadNext fails or gives an empty name, which
// marks the end. Directories get a trailing "/", so an added "sub" comes back as "sub/". A second
// call on the same listing needs Rewind first.
std::vector<std::string> ReadAll(unidir& d) {
    std::vector<std::string> names;
    btkString name;
    bool isDir = false;
    while (d.ReadNext(name, isDir, false) && !name.IsEmpty())
        names.push_back(std::string(name.Text()) + (isDir ? "/" : ""));
    return names;
}

} // namespace

// A null or empty pattern lets every entry through, just as "*" does. "[a-b]*" keeps a.txt and
// b.prt but drops sub, so directories are filtered by the same pattern as files.
TEST(UniListDir, PatternFiltersAdds) {
    struct Row {
        const char* pattern;
        std::vector<std::string> expected;
    } rows[] = {
        {nullptr, {"a.txt", "b.prt", "sub/"}}, {"", {"a.txt", "b.prt", "sub/"}},
        {"*", {"a.txt", "b.prt", "sub/"}},     {"*.prt", {"b.prt"}},
        {"[a-b]*", {"a.txt", "b.prt"}},
    };
    for (const Row& r : rows) {
        uniListDir l;
        l.SetOpened("tst:/d", r.pattern, 4);
        EXPECT_STREQ(l.GetPattern().Text(), r.pattern ? r.pattern : "");
        l.AddFile("a.txt");
        l.AddFile("b.prt");
        l.AddDir("sub");
        EXPECT_EQ(ReadAll(l), r.expected) << (r.pattern ? r.pattern : "(null)");
    }
}

TEST(UniListDir, ReadPastEndRewindAndClose) {
    uniListDir l;
    l.SetOpened("p", "", 0);
    l.AddDir("x");
    btkString name;
    bool isDir = false;
    EXPECT_TRUE(l.ReadNext(name, isDir, false));
    EXPECT_TRUE(isDir);
    for (int i = 0; i < 2; ++i) { // past the end: an empty name, isDir untouched, still true
        EXPECT_TRUE(l.ReadNext(name, isDir, false));
        EXPECT_TRUE(name.IsEmpty());
        EXPECT_TRUE(isDir);
    }
    // Rewind works after the end was reached, and the one entry can be read again.
    EXPECT_TRUE(l.Rewind());
    EXPECT_EQ(ReadAll(l), std::vector<std::string>{"x/"});
    btkWString value;
    // A plain listing has no details to give, even for an entry it holds.
    EXPECT_FALSE(l.GetEntryDetail("x", nullptr, 0, value));
    l.Close();
    EXPECT_FALSE(l.IsOpened());
    EXPECT_EQ(l.EntryCount(), 0);
}

namespace {

// Shared by DyingFile and DyingDir. The test zeroes it just before the first Close, so the file
// brings it to 1 and the listing to 2.
int g_fileDeaths = 0;

class DyingFile : public TestFile {
public:
    using TestFile::TestFile;
    ~DyingFile() override { ++g_fileDeaths; }
};

class DyingDir : public uniListDir {
public:
    ~DyingDir() override { ++g_fileDeaths; }
};

} // namespace

TEST(UniWrappers, ForwardAndOwn) {
    Store s;
    s.files["/f"] = "hello";
    // Must come from new and is never deleted here, because closing the wrapper deletes it.
    auto* inner = new DyingFile(s, "/f");
    inner->SetOpened("/f", 1);
    uniFileWrapper w;
    w.SetOpened(inner, "wrap:/f", 1);
    EXPECT_STREQ(w.GetFileName(), "wrap:/f");
    char buf[8] = {};
    unsigned n = 0;
    // Whence 0 counts from the start, so offset 1 of "hello" makes Peek see "ell". Peek leaves the
    // position at 1, and the write then replaces the "e", giving "hJllo".
    EXPECT_TRUE(w.SetOff(0, 1));
    EXPECT_TRUE(w.Peek(buf, 3, n));
    EXPECT_EQ(std::string(buf, n), "ell");
    long pos = -5;
    EXPECT_TRUE(w.GetPos(pos));
    EXPECT_EQ(pos, 1);
    EXPECT_TRUE(w.Write("J", 1));
    EXPECT_EQ(s.files["/f"], "hJllo");
    g_fileDeaths = 0;
    w.Close();
    EXPECT_EQ(g_fileDeaths, 1);
    EXPECT_EQ(w.GetWrapped(), nullptr);
    EXPECT_FALSE(w.Read(buf, 1, n)); // nothing left to forward to

    auto* list = new DyingDir;
    list->SetOpened("in", "", 0);
    list->AddFile("a");
    {
        uniDirWrapper d;
        d.SetOpened(list, "wrap:/", nullptr, 2);
        EXPECT_EQ(ReadAll(d), std::vector<std::string>{"a"});
        EXPECT_TRUE(d.Rewind());
        EXPECT_EQ(ReadAll(d), std::vector<std::string>{"a"});
    } // deleting an open wrapper closes it, which deletes the wrapped listing
    EXPECT_EQ(g_fileDeaths, 2);
}

TEST(UniOpenNew, ThroughTheRegistry) {
    Store s;
    s.files["/a"] = "x";
    s.dirs = {"/"};
    TestLocation tst("tst", s);
    Registered reg(&tst);
    unifile* f = unifile::OpenNew("tst:/a", 1);
    ASSERT_NE(f, nullptr);
    // The file carries the rest of the path, without the "tst:" that chose the location.
    EXPECT_STREQ(f->GetFileName(), "/a");
    f->Close();
    // OpenNew hands ownership to the caller; Close alone does not free the object.
    delete f;
    // Null covers both failures: a location that lacks the file, and a prefix that no location
    // answers to.
    EXPECT_EQ(unifile::OpenNew("tst:/missing", 1), nullptr);
    EXPECT_EQ(unifile::OpenNew("nowhere:/a", 1), nullptr);
    unidir* d = unidir::OpenNew("tst:/", "*", 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ReadAll(*d), std::vector<std::string>{"a"});
    delete d;
    // With nothing after the colon the location does not take the path, so no listing is opened.
    EXPECT_EQ(unidir::OpenNew("tst:", nullptr, 0), nullptr);
    EXPECT_TRUE(tst.IsDir("/"));
    EXPECT_FALSE(tst.IsDir("/a"));
}
