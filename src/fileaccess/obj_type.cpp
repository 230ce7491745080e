// The object-type table and its two look-ups: by extension and by code.
#include "vbase/fileaccess/obj_type.h"

#include "toolkit/wstostr_internal.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/toolkit/wstostr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row per kind: code, extension, description, name limit, two host integers, icon, model-file
// type, kind flags, reserved. Kinds that share an extension are listed with the one that a look-up by
// extension must find first. The fallback row stays last.
const Obj_type_rec kRows[] = {
    {2, "PRT", "Part", 32, -1, -1, "part", 1, 0x1, 0},
    {1, "ASM", "Assembly", 32, -1, -1, "assembly", 2, 0x1, 0},
    {4, "DRW", "Drawing", 32, -1, -1, "drawing", 4, 0x1, 0},
    {11, "SEC", "Sketch", 32, -1, -1, "sketch", 3, 0x1, 0},
    {16, "SEC", "Section", 32, -1, -1, "section", 3, 0x1, 0},
    {7, "PRF", "Profile", 32, -1, -1, "profile", 3, 0x1, 0},
    {19, "LAY", "Layout", 32, -1, -1, "layout", 5, 0x1, 0},
    {20, "PRJ", "Project", 32, -1, -1, "project", 6, 0x1, 0},
    {27, "GRP", "Group", 32, -1, -1, "group", 8, 0x1, 0},
    {33, "FRM", "Drawing Format", 32, -1, -1, "format", 9, 0x1, 0},
    {37, "MFG", "Manufacturing Assembly", 32, -1, -1, "manufacturing", 10, 0x1 | 0x4, 0},
    {47, "TOL", "Tool", 20, -1, -1, "tool", 13, 0x1, 0},
    {48, "MCH", "Machine", 20, -1, -1, "machine", 14, 0x1, 0},
    {105, "GPH", "Graph Report", 32, -1, -1, "graph", 19, 0x1, 0},
    {116, "MRK", "Markup", 32, -1, -1, "markup", 22, 0x1, 0},
    {121, "DGM", "Diagram", 32, -1, -1, "diagram", 23, 0x1, 0},
    {122, "DFT", "Draft", 32, -1, -1, "draft", 24, 0x1, 0},
    {124, "IDM", "Interchange Domain", 32, -1, -1, "interchange", 26, 0x1, 0},
    {128, "TBL", "Drawing Table", 32, -1, -1, "table", 28, 0x1, 0},
    {162, "TBL", "Draft Table", 32, -1, -1, "table", 28, 0x1, 0},
    {303, "IPJ", "Integration Project", 36, -1, -1, "integration", 39, 0x1, 0},
    {374, "NCL", "Tool Path", 36, -1, -1, "toolpath", 49, 0x1 | 0x8, 0},
    {10017, "PRT", "Instance Part", 32, -1, -1, "part", 50, 0x1, 0},
    {10016, "ASM", "Instance Assembly", 32, -1, -1, "assembly", 51, 0x1, 0},
    {309, "SRA", "Simplified Representation Accelerator", 32, -1, -1, nullptr, 52, 0x1, 0},
    {129, "PIC", "Picture", 32, -1, -1, "picture", 56, 0x1, 0},
    {12910, "FMP", "Mesh Part", 32, -1, -1, "meshpart", 58, 0x1, 0},
    {12911, "FMA", "Mesh Assembly", 32, -1, -1, "meshassembly", 59, 0x1, 0},
    {12912, "FMR", "Mesh Results", 32, -1, -1, "meshresults", 60, 0x1, 0},
    {721, "RSD", "Render Scene Data", 32, -1, -1, "scene", 61, 0x1, 0},
    {414, "FNF", "Finite Element Neutral", 80, -1, -1, nullptr, 0, 0x2, 0},
    {10020, "JAR", "Java Archive", 99, -1, -1, "archive", 0, 0x2 | 0x20, 0},
    {833, "APP", "Application", 66, -1, -1, "application", 0, 0x2, 0},
    {844, "APS", "Application Settings", 66, -1, -1, "application", 0, 0x2, 0},
    {845, "APL", "Application Layout", 66, -1, -1, "application", 0, 0x2, 0},
    {874, "APT", "Application Template", 66, -1, -1, "application", 0, 0x2, 0},
    {875, "APR", "Application Resource", 66, -1, -1, "application", 0, 0x2, 0},
    {876, "APC", "Application Configuration", 66, -1, -1, "application", 0, 0x2, 0},
    {60, "IGS", "IGES File", 81, 1, -1, "exchange", 0, 0x2 | 0x40, 0},
    {61, "STP", "STEP File", 81, 2, -1, "exchange", 0, 0x2 | 0x40, 0},
    {62, "STL", "STL File", 81, 3, -1, "exchange", 0, 0x2 | 0x40, 0},
    {63, "VDA", "VDA File", 81, 4, -1, "exchange", 0, 0x2 | 0x40, 0},
    {64, "DXF", "DXF File", 81, 5, -1, "exchange", 0, 0x2 | 0x40, 0},
    {65, "WRL", "VRML File", 81, 6, -1, "exchange", 0, 0x2 | 0x40, 0},
    {66, "CGM", "CGM File", 81, 7, -1, "exchange", 0, 0x2 | 0x40, 0},
    {90, "JPG", "JPEG Image", 256, -1, 1, "image", 0, 0x2, 0},
    {91, "TIF", "TIFF Image", 256, -1, 2, "image", 0, 0x2, 0},
    {92, "BMP", "Bitmap Image", 256, -1, 3, "image", 0, 0x2, 0},
    {93, "PNG", "PNG Image", 256, -1, 4, "image", 0, 0x2, 0},
    {94, "GIF", "GIF Image", 256, -1, 5, "image", 0, 0x2, 0},
    {95, "PDF", "PDF Document", 256, -1, -1, "document", 0, 0x2, 0},
    {146, "TXT", "Text", 260, -1, -1, "text", 0, 0x2, 0},
    {147, "LOG", "Log File", 260, -1, -1, "text", 0, 0x2, 0},
    {148, "CFG", "Configuration File", 260, -1, -1, "text", 0, 0x2, 0},
    {149, "INF", "Information File", 260, -1, -1, "text", 0, 0x2, 0},
    {-5, "DIR", "Directory", 260, -1, -1, "folder", 0, 0x2, 0},
    {-1, "", "All File", 32, -1, -1, nullptr, 0, 0, 0},
};

constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);
// Taken by position, so a row added after the current last one would silently become the answer
// for unknown codes.
const Obj_type_rec& kFallback = kRows[kRowCount - 1];

// Two sorted views of the table for binary search. They hold pointers into kRows, so a row's
// address is the same whichever look-up finds it.
struct Orders {
    std::vector<const Obj_type_rec*> byExtension; // rows with an extension and the fallback
    std::vector<const Obj_type_rec*> byCode;
};

// Built on the first call; the language makes that initialisation safe when several threads arrive
// together. The object is never deleted, so look-ups still work while static objects are being
// destroyed at exit.
const Orders& orders() {
    static const Orders* o = [] {
        auto* made = new Orders;
        for (const Obj_type_rec& r : kRows) {
            made->byCode.push_back(&r);
            // The fallback is recognised by address, which works because the loop takes rows by
            // reference. Its empty extension sorts before the others, so an empty text finds it
            // and yields -1 rather than -2.
            if (r.extension[0] || &r == &kFallback) made->byExtension.push_back(&r);
        }
        // Must stay stable: rows with equal extensions keep their table order, and the search
        // takes the first of them. "SEC" therefore gives 11, not 16, and "PRT" gives 2, not 10017.
        std::stable_sort(made->byExtension.begin(), made->byExtension.end(),
                         [](const Obj_type_rec* a, const Obj_type_rec* b) {
                             return std::strcmp(a->extension, b->extension) < 0;
                         });
        // No two rows share a code, so a search here has at most one match.
        std::stable_sort(made->byCode.begin(), made->byCode.end(),
                         [](const Obj_type_rec* a, const Obj_type_rec* b) { return a->code < b->code; });
        return made;
    }();
    return *o;
}

// The row found last by code: the same kind is asked for over and over while a name is handled.
std::atomic<const Obj_type_rec*> g_lastByCode{&kRows[0]};

} // namespace

// Hands out the table itself in its listed order, not sorted, with the fallback row included in
// the count. The caller must not free it.
extern "C" const Obj_type_rec* obj_type_table(int* count) {
    if (count) *count = kRowCount;
    return kRows;
}

// Ignores case by upper-casing a local copy before the search: "tbl" becomes "TBL" and gives 128.
// Answers -2 for null or an extension not in the table, and -1 for an empty one.
extern "C" int obj_type_from_extension(const char* extension) {
    if (!extension) return -2;
    // Room for 15 characters and the terminator; the length test below keeps the copy within it.
    char upper[16];
    size_t n = std::strlen(extension);
    if (n >= sizeof upper) return -2; // longer than every extension of the table
    // Runs to n inclusive so that the terminator is copied too. The cast keeps bytes above 127
    // from reaching char_to_upper as negative numbers.
    for (size_t i = 0; i <= n; ++i)
        upper[i] = char(char_to_upper(static_cast<unsigned char>(extension[i])));
    const auto& rows = orders().byExtension;
    auto it = std::lower_bound(rows.begin(), rows.end(), upper, [](const Obj_type_rec* r, const char* key) {
        return std::strcmp(r->extension, key) < 0;
    });
    // lower_bound stops at the first extension not less than the key, which may be a different
    // one, so equality still has to be checked.
    if (it == rows.end() || std::strcmp((*it)->extension, upper) != 0) return -2;
    return (*it)->code;
}

// The length limit applies to the converted bytes, not to the wide characters.
extern "C" int obj_type_from_extension_w(const wchar_t* extension) {
    if (!extension) return -2;
    std::string text = wstostr_string(extension, std::wcslen(extension));
    return obj_type_from_extension(text.c_str());
}

extern "C" int obj_type_extension_known_w(const wchar_t* extension) {
    if (!extension) return 0;
    int code = obj_type_from_extension_w(extension);
    // Tests the two exact values instead of the sign, because "DIR" is a known extension whose
    // code is -5. An empty extension counts as unknown.
    return code != -1 && code != -2 ? 1 : 0;
}

// Never returns null: an unknown code gets the fallback row, so the accessors below use the result
// unchecked.
extern "C" const Obj_type_rec* obj_type_lookup(int code) {
    // Relaxed order is enough, since the pointer only ever refers to constant rows. A thread that
    // reads an older value merely searches again.
    const Obj_type_rec* last = g_lastByCode.load(std::memory_order_relaxed);
    if (last->code == code) return last;
    const auto& rows = orders().byCode;
    auto it = std::lower_bound(rows.begin(), rows.end(), code,
                               [](const Obj_type_rec* r, int key) { return r->code < key; });
    if (it == rows.end() || (*it)->code != code) return &kFallback;
    // Only a real match is remembered; a miss leaves the previous row in place.
    g_lastByCode.store(*it, std::memory_order_relaxed);
    return *it;
}

// An unknown code answers 1, as the fallback row has no flags set.
extern "C" int obj_type_keeps_case(int code) {
    return (obj_type_lookup(code)->kind_flags & OBJ_TYPE_LOWER_CASE) ? 0 : 1;
}

// Returns the masked flag bit itself, so compare the result with zero, not with 1.
extern "C" int obj_type_free_names(int code) {
    return int(obj_type_lookup(code)->kind_flags & OBJ_TYPE_FREE_NAMES);
}

// Gives 20 for code 47, and the fallback's 32 for an unknown code.
extern "C" int obj_type_max_name_len(int code) {
    return obj_type_lookup(code)->name_limit;
}

// Upper case without a dot, and empty for an unknown code. It does not always reverse the look-up
// by extension: 10017 gives "PRT", which leads back to 2.
extern "C" const char* obj_type_extension(int code) {
    return obj_type_lookup(code)->extension;
}

// Compares the caller's mapping with the model-file type of each row. The fallback's code -1 is
// asked too, and rows without a model-file type expect 0. The return value is 1 even after a
// mismatch, which is reported only through dbg_err_crash.
extern "C" int obj_type_verify_ugc_types(int (*modelTypeOfCode)(int code)) {
    if (!modelTypeOfCode) return 1;
    for (const Obj_type_rec& r : kRows) {
        int answer = modelTypeOfCode(r.code);
        if (answer != r.model_file_type)
            dbg_err_crash("obj_type_verify_ugc_types", "ugc type %d != %d for type %d", answer,
                          r.model_file_type, r.code);
    }
    return 1;
}
