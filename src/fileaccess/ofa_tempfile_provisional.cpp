// PROVISIONAL: the directory scan of the file-access layer, as far as the kernel's temporary files
// use it: the entries of a directory record that match a list of patterns, as named records.
#include "fileaccess/ofa_file.h"
#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofafs.h"

#include "vbase/toolkit/xar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Found {
    std::string name;
    bool isDir;
};

struct Scan {
    const char* patterns;
    int count;
    std::vector<Found> found;
};

bool collect(void* context, const char* name, uint32_t type) {
    auto* scan = static_cast<Scan*>(context);
    bool match = scan->count == 0;
    for (int i = 0; i < scan->count && !match; ++i)
        match = ::fnmatch(scan->patterns + size_t(i) * 32, name, FNM_PERIOD) == 0;
    if (match && (type == vbp::kOfaRegular || type == vbp::kOfaDirectory))
        scan->found.push_back(Found{name, type == vbp::kOfaDirectory});
    return true;
}

} // namespace

/// Lists the directory's regular files and directories (links are neither) whose names match one
/// of the 32-byte patterns of the extensible array (the address of its variable); flag 8 sorts by
/// name, then version number. The records array is malloc'd; the caller frees each record and then
/// the array.
extern "C" VB_API int ofa_scandir_all(Ofa_file* directory, int flags, void* patterns, int* count,
                                      Ofa_file*** records) {
    if (!ofa_valid(directory) || !count || !records) return 11;
    *count = 0;
    *records = nullptr;
    char dir[4096];
    char logical[OFA_MAX_NAME];
    if (ofa_os_path(directory, false, dir, sizeof dir) != 0 || ofa_get_dir_name(directory, logical) != 0)
        return 3;
    Scan scan{
        patterns ? *static_cast<char* const*>(patterns) : nullptr, patterns ? xar_count(patterns) : 0, {}};
    if (ofaos_read_dir(dir, collect, &scan) != 0) return 3;
    std::string base = logical;
    if (!base.empty() && base.back() != '/') base += '/';
    std::vector<Ofa_file*> named;
    for (const Found& f : scan.found) {
        Ofa_file* r = nullptr;
        if (ofa_alloc_orv_file(&r) != 0) break;
        std::string full = base + f.name + (f.isDir ? "/" : "");
        if (ofa_parse_name(r, -1, full.c_str()) != 0) {
            ofa_free_orv_file(&r);
            continue;
        }
        named.push_back(r);
    }
    if (flags & 8)
        std::stable_sort(named.begin(), named.end(), [](const Ofa_file* a, const Ofa_file* b) {
            std::string_view an(ofa_span_text(a, OFA_SPAN_NAME), size_t(ofa_span_len(a, OFA_SPAN_NAME)));
            std::string_view bn(ofa_span_text(b, OFA_SPAN_NAME), size_t(ofa_span_len(b, OFA_SPAN_NAME)));
            std::string_view ae(ofa_span_text(a, OFA_SPAN_EXT), size_t(ofa_span_len(a, OFA_SPAN_EXT)));
            std::string_view be(ofa_span_text(b, OFA_SPAN_EXT), size_t(ofa_span_len(b, OFA_SPAN_EXT)));
            if (an != bn) return an < bn;
            if (ae != be) return ae < be;
            return a->version < b->version;
        });
    if (named.empty()) return 0;
    auto* out = static_cast<Ofa_file**>(std::calloc(named.size(), sizeof(Ofa_file*)));
    if (!out) {
        for (Ofa_file*& r : named)
            ofa_free_orv_file(&r);
        return 6;
    }
    std::copy(named.begin(), named.end(), out);
    *count = int(named.size());
    *records = out;
    return 0;
}

/// Frees a record of a scan.
extern "C" VB_API int ofa_free_named_file(Ofa_file** file) {
    return ofa_free_orv_file(file);
}
