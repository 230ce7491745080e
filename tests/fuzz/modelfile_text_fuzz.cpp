// The text readers of model files on arbitrary bytes held as a memory file: the header reader and
// its metadata parser, the banner search, text lines, table-of-contents rows, line reading and value
// texts, with a buffer size the input picks. None may crash, hang or read outside its data.
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_header.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"
#include "vbase/toolkit/memmgr.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char* const kName = "/fuzz/model.prt";

void ReadHeader() {
    Ofa_file* record = memio::openName(kName, "rb", 0);
    if (!record) return;
    char line[UGC_HEADER_SIZE];
    const char* header = nullptr;
    char type[UGC_HEADER_WORD];
    wchar_t name[UGC_HEADER_WORD];
    int form = 0, version = 0, cr = 0;
    const int r = ugc_read_header_file(L"model.prt", record, UGC_HEADER_SIZE, line, &header, type, &form,
                                       name, UGC_HEADER_WORD, &version, nullptr, nullptr, &cr);
    if (r != 0 && header) {
        char first[UGC_HEADER_WORD], word[UGC_HEADER_WORD];
        int f = 0, v = 0, compat = 0, language = 0, realForm = 0, variant = 0, second = 0;
        long banner = 0;
        int32_t extra[4];
        ugc_load_header_pmeta(header, first, &f, word, &v, &compat, &language, &realForm, &variant, &banner,
                              nullptr, extra, &second);
        ugc_pmeta pmeta;
        ugc_parse_pmeta_lines(header, &pmeta);
    }
    memio::disposeRecord(&record);
}

void ReadBody(int bufferSize, int version, long banner, int realForm) {
    memio::Context f(kName, "rb", bufferSize);
    if (!f.get()) return;
    ugc_file* c = f;
    c->version = version;
    c->bannerPosition = banner;
    c->realForm = realForm;
    char bannerLine[UGC_LINE_SIZE];
    go_to_ugc_banner_low(f, bannerLine, 0);
    // Lines to the end (each call reads at least one byte or ends the data).
    for (int i = 0; i < 4000; ++i) {
        int eof = 0, length = 0;
        ugc_bgets(f, &eof, &length);
        const char* line = ugc_get_line(f);
        int full = 0;
        string_to_toc(f, line, &full);
        int32_t integer = 0;
        double real = 0;
        char inlineText[16];
        char16_t wide[8];
        ugc_text_to_value(f, line, UGC_TYPE_INT, &integer, 0);
        ugc_text_to_value(f, line, UGC_TYPE_DOUBLE, &real, 0);
        ugc_text_to_value(f, line, UGC_TYPE_STRING, inlineText, sizeof inlineText);
        ugc_text_to_value(f, line, UGC_TYPE_WSTRING, wide, 8);
        char text[64];
        ugc_value_to_text(f, text, sizeof text, UGC_TYPE_DOUBLE, &real, 0, nullptr, nullptr, nullptr);
        ugc_check_record_banner_dossed(f, line);
        if (eof) break;
    }
    ugc_set_position(f, 0);
    char text[UGC_LINE_SIZE + 1];
    for (int i = 0; i < 4000 && ugc_read_line(f, text, -1); ++i) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    memio::Binding io;
    // The first bytes pick the buffer size, the file version and the banner position.
    const int bufferSize = 16 + (data[0] % 64) * 37;
    const int version = data[1] % 2 ? 1400 : 700;
    const long banner = data[2] % 4 == 0 ? static_cast<long>(data[2]) : 0;
    const int realForm = data[1] % 3 == 0 ? 1 : 0;
    io.put(kName, std::string(reinterpret_cast<const char*>(data + 3), size - 3));
    ReadHeader();
    ReadBody(bufferSize, version, banner, realForm);
    return 0;
}
