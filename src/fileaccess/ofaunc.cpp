// Location type 4, network shares: names beginning with two slashes (not three) or two backslashes.
// The host keeps its two slashes (//srv), the device is the share with its slash (/share), the path
// starts with a slash. The type starts from every method of type 1 and replaces those that depend on
// how such a name is split.
#include "fileaccess/ofafs.h"

#include "fileaccess/ofaloc_call.h"
#include "vbase/fileaccess/ofa_filename.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string_view span(const Ofa_file* f, int i) {
    return {ofa_span_text(f, i), size_t(ofa_span_len(f, i))};
}

int32_t claim(Ofa_file* f, void* textArg, void* /*colon*/, void* countArg) {
    const char* text = static_cast<const char*>(textArg);
    auto* count = static_cast<int16_t*>(countArg);
    if (!text) return 9;
    std::string s(text);
    bool slashes = s.rfind("//", 0) == 0 && s.rfind("///", 0) != 0;
    bool backslashes = s.rfind("\\\\", 0) == 0;
    if (!slashes && !backslashes) return 9;
    if (s.size() >= OFA_MAX_NAME) return 9;
    for (char& c : s)
        if (c == '\\') c = '/';
    size_t claimed = s.size();
    if (s.size() > 2 && s[2] == '/') return 9; // no server name
    size_t hostEnd = s.find('/', 2);
    std::string host = s.substr(0, hostEnd);
    std::string device, path;
    if (hostEnd + 1 == s.size()) {
        path = "/"; // "//srv/" names the server
    } else if (hostEnd != std::string::npos) {
        size_t deviceEnd = s.find('/', hostEnd + 1);
        if (deviceEnd == hostEnd + 1) return 9; // no share name
        if (deviceEnd == std::string::npos) {
            device = s.substr(hostEnd);
            path = "/";
        } else {
            device = s.substr(hostEnd, deviceEnd - hostEnd);
            std::string rest = s.substr(deviceEnd);
            if (count) {
                size_t lastSep = rest.find_last_of('/');
                path = rest.substr(0, lastSep + 1);
                claimed = deviceEnd + lastSep + 1;
            } else {
                path = rest;
            }
        }
    }
    if (count) *count = int16_t(claimed);
    if (ofa_set_component_low(f, 0, host.data(), int(host.size()), 0) != 0) return 9;
    if (ofa_set_component_low(f, 1, device.data(), int(device.size()), 0) != 0) return 9;
    if (path.empty()) return ofa_set_component_low(f, 2, "", 0, 0) == 0 ? 0 : 9;
    return ofa_set_path_component(f, path.c_str()) == 0 ? 0 : 9;
}

// Appends to a location-text buffer: false when it does not fit.
bool put(char* buffer, int16_t* length, int cap, std::string_view s) {
    if (s.empty()) return true;
    if (*length + int(s.size()) > cap - 1) return false;
    std::memcpy(buffer + *length, s.data(), s.size());
    *length = int16_t(*length + int(s.size()));
    buffer[*length] = '\0';
    return true;
}

int32_t locationString(Ofa_file* f, void* b, void* l, int16_t cap) {
    auto* buffer = static_cast<char*>(b);
    auto* length = static_cast<int16_t*>(l);
    if (!ofa_valid(f) || !buffer || !length) return 9;
    if (*length < 0) *length = int16_t(std::strlen(buffer));
    char native[OFA_MAX_NAME];
    ofa_get_dir_path_native(f, native);
    bool ok = put(buffer, length, cap, span(f, 0)) && put(buffer, length, cap, span(f, 1)) &&
              put(buffer, length, cap, native);
    return ok ? 0 : 1;
}

int32_t neutralLocation(Ofa_file* f, void* b, void* l, int16_t cap) {
    auto* buffer = static_cast<char*>(b);
    auto* length = static_cast<int16_t*>(l);
    if (!ofa_valid(f) || !buffer || !length) return 9;
    if (*length < 0) *length = int16_t(std::strlen(buffer));
    std::string_view host = span(f, 0), device = span(f, 1), p = span(f, 2);
    std::string path;
    if (p == "/") {
        path = "/";
    } else {
        std::string collapsed = ofa_neutral_path(p);
        if (!collapsed.empty() && collapsed.back() != '/') collapsed += '/';
        path = collapsed.empty() && (!host.empty() || !device.empty()) ? "|" : collapsed;
    }
    bool ok =
        put(buffer, length, cap, host) && put(buffer, length, cap, device) && put(buffer, length, cap, path);
    return ok ? 0 : 1;
}

int32_t isFolder(Ofa_file* f) {
    if (span(f, 0) == "//" && span(f, 1).empty()) return 12; // the network root
    if (!span(f, 1).empty()) {
        char path[4096];
        if (ofa_os_path(f, true, path, sizeof path) != 0) return 0;
        return os_is_directory(path) ? 12 : 0;
    }
    std::string_view host = span(f, 0);
    return host.size() > 2 && ofa_server_known(host.data() + 2, host.size() - 2) ? 12 : 0;
}

int32_t makeParent(Ofa_file* f, Ofa_file* parent) {
    if (!ofa_valid(parent)) return 11;
    if (parent != f && ofa_copy_orv_file(f, parent) != 0) return 1;
    std::string_view path = span(parent, 2);
    if (path.size() > 1 || (path.size() == 1 && path != "/")) return 1;
    if (!span(parent, 1).empty()) {
        // The parent of a share is its server.
        ofa_set_component_low(parent, 1, "", 0, 1);
        ofa_set_component_low(parent, 2, "", 0, 1);
        return 0;
    }
    if (span(parent, 0).size() < 3) return 14; // the network root has no parent
    ofa_set_component_low(parent, 0, "//", 2, 1);
    ofa_set_component_low(parent, 2, "", 0, 1);
    return 0;
}

// The network root "//" and a server "//srv" list what is known of them: the servers of the
// mounted and mapped shares, and a server's shares. Any other name is a directory on a share.
int32_t dirOpen(Ofa_file* f, void** slot, void* text, void* prefix, void* detail, int32_t flags) {
    std::string_view host = span(f, 0);
    if (!span(f, 1).empty() || (slot && *slot)) return ofafs_dir_open(f, slot, text, prefix, detail, flags);
    if (host.size() < 2) return 4;
    std::string_view server = host.substr(2);
    std::vector<std::pair<std::string, std::string>> shares;
    ofa_known_shares(shares);
    std::vector<std::string> entries;
    for (const auto& p : shares) {
        if (!server.empty() && !ofa_same_name_nocase(p.first, server)) continue;
        std::string entry = server.empty() ? "//" + p.first : std::string(host) + "/" + p.second;
        bool seen = false;
        for (const std::string& e : entries)
            seen = seen || ofa_same_name_nocase(e, entry); // server names are compared without case
        if (!seen && entry.size() < OFA_MAX_NAME) entries.push_back(entry);
    }
    return ofafs_dir_open_virtual(slot, entries);
}

// A server allows being seen and read when it is known; the network root always.
int32_t accessTest(Ofa_file* f, int32_t mode, int32_t) {
    if (!span(f, 1).empty()) return Win32_ofa_access_work(f, mode, 0);
    if (mode != 0 && mode != 4) return 0;
    std::string_view host = span(f, 0);
    if (host == "//") return 1;
    return host.size() > 2 && ofa_server_known(host.data() + 2, host.size() - 2) ? 1 : 0;
}

int32_t disallowsZentra(Ofa_file* f) {
    return ofa_span_len(f, 2) > 0 ? 1 : 0;
}

int32_t remoteMounted(Ofa_file*) {
    return 1;
}

} // namespace

void ofaunc_register() {
    if (!ofa_loc_register_setup(OfaUNC)) return;
    const int t = OfaUNC;
    ofa_loc_type_inherit_all(t, OfaStdFilesystem);
    ofa_loc_register(t, OfaClaimLocation, PLM_CALL_FPPP, &claim);
    ofa_loc_register(t, OfaGetLocationString, PLM_CALL_FPPS, &locationString);
    ofa_loc_register(t, OfaGetNeutralLocation, PLM_CALL_FPPS, &neutralLocation);
    ofa_loc_register(t, OfaIsFolder, PLM_CALL_F, &isFolder);
    ofa_loc_register(t, OfaMakeParent, PLM_CALL_FF, &makeParent);
    ofa_loc_register(t, OfaLocDisallowsZentra, PLM_CALL_F, &disallowsZentra);
    ofa_loc_register(t, OfaDirOpen, PLM_CALL_FLPPPI, &dirOpen);
    ofa_loc_register(t, OfaAccess, PLM_CALL_FII, &accessTest);
    ofa_loc_register(t, OfaIsRemoteMounted, PLM_CALL_F, &remoteMounted);
    ofa_loc_register_setup(0);
}
