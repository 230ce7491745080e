// The model-file reader on arbitrary bytes held as a memory file: the header and its checks
// (unpacking included), the tables of contents, the body in text and in binary form, and every tag
// structure through its portion coding, read with a test host's data-dictionary table. None may
// crash, hang, read outside its data or keep memory.
#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_tagstruct.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_test_tables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const char* const kName = "/fuzz/model.prt";
constexpr int kMostEntries = 16;
constexpr int kMostTags = 16;

// The key material the seed files were written with, as a file the setting names.
const char kKeys[] = "words 243F6A88 85A308D3 13198A2E 03707344 A4093822 299F31D0 082EFA98\n"
                     "words EC4E6C89 452821E6 38D01377 BE5466CF 34E90C6C C0AC29B7 C97C50DD\n"
                     "text Model-Test-Key\n"
                     "first 9E3779B9 7F4A7C15 F39CC060\n";

void SetUpKeys() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/modelfile_reader_fuzz_keysXXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return;
    const ssize_t written = write(fd, kKeys, sizeof kKeys - 1);
    close(fd);
    if (written == static_cast<ssize_t>(sizeof kKeys - 1)) setenv("UGC_KEY_FILE", path.c_str(), 1);
}

void ReadBody(ugc_file* f, bool binary) {
    if (ugc_go_to_first_entry(f) != 0) return;
    if (binary) {
        f->flags |= UGC_FLAG_BINARY;
        f->cur = f->buf + f->fill;
    }
    for (int i = 0; i < kMostEntries; ++i) {
        char text[UGC_LINE_SIZE];
        if (!binary && !ugc_next_entry(f, text, 0)) break;
        testhost::Sample s{};
        const int r = ugc_readstruct(f, 0, testhost::SampleTable(), &s);
        testhost::FreeSample(s);
        if (r != 0) break;
    }
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_BINARY);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpKeys();
    memio::Binding io;
    io.put(kName, std::string(reinterpret_cast<const char*>(data), size));
    for (int pass = 0; pass < 2; ++pass) {
        Ofa_file* record = memio::openName(kName, "rb", 0);
        if (!record) return 0;
        ugc_file* f = ugc_new_file(record, "rb", nullptr, UGC_BUFFER_SIZE);
        if (!f) {
            memio::disposeRecord(&record);
            return 0;
        }
        if (!ugc_get_header(f, UGC_EXPECT_ANY, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr))
            continue; // the context is closed
        ReadBody(f, pass == 1);
        ugc_toc_entry* rows = nullptr;
        int count = 0;
        if (ugc_toc_rows(f, &rows, &count) == 0) {
            // The rows move when the key table is read: the names are taken first.
            std::vector<std::wstring> names;
            for (int i = 0; i < count && i < kMostTags; ++i) {
                std::wstring name;
                for (const char16_t* u = rows[i].name; *u; ++u)
                    name += static_cast<wchar_t>(*u);
                names.push_back(name);
            }
            for (const std::wstring& name : names) {
                testhost::Sample s{};
                ugc_read_tagstruct(f, name.c_str(), testhost::SampleTable(), &s);
                testhost::FreeSample(s);
            }
        }
        ugc_close_input(f);
    }
    return 0;
}
