// LZW buffer compression: the stream format checked against the compress(1) tool in both directions,
// call splitting, and the decoder's handling of bad input and output growth.
#include "vbase/modelfile/lzw.h"
#include "vbase/toolkit/memmgr.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;
const char* const kTool = "/usr/bin/compress";

Bytes Text(size_t minSize) {
    Bytes s;
    for (int i = 0; s.size() < minSize; ++i)
        s += std::to_string(i) + "\n";
    return s;
}

Bytes Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

Bytes Repeat(size_t n, char c) {
    return Bytes(n, c);
}

const unsigned char* U(const Bytes& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}

// Compresses data in calls of the given sizes (the rest goes in one more call), then finishes.
Bytes Compress(const Bytes& data, const std::vector<size_t>& calls, int mode) {
    Bytes z;
    lzw_state* state = nullptr;
    size_t at = 0;
    std::vector<size_t> sizes = calls;
    sizes.push_back(data.size());
    for (size_t n : sizes) {
        n = std::min(n, data.size() - at);
        std::vector<unsigned char> buf(2 * n + 256);
        unsigned char* out = buf.data();
        int64_t w = compress_buffer(&out, U(data) + at, &state, static_cast<int64_t>(n), mode);
        EXPECT_EQ(out - buf.data(), w);
        z.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(w));
        at += n;
        if (at == data.size()) break;
    }
    unsigned char tail[32];
    unsigned char* out = tail;
    int64_t w = lzw_compress_finish(&out, &state);
    EXPECT_EQ(nullptr, state);
    z.append(reinterpret_cast<char*>(tail), static_cast<size_t>(w));
    return z;
}

struct Decoded {
    bool ok = true;
    Bytes out;
};

// Decompresses z fed in chunks of the given size into a memory block that grows as needed.
Decoded Decompress(const Bytes& z, size_t chunk, unsigned char* area = nullptr) {
    std::vector<uint32_t> table(LZW_TABLE_ENTRIES);
    unsigned char* output = static_cast<unsigned char*>(memmgr_getmem(16));
    unlzw_state* state = nullptr;
    Decoded d;
    for (size_t at = 0; at < z.size() && d.ok; at += chunk) {
        size_t n = std::min(chunk, z.size() - at);
        int64_t r = uncompress_buffer(U(z) + at, static_cast<int64_t>(n), &output, &state, table.data(),
                                      &area, lzw_mem_size, lzw_mem_grow, nullptr);
        if (r < 0)
            d.ok = false;
        else
            d.out.append(reinterpret_cast<char*>(output), static_cast<size_t>(r));
    }
    int64_t r = uncompress_close(&output, &state, table.data(), &area, lzw_mem_size, lzw_mem_grow, nullptr);
    if (r < 0)
        d.ok = false;
    else
        d.out.append(reinterpret_cast<char*>(output), static_cast<size_t>(r));
    EXPECT_EQ(nullptr, state);
    EXPECT_EQ(nullptr, area);
    memmgr_freemem(output);
    return d;
}

// Runs the compress tool with the arguments on a file holding data; its standard output.
Bytes Tool(const std::vector<std::string>& args, const Bytes& data) {
    vbtest::TempDir dir;
    std::string path = dir.file("in");
    std::ofstream(path, std::ios::binary) << data;
    std::vector<std::string> argv{kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    vbtest::ChildResult r = vbtest::RunChild(argv);
    EXPECT_EQ(0, r.exitCode) << r.err;
    return r.out;
}

Bytes Hex(const Bytes& b) {
    static const char* d = "0123456789ABCDEF";
    Bytes h;
    for (unsigned char c : b)
        h += {d[c >> 4], d[c & 15]};
    return h;
}

TEST(Lzw, SmallStreamsAreExact) {
    struct Case {
        Bytes data;
        const char* hex;
    } cases[] = {
        {"", "1F9D10"},             // header only
        {"A", "1F9D104100"},        // one 9-bit code in 2 bytes
        {"aaaa", "1F9D1061008601"}, // 'a', then the new code 256 ('aa') and 'a'
        {"abab", "1F9D1061C40004"}, // a, b, 256
    };
    for (const Case& c : cases) {
        Bytes z = Compress(c.data, {}, LZW_MODE_DEFAULT);
        EXPECT_EQ(c.hex, Hex(z)) << c.data;
        EXPECT_EQ(c.data, Tool({"-dc"}, z)) << c.data;
        Decoded d = Decompress(z, 1);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(c.data, d.out);
    }
}

TEST(Lzw, FirstCallChoosesEngineAndFlags) {
    struct Case {
        size_t size;
        int mode;
        unsigned char flags;
    } cases[] = {
        {127999, LZW_MODE_FREQUENCY_BLOCK, 0x10}, // classic engine, never block mode
        {128000, LZW_MODE_DEFAULT, 0x10},
        {128000, LZW_MODE_FREQUENCY, 0x10},
        {128000, LZW_MODE_FREQUENCY_BLOCK, 0x90},
    };
    Bytes text = Text(128000);
    for (const Case& c : cases) {
        Bytes data = text.substr(0, c.size);
        Bytes z = Compress(data, {}, c.mode);
        ASSERT_GE(z.size(), 3u);
        EXPECT_EQ(0x1F, static_cast<unsigned char>(z[0]));
        EXPECT_EQ(0x9D, static_cast<unsigned char>(z[1]));
        EXPECT_EQ(c.flags, static_cast<unsigned char>(z[2])) << c.size << " mode " << c.mode;
        EXPECT_EQ(data, Decompress(z, 65536).out);
    }
}

// Block mode with the fast engine is what the tool writes, byte for byte, while the table does not
// fill; the stream must not depend on how the input is split into calls.
TEST(Lzw, BlockModeMatchesTheToolByteForByte) {
    Bytes data = Text(168000);
    Bytes expected = Tool({"-c"}, data);
    for (std::vector<size_t> calls : {std::vector<size_t>{}, {128000}, {130000, 1, 7, 20000}}) {
        Bytes z = Compress(data, calls, LZW_MODE_FREQUENCY_BLOCK);
        EXPECT_EQ(expected.size(), z.size());
        EXPECT_TRUE(expected == z) << "calls " << calls.size();
    }
}

// Past the table's filling the fast engine goes on coding with the full table; text that keeps
// compressing as well never makes the tool clear it, so the two streams stay equal to the end.
TEST(Lzw, FullTableMatchesTheToolByteForByte) {
    static const char* const words[] = {"POINT", "CURVE", "FACE", "EDGE", "$", "->"};
    std::mt19937 rng(5);
    Bytes data;
    while (data.size() < 1500000) {
        data += words[rng() % 6];
        data += ' ' + std::to_string(rng() % 1000) + ", ";
    }
    Bytes expected = Tool({"-c"}, data);
    ASSERT_GT(expected.size(), 3 + 2 * 65536u); // more codes than the table holds: it filled
    for (std::vector<size_t> calls : {std::vector<size_t>{}, {128000, 5000}}) { // it fills in the last call
        Bytes z = Compress(data, calls, LZW_MODE_FREQUENCY_BLOCK);
        EXPECT_EQ(expected.size(), z.size());
        EXPECT_TRUE(expected == z) << "calls " << calls.size();
    }
}

// Every stream decodes, with the tool and with our decoder fed in pieces, to the inputs.
TEST(Lzw, RoundTripsThroughTheToolAndTheDecoder) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<size_t> calls;
        int mode;
    } cases[] = {
        {"text classic", Text(60000), {}, LZW_MODE_DEFAULT},
        {"text classic split", Text(60000), {1000, 3, 30000}, LZW_MODE_DEFAULT},
        {"random classic", Random(100000, 1), {}, LZW_MODE_DEFAULT},
        {"text fast default", Text(400000), {200000}, LZW_MODE_DEFAULT},
        {"text fast frequency", Text(400000), {150000, 99}, LZW_MODE_FREQUENCY},
        {"random fast default", Random(300000, 2), {}, LZW_MODE_DEFAULT},
        {"random fast frequency", Random(300000, 3), {}, LZW_MODE_FREQUENCY},
        // The table fills and the worse later calls clear it.
        {"random block resets",
         Random(600000, 4),
         {130000, 100000, 100000, 100000},
         LZW_MODE_FREQUENCY_BLOCK},
        {"text then random block",
         Text(200000) + Random(300000, 5),
         {200000, 100000, 100000},
         LZW_MODE_FREQUENCY_BLOCK},
        {"run classic", Repeat(100000, 'x'), {}, LZW_MODE_DEFAULT},
        {"run fast", Repeat(2000000, '\0'), {1000000}, LZW_MODE_FREQUENCY_BLOCK},
        {"empty first call", Text(5000), {0}, LZW_MODE_DEFAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes z = Compress(c.data, c.calls, c.mode);
        EXPECT_TRUE(c.data == Tool({"-dc"}, z));
        for (size_t chunk : {size_t{1} << 20, size_t{4093}}) {
            Decoded d = Decompress(z, chunk);
            EXPECT_TRUE(d.ok);
            EXPECT_TRUE(c.data == d.out) << "chunk " << chunk;
        }
    }
}

// Once the table is full, a call that compresses worse than the best one makes the next call of more
// than 64,000 bytes clear the table. Without a clear, block mode codes like plain mode (its codes
// are numbered one higher); after one, random data is coded quite differently.
TEST(Lzw, BlockModeClearsAfterADegradedCall) {
    Bytes data = Random(330000, 6);
    struct Case {
        std::vector<size_t> calls;
        bool clears;
    } cases[] = {
        {{130000, 100000}, true},
        {{130000, 64000, 64000}, false}, // no call above the threshold after the first
    };
    for (const Case& c : cases) {
        Bytes d = data.substr(0, std::accumulate(c.calls.begin(), c.calls.end(), size_t{0}) + 100);
        Bytes block = Compress(d, c.calls, LZW_MODE_FREQUENCY_BLOCK);
        Bytes plain = Compress(d, c.calls, LZW_MODE_FREQUENCY);
        const int64_t diff = std::abs(int64_t(block.size()) - int64_t(plain.size()));
        if (c.clears)
            EXPECT_GT(diff, 10000);
        else
            EXPECT_LT(diff, 100);
        EXPECT_TRUE(d == Tool({"-dc"}, block));
        EXPECT_TRUE(d == Decompress(block, 65536).out);
    }
}

// Streams ending near a width change (random bytes define about one code per byte).
TEST(Lzw, EndsAroundWidthChanges) {
    Bytes all = Random(1400, 7);
    for (size_t n : {250, 254, 255, 256, 257, 258,  259,  260,  262,  264,
                     766, 767, 768, 769, 770, 1279, 1280, 1281, 1282, 1283}) {
        Bytes data = all.substr(0, n);
        Bytes z = Compress(data, {}, LZW_MODE_DEFAULT);
        EXPECT_TRUE(data == Tool({"-dc"}, z)) << n;
        EXPECT_TRUE(data == Decompress(z, 5).out) << n;
    }
}

// The tool's own streams decode, with every maximum code width and with its clears.
TEST(Lzw, DecodesTheToolsStreams) {
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::string> args;
    } cases[] = {
        {"text", Text(300000), {"-c"}},
        {"random with clears", Random(500000, 9), {"-c"}},
        // (The tool cannot read back its own 9-bit streams, so 10 is the narrowest limit here.)
        {"text 10 bits", Text(50000), {"-b10", "-c"}},
        {"text 12 bits", Text(200000), {"-b12", "-c"}},
        {"random 12 bits", Random(100000, 10), {"-b12", "-c"}},
        {"run", Repeat(300000, 'z'), {"-c"}},
        {"empty", "", {"-c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes z = Tool(c.args, c.data);
        for (size_t chunk : {size_t{1} << 20, size_t{3}}) {
            Decoded d = Decompress(z, chunk);
            EXPECT_TRUE(d.ok);
            EXPECT_TRUE(c.data == d.out) << "chunk " << chunk;
        }
    }
}

TEST(Lzw, BadStreamsFailWithoutHarm) {
    struct Case {
        const char* name;
        Bytes z;
    } cases[] = {
        {"bad magic", Bytes("\x1F\x9E\x90\x41\x00", 5)},
        {"width limit 17", Bytes("\x1F\x9D\x91\x41\x00", 5)},
        {"width limit 8", Bytes("\x1F\x9D\x88\x41\x00", 5)},
        {"truncated header", Bytes("\x1F\x9D", 2)},
        {"first code not a byte", Bytes("\x1F\x9D\x10\x01\x03", 5)},       // code 257
        {"first code is the next code", Bytes("\x1F\x9D\x10\x00\x01", 5)}, // code 256
        {"code beyond the next", Bytes("\x1F\x9D\x10\x61\x04\x02", 6)},    // 'a', then 258
    };
    for (const Case& c : cases) {
        for (size_t chunk : {size_t{1}, size_t{100}}) {
            Decoded d = Decompress(c.z, chunk);
            EXPECT_FALSE(d.ok) << c.name << " chunk " << chunk;
        }
    }
}

// Damaged and truncated streams never crash or overrun: they fail or give some output.
TEST(Lzw, DamagedStreamsAreSafe) {
    Bytes data = Text(150000) + Random(50000, 11);
    Bytes z = Compress(data, {}, LZW_MODE_FREQUENCY_BLOCK);
    std::mt19937 rng(12);
    for (int i = 0; i < 40; ++i) {
        Bytes bad = z;
        for (int k = 0; k < 1 + i % 4; ++k)
            bad[3 + rng() % (bad.size() - 3)] = static_cast<char>(rng());
        if (i % 5 == 0) bad.resize(3 + rng() % (bad.size() - 3));
        Decompress(bad, 1 + rng() % 5000);
    }
    Bytes cut = z.substr(0, z.size() / 2);
    Decoded d = Decompress(cut, 777);
    EXPECT_TRUE(d.ok);
    EXPECT_TRUE(data.compare(0, d.out.size(), d.out) == 0);
    EXPECT_GT(d.out.size(), 0u);
}

// An output area whose size is what the test says, starting at 1 byte.
struct GrowLog {
    std::vector<int64_t> sizes;
    int64_t size = 1;
    bool refuse = false;
    int firstByteAtFirstGrow = -1; // the area's first byte when the first growth was asked
};

void* LoggingGrow(void* output, int64_t newSize, void* user) {
    GrowLog* log = static_cast<GrowLog*>(user);
    if (log->sizes.empty()) log->firstByteAtFirstGrow = *static_cast<unsigned char*>(output);
    log->sizes.push_back(newSize);
    if (log->refuse) return nullptr;
    log->size = newSize;
    return lzw_mem_grow(output, newSize, nullptr);
}

int64_t LoggingSize(void*, void* user) {
    return static_cast<GrowLog*>(user)->size;
}

TEST(Lzw, OutputAreaGrowsThroughTheCallback) {
    Bytes z = Compress(Text(1000), {}, LZW_MODE_DEFAULT);
    for (bool refuse : {false, true}) {
        GrowLog log;
        log.refuse = refuse;
        std::vector<uint32_t> table(LZW_TABLE_ENTRIES);
        unsigned char* output = static_cast<unsigned char*>(memmgr_getmem(1));
        *output = 0xEE; // no decoded byte: the text is digits and line feeds
        unlzw_state* state = nullptr;
        unsigned char* area = nullptr;
        int64_t r = uncompress_buffer(U(z), static_cast<int64_t>(z.size()), &output, &state, table.data(),
                                      &area, LoggingSize, LoggingGrow, &log);
        ASSERT_FALSE(log.sizes.empty());
        // A 1-byte area grows before the first string (one byte) is copied into it.
        EXPECT_EQ(log.firstByteAtFirstGrow, 0xEE);
        EXPECT_EQ(11, log.sizes[0]); // max(1.25 × (1 + 4), 10 × 1) + 1
        if (refuse) {
            EXPECT_EQ(-1, r);
            EXPECT_EQ(-1, uncompress_buffer(U(z), 1, &output, &state, table.data(), &area, LoggingSize,
                                            LoggingGrow, &log));
            EXPECT_EQ(0,
                      uncompress_close(&output, &state, table.data(), &area, LoggingSize, LoggingGrow, &log));
        } else {
            ASSERT_GT(r, 0);
            Bytes got(reinterpret_cast<char*>(output), static_cast<size_t>(r));
            // The last, partial group comes out at the close.
            int64_t last =
                uncompress_close(&output, &state, table.data(), &area, LoggingSize, LoggingGrow, &log);
            ASSERT_GT(last, 0);
            got.append(reinterpret_cast<char*>(output), static_cast<size_t>(last));
            EXPECT_EQ(Text(1000), got);
        }
        memmgr_freemem(output);
    }
}

TEST(Lzw, InvalidArguments) {
    Bytes z = Compress("abc", {}, LZW_MODE_DEFAULT);
    unsigned char* output = nullptr;
    unlzw_state* state = nullptr;
    unsigned char* area = nullptr;
    EXPECT_EQ(
        -1, uncompress_buffer(U(z), 3, &output, &state, nullptr, &area, lzw_mem_size, lzw_mem_grow, nullptr));
    EXPECT_EQ(nullptr, state);
    EXPECT_EQ(0, uncompress_close(&output, &state, nullptr, &area, lzw_mem_size, lzw_mem_grow, nullptr));

    unsigned char buf[300];
    unsigned char* out = buf;
    lzw_state* cs = nullptr;
    EXPECT_EQ(-1, compress_buffer(&out, U(z), &cs, -5, LZW_MODE_DEFAULT));
    EXPECT_EQ(-1, compress_buffer(&out, U(z), &cs, 3, 7));
    EXPECT_EQ(nullptr, cs);
    EXPECT_EQ(0, lzw_compress_finish(&out, &cs));
}

TEST(Lzw, PoolReusesAreas) {
    unsigned char* a = nullptr;
    lzw_pool_take(&a);
    ASSERT_NE(nullptr, a);
    EXPECT_GE(memmgr_getsize(a), size_t{LZW_STRING_AREA_SIZE});
    unsigned char* first = a;
    lzw_pool_give(&a);
    EXPECT_EQ(nullptr, a);
    lzw_pool_take(&a);
    EXPECT_EQ(first, a);
    // A caller's own area serves a stream and goes to the pool at the close.
    Decoded d = Decompress(Compress("hello hello", {}, LZW_MODE_DEFAULT), 4, a);
    EXPECT_EQ("hello hello", d.out);
    lzw_pool_take(&a);
    EXPECT_EQ(first, a);
    lzw_pool_give(&a);
}

} // namespace
