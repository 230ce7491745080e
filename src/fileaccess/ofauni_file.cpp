// Files of the UniFilesystem type (2): opening by fopen mode or by open flags, the stream methods over
// the uniform layer's handle in the record's stream field, truncation, times and sizes, deleting,
// the directory operations that change the tree, and file versions.
//
// Positions and sizes are 64-bit (`long`) on this side, as for the standard file system: the
// position and truncation methods take the address of a `long`. The uniform layer counts sizes in
// `int`, so larger ones are refused rather than cut.
#include "fileaccess/ofauni_internal.h"

#include "fileaccess/ofaloc_call.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/toolkit/dbg.h"

#include <climits>
#include <cstring>

namespace {

// The caller-mode bits `uni_open` takes: read and write (0, 1, 2) and pass-through (8).
constexpr int kUniOpenBits = 1 | 2 | 8;
constexpr int kUniWriteBits = 1 | 2;
// The buffer size a caller's buffer is taken to have (the C library's smallest BUFSIZ).
constexpr int kSetbufSize = 512;

uniHandle* handleOf(void** slot) {
    return slot ? static_cast<uniHandle*>(*slot) : nullptr;
}

// True when the name begins with one of the lower-case letters, in either case. Locations whose
// names begin with "f" or "g" take the modes that update a file in place; the others (the memory
// location and the virtual file system among them) make a file anew for every mode that writes.
bool beginsWith(const char* name, const char* letters) {
    char c = name[0];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return c != '\0' && std::strchr(letters, c) != nullptr;
}

// How an fopen mode opens a file of the uniform layer.
struct OpenPlan {
    int mode = 0;           ///< the caller mode of uni_open
    bool mustExist = false; ///< the open fails with 2 unless the file exists
    bool append = false;    ///< an existing file is opened at its end, a missing one is made
};

OpenPlan planOf(const char* mode, const char* name) {
    const bool r = std::strchr(mode, 'r'), w = std::strchr(mode, 'w'), a = std::strchr(mode, 'a');
    const bool plus = std::strchr(mode, '+');
    OpenPlan plan;
    if (r && w) {
        plan.mode = 2;
    } else if (r) {
        if (plus && beginsWith(name, "fg")) {
            plan.mode = 2;
            plan.mustExist = true;
        }
    } else if (w) {
        plan.mode = plus && beginsWith(name, "fg") ? 2 : 1;
    } else if (a) {
        if (beginsWith(name, "g"))
            plan.mode = plus ? 10 : 9;
        else
            plan.append = true; // mode 0: writing anew would empty the file
    }
    return plan;
}

// Builds the record's full name into full (OFA_MAX_NAME bytes), into the caller's buffer (when
// given), and in the locale's form.
int fullName(Ofa_file* f, char* full, void* nameBuffer, UnifsText& path) {
    int status = ofa_get_full_name(f, full);
    if (status != 0) return status;
    if (nameBuffer) std::memcpy(nameBuffer, full, std::strlen(full) + 1);
    return path.ToLocale(full) ? 0 : 11;
}

int32_t openOn(void** slot, const UnifsText& path, int mode, int useCache, bool toEnd) {
    uniHandle* h = uni_open(path.Get(), mode & kUniOpenBits, useCache);
    if (!h) return 1;
    if (toEnd && !uni_unwind(h)) {
        uni_close(h);
        return 1;
    }
    *slot = h;
    return 0;
}

// The open by C-runtime open flags: read, write or both, without the append bit (8).
int32_t openFile(Ofa_file* f, void** slot, void* nameBuffer, int32_t flags, int32_t, int32_t) {
    if (!slot) return 9;
    char full[OFA_MAX_NAME];
    UnifsText path;
    if (int status = fullName(f, full, nameBuffer, path)) return status;
    return openOn(slot, path, flags & ~8, 1, false);
}

int32_t fopenFile(Ofa_file* f, void** slot, void* nameBuffer, void* modeArg, int32_t, void*,
                  int32_t dependency, int32_t) {
    if (!slot || !modeArg) return 9;
    char full[OFA_MAX_NAME];
    UnifsText path;
    if (int status = fullName(f, full, nameBuffer, path)) return status;
    OpenPlan plan = planOf(static_cast<const char*>(modeArg), full);
    if (plan.mustExist && !uni_access(path.Get(), kUniAccessExists)) return 2;
    bool toEnd = false;
    if (plan.append) {
        toEnd = uni_access(path.Get(), kUniAccessExists) != 0;
        if (!toEnd) plan.mode = 1;
    }
    int code = unifs_dependency_code(dependency);
    int useCache = code == 1 || code == 5 || code == 6 ? 1 : 0;
    return openOn(slot, path, plan.mode, useCache, toEnd);
}

int32_t closeFile(Ofa_file*, void** slot) {
    int closed = uni_close(handleOf(slot));
    if (slot) *slot = nullptr;
    return closed ? 0 : 1;
}

int32_t setbufFile(Ofa_file*, void** slot, void* buffer) {
    return uni_setbuf(handleOf(slot), buffer, 0, kSetbufSize) ? 0 : 1;
}

int32_t getPosition(Ofa_file*, void** slot, void* out) {
    uniHandle* h = handleOf(slot);
    if (!h || !out) return 9;
    return uni_tell(h, static_cast<long*>(out)) ? 0 : 1;
}

int32_t setPosition(Ofa_file*, void** slot, void* target) {
    uniHandle* h = handleOf(slot);
    if (!h || !target) return 9;
    return uni_seek(h, *static_cast<long*>(target)) ? 0 : 1;
}

int32_t rewindFile(Ofa_file*, void** slot) {
    uniHandle* h = handleOf(slot);
    if (!h) return 9;
    return uni_rewind(h) ? 0 : 1;
}

int32_t unwindFile(Ofa_file*, void** slot) {
    uniHandle* h = handleOf(slot);
    if (!h) return 9;
    return uni_unwind(h) ? 0 : 1;
}

int32_t fseekFile(Ofa_file*, void**, void*, int32_t, int32_t, int32_t) {
    dbg_err_crash("unifs_fseek", "NOT IMPLEMENTED");
    return 1;
}

int32_t copyThruCookie(Ofa_file*, void**, Ofa_file*, void**, void*, void*) {
    dbg_err_crash("unifs_copy_thru_cookie", "NOT IMPLEMENTED");
    return 1;
}

int32_t fgetcFile(Ofa_file*, void** slot) {
    unsigned char c = 0;
    int n = 0;
    if (!uni_read(handleOf(slot), &c, 1, &n) || n == 0) return -1;
    return c;
}

int32_t ungetcFile(Ofa_file*, void** slot, int32_t c) {
    if (c == -1) {
        dbg_info_message("unifs_ungetc", "EOF pushed back");
        return -1;
    }
    return uni_ungetc(handleOf(slot), c) ? c : -1;
}

int32_t readFile(Ofa_file*, void** slot, void* buffer, void* countOut, int32_t n) {
    int got = 0;
    if (!uni_read(handleOf(slot), buffer, n, &got)) return 1;
    if (countOut) *static_cast<int*>(countOut) = got;
    return got == 0 ? 5 : 0;
}

// A line of at most n - 1 bytes, always terminated: the uniform layer leaves a full buffer
// unterminated, and a caller's terminator in its place would drop the last byte read.
int32_t fgetsFile(Ofa_file*, void** slot, void* buffer, void* countOut, int32_t n) {
    if (!buffer || n < 1) return 9;
    auto* text = static_cast<char*>(buffer);
    int got = 0;
    if (!uni_fgets(handleOf(slot), text, n - 1, &got)) return 1;
    text[got] = '\0';
    if (countOut) *static_cast<int*>(countOut) = got;
    return got == 0 ? 5 : 0;
}

int32_t writeFile(Ofa_file*, void** slot, void* buffer, int32_t n, int32_t remote) {
    return uni_write(handleOf(slot), buffer, n, remote) ? 0 : 1;
}

int32_t fputsFile(Ofa_file*, void** slot, void* text) {
    if (!text) return 9;
    size_t n = std::strlen(static_cast<const char*>(text));
    if (n > size_t(INT_MAX)) return 1;
    return uni_write(handleOf(slot), text, int(n), 0) ? 0 : 1;
}

// The uniform layer's handles keep no write buffer: there is nothing to push, and nothing fails.
int32_t flushFile(Ofa_file*, void** slot) {
    if (!handleOf(slot)) return 9;
    uni_flush();
    return 0;
}

// Cuts or extends the file at the size. The handle is closed for the cut and the file opened again
// into the slot, at its start: for reading when it was open for reading, otherwise on the existing
// file too, since a mode that writes makes the file anew and would lose what the cut kept (the memory
// location lets such a handle write). 0 cut; 1 not cut (the file goes on as it was); 3 when the
// file could not be opened again.
int32_t truncateFile(Ofa_file* f, void** slot, void* sizeArg) {
    uniHandle* h = handleOf(slot);
    if (!h || !sizeArg) return 9;
    long size = *static_cast<long*>(sizeArg);
    if (size < 0 || size > INT_MAX) return 9;
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    int mode = 0;
    if (!uni_get_open_mode(h, &mode, nullptr)) return 1;
    uni_close(h);
    *slot = nullptr;
    bool cut = uni_truncate(path.Get(), int(size)) != 0;
    *slot = uni_open(path.Get(), mode & ~kUniWriteBits, 1);
    if (!*slot) return 3;
    return cut ? 0 : 1;
}

int32_t showStream(Ofa_file*, void** slot) {
    if (handleOf(slot)) dbg_printf("     OfaUniStream\n");
    return 0;
}

// ---- queries and changes by name --------------------------------------------------------------------------

int32_t fileTime(Ofa_file* f, void* access, void* modification, void* change) {
    UnifsText path;
    if (unifs_name(f, OFA_SEL_ALL, path) != 0) return 11;
    int times[3] = {0, 0, 0};
    if (!uni_file_get_times(path.Get(), &times[0], &times[1], &times[2])) return 1;
    void* outs[3] = {access, modification, change};
    for (int i = 0; i < 3; ++i)
        if (outs[i]) date_from_time(static_cast<date_rec*>(outs[i]), time_t(times[i]));
    return 0;
}

int32_t fileSize(Ofa_file* f, void* out) {
    if (!out) return 9;
    UnifsText path;
    if (unifs_name(f, OFA_SEL_ALL, path) != 0) return 11;
    int size = 0;
    if (!uni_file_get_size(path.Get(), &size)) return 1;
    *static_cast<long*>(out) = size;
    return 0;
}

// An operation of the uniform layer on the record's name: 0, 1 when it fails, or the name's error.
int32_t byName(Ofa_file* f, int (*operation)(const char*)) {
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    return operation(path.Get()) ? 0 : 1;
}

int32_t deleteFile(Ofa_file* f) {
    return byName(f, uni_del_file);
}

int32_t makeDir(Ofa_file* f) {
    return byName(f, uni_dir_create);
}

int32_t removeDir(Ofa_file* f) {
    return byName(f, uni_dir_remove);
}

int32_t moveDir(Ofa_file* from, Ofa_file* to) {
    UnifsText source, target;
    if (int status = unifs_name(from, OFA_SEL_ALL, source)) return status;
    if (int status = unifs_name(to, OFA_SEL_ALL, target)) return status;
    return uni_dir_rename(source.Get(), target.Get()) ? 0 : 1;
}

// The version of a mode (1 the latest, 2 the next, others the record's own) from the uniform layer;
// extra, when given, receives the name the location gives (OFA_MAX_NAME bytes). A record of no kind
// answers only whether it exists: version 0, or -1 when it does not.
int32_t fileVersion(Ofa_file* f, int32_t mode, void* out, void* extra) {
    if (f->obj_type == OFA_TYPE_UNKNOWN || f->obj_type == OFA_TYPE_INVALID) return 11;
    UnifsText path;
    if (int status = unifs_name(f, OFA_SEL_ALL, path)) return status;
    auto* version = static_cast<int*>(out);
    if (f->obj_type == OFA_TYPE_SPECIAL) {
        if (mode != 1) return 1;
        if (version) *version = uni_access(path.Get(), kUniAccessExists) ? 0 : -1;
        return 0;
    }
    char given[kUniTextRoom] = "";
    int v = 0;
    if (!uni_get_file_version(path.Get(), mode == 1 || mode == 2 ? mode : 0, &v, extra ? given : nullptr))
        return 1;
    if (extra) {
        UnifsText back;
        if (!back.FromLocale(given) || !unifs_copy_out(static_cast<char*>(extra), back)) return 11;
    }
    if (version) *version = v;
    return 0;
}

} // namespace

void unifs_register_files(int t) {
    ofa_loc_register(t, OfaOpen, PLM_CALL_FLPIII, &openFile);
    ofa_loc_register(t, OfaFopen, PLM_CALL_FLPPIPII, &fopenFile);
    ofa_loc_register(t, OfaCloseFile, PLM_CALL_FL, &closeFile);
    ofa_loc_register(t, OfaSetbuf, PLM_CALL_FLP, &setbufFile);
    ofa_loc_register(t, OfaGetFilePosition, PLM_CALL_FLP, &getPosition);
    ofa_loc_register(t, OfaSetFilePosition, PLM_CALL_FLP, &setPosition);
    ofa_loc_register(t, OfaRewindFile, PLM_CALL_FL, &rewindFile);
    ofa_loc_register(t, OfaUnwindFile, PLM_CALL_FL, &unwindFile);
    ofa_loc_register(t, OfaFseek, PLM_CALL_FLPIII, &fseekFile);
    ofa_loc_register(t, OfaCopyThruCookie, PLM_CALL_FLFLPP, &copyThruCookie);
    ofa_loc_register(t, OfaFgetc, PLM_CALL_FL, &fgetcFile);
    ofa_loc_register(t, OfaUngetc, PLM_CALL_FLI, &ungetcFile);
    ofa_loc_register(t, OfaReadFile, PLM_CALL_FLPPI, &readFile);
    ofa_loc_register(t, OfaFgets, PLM_CALL_FLPPI, &fgetsFile);
    ofa_loc_register(t, OfaWriteFile, PLM_CALL_FLPII, &writeFile);
    ofa_loc_register(t, OfaFputs, PLM_CALL_FLP, &fputsFile);
    ofa_loc_register(t, OfaFlushFile, PLM_CALL_FL, &flushFile);
    ofa_loc_register(t, OfaTruncateFile, PLM_CALL_FLP, &truncateFile);
    ofa_loc_register(t, OfaDbgShowStream, PLM_CALL_FL, &showStream);
    ofa_loc_register(t, OfaGetFileTime, PLM_CALL_FPPP, &fileTime);
    ofa_loc_register(t, OfaGetFileSize, PLM_CALL_FP, &fileSize);
    ofa_loc_register(t, OfaDeleteFile, PLM_CALL_F, &deleteFile);
    ofa_loc_register(t, OfaMakeDir, PLM_CALL_F, &makeDir);
    ofa_loc_register(t, OfaRemoveDir, PLM_CALL_F, &removeDir);
    ofa_loc_register(t, OfaMoveDir, PLM_CALL_FF, &moveDir);
    ofa_loc_register(t, OfaGetFileVersion, PLM_CALL_FIPP, &fileVersion);
}
