// The UGC22C value readers and the compact text readers on arbitrary bytes: a reader chosen by each
// input byte reads from a bounded cursor over a block of exactly the input's size; a binary refill
// over the same bytes as a memory file. Corrupt data must end in the cursor's fault mark and the
// guard's result 26, never in a read outside the block.
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/toolkit/memmgr.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void ReadValues(const unsigned char* bytes, size_t n, const unsigned char* choice, size_t choices) {
    ugc_guard guard{};
    ugc_readstruct_signal_setup(&guard);
    ugc22_cursor c = ugc22_cursor_over(bytes, n);
    ugc22_arr_change shape{};
    for (size_t i = 0; !c.fault && c.pos < c.end; ++i) {
        const unsigned pick = choices ? choice[i % choices] % 14 : i % 14;
        int32_t i32;
        uint32_t u32;
        int16_t i16;
        uint16_t u16;
        char ch, buf[24];
        char16_t wbuf[12];
        double d;
        float f;
        switch (pick) {
        case 0:
            ugc22_read_signed_int(&c, &i32);
            break;
        case 1:
            ugc22_read_unsigned_int(&c, &u32);
            break;
        case 2:
            ugc22_read_short(&c, &i16);
            break;
        case 3:
            ugc22_read_ushort(&c, &u16);
            break;
        case 4:
            ugc22_read_char(&c, &ch);
            break;
        case 5:
            ugc22_read_string_buf(&c, buf, sizeof buf);
            break;
        case 6: {
            char* s = nullptr;
            if (ugc22_read_string_alloc(&c, &s)) memmgr_freemem(s);
            break;
        }
        case 7:
            ugc22_read_wstring(&c, wbuf, 12);
            break;
        case 8: {
            char16_t* s = nullptr;
            if (ugc22_read_wstring_alloc(&c, &s)) memmgr_freemem(s);
            break;
        }
        case 9:
            ugc22_read_double(&c, &d);
            break;
        case 10:
            ugc22_read_float(&c, &f);
            break;
        case 11:
            ugc22_read_small_count(&c, &u32);
            break;
        case 12:
            ugc22_read_arr_change(&c, &shape);
            break;
        default:
            ugc22_read_declarator(&c, &u32, buf, sizeof buf);
            break;
        }
    }
    ugc_readstruct_guard_end(&guard);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // A block of exactly the input's size, so that any read past it is caught.
    auto* block = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(block, data, size);
    const size_t split = data[0] % (size < 16 ? size : 16);
    ReadValues(block + split, size - split, block, split);
    // The bytes as compact texts.
    std::string text(reinterpret_cast<const char*>(data), size > 40 ? 40 : size);
    double d;
    float f;
    ugc_text_to_double(text.c_str(), &d);
    ugc_text_to_float(text.c_str(), &f);
    std::free(block);

    // A binary refill of the bytes as a bounded portion of a memory file.
    memio::Binding io;
    io.put("/fuzz/v.bin", std::string(reinterpret_cast<const char*>(data), size));
    memio::Context ctx("/fuzz/v.bin", "rb", 64 + data[0] * 8);
    ugc_file* c = ctx;
    if (!c) return 0;
    c->flags |= UGC_FLAG_BINARY;
    c->readLimit = static_cast<int64_t>(size);
    for (int i = 0; i < 64; ++i) {
        if (ugc22_fill_buffer(ctx) <= 0) break;
        ReadValues(c->cur, static_cast<size_t>(c->buf + c->count + ugc22_guard_bytes(ctx) - c->cur), data, 1);
        c->cur = c->buf + c->count;
        if (c->readLimit == 0) break;
    }
    return 0;
}
