// Whether a record names this machine: names compared before any lookup, lookups only for valid
// host names, and every answer kept.
#include "fileaccess/ofa_file.h"
#include "ofa_os_fake.h"

#include <gtest/gtest.h>

#include <string>

TEST(OfaHost, NamesOfThisMachine) {
    ofatest::FakeOfaOs os;
    os.hostName = "Workstation.example.test";
    os.canonical = {{"workstation.example.test", "workstation.example.test"},
                    {"ws-alias", "WORKSTATION.example.test"},
                    {"otherhost", "otherhost.example.test"}};
    ofatest::SeamGuard seam{&os};
    struct Row {
        const char* name;
        int here;
        int lookups; // name-service lookups the answer needed, this machine's own included
    } rows[] = {
        {"/local/path", 1, 0},  {"WORKSTATION:/x", 1, 0}, {"/////workstation.example.test/x", 1, 0},
        {"x:/", 1, 0},                                 // a single character is a drive, not a host
        {"ws-alias:/x", 1, 2},  {"ws-alias:/y", 1, 0}, // kept
        {"otherhost:/x", 0, 1}, {"nosuchhost:/x", 0, 1},  {"/////bad_host!/x", 0, 0}, // never resolved
        {"/////-dash/x", 0, 0}, {"\\\\h\\C$\\x", 1, 0}, // a share: the share type decides for itself
    };
    for (const Row& r : rows) {
        Ofa_file* f = nullptr;
        ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
        ASSERT_EQ(ofa_parse_name(f, -1, r.name), 0) << r.name;
        int before = os.canonicalLookups;
        EXPECT_EQ(ofa_is_on_this_host(f), r.here) << r.name;
        EXPECT_EQ(os.canonicalLookups - before, r.lookups) << r.name;
        ofa_free_orv_file(&f);
    }
    EXPECT_EQ(ofa_is_on_this_host(nullptr), -1);

    // A single-character host of the standard file system is no other machine's name.
    Ofa_file* f = nullptr;
    ASSERT_EQ(ofa_alloc_orv_file(&f), 0);
    ASSERT_EQ(ofa_parse_name(f, OfaStdFilesystem, "\\\\h\\C$\\x"), 0);
    EXPECT_EQ(ofa_is_on_this_host(f), 0);
    ofa_free_orv_file(&f);
}
