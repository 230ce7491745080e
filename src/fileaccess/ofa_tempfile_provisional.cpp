// PROVISIONAL: the directory records and the directory scan of the file-access layer, as far as
// the kernel's temporary files use them, until the layer's location types are built. A record's
// name and kind are kept beside the record, keyed by its address.
#include "vbase/fileaccess/ofa.h"
#include "vbase/toolkit/xar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    short type = 0; // -5 for a directory, 0 for a file
};

std::mutex& tableLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<const Ofa_file*, Entry>& table() {
    static auto* t = new std::map<const Ofa_file*, Entry>;
    return *t;
}

// "name.ext.N" splits into "name.ext" and N; a name without a numeric last component has version 0.
void splitVersion(const std::string& name, std::string& base, long& version) {
    size_t dot = name.rfind('.');
    base = name;
    version = 0;
    if (dot == std::string::npos || dot + 1 == name.size()) return;
    std::string tail = name.substr(dot + 1);
    if (tail.size() > 9 || tail.find_first_not_of("0123456789") != std::string::npos) return;
    std::string head = name.substr(0, dot);
    if (head.find('.') == std::string::npos) return; // "name.7": the 7 is the extension
    base = head;
    version = std::strtol(tail.c_str(), nullptr, 10);
}

} // namespace

extern "C" VB_API int ofa_set_name(Ofa_file* file, const char* name) {
    if (!file || !name) return 11;
    std::lock_guard<std::mutex> lock(tableLock());
    Entry& e = table()[file];
    e.name = name;
    std::error_code ec;
    e.type = std::filesystem::is_directory(name, ec) ? -5 : 0;
    return 0;
}

extern "C" VB_API Ofa_file* ofa_get_cur_dir(void) {
    static Ofa_file* current = [] {
        Ofa_file* f = nullptr;
        ofa_alloc_orv_file(&f);
        if (f) ofa_set_name(f, ".");
        return f;
    }();
    return current;
}

extern "C" VB_API int ofa_get_full_name(Ofa_file* file, char* buffer) {
    if (!file || !buffer) return 11;
    std::lock_guard<std::mutex> lock(tableLock());
    auto it = table().find(file);
    if (it == table().end() || it->second.name.size() > 4095) return 1;
    std::memcpy(buffer, it->second.name.c_str(), it->second.name.size() + 1);
    return 0;
}

extern "C" VB_API short ofa_get_obj_type(Ofa_file* file) {
    if (!file) return -1;
    std::lock_guard<std::mutex> lock(tableLock());
    auto it = table().find(file);
    return it == table().end() ? -1 : it->second.type;
}

/// Lists the directory's regular files and directories (links are neither) whose names match one
/// of the 32-byte patterns of the extensible array (the address of its variable); flag 8 sorts by name, then
/// version number. The records array is malloc'd; the caller frees each record and then the array.
extern "C" VB_API int ofa_scandir_all(Ofa_file* directory, int flags, void* patterns, int* count,
                                      Ofa_file*** records) {
    if (!directory || !count || !records) return 11;
    *count = 0;
    *records = nullptr;
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(tableLock());
        auto it = table().find(directory);
        if (it == table().end()) return 11;
        dir = it->second.name;
    }
    int npat = patterns ? xar_count(patterns) : 0;
    std::error_code ec;
    std::filesystem::directory_iterator walk(dir.empty() ? "." : dir, ec);
    if (ec) return 3;
    struct Found {
        std::string base;
        long version;
        std::string full;
        bool isDir;
    };
    std::vector<Found> found;
    for (const auto& de : walk) {
        std::string leaf = de.path().filename().string();
        bool match = npat == 0;
        for (int i = 0; i < npat && !match; ++i) {
            const char* p = *static_cast<char* const*>(patterns) + static_cast<size_t>(i) * 32;
            match = ::fnmatch(p, leaf.c_str(), FNM_PERIOD) == 0;
        }
        if (!match) continue;
        auto st = de.symlink_status(ec);
        if (ec) continue;
        bool isDir = std::filesystem::is_directory(st);
        if (!isDir && !std::filesystem::is_regular_file(st)) continue;
        Found f;
        splitVersion(leaf, f.base, f.version);
        f.full = de.path().string();
        f.isDir = isDir;
        found.push_back(std::move(f));
    }
    if (flags & 8)
        std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
            return a.base != b.base ? a.base < b.base : a.version < b.version;
        });
    if (found.empty()) return 0;
    auto* out = static_cast<Ofa_file**>(std::calloc(found.size(), sizeof(Ofa_file*)));
    if (!out) return 6;
    int n = 0;
    for (const Found& f : found) {
        Ofa_file* r = nullptr;
        if (ofa_alloc_orv_file(&r) != 0) break;
        {
            std::lock_guard<std::mutex> lock(tableLock());
            table()[r] = Entry{f.full, static_cast<short>(f.isDir ? -5 : 0)};
        }
        out[n++] = r;
    }
    *count = n;
    *records = out;
    return 0;
}

/// Frees a record and forgets its name.
extern "C" VB_API int ofa_free_named_file(Ofa_file** file) {
    if (file && *file) {
        std::lock_guard<std::mutex> lock(tableLock());
        table().erase(*file);
    }
    return ofa_free_orv_file(file);
}
