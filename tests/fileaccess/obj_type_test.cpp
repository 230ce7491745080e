// The object-type table: every row by code and by extension, and the answers for what it lacks.
#include "vbase/fileaccess/obj_type.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

// Compares the table of file kinds with the functions that search it. The first test walks all
// rows, so new rows are covered without changing it, while the second fixes the values of chosen
// kinds and the answers for unknown input. The last one passes a callback to the model-type check
// and counts its calls in g_asked, which must be reset first.
TEST(ObjType, EveryRowAnswersByCodeAndExtension) {
    int count = 0;
    const Obj_type_rec* rows = obj_type_table(&count);
    ASSERT_GT(count, 0);
    EXPECT_EQ(rows[count - 1].code, -1); // the fallback row is last
    EXPECT_STREQ(rows[count - 1].description, "All File");
    std::set<int> codes;
    for (int i = 0; i < count; ++i) {
        const Obj_type_rec& r = rows[i];
        SCOPED_TRACE(r.description);
        // Codes must be unique, because the lookup below has to return this very row and not an
        // equal one.
        EXPECT_TRUE(codes.insert(r.code).second) << "duplicate code " << r.code;
        EXPECT_EQ(obj_type_lookup(r.code), &r);
        EXPECT_EQ(r.reserved, 0);
        // Rows without an extension can't be told apart by it, so only their code is tested.
        if (!r.extension[0]) continue;
        // By extension the first row of that extension answers, in any case.
        const Obj_type_rec* first = nullptr;
        for (int j = 0; j < count && !first; ++j)
            if (std::strcmp(rows[j].extension, r.extension) == 0) first = &rows[j];
        std::string lower = r.extension;
        // Adds 32 to capital letters and 0 to all other characters, so 'P' becomes 'p' and digits
        // stay as they are.
        for (char& c : lower)
            c = char(c + ('a' - 'A') * (c >= 'A' && c <= 'Z'));
        EXPECT_EQ(obj_type_from_extension(r.extension), first->code);
        EXPECT_EQ(obj_type_from_extension(lower.c_str()), first->code);
        // Wrapping the expected value in std::string compares the text and not the pointers.
        EXPECT_EQ(obj_type_extension(r.code), std::string(r.extension));
    }
}

TEST(ObjType, KnownKinds) {
    struct Row {
        int code;
        const char* ext;
        const char* description;
        int limit;
        int keepsCase;
        int freeNames;
    } rows[] = {
        {2, "PRT", "Part", 32, 0, 0},        {1, "ASM", "Assembly", 32, 0, 0},
        {4, "DRW", "Drawing", 32, 0, 0},     {11, "SEC", "Sketch", 32, 0, 0},
        {-5, "DIR", "Directory", 260, 1, 2}, {-1, "", "All File", 32, 1, 0},
        {-12345, "", "All File", 32, 1, 0}, // not in the table: the fallback row
    };
    for (const Row& r : rows) {
        const Obj_type_rec* rec = obj_type_lookup(r.code);
        EXPECT_STREQ(rec->extension, r.ext) << r.code;
        EXPECT_STREQ(rec->description, r.description) << r.code;
        EXPECT_EQ(obj_type_max_name_len(r.code), r.limit) << r.code;
        EXPECT_EQ(obj_type_keeps_case(r.code), r.keepsCase) << r.code;
        EXPECT_EQ(obj_type_free_names(r.code), r.freeNames) << r.code;
    }
    EXPECT_EQ(obj_type_from_extension("prt"), 2);
    EXPECT_EQ(obj_type_from_extension("Prt"), 2);
    EXPECT_EQ(obj_type_from_extension("SEC"), 11); // shared with the section kind listed after it
    // An empty extension belongs to the fallback row and gives its code, -1. An unknown or null
    // one gives -2, so callers can tell the two cases apart.
    EXPECT_EQ(obj_type_from_extension(""), -1);
    EXPECT_EQ(obj_type_from_extension("zzz"), -2);
    EXPECT_EQ(obj_type_from_extension("averylongextensionnotinthetable"), -2);
    EXPECT_EQ(obj_type_from_extension(nullptr), -2);
    EXPECT_EQ(obj_type_from_extension_w(L"asm"), 1);
    EXPECT_EQ(obj_type_from_extension_w(nullptr), -2);
    EXPECT_EQ(obj_type_extension_known_w(L"drw"), 1);
    // Although the empty extension has a code, it does not count as a known extension.
    EXPECT_EQ(obj_type_extension_known_w(L""), 0);
    EXPECT_EQ(obj_type_extension_known_w(L"neu"), 0);
    EXPECT_EQ(obj_type_extension_known_w(nullptr), 0);
}

namespace {

int g_asked = 0;

// The model-file types of the kinds, as the model-file code numbers them (0 for the others).
int modelTypeOf(int code) {
    ++g_asked;
    // Codes 2 and 1 get fixed numbers that the table must match. For the other codes the table's
    // own value is returned, so those rows agree by construction.
    switch (code) {
    case 2:
        return 1;
    case 1:
        return 2;
    default:
        return obj_type_lookup(code)->model_file_type;
    }
}

} // namespace

TEST(ObjType, VerifyModelFileTypesAsksEveryRow) {
    int count = 0;
    obj_type_table(&count);
    g_asked = 0;
    EXPECT_EQ(obj_type_verify_ugc_types(modelTypeOf), 1);
    // The number of calls must equal the number of rows, which shows that the check does not stop
    // early.
    EXPECT_EQ(g_asked, count);
    // Without a callback there is nothing to compare, and the result is still 1.
    EXPECT_EQ(obj_type_verify_ugc_types(nullptr), 1);
}
