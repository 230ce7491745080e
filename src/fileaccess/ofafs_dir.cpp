// The directory listings of the standard file system (type 1), which the network-share type (4)
// shares: a whole directory is read when it is opened and handed out entry by entry as records,
// and the directory cache is told whether a listing may be kept and whether a kept one still holds.
//
// Besides operating-system directories, the drives root "ofafs:drives" lists the local root "/" and
// the mapped drive letters ("C:/"), and type 4 lists the servers of the known shares ("//") and a
// server's shares ("//srv"). Those virtual listings are never cached.
//
// A listing keeps its names in one block, so that a directory of any size costs a few allocations;
// it grows geometrically and is never limited but by memory.
#include "fileaccess/ofafs.h"

#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofa_staleness.h"
#include "fileaccess/ofaloc_call.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Windows attribute words of the entries: a directory, or a normal file.
constexpr uint32_t kAttrDirectory = 16;
constexpr uint32_t kAttrNormal = 128;

struct Listing {
    std::vector<char> names; ///< the entry names, each NUL-terminated, back to back
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> attributes;
    size_t next = 0; ///< the read index

    void add(const char* name, size_t n, uint32_t attribute) {
        offsets.push_back(uint32_t(names.size()));
        names.insert(names.end(), name, name + n);
        names.push_back('\0');
        attributes.push_back(attribute);
    }
};

// What the stream field of an open directory holds.
struct DirStream {
    Listing listing;
    bool locations = false; ///< the entries are locations of their own (drives, servers, shares)
    int cacheable = 0;
    intptr_t handle = -1; ///< change notification (never held: listings are checked by time)
    uint64_t lastWrite = 0;
};

DirStream* dirStream(void** slot) {
    return slot ? static_cast<DirStream*>(*slot) : nullptr;
}

std::string_view span(const Ofa_file* f, int i) {
    return {ofa_span_text(f, i), size_t(ofa_span_len(f, i))};
}

bool isDrivesRoot(const Ofa_file* f) {
    return f->loc_type == OfaStdFilesystem && span(f, 1) == "/";
}

struct Collect {
    Listing* listing;
    const char* prefix;
    size_t prefixLength;
};

bool collect(void* context, const char* name, uint32_t type) {
    auto* c = static_cast<Collect*>(context);
    size_t n = std::strlen(name);
    if (n >= OFA_MAX_NAME) return true; // no record can hold it
    if (c->prefixLength && std::strncmp(name, c->prefix, c->prefixLength) != 0) return true;
    c->listing->add(name, n, type == vbp::kOfaDirectory ? kAttrDirectory : kAttrNormal);
    return true;
}

int32_t store(void** slot, DirStream* d, int32_t answer) {
    *slot = d;
    return answer;
}

// The drives root: the local root, then every mapped letter.
void listDrives(Listing& l) {
    l.add("/", 1, kAttrDirectory);
    std::string root;
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (!ofa_drive_root(c, root)) continue;
        char entry[4] = {c, ':', '/', '\0'};
        l.add(entry, 3, kAttrDirectory);
    }
}

} // namespace

int32_t ofafs_dir_open_virtual(void** slot, const std::vector<std::string>& entries) {
    if (!slot) return 9;
    auto* d = new (std::nothrow) DirStream;
    if (!d) return 6;
    for (const std::string& e : entries)
        d->listing.add(e.c_str(), e.size(), kAttrDirectory);
    d->locations = true;
    return store(slot, d, 19);
}

int32_t ofafs_dir_open(Ofa_file* f, void** slot, void* /*text*/, void* prefixArg, void* /*detail*/, int32_t) {
    if (!slot) return 9;
    if (DirStream* open = dirStream(slot)) {
        open->listing.next = 0; // a listing already held (also one borrowed from the cache) is reread
        return 0;
    }
    if (ofa_is_on_this_host(f) == 0) return 3;
    if (isDrivesRoot(f)) {
        auto* d = new (std::nothrow) DirStream;
        if (!d) return 6;
        listDrives(d->listing);
        d->locations = true;
        return store(slot, d, 19);
    }
    char dir[4096];
    if (ofa_os_path(f, false, dir, sizeof dir) != 0) return 4;
    auto* d = new (std::nothrow) DirStream;
    if (!d) return 6;
    const char* prefix = static_cast<const char*>(prefixArg);
    Collect c{&d->listing, prefix, prefix ? std::strlen(prefix) : 0};
    if (ofaos_read_dir(dir, collect, &c) != 0) {
        delete d;
        return 3;
    }
    // The time is read after the entries, so that a change made while they were read makes the
    // listing too recent to keep.
    int eligible = 0;
    if (nt_dir_cache_check_new(dir, &eligible, &d->handle, &d->lastWrite)) d->cacheable = 1;
    return store(slot, d, d->cacheable ? 0 : 19);
}

namespace {

int32_t dirReadNext(Ofa_file* f, void** slot, void* outArg, void* filterArg, void* context, int32_t flags) {
    DirStream* d = dirStream(slot);
    if (!d) return 9;
    auto* out = static_cast<Ofa_file*>(outArg);
    auto filter = reinterpret_cast<Ofa_dir_entry_fn>(filterArg);
    Listing& l = d->listing;
    while (l.next < l.offsets.size()) {
        size_t i = l.next++;
        const char* name = l.names.data() + l.offsets[i];
        bool isDir = l.attributes[i] == kAttrDirectory;
        int hint = (flags & OFA_LIST_TELL_DIRECTORIES) && isDir ? 1 : 0;
        if (filter && filter(f, name, hint, context, 0) != 0) continue;
        if (!out) return 0;
        // The filter has named a file entry already when it parses into the entry record.
        bool named = filter && (flags & OFA_LIST_PARSE_INTO_ENTRY) && !isDir;
        out->loc_type = f->loc_type;
        if (!named) {
            // Entries of virtual listings are locations of their own; others are names in the directory.
            int claimBy = d->locations ? f->loc_type : 0;
            if (ofa_parse_PRIVATE_in_ctofa(out, claimBy, name, 1, 0, 0, isDir ? 1 : -1) != 0) continue;
        }
        if (isDir && !ofa_is_dir(out) && ofa_set_obj_type_lower(out, OFA_TYPE_DIRECTORY) != 0) continue;
        return 0;
    }
    return 5;
}

int32_t dirClose(Ofa_file*, void** slot) {
    DirStream* d = dirStream(slot);
    if (!d) return 9;
    nt_directory_cache_invalidate(&d->handle);
    delete d;
    *slot = nullptr;
    return 0;
}

int32_t dirCacheEligible(Ofa_file* f, void* name) {
    if (!name || isDrivesRoot(f)) return 0;
    char dir[4096];
    if (ofa_os_path(f, false, dir, sizeof dir) != 0) return 0;
    return nt_dir_cache_eligible(dir);
}

int32_t dirCacheInvalid(Ofa_file* f, void** slot, void*) {
    DirStream* d = dirStream(slot);
    if (!d) return 9;
    char dir[4096];
    if (d->cacheable && ofa_os_path(f, false, dir, sizeof dir) == 0 &&
        nt_dir_cache_check_stale(dir, 1, &d->handle, d->lastWrite))
        return 0;
    nt_directory_cache_invalidate(&d->handle);
    return 1;
}

} // namespace

void ofafs_register_listing(int t) {
    ofa_loc_register(t, OfaDirOpen, PLM_CALL_FLPPPI, &ofafs_dir_open);
    ofa_loc_register(t, OfaDirReadNext, PLM_CALL_FLPPPI, &dirReadNext);
    ofa_loc_register(t, OfaDirClose, PLM_CALL_FL, &dirClose);
    ofa_loc_register(t, OfaDirCacheEligible, PLM_CALL_FP, &dirCacheEligible);
    ofa_loc_register(t, OfaDirCacheInvalid, PLM_CALL_FLP, &dirCacheInvalid);
}
