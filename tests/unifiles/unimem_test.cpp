// Memory files through the registry, as callers of the layer reach them.
#include "testlocation.h"
#include "vbase/unifiles/unimem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using unitest::List;

namespace {

using File = std::unique_ptr<unifile>;

// A refused open gives an empty pointer, so tests compare the result with nullptr. The pointer
// owns the file and deletes it.
File Open(const std::string& path, int mode) {
    return File(unifile::OpenNew(path.c_str(), mode));
}

// Reads from the current position, not from the start. A failed Read and a Read of zero bytes both
// end the loop, so the result alone does not tell an error from the end of the data.
std::string ReadAll(unifile& f) {
    std::string out;
    char buf[700];
    unsigned n = 0;
    while (f.Read(buf, sizeof buf, n) && n)
        out.append(buf, n);
    return out;
}

class MemFiles : public ::testing::Test {
protected:
    void SetUp() override {
        id_ = uni_register_memory_location();
        loc_ = unimemlocation::GetRegistered();
        // Each test works below a directory of its own in the shared "mem" store.
        dir_ = std::string("mem:/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        // The location's own methods take the path without its prefix: skipping 4 characters turns
        // "mem:/Name" into "/Name".
        loc_->DirRemove(dir_.c_str() + 4, 0);
        unilocation::Unregister(id_);
    }
    int id_ = 0;
    unimemlocation* loc_ = nullptr;
    std::string dir_;
};

} // namespace

TEST_F(MemFiles, OpenModesCreateReplaceAndRefuse) {
    // Only the test's own path is given: opening in mode 2 also creates the directories on the
    // way, which the listings below confirm.
    File f = Open(dir_ + "/a/b/c", 2);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Write("hello", 5));
    f.reset();
    EXPECT_EQ(List(dir_ + "/a"), (std::vector<std::string>{"b/"}));
    // Backslashes separate path parts too, and a listing accepts a trailing one. Opening a file
    // does not, as the last refused row shows.
    EXPECT_EQ(List(dir_ + "\\a\\b\\"), (std::vector<std::string>{"c"}));
    File r = Open("mem:/" + dir_.substr(4) + "/a/b/c", 1); // a leading "//" names the same node
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadAll(*r), "hello");
    // Refused are a missing file for reading, a directory in either mode, modes with neither bit 1
    // nor bit 2 even on an existing file, a path with no slash after "mem:" and a path with a
    // trailing slash.
    struct Row {
        std::string path;
        int mode;
    } refused[] = {
        {dir_ + "/missing", 1}, {dir_ + "/a", 1},     {dir_ + "/a", 2},
        {dir_ + "/a/b/c", 0},   {dir_ + "/a/b/c", 4}, {"mem:" + dir_.substr(5) + "/a/b/c", 1},
        {dir_ + "/a/", 2},
    };
    for (const Row& row : refused)
        EXPECT_EQ(Open(row.path, row.mode), nullptr) << row.path << " " << row.mode;
    // Mode 3 starts from an empty file.
    File rw = Open(dir_ + "/a/b/c", 3);
    ASSERT_NE(rw, nullptr);
    int size = -1;
    EXPECT_TRUE(loc_->FileGetSize((dir_.substr(4) + "/a/b/c").c_str(), size));
    EXPECT_EQ(size, 0);
}

TEST_F(MemFiles, PositionsAndLastResult) {
    File f = Open(dir_ + "/f", 1 | 2);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->Write("0123456789", 10));
    long p = 0;
    EXPECT_TRUE(f->GetPos(p));
    EXPECT_EQ(p, 10);
    // Ten bytes are written, so 11 lies past the end.
    EXPECT_FALSE(f->SetPos(11));
    EXPECT_FALSE(f->GetPos(p)); // reports the failed move until the next success
    EXPECT_TRUE(f->SetPos(4));
    char c[3] = {};
    unsigned n = 0;
    // Peek does not advance: the Read after it starts at 4 again and ends at 6. The third byte of
    // c stays zero and terminates the text for the comparison.
    EXPECT_TRUE(f->Peek(c, 2, n));
    EXPECT_STREQ(c, "45");
    EXPECT_TRUE(f->Read(c, 2, n));
    EXPECT_TRUE(f->GetPos(p));
    EXPECT_EQ(p, 6);
    // -1 is a special value that moves to the end, here 10. Other negative values are refused, as
    // -2 shows.
    EXPECT_TRUE(f->SetPos(-1));
    EXPECT_TRUE(f->GetPos(p));
    EXPECT_EQ(p, 10);
    // Reading at the end succeeds with a count of zero, which is why ReadAll tests the count as
    // well as the result.
    EXPECT_TRUE(f->Read(c, 2, n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(f->SetPos(-2));
}

TEST_F(MemFiles, SharedNodesAndUnlinkedContent) {
    ASSERT_NE(Open(dir_ + "/s", 2), nullptr);
    // Both files share one content but keep separate positions: the write moves a to 6 while b
    // still reads from 0.
    File a = Open(dir_ + "/s", 1), b = Open(dir_ + "/s", 1);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->Write("shared", 6)); // a read-mode file writes: the mode is not checked
    EXPECT_EQ(ReadAll(*b), "shared");
    // Deleting or replacing the node leaves the open files their content.
    EXPECT_TRUE(loc_->DelFile((dir_.substr(4) + "/s").c_str(), 0));
    EXPECT_EQ(Open(dir_ + "/s", 1), nullptr);
    // This makes a new, empty node under the old name. The file a keeps the content it was opened
    // on, so the two read differently.
    File c = Open(dir_ + "/s", 2);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(a->SetPos(0));
    EXPECT_EQ(ReadAll(*a), "shared");
    EXPECT_EQ(ReadAll(*c), "");
    // The directory goes although it still holds a file that is open. TearDown then removes it
    // again and ignores the result.
    EXPECT_TRUE(loc_->DirRemove(dir_.c_str() + 4, 0));
    EXPECT_TRUE(b->Write("!", 1));
}

TEST_F(MemFiles, QueriesOfTheLocation) {
    ASSERT_NE(Open(dir_ + "/d/x", 2), nullptr);
    std::string d = dir_.substr(4) + "/d", x = d + "/x";
    // These mode values are not those of Open: 1 opens a file for reading but is refused here,
    // while 4 is refused by Open and accepted here.
    struct Row {
        std::string rest;
        int mode;
        bool expected;
    } rows[] = {
        {x, 0, true}, {x, 2, true}, {x, 4, true}, {x, 1, false}, {d, 0, true}, {d + "/none", 0, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(loc_->Access(r.rest.c_str(), r.mode), r.expected) << r.rest << " " << r.mode;
    int size = 0;
    EXPECT_TRUE(loc_->FileGetSize(d.c_str(), size));
    EXPECT_EQ(size, 512);
    // Three different start values make the comparison below meaningful: t1 and t3 can only agree
    // if the call has set at least one of them.
    btkTime t1(1), t2(2), t3(3);
    EXPECT_TRUE(loc_->FileGetTimes(x.c_str(), t1, t2, t3));
    EXPECT_EQ(t1.GetTime(), t3.GetTime());
    EXPECT_FALSE(loc_->FileGetTimes((d + "/none").c_str(), t1, t2, t3));
    EXPECT_TRUE(loc_->DirCreate((d + "/e/f").c_str(), 0));
    // One DirCreate call makes both e and f. The expected order is that of creation, not of the
    // alphabet.
    EXPECT_EQ(List(dir_ + "/d"), (std::vector<std::string>{"x", "e/"}));
    EXPECT_EQ(List(dir_ + "/d", "*x"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(List(dir_ + "/d/x"), (std::vector<std::string>{"(null)"}));
    // The root lists in both spellings.
    std::vector<std::string> root = List("mem:/"), root2 = List("mem://");
    // The store is shared, so the root may hold other entries; the test looks for its own
    // directory instead of comparing the whole list.
    EXPECT_NE(std::find(root.begin(), root.end(), dir_.substr(5) + "/"), root.end());
    EXPECT_EQ(root, root2);
}

TEST(MemPipe, WritersCloseThePipe) {
    unimempipelocation pipe("tpipe");
    int id = unilocation::Register(&pipe);
    File w = Open("tpipe:/p", 2);
    ASSERT_NE(w, nullptr);
    auto* s = static_cast<uniMemPipeStream*>(static_cast<unimemfile*>(w.get())->GetStream());
    // This extra reference keeps the stream alive after w is closed, so that IsClosed can still be
    // asked. The Release below gives it back.
    s->AddRef();
    EXPECT_TRUE(w->Write("abc", 3));
    File r = Open("tpipe:/p", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadAll(*r), "abc");
    EXPECT_EQ(ReadAll(*r), ""); // an exhausted pipe reads nothing and does not block
    EXPECT_FALSE(s->IsClosed());
    r->Close(); // a reader leaves the pipe open
    EXPECT_FALSE(s->IsClosed());
    w->Close();
    EXPECT_TRUE(s->IsClosed());
    s->Release();
    unilocation::Unregister(id);
}

TEST(MemFile, WrapsACallersStream) {
    // The stream belongs to the caller and is declared before the file, so it outlives it. Closing
    // the file leaves the stream and its three bytes usable.
    uniMemFileStream stream;
    unimemfile f;
    EXPECT_FALSE(f.IsOpened());
    f.Open(&stream, nullptr, 3);
    EXPECT_TRUE(f.IsOpened());
    EXPECT_STREQ(f.GetFileName(), "");
    EXPECT_TRUE(f.Write("xyz", 3));
    f.Close();
    EXPECT_EQ(stream.GetEnd(), 3);
    unimemfile none;
    // A null stream is accepted without a crash but leaves the file unopened, and the position
    // query then fails.
    none.Open(nullptr, "n", 1);
    EXPECT_FALSE(none.IsOpened());
    long p = 0;
    EXPECT_FALSE(none.GetPos(p));
}
