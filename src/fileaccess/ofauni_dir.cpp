// Directories of the UniFilesystem type (2): listings over the uniform layer's listing handle in the
// record's stream field, the access test, folders, parents, and the questions a record asks of its
// location (versioning, instance indices, types, transience, supported methods).
//
// Listings of this type are never kept by the layer's directory cache: each opening answers 19, and
// the uniform layer keeps a cache of its own.
#include "fileaccess/ofauni_internal.h"

#include "fileaccess/ofaloc_call.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/unifiles/uniDirCache.h"

#include <cstring>
#include <string>

namespace {

// The flag of a listing read that asks for the latest version of each name only.
constexpr int kLatestOnly = 0x80;

// Access rights a location is asked for when a caller wants to know whether it can make, remove or
// move directories.
constexpr int kRightMakeDir = 8;
constexpr int kRightMoveDir = 0x10;
constexpr int kRightRemoveDir = 0x20;

uniDirHandle* listingOf(void** slot) {
    return slot ? static_cast<uniDirHandle*>(*slot) : nullptr;
}

// Opens the listing of the directory's location text, or starts an open one again. The detail
// argument is a number of the layer's own listings, never a detail state of the uniform layer: the
// detail columns of this type work through their own methods.
int32_t dirOpen(Ofa_file* f, void** slot, void* textArg, void* prefixArg, void* /*detail*/, int32_t flags) {
    if (!slot) return 9;
    if (uniDirHandle* open = listingOf(slot)) return uni_dir_rewind(open) ? 19 : 1;
    uniAppInfo* handle = unifs_get_uni_handle(f, 1);
    if (!handle) return 1;
    UnifsText text, prefix;
    if (!text.ToLocale(static_cast<const char*>(textArg))) return 11;
    if (prefixArg && !prefix.ToLocale(static_cast<const char*>(prefixArg))) return 11;
    uniDirHandle* listing = uni_dir_open(handle, text.Get(), prefixArg ? prefix.Get() : nullptr, nullptr,
                                         unifs_dir_open_flags(flags));
    if (!listing) return 1;
    *slot = listing;
    return 19;
}

// Names the entry record after a listed name in the directory: the directory's full name and the
// name, parsed without expanding anything in it (a listed name is the location's text, not the
// caller's), with wildcard characters allowed in names. A directory entry becomes a directory record.
int nameEntry(Ofa_file* directory, Ofa_file* entry, const char* name, bool isDir) {
    char dir[OFA_MAX_NAME];
    if (ofa_get_full_name(directory, dir) != 0) return 11;
    std::string text = dir;
    if (!text.empty() && text.back() != '/') text += '/';
    text += name;
    const int wasAllowed = name_allow_wildcards();
    int status = ofa_parse_PRIVATE_in_ctofa(entry, UniFilesystem, text.c_str(), 1, 0, 0, isDir ? 1 : 0);
    if (!wasAllowed) name_disallow_wildcards();
    return status;
}

// The next entry that the filter takes. Names that do not convert to the program's character set,
// or that make no record, are passed over, as in every listing of the layer.
int32_t dirReadNext(Ofa_file* f, void** slot, void* outArg, void* filterArg, void* context, int32_t flags) {
    uniDirHandle* listing = listingOf(slot);
    if (!listing) return 9;
    auto filter = reinterpret_cast<Ofa_dir_entry_fn>(filterArg);
    auto* out = static_cast<Ofa_file*>(outArg);
    char name[kUniTextRoom];
    int isDir = 0;
    while (uni_dir_read_next(listing, name, &isDir, flags & kLatestOnly)) {
        UnifsText back;
        if (!back.FromLocale(name)) continue;
        if (filter && filter(f, back.Get(), isDir ? 1 : 0, context, 0) != 0) continue;
        if (!out) return 0;
        if (nameEntry(f, out, back.Get(), isDir != 0) != 0) continue;
        return 0;
    }
    return 5;
}

// Closes the listing; the answer is 1 when the record holds no handle of the uniform layer, though
// the listing is closed all the same.
int32_t dirClose(Ofa_file* f, void** slot) {
    uniAppInfo* handle = unifs_get_uni_handle(f, 0);
    uni_dir_close(handle, listingOf(slot));
    if (slot) *slot = nullptr;
    return handle ? 0 : 1;
}

int32_t answerZero(Ofa_file*) {
    return 0;
}

int32_t cacheEligible(Ofa_file*, void*) {
    return 0;
}

int32_t cacheInvalid(Ofa_file*, void**, void*) {
    return 1;
}

// Allowed (1) or not (0). A refused version 1 is asked again without its ".1" ending while the
// uniform layer's directory cache is on: the file may be held there under its plain name.
int32_t accessTest(Ofa_file* f, int32_t mode, int32_t fold) {
    char name[OFA_MAX_NAME];
    UnifsText path;
    if (ofa_get_file_name_mixed_case(f, OFA_SEL_ALL, name, fold) != 0 || !path.ToLocale(name)) return 0;
    const int bits = mode & (kUniAccessExecute | kUniAccessWrite | kUniAccessRead);
    if (uni_access(path.Get(), bits)) return 1;
    if (!uni_get_dir_cache() || f->obj_type == OFA_TYPE_DIRECTORY || f->obj_type == OFA_TYPE_SPECIAL)
        return 0;
    int own = 0;
    if (ofa_get_version(f, 0, &own) != 0 || own != 1) return 0;
    size_t n = path.Length();
    if (n < 2 || path.Get()[n - 2] != '.') return 0;
    path.Data()[n - 2] = '\0';
    return uni_access(path.Get(), bits) ? 1 : 0;
}

// A question to the uniform layer about the record's full name, or its location text: the layer's
// answer as it is, or mapped to yes and no; whenNoText when the text cannot be had.
struct Question {
    int (*ask)(const char* path);
    bool ofLocation;
    int whenNoText;
    bool mapped;
    int yes, no;
};

int32_t askAbout(Ofa_file* f, const Question& q) {
    UnifsText text;
    if ((q.ofLocation ? unifs_location(f, text) : unifs_name(f, OFA_SEL_ALL, text)) != 0) return q.whenNoText;
    int answer = q.ask(text.Get());
    return q.mapped ? (answer ? q.yes : q.no) : answer;
}

int32_t isFolder(Ofa_file* f) {
    return askAbout(f, {uni_is_dir, false, 0, true, 12, 0});
}

// 0 for a virtual folder, 1 for any other.
int32_t isVirtualFolder(Ofa_file* f) {
    return askAbout(f, {uni_dir_is_virtual, false, 11, true, 0, 1});
}

int32_t versioning(Ofa_file* f) {
    return askAbout(f, {uni_does_support_file_versioning, false, 0, false, 0, 0});
}

int32_t usesInstanceIndex(Ofa_file* f) {
    return askAbout(f, {uni_does_use_instance_index, true, 1, false, 0, 0});
}

// 0 when the location guarantees its files' object types, else 1.
int32_t disallowsZentra(Ofa_file* f) {
    return askAbout(f, {uni_does_guarantee_type, false, 1, true, 0, 1});
}

int32_t isTransient(Ofa_file* f) {
    return askAbout(f, {uni_is_transient, false, 1, false, 0, 0});
}

// The parent: a copy of the record whose location is the uniform layer's parent of its location.
// 14 when the location is a root.
int32_t makeParent(Ofa_file* f, Ofa_file* parent) {
    if (!ofa_valid(parent)) return 11;
    if (parent != f) {
        int status = ofa_copy_orv_file(f, parent);
        if (status != 0) return status;
    }
    UnifsText text;
    if (unifs_location(f, text) != 0) return 11;
    if (!uni_extract_parent(text.Data())) return 11;
    if (text.Get()[0] == '\0') return 14;
    if (!unifs_get_uni_handle(parent, 1)) return 1;
    return unifs_set_location(parent, text.Get(), nullptr) ? 0 : 1;
}

// Whether the location can make, remove or move directories or name contents; 1 for any other
// method. 0 when the name cannot be built, 11 when it does not convert.
int32_t supportsMethod(Ofa_file* f, int32_t method) {
    if (method != OfaMakeDir && method != OfaRemoveDir && method != OfaMoveDir &&
        method != OfaGetContentNames)
        return 1;
    UnifsText path;
    int status = unifs_name(f, OFA_SEL_ALL, path);
    if (status == 11) return 11;
    if (status != 0) return 0;
    switch (method) {
    case OfaMakeDir:
        return uni_access(path.Get(), kRightMakeDir);
    case OfaRemoveDir:
        return uni_access(path.Get(), kRightRemoveDir);
    case OfaMoveDir:
        return uni_access(path.Get(), kRightMoveDir);
    default:
        return uni_does_have_content_names(path.Get());
    }
}

} // namespace

void unifs_register_directories(int t) {
    ofa_loc_register(t, OfaDirOpen, PLM_CALL_FLPPPI, &dirOpen);
    ofa_loc_register(t, OfaDirReadNext, PLM_CALL_FLPPPI, &dirReadNext);
    ofa_loc_register(t, OfaDirClose, PLM_CALL_FL, &dirClose);
    ofa_loc_register(t, OfaDirCacheEligible, PLM_CALL_FP, &cacheEligible);
    ofa_loc_register(t, OfaDirCacheInvalid, PLM_CALL_FLP, &cacheInvalid);
    ofa_loc_register(t, OfaDirCanOpenSubset, PLM_CALL_F, &answerZero);
    ofa_loc_register(t, OfaAccess, PLM_CALL_FII, &accessTest);
    ofa_loc_register(t, OfaIsFolder, PLM_CALL_F, &isFolder);
    ofa_loc_register(t, OfaIsVirtualFolder, PLM_CALL_F, &isVirtualFolder);
    ofa_loc_register(t, OfaMakeParent, PLM_CALL_FF, &makeParent);
    ofa_loc_register(t, OfaLocGetVersioning, PLM_CALL_F, &versioning);
    ofa_loc_register(t, OfaLocUsesInstIndex, PLM_CALL_F, &usesInstanceIndex);
    ofa_loc_register(t, OfaLocDisallowsZentra, PLM_CALL_F, &disallowsZentra);
    ofa_loc_register(t, OfaLocIsTransient, PLM_CALL_F, &isTransient);
    ofa_loc_register(t, OfaLocSupportsMethod, PLM_CALL_FI, &supportsMethod);
}
