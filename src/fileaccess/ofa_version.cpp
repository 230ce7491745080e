// File versions: name.ext.1, name.ext.2, ... beside an unnumbered name.ext. The latest and the next
// version of a name, every version of a file, and a resolved version (or label) stored in a record.
// A location may answer version questions itself; otherwise the record's directory is scanned.
#include "fileaccess/ofa_internal.h"

#include "fileaccess/ofa_dir_internal.h"
#include "fileaccess/ofafs.h"
#include "fileaccess/ofaloc_call.h"
#include "vbase/fileaccess/ofa_system.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/toolkit/xar.h"

#include <cstring>

namespace {

constexpr int kMaxVersion = 32767; // versions are 16-bit

struct MatchContext {
    size_t length;
    const char* name;
    Ofa_version_fn callback;
    void* data;
};

// The version of an entry that begins with the wanted name: 0 when it ends there, the number after
// a following '.' when that is a version, -1 otherwise.
int versionAfter(const char* rest) {
    if (*rest == '\0') return 0;
    if (*rest != '.') return -1;
    int v = str_to_short(rest + 1);
    return v != 0 ? v : -1;
}

// Every entry is looked at and none is taken, so that the whole listing is visited.
int versionMatch(Ofa_file*, const char* entry, int, void* context, int) {
    auto* c = static_cast<MatchContext*>(context);
    if (!entry) return 1;
    int exact = -1, blind = -1;
    if (std::strncmp(entry, c->name, c->length) == 0)
        exact = versionAfter(entry + c->length);
    else if (std::strlen(entry) >= c->length &&
             ofa_same_name_nocase({entry, c->length}, {c->name, c->length}))
        blind = versionAfter(entry + c->length);
    c->callback(exact, blind, c->data);
    return 1;
}

// The name.ext of a record, as the files of its versions begin.
bool nameExt(Ofa_file* f, char* out) {
    return ofa_get_file_name(f, OFA_SEL_NAME | OFA_SEL_EXT, out) == 0 && out[0] != '\0';
}

// Scans the record's directory for the name: the status of ofa_find_version.
int findInDirectory(Ofa_file* f, int mode, int* out) {
    char name[OFA_MAX_NAME];
    if (!nameExt(f, name)) return 9;
    Ofa_file* dir = ofa_get_dir_record(f);
    if (!dir) return 7;
    int status = ofa_find_version(dir, name, mode, out, f->obj_type);
    ofa_dispose(&dir);
    return status;
}

// The location's own answer: true with the version and label when it has one.
bool locationVersion(Ofa_file* f, int mode, int& version, char* label) {
    label[0] = '\0';
    int v = 0;
    if (ofaloc_call_FIPP(f, OfaGetFileVersion, mode, &v, label) != 0) return false;
    version = v;
    return true;
}

} // namespace

void ofautl_max_version_cb(int exact, int caseBlind, void* data) {
    auto* d = static_cast<Ofa_max_versions*>(data);
    if (exact > d->exact) d->exact = exact;
    if (caseBlind > d->caseBlind) d->caseBlind = caseBlind;
}

void ofautl_collect_version_cb(int exact, int caseBlind, void* data) {
    auto* d = static_cast<Ofa_collected_versions*>(data);
    if (exact != -1) xar_alloc_or_append(&d->exact, 1, int(sizeof(int)), 10, &exact);
    if (caseBlind != -1) xar_alloc_or_append(&d->caseBlind, 1, int(sizeof(int)), 10, &caseBlind);
}

void ofa_scan_versions(Ofa_file* directory, const char* name, Ofa_version_fn callback, void* data) {
    if (!ofa_is_open(directory) || !name || !callback) return;
    MatchContext c{std::strlen(name), name, callback, data};
    ofaloc_call_FLPPPI(directory, OfaDirReadNext, nullptr, reinterpret_cast<void*>(&versionMatch), &c,
                       OFA_SCAN_LATEST);
}

extern "C" int ofa_find_version(Ofa_file* directory, const char* name, int mode, int* out, int /*type*/) {
    if (!ofa_valid(directory) || !name) return 7;
    if (!out || (mode != 1 && mode != 2)) return 9;
    if (ofa_open_dir_subset(directory, name, 0, 0) != 0) return 7;
    Ofa_max_versions found;
    ofa_scan_versions(directory, name, ofautl_max_version_cb, &found);
    int v = found.exact;
    if (found.caseBlind > v && ofaloc_case_sensitive(directory) == 0) v = found.caseBlind;
    ofa_close(directory);
    int result = 0;
    if (mode == 1) {
        if (v < 0) return 2;
        result = v;
    } else {
        result = v < 0 ? 1 : v == 0 ? 2 : v + 1;
        if (result > kMaxVersion) return 9;
    }
    *out = result;
    ofa_register_file_versions(result);
    return 0;
}

extern "C" int ofa_get_version(Ofa_file* file, int mode, int* out) {
    if (!ofa_valid(file)) return 11;
    if (!out || mode < 0 || mode > 2) return 9;
    if (mode == 0) {
        *out = file->version;
        return 0;
    }
    int v = 0;
    char label[OFA_MAX_NAME];
    if (locationVersion(file, mode, v, label)) {
        *out = v;
        return v < 0 ? 2 : 0;
    }
    return findInDirectory(file, mode, out);
}

extern "C" int ofa_resolve_version(Ofa_file* file, int mode, int* out) {
    if (!ofa_valid(file)) return 11;
    if (mode < 1 || mode > 2) return 9;
    int v = 0;
    char label[OFA_MAX_NAME];
    if (locationVersion(file, mode, v, label)) {
        if (label[0]) {
            if (ofa_set_component_low(file, OFA_SPAN_LABEL, label, -1, 0) != 0) return 9;
        } else if (v < 0) {
            return 2;
        }
    } else {
        int status = findInDirectory(file, mode, &v);
        if (status != 0) return status;
    }
    if (out) *out = v;
    file->flags &= ~OFA_FLAG_LISTED_CASE;
    file->version = int16_t(v);
    return 0;
}

extern "C" int ofa_use_next_version(Ofa_file* file) {
    return ofa_resolve_version(file, 2, nullptr);
}

extern "C" int ofa_get_versions(Ofa_file* file, int** versions) {
    if (versions) *versions = nullptr;
    if (!ofa_valid(file) || !versions) return -1;
    char name[OFA_MAX_NAME];
    if (!nameExt(file, name)) return -1;
    Ofa_file* dir = ofa_get_dir_record(file);
    if (!dir) return -1;
    if (ofa_open_dir(dir) != 0) {
        ofa_dispose(&dir);
        return -1;
    }
    Ofa_collected_versions found;
    ofa_scan_versions(dir, name, ofautl_collect_version_cb, &found);
    if (ofaloc_case_sensitive(dir) == 0 && found.caseBlind)
        xar_alloc_or_append(&found.exact, xar_count(&found.caseBlind), int(sizeof(int)), 10, found.caseBlind);
    xar_free(&found.caseBlind);
    ofa_dispose(&dir);
    *versions = found.exact;
    return xar_count(&found.exact);
}
