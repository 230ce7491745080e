// Structure reading and writing: text (variants 0 and 1) and binary round trips of every field kind,
// the text form's runs, line wraps and null structures, linked lists without nesting and their
// loops, unknown fields, chosen structures, and corrupt binary records.
#include "vbase/modelfile/ugc_struct.h"

#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_text.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_test_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace testhost;

const char* const kName = "/m/body.prt";

class StructTest : public ::testing::Test {
protected:
    // Writes the structures at level 0 into a fresh file with the variant (binary when binary).
    std::string Write(const std::vector<const Sample*>& samples, int variant, bool binary) {
        io.put(kName, "");
        memio::Context w(kName, "wb+");
        w.get()->headerVariant = variant;
        w.get()->version = 1400;
        if (binary) {
            w.get()->flags |= UGC_FLAG_BINARY;
            w.get()->cur = w.get()->buf;
        }
        for (const Sample* s : samples)
            EXPECT_EQ(ugc_writestruct(w, 0, SampleTable(), s, nullptr), 0);
        if (!binary) ugc_write_bytes(w, "#END_OF_UGC\n", 12);
        EXPECT_EQ(ugc_flush_buffer(w), 0);
        return io.get(kName);
    }

    // Reads structures back from the file as written.
    std::vector<Sample> Read(int variant, bool binary, size_t n, int* result = nullptr) {
        memio::Context r(kName, "rb");
        r.get()->headerVariant = variant;
        r.get()->version = 1400;
        std::vector<Sample> out(n);
        if (binary) {
            r.get()->flags |= UGC_FLAG_BINARY;
            r.get()->cur = r.get()->buf;
        }
        for (size_t k = 0; k < n; ++k) {
            int got = 0;
            if (!binary) {
                char text[UGC_LINE_SIZE];
                EXPECT_NE(ugc_next_entry(r, text, 0), nullptr);
            }
            got = ugc_readstruct(r, 0, SampleTable(), &out[k]);
            if (result) *result = got;
            EXPECT_EQ(got, 0) << "structure " << k;
        }
        return out;
    }

    memio::Binding io;
};

TEST_F(StructTest, RoundTripsInEveryForm) {
    struct Form {
        const char* name;
        int variant;
        bool binary;
    };
    const Form forms[] = {{"text", 0, false}, {"numbered text", 1, false}, {"binary", 0, true}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        Sample a = MakeSample(1), b = MakeSample(2, 0);
        Write({&a, &b, &a}, form.variant, form.binary);
        std::vector<Sample> got = Read(form.variant, form.binary, 3);
        EXPECT_EQ(Diff(a, got[0]), "");
        EXPECT_EQ(Diff(b, got[1]), "");
        EXPECT_EQ(Diff(a, got[2]), "");
        EXPECT_EQ(got[0].missing, -1); // not written: its default
        for (Sample& s : got)
            FreeSample(s);
        FreeSample(a);
        FreeSample(b);
    }
}

TEST_F(StructTest, TextFormLines) {
    Sample a = MakeSample(1, 2);
    const std::string text = Write({&a}, 0, false);
    // A run of four sevens, then 8; an array head carries its shape.
    EXPECT_NE(text.find("1 fixed [5]\n2 4*7,8\n"), std::string::npos) << text;
    // A pointer-held structure with data, and a null one.
    EXPECT_NE(text.find("1 extra NULL\n"), std::string::npos);
    // A list's elements follow each other at one level.
    EXPECT_NE(text.find("1 list ->\n2 value 0\n2 label n0\n2 next ->\n2 value 1\n2 label n1\n2 next NULL\n"),
              std::string::npos)
        << text;
    // Long value lines end with "," and go on one level deeper.
    const size_t values = text.find("1 values [40]\n2 10*2.5,");
    ASSERT_NE(values, std::string::npos) << text;
    const size_t lineEnd = text.find('\n', values + 14);
    EXPECT_EQ(text[lineEnd - 1], ',');
    EXPECT_LE(lineEnd - (values + 16), 79u); // 78 characters of values and the comma
    EXPECT_EQ(text.compare(lineEnd + 1, 2, "3 "), 0);
    FreeSample(a);

    // Variant 1 numbers each name once per write, declaring it first.
    Sample b = MakeSample(4, 0);
    const std::string numbered = Write({&b, &b}, 1, false);
    EXPECT_EQ(numbered.compare(0, 12, "@Sample 1 0\n"), 0) << numbered;
    EXPECT_NE(numbered.find("@i 2 1\n1 2 -4938268\n"), std::string::npos) << numbered;
    EXPECT_NE(numbered.find("\n@Sample "), std::string::npos); // the second write declares again
    FreeSample(b);
}

TEST_F(StructTest, UnknownFieldsAreSkippedWhole) {
    io.put(kName, "1 i 5\n"
                  "1 unknown ->\n2 deep 1\n3 deeper 2\n2 more 3\n"
                  "1 d 2.5\n"
                  "1 alsoUnknown [2]\n2 1,2\n"
                  "1 count 0\n"
                  "0 Next\n");
    memio::Context r(kName, "rb");
    r.get()->version = 1400;
    Sample s{};
    EXPECT_EQ(ugc_readstruct(r, 0, SampleTable(), &s), 0);
    EXPECT_EQ(s.i, 5);
    EXPECT_EQ(s.d, 2.5);
    char text[UGC_LINE_SIZE];
    ASSERT_NE(ugc_next_entry(r, text, 0), nullptr); // the next structure's head is still there
    EXPECT_STREQ(text, "Next");
    FreeSample(s);
}

TEST_F(StructTest, LongListsAreWrittenAndReadWithoutNesting) {
    for (bool binary : {false, true}) {
        Sample a = MakeSample(3, 10000);
        Write({&a}, 0, binary);
        std::vector<Sample> got = Read(0, binary, 1);
        EXPECT_EQ(Diff(a, got[0]), "") << (binary ? "binary" : "text");
        FreeSample(got[0]);
        FreeSample(a);
    }
}

TEST_F(StructTest, ListThatLoopsIsRefused) {
    Sample a = MakeSample(1, 3);
    a.list->next->next->next = a.list->next; // the third node leads back to the second
    io.put(kName, "");
    for (bool binary : {false, true}) {
        memio::Context w(kName, "wb+");
        if (binary) {
            w.get()->flags |= UGC_FLAG_BINARY;
            w.get()->cur = w.get()->buf;
        }
        EXPECT_EQ(ugc_writestruct(w, 0, SampleTable(), &a, nullptr), UGC_REFUSED);
    }
    a.list->next->next->next = nullptr;
    FreeSample(a);
}

TEST_F(StructTest, NestingBeyondTheLimitIsRefused) {
    // A chain of pointer-held structures of one table, each inside the one before.
    struct Chain {
        Chain* inner;
    };
    static DD_TABLE fields[1];
    fields[0] = DD_TABLE{.name = "inner",
                         .type = T(0, UGC_DD_POINTER),
                         .size = sizeof(Chain),
                         .fields = fields,
                         .field_count = 1,
                         .offset = 0};
    // Tables are static, as a host's are: their caches live as long as they do.
    static DD_TABLE table = {
        .name = "Chain", .type = 0, .size = sizeof(Chain), .fields = fields, .field_count = 1};
    std::vector<Chain> chain(UGC_MAX_NESTING + 5);
    for (size_t k = 0; k + 1 < chain.size(); ++k)
        chain[k].inner = &chain[k + 1];
    io.put(kName, "");
    memio::Context w(kName, "wb+");
    EXPECT_EQ(ugc_writestruct(w, 0, &table, chain.data(), nullptr), UGC_REFUSED);

    // A file that nests them that deep ends the read with 26.
    std::string text;
    for (int k = 1; k < UGC_MAX_NESTING + 10; ++k)
        text += std::to_string(k) + " inner ->\n";
    io.put(kName, text);
    memio::Context r(kName, "rb");
    r.get()->version = 1400;
    Chain* got = nullptr;
    Chain top{};
    EXPECT_EQ(ugc_readstruct(r, 0, &table, &top), UGC_CORRUPT);
    (void)got;
    ugc_dd_free_struct(&table, &top, 0);
}

// Chosen structures: a field whose structure the selector picks, named after it on writing.
struct Circle {
    double radius;
};
struct Square {
    int32_t side;
};
struct Shape {
    int32_t kind;
    void* body;
};

DD_TABLE* ShapeFields();

DD_TABLE* SelectBody(const void*, const void* parent) {
    return &ShapeFields()[1].fields[static_cast<const Shape*>(parent)->kind];
}

DD_TABLE* ShapeFields() {
    static DD_TABLE circle[] = {{.name = "radius", .type = T(UGC_TYPE_DOUBLE), .offset = 0}};
    static DD_TABLE square[] = {{.name = "side", .type = T(UGC_TYPE_INT), .offset = 0}};
    static DD_TABLE bodies[] = {
        {.name = "circle", .type = T(0), .size = sizeof(Circle), .fields = circle, .field_count = 1},
        {.name = "square", .type = T(0), .size = sizeof(Square), .fields = square, .field_count = 1},
    };
    static DD_TABLE f[] = {
        {.name = "kind", .type = T(UGC_TYPE_INT), .offset = offsetof(Shape, kind)},
        {.name = "body",
         .type = T(0, UGC_DD_POINTER | UGC_DD_CHOSEN),
         .fields = bodies,
         .field_count = 2,
         .choose = {.select = SelectBody},
         .offset = offsetof(Shape, body)},
    };
    return f;
}

TEST_F(StructTest, ChosenStructuresAreNamedAndReadBack) {
    static DD_TABLE table = {
        .name = "Shape", .type = 0, .size = sizeof(Shape), .fields = ShapeFields(), .field_count = 2};
    for (bool binary : {false, true}) {
        Circle c{2.5};
        Square sq{7};
        Shape a{0, &c}, b{1, &sq};
        io.put(kName, "");
        {
            memio::Context w(kName, "wb+");
            if (binary) {
                w.get()->flags |= UGC_FLAG_BINARY;
                w.get()->cur = w.get()->buf;
            }
            EXPECT_EQ(ugc_writestruct(w, 0, &table, &a, nullptr), 0);
            EXPECT_EQ(ugc_writestruct(w, 0, &table, &b, nullptr), 0);
            if (!binary) ugc_write_bytes(w, "#END_OF_UGC\n", 12);
            ugc_flush_buffer(w);
        }
        if (!binary) {
            EXPECT_NE(io.get(kName).find("1 body(circle)\n2 radius 2.5\n"), std::string::npos)
                << io.get(kName);
        }
        memio::Context r(kName, "rb");
        r.get()->version = 1400;
        if (binary) {
            r.get()->flags |= UGC_FLAG_BINARY;
            r.get()->cur = r.get()->buf;
        }
        Shape x{}, y{};
        char text[UGC_LINE_SIZE];
        if (!binary) ugc_next_entry(r, text, 0);
        ASSERT_EQ(ugc_readstruct(r, 0, &table, &x), 0);
        if (!binary) ugc_next_entry(r, text, 0);
        ASSERT_EQ(ugc_readstruct(r, 0, &table, &y), 0);
        ASSERT_NE(x.body, nullptr);
        ASSERT_NE(y.body, nullptr);
        EXPECT_EQ(static_cast<Circle*>(x.body)->radius, 2.5);
        EXPECT_EQ(static_cast<Square*>(y.body)->side, 7);
        ugc_dd_free_struct(&table, &x, 0);
        ugc_dd_free_struct(&table, &y, 0);
    }
}

TEST_F(StructTest, CorruptBinaryRecordsEndTheReadWith26) {
    Sample a = MakeSample(5, 4);
    const std::string good = Write({&a}, 0, true);
    FreeSample(a);
    // Cut anywhere, or with a byte changed anywhere, the read answers and never goes past its data.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        for (int damage = 0; damage < 2; ++damage) {
            std::string bytes = good.substr(0, damage ? good.size() : cut);
            if (damage) bytes[cut] = static_cast<char>(bytes[cut] ^ 0x5A);
            io.put(kName, bytes);
            memio::Context r(kName, "rb");
            r.get()->flags |= UGC_FLAG_BINARY;
            r.get()->cur = r.get()->buf;
            Sample s{};
            const int result = ugc_readstruct(r, 0, SampleTable(), &s);
            EXPECT_TRUE(result == 0 || result == UGC_CORRUPT || result == UGC_FAILURE)
                << cut << " " << result;
            FreeSample(s);
        }
    }
}

TEST_F(StructTest, MemoryMappedFilesHaveNoStructures) {
    io.put(kName, "");
    memio::Context f(kName, "wb+");
    f.get()->headerVariant = 2;
    Sample s{};
    EXPECT_EQ(ugc_writestruct(f, 0, SampleTable(), &s, nullptr), UGC_CORRUPT);
    EXPECT_EQ(ugc_readstruct(f, 0, SampleTable(), &s), UGC_CORRUPT);
}

} // namespace
