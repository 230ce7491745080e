// The flat interface as a client reaches it through "mem:" paths and through test locations: files,
// listings, parents, location texts, texts copied into caller buffers, the directory cache's part,
// and the functions the library exports.
#include "recordinglocation.h"
#include "testlocation.h"
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/unimem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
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

TEST_F(UniApi, ListingsPassOverNamesThatDoNotFit) {
    ASSERT_EQ(uni_dir_create("mem:/uniapi/d"), 1);
    EXPECT_EQ(uni_is_dir("mem:/uniapi/d"), 1);
    // A name of 300 bytes cut to 259 would be this other file's name.
    std::string cut(kUniTextRoom - 1, 'n');
    for (const std::string& name : {std::string("a"), cut, std::string(300, 'n')})
        uni_close(uni_open(("mem:/uniapi/d/" + name).c_str(), 2, 0));
    uniDirHandle* d = uni_dir_open(0, "mem:/uniapi/d", nullptr, nullptr, 0);
    ASSERT_NE(d, nullptr);
    char name[kUniTextRoom];
    int isDir = -1;
    std::vector<std::string> seen;
    while (uni_dir_read_next(d, name, &isDir, 0)) {
        seen.push_back(name);
        EXPECT_EQ(isDir, 0);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", cut}));
    EXPECT_EQ(d->index, 1);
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
    // A rest that fills its whole buffer has lost its end.
    char big[1024];
    auto fill = [](void*, char*, char* location, char* rest) {
        std::strcpy(location, "mem");
        std::memset(rest, 'r', kUniLocationPartRoom);
    };
    EXPECT_EQ(uni_get_location(big, nullptr, sizeof big, &len, fill), 0);
    EXPECT_STREQ(big, "");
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

// What one copy into a caller buffer gave, and what it should have given.
struct Copied {
    int result;
    std::string got;
    int wantResult;
    std::string want;
};

// A caller buffer of exactly kUniTextRoom units on the heap, where a write past its end is caught,
// filled with 'x' and a terminator so that an emptied buffer shows.
template <class Char> class Exact {
public:
    Exact() : units_(new Char[kUniTextRoom]) {
        std::fill_n(units_.get(), kUniTextRoom - 1, Char('x'));
        units_[kUniTextRoom - 1] = 0;
    }
    Char* get() { return units_.get(); }
    operator Char*() { return units_.get(); }
    std::string Text() const {
        std::string out;
        for (const Char* p = units_.get(); *p; ++p)
            out += static_cast<char>(*p);
        return out;
    }

private:
    std::unique_ptr<Char[]> units_;
};

// length characters of c.
std::string Of(size_t length, char c) {
    return std::string(length, c);
}
std::wstring WideOf(size_t length, wchar_t c) {
    return std::wstring(length, c);
}

// A root of the recording location whose URL "rec:" + root has length characters.
std::string RootFor(size_t length) {
    return "//" + Of(length - 6, 'r');
}

// A text copy that fails leaves an empty buffer and 0; one that fits is whole.
Copied Expect(int result, std::string got, const std::string& full, bool over) {
    return {result, std::move(got), over ? 0 : 1, over ? "" : full};
}

// A path query whose location answers a text of length characters.
template <int (*Query)(const char*, char*)> Copied TextQuery(RecordingLocation& loc, size_t n, bool over) {
    loc.text = Of(n, 'q');
    Exact<char> out;
    int result = Query("rec:/a", out);
    return Expect(result, out.Text(), loc.text, over);
}

// Every function that copies a text into a caller buffer, asked for a text of length characters.
const struct CopyRow {
    const char* function;
    Copied (*copy)(RecordingLocation& loc, size_t length, bool over);
} kCopyRows[] = {
    {"uni_root_dir_name",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.root = RootFor(n);
         Exact<char> url;
         int result = uni_root_dir_name(("rec:" + loc.root + "/a").c_str(), url);
         return Expect(result, url.Text(), "rec:" + loc.root, over);
     }},
    {"uni_get_subclass", TextQuery<uni_get_subclass>},
    {"uni_get_properties_url", TextQuery<uni_get_properties_url>},
    {"uni_get_transaction_owner", TextQuery<uni_get_transaction_owner>},
    {"uni_get_file_version",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.text = Of(n, 'v');
         Exact<char> out;
         int version = 0;
         int result = uni_get_file_version("rec:/a", 1, &version, out);
         return Expect(result, out.Text(), loc.text, over);
     }},
    {"uni_lib_search",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.text = Of(n, 'l');
         Exact<char> out;
         int result = uni_lib_search("rec:/a", "lib", "filter", out) ? 1 : 0;
         return Expect(result, out.Text(), loc.text, over);
     }},
    {"uni_UI_info url",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.root = RootFor(n);
         Exact<char> url;
         int isRoot = 0;
         int result = uni_UI_info(("rec:" + loc.root).c_str(), url, nullptr, nullptr, &isRoot);
         return Expect(result, url.Text(), "rec:" + loc.root, over);
     }},
    {"uni_UI_info kind",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.text = Of(n, 'k');
         Exact<char> kind;
         int isRoot = 0;
         int result = uni_UI_info("rec://", nullptr, nullptr, kind, &isRoot);
         return Expect(result, kind.Text(), loc.text, over);
     }},
    {"uni_UI_info text",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.wideText = WideOf(n, L't');
         Exact<wchar_t> text;
         int isRoot = 0;
         int result = uni_UI_info("rec://", nullptr, text, nullptr, &isRoot);
         return Expect(result, text.Text(), Of(n, 't'), over);
     }},
    {"uni_get_2nd_content_msg msg1",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.wideText = WideOf(n, L'm');
         Exact<wchar_t> msg1;
         int flag = 0;
         int result = uni_get_2nd_content_msg("rec:/a", L"name", msg1, nullptr, &flag, 0);
         return Expect(result, msg1.Text(), Of(n, 'm'), over);
     }},
    {"uni_get_2nd_content_msg msg2",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.text = Of(n - 2, 'm');
         Exact<wchar_t> msg2;
         int flag = 0;
         int result = uni_get_2nd_content_msg("rec:/a", L"name", nullptr, msg2, &flag, 0);
         return Expect(result, msg2.Text(), "2:" + loc.text, over);
     }},
    {"uni_dir_get_detail_config name",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.AddConfig(Of(n, 'c'), L"label");
         uniAppInfo info{&loc, nullptr};
         Exact<char> name;
         int result = uni_dir_get_detail_config(&info, 0, 0, name, nullptr);
         return Expect(result, name.Text(), Of(n, 'c'), over);
     }},
    {"uni_dir_get_detail_config label",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.AddConfig("name", WideOf(n, L'b'));
         uniAppInfo info{&loc, nullptr};
         Exact<wchar_t> label;
         int result = uni_dir_get_detail_config(&info, 0, 0, nullptr, label);
         return Expect(result, label.Text(), Of(n, 'b'), over);
     }},
    {"uni_dir_get_category_for_type",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.categories = {WideOf(n, L'g')};
         uniAppInfo info{&loc, nullptr};
         uni_dir_alloc_categories_for_type(&info, "rec:/a", 0, 0, 0, 0);
         Exact<wchar_t> out;
         int result = uni_dir_get_category_for_type(&info, 0, out);
         return Expect(result, out.Text(), Of(n, 'g'), over);
     }},
    {"uni_get_location",
     [](RecordingLocation&, size_t n, bool over) {
         // location ":" rest, each part well inside the callback's buffers
         static std::pair<std::string, std::string> parts;
         parts = {Of(n - 130, 'L'), Of(129, 'r')};
         Exact<char> out;
         int result = uni_get_location(out, &parts, kUniTextRoom, nullptr,
                                       [](void* arg, char*, char* location, char* rest) {
                                           auto* p = static_cast<std::pair<std::string, std::string>*>(arg);
                                           std::strcpy(location, p->first.c_str());
                                           std::strcpy(rest, p->second.c_str());
                                       });
         return Expect(result, out.Text(), parts.first + ":" + parts.second, over);
     }},
    // A listing passes over a name that does not fit and gives the next one.
    {"uni_dir_read_next",
     [](RecordingLocation& loc, size_t n, bool over) {
         loc.entries = {Of(n, 'e'), "next"};
         uniDirHandle* d = uni_dir_open(0, "rec:/d", nullptr, nullptr, 0);
         Exact<char> name;
         int result = uni_dir_read_next(d, name, nullptr, 0);
         uni_dir_close(0, d);
         return Copied{result, name.Text(), 1, over ? "next" : Of(n, 'e')};
     }},
};

// Texts of kUniTextRoom - 1 characters arrive whole; a text one longer is never cut into another
// path: the buffer is emptied and the function fails.
TEST(UniApiTexts, CopiesIntoExactBuffersAreWholeOrNothing) {
    for (const CopyRow& row : kCopyRows) {
        for (bool over : {false, true}) {
            RegisteredRecorder r;
            size_t length = over ? kUniTextRoom : kUniTextRoom - 1;
            Copied c = row.copy(r.loc, length, over);
            EXPECT_EQ(c.result, c.wantResult) << row.function << (over ? " over" : " fitting");
            EXPECT_EQ(c.got, c.want) << row.function << (over ? " over" : " fitting");
        }
    }
}

TEST(UniApiTexts, FailedQueriesEmptyTheirBuffers) {
    RegisteredRecorder r;
    r.loc.answer = false;
    for (auto query : {uni_get_subclass, uni_get_properties_url, uni_get_transaction_owner}) {
        Exact<char> out;
        EXPECT_EQ(query("rec:/a", out), 0);
        EXPECT_EQ(out.Text(), "");
    }
    r.loc.answer = true;
    EXPECT_EQ(uni_get_subclass("rec:/a", nullptr), 1); // no buffer, no copy
}

// The parent replaces the path in its own buffer, of exactly the path's size here: a parent that
// would need more room fails and leaves the path as it was.
TEST_F(UniApi, ExtractParentStaysInsideThePathsBuffer) {
    for (const char* path : {"mem:/uniapi/d/a", "mem:/top", "mem:a", "mem:b/c"}) {
        std::unique_ptr<char[]> buffer(new char[std::strlen(path) + 1]);
        std::strcpy(buffer.get(), path);
        btkString parent = uniDirCache::Parent(path);
        int ok = uni_extract_parent(buffer.get());
        EXPECT_EQ(ok, parent.ByteLength() <= static_cast<int>(std::strlen(path)) ? 1 : 0) << path;
        EXPECT_STREQ(buffer.get(), ok ? parent.Text() : path) << path;
    }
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
    // The cache applies, so the location lists every name for the cache; the caller still gets
    // only the names that begin with its pattern.
    uniDirHandle* d = uni_dir_open(0, "tst:/d", "zz", nullptr, 0);
    ASSERT_NE(d, nullptr);
    char name[kUniTextRoom];
    EXPECT_EQ(uni_dir_read_next(d, name, nullptr, 0), 0);
    uni_dir_close(0, d);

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

// The uni_ functions of the flat interface, each exported by libvbase40.so under its plain name.
const char* const kFlatInterface[] = {
    "uni_open",
    "uni_close",
    "uni_read",
    "uni_fgets",
    "uni_write",
    "uni_seek",
    "uni_tell",
    "uni_rewind",
    "uni_unwind",
    "uni_setbuf",
    "uni_ungetc",
    "uni_flush",
    "uni_get_open_mode",
    "uni_convert_open_mode",
    "uni_is_unilocation",
    "uni_handle_on_copy",
    "uni_handle_on_release",
    "uni_access",
    "uni_is_dir",
    "uni_dir_is_virtual",
    "uni_file_get_size",
    "uni_file_get_times",
    "uni_del_file",
    "uni_truncate",
    "uni_dir_create",
    "uni_dir_remove",
    "uni_dir_rename",
    "uni_root_dir_name",
    "uni_extract_parent",
    "uni_get_subclass",
    "uni_get_properties_url",
    "uni_get_transaction_owner",
    "uni_does_guarantee_type",
    "uni_does_use_instance_index",
    "uni_is_transient",
    "uni_does_support_file_versioning",
    "uni_get_file_version",
    "uni_lib_search",
    "uni_UI_info",
    "uni_dir_open",
    "uni_dir_read_next",
    "uni_dir_rewind",
    "uni_dir_close",
    "uni_dir_open_roots",
    "uni_browser_shortcuts",
    "uni_clear_authentication_failures",
    "uni_get_location",
    "uni_set_location",
    "uni_open_txn",
    "uni_add_txn_hints",
    "uni_test_txn",
    "uni_close_txn",
    "uni_txnmsg_getinfo",
    "uni_txnmsg_free",
    "uni_get_neutral_data",
    "uni_put_neutral_data",
    "uni_does_have_content_names",
    "uni_get_content_names",
    "uni_get_2nd_content_msg",
    "uni_set_content_hints",
    "uni_release_content_hints",
    "uni_ugctag_control",
    "uni_ugctag_hint",
    "uni_dir_allowed_disp_modes",
    "uni_dir_has_detail_configs",
    "uni_dir_get_num_detail_configs",
    "uni_dir_get_selected_detail_config",
    "uni_dir_set_selected_detail_config",
    "uni_dir_get_detail_config",
    "uni_dir_num_detail_columns",
    "uni_dir_get_column_info",
    "uni_dir_get_entry_info",
    "uni_dir_free_entry_info",
    "uni_dir_alloc_categories_for_type",
    "uni_dir_get_category_for_type",
    "uni_dir_release_categories_for_type",
    "uni_register_kernel_location",
    "uni_register_memory_location",
    "uni_set_dir_cache",
    "uni_get_dir_cache",
};

// uni_ functions with C linkage that other parts export: the handle layer's open, and the network
// file location's registration.
const char* const kOtherUniFunctions[] = {"uni_handle_open", "uni_register_bnfs_location"};

// The functions the library's dynamic symbol table defines, by name (version suffixes dropped).
std::set<std::string> ExportedFunctions(const std::string& library) {
    std::set<std::string> names;
    std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE* nm = popen(command.c_str(), "r");
    if (!nm) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char name[4096];
        if (std::sscanf(line, "%*s %c %4095s", &type, name) != 2 || type != 'T') continue;
        std::string text = name;
        names.insert(text.substr(0, text.find('@')));
    }
    pclose(nm);
    return names;
}

// The library's exports, not the tests' objects: a function missing from the list, exported with
// C++ linkage (a mangled name), or hidden fails, as does a uni_ export that belongs to no part.
TEST(UniApiSurface, TheLibraryExportsEveryFunctionWithCLinkage) {
    std::string library = std::string(VB_TEST_BINARY_DIR) + "/../libvbase40.so";
    std::set<std::string> exported = ExportedFunctions(library);
    ASSERT_FALSE(exported.empty()) << "no exports read from " << library << " (build the vbase40 target)";
    std::set<std::string> listed(std::begin(kFlatInterface), std::end(kFlatInterface));
    for (const std::string& name : listed)
        EXPECT_TRUE(exported.count(name)) << name << " is not exported with C linkage";
    listed.insert(std::begin(kOtherUniFunctions), std::end(kOtherUniFunctions));
    for (const std::string& name : exported)
        if (name.rfind("uni_", 0) == 0) {
            EXPECT_TRUE(listed.count(name)) << name << " is exported by no part";
        }
}

} // namespace
