// A test host's data-dictionary tables: a structure with a field of every value type, fixed and
// outside-held arrays, inline and allocated texts, an inline and a pointer-held structure, a
// growable array of structures, an array of texts and a linked list; helpers to fill, compare and
// release it, and to write a small model file around it.
#pragma once

#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_dd.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_toc.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testhost {

// Three doubles leave no padding in practice, so Diff can compare whole points with memcmp. A byte
// comparison is stricter than ==, since 0.0 and -0.0 count as different.
struct Point {
    double x, y, z;
};

struct Node {
    int32_t value;
    char label[8];
    Node* next;
};

// Has to stay a plain structure, because the table addresses members by offsetof. Copying it
// copies only the pointers, so two copies share the same texts, arrays and list, and just one of
// them may be passed to FreeSample.
struct Sample {
    int32_t i;
    double d;
    char text[16];
    char c;
    int16_t s;
    float fl;
    unsigned char uc;
    uint16_t us;
    uint32_t ui;
    char16_t wide[12];
    int32_t i11;
    char* owned;
    char16_t* wideOwned;
    int32_t fixed[5];
    // Number of doubles that values points to; the table and Diff both take the array's length
    // from here.
    int32_t count;
    double* values;
    Point origin;
    Point* extra;
    Point* points; // growable array (xar)
    char names[3][10];
    Node* list;
    int32_t missing; // default -1, never written
};

// Combines a value type code with layout flags into one type word. Code 0 stands for a structure,
// whose members are then given by the entry's own fields and size.
constexpr uint32_t T(int code, uint32_t flags = 0) {
    return static_cast<uint32_t>(code) | flags;
}

// The array is static, so the returned pointer stays valid and every caller gets the same table.
// SampleFields uses it for origin, extra and points alike, so a change here affects all three.
inline DD_TABLE* PointFields() {
    static DD_TABLE f[] = {
        {.name = "x", .type = T(UGC_TYPE_DOUBLE), .offset = offsetof(Point, x)},
        {.name = "y", .type = T(UGC_TYPE_DOUBLE), .offset = offsetof(Point, y)},
        {.name = "z", .type = T(UGC_TYPE_DOUBLE), .offset = offsetof(Point, z)},
    };
    return f;
}

// The entry for next carries only flags, with no size or fields: it links to another structure of
// the kind being described. Node's size and member table come from the list entry in SampleFields.
inline DD_TABLE* NodeFields() {
    static DD_TABLE f[] = {
        {.name = "value", .type = T(UGC_TYPE_INT), .offset = offsetof(Node, value)},
        {.name = "label", .type = T(UGC_TYPE_STRING), .dims = {8}, .offset = offsetof(Node, label)},
        {.name = "next", .type = T(0, UGC_DD_POINTER | UGC_DD_LINK), .offset = offsetof(Node, next)},
    };
    return f;
}

// The order of entries matters, because length_field is a zero-based index into this same array:
// entry 14 is count, which gives the length of values. Inserting or removing an entry before count
// means changing that index, and any change in the number of entries means changing field_count in
// SampleTable. The dims must match the array bounds in Sample; for names, {3, 10} is three texts
// of ten bytes each, terminator included.
inline DD_TABLE* SampleFields() {
    static DD_TABLE f[] = {
        {.name = "i", .type = T(UGC_TYPE_INT), .offset = offsetof(Sample, i)},
        {.name = "d", .type = T(UGC_TYPE_DOUBLE), .offset = offsetof(Sample, d)},
        {.name = "text", .type = T(UGC_TYPE_STRING), .dims = {16}, .offset = offsetof(Sample, text)},
        {.name = "c", .type = T(UGC_TYPE_CHAR), .offset = offsetof(Sample, c)},
        {.name = "s", .type = T(UGC_TYPE_SHORT), .offset = offsetof(Sample, s)},
        {.name = "fl", .type = T(UGC_TYPE_FLOAT), .offset = offsetof(Sample, fl)},
        {.name = "uc", .type = T(UGC_TYPE_UCHAR), .offset = offsetof(Sample, uc)},
        {.name = "us", .type = T(UGC_TYPE_USHORT), .offset = offsetof(Sample, us)},
        {.name = "ui", .type = T(UGC_TYPE_UINT), .offset = offsetof(Sample, ui)},
        {.name = "wide", .type = T(UGC_TYPE_WSTRING), .dims = {12}, .offset = offsetof(Sample, wide)},
        {.name = "i11", .type = T(UGC_TYPE_INT32), .offset = offsetof(Sample, i11)},
        {.name = "owned", .type = T(UGC_TYPE_STRING, UGC_DD_POINTER), .offset = offsetof(Sample, owned)},
        {.name = "wideOwned",
         .type = T(UGC_TYPE_WSTRING, UGC_DD_POINTER),
         .offset = offsetof(Sample, wideOwned)},
        {.name = "fixed",
         .type = T(UGC_TYPE_INT, UGC_DD_FIXED),
         .dims = {5},
         .offset = offsetof(Sample, fixed)},
        {.name = "count", .type = T(UGC_TYPE_INT), .offset = offsetof(Sample, count)},
        {.name = "values",
         .type = T(UGC_TYPE_DOUBLE, UGC_DD_PTR_LENGTH),
         .length_field = 14,
         .offset = offsetof(Sample, values)},
        {.name = "origin",
         .type = T(0),
         .size = sizeof(Point),
         .fields = PointFields(),
         .field_count = 3,
         .offset = offsetof(Sample, origin)},
        {.name = "extra",
         .type = T(0, UGC_DD_POINTER),
         .size = sizeof(Point),
         .fields = PointFields(),
         .field_count = 3,
         .offset = offsetof(Sample, extra)},
        {.name = "points",
         .type = T(0, UGC_DD_XAR),
         .size = sizeof(Point),
         .fields = PointFields(),
         .field_count = 3,
         .offset = offsetof(Sample, points)},
        {.name = "names",
         .type = T(UGC_TYPE_STRING, UGC_DD_FIXED),
         .dims = {3, 10},
         .offset = offsetof(Sample, names)},
        {.name = "list",
         .type = T(0, UGC_DD_POINTER),
         .size = sizeof(Node),
         .fields = NodeFields(),
         .field_count = 3,
         .offset = offsetof(Sample, list)},
        {.name = "missing",
         .type = T(UGC_TYPE_INT, UGC_DD_NOT_WRITTEN),
         .default_text = "-1",
         .offset = offsetof(Sample, missing)},
    };
    return f;
}

/// The structure's table.
inline DD_TABLE* SampleTable() {
    static DD_TABLE t = {
        .name = "Sample", .type = 0, .size = sizeof(Sample), .fields = SampleFields(), .field_count = 22};
    return &t;
}

// Copies the text, terminator included, into memory from memmgr_getmem, so that fields filled here
// are allocated the same way as the sample's other blocks. The argument must not be null.
inline char* Dup(const char* s) {
    const size_t n = std::strlen(s) + 1;
    auto* p = static_cast<char*>(memmgr_getmem(n));
    std::memcpy(p, s, n);
    return p;
}

// Counts 16-bit units, not characters or bytes, then copies them with the terminator: the ten-unit
// text used in MakeSample takes 11 * 2 = 22 bytes.
inline char16_t* Dup16(const char16_t* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    auto* p = static_cast<char16_t*>(memmgr_getmem((n + 1) * sizeof(char16_t)));
    std::memcpy(p, s, (n + 1) * sizeof(char16_t));
    return p;
}

/// A sample whose values depend on seed, with a list of listLength nodes.
inline Sample MakeSample(int seed, int listLength = 3) {
    // Zeroing first leaves list null when listLength is 0, and extra has a defined value before it
    // is chosen.
    Sample s{};
    // Seeds are meant to be small: the product overflows an int beyond a magnitude of 1739, and
    // -300 * seed leaves the 16-bit range from 110 on.
    s.i = -1234567 * seed;
    // Neither term has an exact binary form in general, and Diff compares with !=, so a text form
    // that drops digits shows up as a difference.
    s.d = 0.1 * seed + 1.0 / 3.0;
    std::snprintf(s.text, sizeof s.text, "text %d", seed);
    s.c = static_cast<char>('a' + seed % 26);
    s.s = static_cast<int16_t>(-300 * seed);
    s.fl = 1.5f * static_cast<float>(seed) + 0.125f;
    // This and the next two values lie above the signed maximum of their width (127, 32767 and
    // 2147483647), so treating them as signed would change them.
    s.uc = static_cast<unsigned char>(200 + seed % 50);
    s.us = static_cast<uint16_t>(60000 + seed);
    s.ui = 4000000000u - static_cast<uint32_t>(seed);
    // Five units, one of them outside ASCII, plus one digit and the terminator make 7 of the 12
    // available.
    const std::u16string wide = u"w\u00e9de " + std::u16string(1, static_cast<char16_t>(u'0' + seed % 10));
    std::memcpy(s.wide, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    s.i11 = seed * 11;
    s.owned = Dup(("owned, with blanks " + std::to_string(seed)).c_str());
    s.wideOwned = Dup16(u"\u00fcber-owned");
    for (int k = 0; k < 5; ++k)
        s.fixed[k] = k < 4 ? 7 : 8; // a run of four sevens
    s.count = 40;
    s.values = static_cast<double*>(memmgr_getmem(sizeof(double) * 40));
    // Ten equal values followed by a rising series, so both repeated and changing data occur; with
    // seed 1, values[9] is 2.5 and values[10] is 10 * 0.25 + 1 = 3.5.
    for (int k = 0; k < 40; ++k)
        s.values[k] = k < 10 ? 2.5 : k * 0.25 + seed;
    s.origin = Point{1.0 * seed, -2.0, 1e-7};
    // Odd seeds leave the pointer null and even seeds fill it, so two neighbouring seeds cover
    // both cases.
    s.extra = seed % 2 ? nullptr : static_cast<Point*>(memmgr_getmem(sizeof(Point)));
    if (s.extra) *s.extra = Point{3.25, 4.5, -5.75};
    s.points = static_cast<Point*>(xar_alloc(0, sizeof(Point), 4));
    for (int k = 0; k < 3; ++k) {
        Point p{static_cast<double>(k), seed + 0.5, -k * 2.0};
        // Takes the address of the array pointer, not the pointer itself, so that growing the
        // array can update s.points.
        xar_append(&s.points, 1, &p);
    }
    // The three texts cover a plain word, an empty text and one with a comma; the last has nine
    // characters and fills its ten bytes exactly with the terminator.
    std::strcpy(s.names[0], "alpha");
    std::strcpy(s.names[1], "");
    std::strcpy(s.names[2], "gam,delta");
    Node* tail = nullptr;
    for (int k = 0; k < listLength; ++k) {
        auto* n = static_cast<Node*>(memmgr_getmem(sizeof(Node)));
        n->value = k * seed;
        // The remainder keeps the label to at most "n99999", seven bytes with the terminator,
        // within the eight of label.
        std::snprintf(n->label, sizeof n->label, "n%d", k % 100000);
        if (tail)
            tail->next = n;
        else
            s.list = n;
        tail = n;
    }
    // Differs from the table's default of -1, so a test can tell a default filled in on reading
    // from the original value. Diff leaves this field out.
    s.missing = 99;
    return s;
}

/// Releases what MakeSample or a reader allocated in a sample.
inline void FreeSample(Sample& s) {
    // Releasing is driven by the table, so a new pointer field in Sample needs its entry in
    // SampleFields to be covered here.
    ugc_dd_free_struct(SampleTable(), &s, 0);
}

/// Describes the first difference between two samples ("" when they are equal field for field).
inline std::string Diff(const Sample& a, const Sample& b) {
    // Two null texts are equal, and a null text differs from an empty one.
    auto same16 = [](const char16_t* x, const char16_t* y) {
        if (!x || !y) return x == y;
        return std::u16string(x) == std::u16string(y);
    };
    if (a.i != b.i) return "i";
    if (a.d != b.d) return "d";
    if (std::strcmp(a.text, b.text) != 0) return "text";
    if (a.c != b.c) return "c";
    if (a.s != b.s) return "s";
    if (a.fl != b.fl) return "fl";
    if (a.uc != b.uc) return "uc";
    if (a.us != b.us) return "us";
    if (a.ui != b.ui) return "ui";
    if (!same16(a.wide, b.wide)) return "wide";
    if (a.i11 != b.i11) return "i11";
    if ((a.owned == nullptr) != (b.owned == nullptr) || (a.owned && std::strcmp(a.owned, b.owned) != 0))
        return "owned";
    if (!same16(a.wideOwned, b.wideOwned)) return "wideOwned";
    if (std::memcmp(a.fixed, b.fixed, sizeof a.fixed) != 0) return "fixed";
    // Checked before the values, so that the loop below can use a.count as the bound for both
    // arrays.
    if (a.count != b.count) return "count";
    for (int k = 0; k < a.count; ++k)
        if (a.values[k] != b.values[k]) return "values[" + std::to_string(k) + "]";
    if (std::memcmp(&a.origin, &b.origin, sizeof a.origin) != 0) return "origin";
    if ((a.extra == nullptr) != (b.extra == nullptr) ||
        (a.extra && std::memcmp(a.extra, b.extra, sizeof(Point)) != 0))
        return "extra";
    // A null array counts as zero elements, so it equals an allocated but empty one.
    const int na = a.points ? xar_count(&a.points) : 0, nb = b.points ? xar_count(&b.points) : 0;
    if (na != nb) return "points count";
    for (int k = 0; k < na; ++k)
        if (std::memcmp(&a.points[k], &b.points[k], sizeof(Point)) != 0) return "points";
    for (int k = 0; k < 3; ++k)
        if (std::strcmp(a.names[k], b.names[k]) != 0) return "names[" + std::to_string(k) + "]";
    const Node* x = a.list;
    const Node* y = b.list;
    // Runs while either list has a node; the check inside returns before the step could follow a
    // null pointer. Lists of 3 and 2 nodes that otherwise agree give "list length at 2".
    for (int k = 0; x || y; ++k, x = x->next, y = y->next) {
        if (!x || !y) return "list length at " + std::to_string(k);
        if (x->value != y->value || std::strcmp(x->label, y->label) != 0)
            return "list node " + std::to_string(k);
    }
    return "";
}

/// The header, banner and an empty table of contents of a model file of version 1400 (header form
/// 2, second header number 2), as the host writes them before its body.
inline std::string FileStart(int variant = 0) {
    const std::string head = "#UGC:2 PART 1400 660 0 0 " + std::to_string(variant) + " 0 0 0 ";
    // Starts with the line break that ends the header line, right after the offset digits.
    const std::string rest = "\n#- UOBJ_ID 1 2 3\n#-END_OF_UGC_HEADER\n";
    // The banner follows the header; its offset is the header's last number (eight hex digits).
    const size_t banner = head.size() + 8 + rest.size();
    char hex[16];
    // The zero-padded width makes the digits take exactly the 8 characters already counted in
    // banner. With variant 0 the sum is 33 + 8 + 38 = 79, written as 0000004f; variant 10 adds a
    // character and gives 00000050.
    std::snprintf(hex, sizeof hex, "%08zx", banner);
    return head + hex + rest;
}

/// The banner line.
inline const char* Banner() {
    return "VELMORA test model";
}

} // namespace testhost
