// Paths and directories: absolute and relative names, joins with "../" steps, directories and
// parents of records, and the process-wide current-directory and home records.
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofafs.h"
#include "fileaccess/ofaloc_call.h"

#include "platform/env.h"
#include "vbase/fileaccess/obj_type.h"
#include "vbase/fileaccess/ofa_system.h"
#include "vbase/fileaccess/orv_notification.h"
#include "vbase/toolkit/orv_chars.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// The view points into the record's own text. Copy it before setting a component of that record,
// as ofa_get_parent_dir does with the path it shortens.
std::string_view span(const Ofa_file* f, int i) {
    return {ofa_span_text(f, i), size_t(ofa_span_len(f, i))};
}

// A record has three location components, 0 to 2. An answer outside that range becomes -1, so a
// failure code is not used as a span index.
int indexOf(Ofa_file* f, int method) {
    int answer = ofaloc_call_F(f, method);
    return answer >= 0 && answer <= 2 ? answer : -1;
}

// The length of the root of a combined neutral text, which no ".." may remove: "/", "///C/",
// "/////host/", "/////host///C/", "//server/share/", "name:/" (another location's root), or nothing
// for a relative text.
size_t rootLength(std::string_view t) {
    // Steps over a single '/' at p, or stays at p when there is none, so a root without its final
    // separator is measured too.
    auto through = [&](size_t p) { return p < t.size() && t[p] == '/' ? p + 1 : p; };
    auto wordEnd = [&](size_t p) {
        while (p < t.size() && t[p] != '/' && t[p] != '|')
            ++p;
        return p;
    };
    // The longest prefix is tested first, because "/////" also starts with "///" and "//". In
    // "/////host///C/x" the host ends at 9, the drive at 13, and the root is 14 characters long.
    if (t.rfind("/////", 0) == 0) {
        size_t p = wordEnd(5);
        if (t.compare(p, 3, "///") == 0) p = wordEnd(p + 3);
        return through(p);
    }
    if (t.rfind("////", 0) == 0) return t.find_first_not_of('/');
    if (t.rfind("///", 0) == 0) return through(wordEnd(3));
    // In "//server/share/x" the server ends at 8 and the share at 14, so the root is 15 characters
    // and "x" is the first part a ".." may remove.
    if (t.rfind("//", 0) == 0) return through(wordEnd(through(wordEnd(2))));
    if (t.rfind("/", 0) == 0) return 1;
    size_t colon = t.find(':');
    // The colon must come before the first '/', otherwise it belongs to an ordinary segment.
    // "C:/x" gives 3.
    if (colon != std::string_view::npos && t.find('/') > colon) {
        size_t p = colon + 1;
        while (p < t.size() && t[p] == '/')
            ++p;
        return p;
    }
    return 0;
}

// Resolves each "segment/.." of a combined text, never below its root: 0, or 14 when a ".." would
// remove the root itself. A ".." at the very start ends the resolution.
int resolveDotDot(std::string& t) {
    const size_t root = rootLength(t);
    size_t from = 0;
    for (;;) {
        size_t i = t.find("..", from);
        if (i == std::string::npos || i == 0) return 0;
        // Both sides must be a boundary, so the dots in "a..b" or "x/..." are ordinary characters
        // and the search moves on by one.
        bool segment = t[i - 1] == '/' && (i + 2 == t.size() || t[i + 2] == '/');
        if (!segment) {
            from = i + 1;
            continue;
        }
        size_t slash = i - 1; // the '/' in front of the ".."
        size_t prev = slash == 0 ? std::string::npos : t.rfind('/', slash - 1);
        size_t segStart = prev == std::string::npos ? 0 : prev + 1;
        // With the root "/", the text "/../x" fails here since its slash at 0 lies inside the
        // root. A segment that starts inside the root, such as a share name, is refused as well.
        if (slash < root || segStart < root) return 14;
        // The '/' after the ".." goes with it, while the one before the removed segment stays:
        // "/a/b/.." becomes "/a/".
        size_t after = i + 2 == t.size() ? i + 2 : i + 3;
        t = t.substr(0, segStart) + t.substr(after);
        from = 0;
    }
}

// ---- process-wide records ---------------------------------------------------------------------------

Ofa_file* g_curDir = nullptr;
// Guards the one-time making of g_curDir. The atomic copy below serves readers that do not pass
// through the flag and so need their own ordering.
std::once_flag g_curDirOnce;
std::atomic<Ofa_file*> g_curDirMade{nullptr};

// Allocated and not freed, so the mutex still exists for code that runs while static objects are
// being destroyed.
std::mutex& homeLock() {
    static auto* m = new std::mutex;
    return *m;
}
// Read and written under homeLock().
Ofa_file* g_home = nullptr;

// Makes the home record of the environment: null when it names none.
Ofa_file* makeHome() {
    // An empty HOME counts as unset. The fallback joins HOMESHARE, or HOMEDRIVE when that is
    // unset, with HOMEPATH, and needs both parts. The caller owns the returned record and must
    // hold homeLock() when storing it in g_home.
    std::string text;
    const char* home = vbp::EnvGet("HOME");
    if (home && *home) {
        text = home;
    } else {
        const char* first = vbp::EnvGet("HOMESHARE");
        if (!first) first = vbp::EnvGet("HOMEDRIVE");
        const char* second = vbp::EnvGet("HOMEPATH");
        if (!first || !second) return nullptr;
        if (std::strlen(first) >= OFA_MAX_NAME || std::strlen(second) >= OFA_MAX_NAME) return nullptr;
        text = std::string(first) + second;
    }
    // The home is a directory, whether or not it exists: "~/x" is a name inside it.
    if (text.back() != '/' && text.back() != '\\') text += '/';
    // Tested after the separator was added, so the text and its terminator fit in OFA_MAX_NAME
    // bytes.
    if (text.size() >= OFA_MAX_NAME) return nullptr;
    Ofa_file* r = nullptr;
    if (ofa_alloc_orv_file(&r) != 0) return nullptr;
    if (ofa_parse_name(r, -1, text.c_str()) != 0 || !ofa_is_dir(r)) {
        ofa_free_orv_file(&r);
        return nullptr;
    }
    return r;
}

} // namespace

// Does not create the record: null until a first ofa_get_cur_dir has finished making it. The
// acquire load pairs with the release store there, so a non-null pointer leads to a fully filled
// record.
Ofa_file* ofa_cur_dir_if_made() {
    return g_curDirMade.load(std::memory_order_acquire);
}

// Takes the lock so that the record is not freed while ofa_home_dir copies it. The environment is
// read again when ofa_home_dir next finds g_home null.
void ofa_home_dir_forget() {
    std::lock_guard<std::mutex> lock(homeLock());
    if (g_home) ofa_free_orv_file(&g_home);
}

// ---- tests and conversions ----------------------------------------------------------------------------

extern "C" int ofa_is_absolute(Ofa_file* file) {
    if (!ofa_valid(file) || file->loc_type == NoLocation) return 0;
    int host = -1, device = -1, path = -1;
    ofa_get_location_indices(file, &host, &device, &path);
    if (host >= 0 && ofa_span_len(file, host) > 0) return 1;
    if (device >= 0 && ofa_span_len(file, device) > 0) return ofafs_is_drive_relative(file) ? 0 : 1;
    if (path < 0) return 1;
    return ofa_span_len(file, path) > 0 && ofa_span_text(file, path)[0] == '/' ? 1 : 0;
}

extern "C" int ofa_make_absolute(Ofa_file* file) {
    if (!ofa_valid(file)) return 11;
    if (!ofafs_is_drive_relative(file)) {
        if (ofa_is_absolute(file)) return 0;
        Ofa_file* cur = ofa_get_cur_dir();
        return cur ? ofa_resolve_against(cur, file) : 1;
    }
    // The current directory of a drive is its root: Linux keeps no directory per drive.
    std::string_view device = span(file, 1);
    std::string root;
    // Only whether the drive has a root matters here. The new name keeps the drive form: device
    // "C" with directory "src/" becomes "C:/src/".
    if (device.size() != 1 || !ofa_drive_root(static_cast<unsigned char>(device[0]), root)) return 1;
    char native[OFA_MAX_NAME];
    ofa_get_dir_path_native(file, native);
    // Built as an own string before the reclaim, which clears the component that device points
    // into.
    std::string text = std::string(device) + ":/" + native;
    if (text.size() >= OFA_MAX_NAME) return 4;
    return ofa_reclaim_location(file, text.c_str(), OfaStdFilesystem);
}

// Gives the path up to its last '/', folded: "a/b/../c" yields "a/". A path without a '/' and a
// record without a path both give an empty text with status 0. The buffer must hold OFA_MAX_NAME
// bytes.
extern "C" int ofa_get_dir_path_native(const Ofa_file* file, char* out) {
    if (!ofa_valid(file) || !out) return 11;
    out[0] = '\0';
    int path = indexOf(const_cast<Ofa_file*>(file), OfaPathIdx);
    if (path < 0) return 0;
    std::string_view p = span(file, path);
    size_t last = p.rfind('/');
    if (last == std::string_view::npos) return 0;
    ofa_neutral_path_into(p.substr(0, last + 1), out);
    return 0;
}

extern "C" int ofa_collapse_dotdot(char* text) {
    if (!text) return 0;
    // One pass, in place: each segment is copied down unless it is a ".." that removes the segment
    // kept before it. A ".." whose '/' would be the text's first character, or that follows another
    // "..", stays.
    const size_t n = std::strlen(text);
    size_t r = 0, w = 0;
    bool changed = false;
    while (r < n) {
        size_t e = r;
        while (e < n && text[e] != '/')
            ++e;
        bool slash = e < n;
        // At least two kept characters are needed for a segment and its '/', which is why the ".."
        // of "/../x" stays. In "a/b/../c" the write position falls back from 4 to 2, and "c" then
        // lands there as "a/c".
        if (e - r == 2 && text[r] == '.' && text[r + 1] == '.' && w >= 2) {
            size_t prevStart = w - 1;
            while (prevStart > 0 && text[prevStart - 1] != '/')
                --prevStart;
            size_t prevLength = w - 1 - prevStart;
            if (!(prevLength == 2 && text[prevStart] == '.' && text[prevStart + 1] == '.')) {
                w = prevStart;
                changed = true;
                r = slash ? e + 1 : e;
                continue;
            }
        }
        size_t length = e - r + (slash ? 1 : 0);
        // The ranges may overlap once something was removed. The write position does not pass the
        // read position, so no unread text is overwritten.
        std::memmove(text + w, text + r, length);
        w += length;
        r += length;
    }
    text[w] = '\0';
    return changed ? 1 : 0;
}

// The buffer needs room for the path and a terminator, as neither step lengthens the text. Returns
// the length after folding. Without the first step "a/..//b" would collapse to "/b", an absolute
// name, instead of "b".
size_t ofa_neutral_path_into(std::string_view path, char* out) {
    // Runs of '/' first, so that "a/..//b" stays relative.
    size_t o = 0;
    for (char c : path)
        if (c != '/' || o == 0 || out[o - 1] != '/') out[o++] = c;
    out[o] = '\0';
    ofa_collapse_dotdot(out);
    return std::strlen(out);
}

std::string ofa_neutral_path(std::string_view path) {
    std::string out(path.size() + 1, '\0');
    out.resize(ofa_neutral_path_into(path, out.data()));
    return out;
}

// Stores a directory path: backslashes become '/', each "./" is dropped and a final '/' is added,
// so ".\src" is stored as "src/". A ".." is kept as it is. An empty text gives an empty component
// without a separator.
extern "C" int ofa_set_path_component(Ofa_file* file, const char* text) {
    if (!ofa_valid(file)) return 11;
    if (file->loc_type == NoLocation) file->loc_type = OfaStdFilesystem;
    int path = indexOf(file, OfaPathIdx);
    if (path < 0) return 11;
    if (!text || std::strlen(text) >= OFA_MAX_NAME) return 9;
    char out[OFA_MAX_NAME + 1];
    size_t o = 0;
    for (size_t i = 0; text[i]; ++i) {
        char c = text[i] == '\\' ? '/' : text[i];
        bool atSegmentStart = o == 0 || out[o - 1] == '/';
        // The segment test keeps "../" whole: its second dot is also followed by a separator, but
        // it comes after a dot, not at a segment start.
        if (c == '.' && atSegmentStart && (text[i + 1] == '/' || text[i + 1] == '\\')) {
            ++i; // "./" names the directory itself
            continue;
        }
        out[o++] = c;
    }
    if (o > 0 && out[o - 1] != '/') out[o++] = '/';
    // A text of OFA_MAX_NAME - 1 characters passes the first test and may still grow by the added
    // '/', so the length is tested again before the terminator is written.
    if (o >= OFA_MAX_NAME) return 9;
    out[o] = '\0';
    return ofa_set_component_low(file, path, out, int(o), 1);
}

// The three components are emptied first, so no old host or device survives beside the new text.
// The text must therefore not point into this record, and a failed claim does not bring the old
// location back.
extern "C" int ofa_reclaim_location(Ofa_file* file, const char* text, int type) {
    if (!ofa_valid(file)) return 11;
    for (int i = 0; i < 3; ++i)
        ofa_set_component_low(file, i, "", 0, 1);
    return ofaloc_claim_location(file, text, nullptr, type);
}

// ---- joining ------------------------------------------------------------------------------------------

extern "C" int ofa_join_path(Ofa_file* directory, Ofa_file* target, const char* text) {
    if (!ofa_valid(directory) || !ofa_valid(target)) return 11;
    if (!ofa_is_dir(directory)) return 9;
    if (!text || !*text) return ofa_copy_location(directory, target);
    // With no path to extend, the text itself becomes the path, beside the host and device copied
    // from the directory.
    if (directory->loc_type == OfaStdFilesystem && ofa_span_len(directory, 2) == 0) {
        if (directory != target) {
            int status = ofa_copy_location(directory, target);
            if (status != 0) return status;
        }
        return ofa_set_path_component(target, text);
    }
    // The directory's text is taken into a local buffer before target is changed, so directory and
    // target may be the same record.
    char neutral[OFA_MAX_NAME];
    int status = ofaloc_get_neutral_location(directory, neutral, nullptr);
    if (status != 0) return status;
    int type = directory->loc_type;
    if (!neutral[0]) return ofa_reclaim_location(target, text, type);
    std::string combined = neutral;
    if (combined.back() == '|') combined.pop_back();
    if (combined.empty() || combined.back() != '/') combined += '/';
    combined += text;
    // Resolution runs when the text begins with a "..": "/a/b/" joined with "../c" gives "/a/c". A
    // text such as "x/../c" is handed on unresolved.
    if (std::strncmp(text, "../", 3) == 0 || std::strcmp(text, "..") == 0) {
        status = resolveDotDot(combined);
        if (status != 0) return status;
    }
    if (combined.size() >= OFA_MAX_NAME) return 4;
    return ofa_reclaim_location(target, combined.c_str(), type);
}

// Puts the file's relative location under base, which must be a directory with a location. An
// absolute file is refused with 14 unless it is base itself, because joining it would nest one
// root inside another.
extern "C" int ofa_resolve_against(Ofa_file* base, Ofa_file* file) {
    if (!ofa_valid(base) || !ofa_valid(file)) return 11;
    if (!ofa_has_location(base, nullptr)) return 4;
    if (ofa_is_absolute(file) && file != base) return 14;
    char neutral[OFA_MAX_NAME];
    int status = ofaloc_get_neutral_location(file, neutral, nullptr);
    if (status != 0) return status;
    return ofa_join_path(base, file, neutral);
}

// A base with an empty text counts as no base, and target is then just a copy of source. Otherwise
// a relative source is resolved in the copy, so source stays as it was unless it is also the
// target.
extern "C" int ofa_apply_base_dir(Ofa_file* base, Ofa_file* source, Ofa_file* target) {
    if (!ofa_valid(base) || !ofa_valid(source) || !ofa_valid(target)) return 11;
    bool baseNamed = ofa_text_len(base) > 0;
    if (baseNamed && !ofa_is_dir(base)) return 11;
    if (source != target) {
        int status = ofa_copy_orv_file(source, target);
        if (status != 0) return status;
    }
    if (baseNamed && !ofa_is_absolute(source)) return ofa_resolve_against(base, target);
    return 0;
}

// Unlike ofa_join_path, which sets the location alone, this first copies the whole directory
// record into target.
extern "C" int ofa_join_into(Ofa_file* directory, const char* text, Ofa_file* target) {
    if (!ofa_is_dir(directory) || !ofa_valid(target)) return 11;
    if (directory != target) {
        int status = ofa_copy_orv_file(directory, target);
        if (status != 0) return status;
    }
    return ofa_join_path(directory, target, text);
}

// ---- directories of records ---------------------------------------------------------------------------

extern "C" Ofa_file* ofa_get_dir_record(Ofa_file* file) {
    if (!ofa_valid(file)) return nullptr;
    Ofa_file* copy = nullptr;
    if (ofa_alloc_orv_file(&copy) != 0) return nullptr;
    if (ofa_copy_orv_file(file, copy) != 0) {
        ofa_free_orv_file(&copy);
        return nullptr;
    }
    if (!ofa_is_dir(copy)) {
        for (int i : {OFA_SPAN_NAME, OFA_SPAN_EXT, OFA_SPAN_LABEL})
            ofa_set_component_low(copy, i, "", 0, 1);
        copy->version = 0;
        if (ofa_set_obj_type_lower(copy, OFA_TYPE_DIRECTORY) != 0) {
            ofa_free_orv_file(&copy);
            return nullptr;
        }
    }
    return copy;
}

extern "C" int ofa_get_parent_dir(Ofa_file* source, Ofa_file* target) {
    if (!ofa_valid(source) || !ofa_valid(target)) return 11;
    // A directory without a location stands for the current one, so the first round may switch
    // source to that record. The second round applies the root test to it.
    for (int round = 0; round < 2; ++round) {
        if (ofa_is_dir(source)) {
            int pathIdx = indexOf(source, OfaPathIdx);
            std::string_view path = pathIdx >= 0 ? span(source, pathIdx) : std::string_view{};
            // A root has no segment to cut, so the location's own handler must find the parent;
            // its failure is reported as 14.
            if (ofa_has_location(source, nullptr) && (path.empty() || path == "/")) {
                return ofaloc_call_FF(source, OfaMakeParent, target) == 0 ? 0 : 14;
            }
            if (!ofa_has_location(source, nullptr)) {
                if (source->loc_type != OfaStdFilesystem) return 14;
                Ofa_file* cur = ofa_get_cur_dir();
                if (!ofa_valid(cur) || cur == source) return 14;
                source = cur;
                continue;
            }
        }
        break;
    }
    if (source != target) {
        int status = ofa_copy_orv_file(source, target);
        if (status != 0) return status;
    }
    // A relative path may have too few segments to cut: "src/" under "/home/x/" first becomes
    // "/home/x/src/", and its parent is then "/home/x/".
    int status = ofa_make_absolute(target);
    if (status != 0) return status;
    if (!ofa_is_dir(target)) {
        for (int i : {OFA_SPAN_NAME, OFA_SPAN_EXT, OFA_SPAN_LABEL})
            ofa_set_component_low(target, i, "", 0, 1);
        target->version = 0;
        return ofa_set_obj_type_lower(target, OFA_TYPE_DIRECTORY);
    }
    int pathIdx = indexOf(target, OfaPathIdx);
    if (pathIdx < 0) return 2;
    std::string path(span(target, pathIdx));
    size_t last = path.size();
    if (last > 0 && path[last - 1] == '/') --last;
    // The final '/' is skipped so that the search finds the one before the last segment: "/a/b/"
    // is cut after index 2 to "/a/", and "/a/" to "/". A bare "/" leaves last at 0 and gives 2.
    size_t cut = path.rfind('/', last == 0 ? 0 : last - 1);
    if (last == 0 || cut == std::string::npos) return 2;
    path.resize(cut + 1);
    return ofa_set_component_low(target, pathIdx, path.c_str(), int(path.size()), 1) == 0 ? 0 : 2;
}

// Returns a shared record that the caller must not free. The system's directory is read once, so a
// later change of it is not seen here, but the notification hooks are asked on each call and may
// supply another record.
extern "C" Ofa_file* ofa_get_cur_dir(void) {
    int key = ofa_ctofa_key();
    std::call_once(g_curDirOnce, [] {
        Ofa_file* r = nullptr;
        // Returning still completes the once flag: after a failed allocation there is no second
        // attempt, and later calls return null.
        if (ofa_alloc_orv_file(&r) != 0) return;
        std::string cwd;
        // A current directory that cannot be read or held leaves the record without a location.
        if (ofaos_current_dir(cwd) == 0) {
            // The final '/' makes the last segment part of the path instead of a file name.
            if (cwd.empty() || cwd.back() != '/') cwd += '/';
            if (ofa_parse_name(r, -1, cwd.c_str()) != 0) ofa_recycle_orv_file(&r);
        }
        r->version = 0;
        g_curDir = r;
        g_curDirMade.store(r, std::memory_order_release);
    });
    if (!g_curDir) return nullptr;
    Orv_notify_pos pos;
    orv_notifications_init_loop(key, 1, &pos);
    Orv_notify_fn fn = nullptr;
    int seq = -1;
    void* arg = nullptr;
    while (orv_notifications_get_next(key, 1, &pos, &fn, &seq, &arg)) {
        Ofa_file* alternate = nullptr;
        auto hook = reinterpret_cast<int (*)(int, void*, Ofa_file*, Ofa_file**)>(fn);
        // The first hook that returns nonzero and hands over a valid record wins; the hooks after
        // it are not called.
        if (hook(seq, arg, g_curDir, &alternate) != 0 && ofa_valid(alternate)) return alternate;
    }
    return g_curDir;
}

// The copy is made under the lock, so ofa_home_dir_forget cannot free the record meanwhile. A
// failure is not remembered: the next call tries the environment again.
extern "C" int ofa_home_dir(Ofa_file* out) {
    if (!ofa_valid(out)) return 11;
    std::lock_guard<std::mutex> lock(homeLock());
    if (!g_home) g_home = makeHome();
    if (!g_home) return 1;
    return ofa_copy_orv_file(g_home, out);
}

extern "C" int ofa_make_temp_name(Ofa_file* file, int type) {
    if (!ofa_valid(file)) return 11;
    // The record is about to get another name, so one that is open is refused.
    if (file->flags & OFA_FLAG_OPEN) return 8;
    std::string logicalDir, osDir;
    // The record's own directory is used when the type is known, the host is this one and the
    // access test passes. Otherwise both strings stay empty and the name generator is given no
    // directory.
    if (file->obj_type != OFA_TYPE_UNKNOWN && ofa_is_on_this_host(file) == 1) {
        Ofa_file* dir = ofa_get_dir_record(file);
        char full[OFA_MAX_NAME], os[4096];
        if (dir && ofa_get_full_name(dir, full) == 0 && ofa_access(dir, 2) == 1 &&
            ofa_os_path(dir, false, os, sizeof os) == 0) {
            logicalDir = full;
            osDir = os;
        }
        ofa_free_orv_file(&dir);
    }
    std::string ext;
    const char* kindExt = obj_type_extension(type);
    if (type != OFA_TYPE_DIRECTORY && kindExt[0]) {
        ext = ".";
        for (const char* c = kindExt; *c; ++c)
            ext += char(char_to_lower(static_cast<unsigned char>(*c)));
    }
    char name[OFA_MAX_NAME];
    bool reserve = type != OFA_TYPE_DIRECTORY;
    if (!ofa_temp_name_low(osDir.empty() ? nullptr : osDir.c_str(), nullptr, ext.c_str(), name, reserve))
        return 1;
    // The generated leaf goes under the directory's own name, so the record keeps its location form.
    std::string text = name;
    // A generated "/tmp/d/ab1.txt" with the logical directory "C:/work" becomes "C:/work/ab1.txt".
    // Should the name have no '/', npos + 1 wraps to 0 and the whole name is taken.
    if (!logicalDir.empty()) {
        size_t slash = text.rfind('/');
        text = logicalDir + (logicalDir.back() == '/' ? "" : "/") + text.substr(slash + 1);
    }
    // The separator makes the parser take the last segment as a directory. The record is not
    // renamed until the parse below, so a failed generation or a name that is too long leaves its
    // old name.
    if (type == OFA_TYPE_DIRECTORY) text += '/';
    if (text.size() >= OFA_MAX_NAME) return 1;
    int status = ofa_parse_name(file, -1, text.c_str());
    if (status != 0) return status;
    return ofa_set_obj_type_lower(file, type);
}
