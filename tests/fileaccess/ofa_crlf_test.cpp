// The CR LF repair of model files: which headers ask for it, and the copy with CR LF pairs turned
// into LF across chunk boundaries, lone CRs kept, and no half-written copy left behind.
#include "ofa_os_fake.h"
#include "ofa_records.h"

#include "vbase/fileaccess/ofa_crlf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

using ofatest::Rec;
using ofatest::spit;
namespace fs = std::filesystem;

namespace {

const std::string kHeader = "#UGC V30 1 2 3 4 5 6 BIN3 tail\r\n";

// CR LF pairs become LF; every other byte stays.
std::string reference(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i)
        if (!(in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')) out += in[i];
    return out;
}

} // namespace

TEST(OfaCrlf, HeadersThatAskForTheRepair) {
    vbtest::TempDir dir;
    struct Row {
        std::string content;
        int expected;
        const char* format;
        int status;
    } rows[] = {
        {kHeader + "body\r\n", 1, "BIN3", 0},
        {"#UGC V30 1 2 3 4 5 6 TXT\n#Orv/DESIGNER model\r\nrest", 1, "TXT", 0},
        {"#UGC V30 1 2 3 4 5 6 TXT\nother\r\n#Orv/DESIGNER model\n", 0, "TXT", 0},
        {"#UGC short\r\n", 1, "", 0}, // no ninth field
        {"plain text\r\n", 0, "", 0},
        {"", 0, "", 5},
    };
    for (const Row& r : rows) {
        spit(dir.file("h"), r.content);
        Rec f(dir.file("h"));
        ASSERT_EQ(ofa_fopen(f, 0, "rb"), 0);
        int status = -1;
        char format[5] = "xxxx";
        EXPECT_EQ(ofa_header_has_crlf(f, &status, format), r.expected) << r.content;
        EXPECT_STREQ(format, r.format) << r.content;
        EXPECT_EQ(status, r.status) << r.content;
        if (r.status == 0) {
            // Rewound for the reader.
            char first[8];
            int count = 0;
            ASSERT_EQ(ofa_read_file(f, 4, &count, first), 0);
            EXPECT_EQ(std::string(first, 4), r.content.substr(0, 4));
        }
    }
}

TEST(OfaCrlf, CopyTurnsEveryPairIntoLf) {
    vbtest::TempDir dir;
    // CR LF pairs split by the 32768-byte chunks, a lone CR at a chunk's end and at the file's end,
    // and a size that is a multiple of the chunk.
    std::string body;
    std::mt19937 random(3);
    while (body.size() < 3 * 32768 - kHeader.size() - 1) {
        int pick = int(random() % 8);
        body += pick == 0 ? "\r\n" : pick == 1 ? "\r" : pick == 2 ? "\n" : std::string(1, char('a' + pick));
    }
    body.resize(3 * 32768 - kHeader.size() - 1);
    body += '\r';
    std::string content = kHeader + body;
    content[32767] = '\r';
    content[32768] = '\n';
    ASSERT_EQ(content.size() % 32768, 0u);
    spit(dir.file("m.prt"), content);
    Rec source(dir.file("m.prt")), target(dir.file("fixed.prt"));
    int status = -1;
    char format[5] = "";
    ASSERT_EQ(ofa_copy_strip_crlf(source, target, &status, format), 1);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(format, "BIN3");
    EXPECT_FALSE(ofa_is_open(source));
    EXPECT_FALSE(ofa_is_open(target));
    EXPECT_EQ(target.f->version, 1); // the target's next version
    std::string copied = vbtest::ReadFile(dir.file("fixed.prt.1"));
    EXPECT_EQ(copied, reference(content));
    EXPECT_EQ(copied.back(), '\r');
}

TEST(OfaCrlf, NothingToRepairAndFailures) {
    vbtest::TempDir dir;
    spit(dir.file("unix.prt"), "#UGC 1 2 3 4 5 6 7 8 BIN\nbody\n");
    Rec plain(dir.file("unix.prt")), target(dir.file("t.prt"));
    int status = -1;
    EXPECT_EQ(ofa_copy_strip_crlf(plain, target, &status, nullptr), 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ofa_is_open(plain)); // left open for its reader
    ofa_close(plain);
    EXPECT_FALSE(fs::exists(dir.file("t.prt.1")));

    Rec missing(dir.file("none.prt"));
    EXPECT_EQ(ofa_copy_strip_crlf(missing, target, &status, nullptr), 0);
    EXPECT_EQ(status, 1);

    // A disk that fills during the copy: no copy is left.
    spit(dir.file("dos.prt"), kHeader + std::string(200000, 'x') + "\r\n");
    ofatest::FakeOfaOs os;
    os.full = {dir.file("t.prt.1")};
    ofatest::SeamGuard seam{&os};
    Rec dos(dir.file("dos.prt"));
    EXPECT_EQ(ofa_copy_strip_crlf(dos, target, &status, nullptr), 0);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(ofa_is_open(dos));
    EXPECT_FALSE(ofa_is_open(target));
    EXPECT_FALSE(fs::exists(dir.file("t.prt.1")));
    if (::geteuid() != 0) GTEST_SKIP() << "a real small file system needs a mount of its own";
    // On a real file system of 64 KiB the copy is begun, fails, and is deleted.
    vbtest::TempDir small;
    std::string smallDir = small.path();
    std::string sourcePath = dir.file("dos.prt");
    EXPECT_EXIT(
        {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", smallDir.c_str(), "tmpfs", 0, "size=64k") != 0)
                _exit(2);
            vbp::SetOfaOs(nullptr);
            Rec from(sourcePath);
            Rec to(smallDir + "/copy.prt");
            int st = -1;
            int made = ofa_copy_strip_crlf(from, to, &st, nullptr);
            bool empty = fs::is_empty(smallDir);
            _exit(made == 0 && st == 1 && empty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
