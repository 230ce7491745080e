// Temporary names, the shell registration of numbered versions, and the process-wide settings.
#include "vbase/fileaccess/ofa_system.h"

#include "fileaccess/ofa_file.h"
#include "fileaccess/ofa_staleness.h"
#include "ofa_os_fake.h"
#include "platform/registry.h"
#include "support/support.h"
#include "vbase/toolkit/dbg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// With no slash in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string leaf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// A settings store in memory, which can be made to refuse writes after a number of them.
class MemoryStore : public vbp::RegistryStore {
public:
    // The dword flag decides which of the two other fields counts. A read of the wrong kind fails
    // as if the value were missing.
    struct Value {
        bool dword = false;
        uint32_t number = 0;
        std::string text;
    };
    // The outer key is the root as an int plus the full key path. The inner key is the value name,
    // where "" is the key's default value. Writing to a nested path does not create entries for
    // its parents.
    std::map<std::pair<int, std::string>, std::map<std::string, Value>> keys;
    // Counts accepted writes only, because a refused one returns before the increment. Tests set
    // it back to 0 after filling the store, so that it measures the registration alone.
    int writes = 0;
    int writeLimit = -1; // writes allowed; -1 for any number

    // A key exists as soon as one value has been written to it. Lookups use count and find rather
    // than operator[], so asking about a key never creates it.
    bool KeyExists(vbp::RegistryRoot root, const std::string& key) override {
        return keys.count({int(root), key}) != 0;
    }
    bool ReadDword(vbp::RegistryRoot root, const std::string& key, const std::string& value,
                   uint32_t& out) override {
        const Value* v = find(root, key, value);
        if (!v || !v->dword) return false;
        out = v->number;
        return true;
    }
    bool ReadText(vbp::RegistryRoot root, const std::string& key, const std::string& value,
                  std::string& out) override {
        const Value* v = find(root, key, value);
        if (!v || v->dword) return false;
        out = v->text;
        return true;
    }
    bool WriteDword(vbp::RegistryRoot root, const std::string& key, const std::string& value,
                    uint32_t n) override {
        // The limit has to be checked before the map is indexed: operator[] would create the key
        // even for a refused write, and KeyExists would then report it.
        if (!allowed()) return false;
        keys[{int(root), key}][value] = Value{true, n, {}};
        return true;
    }
    bool WriteText(vbp::RegistryRoot root, const std::string& key, const std::string& value,
                   const std::string& text) override {
        if (!allowed()) return false;
        keys[{int(root), key}][value] = Value{false, 0, text};
        return true;
    }
    // "<absent>" keeps a missing value apart from one that holds an empty text. Only the classes
    // root is searched.
    std::string text(const std::string& key, const std::string& value = "") {
        const Value* v = find(vbp::RegistryRoot::kClassesRoot, key, value);
        return v ? v->text : "<absent>";
    }
    // Each comparison adds 0 or 1 to the sum. An empty key name is not counted, since element 0 of
    // an empty std::string is the null character.
    int extensionKeys() const {
        int n = 0;
        for (const auto& k : keys)
            n += k.first.first == int(vbp::RegistryRoot::kClassesRoot) && k.first.second[0] == '.';
        return n;
    }

private:
    // The pointer leads into the map itself. Map nodes do not move, so later insertions leave it
    // valid, but overwriting the same value changes what it shows.
    const Value* find(vbp::RegistryRoot root, const std::string& key, const std::string& value) {
        auto k = keys.find({int(root), key});
        if (k == keys.end()) return nullptr;
        auto v = k->second.find(value);
        return v == k->second.end() ? nullptr : &v->second;
    }
    // To be called exactly once for each write. With a limit of 8, the writes that find the
    // counter at 0 to 7 pass. The ninth and all later ones fail, because the counter then stays at
    // 8.
    bool allowed() {
        if (writeLimit >= 0 && writes >= writeLimit) return false;
        ++writes;
        return true;
    }
};

// Puts a fresh memory store in place of the process-wide one for each test. TearDown has to put
// the earlier pointer back, because the store is a member and is destroyed with the fixture.
class ShellRegistration : public ::testing::Test {
protected:
    MemoryStore store;
    vbp::RegistryStore* previous = nullptr;
    void SetUp() override { previous = vbp::SetUserRegistry(&store); }
    void TearDown() override { vbp::SetUserRegistry(previous); }
    // Supplies the two texts that registration needs. With recorded left at 0 the version number
    // is not written at all, so the value is absent rather than zero. The counter is cleared last,
    // so these preparations do not count as writes.
    void hostTexts(uint32_t recorded = 0) {
        store.WriteText(vbp::RegistryRoot::kCurrentUser, "Software\\QMV", "orvemsg", "designer.exe \"%1\"");
        store.WriteText(vbp::RegistryRoot::kCurrentUser, "Software\\QMV", "qmvicon", "designer.exe,1");
        if (recorded)
            store.WriteDword(vbp::RegistryRoot::kCurrentUser, "Software\\QMV", "orveFileVers", recorded);
        store.writes = 0;
    }
    uint32_t recorded() {
        uint32_t v = 0;
        return store.ReadDword(vbp::RegistryRoot::kCurrentUser, "Software\\QMV", "orveFileVers", v) ? v : 0;
    }
};

} // namespace

TEST(OfaTempNames, UnpredictableExclusiveAndPrivate) {
    vbtest::TempDir tmp;
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        char name[OFA_MAX_NAME];
        ASSERT_EQ(ofa_temp_file_name(tmp.path().c_str(), "pre", ".prt", name), 1);
        std::string l = leaf(name);
        // Three characters of prefix, eight random ones and the four of ".prt" make 15.
        ASSERT_EQ(l.size(), 3u + 8u + 4u) << l;
        EXPECT_EQ(l.substr(0, 3), "pre");
        // The first character after the prefix that is neither a lower-case letter nor a digit
        // must be the dot of the extension, at 15 - 4 = 11.
        EXPECT_EQ(l.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 3), l.size() - 4) << l;
        EXPECT_TRUE(seen.insert(l.substr(3, 8)).second) << l;
        struct stat st {};
        // lstat rather than stat, so that a symbolic link would show as a link and fail the
        // regular-file check.
        ASSERT_EQ(::lstat(name, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(name).rfind(tmp.path() + "/", 0), 0u);
    }
    char name[OFA_MAX_NAME];
    EXPECT_EQ(ofa_temp_file_name(tmp.path().c_str(), nullptr, nullptr, nullptr), 0);
    std::string deep = tmp.path() + "/" + std::string(250, 'd');
    EXPECT_EQ(ofa_temp_file_name(deep.c_str(), nullptr, nullptr, name), 0); // the name would be too long
}

TEST(OfaTempNames, NamesComeFromTheRandomSourceAndNeverFollowLinks) {
    vbtest::TempDir tmp;
    ofatest::FakeOfaOs os;
    // Declared after the fake, so it is destroyed first, while the fake it points to still exists.
    ofatest::SeamGuard seam{&os};
    // The first 16 random bytes give "aaaaaaaa", the next 16 "bbbbbbbb".
    os.randomBytes.assign(16, 0);
    os.randomBytes.insert(os.randomBytes.end(), 16, 1);
    std::string target = tmp.file("victim");
    std::ofstream(target) << "keep";
    // Occupies the first name that the fixed bytes produce. Creation must fail on it and go on to
    // the second name, and the text "keep" shows that nothing was written through the link.
    ASSERT_EQ(::symlink(target.c_str(), tmp.file("tmpaaaaaaaa.txt").c_str()), 0);
    char name[OFA_MAX_NAME];
    ASSERT_EQ(ofa_temp_file_name(tmp.path().c_str(), "tmp", ".txt", name), 1);
    EXPECT_EQ(leaf(name), "tmpbbbbbbbb.txt");
    EXPECT_EQ(vbtest::ReadFile(target), "keep");
    struct stat st {};
    ASSERT_EQ(::lstat(tmp.file("tmpaaaaaaaa.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A dangling link is not followed either: its target is never created.
    os.randomBytes.assign(16, 2);
    ASSERT_EQ(::symlink(tmp.file("created-through-link").c_str(), tmp.file("tmpcccccccc.txt").c_str()), 0);
    ASSERT_EQ(ofa_temp_file_name(tmp.path().c_str(), "tmp", ".txt", name), 1);
    // Only one name's worth of bytes was queued this time, so the test does not pin the final
    // name, just that the occupied one was not used.
    EXPECT_NE(leaf(name), "tmpcccccccc.txt");
    EXPECT_FALSE(std::filesystem::exists(tmp.file("created-through-link")));
}

TEST(OfaTempNames, DirectoriesThatCannotTakeAFile) {
    vbtest::TempDir tmp;
    std::filesystem::create_directories(tmp.file("ro"));
    std::filesystem::create_directories(tmp.file("full"));
    ofatest::FakeOfaOs os;
    os.readOnly = {tmp.file("ro")};
    os.full = {tmp.file("full")};
    ofatest::SeamGuard seam{&os};
    char name[OFA_MAX_NAME];
    for (const char* sub : {"ro", "full", "missing"}) {
        // The call counters add up across calls, so they are cleared for each directory.
        os.calls.clear();
        EXPECT_EQ(ofa_temp_file_name(tmp.file(sub).c_str(), nullptr, ".prt", name), 0) << sub;
        EXPECT_EQ(os.calls["CreateExclusive"], 1) << sub; // no further attempt can succeed
        // The buffer starts uninitialised, so on the first pass this shows that a failed call
        // itself stores an empty name.
        EXPECT_STREQ(name, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.file("ro")));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.file("full")));
}

TEST(OfaTempNames, DefaultDirectory) {
    vbtest::TempDir a, b, c;
    // Each row holds the three variables and the directory expected from them. TMP comes before
    // TEMP and TEMP before TMPDIR. A directory that does not exist is passed over, an empty value
    // counts for nothing, and "/tmp" is the last resort.
    struct Row {
        const char* tmp;
        const char* temp;
        const char* tmpdir;
        std::string dir;
    } rows[] = {
        {a.path().c_str(), b.path().c_str(), c.path().c_str(), a.path()},
        {"/no/such/dir", b.path().c_str(), c.path().c_str(), b.path()},
        {nullptr, nullptr, c.path().c_str(), c.path()},
        {nullptr, "", nullptr, "/tmp"},
    };
    for (const Row& r : rows) {
        vbtest::EnvGuard g1{"TMP", r.tmp}, g2{"TEMP", r.temp}, g3{"TMPDIR", r.tmpdir};
        char name[OFA_MAX_NAME];
        ASSERT_EQ(ofa_temp_file_name(nullptr, "ofatest", nullptr, name), 1);
        // The slash is part of the comparison, so a sibling directory whose name merely begins
        // with the expected one would not pass.
        EXPECT_EQ(std::string(name).substr(0, r.dir.size() + 1), r.dir + "/");
        ::unlink(name);
    }
}

TEST_F(ShellRegistration, FortyVersionsFromNothing) {
    hostTexts();
    // The result is the highest version registered, not the number of classes or keys written.
    EXPECT_EQ(ofa_register_file_versions(40), 40);
    EXPECT_EQ(recorded(), 40u);
    EXPECT_EQ(store.text("orveFile1"), "Orv/DESIGNER Versioned File");
    // Each class title carries one more trailing space than the one before it, so the titles
    // differ: none for class 1, one for class 2, four for class 5.
    EXPECT_EQ(store.text("orveFile2"), "Orv/DESIGNER Versioned File ");
    EXPECT_EQ(store.text("orveFile1\\DefaultIcon"), "designer.exe,1");
    EXPECT_EQ(store.text("orveFile1\\shell"), "Open");
    EXPECT_EQ(store.text("orveFile1\\shell\\Open"), "Open with Orv/DESIGNER");
    EXPECT_EQ(store.text("orveFile2\\shell\\Open\\command"), "designer.exe \"%1\"");
    EXPECT_EQ(store.extensionKeys(), 40);
    EXPECT_EQ(store.text(".1"), "orveFile1");
    // A class covers 30 versions, so version n belongs to class (n - 1) / 30 + 1 in whole numbers:
    // 30 gives 29 / 30 + 1 = 1, and 31 gives 30 / 30 + 1 = 2.
    EXPECT_EQ(store.text(".30"), "orveFile1");
    EXPECT_EQ(store.text(".31"), "orveFile2");
    EXPECT_EQ(store.text(".40"), "orveFile2");
    EXPECT_EQ(store.text("orveFile3"), "<absent>");
    // Nothing above the recorded number: nothing to do.
    int writes = store.writes;
    EXPECT_EQ(ofa_register_file_versions(40), 0);
    EXPECT_EQ(ofa_register_file_versions(12), 0);
    EXPECT_EQ(store.writes, writes);
}

TEST_F(ShellRegistration, FromARecordedNumberSkippingReservedOnes) {
    hostTexts(100);
    store.WriteText(vbp::RegistryRoot::kClassesRoot, ".105", "", "someoneElse");
    EXPECT_EQ(ofa_register_file_versions(130), 130);
    // Versions up to the recorded number are taken as done and not checked again, so the missing
    // .100 is not filled in.
    EXPECT_EQ(store.text(".100"), "<absent>");
    EXPECT_EQ(store.text(".101"), "orveFile4");
    EXPECT_EQ(store.text(".105"), "someoneElse"); // an existing registration stays
    EXPECT_EQ(store.text(".120"), "orveFile4");
    // Version 123 is left out, yet the run goes on to 130 and reports 130. A gap does not end the
    // run, unlike a refused write.
    EXPECT_EQ(store.text(".123"), "<absent>");
    EXPECT_EQ(store.text(".121"), "orveFile5");
    EXPECT_EQ(store.text(".130"), "orveFile5");
    EXPECT_EQ(store.text("orveFile5"), "Orv/DESIGNER Versioned File    ");
    EXPECT_EQ(recorded(), 130u);
}

TEST_F(ShellRegistration, StopsAt999AndAtTheFirstRefusal) {
    hostTexts(990);
    // The request is cut to 999, and that number, not 1200, is what gets recorded.
    EXPECT_EQ(ofa_register_file_versions(1200), 999);
    EXPECT_EQ(recorded(), 999u);

    MemoryStore other;
    vbp::SetUserRegistry(&other);
    other.WriteText(vbp::RegistryRoot::kCurrentUser, "Software\\QMV", "orvemsg", "x");
    other.WriteText(vbp::RegistryRoot::kCurrentUser, "Software\\QMV", "qmvicon", "y");
    // The limit compares against this counter, so the two host texts just written must not use up
    // part of it.
    other.writes = 0;
    // The five writes for a class are its title, icon, shell, Open and command. Extensions .1, .2
    // and .3 bring the total to 8, so .4 is refused and the result is 3.
    other.writeLimit = 5 + 3; // the class, then three extension keys
    EXPECT_EQ(ofa_register_file_versions(10), 3);
    EXPECT_EQ(other.text(".4"), "<absent>");
    // The local store is about to go out of scope, so the process must stop pointing to it here.
    vbp::SetUserRegistry(&store);
}

// hostTexts is deliberately not called. Registration has to find the texts missing before it
// writes anything, or half-filled classes would be left behind.
TEST_F(ShellRegistration, NothingWithoutTheHostTexts) {
    EXPECT_EQ(ofa_register_file_versions(5), 0);
    EXPECT_EQ(store.writes, 0);
    vbp::SetUserRegistry(nullptr); // the store of this system: empty and read-only
    EXPECT_EQ(ofa_register_file_versions(5), 0);
    vbp::SetUserRegistry(&store);
}

TEST(OfaSettings, RunModeAndWriteOption) {
    EXPECT_EQ(orv_get_run_mode(), 0);
    // The option belongs to the whole process. It is remembered here and put back at the end so
    // that other tests see the value they expect; the setter returns the value it replaces.
    int before = ugc_get_write_option_default();
    EXPECT_EQ(ugc_set_write_option_default(2), before);
    EXPECT_EQ(ugc_get_write_option_default(), 2);
    EXPECT_EQ(ugc_set_write_option_default(before), 2);
}

TEST(OfaDriveInfo, MediaClasses) {
    // Types without a class give -1. Type 11 lies between known types and still has none, so the
    // mapping cannot be reduced to a range check.
    struct Row {
        int type, cls;
    } rows[] = {{1, 5}, {19, 5}, {2, 3}, {21, 3}, {22, 8}, {11, -1}, {0, -1}, {23, -1}};
    for (const Row& r : rows)
        EXPECT_EQ(drive_media_class(r.type), r.cls) << r.type;
}

TEST(OfaSettings, SystemTag) {
    const machine_info* m = dbg_machine_info();
    char expected[128];
    // Each field is cut to 15 bytes, so the longest tag is 4 * 15 + 3 = 63 characters, 64 with the
    // terminator. That fits both buffers.
    std::snprintf(expected, sizeof expected, "%.15s_%.15s_%.15s_%.15s", m->reserved, m->os_name,
                  m->os_version, m->os_build);
    wchar_t tag[80];
    // The returned length includes the terminating null, hence the + 1.
    EXPECT_EQ(get_system_tag_w(tag), int(std::strlen(expected)) + 1);
    std::wstring wide(tag);
    // Narrows one character at a time, which is only right while the tag is plain ASCII.
    EXPECT_EQ(std::string(wide.begin(), wide.end()), expected);
    EXPECT_EQ(tag[0], L'_'); // the first field stays empty
    EXPECT_EQ(get_system_tag_w(nullptr), 92);
}
