// Names through the whole naming path: a text becomes a record (variables, home, claim, file-part
// split, kind rules, folder question), and the record gives back its components, neutral text,
// full name and operating-system path.
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofafs.h"
#include "ofa_os_fake.h"
#include "support/support.h"

#include "vbase/fileaccess/ofaloc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string part(const Ofa_file* f, int i) {
    return std::string(ofa_span_text(f, i), size_t(ofa_span_len(f, i)));
}

// A machine with drive C mapped to a directory, a share //srv/share mapped to another, a home
// directory, and host names that resolve without any name server.
class Naming : public ::testing::Test {
public:
    vbtest::TempDir tmp;
    std::string c = tmp.file("c"), share = tmp.file("share"), home = tmp.file("home");
    vbtest::EnvGuard driveMap{"OFA_DRIVE_MAP", ("C=" + c).c_str()};
    vbtest::EnvGuard shareMap{"OFA_SHARE_MAP", ("//srv/share=" + share).c_str()};
    vbtest::EnvGuard homeVar{"HOME", home.c_str()};
    vbtest::EnvGuard unset{"NOPE", nullptr};
    ofatest::FakeOfaOs os;
    ofatest::SeamGuard seam{&os};

    void SetUp() override {
        std::filesystem::create_directories(c + "/dir");
        std::filesystem::create_directories(share + "/dir");
        std::filesystem::create_directories(home);
        os.hostName = "workstation.example.test";
        os.canonical = {{"workstation.example.test", "workstation.example.test"},
                        {"otherhost", "otherhost.example.test"}};
        ofa_home_dir_forget();
    }
    void TearDown() override { ofa_home_dir_forget(); }

    // Replaces "@" by the temporary directory.
    std::string at(const std::string& s) const {
        std::string out;
        for (char ch : s)
            out += ch == '@' ? tmp.path() : std::string(1, ch);
        return out;
    }
};

struct NameRow {
    const char* input;
    int locType;
    const char* loc1;
    const char* loc2;
    const char* loc3;
    const char* name;
    const char* ext;
    const char* label;
    int version;
    int objType;
    const char* neutral;
    const char* full;
    const char* osPath; // null: the name has no operating-system path (status 4)
};

void CheckRows(Naming& t, const NameRow* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const NameRow& r = rows[i];
        std::string input = t.at(r.input);
        SCOPED_TRACE(input);
        Ofa_file* f = nullptr;
        ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
        ASSERT_EQ(ofa_set_name(f, input.c_str()), 0);
        EXPECT_EQ(f->loc_type, r.locType);
        EXPECT_EQ(part(f, 0), t.at(r.loc1));
        EXPECT_EQ(part(f, 1), t.at(r.loc2));
        EXPECT_EQ(part(f, 2), t.at(r.loc3));
        EXPECT_EQ(part(f, 3), r.name);
        if (r.objType != OFA_TYPE_DIRECTORY) {
            EXPECT_EQ(part(f, 4), r.ext);
        }
        EXPECT_EQ(part(f, 5), r.label);
        EXPECT_EQ(f->version, r.version);
        EXPECT_EQ(ofa_get_obj_type(f), r.objType);
        char neutral[OFA_MAX_NAME], full[OFA_MAX_NAME], os[4096];
        EXPECT_EQ(ofaloc_get_neutral_location(f, neutral, nullptr), 0);
        EXPECT_EQ(neutral, t.at(r.neutral));
        EXPECT_EQ(ofa_get_full_name(f, full), 0);
        EXPECT_EQ(full, t.at(r.full));
        if (r.osPath) {
            EXPECT_EQ(ofa_os_path(f, true, os, sizeof os), 0);
            EXPECT_EQ(os, t.at(r.osPath));
        } else {
            EXPECT_EQ(ofa_os_path(f, true, os, sizeof os), 4);
            EXPECT_STREQ(os, "");
        }
        // The neutral location and the file part name the same file again (a drive-relative name
        // comes back rooted at its drive).
        if (!ofafs_is_drive_relative(f)) {
            char file[OFA_MAX_NAME];
            EXPECT_EQ(ofa_get_file_name_mixed_case(
                          f, OFA_SEL_NAME | OFA_SEL_EXT | OFA_SEL_VERSION | OFA_SEL_LABEL, file, 0),
                      0);
            std::string text = neutral;
            if (!text.empty() && text.back() == '|') text.pop_back();
            if (!ofa_is_dir(f)) text += file;
            Ofa_file* again = nullptr;
            ASSERT_EQ(ofa_alloc_orv_file(&again), 0);
            EXPECT_EQ(ofa_parse_name(again, -1, text.c_str()), 0) << text;
            char back[OFA_MAX_NAME];
            EXPECT_EQ(ofa_get_full_name(again, back), 0);
            EXPECT_STREQ(back, full) << text;
            ofa_free_orv_file(&again);
        }
        ofa_free_orv_file(&f);
    }
}

} // namespace

TEST_F(Naming, WindowsForms) {
    const NameRow rows[] = {
        {"C:\\dir\\a.prt", 1, "", "C", "/dir/", "a", "prt", "", 0, 2, "///C/dir/", "C:/dir/a.prt",
         "@/c/dir/a.prt"},
        // A kind that lower-cases its names shows name and extension in lower case; the location
        // keeps its case, and so does the file on disk it names.
        {"C:\\Dir\\A.PRT", 1, "", "C", "/Dir/", "A", "PRT", "", 0, 2, "///C/Dir/", "C:/Dir/a.prt",
         "@/c/Dir/a.prt"},
        // An existing folder becomes a directory record.
        {"C:\\dir", 1, "", "C", "/dir/", "", "", "", 0, -5, "///C/dir/", "C:/dir/", "@/c/dir/"},
        {"C:/dir/a.prt.12", 1, "", "C", "/dir/", "a", "prt", "", 12, 2, "///C/dir/", "C:/dir/a.prt.12",
         "@/c/dir/a.prt.12"},
        // Drive-relative: the drive's current directory is its root.
        {"C:dir\\a.asm", 1, "", "C", "dir/", "a", "asm", "", 0, 1, "///C/dir/", "C:dir/a.asm",
         "@/c/dir/a.asm"},
        {"C:..\\a.prt", 1, "", "C", "../", "a", "prt", "", 0, 2, "///C/../", "C:../a.prt", nullptr},
        {"C:\\..\\..\\etc\\passwd", 1, "", "C", "/../../etc/", "passwd", "", "", 0, -6, "///C/../../etc/",
         "C:/../../etc/passwd", nullptr},
        {"D:\\x.prt", 1, "", "D", "/", "x", "prt", "", 0, 2, "///D/", "D:/x.prt", nullptr}, // unmapped drive
        {"\\\\srv\\share\\dir\\a.prt", 4, "//srv", "/share", "/dir/", "a", "prt", "", 0, 2,
         "//srv/share/dir/", "//srv/share/dir/a.prt", "@/share/dir/a.prt"},
        {"//SRV/Share/x", 4, "//SRV", "/Share", "/", "x", "", "", 0, -6, "//SRV/Share/", "//SRV/Share/x",
         "@/share/x"},
        {"\\\\srv\\other\\x", 4, "//srv", "/other", "/", "x", "", "", 0, -6, "//srv/other/", "//srv/other/x",
         nullptr},
        {"\\\\srv\\share\\..\\..\\x", 4, "//srv", "/share", "/../../", "x", "", "", 0, -6,
         "//srv/share/../../", "//srv/share/../../x", nullptr},
        {"\\\\srv", 4, "//srv", "", "", "", "", "", 0, -5, "//srv|", "//srv", nullptr},
        {"\\\\otherhost\\C$\\x", 4, "//otherhost", "/C$", "/", "x", "", "", 0, -6, "//otherhost/C$/",
         "//otherhost/C$/x", nullptr},
        {"$HOME/x.prt", 1, "", "", "@/home/", "x", "prt", "", 0, 2, "@/home/", "@/home/x.prt",
         "@/home/x.prt"},
        {"~/notes.txt", 1, "", "", "@/home/", "notes", "txt", "", 0, 146, "@/home/", "@/home/notes.txt",
         "@/home/notes.txt"},
        {"a.prt.03", 1, "", "", "", "a.prt", "03", "", 0, -6, "", "a.prt.03", "a.prt.03"},
        {"A.Prt|Rev2", 1, "", "", "", "A", "Prt", "Rev2", 0, 2, "", "a.prt|Rev2", "a.prt"},
        {"ofafs:drives", 1, "", "/", "", "", "", "", 0, -5, "ofafs:drives", "ofafs:drives", nullptr},
        {"stdio://err", 8, "", "stdio://", "", "err", "", "", 0, -6, "stdio://", "stdio://err", nullptr},
    };
    CheckRows(*this, rows, std::size(rows));
}

TEST_F(Naming, HostsAndDeviceWords) {
    const NameRow rows[] = {
        // A host is this machine or nothing: another host's file is never the local one.
        {"otherhost:/etc/passwd", 1, "otherhost", "", "/etc/", "passwd", "", "", 0, -6, "/////otherhost/etc/",
         "otherhost:/etc/passwd", nullptr},
        {"workstation:@/c/a.prt", 1, "workstation", "", "@/c/", "a", "prt", "", 0, 2, "/////workstation@/c/",
         "workstation:@/c/a.prt", "@/c/a.prt"},
        {"/////workstation///C/dir/a.prt", 1, "workstation", "C", "/dir/", "a", "prt", "", 0, 2,
         "/////workstation///C/dir/", "//workstation/C$/dir/a.prt", "@/c/dir/a.prt"},
        {"workstation::C:\\dir\\a.prt", 1, "workstation", "C", "/dir/", "a", "prt", "", 0, 2,
         "/////workstation///C/dir/", "//workstation/C$/dir/a.prt", "@/c/dir/a.prt"},
        // Device words name no local directory, and never become relative paths such as "FOO:x".
        {"FOO:x", 1, "", "FOO", "", "x", "", "", 0, -6, "///FOO/", "FOO:x", nullptr},
        {"$NOPE/x.prt", 1, "", "NOPE", "/", "x", "prt", "", 0, 2, "///NOPE/", "NOPE:/x.prt", nullptr},
        {"///tmp/x", 1, "", "tmp", "/", "x", "", "", 0, -6, "///tmp/", "tmp:/x", nullptr},
        {"stdio://bogus", 1, "stdio", "", "//", "bogus", "", "", 0, -6, "/////stdio/", "stdio:/bogus",
         nullptr},
    };
    CheckRows(*this, rows, std::size(rows));
}

TEST_F(Naming, PosixForms) {
    const NameRow rows[] = {
        {"@/a.prt", 1, "", "", "@/", "a", "prt", "", 0, 2, "@/", "@/a.prt", "@/a.prt"},
        // A colon after a separator belongs to the name.
        {"@/a:b.prt", 1, "", "", "@/", "a:b", "prt", "", 0, -6, "@/", "@/a:b.prt", "@/a:b.prt"},
        {"@/x/y:/z", 1, "", "", "@/x/y:/", "z", "", "", 0, -6, "@/x/y:/", "@/x/y:/z", "@/x/y:/z"},
        {"@/c/", 1, "", "", "@/c/", "", "", "", 0, -5, "@/c/", "@/c/", "@/c/"},
        {"@/c/.", 1, "", "", "@/c/", "", "", "", 0, -5, "@/c/", "@/c/", "@/c/"},
        {"@/c/..", 1, "", "", "@/c/../", "", "", "", 0, -5, "@/", "@/", "@/"},
        {"./rel/../a.prt", 1, "", "", "rel/../", "a", "prt", "", 0, 2, "", "a.prt", "a.prt"},
        // A path that collapses to nothing leaves a file part with a ':' at the start of the full
        // name, where it would read as a drive: "./" goes in front.
        {"rel/../a.p:rt", 1, "", "", "rel/../", "a", "p:rt", "", 0, -6, "./", "./a.p:rt", "a.p:rt"},
        {"../up/a.drw.-2", 1, "", "", "../up/", "a", "drw", "", -2, 4, "../up/", "../up/a.drw.-2",
         "../up/a.drw.-2"},
        {".profile", 1, "", "", "", ".profile", "", "", 0, -6, "", ".profile", ".profile"},
        {"@/x.dir", 1, "", "", "@/", "x", "dir", "", 0, -6, "@/", "@/x.dir", "@/x.dir"},
        {"@/a.b.c", 1, "", "", "@/", "a.b", "c", "", 0, -6, "@/", "@/a.b.c", "@/a.b.c"},
        {"@/v.12", 1, "", "", "@/", "v", "", "", 12, -6, "@/", "@/v.12", "@/v.12"},
        {"@/v.32768", 1, "", "", "@/", "v", "32768", "", 0, -6, "@/", "@/v.32768", "@/v.32768"},
        {"@/s.sec", 1, "", "", "@/", "s", "sec", "", 0, 11, "@/", "@/s.sec", "@/s.sec"},
    };
    CheckRows(*this, rows, std::size(rows));
}

TEST_F(Naming, LengthLimits) {
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    std::string dir = tmp.path() + "/";
    std::string name259 = dir + std::string(259 - dir.size(), 'n');
    ASSERT_EQ(name259.size(), 259u);
    EXPECT_EQ(ofa_set_name(f, name259.c_str()), 0);
    char full[OFA_MAX_NAME];
    EXPECT_EQ(ofa_get_full_name(f, full), 0);
    EXPECT_EQ(full, name259);

    // 260 characters are refused before anything changes.
    EXPECT_EQ(ofa_set_name(f, (name259 + "n").c_str()), 9);
    EXPECT_EQ(ofa_get_full_name(f, full), 0);
    EXPECT_EQ(full, name259);

    // A name that only expansion makes too long is refused, never cut at its '$'.
    vbtest::EnvGuard longValue{"LONGVALUE", std::string(250, 'v').c_str()};
    EXPECT_EQ(ofa_set_name(f, (dir + "a.prt$LONGVALUE").c_str()), 9);
    EXPECT_EQ(ofa_get_full_name(f, full), 0);
    EXPECT_EQ(full, name259);

    // A record text of 259 characters whose full name needs 260 (the dot of the extension).
    std::string stem(257 - dir.size(), 'x');
    ASSERT_EQ(ofa_set_name(f, (dir + stem + ".c").c_str()), 0);
    EXPECT_EQ(ofa_get_full_name(f, full), 0);
    EXPECT_EQ(ofa_set_version(f, 7), 0);
    EXPECT_EQ(ofa_get_full_name(f, full), 1);
    ofa_free_orv_file(&f);
}

TEST_F(Naming, NamesWithoutPathAreNeverOpenedElsewhere) {
    // Each of these would name a file in the current directory or a local path if handed to the
    // system as written.
    const char* names[] = {"FOO:ofa_names_probe", "\\\\nosuch\\share\\ofa_names_probe",
                           "otherhost:ofa_names_probe", "D:ofa_names_probe", "$NOPE/ofa_names_probe"};
    for (const char* n : names) {
        EXPECT_EQ(ofa_fopen_name_low(n, "w", 0), nullptr) << n;
        EXPECT_NE(::access(n, F_OK), 0) << n;
        EXPECT_NE(::access("ofa_names_probe", F_OK), 0) << n;
    }
}

TEST_F(Naming, ExpandVariables) {
    vbtest::EnvGuard a{"OFA_A", "alpha"};
    vbtest::EnvGuard empty{"OFA_EMPTY", ""};
    struct Row {
        const char* in;
        int result;
        const char* out;
    } rows[] = {
        {"$OFA_A/x", 1, "alpha/x"},
        {"a/$OFA_A.prt", 1, "a/alpha.prt"},
        {"[$OFA_A]x", 1, "[alpha]x"},
        {"$OFA_EMPTY/x", 1, "/x"},
        {"$NOPE/x/$OFA_A", 1, "$NOPE/x/alpha"}, // unset: kept, and the expansion goes on
        {"x/$OFA_A/$NOPE", 1, "x/alpha/$NOPE"}, // unset at the very end ends it
        {"$/x", 1, "$/x"},
        {"$", 1, "$"},
        {"no variables", 1, "no variables"},
    };
    for (const Row& r : rows) {
        char out[OFA_MAX_NAME];
        EXPECT_EQ(ofa_expand_variables(r.in, out, OFA_MAX_NAME), r.result) << r.in;
        EXPECT_STREQ(out, r.out) << r.in;
    }
    char small[8];
    EXPECT_EQ(ofa_expand_variables("ab/$OFA_A/c", small, sizeof small), 0);
    EXPECT_STREQ(small, "ab/"); // cut at the '$' that would not fit
}

TEST_F(Naming, ExpandHome) {
    struct Row {
        const char* in;
        int result;
        const char* out;
    } rows[] = {
        {"~", 1, "@/home/"}, {"~/x", 1, "@/home/x"}, {"~\\x", 1, "@/home/x"},
        {"~user/x", 0, ""},  {"a/~", 1, "a/~"},
    };
    for (const Row& r : rows) {
        char out[OFA_MAX_NAME];
        EXPECT_EQ(ofa_expand_home(r.in, out, OFA_MAX_NAME), r.result) << r.in;
        if (r.result) {
            EXPECT_EQ(out, at(r.out)) << r.in;
        }
    }
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    EXPECT_EQ(ofa_set_name(f, "~user/x"), 9);
    vbtest::EnvGuard noHome{"HOME", nullptr};
    vbtest::EnvGuard noShare{"HOMESHARE", nullptr};
    vbtest::EnvGuard noDrive{"HOMEDRIVE", nullptr};
    ofa_home_dir_forget();
    EXPECT_EQ(ofa_set_name(f, "~/x"), 9);
    ofa_free_orv_file(&f);
}

TEST_F(Naming, FileNameSelections) {
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    ASSERT_EQ(ofa_set_name(f, "/////workstation///C/Dir/A.PRT.3"), 0);
    struct Row {
        int select;
        int status;
        const char* out;
    } rows[] = {
        {OFA_SEL_ALL, 0, "//workstation/C$/Dir/a.prt.3"},
        {OFA_SEL_NAME, 0, "a"},
        {OFA_SEL_NAME | OFA_SEL_EXT, 0, "a.prt"},
        {OFA_SEL_NAME | OFA_SEL_EXT | OFA_SEL_VERSION, 0, "a.prt.3"},
        {OFA_SEL_DEVICE | OFA_SEL_PATH | OFA_SEL_NAME | OFA_SEL_EXT | OFA_SEL_VERSION, 0, "C:/Dir/a.prt.3"},
        {OFA_SEL_DEVICE | OFA_SEL_PATH, 0, "C:/Dir/"},
        {OFA_SEL_HOST | OFA_SEL_PATH, 0, "workstation:/Dir/"},
    };
    for (const Row& r : rows) {
        char out[OFA_MAX_NAME];
        EXPECT_EQ(ofa_get_file_name(f, r.select, out), r.status) << r.select;
        EXPECT_STREQ(out, r.out) << r.select;
    }
    char out[OFA_MAX_NAME];
    EXPECT_EQ(ofa_get_full_name_low(f, out, 0, OFA_SEL_PATH | OFA_SEL_NAME), 9);
    EXPECT_EQ(ofa_get_file_name_mixed_case(f, OFA_SEL_ALL, out, 0), 0);
    EXPECT_STREQ(out, "//workstation/C$/Dir/A.PRT.3");
    EXPECT_EQ(ofa_get_dir_name(f, out), 0);
    EXPECT_STREQ(out, "C:/Dir/");

    // Only the standard file system can split its location.
    ASSERT_EQ(ofa_set_name(f, "//srv/share/dir/a.prt"), 0);
    EXPECT_EQ(ofa_get_file_name(f, OFA_SEL_DEVICE | OFA_SEL_PATH, out), 9);
    EXPECT_EQ(ofa_get_dir_name(f, out), 0);
    EXPECT_STREQ(out, "//srv/share/dir/");
    ofa_free_orv_file(&f);
}

TEST_F(Naming, KindRules) {
    struct Row {
        std::string name;
        int checkCase;
        int genericMode;
        int type;
    } rows[] = {
        {"/a/ok_name-1.prt", 0, 0, 2},
        {"/a/bad name.prt", 0, 0, -6},  // a character that is no name character
        {"/a/bad name.txt", 0, 0, 146}, // a kind with free names
        {"/a/UPPER.prt", 0, 0, 2},      // case not checked
        {"/a/UPPER.prt", 1, 0, -6},     // read from a case-sensitive listing
        {"/a/UPPER.prt", 1, 1, 2},      // generic mode spares parts and assemblies
        {"/a/UPPER.drw", 1, 1, -6},     // ... but no other kind
        {"/a/UPPER.txt", 1, 0, 146},    // a kind that keeps case
        {"/a/" + std::string(31, 'n') + ".prt", 0, 0, 2},
        {"/a/" + std::string(32, 't') + ".tol", 0, 0, -6},  // 32 or more and not below the limit of 20
        {"/a/" + std::string(35, 'i') + ".ipj", 0, 0, 303}, // below the limit of 36
        {"/a/" + std::string(36, 'i') + ".ipj", 0, 0, -6},
    };
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    for (const Row& r : rows) {
        ASSERT_EQ(ofa_parse_PRIVATE_in_ctofa(f, -1, r.name.c_str(), 1, r.genericMode, r.checkCase, -1), 0);
        EXPECT_EQ(ofa_get_obj_type(f), r.type) << r.name << " " << r.checkCase << r.genericMode;
    }
    std::string longName = "/a/" + std::string(32, 'n') + ".prt";
    ASSERT_EQ(ofa_parse_name(f, -1, longName.c_str()), 0);
    EXPECT_EQ(ofa_get_obj_type(f), -6);
    std::string longText = "/a/" + std::string(40, 'n') + ".txt"; // limit 260
    ASSERT_EQ(ofa_parse_name(f, -1, longText.c_str()), 0);
    EXPECT_EQ(ofa_get_obj_type(f), 146);
    ofa_free_orv_file(&f);
}

TEST_F(Naming, ObjectTypeChanges) {
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    char full[OFA_MAX_NAME];

    // A file made a directory keeps its name as the last path segment.
    ASSERT_EQ(ofa_set_name_low(f, nullptr, "/data/model.prt.4", 0), 0);
    ASSERT_EQ(ofa_set_obj_type_lower(f, OFA_TYPE_DIRECTORY), 0);
    EXPECT_EQ(ofa_get_full_name(f, full), 0);
    EXPECT_STREQ(full, "/data/model.prt.4/");
    EXPECT_EQ(part(f, 3), "");
    EXPECT_EQ(f->version, 0);

    // A directory given a kind takes its last segment back as its name.
    ASSERT_EQ(ofa_set_name_low(f, nullptr, "/data/asmdir/", 0), 0);
    ASSERT_EQ(ofa_set_obj_type(f, 1, 0), 0);
    EXPECT_EQ(part(f, 2), "/data/");
    EXPECT_EQ(part(f, 3), "asmdir");
    EXPECT_EQ(part(f, 4), "ASM");
    EXPECT_EQ(ofa_get_obj_type(f), 1);

    // A new name is checked against the kind's rules; a new extension decides the kind.
    ASSERT_EQ(ofa_set_name_low(f, nullptr, "/data/good.prt", 0), 0);
    EXPECT_EQ(ofa_set_base_name(f, "bad name"), 0);
    EXPECT_EQ(ofa_get_obj_type(f), -6);
    EXPECT_EQ(ofa_set_base_name(f, "good"), 0);
    EXPECT_EQ(ofa_set_extension(f, "Drw"), 0);
    EXPECT_EQ(ofa_get_obj_type(f), 4);
    EXPECT_EQ(ofa_get_full_name(f, full), 0);
    EXPECT_STREQ(full, "/data/good.drw");
    EXPECT_EQ(ofa_set_extension(f, "dir"), 0);
    EXPECT_EQ(ofa_get_obj_type(f), -6); // the directory kind is no file kind
    EXPECT_EQ(ofa_set_extension(f, nullptr), 0);
    EXPECT_EQ(ofa_get_obj_type(f), -6);

    char ext[OFA_MAX_NAME];
    ASSERT_EQ(ofa_set_name_low(f, nullptr, "/data/x.longext", 0), 0);
    EXPECT_EQ(ofa_get_extension(f, ext), 0); // special: any length
    EXPECT_STREQ(ext, "longext");
    ASSERT_EQ(ofa_set_obj_type(f, 2, 1), 0);
    EXPECT_EQ(ofa_get_extension(f, ext), 0);
    EXPECT_STREQ(ext, "prt");
    EXPECT_EQ(ofa_set_obj_type(f, 12345, 0), 9); // a code without extension
    ofa_free_orv_file(&f);
}

TEST_F(Naming, OpenRecordsAreNotRenamed) {
    Ofa_file* f = ofa_fopen_name_low("stdio://out", "w", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ofa_set_name(f, "/tmp/x"), 8);
    EXPECT_EQ(ofa_parse_name(f, -1, "/tmp/x"), 8);
    char full[OFA_MAX_NAME];
    EXPECT_EQ(ofa_get_full_name(f, full), 0);
    EXPECT_STREQ(full, "stdio://out");
    EXPECT_EQ(ofa_dispose(&f), 0);
}
