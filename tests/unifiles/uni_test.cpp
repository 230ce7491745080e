// The flat interface as a client reaches it through "mem:" paths and through test locations: files,
// listings, parents, location texts, texts copied into caller buffers, the directory cache's part,
// content hints and transactions.
#include "testlocation.h"
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/unimem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace unitest;

namespace {

// "mem" registered for the test, its files below "mem:/uniapi".
class UniApi : public ::testing::Test {
protected:
    void SetUp() override { memId_ = uni_register_memory_location(); }
    void TearDown() override {
        uni_dir_remove("mem:/uniapi");
        unilocation::Unregister(memId_);
    }
    int memId_ = 0;
};

TEST_F(UniApi, WriteReadGetsUngetc) {
    uniHandle* w = uni_open("mem:/uniapi/f.txt", 2, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(uni_write(w, "hello\nworld\n", 12, 0), 1);
    EXPECT_EQ(uni_write(w, "x", -1, 0), 0);
    EXPECT_EQ(uni_close(w), 1);

    uniHandle* r = uni_open("mem:/uniapi/f.txt", 0, 1);
    ASSERT_NE(r, nullptr);
    char buf[16];
    int n = 0;
    ASSERT_EQ(uni_fgets(r, buf, 4, &n), 1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 4), "hell");
    ASSERT_EQ(uni_fgets(r, buf, sizeof buf, &n), 1);
    EXPECT_STREQ(buf, "o\n");
    EXPECT_EQ(uni_ungetc(r, '\n'), 1);
    ASSERT_EQ(uni_read(r, buf, 6, &n), 1);
    EXPECT_EQ(std::string(buf, n), "\nworld");
    long pos = 0;
    EXPECT_EQ(uni_tell(r, &pos), 1);
    EXPECT_EQ(pos, 11);
    EXPECT_EQ(uni_unwind(r), 1);
    EXPECT_EQ(uni_tell(r, &pos), 1);
    EXPECT_EQ(pos, 12);
    EXPECT_EQ(uni_rewind(r), 1);
    ASSERT_EQ(uni_read(r, buf, 5, &n), 1);
    EXPECT_EQ(std::string(buf, n), "hello");
    int mode = -1, flag = -1;
    EXPECT_EQ(uni_get_open_mode(r, &mode, &flag), 1);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(uni_close(r), 1);
}

TEST(UniApiNull, NullHandlesAndUnknownPaths) {
    int n = 0;
    char buf[4];
    EXPECT_EQ(uni_close(nullptr), 1);
    EXPECT_EQ(uni_read(nullptr, buf, 4, &n), 0);
    EXPECT_EQ(uni_setbuf(nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(uni_dir_close(0, nullptr), 0);
    EXPECT_EQ(uni_is_transient("nolocation:/x"), 1);
    EXPECT_EQ(uni_does_support_file_versioning("nolocation:/x"), 0);
    EXPECT_EQ(uni_open("nolocation:/x", 0, 0), nullptr);
}

TEST_F(UniApi, DirectoriesAndParents) {
    ASSERT_EQ(uni_dir_create("mem:/uniapi/d"), 1);
    EXPECT_EQ(uni_is_dir("mem:/uniapi/d"), 1);
    uni_close(uni_open("mem:/uniapi/d/a", 2, 0));
    std::string longName(300, 'n');
    uni_close(uni_open(("mem:/uniapi/d/" + longName).c_str(), 2, 0));
    uniDirHandle* d = uni_dir_open(0, "mem:/uniapi/d", nullptr, nullptr, 0);
    ASSERT_NE(d, nullptr);
    char name[260];
    int isDir = -1;
    int seen = 0;
    while (uni_dir_read_next(d, name, &isDir, 0)) {
        ++seen;
        EXPECT_LT(std::strlen(name), 260u);
        if (name[0] == 'n') {
            EXPECT_EQ(std::strlen(name), 259u);
        }
        EXPECT_EQ(isDir, 0);
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(uni_dir_close(0, d), 1);
}
TEST_F(UniApi, ExtractParent) {
    struct Case {
        const char* path;
        int ok;
        const char* parent;
    };
    const Case cases[] = {
        {"mem:/uniapi/d/a", 1, "mem://uniapi/d/"},
        {"mem:/top", 1, "mem://"},
        {"mem://", 1, ""},
        {"mem:a", 0, "mem:a"}, // the parent would not fit in the path's own buffer
        {"nolocation:/a/b", 0, "nolocation:/a/b"},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.path);
        EXPECT_EQ(uni_extract_parent(buf), c.ok) << c.path;
        EXPECT_STREQ(buf, c.parent) << c.path;
    }
    char url[kUniTextRoom];
    ASSERT_EQ(uni_root_dir_name("mem://uniapi", url), 1);
    EXPECT_STREQ(url, "mem://");
}
struct Location {
    std::string location, rest;
};

void Give(void* arg, char*, char* location, char* rest) {
    auto* l = static_cast<Location*>(arg);
    std::strcpy(location, l->location.c_str());
    std::strcpy(rest, l->rest.c_str());
}

void Take(void* arg, char*, char* location, char* rest) {
    auto* l = static_cast<Location*>(arg);
    l->location = location;
    l->rest = rest;
}

TEST(UniApiLocation, GetLocationJoinsWithoutCutting) {
    Location in{"mem", "//a/b"};
    char out[16];
    short len = 0;
    EXPECT_EQ(uni_get_location(out, &in, sizeof out, &len, Give), 1);
    EXPECT_STREQ(out, "mem://a/b");
    EXPECT_EQ(len, 9);
    EXPECT_EQ(uni_get_location(out, &in, 9, &len, Give), 0); // no room for the terminator
    Location none{"", "//a"};
    EXPECT_EQ(uni_get_location(out, &none, sizeof out, &len, Give), 0);
}

TEST_F(UniApi, SetLocationSplits) {
    struct Case {
        const char* path;
        bool withOffset;
        int ok;
        const char* location;
        const char* directory;
        short offset;
    };
    const Case cases[] = {
        {"mem:/uniapi/x/f", false, 1, "mem", "//uniapi/x/f/", 0},
        {"mem:/uniapi/x/f", true, 1, "mem", "//uniapi/x/", 14},
        {"mem:/uniapi/", true, 1, "mem", "//uniapi/", 12},
        {"::mem:f", false, 1, "mem", "//f/", 0},
        {"mem", false, 1, "mem", "//", 0},
        {"", false, 0, "", "", 0},
        {":::", false, 0, "", "", 0},
    };
    for (const Case& c : cases) {
        Location got;
        short offset = 0;
        EXPECT_EQ(uni_set_location(c.path, &got, 0, c.withOffset ? &offset : nullptr, Take), c.ok) << c.path;
        EXPECT_EQ(got.location, c.location) << c.path;
        EXPECT_EQ(got.rest, c.directory) << c.path;
        EXPECT_EQ(offset, c.offset) << c.path;
    }
}

TEST_F(UniApi, ContentHintsCountPerPath) {
    EXPECT_EQ(uni_release_content_hints("mem:/uniapi/h"), 0);
    EXPECT_EQ(uni_set_content_hints("mem:/uniapi/h", 1, 2, 3, 4), 1);
    EXPECT_EQ(uni_set_content_hints("mem:/uniapi/h", 1, 2, 3, 4), 1);
    EXPECT_EQ(uni_release_content_hints("mem:/uniapi/h"), 1);
    EXPECT_EQ(uni_release_content_hints("mem:/uniapi/h"), 1);
    EXPECT_EQ(uni_release_content_hints("mem:/uniapi/h"), 0);
    EXPECT_EQ(uni_set_content_hints("nolocation:/h", 1, 2, 3, 4), 0);
}

TEST_F(UniApi, TransactionsDefaultsAndMessages) {
    char records[40] = {0};
    int count = -1;
    void** messages = nullptr;
    EXPECT_EQ(uni_open_txn("mem:/uniapi", 2, records), 1);
    EXPECT_EQ(uni_test_txn("mem:/uniapi", 2, records, &count, &messages), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(uni_close_txn("mem:/uniapi", 1, &count, &messages), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(uni_open_txn("nolocation:/x", 0, nullptr), 0);
}

// Keeps the records it is given; hands out two messages when testing and one when closing.
class TxnLocation : public TestLocation {
public:
    explicit TxnLocation(Store& s) : TestLocation("txn", s) {}
    bool TestTxn(uniPtrArray records, uniPtrArray& messages) override {
        seen.clear();
        for (uint32_t i = 0; i < records.Count(); ++i)
            seen.push_back(reinterpret_cast<char*>(records.At(i)));
        messages.Clear();
        messages.Append(reinterpret_cast<uintptr_t>(&testA));
        messages.Append(reinterpret_cast<uintptr_t>(&testB));
        return true;
    }
    bool CloseTxn(bool, uniPtrArray& messages) override {
        messages.Clear();
        messages.Append(reinterpret_cast<uintptr_t>(&closed));
        return true;
    }
    std::vector<char*> seen;
    int testA = 0, testB = 0, closed = 0;
};

TEST(UniApiTxn, EachFunctionHandsOutItsOwnMessages) {
    Store s;
    TxnLocation loc(s);
    Registered reg(&loc);
    char records[2 * kUniTxnRecordSize] = {};
    int testCount = 0, closeCount = 0;
    void** testMessages = nullptr;
    void** closeMessages = nullptr;
    ASSERT_EQ(uni_test_txn("txn:/", 2, records, &testCount, &testMessages), 1);
    EXPECT_EQ(loc.seen, (std::vector<char*>{records, records + kUniTxnRecordSize}));
    ASSERT_EQ(uni_close_txn("txn:/", 1, &closeCount, &closeMessages), 1);
    ASSERT_EQ(closeCount, 1);
    EXPECT_EQ(closeMessages[0], &loc.closed);
    // Closing refilled its own array: what testing handed out is still there.
    ASSERT_EQ(testCount, 2);
    EXPECT_EQ(testMessages[0], &loc.testA);
    EXPECT_EQ(testMessages[1], &loc.testB);
    closeCount = -1;
    EXPECT_EQ(uni_close_txn("txn:/", 0, &closeCount, &closeMessages), 1);
    EXPECT_EQ(closeCount, 0); // no commit, no messages
}

// Answers its subclass with a text of a chosen length, or fails.
class TextLocation : public TestLocation {
public:
    explicit TextLocation(Store& s) : TestLocation("txt", s) {}
    bool GetSubclass(const char*, btkString& subclass) override {
        subclass = text.c_str();
        return answers;
    }
    std::string text;
    bool answers = true;
};

TEST(UniApiTexts, CopiedWhenTheyFitElseTheBufferIsEmptied) {
    Store s;
    TextLocation loc(s);
    Registered reg(&loc);
    struct Row {
        size_t length;
        bool answers;
        int ok;
    } rows[] = {{kUniTextRoom - 1, true, 1}, {kUniTextRoom, true, 0}, {3, false, 0}};
    for (const Row& r : rows) {
        loc.text.assign(r.length, 's');
        loc.answers = r.answers;
        char out[kUniTextRoom + 8];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(uni_get_subclass("txt:/a", out), r.ok) << r.length;
        EXPECT_STREQ(out, r.ok ? loc.text.c_str() : "") << r.length;
    }
    loc.answers = true;
    EXPECT_EQ(uni_get_subclass("txt:/a", nullptr), 1); // no buffer, no copy
}

TEST(UniApiTexts, UserInterfaceInfoOfRootsOnly) {
    Store s;
    TestLocation loc("tst", s);
    Registered reg(&loc);
    char url[kUniTextRoom], kind[kUniTextRoom];
    wchar_t text[kUniTextRoom];
    int isRoot = -1;
    ASSERT_EQ(uni_UI_info("tst://", url, text, kind, &isRoot), 1);
    EXPECT_EQ(isRoot, 1);
    EXPECT_STREQ(url, "tst://");
    EXPECT_STREQ(kind, "unidrive");
    EXPECT_STREQ(text, L"tst:// Location");
    EXPECT_EQ(uni_UI_info("tst://d", url, text, kind, &isRoot), 1); // no root: emptied
    EXPECT_EQ(isRoot, 0);
    EXPECT_STREQ(url, "");
    EXPECT_STREQ(kind, "");
    EXPECT_STREQ(text, L"");
    EXPECT_EQ(uni_UI_info("nolocation:/", url, text, kind, &isRoot), 0);
}

TEST(UniApiCache, CompleteListingAnswersLaterQueries) {
    ProcessCacheRig rig(nullptr);
    rig.s.dirs = {"/", "/d"};
    rig.s.files["/d/a"] = "x";
    uni_set_dir_cache(1);
    // The cache applies, so the pattern gives way to a complete listing.
    uniDirHandle* d = uni_dir_open(0, "tst:/d", "zz", nullptr, 0);
    ASSERT_NE(d, nullptr);
    char name[kUniTextRoom];
    std::vector<std::string> names;
    while (uni_dir_read_next(d, name, nullptr, 0))
        names.push_back(name);
    uni_dir_close(0, d);
    EXPECT_EQ(names, std::vector<std::string>{"a"});

    int asked = rig.s.access;
    EXPECT_EQ(uni_access("tst:/d/zz", 0), 0);
    EXPECT_EQ(uni_access("tst:/d/a", 0), 1);
    EXPECT_EQ(uni_is_dir("tst:/d/a"), 0);
    EXPECT_EQ(rig.s.access, asked); // all answered by the cache

    // Files made behind the cache's back: a mode that cannot create trusts the cache.
    struct Row {
        const char* path;
        int mode;
        int useCache;
        bool opens;
    } rows[] = {
        {"tst:/d/m0", 0, 1, false}, {"tst:/d/m8", 8, 1, false}, {"tst:/d/m1", 1, 1, true},
        {"tst:/d/m2", 2, 1, true},  {"tst:/d/n0", 0, 0, true},
    };
    for (const Row& r : rows)
        rig.s.files[r.path + 4] = "x";
    for (const Row& r : rows) {
        uniHandle* h = uni_open(r.path, r.mode, r.useCache);
        EXPECT_EQ(h != nullptr, r.opens) << r.path;
        uni_close(h);
    }
    uni_set_dir_cache(0);
}

} // namespace
