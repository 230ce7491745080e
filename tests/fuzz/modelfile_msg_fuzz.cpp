// The message catalogue on arbitrary input: a numbered message file of arbitrary bytes (with index
// count, base and text size the input picks) loaded and looked up, and directive expansion of
// arbitrary message texts with well-formed arguments. None may crash or read outside its data.
#include "vbase/modelfile/msg.h"

#include "modelfile/memRecordIO.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Fmt(wchar_t* out, int room, const wchar_t* message, ...) {
    va_list args;
    va_start(args, message);
    const int r = msg_fmt(out, room, message, args);
    va_end(args);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int count = in.ConsumeIntegralInRange<int>(0, 40);
    const int base = in.ConsumeIntegralInRange<int>(-5, 100);
    const int textSize = in.ConsumeIntegralInRange<int>(0, 600);
    const int index = in.ConsumeIntegralInRange<int>(0, 50);
    const std::string message = in.ConsumeRandomLengthString(200);
    const std::string file = in.ConsumeRemainingBytesAsString();

    memio::Binding io;
    io.put("/fuzz/m.msg", file);
    msg_file_row row{};
    memio::allocRecord(&row.record);
    memio::setName(row.record, nullptr, "/fuzz/m.msg", 0);
    row.next = -1;
    row.index_count = count;
    row.index_base = base;
    row.text_size = textSize;
    msg_set_file_table(&row, 1);
    const wchar_t* text = nullptr;
    msg_translate(index, &text);
    msg_set_file_table(nullptr, 0);
    std::free(row.index);
    std::free(row.text);
    memio::freeRecord(&row.record);

    // Every argument word points at storage that serves every type.
    std::wstring wide(message.begin(), message.end());
    static const double real = 2.5;
    static const char narrowText[] = "text";
    struct Word {
        union {
            int32_t i;
            double d;
        };
        char pad[16];
    };
    static Word words[10];
    for (Word& w : words) {
        w.d = real;
        std::memcpy(w.pad, narrowText, sizeof narrowText);
    }
    wchar_t out[MSG_DISPLAY_ROOM];
    Fmt(out, MSG_DISPLAY_ROOM, wide.c_str(), &words[0], &words[1], &words[2], &words[3], &words[4], &words[5],
        &words[6], &words[7], &words[8], &words[9]);
    wchar_t pseudo[64];
    msg_pseudo_translate(wide.c_str(), pseudo, 64);
    return 0;
}
