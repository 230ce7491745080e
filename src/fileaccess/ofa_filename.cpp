// Splitting names into their parts, path delimiters and the directory test.
#include "vbase/fileaccess/ofa_filename.h"

#include "fileaccess/ofa_file.h"
#include "fileaccess/ofa_oswrap.h"

#include "toolkit/wstostr_internal.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/toolkit/wstostr.h"

#include <cstdint>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The limit counts wide characters in the two split functions and bytes in the code-page
// converter. Buffers add one place for the terminator, so a converter target needs 261 bytes.
constexpr size_t kNameMax = 260;
constexpr int kFamilyMax = 66; // the longest family name

// The result buffers of one split function on one thread.
struct Parts {
    wchar_t text[4][kNameMax + 1];
};

// The pointers handed to callers point into these buffers, so they hold until the same function
// runs again on the same thread. Two sets keep parse_filename and parse_os_filename from
// overwriting each other's results.
thread_local Parts t_fileParts;
thread_local Parts t_osParts;

// Outputs are nulled before any check, so a failed call leaves null pointers, and a caller may
// pass null for a part it does not want.
void clear(wchar_t** out) {
    if (out) *out = nullptr;
}

// Stores a part into its buffer and hands the buffer out when the part is not empty.
void deliver(wchar_t* buffer, const std::wstring& part, wchar_t** out) {
    // A longer part is cut to kNameMax characters. An empty part leaves the caller's pointer null,
    // as clear set it.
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
    // The search starts at the second character, so a leading dot stays in the name. "bolt.prt.3"
    // gives "bolt", "prt" and "3"; ';' is looked for only when no second dot exists, so
    // "bolt.prt;3" splits the same way.
    size_t dot = rest.size() > 1 ? rest.find(L'.', 1) : std::wstring::npos;
    if (dot == std::wstring::npos) return;
    std::wstring after = rest.substr(dot + 1);
    size_t end = after.find(L'.');
    if (end == std::wstring::npos) end = after.find(L';');
    std::wstring e = end == std::wstring::npos ? after : after.substr(0, end);
    std::wstring v = end == std::wstring::npos ? std::wstring() : after.substr(end + 1);
    // In "a.b.c.4" the text after the second dot is "c.4", which is no integer, so the whole text
    // stays the name and the other two parts stay empty.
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
    // Either separator ends the directory, which keeps its last one: "C:\work/bolt.prt.3" gives
    // the directory "C:\work/".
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
    // Each failure breaks out with result still 11, so that the record is freed at one place
    // below.
    do {
        if (ofa_parse_name(r, -1, text.c_str()) != 0) break;
        // A name on another host still succeeds, but its location is left null.
        if (ofa_is_on_this_host(r) == 1 && ofaloc_get_location_string(r, buffer, nullptr) == 0)
            loc = wide(buffer);
        ofa_get_base_name(r, buffer);
        // The length is counted in bytes of the converted name, not in wide characters, so 67
        // bytes fail however few characters they form.
        if (int(std::strlen(buffer)) > kFamilyMax) {
            dbg_info_message("parse_filename", "filename length > K_FAMILY_NAME_SIZE");
            break;
        }
        fam = wide(buffer);
        // A directory record carries the extension of the directory kind, set by ofa_set_obj_type,
        // which is no part of the given name.
        if (!ofa_is_dir(r)) {
            ofa_copy_span(r, OFA_SPAN_EXT, buffer, OFA_MAX_NAME);
            ext = wide(buffer);
        }
        if (r->version != 0) ver = std::to_wstring(r->version);
        // The parser leaves a name with a leading dot whole. This second split turns ".abc.def.5"
        // into ".abc", "def" and "5".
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
    // The delimiter and the terminator need n + 2 bytes: with cap 10 a path of 8 characters still
    // fits and one of 9 is refused. A cap of -1 means no limit is checked.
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
    // With keepRoot, "/", "C:\" and a doubled delimiter stay as they are, because cutting them
    // would change what the path names. Otherwise one delimiter goes per call.
    if (keepRoot && (n == 1 || path[n - 2] == '/' || path[n - 2] == '\\' || path[n - 2] == ':')) return 0;
    path[n - 1] = '\0';
    return 1;
}

extern "C" int os_is_directory(char* path) {
    if (!path) return 0;
    // This shortens the caller's own path, and the change remains after the call. Roots keep their
    // delimiter, so "C:/" is not tested as "C:".
    strip_dir_delim(path, 1);
    vbp::OfaFileInfo info;
    return ofaos_stat(path, info) == 0 && info.type == vbp::kOfaDirectory ? 1 : 0;
}

// ---- file-name code pages -------------------------------------------------------------------------

namespace {

enum { kPlain = 0, kEucJp = 1, kJisPairs = 2, kShiftJis = 3 };

bool sjisLead(unsigned b) {
    // The gap between the two ranges leaves out 0xA1-0xDF, the single-byte half-width katakana.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

bool jisByte(unsigned b) {
    return b >= 0x21 && b <= 0x7E;
}

// Appends the EUC-JP bytes of a code; false when they do not fit.
bool putEuc(std::string& out, uint16_t code) {
    unsigned char bytes[3];
    int n = euc_encode_char(bytes, code);
    if (out.size() + size_t(n) > kNameMax) return false;
    out.append(reinterpret_cast<char*>(bytes), size_t(n));
    return true;
}

// A name in the encoding of the mode, as EUC-JP: 0, or 1 when the result does not fit (out empty).
int encodeName(const unsigned char* in, int mode, std::string& out) {
    out.clear();
    size_t n = std::strlen(reinterpret_cast<const char*>(in));
    for (size_t i = 0; i < n;) {
        unsigned b = in[i];
        // By default a byte stands for itself. That covers ASCII and also a lead byte that ends
        // the name without its second byte.
        uint16_t code = uint16_t(b);
        size_t used = 1;
        if (mode == kShiftJis && sjisLead(b) && i + 1 < n) {
            unsigned char first = in[i], second = in[i + 1];
            sjis_to_jis(&first, &second);
            // The Shift-JIS bytes 0x82 0xA0 become JIS 0x24 0x22, and then the EUC-JP code 0xA4A2.
            code = jis_to_euc(uint16_t((first << 8) | second));
            used = 2;
        } else if (mode == kJisPairs && jisByte(b) && i + 1 < n && jisByte(in[i + 1])) {
            // Two neighbouring bytes in 0x21-0x7E count as one character, with no escape to mark
            // them, so ASCII letters side by side pair up too.
            code = jis_to_euc(uint16_t((b << 8) | in[i + 1]));
            used = 2;
        } else if (mode == kEucJp && b >= 0x80) {
            // Already EUC-JP: the character's own bytes.
            uint16_t decoded = 0;
            int k = euc_decode_char(&decoded, in + i, int(n - i));
            // A byte that does not decode is copied alone, which keeps the loop moving forward.
            used = k > 0 ? size_t(k) : 1;
            if (out.size() + used > kNameMax) {
                out.clear();
                return 1;
            }
            out.append(reinterpret_cast<const char*>(in + i), used);
            i += used;
            continue;
        }
        // A Shift-JIS half-width katakana byte (0xA1-0xDF) becomes the two bytes of its EUC-JP form.
        if (!putEuc(out, code)) {
            out.clear();
            return 1;
        }
        i += used;
    }
    return 0;
}

// An EUC-JP name in the encoding of the mode: 0, or 1 when some character has no form there (it is
// kept as it was) or the result does not fit (out empty).
int decodeName(const unsigned char* in, int mode, std::string& out) {
    out.clear();
    int status = 0;
    size_t n = std::strlen(reinterpret_cast<const char*>(in));
    for (size_t i = 0; i < n;) {
        uint16_t code = 0;
        int used = euc_decode_char(&code, in + i, int(n - i));
        char bytes[3];
        size_t k = 0;
        if (used <= 0) {
            used = 1; // a character cut short at the end
            bytes[k++] = char(in[i]);
            status = 1;
        } else if (mode == kEucJp) {
            std::memcpy(bytes, in + i, size_t(used));
            k = size_t(used);
        } else if (code < 0x100) {
            bytes[k++] = char(code); // one byte: ASCII, or a half-width katakana in Shift-JIS
            if (code >= 0x80 && mode == kJisPairs) status = 1;
        } else if ((code & 0x8080) == 0x8080) {
            // Clearing the high bits turns EUC-JP 0xA4A2 into the JIS pair 0x24 0x22, which
            // Shift-JIS mode turns into 0x82 0xA0.
            unsigned char first = uint8_t((code >> 8) & 0x7F), second = uint8_t(code & 0x7F);
            if (mode == kShiftJis) jis_to_sjis(&first, &second);
            bytes[k++] = char(first);
            bytes[k++] = char(second);
        } else {
            std::memcpy(bytes, in + i, size_t(used)); // a supplementary character has no such form
            k = size_t(used);
            status = 1;
        }
        if (out.size() + k > kNameMax) {
            out.clear();
            return 1;
        }
        out.append(bytes, k);
        i += size_t(used);
    }
    return status;
}

} // namespace

extern "C" int ofa_filename_converter(char* name, int fromMode, char* out, int toMode) {
    if (!name) return 9;
    // The side with mode 0 is EUC-JP, so at most one mode may be set; going between two other
    // encodings takes two calls.
    if (fromMode < 0 || fromMode > 3 || toMode < 0 || toMode > 3 || (fromMode && toMode)) return 9;
    const auto* in = reinterpret_cast<const unsigned char*>(name);
    std::string result;
    int status = 0;
    if (fromMode)
        status = encodeName(in, fromMode, result);
    else if (toMode)
        status = decodeName(in, toMode, result);
    else
        result = name;
    if (result.size() > kNameMax) {
        result.clear();
        status = 1;
    }
    if (result != name)
        dbg_printf("ofa_filename_converter: change made\n   %s\n   %s\n", name, result.c_str());
    // Without out the result replaces the name in place and may be longer than it, since one
    // katakana byte becomes two. A result that does not fit writes an empty string, which tells
    // that case from status 1 for characters kept unconverted.
    std::memcpy(out ? out : name, result.c_str(), result.size() + 1);
    return status;
}
