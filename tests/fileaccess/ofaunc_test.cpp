// The network-share location type on shares this machine has as directories: files read and
// written through a share's name, the network root and the servers as listings, and their access.
#include "ofa_os_fake.h"
#include "ofa_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ofatest::listing;
using ofatest::Rec;
using ofatest::spit;
using Names = std::vector<std::string>;

namespace {

class Shares : public ::testing::Test {
protected:
    vbtest::TempDir a, b, c;
    std::string map = "//srv/share=" + a.path() + ";//SRV/other=" + b.path() + ";//alt/s=" + c.path();
    vbtest::EnvGuard shares{"OFA_SHARE_MAP", map.c_str()};
    ofatest::FakeOfaOs os; // no mounted shares beyond the map, no host lookups
    ofatest::SeamGuard seam{&os};
};

} // namespace

TEST_F(Shares, FilesOnAShare) {
    Ofa_file* w = ofa_fopen_name("//srv/share/doc.txt", "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ofa_fputs(w, "on the share"), 0);
    EXPECT_EQ(ofa_dispose(&w), 0);
    EXPECT_EQ(vbtest::ReadFile(a.file("doc.txt.1")), "on the share");
    Rec r("\\\\srv\\share\\doc.txt.1");
    EXPECT_EQ(r.f->loc_type, OfaUNC);
    EXPECT_EQ(ofa_access(r, 4), 1);
    EXPECT_EQ(ofa_fopen(r, 0, "r"), 0);
    char buf[32];
    int count = 0;
    EXPECT_EQ(ofa_read_file(r, sizeof buf, &count, buf), 0);
    EXPECT_EQ(std::string(buf, size_t(count)), "on the share");
    EXPECT_EQ(ofa_close(r), 0);
    EXPECT_EQ(ofa_delete_file(r, 0), 0);
    // A share that is neither mounted nor mapped is no path at all.
    Rec none("//srv/none/x.txt");
    EXPECT_EQ(ofa_fopen(none, 0, "w"), 4);
    EXPECT_EQ(ofa_access(none, 0), 0);
}

TEST_F(Shares, NetworkRootAndServers) {
    EXPECT_EQ(listing("//", OFA_SCAN_DIRECTORIES | OFA_SCAN_SORT), (Names{"//alt", "//srv"}));
    EXPECT_EQ(listing("//srv", OFA_SCAN_DIRECTORIES | OFA_SCAN_SORT),
              (Names{"//srv/other/", "//srv/share/"}));
    spit(c.file("in.prt"), "");
    EXPECT_EQ(listing("//alt/s/", OFA_SCAN_FILES), Names{"//alt/s/in.prt"});
    struct Row {
        const char* name;
        int mode, expected;
    } rows[] = {
        {"//", 0, 1},    {"//", 4, 1},    {"//", 2, 0},     {"//srv", 0, 1},
        {"//SRV", 4, 1}, {"//srv", 1, 0}, {"//nope", 0, 0},
    };
    for (const Row& r : rows) {
        Rec rec(r.name);
        EXPECT_EQ(ofa_access(rec, r.mode), r.expected) << r.name << " " << r.mode;
    }
}
