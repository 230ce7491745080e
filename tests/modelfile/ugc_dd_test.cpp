// Data-dictionary tables: defaults and their image, array lengths and length fields, allocation from
// file data, entry lookup, the binary array writer's runs, the value-modification hook, and tables
// read from and written to an XML document through the host's navigation functions.
#include "vbase/modelfile/ugc_dd.h"

#include "vbase/modelfile/ugc_portion.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_dd_internal.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_host_functions.h"
#include "modelfile/ugc_test_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testhost;

const char* const kName = "/m/dd.prt";

struct Lengths {
    int32_t i32;
    unsigned char u8;
    uint16_t u16;
    double d;
    int32_t capacity[8];
    int32_t* values;
};

// The tests pick entries by position: 4 is the capacity kind and 5 the length kind, both laid over
// the values pointer. A length_field counts the same positions, so 0 means i32, 1 u8, 2 u16 and 3
// the double. Inserting an entry shifts all of these numbers and the field_count of 6 in
// LengthTable.
DD_TABLE* LengthFields() {
    static DD_TABLE f[] = {
        {.name = "i32", .type = T(UGC_TYPE_INT), .offset = offsetof(Lengths, i32)},
        {.name = "u8", .type = T(UGC_TYPE_UCHAR), .offset = offsetof(Lengths, u8)},
        {.name = "u16", .type = T(UGC_TYPE_USHORT), .offset = offsetof(Lengths, u16)},
        {.name = "d", .type = T(UGC_TYPE_DOUBLE), .offset = offsetof(Lengths, d)},
        {.name = "capacity",
         .type = T(UGC_TYPE_INT, UGC_DD_PTR_CAPACITY),
         .dims = {8},
         .length_field = 0,
         .offset = offsetof(Lengths, values)},
        {.name = "byLength",
         .type = T(UGC_TYPE_INT, UGC_DD_PTR_LENGTH),
         .length_field = 0,
         .offset = offsetof(Lengths, values)},
    };
    return f;
}

DD_TABLE* LengthTable() {
    static DD_TABLE t = {
        .name = "Lengths", .type = 0, .size = sizeof(Lengths), .fields = LengthFields(), .field_count = 6};
    return &t;
}

class DdTest : public ::testing::Test {
protected:
    void SetUp() override {
        io.put(kName, "");
        ctx = std::make_unique<memio::Context>(kName, "wb+");
    }
    memio::Binding io;
    // Declared after io, so it is destroyed first: the context closes while the in-memory file it
    // writes to is still bound.
    std::unique_ptr<memio::Context> ctx;
};

TEST_F(DdTest, ArrayLengths) {
    Lengths m{};
    m.i32 = 3;
    DD_TABLE* f = LengthFields();
    // The capacity kind answers its first dimension, whatever its length field holds.
    EXPECT_EQ(ugc_get_virtual_length(*ctx, LengthTable(), &f[4], &m), 8);
    // The length kind follows length_field 0 to m.i32, which holds 3.
    EXPECT_EQ(ugc_get_virtual_length(*ctx, LengthTable(), &f[5], &m), 3);
    int32_t shape[4];
    EXPECT_EQ(ugc_get_effective_length(*ctx, LengthTable(), &f[5], &m, shape), 3);
    EXPECT_EQ(shape[0], 3);
    // Length fields of every width.
    struct Case {
        int field;
        int64_t length;
    };
    // Each length is too large for a narrower or signed reading of its field: 70000 exceeds 16
    // bits, 200 exceeds a signed char and 60000 exceeds a signed short. A width or sign mistake
    // would change the number read back.
    for (const Case& c : {Case{0, 70000}, Case{1, 200}, Case{2, 60000}}) {
        // The table is static and shared by the tests, so the changed length_field goes into a
        // copy of the entry.
        DD_TABLE e = f[5];
        e.length_field = c.field;
        ASSERT_EQ(ugc_upd_arrl_dd(*ctx, LengthTable(), &e, &m, c.length), 1);
        EXPECT_EQ(ugc_get_virtual_length(*ctx, LengthTable(), &e, &m), c.length);
    }
    EXPECT_EQ(m.u8, 200);
    EXPECT_EQ(m.u16, 60000);
    // A length field that is no integer, or none at all.
    DD_TABLE bad = f[5];
    // Position 3 is the double, which cannot hold a length: the update answers 0 and the query -1.
    bad.length_field = 3;
    EXPECT_EQ(ugc_upd_arrl_dd(*ctx, LengthTable(), &bad, &m, 1), 0);
    EXPECT_EQ(ugc_get_virtual_length(*ctx, LengthTable(), &bad, &m), -1);
    // 99 lies past the six entries of the table and must give -1, not a read behind its end.
    bad.length_field = 99;
    EXPECT_EQ(ugc_get_virtual_length(*ctx, LengthTable(), &bad, &m), -1);
    EXPECT_EQ(ugc_get_virtual_length(*ctx, LengthTable(), &f[0], &m), -1); // not an array
}

TEST_F(DdTest, AllocationFromFileDataIsBounded) {
    Lengths m{};
    DD_TABLE* f = LengthFields();
    EXPECT_EQ(ugc_dd_alloc_array(*ctx, &f[5], 1000, &m), 1);
    ASSERT_NE(m.values, nullptr);
    memmgr_freemem(m.values);
    // 2^40 elements of four bytes would be 4 TiB, a count that only damaged data would give. The
    // 64-bit literal is needed because shifting a plain int by 40 is undefined.
    EXPECT_EQ(ugc_dd_alloc_array(*ctx, &f[5], int64_t{1} << 40, &m), 0);
    // A negative count is not an error: the call succeeds and the array pointer becomes null.
    EXPECT_EQ(ugc_dd_alloc_array(*ctx, &f[5], -1, &m), 1);
    EXPECT_EQ(m.values, nullptr);
    // A growable array beyond what one array may hold.
    DD_TABLE xar = {.name = "x", .type = T(UGC_TYPE_DOUBLE, UGC_DD_XAR), .offset = offsetof(Lengths, values)};
    // Ten million doubles would take 80,000,000 bytes; the call answers 0 and the pointer stays
    // null.
    EXPECT_EQ(ugc_dd_alloc_array(*ctx, &xar, 10000000, &m), 0);
    EXPECT_EQ(m.values, nullptr);
}

TEST_F(DdTest, DefaultsAndTheirImage) {
    // Default "-1" of an integer; the Toc table's 128 x 81 text with default "#" gets nothing.
    struct S {
        int32_t a;
        double b;
        char text[8];
        char* owned;
    } s;
    // The 0x55 pattern is neither zero nor one of the defaults, so a field that ugc_apply_defaults
    // passed over would fail its check below.
    std::memset(&s, 0x55, sizeof s);
    // The default text "NULL" has two results here: the embedded character array becomes an empty
    // string, the pointer becomes null. Neither receives the four letters.
    static DD_TABLE fields[] = {
        {.name = "a", .type = T(UGC_TYPE_INT), .default_text = "-1", .offset = offsetof(S, a)},
        {.name = "b", .type = T(UGC_TYPE_DOUBLE), .default_text = "2.5", .offset = offsetof(S, b)},
        {.name = "text",
         .type = T(UGC_TYPE_STRING),
         .default_text = "NULL",
         .dims = {8},
         .offset = offsetof(S, text)},
        {.name = "owned",
         .type = T(UGC_TYPE_STRING, UGC_DD_POINTER),
         .default_text = "NULL",
         .offset = offsetof(S, owned)},
    };
    static DD_TABLE table = {.name = "S", .size = sizeof(S), .fields = fields, .field_count = 4};
    // Starts at -1 so that the 0 checked after the call must have been written by it.
    int allocated = -1;
    ugc_apply_defaults(*ctx, &table, &s, &allocated);
    EXPECT_EQ(allocated, 0);
    EXPECT_EQ(s.a, -1);
    EXPECT_EQ(s.b, 2.5);
    EXPECT_STREQ(s.text, "");
    EXPECT_EQ(s.owned, nullptr);
    std::vector<char16_t> toc(128 * 81, u'x');
    ugc_apply_defaults(*ctx, ugc_toc_table(), toc.data(), &allocated);
    EXPECT_EQ(toc[0], u'x');
    // The image belongs to one read operation: it is made anew after the next one begins.
    S t{};
    ugc_next_read_stamp();
    ugc_dd_defaults(*ctx, &table, &t);
    // The second ugc_dd_defaults call falls into the same read operation and must leave this stamp
    // as it is. Only the call after the next ugc_next_read_stamp may change it.
    const int stamp = table.image_stamp;
    ASSERT_NE(table.default_image, nullptr);
    ugc_dd_defaults(*ctx, &table, &t);
    EXPECT_EQ(table.image_stamp, stamp);
    ugc_next_read_stamp();
    ugc_dd_defaults(*ctx, &table, &t);
    EXPECT_NE(table.image_stamp, stamp);
    EXPECT_EQ(t.a, -1);
}

TEST_F(DdTest, EntryLookupGoesRoundOnce) {
    DD_TABLE* t = SampleTable();
    EXPECT_STREQ(ugc_find_dd_entry(t, "d", *ctx)->name, "d");
    EXPECT_STREQ(ugc_find_dd_entry(t, "c", *ctx)->name, "c");
    EXPECT_STREQ(ugc_find_dd_entry(t, "i", *ctx)->name, "i"); // found after wrapping around
    EXPECT_EQ(ugc_find_dd_entry(t, "nothing", *ctx), nullptr);
    EXPECT_STREQ(ugc_find_dd_entry(t, "list", nullptr)->name, "list");
    EXPECT_EQ(ugc_find_dd_entry(t, "merged_srfs", *ctx), nullptr);
    // The last lookup found nothing, and after it the context remembers no table.
    EXPECT_EQ(ctx->get()->lastTable, nullptr);
}

TEST_F(DdTest, BinaryArrayRuns) {
    struct Case {
        std::vector<int32_t> values;
        std::string bytes;
    };
    // A value is written once and followed by its repeats: 0xE4 stands for one more, 0xE6 for
    // three more, and 0xE7 takes the number from the next byte. Four fives thus become 05 E6, and
    // five nines become 09 E7 04.
    const Case cases[] = {
        {{5, 5, 5, 5, 7}, "\x05\xE6\x07"},
        {{9, 9, 9, 9, 9}, "\x09\xE7\x04"},
        {{1, 2, 2}, "\x01\x02\xE4"},
        {{-1, -1}, "\xF6\xE4"},
    };
    ugc_file* f = *ctx;
    f->flags |= UGC_FLAG_BINARY;
    for (const Case& c : cases) {
        // Each case starts again at the front of the buffer, so that the bytes up to cur are the
        // output of this case alone.
        f->cur = f->buf;
        ugc22_write_array(f, c.values.data(), UGC_TYPE_INT, static_cast<int64_t>(c.values.size()), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(f->buf), static_cast<size_t>(f->cur - f->buf)),
                  c.bytes);
    }
    // Arrays of pointers: a null element is 0xE1.
    int32_t a = 3, b = 3;
    // The null between &a and &b ends the run, so the second 3 is written in full although the
    // values are equal. Only the repeated &b shrinks to 0xE4.
    const int32_t* pointers[] = {&a, nullptr, &b, &b};
    f->cur = f->buf;
    ugc22_write_array(f, pointers, UGC_TYPE_INT | UGC_TYPE_POINTER, 4, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->buf), static_cast<size_t>(f->cur - f->buf)),
              "\x03\xE1\x03\xE4");
    ugc_reset_output(f);
}

TEST_F(DdTest, ValueModificationHook) {
    struct S {
        int32_t n;
        char* name;
    };
    static DD_TABLE fields[] = {
        {.name = "n", .type = T(UGC_TYPE_INT), .offset = offsetof(S, n)},
        {.name = "name", .type = T(UGC_TYPE_STRING, UGC_DD_POINTER), .offset = offsetof(S, name)},
    };
    static DD_TABLE table = {.name = "S", .size = sizeof(S), .fields = fields, .field_count = 2};
    // The hook is a lambda without captures, passed as a plain function, so what it shares with
    // the test has to be static.
    static std::vector<std::string> offered;
    static bool lengthen = false;
    ugc_set_mod_val_hook(
        *ctx,
        [](ugc_file*, ugc_mod_val* v, void*) {
            offered.push_back(v->name);
            if (v->code == UGC_TYPE_INT) {
                *static_cast<int32_t*>(v->value) += 1000;
                v->changed = 1;
            } else if (v->code == UGC_TYPE_STRING) {
                std::strcpy(static_cast<char*>(v->value), lengthen ? "much longer text" : "ab");
                v->changed = 1;
            }
        },
        nullptr);
    char text[] = "abcd";
    S s{5, text};
    ASSERT_EQ(ugc_writestruct(*ctx, 0, &table, &s, nullptr), 0);
    // The second write offers a replacement of 16 characters for the four of "abcd". It is not
    // taken over and the old text is written, whereas the shorter "ab" was accepted in the first
    // write.
    lengthen = true;
    ASSERT_EQ(ugc_writestruct(*ctx, 0, &table, &s, nullptr), 0);
    // The lines are still in the context's buffer; without the flush the comparison with the
    // stored file would miss them.
    ugc_flush_buffer(*ctx);
    EXPECT_EQ(io.get(kName), "0 S\n1 n 1005\n1 name ab\n0 S\n1 n 1005\n1 name abcd\n");
    EXPECT_EQ(offered, (std::vector<std::string>{"n", "name", "n", "name"}));
    EXPECT_EQ(s.n, 5); // the structure itself is left alone
    EXPECT_EQ(ctx->get()->modChanged, 1);
    // Texts of 4,096 bytes or more are not offered.
    std::string big(5000, 'z');
    void* value = big.data();
    EXPECT_EQ(ugc_maybe_mod_val(UGC_TYPE_STRING, "", "big", *ctx, &value), 0);
    EXPECT_EQ(value, big.data());
    // With a hook, tags are compressed and not binary.
    ugc_tag_options o;
    ugc_decode_tag_control(*ctx, 0, &o);
    EXPECT_EQ(o.compress, 1);
    EXPECT_EQ(o.binary, 0);
}

// A document model of the host's XML navigation: elements with a name, a value and children.
struct Element {
    std::string name, value;
    int flags = 0;
    std::vector<std::unique_ptr<Element>> children;
    Element* parent = nullptr;
};

// Writing needs only one position, since parent leads back up; reading keeps a stack with one
// entry per open level. The writing pointer refers to the object's own root, so a Document must
// stay where it was created.
struct Document {
    Element root;
    Element* writing = &root;                      // where added elements go
    std::vector<std::pair<Element*, int>> reading; // (node, index of its current child)
};
// The navigation functions receive no pointer to the document, so they find it here. It must be
// set before the first of them is called.
Document* g_doc = nullptr;

// Gives null when no level is open, when a level was entered but not yet advanced (index -1), and
// when the index has run past the last child.
Element* Current() {
    if (g_doc->reading.empty()) return nullptr;
    auto& [node, index] = g_doc->reading.back();
    return index >= 0 && index < static_cast<int>(node->children.size())
               ? node->children[static_cast<size_t>(index)].get()
               : nullptr;
}

int XmlAdd(ugc_file*, const char* name, const char* value, int flags) {
    auto e = std::make_unique<Element>();
    e->name = name;
    e->value = value;
    e->flags = flags;
    e->parent = g_doc->writing;
    Element* added = e.get();
    g_doc->writing->children.push_back(std::move(e));
    if (flags & 6) g_doc->writing = added; // structures and arrays hold what follows
    return 0;
}
// One function closes levels for both directions. An open reading level is popped first; only with
// none open does the writing position move to its parent, and at the root nothing happens.
int XmlPop(ugc_file*) {
    if (!g_doc->reading.empty()) {
        g_doc->reading.pop_back();
    } else if (g_doc->writing->parent) {
        g_doc->writing = g_doc->writing->parent;
    }
    return 0;
}
// A nonzero first opens a level: the document's first element at the start, later the current
// element. The index starts at -1, so the increment lands on child 0. For three children the calls
// answer 0, 0, 0 and then 4. A level without children is opened too and answers 4 at once. With
// first zero, a level must already be open.
int XmlMove(ugc_file*, int first) {
    if (first) {
        Element* into = g_doc->reading.empty() ? g_doc->root.children[0].get() : Current();
        if (!into) return 4;
        g_doc->reading.emplace_back(into, -1);
    }
    auto& [node, index] = g_doc->reading.back();
    return ++index < static_cast<int>(node->children.size()) ? 0 : 4;
}
int XmlValue(ugc_file*, char* text) {
    Element* e = Current();
    std::snprintf(text, UGC_LINE_SIZE, "%s %s", e->name.c_str(), e->value.c_str());
    return 0;
}
// For an array element the value text is its length, so no separate attribute is stored.
int XmlArrayLength(ugc_file*, char* text) {
    std::snprintf(text, UGC_LINE_SIZE, "%s", Current()->value.c_str());
    return 0;
}
// Walks the children without opening a level, so the reading position is the same afterwards.
int XmlVisit(ugc_file*, int (*callback)(const char*, int, void*), void* closure, int) {
    Element* e = Current();
    for (size_t i = 0; i < e->children.size(); ++i)
        callback(e->children[i]->value.c_str(), static_cast<int>(i), closure);
    return static_cast<int>(e->children.size());
}

struct Info {
    int32_t id;
    char title[16];
    Point where;
    int32_t count;
    int32_t* marks;
};

// The length_field 3 of marks points to count, counting from zero. The nested where entry takes
// its members from PointFields, whose count of 3 must be kept in step.
DD_TABLE* InfoTable() {
    static DD_TABLE fields[] = {
        {.name = "id", .type = T(UGC_TYPE_INT), .offset = offsetof(Info, id)},
        {.name = "title", .type = T(UGC_TYPE_STRING), .dims = {16}, .offset = offsetof(Info, title)},
        {.name = "where",
         .type = T(0),
         .size = sizeof(Point),
         .fields = PointFields(),
         .field_count = 3,
         .offset = offsetof(Info, where)},
        {.name = "count", .type = T(UGC_TYPE_INT), .offset = offsetof(Info, count)},
        {.name = "marks",
         .type = T(UGC_TYPE_INT, UGC_DD_PTR_LENGTH),
         .length_field = 3,
         .offset = offsetof(Info, marks)},
    };
    static DD_TABLE t = {
        .name = "OrvXMLInfo", .type = 0, .size = sizeof(Info), .fields = fields, .field_count = 5};
    return &t;
}

TEST_F(DdTest, XmlDocuments) {
    Document doc;
    g_doc = &doc;
    HostFunctions host;
    host.Bind("xmldoc_add_ent_and_value", XmlAdd);
    host.Bind("xmldoc_pop_active_node", XmlPop);
    host.Bind("xmldoc_move_to_next_node", XmlMove);
    host.Bind("xmldoc_get_cur_element_value", XmlValue);
    host.Bind("xmldoc_get_active_arrlen_attr", XmlArrayLength);
    host.Bind("xmldoc_visit_array_nodes", XmlVisit);
    // With this variant the ordinary ugc_writestruct and ugc_readstruct calls go through the bound
    // functions and fill or read doc.
    ctx->get()->headerVariant = 4;
    int32_t marks[] = {4, 5, 6};
    Info in{7, "xml title", {1.5, 2.5, 3.5}, 3, marks};
    // Not registered: refused, the process goes on.
    EXPECT_EQ(ugc_writestruct(*ctx, 0, InfoTable(), &in, nullptr), UGC_REFUSED);
    EXPECT_TRUE(doc.root.children.empty());
    ASSERT_EQ(xml_ddt_register_entry("OrvXMLInfo", InfoTable()), 1);
    int row = 0;
    EXPECT_EQ(ugc_xml_ddt_registered(InfoTable(), &row), 1);
    EXPECT_EQ(row, 1);
    ASSERT_EQ(ugc_writestruct(*ctx, 0, InfoTable(), &in, nullptr), 0);
    ASSERT_EQ(doc.root.children.size(), 1u);
    // One child for each table entry: where and marks count as one each and keep their members
    // below them.
    EXPECT_EQ(doc.root.children[0]->children.size(), 5u);
    Info out{};
    EXPECT_EQ(ugc_readstruct(*ctx, 0, InfoTable(), &out), 0);
    EXPECT_EQ(out.id, 7);
    EXPECT_STREQ(out.title, "xml title");
    EXPECT_EQ(out.where.y, 2.5);
    ASSERT_EQ(out.count, 3);
    ASSERT_NE(out.marks, nullptr);
    EXPECT_EQ(out.marks[2], 6);
    // Reading allocated out.marks, so the table frees it. The marks of the written structure are a
    // local array and must not be released this way.
    ugc_dd_free_struct(InfoTable(), &out, 0);
    // The registration and g_doc outlive this function, while doc does not; both are cleared so
    // that no later test meets them.
    xml_ddt_register_entry("OrvXMLInfo", nullptr);
    g_doc = nullptr;
}

} // namespace
