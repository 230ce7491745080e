// The language resource file: arbitrary bytes read as the table of locale names, then the names the
// table may have gained looked up. The table is forgotten after each input.
#include "toolkit/lang_internal.h"
#include "vbase/toolkit/lang.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The file each input is written to, in a directory of this process's own.
const std::string& ResourcePath() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string dir = std::string(base && *base ? base : "/tmp") + "/lang_fuzz.XXXXXX";
        if (!mkdtemp(dir.data())) std::abort();
        return dir + "/orv_i18n.res";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool append = in.ConsumeBool();
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    FILE* f = std::fopen(ResourcePath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    if (langLoadExtTbl(ResourcePath().c_str(), append ? 1 : 0) != 0) __builtin_trap();
    // Every word of the file as a locale name: an id of the table or -1.
    size_t at = 0;
    for (int words = 0; words < 64 && at < bytes.size(); ++words) {
        size_t end = bytes.find_first_of(" \t\r\n", at);
        if (end == std::string::npos) end = bytes.size();
        const std::string word = bytes.substr(at, end - at);
        int id = lang_id_from_locale(word.c_str());
        if (id >= 0) {
            lang_locale_of_id(id);
            lang_preferred_locale_of_id(id);
            lang_codepage(id);
        }
        lang_id_from_name(word.c_str());
        at = end + 1;
    }
    lang_reset_state();
    return 0;
}
