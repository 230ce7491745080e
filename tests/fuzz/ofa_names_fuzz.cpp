// Fuzzes the file-access layer's name parser and the texts built from a parsed record.
//
// The first byte chooses how the rest is named (parse as it stands, name with the usual rules but
// without asking the file system, the parser's generic and case-checking modes); the rest is the name
// text. Invariants checked on every input:
//   - the record's components lie in order inside its text, which has at most 259 characters;
//   - full names and location texts fit their buffers;
//   - a name that maps to a drive or a share never yields an operating-system path outside the
//     mapped root;
//   - for names without expansions or labels, the neutral location followed by the file part names
//     the same file again (a location without path, whose neutral text ends in '|', has no such form).
// The host names of names are never resolved: the seam answers every lookup as failed.
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofafs.h"
#include "platform/ofa_os.h"
#include "vbase/fileaccess/ofa_filename.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class QuietOs : public vbp::PosixOfaOs {
public:
    bool HostName(std::string& out) override {
        out = "fuzzhost";
        return true;
    }
    bool CanonicalName(const char*, std::string&) override { return false; }
};

void check(bool ok) {
    if (!ok) std::abort();
}

void checkRecord(const Ofa_file* f) {
    int len = int(std::strlen(f->text));
    check(len <= OFA_MAX_NAME - 1);
    check(f->spans[5].end == len);
    int at = 0;
    for (int i = 0; i < 6; ++i) {
        check(f->spans[i].start == at);
        check(f->spans[i].end >= f->spans[i].start);
        at = f->spans[i].end;
    }
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietOs os;
    static bool ready = [] {
        vbp::SetOfaOs(&os);
        setenv("OFA_DRIVE_MAP", "C=/fuzzroot/c", 1);
        setenv("OFA_SHARE_MAP", "//srv/share=/fuzzroot/share", 1);
        setenv("HOME", "/fuzzroot/home", 1);
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    int how = data[0] % 4;
    std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
    name.resize(std::strlen(name.c_str()));

    Ofa_file* f = nullptr;
    if (ofa_alloc_orv_file(&f) != 0) return 0;
    int status = 0;
    switch (how) {
    case 0:
        status = ofa_parse_name(f, -1, name.c_str());
        break;
    case 1:
        status = ofa_set_name_low(f, nullptr, name.c_str(), 0);
        break;
    case 2:
        status = ofa_parse_PRIVATE_in_ctofa(f, -1, name.c_str(), 1, 1, 1, -1);
        break;
    default:
        status = ofa_parse_name_mode(f, -1, name.c_str(), 1);
        break;
    }
    checkRecord(f);
    if (status == 0) {
        char full[OFA_MAX_NAME], neutral[OFA_MAX_NAME], native[OFA_MAX_NAME], file[OFA_MAX_NAME];
        if (ofa_get_full_name(f, full) == 0) check(std::strlen(full) < OFA_MAX_NAME);
        int nativeStatus = ofaloc_get_location_string(f, native, nullptr);
        int neutralStatus = ofaloc_get_neutral_location(f, neutral, nullptr);
        char path[4096];
        if (ofa_os_path(f, true, path, sizeof path) == 0) {
            std::string p = path;
            std::string device(ofa_span_text(f, 1), size_t(ofa_span_len(f, 1)));
            if (f->loc_type == OfaStdFilesystem && device.size() == 1)
                check(startsWith(p, "/fuzzroot/c/") && p.find("/../") == std::string::npos);
            if (f->loc_type == OfaUNC)
                check(startsWith(p, "/fuzzroot/share/") && p.find("/../") == std::string::npos);
        }
        bool plain = name.find_first_of("|$~") == std::string::npos && how <= 1;
        bool pathlessFile =
            std::strlen(neutral) > 0 && neutral[std::strlen(neutral) - 1] == '|' && !ofa_is_dir(f);
        if (plain && !pathlessFile && nativeStatus == 0 && neutralStatus == 0 &&
            !ofafs_is_drive_relative(f) &&
            ofa_get_file_name_mixed_case(f, OFA_SEL_NAME | OFA_SEL_EXT | OFA_SEL_VERSION | OFA_SEL_LABEL,
                                         file, 0) == 0 &&
            ofa_get_full_name(f, full) == 0) {
            std::string again = neutral;
            bool pathless = !again.empty() && again.back() == '|';
            if (pathless) again.pop_back();
            if (!ofa_is_dir(f)) again += file;
            Ofa_file* g = nullptr;
            if (ofa_alloc_orv_file(&g) == 0) {
                char back[OFA_MAX_NAME];
                if (ofa_parse_name(g, -1, again.c_str()) == 0 && ofa_get_full_name(g, back) == 0)
                    check(std::strcmp(back, full) == 0);
                ofa_free_orv_file(&g);
            }
        }
    }
    // The text editors on the same bytes.
    char text[OFA_MAX_NAME * 2];
    std::strncpy(text, name.c_str(), sizeof text - 1);
    text[sizeof text - 1] = '\0';
    ofa_collapse_dotdot(text);
    check(std::strlen(text) <= std::strlen(name.c_str()));
    char expanded[OFA_MAX_NAME];
    ofa_expand_variables(name.c_str(), expanded, OFA_MAX_NAME);
    check(std::strlen(expanded) < OFA_MAX_NAME);
    std::wstring wide(name.begin(), name.end());
    wchar_t *dir = nullptr, *base = nullptr, *ext = nullptr, *version = nullptr;
    parse_os_filename(wide.c_str(), &dir, &base, &ext, &version);
    ofa_free_orv_file(&f);
    return 0;
}
