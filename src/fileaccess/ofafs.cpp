// Location type 1, the standard file system: claiming names, native and neutral location texts,
// parents and folders, and the operating-system paths of types 1 and 4 with the drive and share maps.
#include "fileaccess/ofafs.h"

#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofa_staleness.h"
#include "fileaccess/ofaloc_call.h"
#include "platform/env.h"
#include "vbase/fileaccess/ofa_filename.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_chars.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kPartLimit = 32; // hosts and devices are shorter

// Appends to a location-text buffer; remembers when something did not fit.
struct TextOut {
    char* buffer;
    int16_t* length;
    int cap;
    bool ok = true;

    TextOut(void* b, void* l, int c)
        : buffer(static_cast<char*>(b)), length(static_cast<int16_t*>(l)), cap(c) {
        if (*length < 0) *length = int16_t(std::strlen(buffer));
    }
    void put(const char* s, int n) {
        if (!ok || n == 0) return;
        if (*length + n > cap - 1) {
            ok = false;
            return;
        }
        std::memcpy(buffer + *length, s, size_t(n));
        *length = int16_t(*length + n);
        buffer[*length] = '\0';
    }
    void put(std::string_view s) { put(s.data(), int(s.size())); }
    int status() const { return ok ? 0 : 1; }
};

std::string_view span(const Ofa_file* f, int i) {
    return {ofa_span_text(f, i), size_t(ofa_span_len(f, i))};
}

bool isSep(char c) {
    return c == '/' || c == '\\';
}

// ---- claiming -------------------------------------------------------------------------------------

// Stores host, device and path of a claim; the path goes through ofa_set_path_component.
int storeClaim(Ofa_file* f, std::string_view host, std::string_view device, const char* path) {
    if (host.size() >= kPartLimit || device.size() >= kPartLimit) return 9;
    if (ofa_set_component_low(f, 0, host.empty() ? "" : host.data(), int(host.size()), 0) != 0) return 9;
    if (ofa_set_component_low(f, 1, device.empty() ? "" : device.data(), int(device.size()), 0) != 0)
        return 9;
    if (!*path) return ofa_set_component_low(f, 2, "", 0, 0) == 0 ? 0 : 9;
    return ofa_set_path_component(f, path) == 0 ? 0 : 9;
}

// The position of the first ':' that no separator comes before, or npos. A ':' after a '/' or '\'
// belongs to a name (/home/u/a:b.prt), never to a host or a drive.
size_t hostColon(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ':') return i;
        if (isSep(s[i])) return std::string_view::npos;
    }
    return std::string_view::npos;
}

// The characters from p up to the next '|' or '/'.
size_t wordEnd(std::string_view s, size_t p) {
    while (p < s.size() && s[p] != '|' && s[p] != '/')
        ++p;
    return p;
}

int32_t claim(Ofa_file* f, void* textArg, void* /*colon*/, void* countArg) {
    const char* text = static_cast<const char*>(textArg);
    auto* count = static_cast<int16_t*>(countArg);
    if (!text) return 9;
    std::string_view s(text);
    if (s.size() >= OFA_MAX_NAME) return 9;
    std::string_view host, device;
    size_t pathStart = 0;
    if (s == "ofafs:drives") {
        if (count) *count = int16_t(s.size());
        return storeClaim(f, {}, "/", "");
    }
    if (s.rfind("/////", 0) == 0) {
        size_t e = wordEnd(s, 5);
        host = s.substr(5, e - 5);
        pathStart = e;
        if (s.compare(e, 3, "///") == 0) {
            size_t d = wordEnd(s, e + 3);
            device = s.substr(e + 3, d - e - 3);
            pathStart = d;
        }
    } else if (s.rfind("////", 0) == 0) {
        pathStart = 3; // down to one slash
    } else if (s.rfind("///", 0) == 0 && s.size() > 3) {
        size_t d = wordEnd(s, 3);
        device = s.substr(3, d - 3);
        pathStart = d;
    } else if (s.rfind("///", 0) == 0) {
        pathStart = 0;
    } else {
        size_t p = hostColon(s);
        size_t dollarSlash = s.find('/');
        if (p != std::string_view::npos && p > 0 && p < kPartLimit) { // an empty word before ':' is none
            // host:/path, host::device:path, device:path
            size_t q = 0;
            if (p + 1 < s.size() && s[p + 1] == ':') {
                host = s.substr(0, p);
                q = p + 2;
            } else if (p + 1 < s.size() && s[p + 1] == '/' && p >= 2) {
                host = s.substr(0, p);
                q = p + 1;
            }
            std::string_view rest = s.substr(q);
            size_t r = hostColon(rest);
            size_t slash = rest.find('/');
            if (r != std::string_view::npos && r > 0) {
                device = rest.substr(0, r);
                if (device.size() >= kPartLimit) return 9;
                pathStart = q + r + 1;
            } else if (!rest.empty() && rest[0] == '$' && slash != std::string_view::npos) {
                device = rest.substr(1, slash - 1);
                pathStart = q + slash;
            } else {
                pathStart = q;
            }
        } else if (!s.empty() && s[0] == '$' && dollarSlash != std::string_view::npos) {
            device = s.substr(1, dollarSlash - 1); // $DEVICE/path
            pathStart = dollarSlash;
        } else if (s.rfind("\\\\", 0) == 0) {
            // \\host\X$\path: an administrative share of a host
            if (s.find_first_not_of('\\', 2) != std::string_view::npos) {
                size_t hostEnd = s.find('\\', 2);
                if (hostEnd == std::string_view::npos || hostEnd - 2 >= kPartLimit ||
                    hostEnd + 3 >= s.size() || !std::isalpha(static_cast<unsigned char>(s[hostEnd + 1])) ||
                    s[hostEnd + 2] != '$' || s[hostEnd + 3] != '\\')
                    return 9;
                host = s.substr(2, hostEnd - 2);
                device = s.substr(hostEnd + 1, 1);
                pathStart = hostEnd + 3;
            }
        }
    }
    std::string_view pathText = s.substr(pathStart);
    // The path to store: at most the text, a leading '/' and a final "../".
    char path[OFA_MAX_NAME + 8];
    size_t length = 0;
    auto add = [&](std::string_view part) {
        std::memcpy(path + length, part.data(), part.size());
        length += part.size();
    };
    size_t claimed = s.size();
    if (count) {
        size_t lastSep = pathText.find_last_of("/\\");
        if (lastSep == std::string_view::npos) {
            claimed = pathStart;
        } else {
            add(pathText.substr(0, lastSep + 1));
            claimed = pathStart + lastSep + 1;
        }
        std::string_view rest = s.substr(claimed);
        if (rest == ".") {
            claimed += 1;
        } else if (rest == "..") {
            claimed += 2;
            add("../");
        }
        *count = int16_t(claimed);
    } else {
        add(pathText);
    }
    // A path on a host has no current directory to be relative to: it starts at the host's root.
    if (!host.empty() && device.empty() && length > 0 && !isSep(path[0])) {
        std::memmove(path + 1, path, length);
        path[0] = '/';
        ++length;
    }
    path[length] = '\0';
    return storeClaim(f, host, device, path);
}

// ---- location texts -------------------------------------------------------------------------------

// A relative name without host and device whose first segment holds a ':' would be taken for a host
// or a drive once written at the start of a full name: "./" goes in front of it.
bool needsDotPrefix(const Ofa_file* f) {
    if (ofa_span_len(f, 0) != 0 || ofa_span_len(f, 1) != 0) return false;
    // The file part: name, extension, version and label, as the full name writes them.
    const std::string_view filePart(f->text + f->spans[OFA_SPAN_NAME].start,
                                    size_t(f->spans[5].end - f->spans[OFA_SPAN_NAME].start));
    if (span(f, 2).find(':') == std::string_view::npos && filePart.find(':') == std::string_view::npos)
        return false;
    std::string path = ofa_neutral_path(span(f, 2)); // the path as both texts write it
    std::string_view first = path.empty() ? filePart : std::string_view(path).substr(0, path.find('/'));
    return first.find(':') != std::string_view::npos;
}

// The neutral form of the path component: "/" for the root, the neutral path with a final '/' for
// another path (a path that collapses to nothing counts as empty), "|" for an empty path after a
// host or device.
void neutralPath(const Ofa_file* f, TextOut& out, bool wroteLocation) {
    std::string_view p = span(f, 2);
    if (p == "/") {
        out.put("/");
        return;
    }
    char collapsed[OFA_MAX_NAME * 4];
    size_t n = p.size() < sizeof collapsed ? ofa_neutral_path_into(p, collapsed) : 0;
    if (n == 0) {
        if (wroteLocation) out.put("|");
        return;
    }
    out.put(collapsed, int(n));
    if (collapsed[n - 1] != '/') out.put("/");
}

void nativePath(const Ofa_file* f, TextOut& out) {
    char native[OFA_MAX_NAME];
    ofa_get_dir_path_native(f, native);
    out.put(native, int(std::strlen(native)));
}

int32_t locationString(Ofa_file* f, void* buffer, void* length, int16_t cap) {
    if (!ofa_valid(f) || !buffer || !length) return 9;
    TextOut out(buffer, length, cap);
    std::string_view host = span(f, 0), device = span(f, 1);
    if (needsDotPrefix(f)) out.put("./");
    if (device == "/") {
        out.put("ofafs:drives");
        return out.status();
    }
    if (!host.empty() && device.empty()) {
        out.put(host);
        out.put(":");
    } else if (!host.empty()) {
        out.put("//");
        out.put(host);
        out.put("/");
    }
    if (!device.empty()) {
        out.put(device);
        out.put(host.empty() ? ":" : "$");
    }
    nativePath(f, out);
    return out.status();
}

int32_t neutralLocation(Ofa_file* f, void* buffer, void* length, int16_t cap) {
    if (!ofa_valid(f) || !buffer || !length) return 9;
    TextOut out(buffer, length, cap);
    std::string_view host = span(f, 0), device = span(f, 1);
    if (needsDotPrefix(f)) out.put("./");
    if (device == "/") {
        out.put("ofafs:drives");
        return out.status();
    }
    if (!host.empty()) {
        out.put("/////");
        out.put(host);
    }
    if (!device.empty()) {
        out.put("///");
        out.put(device);
    }
    // A path relative to a drive starts at the drive's root, which is the drive's current directory
    // here: the neutral text says so, so that it parses back to the same directory.
    if (ofafs_is_drive_relative(f)) {
        std::string_view p = span(f, 2);
        std::string rooted = ofa_neutral_path("/" + std::string(p));
        if (rooted.back() != '/') rooted += '/';
        out.put(rooted);
        return out.status();
    }
    neutralPath(f, out, !host.empty() || !device.empty());
    return out.status();
}

// ---- folders, parents and queries -----------------------------------------------------------------

int32_t hostIdx(Ofa_file*) {
    return 0;
}
int32_t deviceIdx(Ofa_file*) {
    return 1;
}
int32_t pathIdx(Ofa_file*) {
    return 2;
}

int32_t isFolder(Ofa_file* f) {
    char path[4096];
    if (ofa_os_path(f, true, path, sizeof path) != 0) return 0;
    return os_is_directory(path) ? 12 : 0;
}

int32_t makeParent(Ofa_file* f, Ofa_file* parent) {
    std::string_view path = span(f, 2);
    if (path.size() > 1 || (path.size() == 1 && path != "/")) return 1;
    if (span(f, 1) == "/" || !span(f, 0).empty()) return 14;
    if (!ofa_valid(parent)) return 11;
    if (ofa_recycle_orv_file(&parent) != 0) return 1;
    if (ofa_set_component_low(parent, 1, "/", 1, 1) != 0) return 1;
    return ofa_set_obj_type_lower(parent, OFA_TYPE_DIRECTORY) == 0 ? 0 : 1;
}

// The file system that holds the record's directory, or null.
const Ofa_fs_row* fileSystemOf(Ofa_file* f) {
    char path[4096];
    if (ofa_os_path(f, false, path, sizeof path) != 0) return nullptr;
    return nt_fs_info(path);
}

int32_t caseSensitive(Ofa_file* f) {
    const Ofa_fs_row* row = fileSystemOf(f);
    return row && row->caseInsensitive ? 0 : 1;
}

int32_t remoteMounted(Ofa_file* f) {
    // An open file asks once: every write of the file asks again.
    Ofa_fs_stream* open = ofa_is_open(f) && !ofa_is_dir(f) && !(f->flags & OFA_FLAG_SUBSTITUTE)
                              ? ofafs_stream_of(&f->stream)
                              : nullptr;
    if (open && open->remote >= 0) return open->remote;
    const Ofa_fs_row* row = fileSystemOf(f);
    int type = row ? row->info.drive_type : 0;
    int answer = type == 3 || type == 6 || type == 0 ? 0 : 1;
    if (open) open->remote = answer;
    return answer;
}

// ---- drive and share maps -------------------------------------------------------------------------

std::atomic<bool> g_reportedDriveMap{false};

// Splits "//server/share" into its two names; false for any other form.
bool splitShare(std::string_view source, std::string_view& server, std::string_view& share) {
    if (source.size() < 5 || source.substr(0, 2) != "//") return false;
    size_t slash = source.find('/', 2);
    if (slash == std::string_view::npos || slash == 2) return false;
    server = source.substr(2, slash - 2);
    share = source.substr(slash + 1);
    while (!share.empty() && share.back() == '/')
        share.remove_suffix(1);
    return !share.empty() && share.find('/') == std::string_view::npos;
}

// A local root of a map entry: absolute, without its final '/'s.
bool localRoot(std::string_view value, std::string& root) {
    if (value.empty() || value[0] != '/') return false;
    while (value.size() > 1 && value.back() == '/')
        value.remove_suffix(1);
    root.assign(value == "/" ? std::string_view{} : value);
    return true;
}

// Calls each(key, value) for every "key=value" entry of a ';'-separated setting; malformed entries
// are skipped and reported once.
template <typename Each> void forEachEntry(const char* setting, Each each) {
    if (!setting) return;
    std::string_view all(setting);
    while (!all.empty()) {
        size_t semi = all.find(';');
        std::string_view entry = all.substr(0, semi);
        all = semi == std::string_view::npos ? std::string_view{} : all.substr(semi + 1);
        if (entry.empty()) continue;
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos || !each(entry.substr(0, eq), entry.substr(eq + 1))) {
            if (!g_reportedDriveMap.exchange(true))
                dbg_info_message("ofa_os_path", "ignoring malformed entry of a drive or share map");
        }
    }
}

} // namespace

// ---- public helpers ---------------------------------------------------------------------------------

bool ofa_same_name_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (char_to_lower(static_cast<unsigned char>(a[i])) !=
            char_to_lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int ofafs_is_drive_relative(const Ofa_file* file) {
    if (!ofa_valid(file) || file->loc_type != OfaStdFilesystem) return 0;
    std::string_view device = span(file, 1), path = span(file, 2);
    if (device.empty() || device == "/") return 0;
    return path.empty() || path[0] != '/' ? 1 : 0;
}

int ofa_drive_number(int letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
    return -1;
}

bool ofa_drive_root(int letter, std::string& root) {
    if (ofa_drive_number(letter) < 0) return false;
    bool found = false;
    forEachEntry(vbp::EnvGet("OFA_DRIVE_MAP"), [&](std::string_view key, std::string_view value) {
        if (key.size() != 1 || ofa_drive_number(static_cast<unsigned char>(key[0])) < 0) return false;
        std::string r;
        if (!localRoot(value, r)) return false;
        if (!found && ofa_drive_number(static_cast<unsigned char>(key[0])) == ofa_drive_number(letter)) {
            root = r;
            found = true;
        }
        return true;
    });
    return found;
}

bool ofa_share_root(const char* server, size_t serverLength, const char* share, size_t shareLength,
                    std::string& root) {
    std::string_view wantServer(server, serverLength), wantShare(share, shareLength);
    if (wantServer.empty() || wantShare.empty()) return false;
    for (const vbp::OfaMount& m : ofaos().Mounts()) {
        if (m.fsName != "cifs" && m.fsName != "smb3" && m.fsName != "smbfs") continue;
        std::string_view sv, sh;
        if (splitShare(m.source, sv, sh) && ofa_same_name_nocase(sv, wantServer) &&
            ofa_same_name_nocase(sh, wantShare)) {
            root = m.mountPoint == "/" ? std::string() : m.mountPoint;
            return true;
        }
    }
    bool found = false;
    forEachEntry(vbp::EnvGet("OFA_SHARE_MAP"), [&](std::string_view key, std::string_view value) {
        std::string_view sv, sh;
        std::string r;
        if (!splitShare(key, sv, sh) || !localRoot(value, r)) return false;
        if (!found && ofa_same_name_nocase(sv, wantServer) && ofa_same_name_nocase(sh, wantShare)) {
            root = r;
            found = true;
        }
        return true;
    });
    return found;
}

void ofa_known_shares(std::vector<std::pair<std::string, std::string>>& out) {
    out.clear();
    auto add = [&](std::string_view server, std::string_view share) {
        for (const auto& p : out)
            if (ofa_same_name_nocase(p.first, server) && ofa_same_name_nocase(p.second, share)) return;
        out.emplace_back(std::string(server), std::string(share));
    };
    for (const vbp::OfaMount& m : ofaos().Mounts()) {
        if (m.fsName != "cifs" && m.fsName != "smb3" && m.fsName != "smbfs") continue;
        std::string_view sv, sh;
        if (splitShare(m.source, sv, sh)) add(sv, sh);
    }
    forEachEntry(vbp::EnvGet("OFA_SHARE_MAP"), [&](std::string_view key, std::string_view value) {
        std::string_view sv, sh;
        std::string r;
        if (!splitShare(key, sv, sh) || !localRoot(value, r)) return false;
        add(sv, sh);
        return true;
    });
}

bool ofa_server_known(const char* server, size_t serverLength) {
    std::string_view want(server, serverLength);
    if (want.empty()) return false;
    std::vector<std::pair<std::string, std::string>> shares;
    ofa_known_shares(shares);
    for (const auto& p : shares)
        if (ofa_same_name_nocase(p.first, want)) return true;
    return false;
}

int ofa_os_path(Ofa_file* f, bool withFile, char* out, size_t cap) {
    if (!ofa_valid(f) || !out || cap == 0) return 4;
    out[0] = '\0';
    std::string root;
    bool confined = false; // a drive or share root: ".." may not leave it
    std::string_view host = span(f, 0), device = span(f, 1);
    if (f->loc_type == OfaStdFilesystem) {
        if (!host.empty() && ofa_is_on_this_host(f) != 1) return 4;
        if (device.size() == 1 && device != "/") {
            if (!ofa_drive_root(static_cast<unsigned char>(device[0]), root)) return 4;
            confined = true;
        } else if (!device.empty()) {
            return 4; // a device word or the drives root has no path
        }
    } else if (f->loc_type == OfaUNC) {
        if (host.size() < 3 || device.size() < 2) return 4; // the network root and servers have none
        if (!ofa_share_root(host.data() + 2, host.size() - 2, device.data() + 1, device.size() - 1, root))
            return 4;
        confined = true;
    } else {
        return 4;
    }
    char dir[OFA_MAX_NAME];
    ofa_get_dir_path_native(f, dir);
    std::string path = root;
    if (confined) {
        if (dir[0] != '/') path += '/'; // a drive-relative path starts at the drive's root
        std::string_view d(dir);
        if (d == ".." || d.rfind("../", 0) == 0 || d.find("/../") != std::string_view::npos ||
            (d.size() >= 3 && d.substr(d.size() - 3) == "/.."))
            return 4;
    }
    path += dir;
    if (withFile && f->obj_type != OFA_TYPE_DIRECTORY) {
        char part[OFA_MAX_NAME] = "";
        int16_t len = 0;
        if (ofa_append_file_part(f, part, &len, ofa_fold_of(f),
                                 OFA_SEL_NAME | OFA_SEL_EXT | OFA_SEL_VERSION) != 0)
            return 4;
        path += part;
    }
    if (path.empty()) path = ".";
    if (path.size() >= cap) return 4;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

void ofafs_register() {
    if (ofa_loc_register_setup(OfaStdFilesystem)) {
        const int t = OfaStdFilesystem;
        ofa_loc_register(t, OfaDeviceIdx, PLM_CALL_F, &deviceIdx);
        ofa_loc_register(t, OfaHostIdx, PLM_CALL_F, &hostIdx);
        ofa_loc_register(t, OfaPathIdx, PLM_CALL_F, &pathIdx);
        ofa_loc_register(t, OfaClaimLocation, PLM_CALL_FPPP, &claim);
        ofa_loc_register(t, OfaGetLocationString, PLM_CALL_FPPS, &locationString);
        ofa_loc_register(t, OfaGetNeutralLocation, PLM_CALL_FPPS, &neutralLocation);
        ofa_loc_register(t, OfaIsFolder, PLM_CALL_F, &isFolder);
        ofa_loc_register(t, OfaMakeParent, PLM_CALL_FF, &makeParent);
        ofa_loc_register(t, OfaCaseSensitiveLoc, PLM_CALL_F, &caseSensitive);
        ofa_loc_register(t, OfaIsRemoteMounted, PLM_CALL_F, &remoteMounted);
        ofafs_register_streams(t);
        ofafs_register_changes(t);
        ofafs_register_listing(t);
        ofafs_register_access(t);
        ofa_loc_register_setup(0);
    }
    ofastdio_register();
}

void ofa_register_builtin_types() {
    ofafs_register();
    ofaunc_register();
}
