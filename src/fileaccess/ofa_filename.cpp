// Splitting names into their parts, path delimiters and the directory test.
#include "vbase/fileaccess/ofa_filename.h"

#include "fileaccess/ofa_file.h"
#include "fileaccess/ofa_oswrap.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/toolkit/wstostr.h"
#include "toolkit/wstostr_internal.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr size_t kNameMax = 260;
constexpr int kFamilyMax = 66; // the longest family name

// The result buffers of one split function on one thread.
struct Parts {
    wchar_t text[4][kNameMax + 1];
};

thread_local Parts t_fileParts;
thread_local Parts t_osParts;

void clear(wchar_t** out) {
    if (out) *out = nullptr;
}

// Stores a part into its buffer and hands the buffer out when the part is not empty.
void deliver(wchar_t* buffer, const std::wstring& part, wchar_t** out) {
    size_t n = part.size() < kNameMax ? part.size() : kNameMax;
    std::wmemcpy(buffer, part.data(), n);
    buffer[n] = L'\0';
    if (out && n > 0) *out = buffer;
}

std::wstring wide(const char* text) {
    std::wstring out(std::strlen(text) * 2 + 2, L'\0');
    strtows(out.data(), text);
    out.resize(std::wcslen(out.c_str()));
    return out;
}

// The split of an operating-system file name: name, extension and version.
void splitOsName(const std::wstring& rest, std::wstring& name, std::wstring& ext, std::wstring& version) {
    name = rest;
    ext.clear();
    version.clear();
    size_t dot = rest.size() > 1 ? rest.find(L'.', 1) : std::wstring::npos;
    if (dot == std::wstring::npos) return;
    std::wstring after = rest.substr(dot + 1);
    size_t end = after.find(L'.');
    if (end == std::wstring::npos) end = after.find(L';');
    std::wstring e = end == std::wstring::npos ? after : after.substr(0, end);
    std::wstring v = end == std::wstring::npos ? std::wstring() : after.substr(end + 1);
    if (!wstr_is_integer(v.c_str())) return; // the whole file name is the name
    name = rest.substr(0, dot);
    ext = e;
    version = v;
}

} // namespace

extern "C" int parse_os_filename(const wchar_t* path, wchar_t** directory, wchar_t** name,
                                 wchar_t** extension, wchar_t** version) {
    clear(directory);
    clear(name);
    clear(extension);
    clear(version);
    if (!path) return 11;
    std::wstring p(path);
    if (p.size() > kNameMax) {
        dbg_info_message("parse_os_filename", "Filename too long");
        return 11;
    }
    size_t sep = p.find_last_of(L"/\\");
    std::wstring dir = sep == std::wstring::npos ? std::wstring() : p.substr(0, sep + 1);
    std::wstring n, e, v;
    splitOsName(sep == std::wstring::npos ? p : p.substr(sep + 1), n, e, v);
    deliver(t_osParts.text[0], dir, directory);
    deliver(t_osParts.text[1], n, name);
    deliver(t_osParts.text[2], e, extension);
    deliver(t_osParts.text[3], v, version);
    return 0;
}

extern "C" int parse_filename(const wchar_t* name, wchar_t** location, wchar_t** family, wchar_t** extension,
                              wchar_t** version) {
    clear(location);
    clear(family);
    clear(extension);
    clear(version);
    if (!name) return 11;
    size_t length = std::wcslen(name);
    if (length > kNameMax) {
        dbg_info_message("parse_filename", "Filename too long");
        return 11;
    }
    std::string text = wstostr_string(name, length);
    Ofa_file* r = nullptr;
    if (ofa_alloc_orv_file(&r) != 0) return 11;
    int result = 11;
    char buffer[OFA_MAX_NAME];
    std::wstring loc, fam, ext, ver;
    do {
        if (ofa_parse_name(r, -1, text.c_str()) != 0) break;
        if (ofa_is_on_this_host(r) == 1 && ofaloc_get_location_string(r, buffer, nullptr) == 0)
            loc = wide(buffer);
        ofa_get_base_name(r, buffer);
        if (int(std::strlen(buffer)) > kFamilyMax) {
            dbg_info_message("parse_filename", "filename length > K_FAMILY_NAME_SIZE");
            break;
        }
        fam = wide(buffer);
        if (!ofa_is_dir(r)) {
            ofa_copy_span(r, OFA_SPAN_EXT, buffer, OFA_MAX_NAME);
            ext = wide(buffer);
        }
        if (r->version != 0) ver = std::to_wstring(r->version);
        if (r->obj_type == OFA_TYPE_SPECIAL && ext.empty()) {
            std::wstring n, e, v;
            splitOsName(fam, n, e, v);
            if (!n.empty()) fam = n;
            if (!e.empty()) ext = e;
            if (!v.empty()) ver = v;
        }
        result = 0;
    } while (false);
    ofa_free_orv_file(&r);
    if (result != 0) return result;
    deliver(t_fileParts.text[0], loc, location);
    deliver(t_fileParts.text[1], fam, family);
    deliver(t_fileParts.text[2], ext, extension);
    deliver(t_fileParts.text[3], ver, version);
    return 0;
}

extern "C" int add_dir_delim(char* path, int cap, char delim, int allowEmpty) {
    if (!path) return 0;
    size_t n = std::strlen(path);
    if (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) return 0;
    if (n == 0 && !allowEmpty) return 0;
    if (cap != -1 && int(n) >= cap - 1) {
        dbg_info_message("add_dir_delim", "max len of %d exceeded", cap);
        return 0;
    }
    path[n] = delim;
    path[n + 1] = '\0';
    return 1;
}

extern "C" int strip_dir_delim(char* path, int keepRoot) {
    if (!path) return 0;
    size_t n = std::strlen(path);
    if (n == 0 || (path[n - 1] != '/' && path[n - 1] != '\\')) return 0;
    if (keepRoot && (n == 1 || path[n - 2] == '/' || path[n - 2] == '\\' || path[n - 2] == ':')) return 0;
    path[n - 1] = '\0';
    return 1;
}

extern "C" int os_is_directory(char* path) {
    if (!path) return 0;
    strip_dir_delim(path, 1);
    vbp::OfaFileInfo info;
    return ofaos_stat(path, info) == 0 && info.type == vbp::kOfaDirectory ? 1 : 0;
}
