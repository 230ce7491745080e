// The in-memory tree and the block stream buffer.
#include "vbase/unifiles/btkMemStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the hooks, as an owner that hangs content on nodes would see them.
class CountingStore : public btkMemStore {
public:
    // DeleteTree has to run here, while the object is still a CountingStore. Once the base
    // destructor has begun, virtual calls no longer reach these overrides, so destroyed would miss
    // the nodes freed there.
    ~CountingStore() override { DeleteTree(); }
    void OnCreateNode(btkMemNode*) override { ++created; }
    void OnDestroyNode(btkMemNode*) override { ++destroyed; }
    int created = 0, destroyed = 0;
};

// Names the direct children in stored order, directories with a "/" after them. The node must be a
// directory, since the result of AsDir is used without a test.
std::vector<std::string> Children(btkMemNode* n) {
    std::vector<std::string> names;
    for (btkMemNode* c : n->AsDir()->children)
        names.push_back(std::string(c->name.Text()) + (c->isDir ? "/" : ""));
    return names;
}

} // namespace

TEST(MemStore, PathsFindTheSameNodes) {
    btkMemStore s;
    btkMemFileNode* c = s.CreateFile("/a/b/c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Children(s.Root()), (std::vector<std::string>{"a/"}));
    EXPECT_STREQ(c->GetPath().Text(), "/a/b/c");
    struct Row {
        const char* path;
        const char* node; // path of the deepest node, null when none
        const char* rest;
    } rows[] = {
        {"/", "/", ""},           {"//a//b", "/a/b", ""},       {"/a/b/c", "/a/b/c", ""},
        {"/a/x/y", "/a", "/x/y"}, {"/a/b/c/d", "/a/b/c", "/d"}, {"a/b", nullptr, ""},
        {nullptr, nullptr, ""},
    };
    // The rest keeps its leading slash: "/a/x/y" stops at "/a" and leaves "/x/y". Doubled slashes
    // count as one, and a relative or null path finds no node, in which case the rest is not
    // compared.
    for (const Row& r : rows) {
        btkString rest;
        btkMemNode* n = s.FindDeepest(r.path, rest);
        if (!r.node) {
            EXPECT_EQ(n, nullptr);
            continue;
        }
        ASSERT_NE(n, nullptr) << r.path;
        EXPECT_STREQ(n->GetPath().Text(), r.node) << r.path;
        EXPECT_STREQ(rest.Text(), r.rest) << r.path;
    }
    EXPECT_EQ(s.Find("/a/x"), nullptr);
    EXPECT_EQ(s.Find("/"), s.Root());
}

TEST(MemStore, CreateMakeAndRemove) {
    CountingStore s;
    btkMemFileNode* c = s.CreateFile("/a/b/c");
    ASSERT_NE(c, nullptr);
    // Creating a file that exists succeeds without adding a second "c", so "/a/b" still has one
    // child.
    btkMemFileNode* again = s.CreateFile("/a/b/c");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(s.Find("/a/b")->AsDir()->children.size(), 1u);
    EXPECT_EQ(s.CreateFile("/a/b"), nullptr);   // a directory
    EXPECT_EQ(s.MakeDirs("/a/b/c"), nullptr);   // a file
    EXPECT_EQ(s.MakeDirs("/a/b/c/d"), nullptr); // below a file
    EXPECT_EQ(s.CreateFile("/a/"), nullptr);    // empty name
    // MakeDirs accepts the trailing slash that CreateFile has just refused.
    btkMemDirNode* d = s.MakeDirs("/a/d/");
    EXPECT_EQ(d, s.Find("/a/d"));
    EXPECT_EQ(Children(s.Find("/a")), (std::vector<std::string>{"b/", "d/"}));
    btkMemDirNode* a = s.Find("/a")->AsDir();
    // A recognisable old time, so that the last check can tell that removing a child changed the
    // parent's time. The pointer stays usable because "/a" itself is not removed.
    a->modified = btkTime(5);
    EXPECT_FALSE(s.Remove("/"));
    EXPECT_FALSE(s.Remove("/nothing"));
    int before = s.destroyed;
    EXPECT_TRUE(s.Remove("/a/b"));
    EXPECT_EQ(s.destroyed - before, 2); // b and its file
    EXPECT_EQ(s.Find("/a/b/c"), nullptr);
    EXPECT_NE(a->modified.GetTime(), 5);
}

TEST(MemStore, DeepTreesAreMadeAndFreedWithoutRecursion) {
    CountingStore s;
    std::string path;
    for (int i = 0; i < 20000; ++i)
        path += "/d";
    ASSERT_NE(s.MakeDirs(path.c_str()), nullptr);
    // One node per "/d" plus the root. The tree is freed when s leaves scope, where a walk
    // recursing 20000 levels could exhaust the stack.
    EXPECT_EQ(s.created, 20001);
}

TEST(MemStreamBuf, SparseWritesReadBackAsZeros) {
    btkMemStreamBuf b;
    char c;
    EXPECT_EQ(b.sgetn(&c, 1), 0);
    // Seeking past the end is allowed, and the write then puts the end at 2000 + 10.
    EXPECT_EQ(b.pubseekpos(2000), 2000);
    EXPECT_EQ(b.sputn("0123456789", 10), 10);
    EXPECT_EQ(b.GetEnd(), 2010);
    b.pubseekpos(0);
    // Filled with '?' so that the zeros compared below must have been delivered by the read.
    std::string all(2010, '?');
    EXPECT_EQ(b.sgetn(&all[0], 2010), 2010);
    EXPECT_EQ(all, std::string(2000, '\0') + "0123456789");
    EXPECT_EQ(b.sgetc(), std::char_traits<char>::eof());
}

TEST(MemStreamBuf, CharacterOperationsShareOnePosition) {
    btkMemStreamBuf b;
    for (char c : std::string(3000, 'a'))
        b.sputc(c);
    EXPECT_EQ(b.pubseekoff(0, std::ios_base::cur), 3000);
    EXPECT_EQ(b.GetEnd(), 3000);
    b.pubseekpos(1023);
    // Reading at 1023 moves the shared position to 1024, where the next sputc writes; sungetc then
    // steps back from 1025 onto that 'b'.
    EXPECT_EQ(b.sbumpc(), 'a');
    b.sputc('b'); // at 1024, the next block
    EXPECT_EQ(b.sungetc(), 'b');
    EXPECT_EQ(b.sbumpc(), 'b');
    // The write at 1024 replaced a character, so the end is still 3000 and one before it is 2999.
    // A target before the start gives -1.
    EXPECT_EQ(b.pubseekoff(-1, std::ios_base::end), 2999);
    EXPECT_EQ(b.pubseekoff(-1, std::ios_base::beg), -1);
}

TEST(MemStreamBuf, WritesStopAtTheSizeLimit) {
    btkMemStreamBuf b;
    // Four bytes of room are left, so a write of ten is cut to four and reports that count; the
    // next character gets eof.
    b.pubseekpos(btkMemStreamBuf::kMaxSize - 4);
    EXPECT_EQ(b.sputn("0123456789", 10), 4);
    EXPECT_EQ(b.GetEnd(), btkMemStreamBuf::kMaxSize);
    EXPECT_EQ(b.sputc('x'), std::char_traits<char>::eof());
}
