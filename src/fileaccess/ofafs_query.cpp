// Changes and queries of the standard file system (type 1), shared by the network-share type (4):
// directories made, removed and moved, files deleted and renamed, times, mode, size, owners, free
// blocks and the hidden mark.
//
// Linux keeps no attribute words: a file is read-only when it has no write permission bit, hidden
// when its name begins with '.', and never a system or archive file.
#include "fileaccess/ofafs.h"

#include "fileaccess/ofa_oswrap.h"
#include "fileaccess/ofaloc_call.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/toolkit/dbg.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace {

constexpr size_t kPathCap = 4096;
constexpr size_t kAccountCap = 33; // account names of at most 32 characters

// The operating-system path of the record (the directory itself for a directory record), without a
// final '/' unless it is the root: false when the name has no path.
bool pathOf(Ofa_file* f, std::string& out) {
    char path[kPathCap];
    if (ofa_os_path(f, true, path, sizeof path) != 0) return false;
    out = path;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
}

int32_t makeDir(Ofa_file* f) {
    std::string path;
    if (!pathOf(f, path)) return 4;
    return ofaos_mkdir(path.c_str(), 0777) == 0 ? 0 : 1;
}

int32_t removeDir(Ofa_file* f) {
    std::string path;
    if (!pathOf(f, path)) return 4;
    return ofaos_rmdir(path.c_str()) == 0 ? 0 : 1;
}

int32_t moveDir(Ofa_file* from, Ofa_file* to) {
    std::string a, b;
    if (!ofa_valid(to) || !pathOf(from, a) || !pathOf(to, b)) return 1;
    return ofaos_rename(a.c_str(), b.c_str(), false) == 0 ? 0 : 1;
}

int32_t deleteFile(Ofa_file* f) {
    std::string path;
    if (!pathOf(f, path)) return 4;
    return ofaos_unlink(path.c_str()) == 0 ? 0 : 1;
}

// The operating-system path of a name given as text: the name is parsed as a record of types 1 or
// 4, so that a text never reaches the system as some other path.
bool pathOfName(const char* name, std::string& out) {
    if (!name) return false;
    Ofa_file* r = nullptr;
    if (ofa_alloc_orv_file(&r) != 0) return false;
    bool ok = ofa_parse_name_mode(r, -1, name, 0) == 0 && pathOf(r, out);
    ofa_free_orv_file(&r);
    return ok;
}

int32_t renameFile(Ofa_file*, void* oldName, void* newName) {
    std::string a, b;
    if (!pathOfName(static_cast<const char*>(oldName), a) ||
        !pathOfName(static_cast<const char*>(newName), b))
        return 1;
    return ofaos_rename(a.c_str(), b.c_str(), true) == 0 ? 0 : 1;
}

bool statOf(Ofa_file* f, vbp::OfaFileInfo& info, int& status) {
    std::string path;
    if (!pathOf(f, path)) {
        status = 4;
        return false;
    }
    if (ofaos_stat(path.c_str(), info) != 0) {
        status = 1;
        return false;
    }
    return true;
}

void dateOf(void* out, int64_t ns) {
    if (!out) return;
    int64_t seconds = ns >= 0 ? ns / 1000000000 : (ns - 999999999) / 1000000000;
    date_from_time(static_cast<date_rec*>(out), time_t(seconds));
}

int32_t fileTime(Ofa_file* f, void* access, void* modification, void* change) {
    vbp::OfaFileInfo info;
    int status = 0;
    if (!statOf(f, info, status)) return status == 4 ? 11 : 1;
    dateOf(access, info.atimeNs);
    dateOf(modification, info.mtimeNs);
    dateOf(change, info.ctimeNs);
    return 0;
}

// The file's kind (040000 directory, 0100000 any other file) and its permission bits.
int32_t getMode(Ofa_file* f, void* out) {
    if (!out) return 9;
    vbp::OfaFileInfo info;
    int status = 0;
    if (!statOf(f, info, status)) return 7;
    *static_cast<int*>(out) = int((info.type == vbp::kOfaDirectory ? 040000 : 0100000) | (info.mode & 0777));
    return 0;
}

int32_t fileSize(Ofa_file* f, void* out) {
    if (!out) return 9;
    vbp::OfaFileInfo info;
    int status = 0;
    if (!statOf(f, info, status)) return 7;
    *static_cast<long*>(out) = long(info.size);
    return 0;
}

bool copyAccount(const std::string& name, void* out) {
    if (!out) return true;
    if (name.size() >= kAccountCap) return false;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return true;
}

// The account names of owner and group (buffers of at least 33 bytes); the second owner output
// receives the owner again.
int32_t getOwners(Ofa_file* f, void* owner, void* group, void* secondOwner) {
    std::string path;
    if (!pathOf(f, path)) return 4;
    std::string o, g;
    int err = ofaos_owner_names(path.c_str(), o, g);
    if (err != 0) {
        dbg_info_message("ofa_get_owners", "GetFileSecurity failed: %d", err);
        return 1;
    }
    if (!copyAccount(g, group)) {
        dbg_info_message("ofa_get_owners", "LookupAccountSid for group failed: %d", ENAMETOOLONG);
        return 1;
    }
    if (!copyAccount(o, owner) || !copyAccount(o, secondOwner)) {
        dbg_info_message("ofa_get_owners", "LookupAccountSid for owner failed: %d", ENAMETOOLONG);
        return 1;
    }
    return 0;
}

// The permission bits of the mode; set-id and sticky bits are never set.
int32_t changeMode(Ofa_file* f, int32_t mode) {
    std::string path;
    if (!pathOf(f, path)) return 1;
    return ofaos_chmod(path.c_str(), unsigned(mode) & 0777) == 0 ? 0 : 1;
}

int32_t changeOwner(Ofa_file* f, void* owner, void* group) {
    std::string path;
    if (!pathOf(f, path)) return 1;
    int err = ofaos_chown(path.c_str(), static_cast<const char*>(owner), static_cast<const char*>(group));
    if (err == EINVAL) {
        dbg_info_message("ofa_chown", "LookupAccountName failed: %d", err);
        return 1;
    }
    if (err != 0) {
        dbg_info_message("ofa_chown", "SetFileSecurity failed: %d", err);
        return 1;
    }
    return 0;
}

int32_t saturate(uint64_t v) {
    return v > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(v);
}

// The blocks free for an unprivileged user on the file system of the record's directory, and the
// size of a block; both saturate at 2^31 - 1.
int32_t availBlocks(Ofa_file* f, void* freeOut, void* sizeOut) {
    if (ofa_is_on_this_host(f) == 0) return 8;
    char dir[kPathCap];
    if (ofa_os_path(f, false, dir, sizeof dir) != 0) return 1;
    uint64_t blocks = 0, size = 0;
    if (ofaos_free_space(dir, blocks, size) != 0) return 1;
    if (freeOut) *static_cast<int32_t*>(freeOut) = saturate(blocks);
    if (sizeOut) *static_cast<int32_t*>(sizeOut) = saturate(size);
    return 0;
}

// A name beginning with '.' is hidden; no other name can be made hidden.
int32_t makeHidden(Ofa_file* f) {
    if (ofa_is_on_this_host(f) == 0) return 8;
    std::string path;
    if (!pathOf(f, path)) return 9;
    vbp::OfaFileInfo info;
    int err = ofaos_stat(path.c_str(), info);
    if (err != 0) {
        dbg_info_message("ofa_make_file_hidden", "Could not find attributes, %d", err);
        return 1;
    }
    size_t slash = path.rfind('/');
    const char* leaf = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    return leaf[0] == '.' ? 0 : 1;
}

} // namespace

void ofafs_register_changes(int t) {
    ofa_loc_register(t, OfaMakeDir, PLM_CALL_F, &makeDir);
    ofa_loc_register(t, OfaRemoveDir, PLM_CALL_F, &removeDir);
    ofa_loc_register(t, OfaMoveDir, PLM_CALL_FF, &moveDir);
    ofa_loc_register(t, OfaDeleteFile, PLM_CALL_F, &deleteFile);
    ofa_loc_register(t, OfaRenameFile, PLM_CALL_FPP, &renameFile);
    ofa_loc_register(t, OfaGetFileTime, PLM_CALL_FPPP, &fileTime);
    ofa_loc_register(t, OfaGetMode, PLM_CALL_FP, &getMode);
    ofa_loc_register(t, OfaGetFileSize, PLM_CALL_FP, &fileSize);
    ofa_loc_register(t, OfaGetOwners, PLM_CALL_FPPP, &getOwners);
    ofa_loc_register(t, OfaChmod, PLM_CALL_FI, &changeMode);
    ofa_loc_register(t, OfaChown, PLM_CALL_FPP, &changeOwner);
    ofa_loc_register(t, OfaGetAvailBlocks, PLM_CALL_FPP, &availBlocks);
    ofa_loc_register(t, OfaMakeHidden, PLM_CALL_F, &makeHidden);
}
