// Fuzzes the record streams' line reading and the CR LF repair on arbitrary file contents.
//
// The first byte chooses the line size (2 to 65), whether the language is a double-byte one,
// whether the file is read through a C runtime stream or a descriptor, and whether the CR LF copy
// runs; the rest is the file's content. Invariants checked on every input:
//   - every line fits its size, is terminated, and the lines together are the file, byte for byte
//     (a double-byte character that the size would cut is read whole by the next read);
//   - the CR LF copy of a file whose header ends in CR LF is the file with each CR LF pair made LF,
//     every other byte kept, and the source and target are closed afterwards.
#include "fileaccess/ofa_file.h"
#include "vbase/fileaccess/ofa_crlf.h"
#include "vbase/toolkit/lang.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void removeDirectory();

// The harness's own directory, removed when the process ends.
const std::string& directory() {
    static const std::string* dir = [] {
        char tmpl[] = "/tmp/ofa_streams_fuzz.XXXXXX";
        const char* made = mkdtemp(tmpl);
        check(made != nullptr);
        std::atexit(removeDirectory);
        return new std::string(made);
    }();
    return *dir;
}

void removeDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(directory(), ec);
}

void spit(const std::string& path, const std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

std::string slurp(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

// Opens the record by descriptor (read only) as the C runtime's open would.
bool openByDescriptor(Ofa_file* f) {
    char name[OFA_MAX_NAME];
    if (ofaloc_call_FLPIII(f, OfaOpen, name, 0, 0, 0) != 0) return false;
    f->flags |= 0x100;
    return true;
}

void readLines(const std::string& path, const std::string& content, int size, bool descriptor) {
    Ofa_file* f = nullptr;
    check(ofa_alloc_orv_file(&f) == 0);
    check(ofa_parse_name(f, -1, path.c_str()) == 0);
    bool opened = descriptor ? openByDescriptor(f) : ofa_fopen(f, 0, "rb") == 0;
    check(opened);
    std::vector<char> buf(size_t(size) + 1);
    std::string all;
    int count = 0;
    int status = 0;
    size_t reads = 0;
    while ((status = ofa_fgets(f, size, &count, buf.data())) == 0) {
        check(count > 0 && count < size);
        check(buf[size_t(count)] == '\0');
        all.append(buf.data(), size_t(count));
        check(++reads <= content.size() + 1);
    }
    check(status == 5 && count == 0);
    check(all == content);
    check(ofa_close(f) == 0);
    ofa_free_orv_file(&f);
}

std::string stripped(const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i)
        if (!(in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')) out += in[i];
    return out;
}

void repair(const std::string& path, const std::string& content) {
    const std::string header = "#UGC V30 1 2 3 4 5 6 BIN\r\n";
    spit(path, header + content);
    std::string target = directory() + "/copy.prt";
    Ofa_file* source = nullptr;
    Ofa_file* copy = nullptr;
    check(ofa_alloc_orv_file(&source) == 0 && ofa_alloc_orv_file(&copy) == 0);
    check(ofa_parse_name(source, -1, path.c_str()) == 0 && ofa_parse_name(copy, -1, target.c_str()) == 0);
    int status = -1;
    char format[5];
    check(ofa_copy_strip_crlf(source, copy, &status, format) == 1 && status == 0);
    check(std::strcmp(format, "BIN") == 0);
    check(!ofa_is_open(source) && !ofa_is_open(copy));
    char name[OFA_MAX_NAME];
    check(ofa_get_full_name(copy, name) == 0);
    check(slurp(name) == stripped(header + content));
    check(ofa_delete_file(copy, 0) == 0);
    ofa_free_orv_file(&source);
    ofa_free_orv_file(&copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int size1 = 2 + data[0] % 64;
    const bool doubleByte = data[0] & 0x40;
    const bool descriptor = data[0] & 0x80;
    const bool copy = (data[0] & 0x41) == 0x41;
    std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string path = directory() + "/in.txt";
    spit(path, content);
    int previous = lang_set_language(doubleByte ? LANG_JAPANESE : LANG_ENGLISH);
    readLines(path, content, size1, descriptor);
    if (copy) repair(path, content);
    lang_set_language(previous < 0 ? LANG_ENGLISH : previous);
    return 0;
}
