// Splitting names into their parts, path delimiters, the directory test and the code pages of names.
#include "vbase/fileaccess/ofa_filename.h"

#include "fileaccess/ofa_file.h"
#include "ofa_os_fake.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A null pointer becomes a visible marker, so a row can tell a part that is absent from one that
// is empty, and no string is ever built from null, which would be undefined.
std::wstring text(const wchar_t* p) {
    return p ? p : L"<null>";
}

} // namespace

TEST(OfaFilename, ParseOsFilename) {
    struct Row {
        const wchar_t* path;
        const wchar_t* dir;
        const wchar_t* name;
        const wchar_t* ext;
        const wchar_t* version;
    } rows[] = {
        {L"D:\\dir\\a.prt.3", L"D:\\dir\\", L"a", L"prt", L"3"},
        {L"/home/u/a.prt.12", L"/home/u/", L"a", L"prt", L"12"},
        {L"a.b.c", L"<null>", L"a.b.c", L"<null>", L"<null>"}, // "c" is no version
        {L".cfg", L"<null>", L".cfg", L"<null>", L"<null>"},
        {L"x.asm", L"<null>", L"x", L"asm", L"<null>"},
        {L"x.asm;7", L"<null>", L"x", L"asm", L"7"},
        {L"x.asm.", L"<null>", L"x", L"asm", L"<null>"}, // an empty version counts as a number
        {L"noext", L"<null>", L"noext", L"<null>", L"<null>"},
        {L"dir/", L"dir/", L"<null>", L"<null>", L"<null>"},
    };
    for (const Row& r : rows) {
        // The pointers start as null for each row, so a part that the parser leaves unset reads as
        // "<null>" and not as the previous row's result.
        wchar_t *dir = nullptr, *name = nullptr, *ext = nullptr, *version = nullptr;
        ASSERT_EQ(parse_os_filename(r.path, &dir, &name, &ext, &version), 0);
        EXPECT_EQ(text(dir), r.dir) << r.path;
        EXPECT_EQ(text(name), r.name) << r.path;
        EXPECT_EQ(text(ext), r.ext) << r.path;
        EXPECT_EQ(text(version), r.version) << r.path;
    }
    // The length limit is tested from both sides: 261 characters give 11 and leave the name
    // pointer null, 260 are accepted. Null stands for each part the caller does not want.
    std::wstring tooLong(261, L'x');
    wchar_t* name = nullptr;
    EXPECT_EQ(parse_os_filename(tooLong.c_str(), nullptr, &name, nullptr, nullptr), 11);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(parse_os_filename(std::wstring(260, L'x').c_str(), nullptr, &name, nullptr, nullptr), 0);
}

TEST(OfaFilename, ParseFilename) {
    vbtest::TempDir tmp;
    ofatest::FakeOfaOs os; // host names resolve without a name server
    // The fake is declared before its guard, so the guard is destroyed first and puts the previous
    // seam back while the fake still exists.
    ofatest::SeamGuard seam{&os};
    // Each byte is widened to one wide character, which gives the right text only for an ASCII
    // temporary path.
    std::wstring base(tmp.path().begin(), tmp.path().end());
    // With a final separator the last segment is both the end of the location and the family;
    // nothing here creates "sub", so the separator alone decides that. The rows of 66 and 67
    // letters enclose the longest family accepted before ".prt".
    struct Row {
        std::wstring name;
        int status;
        std::wstring location, family, ext, version;
    } rows[] = {
        {base + L"/model.prt.3", 0, base + L"/", L"model", L"prt", L"3"},
        {L"model.ASM", 0, L"<null>", L"model", L"ASM", L"<null>"},
        {base + L"/sub/", 0, base + L"/sub/", L"sub", L"<null>", L"<null>"},
        // A special name without extension is split once more as a system file name.
        {L".profile.7", 0, L"<null>", L".profile", L"7", L"<null>"},
        {L"otherhost:/x/a.prt", 0, L"<null>", L"a", L"prt", L"<null>"}, // no location off this machine
        {base + L"/" + std::wstring(66, L'f') + L".prt", 0, base + L"/", std::wstring(66, L'f'), L"prt",
         L"<null>"},
        {base + L"/" + std::wstring(67, L'f') + L".prt", 11, L"", L"", L"", L""},
        {std::wstring(261, L'x'), 11, L"", L"", L"", L""},
    };
    for (const Row& r : rows) {
        wchar_t *loc = nullptr, *family = nullptr, *ext = nullptr, *version = nullptr;
        ASSERT_EQ(parse_filename(r.name.c_str(), &loc, &family, &ext, &version), r.status);
        // A refused name must leave the family null. The other columns of such a row are fillers
        // and are not compared.
        if (r.status != 0) {
            EXPECT_EQ(family, nullptr);
            continue;
        }
        EXPECT_EQ(text(loc), r.location);
        EXPECT_EQ(text(family), r.family);
        EXPECT_EQ(text(ext), r.ext);
        EXPECT_EQ(text(version), r.version);
    }
    EXPECT_EQ(parse_filename(L"a.prt", nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(OfaFilename, Delimiters) {
    // The capacity counts the terminator: with 10, eight characters plus delimiter and terminator
    // just fit, while nine would need 11 and stay unchanged with result 0. A capacity of -1 lifts
    // that limit. Either slash at the end counts as a delimiter already there.
    struct AddRow {
        const char* in;
        int cap;
        int allowEmpty;
        int result;
        const char* out;
    } adds[] = {
        {"", 10, 0, 0, ""},
        {"", 10, 1, 1, "/"},
        {"D:\\dir", 10, 0, 1, "D:\\dir/"},
        {"a/", 10, 0, 0, "a/"},
        {"a\\", 10, 0, 0, "a\\"},
        {"abcdefghi", 10, 0, 0, "abcdefghi"},
        {"abcdefgh", 10, 0, 1, "abcdefgh/"},
        {"abcdefghi", -1, 0, 1, "abcdefghi/"},
    };
    for (const AddRow& r : adds) {
        // With a capacity of -1 the function cannot know the buffer's size, so the buffer itself
        // must have room for the longest row, its delimiter and the terminator.
        char buf[32];
        std::strcpy(buf, r.in);
        EXPECT_EQ(add_dir_delim(buf, r.cap, '/', r.allowEmpty), r.result) << r.in;
        EXPECT_STREQ(buf, r.out) << r.in;
    }
    // The result is 1 only when a delimiter was removed. With keepRoot set, "/", "C:\\" and
    // "host:/" stay whole, since cutting them would change what they name; without it "/" becomes
    // empty.
    struct StripRow {
        const char* in;
        int keepRoot;
        int result;
        const char* out;
    } strips[] = {
        {"a/", 1, 1, "a"}, {"a\\", 0, 1, "a"},     {"/", 1, 0, "/"},
        {"/", 0, 1, ""},   {"C:\\", 1, 0, "C:\\"}, {"a//", 1, 0, "a//"},
        {"a", 1, 0, "a"},  {"", 0, 0, ""},         {"host:/", 1, 0, "host:/"},
    };
    for (const StripRow& r : strips) {
        char buf[32];
        std::strcpy(buf, r.in);
        EXPECT_EQ(strip_dir_delim(buf, r.keepRoot), r.result) << r.in;
        EXPECT_STREQ(buf, r.out) << r.in;
    }
}

TEST(OfaFilename, DirectoryTest) {
    vbtest::TempDir tmp;
    std::string dir = tmp.path() + "/";
    EXPECT_EQ(os_is_directory(dir.data()), 1);
    // The cut writes a terminator into the string's buffer but leaves its size as it was, so the
    // texts are compared as C strings.
    EXPECT_STREQ(dir.c_str(), tmp.path().c_str()); // the final separator is cut in place
    std::string root = "/";
    EXPECT_EQ(os_is_directory(root.data()), 1);
    EXPECT_STREQ(root.c_str(), "/");
    std::string file = tmp.file("f");
    FILE* f = std::fopen(file.c_str(), "w");
    // The file has to exist, so that the 0 below comes from its kind and not from a failed lookup.
    std::fclose(f);
    EXPECT_EQ(os_is_directory(file.data()), 0);
    std::string missing = tmp.file("none/");
    EXPECT_EQ(os_is_directory(missing.data()), 0);
    EXPECT_EQ(os_is_directory(nullptr), 0);

    // An unreadable status is no directory.
    ofatest::FakeOfaOs os;
    // Only the first Stat call of this fake fails, so the same path gives 0 at first and 1 when
    // asked again.
    os.failures["Stat"] = {1, EIO};
    ofatest::SeamGuard seam{&os};
    // A fresh copy replaces the string whose separator was cut above and whose size no longer
    // matches its text.
    dir = tmp.path();
    EXPECT_EQ(os_is_directory(dir.data()), 0);
    EXPECT_EQ(os_is_directory(dir.data()), 1);
}

namespace {

// What iconv makes of bytes between two code pages.
std::string iconvOf(const std::string& bytes, const char* from, const char* to) {
    // The bytes travel through a file, so they need no quoting and reach iconv unchanged.
    vbtest::TempDir dir;
    std::string path = dir.file("in");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    vbtest::ChildResult r = vbtest::RunChild({"/usr/bin/env", "iconv", "-f", from, "-t", to, path});
    // The marker makes a comparison fail when iconv cannot run or rejects the bytes, where partial
    // output could mislead.
    return r.exitCode == 0 ? r.out : "<iconv failed>";
}

// The converter's result; what it reported goes to *report when given.
std::string convert(const std::string& name, int from, int to, int* status = nullptr,
                    std::string* report = nullptr) {
    // Both buffers are larger than the 260 bytes a result may take, and the output starts empty so
    // that it is readable even if nothing is written.
    char in[300], out[300] = "";
    std::snprintf(in, sizeof in, "%s", name.c_str());
    ::testing::internal::CaptureStdout(); // the converter reports every change
    int s = ofa_filename_converter(in, from, out, to);
    // The capture has to end before returning, because googletest allows just one stdout capture
    // at a time.
    std::string printed = ::testing::internal::GetCapturedStdout();
    if (report) *report = printed;
    if (status) *status = s;
    return out;
}

} // namespace

TEST(OfaFilename, CodePagesOfNamesBesideIconv) {
    // Kanji, half-width katakana (two EUC-JP bytes each, with their single-shift) and ASCII.
    for (std::string sjis : {std::string("\x93\xfa\x96\x7b.prt"), std::string("\xb1\xb2\xb3 ab"),
                             std::string("plain.txt"), std::string("\x82\xa0\xb1x\x88\x9f")}) {
        std::string euc = iconvOf(sjis, "SHIFT_JIS", "EUC-JP");
        int status = -1;
        // Code 3 is matched with Shift-JIS and code 0 with EUC-JP, in both directions, so an error
        // in one direction cannot hide behind its inverse.
        EXPECT_EQ(convert(sjis, 3, 0, &status), euc) << sjis;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(convert(euc, 0, 3, &status), sjis) << sjis;
        EXPECT_EQ(status, 0);
        // Going from code 1 to code 0 leaves EUC-JP bytes as they are.
        EXPECT_EQ(convert(euc, 1, 0), euc);
    }
    // JIS X 0208 pairs: the EUC-JP bytes of kanji without their high bits.
    EXPECT_EQ(convert("\xc6\xfc\xcb\xdc", 0, 2), "\x46\x7c\x4b\x5c");
    // Each byte differs by 0x80: 0x46 becomes 0xC6 and 0x7C becomes 0xFC.
    EXPECT_EQ(convert("\x46\x7c\x4b\x5c", 2, 0), "\xc6\xfc\xcb\xdc");
    int status = -1;
    std::string report;
    // One half-width byte grows to two, 0xB1 to 0x8E 0xB1, and the report shows the name before
    // and after the change.
    convert("\xb1", 3, 0, &status, &report);
    EXPECT_EQ(report, "ofa_filename_converter: change made\n   \xb1\n   \x8e\xb1\n");
    convert("\x8f\xb0\xa1", 0, 3, &status); // a supplementary character has no Shift-JIS form
    EXPECT_EQ(status, 1);
    char name[16] = "x";
    EXPECT_EQ(ofa_filename_converter(nullptr, 0, nullptr, 0), 9);
    // The name is valid here, so the 9 comes from the pair of codes, 1 to 3; in the next call it
    // comes with source code 4.
    EXPECT_EQ(ofa_filename_converter(name, 1, nullptr, 3), 9);
    EXPECT_EQ(ofa_filename_converter(name, 4, nullptr, 0), 9);
    ::testing::internal::CaptureStdout();
    // Equal codes succeed even with a null output, and neither print anything nor touch the name.
    EXPECT_EQ(ofa_filename_converter(name, 0, nullptr, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), ""); // nothing changed
    EXPECT_STREQ(name, "x");
    // A result that does not fit 260 bytes is empty.
    std::string kana(200, '\xb1');
    // All 200 bytes double, which makes 400 and exceeds the limit; the input itself fits the
    // helper's buffer uncut.
    EXPECT_EQ(convert(kana, 3, 0, &status), "");
    EXPECT_EQ(status, 1);
}
