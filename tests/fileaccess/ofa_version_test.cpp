// File versions: the latest and the next version of a name, every version of a file, versions a
// location answers itself, and the case rule of the file system.
#include "ofa_os_fake.h"
#include "ofa_records.h"

#include "fileaccess/ofaloc_call.h"
#include "vbase/toolkit/xar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using ofatest::Rec;
using ofatest::spit;

namespace {

// Returns {-99} on failure, so that an error is not mistaken for an empty list. The array comes
// from the call and is released with xar_free. Sorting makes the comparisons independent of the
// order in which the versions are found.
std::vector<int> versionsOf(Ofa_file* f) {
    int* array = nullptr;
    int n = ofa_get_versions(f, &array);
    std::vector<int> out;
    if (n < 0) return {-99};
    out.assign(array, array + n);
    xar_free(&array);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(OfaVersions, WritingTheNextVersionThreeTimes) {
    vbtest::TempDir dir;
    std::string base = dir.file("bracket.prt");
    for (int i = 1; i <= 3; ++i) {
        // A new record on each pass starts without a version, so 2, meaning the next version, is
        // worked out afresh from what the directory now holds.
        Rec r(base);
        ASSERT_EQ(ofa_fopen(r, 2, "w"), 0) << i;
        EXPECT_EQ(r.f->version, i);
        EXPECT_EQ(ofa_fprintf(r, "v%d", i), 0);
    }
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(vbtest::ReadFile(base + "." + std::to_string(i)), "v" + std::to_string(i));
    Rec r(base);
    int v = 0;
    // Selector 1 asks for the latest version and 2 for the next one. Neither changes the record,
    // as the version of 0 checked further down shows.
    EXPECT_EQ(ofa_get_version(r, 1, &v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(ofa_get_version(r, 2, &v), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(versionsOf(r), (std::vector<int>{1, 2, 3}));
    // Deleting the latest, then every version.
    EXPECT_EQ(ofa_delete_file(r, 1), 0);
    EXPECT_EQ(r.f->version, 0); // the record's own version is kept
    EXPECT_EQ(versionsOf(r), (std::vector<int>{1, 2}));
    EXPECT_EQ(ofa_delete_file(r, 3), 0);
    EXPECT_EQ(versionsOf(r), std::vector<int>{});
    EXPECT_EQ(ofa_get_version(r, 1, &v), 2);
}

TEST(OfaVersions, LatestAndNextOfWhatTheDirectoryHolds) {
    // A latestStatus of 2 means no version was found, and a next of -1 means that the request must
    // fail with 9. A lone unnumbered file reports 0 as latest but 2 as next, so it counts as the
    // first version. Suffixes such as "x", "050" and "0" are ignored, otherwise 50 would beat 12.
    struct Row {
        std::vector<std::string> files;
        int latestStatus, latest, next;
    } rows[] = {
        {{"a.prt", "a.prt.3"}, 0, 3, 4},
        {{"a.prt"}, 0, 0, 2},
        {{}, 2, -1, 1},
        {{"a.prt.7", "a.prt.12", "a.prt.x", "a.prtx.50", "a.prt.050", "a.prt.0", "b.prt.60"}, 0, 12, 13},
        {{"a.prt.32767"}, 0, 32767, -1}, // the next would not fit 16 bits
    };
    for (const Row& r : rows) {
        vbtest::TempDir dir;
        for (const std::string& f : r.files)
            spit(dir.file(f), f);
        Rec rec(dir.file("a.prt"));
        int v = -1;
        EXPECT_EQ(ofa_get_version(rec, 1, &v), r.latestStatus) << r.files.size();
        // The latest value is compared only on success; the -1 in the row without files is just a
        // filler.
        if (r.latestStatus == 0) {
            EXPECT_EQ(v, r.latest);
        }
        int next = -1;
        int status = ofa_get_version(rec, 2, &next);
        if (r.next < 0) {
            EXPECT_EQ(status, 9);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(next, r.next);
        }
    }
}

TEST(OfaVersions, ResolvedVersionIsStored) {
    vbtest::TempDir dir;
    spit(dir.file("m.asm.4"), "");
    Rec r(dir.file("m.asm"));
    int v = 0;
    EXPECT_EQ(ofa_resolve_version(r, 1, &v), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(r.f->version, 4);
    // Moves the record from 4 to 5 although no such file exists yet.
    EXPECT_EQ(ofa_use_next_version(r), 0);
    EXPECT_EQ(r.full(), dir.file("m.asm.5"));
    // Selector 0 names the record's own version. There is nothing to resolve, so
    // ofa_resolve_version refuses it with 9, while ofa_get_version simply reports the 5 stored
    // above.
    EXPECT_EQ(ofa_resolve_version(r, 0, &v), 9);
    EXPECT_EQ(ofa_get_version(r, 0, &v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(ofa_get_version(r, 1, nullptr), 9);
    EXPECT_EQ(ofa_get_version(nullptr, 1, &v), 11);
}

TEST(OfaVersions, CaseRuleFollowsTheFileSystem) {
    // Upper-case names beside lower-case ones count for the latest version only where the file
    // system does not tell them apart.
    for (bool caseBlind : {false, true}) {
        vbtest::TempDir dir;
        ofatest::FakeOfaOs os;
        // The fake volume covers the test directory, so the case rule comes from this entry and
        // not from the real disk underneath. Both files really exist in either pass.
        os.volumes = {ofatest::FakeVolume{dir.path(), vbp::kOfaDriveFixed, caseBlind ? "vfat" : "ext4",
                                          "/dev/fake", true, caseBlind}};
        ofatest::SeamGuard seam{&os};
        spit(dir.file("a.prt.3"), "");
        spit(dir.file("A.PRT.5"), "");
        Rec r(dir.file("a.prt"));
        int v = 0;
        EXPECT_EQ(ofa_get_version(r, 1, &v), 0);
        EXPECT_EQ(v, caseBlind ? 5 : 3) << caseBlind;
        // The version list has to follow the same rule as the latest version, or the two calls
        // would disagree about version 5.
        EXPECT_EQ(versionsOf(r), caseBlind ? std::vector<int>({3, 5}) : std::vector<int>({3}));
    }
}

namespace {

// Location type 11 answers version questions itself: "zip:" names, version 9 with the label "rel".
int32_t zipClaim(Ofa_file* f, void* text, void*, void* count) {
    const char* t = static_cast<const char*>(text);
    if (!t || std::strncmp(t, "zip:", 4) != 0) return 9;
    if (ofa_set_component_low(f, 1, "zip", 3, 0) != 0) return 9;
    if (count) *static_cast<int16_t*>(count) = 4;
    return 0;
}
// Gives the same answer whichever version is asked for. The label buffer must hold at least four
// bytes, "rel" and its terminator.
int32_t zipVersion(Ofa_file*, int32_t, void* version, void* label) {
    *static_cast<int*>(version) = 9;
    std::strcpy(static_cast<char*>(label), "rel");
    return 0;
}
int32_t zipDeviceIdx(Ofa_file*) {
    return 1;
}

void registerZip() {
    // The static initialiser runs once per process, so a second call does not register the
    // location again.
    static const bool done = [] {
        Ofa_file* first = nullptr;
        ofa_alloc_orv_file(&first);
        ofa_free_orv_file(&first);
        EXPECT_EQ(ofa_loc_register_setup(OfaZip), 1);
        // The call kind has to match the parameters of the function: FPPP is a record and three
        // pointers, FIPP a record, an integer and two pointers, and F a record alone. The
        // registrations sit between the setup call for the location and the closing one with 0.
        ofa_loc_register(OfaZip, OfaClaimLocation, PLM_CALL_FPPP, &zipClaim);
        ofa_loc_register(OfaZip, OfaDeviceIdx, PLM_CALL_F, &zipDeviceIdx);
        ofa_loc_register(OfaZip, OfaGetFileVersion, PLM_CALL_FIPP, &zipVersion);
        EXPECT_EQ(ofa_loc_register_setup(0), 1);
        return true;
    }();
    (void)done;
}

} // namespace

TEST(OfaVersions, LocationThatAnswersItself) {
    registerZip();
    Rec r;
    ASSERT_EQ(ofa_parse_name(r, -1, "zip:model.prt"), 0);
    ASSERT_EQ(r.f->loc_type, OfaZip);
    int v = 0;
    EXPECT_EQ(ofa_get_version(r, 1, &v), 0); // no directory is read
    EXPECT_EQ(v, 9);
    // Resolving also stores the label that the location supplied, which is what the span below
    // reads back.
    EXPECT_EQ(ofa_resolve_version(r, 2, &v), 0);
    char label[OFA_MAX_NAME];
    ASSERT_EQ(ofa_copy_span(r, OFA_SPAN_LABEL, label, sizeof label), 0);
    EXPECT_STREQ(label, "rel");
}
