// Model-file value codecs, the portion cipher and whole model files beside their baselines:
// encoding and decoding a million mixed values (integers of every width, doubles and floats of the
// short and the full forms, short texts) beside a plain memcpy of the same values' bytes; Twofish
// through the cipher of model-file portions beside nettle called directly on the same 128 KB chunks;
// writing and reading a 100 MB model file of structures (text and binary body) beside fwrite and
// fread of the same bytes; a compressed tag structure beside compress(1) on the same bytes.
#include "vbase/fileaccess/ofa.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_cipher.h"
#include "vbase/modelfile/ugc_dd.h"
#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_portion.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_tagstruct.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include "modelfile/ugc_file_impl.h"

#include "bench_compress_tool.h"
#include <benchmark/benchmark.h>
#include <nettle/twofish.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>


namespace {

// The number of values in the shared test set. The codec benchmarks report speed as items per
// second over this count, because the encoded and the raw forms take different numbers of bytes.
constexpr size_t kValues = 1000000;
// 131072 bytes, or 8192 Twofish blocks of 16 bytes. The fread and fwrite baselines and Slurp also
// move data in blocks of this size.
constexpr size_t kChunk = 0x20000;

// One test value. The type says which of the members below carries it, and the others stay zero.
// The longest text made is "n99999", 7 bytes with its terminator, so 12 bytes leave room.
struct Value {
    int type;
    int32_t i;
    double d;
    float f;
    char text[12];
};

// The set is built once from a fixed seed, so the encoder, the decoder and the raw size all see
// the same values in the same order. Six equally likely cases give about a third integers, a third
// doubles, a sixth floats and a sixth texts.
const std::vector<Value>& Values() {
    static const std::vector<Value> values = [] {
        std::mt19937 rng(3);
        std::vector<Value> v(kValues);
        for (Value& x : v) {
            x = Value{};
            switch (rng() % 6) {
            case 0:
                x.type = UGC_TYPE_INT;
                x.i = static_cast<int32_t>(rng() % 200); // mostly one byte
                break;
            case 1:
                x.type = UGC_TYPE_INT;
                x.i = static_cast<int32_t>(rng()); // any width, either sign
                break;
            case 2:
                x.type = UGC_TYPE_DOUBLE;
                // Multiples of 1/8 from 0 to 511.875, which a double holds exactly with few
                // mantissa bits. Division by 3 in the next case usually fills the whole mantissa
                // instead.
                x.d = static_cast<double>(rng() % 4096) / 8; // short forms
                break;
            case 3:
                x.type = UGC_TYPE_DOUBLE;
                x.d = static_cast<double>(rng()) / 3.0; // the full form
                break;
            case 4:
                x.type = UGC_TYPE_FLOAT;
                x.f = static_cast<float>(rng() % 1000) / 7.0f;
                break;
            default:
                x.type = UGC_TYPE_STRING;
                std::snprintf(x.text, sizeof x.text, "n%u", static_cast<unsigned>(rng() % 100000));
                break;
            }
        }
        return v;
    }();
    return values;
}

// The values' own bytes, as a writer of raw memory images would lay them out.
size_t RawSize() {
    size_t n = 0;
    // A text counts with its terminator: "n42" adds 4 bytes. The type tag itself is not counted,
    // since a raw image would not hold it.
    for (const Value& v : Values())
        n += v.type == UGC_TYPE_INT      ? 4
             : v.type == UGC_TYPE_DOUBLE ? 8
             : v.type == UGC_TYPE_FLOAT  ? 4
                                         : std::strlen(v.text) + 1;
    return n;
}

// Writes the values back to back. Each writer gets the address of p and moves it past what it
// wrote, so the final distance from out is the encoded size. No end of buffer is passed, so the
// caller must supply enough room.
size_t Encode(unsigned char* out) {
    unsigned char* p = out;
    for (const Value& v : Values()) {
        switch (v.type) {
        case UGC_TYPE_INT:
            ugc22_write_signed_int(&p, &v.i);
            break;
        case UGC_TYPE_DOUBLE:
            ugc22_write_double(&p, &v.d);
            break;
        case UGC_TYPE_FLOAT:
            ugc22_write_float(&p, &v.f);
            break;
        default:
            ugc22_write_string(&p, v.text);
            break;
        }
    }
    return static_cast<size_t>(p - out);
}

void BM_ValueEncode_ugc22(benchmark::State& state) {
    // Room for 12 bytes per value on average, allocated outside the timed loop so that only
    // encoding is measured.
    std::vector<unsigned char> out(kValues * 12);
    size_t n = 0;
    for (auto _ : state) {
        n = Encode(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
    // The average encoded size, to be read beside the speed: a codec may be slower than a copy and
    // still write less.
    state.counters["bytes_per_value"] = static_cast<double>(n) / kValues;
}

void BM_ValueDecode_ugc22(benchmark::State& state) {
    std::vector<unsigned char> in(kValues * 12);
    // The input is encoded once, before timing starts. The cursor gets this exact length and not
    // the larger size of the buffer.
    const size_t n = Encode(in.data());
    std::vector<Value> out(kValues);
    const std::vector<Value>& values = Values();
    for (auto _ : state) {
        // A fresh cursor for each pass, since reading moves it to the end of the encoded bytes.
        ugc22_cursor c = ugc22_cursor_over(in.data(), n);
        for (size_t k = 0; k < kValues; ++k) {
            Value& v = out[k];
            // The type is taken from the source set and not from the stream, so the reads must
            // follow the order and the choice of types in Encode exactly. A new type needs a case
            // in both switches and in RawSize.
            switch (values[k].type) {
            case UGC_TYPE_INT:
                ugc22_read_signed_int(&c, &v.i);
                break;
            case UGC_TYPE_DOUBLE:
                ugc22_read_double(&c, &v.d);
                break;
            case UGC_TYPE_FLOAT:
                ugc22_read_float(&c, &v.f);
                break;
            default:
                ugc22_read_string_buf(&c, v.text, sizeof v.text);
                break;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
}

// Both codec directions have the same baseline: the values' bytes copied as they are.
void CopyBaseline(benchmark::State& state) {
    const size_t n = RawSize();
    // Only the length comes from the value set. Both buffers are filled before the loop, so their
    // pages are already touched when the copying is timed.
    std::vector<unsigned char> from(n, 0x5A), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
}

void BM_ValueEncode_memcpyBaseline(benchmark::State& state) {
    CopyBaseline(state);
}
void BM_ValueDecode_memcpyBaseline(benchmark::State& state) {
    CopyBaseline(state);
}

// Eight 32-bit words, enough for a 256-bit key. With 128 bits the nettle baseline uses the first
// four words only.
const uint32_t kKey[8] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210,
                          0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF};

void BM_Twofish_portionCipher(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    ugc_cipher* c = ugc_cipher_new();
    // The key schedule is set up outside the loop here and in the nettle baseline, so both measure
    // encryption alone.
    ugc_cipher_set_key(c, bits, kKey, 1);
    std::vector<unsigned char> buf(kChunk, 0x33);
    for (auto _ : state) {
        // Input and output are the same buffer, so each pass encrypts the result of the one
        // before. The nettle loop works in place too, which keeps the memory traffic alike.
        ugc_cipher_run(c, buf.data(), static_cast<int64_t>(buf.size()), buf.data());
        benchmark::ClobberMemory();
    }
    ugc_cipher_free(c);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

void BM_Twofish_nettleBaseline(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    uint8_t key[32];
    // Splits the words into bytes, lowest byte first, whatever the byte order of the machine. For
    // example, byte 5 is bits 8 to 15 of kKey[1], as 5 / 4 is 1 and 8 * (5 % 4) is 8.
    for (int i = 0; i < bits / 8; ++i)
        key[i] = static_cast<uint8_t>(kKey[i / 4] >> (8 * (i % 4)));
    twofish_ctx ctx;
    twofish_set_key(&ctx, static_cast<size_t>(bits / 8), key);
    std::vector<unsigned char> buf(kChunk, 0x33);
    for (auto _ : state) {
        // nettle requires a length that is a whole number of 16-byte blocks, so kChunk must stay a
        // multiple of 16.
        twofish_encrypt(&ctx, buf.size(), buf.data(), buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

// --- whole model files ----------------------------------------------------------------------------

// A record of the kind a model file holds many of: numbers of every width, a name, a fixed array
// and an array held through a pointer with its length.
struct Record {
    int32_t id;
    double x, y, z;
    char name[16];
    uint16_t flags;
    float weights[4];
    int32_t count;
    double* values;
};

// Describes Record to the structure writer and reader, which reach the members through these
// offsets. A change to Record must be repeated here: the dims match the sizes of name and weights,
// and the field_count of 9 is given both in kRecord and in the records field of kBatchFields. The
// length_field of 7 is the zero-based index of count, so a field added or moved before count
// changes that number too.
DD_TABLE kRecordFields[] = {
    {.name = "id", .type = UGC_TYPE_INT, .offset = offsetof(Record, id)},
    {.name = "x", .type = UGC_TYPE_DOUBLE, .offset = offsetof(Record, x)},
    {.name = "y", .type = UGC_TYPE_DOUBLE, .offset = offsetof(Record, y)},
    {.name = "z", .type = UGC_TYPE_DOUBLE, .offset = offsetof(Record, z)},
    {.name = "name", .type = UGC_TYPE_STRING, .dims = {16}, .offset = offsetof(Record, name)},
    {.name = "flags", .type = UGC_TYPE_USHORT, .offset = offsetof(Record, flags)},
    {.name = "weights",
     .type = uint32_t{UGC_TYPE_FLOAT} | UGC_DD_FIXED,
     .dims = {4},
     .offset = offsetof(Record, weights)},
    {.name = "count", .type = UGC_TYPE_INT, .offset = offsetof(Record, count)},
    {.name = "values",
     .type = uint32_t{UGC_TYPE_DOUBLE} | UGC_DD_PTR_LENGTH,
     .length_field = 7,
     .offset = offsetof(Record, values)},
};
DD_TABLE kRecord = {
    .name = "Record", .type = 0, .size = sizeof(Record), .fields = kRecordFields, .field_count = 9};

// A tag structure of many records in a growable array.
struct Batch {
    int32_t n;
    Record* records;
};
// The records field reuses the field table of Record and gives sizeof(Record) as the element size,
// so one description serves both single records and the array. The array must be one made by
// xar_alloc, as TheBatch does.
DD_TABLE kBatchFields[] = {
    {.name = "n", .type = UGC_TYPE_INT, .offset = offsetof(Batch, n)},
    {.name = "records",
     .type = UGC_DD_XAR,
     .size = sizeof(Record),
     .fields = kRecordFields,
     .field_count = 9,
     .offset = offsetof(Batch, records)},
};
DD_TABLE kBatch = {
    .name = "Batch", .type = 0, .size = sizeof(Batch), .fields = kBatchFields, .field_count = 2};

constexpr size_t kRecordValues = 8;
// 104857600 bytes. WriteModel compares the file offset with this, so it is a size to reach and not
// an exact file size.
constexpr int64_t kFileBytes = 100 << 20;
constexpr int kBatchRecords = 20000;

// One array shared by all records from MakeRecord, which only borrow it. It must outlive them, and
// nobody may free it through a record.
std::vector<double> g_values(kRecordValues);

// Builds record i from its number alone, so repeated runs write the same content. Record 3 has x
// 1.5, y -0.75, z 0.25 and the name "rec3". Its values pointer leads to g_values, which is
// refilled with the same numbers 0.125 to 7.125 on each call, so earlier records keep their
// meaning.
Record MakeRecord(int i) {
    Record r{};
    r.id = i;
    r.x = i * 0.5;
    r.y = -i * 0.25;
    r.z = 1.0 / (i + 1);
    // The remainder keeps the name to at most 8 characters, well inside the 16 bytes. Names
    // therefore repeat after 100000 records, while id does not.
    std::snprintf(r.name, sizeof r.name, "rec%d", i % 100000);
    // Keeps the low 16 bits, so the flags start again from 0 at record 65536.
    r.flags = static_cast<uint16_t>(i & 0xFFFF);
    for (int k = 0; k < 4; ++k)
        r.weights[k] = static_cast<float>(k) * 0.5f;
    r.count = static_cast<int32_t>(kRecordValues);
    r.values = g_values.data();
    for (size_t k = 0; k < kRecordValues; ++k)
        g_values[k] = static_cast<double>(k) + 0.125;
    return r;
}

// A directory of the benchmarks' files, removed at the end.
struct Scratch {
    std::string dir;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-modelfile-XXXXXX";
        // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real
        // name afterwards. On failure dir stays empty, and the destructor then removes nothing.
        if (mkdtemp(pattern.data())) dir = pattern;
    }
    ~Scratch() {
        // With an error code, a file that cannot be removed is not reported by a filesystem
        // exception, which must not leave a destructor.
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::string file(const char* name) const { return dir + "/" + name; }
};
// The directory is made on first use and lives until the program ends, so one benchmark can read
// files that another one left there.
Scratch& scratch() {
    static Scratch s;
    return s;
}

const char kHeader[] = "#UGC:1 PART 1400 660 0 0 0 00000024\n";

// Opens the file in two layers, the file access handle and the model file over it. If the second
// fails, the handle is disposed of here and the result is null. Callers close a successful result
// with ugc_close_input.
ugc_file* OpenModel(const std::string& path, const char* mode) {
    Ofa_file* r = ofa_fopen_name_low(path.c_str(), mode, 0);
    ugc_file* f = r ? ugc_new_file(r, mode, nullptr, UGC_BUFFER_SIZE) : nullptr;
    if (r && !f) ofa_dispose(&r);
    return f;
}

// Writes a model file of records until it holds about kFileBytes: the records written.
int WriteModel(const std::string& path, bool binary) {
    ugc_file* f = OpenModel(path, "wb+");
    if (!f) return 0;
    // The size less one leaves out the string's terminating null, which does not belong in the
    // file.
    ugc_write_bytes(f, kHeader, sizeof kHeader - 1);
    ugc_comment(f, "VELMORA benchmark");
    ugc_write_toc_area(f, 0, 0);
    // The text at the head of the file must leave the buffer before the mode changes, because the
    // binary branch then sets the cursor back to the start of that buffer.
    ugc_flush_buffer(f);
    if (binary) {
        f->flags |= UGC_FLAG_BINARY;
        f->cur = f->buf;
    }
    int n = 0;
    // The offset is tested before each record, so writing stops at the first test that finds the
    // target reached. The number of records thus depends on their encoded size and differs between
    // text and binary.
    for (; f->offset < kFileBytes; ++n) {
        const Record r = MakeRecord(n);
        ugc_writestruct(f, 0, &kRecord, &r, nullptr);
    }
    // The last binary records are flushed before the flag is cleared, so that the end marker is
    // written as text after them. In text mode clearing the flag changes nothing.
    ugc_flush_buffer(f);
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_BINARY);
    ugc_write_bytes(f, "#END_OF_UGC\n", 12);
    ugc_flush_buffer(f);
    ugc_close_input(f);
    return n;
}

// Reads back up to the given number of records and returns how many succeeded; failure to open the
// file or read its header gives 0. The count bounds the loop, so the end marker is not taken for a
// record when the file is whole.
int ReadModel(const std::string& path, bool binary, int records) {
    ugc_file* f = OpenModel(path, "rb");
    if (!f || !ugc_get_header(f, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr)) return 0;
    ugc_go_to_first_entry(f);
    if (binary) {
        f->flags |= UGC_FLAG_BINARY;
        // The cursor goes to the end of the bytes already buffered, whereas the writer puts it at
        // the start of its empty buffer.
        f->cur = f->buf + f->fill;
    }
    int n = 0;
    Record r{};
    char text[UGC_LINE_SIZE];
    for (; n < records; ++n) {
        // Only the text form steps to the next entry before each structure. Binary records are
        // read directly one after another.
        if (!binary && !ugc_next_entry(f, text, 0)) break;
        if (ugc_readstruct(f, 0, &kRecord, &r) != 0) break;
        // Reading leaves an array in values that belongs to this loop, unlike the borrowed one in
        // written records. It is released and the pointer cleared before r is used again;
        // otherwise each record read would leak one array.
        memmgr_freemem(r.values);
        r.values = nullptr;
    }
    ugc_close_input(f);
    return n;
}

// Returns the whole file as bytes, or an empty string when it cannot be opened. Only the n bytes
// actually read are appended, so a short last block adds nothing extra.
std::string Slurp(const std::string& path) {
    std::string s;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        std::vector<char> buf(kChunk);
        for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;)
            s.append(buf.data(), n);
        std::fclose(in);
    }
    return s;
}

void BM_ModelFileWrite_ugc(benchmark::State& state) {
    const bool binary = state.range(0) != 0;
    const std::string path = scratch().file(binary ? "write.bin.prt" : "write.prt");
    int records = 0;
    // Mode "wb+" empties the file, so each pass writes a complete model from the start. The size
    // taken after the loop is that of one pass and is multiplied by the iterations.
    for (auto _ : state)
        records = WriteModel(path, binary);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
    state.counters["records"] = records;
}

void BM_ModelFileWrite_fwriteBaseline(benchmark::State& state) {
    const bool binary = state.range(0) != 0;
    const std::string model = scratch().file(binary ? "write.bin.prt" : "write.prt");
    // The model is normally there from the ugc benchmark, which is registered first. It is written
    // here only when this baseline runs without it, for example under a filter.
    if (!std::filesystem::exists(model)) WriteModel(model, binary);
    const std::string bytes = Slurp(model);
    // A separate output file, so that the model being copied is not overwritten. Its bytes were
    // loaded before the loop, so reading them is not timed.
    const std::string path = scratch().file("fwrite.out");
    for (auto _ : state) {
        FILE* out = std::fopen(path.c_str(), "wb");
        for (size_t at = 0; at < bytes.size(); at += kChunk)
            std::fwrite(bytes.data() + at, 1, std::min(kChunk, bytes.size() - at), out);
        std::fclose(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ModelFileRead_ugc(benchmark::State& state) {
    const bool binary = state.range(0) != 0;
    const std::string path = scratch().file(binary ? "read.bin.prt" : "read.prt");
    // Writing the model is preparation and not timed. The returned count is the number of records
    // each reading pass has to find.
    const int records = WriteModel(path, binary);
    int n = 0;
    for (auto _ : state)
        n = ReadModel(path, binary, records);
    if (n != records) state.SkipWithError("records missing");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_ModelFileRead_freadBaseline(benchmark::State& state) {
    const bool binary = state.range(0) != 0;
    const std::string path = scratch().file(binary ? "read.bin.prt" : "read.prt");
    if (!std::filesystem::exists(path)) WriteModel(path, binary);
    std::vector<char> buf(kChunk);
    size_t total = 0;
    for (auto _ : state) {
        // Reset for each pass, so total is the size of one file when it is multiplied by the
        // iterations below.
        total = 0;
        FILE* in = std::fopen(path.c_str(), "rb");
        for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0;)
            total += n;
        std::fclose(in);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

// A batch of records, and an empty model file to insert it into.
Batch& TheBatch() {
    static Batch b = [] {
        Batch x{kBatchRecords, static_cast<Record*>(xar_alloc(0, sizeof(Record), 120))};
        for (int i = 0; i < kBatchRecords; ++i) {
            Record r = MakeRecord(i);
            // The batch does not carry the shared g_values array. The count is set to 0 along with
            // the pointer, so that the length field agrees with the missing array.
            r.values = nullptr;
            r.count = 0;
            // The array pointer is passed by its address, so the append can replace it when the
            // array grows. Do not keep a pointer to an element across this call.
            xar_append(&x.records, 1, &r);
        }
        return x;
    }();
    return b;
}

std::string EmptyModel() {
    // The path is the same on every call and the file is emptied, so an insertion never meets a
    // tag left by an earlier one. BM_CompressedTagRead_ugc relies on this name to find the file.
    const std::string path = scratch().file("tags.prt");
    ugc_file* f = OpenModel(path, "wb+");
    if (!f) return path;
    ugc_write_bytes(f, kHeader, sizeof kHeader - 1);
    ugc_comment(f, "VELMORA benchmark");
    ugc_write_toc_area(f, 0, 0);
    ugc_write_bytes(f, "#END_OF_UGC\n", 12);
    ugc_flush_buffer(f);
    ugc_close_input(f);
    return path;
}

// Inserts the batch as a tag with the options into a fresh file: the tag's portion bytes (after its
// comment line) when asked for.
void InsertBatch(int options, std::string* portion) {
    const std::string path = EmptyModel();
    ugc_file* f = OpenModel(path, "rb+");
    if (!f || !ugc_get_header(f, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr)) return;
    ugc_insert_tagstruct(f, L"Batch", &kBatch, &TheBatch(), options);
    // The table of contents is saved before the rows are looked up and the file is read back from
    // disk below.
    ugc_save_toc(f);
    if (portion) {
        ugc_toc_entry* rows = nullptr;
        int count = 0;
        ugc_toc_rows(f, &rows, &count);
        if (count > 0) {
            // The file is fresh, so its first row is the batch. A row's start counts from the
            // banner position, which is added to get an offset in the file. The 7 bytes of the
            // comment line are skipped at the start and taken off the size: a row of 1000 bytes
            // gives a portion of 993.
            const std::string file = Slurp(path);
            const size_t start =
                static_cast<size_t>(rows[0].start + ugc_get_banner_position(f)) + 7; // "#Batch\n"
            *portion = file.substr(start, static_cast<size_t>(rows[0].size) - 7);
        }
    }
    ugc_close_input(f);
}

// The uncompressed portion is made once and kept; it is the reference size for the ratios and byte
// rates. The first call runs InsertBatch and so replaces tags.prt.
const std::string& PlainBatch() {
    static const std::string plain = [] {
        std::string p;
        InsertBatch(UGC_TAG_NO_COMPRESS, &p);
        return p;
    }();
    return plain;
}

void BM_CompressedTag_ugc(benchmark::State& state) {
    std::string packed;
    for (auto _ : state)
        InsertBatch(UGC_TAG_COMPRESS, &packed);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBatch().size()));
    // Plain size over packed size, so 2 means half the bytes. The lower bound of 1 avoids division
    // by zero when no portion was obtained.
    state.counters["ratio"] =
        static_cast<double>(PlainBatch().size()) / static_cast<double>(std::max<size_t>(packed.size(), 1));
}

void BM_CompressedTag_compressBaseline(benchmark::State& state) {
    // Fetched before the loop, so the insertion that makes the plain bytes is not timed.
    const std::string& plain = PlainBatch();
    std::string packed;
    for (auto _ : state)
        packed = benchtool::Compress("-c", plain);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
    state.counters["ratio"] =
        static_cast<double>(plain.size()) / static_cast<double>(std::max<size_t>(packed.size(), 1));
}

void BM_CompressedTagRead_ugc(benchmark::State& state) {
    // Leaves a compressed tag in tags.prt for the loop. PlainBatch must not be called for the
    // first time between here and the end of the loop, because it would replace the file with an
    // uncompressed one; it is called only afterwards.
    InsertBatch(UGC_TAG_COMPRESS, nullptr);
    const std::string path = scratch().file("tags.prt");
    for (auto _ : state) {
        ugc_file* f = OpenModel(path, "rb");
        if (!f || !ugc_get_header(f, 1, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr)) break;
        // The structure starts zeroed and is filled by the reader, which needs the same tag name
        // and the same description that InsertBatch used. What the reader allocated is freed
        // within the pass, so memory does not build up over the iterations.
        Batch b{};
        if (ugc_read_tagstruct(f, L"Batch", &kBatch, &b) != 0) state.SkipWithError("tag not read");
        ugc_dd_free_struct(&kBatch, &b, 0);
        ugc_close_input(f);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBatch().size()));
}

void BM_CompressedTagRead_compressBaseline(benchmark::State& state) {
    const std::string packed = benchtool::Compress("-c", PlainBatch());
    for (auto _ : state)
        benchmark::DoNotOptimize(benchtool::Compress("-dc", packed));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PlainBatch().size()));
}

} // namespace

// Argument 0 is the text form and 1 the binary form. The count is fixed at two passes because each
// one moves about 100 MB. Each ugc benchmark comes before its baseline, so the model file already
// exists when the baseline asks for it.
BENCHMARK(BM_ModelFileWrite_ugc)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFileWrite_fwriteBaseline)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFileRead_ugc)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFileRead_freadBaseline)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedTag_ugc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedTag_compressBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedTagRead_ugc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressedTagRead_compressBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueEncode_ugc22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueEncode_memcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueDecode_ugc22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueDecode_memcpyBaseline)->Unit(benchmark::kMillisecond);
// The argument is the key length in bits.
BENCHMARK(BM_Twofish_portionCipher)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Twofish_nettleBaseline)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
