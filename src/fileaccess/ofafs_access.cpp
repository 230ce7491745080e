// The access test of the standard file system (type 1), also used by the network-share type (4) for
// names on a share: whether a file exists and may be executed, read or written.
//
// The answers are the kernel's, for the effective user and group ids (faccessat with AT_EACCESS,
// which honours access-control lists and read-only mounts), with two rules of the layer on top: a
// file without any write permission bit is read-only for everyone, and on file systems whose
// permissions the client cannot know for certain (network and user-space file systems) writing is
// decided by creating a probe file in the directory.
#include "fileaccess/ofafs.h"

#include "fileaccess/ofa_dir_internal.h"
#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofa_staleness.h"
#include "fileaccess/ofaloc_call.h"
#include "vbase/toolkit/dbg.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Write verdicts remembered in a cached directory's value.
constexpr int kVerdictRefused = 1;
constexpr int kVerdictAllowed = 2;

bool allowed(const char* path, int mode) {
    return ofaos_access(path, mode) == 0;
}

// Creates and removes a file of a fresh name in the directory, never touching a file that exists
// and never through a link, and puts the directory's times back: whether that worked. A cached
// directory remembers the verdict.
int writeProbe(const char* dir, const char* cacheName) {
    vbp::OfaFileInfo info;
    if (ofaos_stat(dir, info) != 0) return 0;
    int remembered = cacheName[0] ? ofa_dir_cache_get_value(cacheName) : -1;
    if (remembered == kVerdictRefused || remembered == kVerdictAllowed) return remembered == kVerdictAllowed;
    char probe[OFA_MAX_NAME];
    int verdict = 0;
    if (ofa_temp_name_low(dir, "write", ".acc", probe, true)) {
        ofaos_unlink(probe);
        ofaos().SetTimes(dir, info.atimeNs, info.mtimeNs);
        verdict = 1;
    }
    if (cacheName[0]) ofa_dir_cache_set_value(cacheName, verdict ? kVerdictAllowed : kVerdictRefused);
    return verdict;
}

int32_t accessTest(Ofa_file* f, int32_t mode, int32_t) {
    return Win32_ofa_access_work(f, mode, 1);
}

} // namespace

int ofafs_is_executable(const Ofa_file* file) {
    if (!ofa_valid(file)) return 0;
    for (const char* ext : {"BAT", "COM", "EXE", "DLL"})
        if (ofa_compare_span_nocase(file, OFA_SPAN_EXT, ext, -1) == 0) return 1;
    return 0;
}

int Win32_ofa_access_work(Ofa_file* f, int mode, int) {
    if (!ofa_valid(f)) return 0;
    std::string_view device(ofa_span_text(f, 1), size_t(ofa_span_len(f, 1)));
    if (f->loc_type == OfaStdFilesystem && device == "/") return mode == 0 || mode == 4 ? 1 : 0;
    char path[4096];
    if (ofa_os_path(f, true, path, sizeof path) != 0) return 0;
    vbp::OfaFileInfo info;
    if (ofaos_stat(path, info) != 0) return 0;
    switch (mode) {
    case 0:
        return 1;
    case 1:
        return allowed(path, vbp::kOfaMayExecute) ? 1 : 0;
    case 4:
        return allowed(path, vbp::kOfaMayRead) ? 1 : 0;
    case 2: {
        if (info.type != vbp::kOfaDirectory && (info.mode & 0222) == 0) return 0;
        char dir[4096];
        if (ofa_os_path(f, false, dir, sizeof dir) != 0) return 0;
        const Ofa_fs_row* row = nt_fs_info(dir);
        if (row && row->info.drive_type != vbp::kOfaDriveRemote)
            return allowed(path, vbp::kOfaMayWrite) ? 1 : 0;
        char location[OFA_MAX_NAME] = "";
        if (ofaloc_get_location_string(f, location, nullptr) != 0) location[0] = '\0';
        return writeProbe(dir, location);
    }
    default:
        dbg_info_message("Win32_ofa_access_work", "bad mode %d", mode);
        return 0;
    }
}

void ofafs_register_access(int t) {
    ofa_loc_register(t, OfaAccess, PLM_CALL_FII, &accessTest);
}
