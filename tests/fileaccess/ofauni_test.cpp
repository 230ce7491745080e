// The UniFilesystem type: its registration and event hook, the claim of names, location texts, the
// uniform layer's handle attached to records, the texts converted for a locale whose form differs
// from the program's, and records on "mem:" and "vfs:" answering as the uniform layer does.
#include "ofauni_fixture.h"

#include "fileaccess/ofaloc_call.h"
#include "fileaccess/ofauni_internal.h"
#include "toolkit/lang_fixture.h"
#include "toolkit/text_locale.h"
#include "vbase/fileaccess/ofa_dir.h"
#include "vbase/fileaccess/orv_notification.h"
#include "vbase/toolkit/key_attach.h"
#include "vbase/unifiles/uniDirCache.h"
#include "vbase/unifiles/univfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

using ofatest::Rec;
using unifstest::Content;
using unifstest::MemDir;
using unifstest::Write;

namespace {

// The hooks of event 3 of "ctofa", in their order.
std::vector<Orv_notify_fn> dirCacheHooks() {
    std::vector<Orv_notify_fn> out;
    Orv_notify_pos pos;
    int key = ofa_ctofa_key();
    orv_notifications_init_loop(key, 3, &pos);
    Orv_notify_fn fn = nullptr;
    int seq = -1;
    void* arg = nullptr;
    while (orv_notifications_get_next(key, 3, &pos, &fn, &seq, &arg))
        out.push_back(fn);
    return out;
}

std::string locationText(Ofa_file* f) {
    char text[OFA_MAX_NAME];
    int status = ofaloc_get_location_string(f, text, nullptr);
    return status == 0 ? text : "<status " + std::to_string(status) + ">";
}

} // namespace

TEST(UniFilesystem, RegistersItsMethodsAndOneEventHook) {
    unifstest::RegisterType();
    ASSERT_EQ(ofa_loc_type_registered(UniFilesystem), 1);
    // Every method but these has a function; a store under a wrong sequence would be refused.
    const std::set<int> empty = {OfaDeviceIdx,
                                 OfaHostIdx,
                                 OfaPathIdx,
                                 OfaSetvbuf,
                                 OfaGetMode,
                                 OfaGetOwners,
                                 OfaChmod,
                                 OfaChown,
                                 OfaGetAvailBlocks,
                                 OfaMakeHidden,
                                 OfaRenameFile,
                                 OfaGetBrowserConfigVals,
                                 OfaAltNameInDir,
                                 OfaCaseSensitiveLoc,
                                 OfaIsRemoteMounted,
                                 OfaLocQuickUGPartCheck,
                                 OfaLocQuickMarkupModel};
    int stored = 0;
    for (int m = 0; m < OFA_LOC_METHOD_COUNT; ++m) {
        Ofa_loc_func fn = nullptr;
        bool has = ofaloc_get_func_low(m, ofa_loc_method_info(m)->code, &fn, UniFilesystem) == 1;
        EXPECT_EQ(has, empty.count(m) == 0) << ofa_loc_method_info(m)->name;
        stored += has ? 1 : 0;
    }
    EXPECT_EQ(stored, 76);

    // A second registration is refused and adds no second hook.
    size_t hooks = dirCacheHooks().size();
    EXPECT_EQ(ofa_register_uni_filesystem(), 0);
    EXPECT_EQ(dirCacheHooks().size(), hooks);

    // The host raises event 3 with the switch as its third argument.
    const int was = uni_get_dir_cache();
    using Hook = int (*)(int, void*, int);
    for (int on : {1, 0}) {
        for (Orv_notify_fn fn : dirCacheHooks())
            reinterpret_cast<Hook>(fn)(0, nullptr, on);
        EXPECT_EQ(uni_get_dir_cache(), on);
    }
    uni_set_dir_cache(was);
}

TEST(UniFilesystem, ClaimsWhatALocationOfTheUniformLayerTakes) {
    MemDir mem("ofauni-claim");
    ASSERT_EQ(uni_dir_create(mem.file("sub").c_str()), 1);
    struct Case {
        std::string name;
        int locType;
        std::string full, location;
        int objType;
        int version;
    };
    const std::string d = "mem://ofauni-claim/";
    const Case cases[] = {
        {mem.file("a.qqq"), UniFilesystem, d + "a.qqq", d, -6, 0},
        {mem.file("b.prt.3"), UniFilesystem, d + "b.prt.3", d, 2, 3},
        {mem.file("b.prt|rev"), UniFilesystem, d + "b.prt|rev", d, 2, 0},
        {mem.path() + "/", UniFilesystem, d, d, OFA_TYPE_DIRECTORY, 0},
        {mem.file("sub"), UniFilesystem, d + "sub/", d + "sub/", OFA_TYPE_DIRECTORY, 0}, // a directory there
        {"mem:ofauni-claim\\x.qqq", UniFilesystem, d + "x.qqq", d, -6, 0},
        {"mem:/", UniFilesystem, "mem://", "mem://", OFA_TYPE_DIRECTORY, 0},
        {"nosuch:/x", OfaStdFilesystem, "", "", 0, 0}, // no such location: not this type's
        {"/tmp/x.txt", OfaStdFilesystem, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        Rec r;
        ASSERT_EQ(ofa_set_name(r, c.name.c_str()), 0) << c.name;
        EXPECT_EQ(r.f->loc_type, c.locType) << c.name;
        if (c.locType != UniFilesystem) continue;
        EXPECT_EQ(r.full(), c.full) << c.name;
        EXPECT_EQ(locationText(r), c.location) << c.name;
        EXPECT_EQ(ofa_get_obj_type(r), c.objType) << c.name;
        EXPECT_EQ(r.f->version, c.version) << c.name;
        EXPECT_NE(unifs_get_uni_handle(r, 1), nullptr) << c.name;
    }
    // The claim alone refuses a text without ':', one no location takes, and a location without rest.
    Rec r;
    for (const char* text : {"mem", "nosuch:/x", "mem:"}) {
        int16_t count = 0;
        EXPECT_EQ(ofaloc_claim_location(r, text, &count, UniFilesystem), 9) << text;
    }
}

TEST(UniFilesystem, HandleTravelsWithCopiesAndIsMadeOnDemand) {
    MemDir mem("ofauni-handle");
    Rec a(mem.file("a.txt"));
    uniAppInfo* handle = unifs_get_uni_handle(a, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->location, unilocation::GetLocation("mem:/x"));
    Rec copy;
    ASSERT_EQ(ofa_copy_orv_file(a, copy), 0);
    uniAppInfo* copied = unifs_get_uni_handle(copy, 0);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, handle); // a copy of its own, released with its record
    EXPECT_EQ(copied->location, handle->location);

    // A record named without a claim of this type gets its handle from its full name; a name no
    // location takes gets none.
    Rec bare;
    ASSERT_EQ(ofa_set_name(bare, mem.file("b.txt").c_str()), 0);
    key_attach_free_all(&bare.f->attachments);
    EXPECT_EQ(unifs_get_uni_handle(bare, 0), nullptr);
    EXPECT_NE(unifs_get_uni_handle(bare, 1), nullptr);
    EXPECT_EQ(locationText(bare), "mem://ofauni-handle/");
    Rec other("/tmp/none.txt");
    EXPECT_EQ(unifs_get_uni_handle(other, 1), nullptr);
}

TEST(UniFilesystem, ConvertsNamesForALocaleOfAnotherForm) {
    // The program's form is EUC-JP and the locale's Shift-JIS: the half-width katakana "\x8E\xB1"
    // is one byte, "\xB1", in the locale, so the file part starts one byte later in the program's text.
    vbtest::LangScope restore(vbtest::LangEnv{nullptr, "C"});
    vbtest::JapaneseLocale ja;
    MemDir mem("ofauni-ja");
    ASSERT_EQ(uni_dir_create("mem:/ofauni-ja/\xB1"), 1);
    Rec r("mem:/ofauni-ja/\x8E\xB1/a.txt");
    EXPECT_EQ(r.full(), "mem://ofauni-ja/\x8E\xB1/a.txt");
    EXPECT_EQ(ofa_compare_span(r, OFA_SPAN_NAME, "a", -1), 0);
    ASSERT_EQ(ofa_fopen(r, 0, "w"), 0);
    EXPECT_EQ(ofa_fputs(r, "x"), 0);
    EXPECT_EQ(ofa_close(r), 0);
    EXPECT_EQ(Content("mem:/ofauni-ja/\xB1/a.txt"), "x");
    // Names read from the location come back in the program's form.
    EXPECT_EQ(ofatest::listing("mem:/ofauni-ja/", OFA_SCAN_DIRECTORIES),
              (std::vector<std::string>{"mem://ofauni-ja/\x8E\xB1/"}));
}

TEST(UniFilesystem, NameThatDoesNotSurviveTheLocalesFormIsNotClaimed) {
    // In UTF-8 a lone "\xD7" is no character: its locale form is the replacement character, three
    // bytes, so the file part would start two bytes early and take the directory's end with it.
    MemDir mem("ofauni-bytes");
    vbtest::TextLocale utf8("C.UTF-8");
    for (const char* name : {"mem:/ofauni-bytes/\xD7", "mem:/ofauni-bytes/a\xD7" "b"}) {
        Rec r;
        int16_t count = 0;
        EXPECT_EQ(ofaloc_claim_location(r, name, &count, UniFilesystem), 9) << name;
    }
    // A valid name in the same locale is claimed and keeps its directory.
    Rec r;
    ASSERT_EQ(ofa_set_name(r, "mem:/ofauni-bytes/\xC3\x97"), 0);
    EXPECT_EQ(r.f->loc_type, UniFilesystem);
    EXPECT_EQ(r.full(), "mem://ofauni-bytes/\xC3\x97");
    // A file part given such bytes afterwards makes no file under the replacement character's name.
    ASSERT_EQ(ofa_set_base_name(r, "\xD7"), 0);
    EXPECT_NE(ofa_fopen(r, 0, "w"), 0);
    EXPECT_EQ(uni_access("mem:/ofauni-bytes/\xEF\xBF\xBD", 0), 0);
}

// ---- the same answers as the uniform layer ---------------------------------------------------------

namespace {

// A virtual file system named "vfs", registered for the test, whose "/m" is a directory of "mem".
struct VfsOverMem {
    explicit VfsOverMem(const std::string& memRest) {
        EXPECT_TRUE(vfs.Mount("/m", unimemlocation::GetRegistered(), false, memRest.c_str()));
        id = unilocation::Register(&vfs);
    }
    ~VfsOverMem() { unilocation::Unregister(id); }
    univfslocation vfs{"vfs", nullptr};
    int id = 0;
};

std::string answer(bool ok) {
    return ok ? "ok" : "failed";
}

// An operation asked of a record of the path and of the uniform layer directly; the two answers
// are written as texts.
struct Operation {
    const char* what;
    std::function<std::string(const std::string& dir)> viaRecord;
    std::function<std::string(const std::string& dir)> viaUni;
};

std::string recordRead(const std::string& path, int chunk) {
    Rec r(path);
    if (ofa_fopen(r, 0, "r") != 0) return "<no open>";
    std::string out = Content(r, chunk);
    ofa_close(r);
    return out;
}

std::string recordLines(const std::string& path) {
    Rec r(path);
    if (ofa_fopen(r, 0, "r") != 0) return "<no open>";
    std::string out;
    char line[5];
    int n = 0;
    while (ofa_fgets(r, sizeof line, &n, line) == 0)
        out += std::string(line, size_t(n)) + "|";
    ofa_close(r);
    return out;
}

std::string uniLines(const std::string& path) {
    uniHandle* h = uni_open(path.c_str(), 0, 0);
    if (!h) return "<no open>";
    std::string out;
    char line[4];
    int n = 0;
    while (uni_fgets(h, line, sizeof line, &n) && n > 0)
        out += std::string(line, size_t(n)) + "|";
    uni_close(h);
    return out;
}

std::string recordWrite(const std::string& path, const char* mode) {
    Rec r(path);
    if (ofa_fopen(r, 0, mode) != 0) return "<no open>";
    bool ok = ofa_write_file(r, 3, "xyz") == 0 && ofa_fputs(r, "!\n") == 0;
    ofa_close(r);
    return answer(ok) + " " + Content(path);
}

std::string uniWrite(const std::string& path) {
    uniHandle* h = uni_open(path.c_str(), 1, 0);
    if (!h) return "<no open>";
    bool ok = uni_write(h, "xyz", 3, 0) && uni_write(h, "!\n", 2, 0);
    uni_close(h);
    return answer(ok) + " " + Content(path);
}

// Names of a listing, directories with a '/' after them, sorted.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += n + " ";
    return out;
}

std::string recordList(const std::string& dir) {
    std::vector<std::string> names;
    std::string prefix;
    for (const std::string& full : ofatest::listing(dir + "/", OFA_SCAN_FILES | OFA_SCAN_DIRECTORIES)) {
        size_t slash = full.find_last_of('/', full.size() > 1 ? full.size() - 2 : 0);
        names.push_back(full.substr(slash + 1));
    }
    return joined(sorted(names));
}

std::string uniList(const std::string& dir) {
    uniDirHandle* h = uni_dir_open(nullptr, dir.c_str(), nullptr, nullptr, 2);
    if (!h) return "<no listing>";
    std::vector<std::string> names;
    char name[kUniTextRoom];
    int isDir = 0;
    while (uni_dir_read_next(h, name, &isDir, 0))
        names.push_back(std::string(name) + (isDir ? "/" : ""));
    uni_dir_close(nullptr, h);
    return joined(sorted(names));
}

std::string recordTruncate(const std::string& path) {
    Rec r(path);
    if (ofa_fopen(r, 0, "r") != 0) return "<no open>";
    long size = 2;
    int status = ofaloc_call_FLP(r, OfaTruncateFile, &size);
    ofa_close(r);
    return answer(status == 0) + " " + Content(path);
}

std::string recordAccess(const std::string& dir) {
    std::string out;
    for (const char* name : {"/a.txt", "/missing.txt", "/sub"})
        for (int mode : {0, 1, 2, 4}) {
            Rec r(dir + name);
            out += std::to_string(ofa_access(r, mode));
        }
    return out;
}

std::string uniAccess(const std::string& dir) {
    std::string out;
    for (const char* name : {"/a.txt", "/missing.txt", "/sub"})
        for (int mode : {0, 1, 2, 4})
            out += std::to_string(uni_access((dir + name).c_str(), mode));
    return out;
}

std::string recordVersions(const std::string& dir) {
    std::string out;
    for (const char* name : {"/b.prt", "/b.prt.1", "/c.prt"})
        for (int mode : {1, 2}) {
            Rec r(dir + name);
            int v = -9;
            int status = ofa_get_version(r, mode, &v);
            out += status == 0 ? std::to_string(v) + " " : "none ";
        }
    return out;
}

std::string uniVersions(const std::string& dir) {
    std::string out;
    for (const char* name : {"/b.prt", "/b.prt.1", "/c.prt"})
        for (int mode : {1, 2}) {
            int v = -9;
            bool ok = uni_get_file_version((dir + name).c_str(), mode, &v, nullptr) && v >= 0;
            out += ok ? std::to_string(v) + " " : "none ";
        }
    return out;
}

std::string recordSizeAndFolder(const std::string& dir) {
    std::string out;
    for (const char* name : {"/a.txt", "/sub", "/missing.txt"}) {
        Rec r(dir + name);
        long size = -1;
        out += ofa_get_file_size(r, &size) == 0 ? std::to_string(size) : "none";
        out += ofaloc_call_F(r, OfaIsFolder) == 12 ? "d " : "f ";
    }
    return out;
}

std::string uniSizeAndFolder(const std::string& dir) {
    std::string out;
    for (const char* name : {"/a.txt", "/sub", "/missing.txt"}) {
        int size = -1;
        std::string path = dir + name;
        out += uni_file_get_size(path.c_str(), &size) ? std::to_string(size) : "none";
        out += uni_is_dir(path.c_str()) ? "d " : "f ";
    }
    return out;
}

// Each step is a statement of its own: the operands of one expression are not evaluated in order.
std::string recordMakeAndRemove(const std::string& dir) {
    const std::string made = dir + "/new";
    Rec directory(made + "/");
    std::string out = answer(ofaloc_call_F(directory, OfaMakeDir) == 0);
    out += answer(uni_is_dir(made.c_str()));
    out += answer(ofaloc_call_F(directory, OfaRemoveDir) == 0);
    out += answer(uni_is_dir(made.c_str()));
    Rec file(dir + "/a.txt");
    out += answer(ofa_delete_file(file, 0) == 0);
    out += answer(uni_access((dir + "/a.txt").c_str(), 0));
    return out;
}

std::string uniMakeAndRemove(const std::string& dir) {
    const std::string made = dir + "/new";
    std::string out = answer(uni_dir_create(made.c_str()));
    out += answer(uni_is_dir(made.c_str()));
    out += answer(uni_dir_remove(made.c_str()));
    out += answer(uni_is_dir(made.c_str()));
    out += answer(uni_del_file((dir + "/a.txt").c_str()));
    out += answer(uni_access((dir + "/a.txt").c_str(), 0));
    return out;
}

std::string uniTruncate(const std::string& path) {
    std::string out = answer(uni_truncate(path.c_str(), 2));
    return out + " " + Content(path);
}

const Operation kOperations[] = {
    {"read in small chunks", [](const std::string& d) { return recordRead(d + "/a.txt", 3); },
     [](const std::string& d) { return Content(d + "/a.txt"); }},
    {"read in one chunk", [](const std::string& d) { return recordRead(d + "/a.txt", 4096); },
     [](const std::string& d) { return Content(d + "/a.txt"); }},
    {"lines of at most four bytes", [](const std::string& d) { return recordLines(d + "/a.txt"); },
     [](const std::string& d) { return uniLines(d + "/a.txt"); }},
    {"write anew", [](const std::string& d) { return recordWrite(d + "/a.txt", "w"); },
     [](const std::string& d) { return uniWrite(d + "/a.txt"); }},
    {"write a new file", [](const std::string& d) { return recordWrite(d + "/n.txt", "w"); },
     [](const std::string& d) { return uniWrite(d + "/n.txt"); }},
    {"list", recordList, uniList},
    {"truncate", [](const std::string& d) { return recordTruncate(d + "/a.txt"); },
     [](const std::string& d) { return uniTruncate(d + "/a.txt"); }},
    {"access", recordAccess, uniAccess},
    {"versions", recordVersions, uniVersions},
    {"size and folder", recordSizeAndFolder, uniSizeAndFolder},
    {"make, remove, delete", recordMakeAndRemove, uniMakeAndRemove},
};

class SameAnswers : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string location = GetParam();
        dir_ = location == "vfs" ? "vfs:/m/d" : mem_.file("d");
    }
    // Makes the directory afresh: a.txt, two versions of b.prt and a subdirectory.
    void Fill() {
        uni_dir_remove(mem_.file("d").c_str());
        ASSERT_EQ(uni_dir_create(mem_.file("d/sub").c_str()), 1);
        Write(mem_.file("d/a.txt"), "alpha\nbe\nlonger line\nz");
        Write(mem_.file("d/b.prt.1"), "one");
        Write(mem_.file("d/b.prt.2"), "two");
    }
    MemDir mem_{"ofauni-same"};
    VfsOverMem vfs_{"/ofauni-same"};
    std::string dir_;
};

} // namespace

TEST_P(SameAnswers, AsTheUniformLayer) {
    for (const Operation& op : kOperations) {
        Fill();
        std::string viaRecord = op.viaRecord(dir_);
        Fill();
        std::string viaUni = op.viaUni(dir_);
        EXPECT_EQ(viaRecord, viaUni) << op.what << " on " << dir_;
    }
}

INSTANTIATE_TEST_SUITE_P(MemAndVfs, SameAnswers, ::testing::Values("mem", "vfs"));
