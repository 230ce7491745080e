// Record streams and file operations: opening a named record (with its version, the "ctofa" hooks
// and the records they substitute), reading, lines, writing, positions, closing, deleting files
// and their versions, and the content hints that tell a location what model a file holds.
#include "fileaccess/ofa_internal.h"

#include "fileaccess/ofa_dir_internal.h"
#include "fileaccess/ofa_staleness.h"
#include "fileaccess/ofafs.h"
#include "fileaccess/ofaloc_call.h"
#include "vbase/fileaccess/ofa_dir.h"
#include "vbase/fileaccess/orv_notification.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/key_attach.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/toolkit/orv_sprintf.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/xar.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace {

// Each operation checks the record first, then hands the work to the record's location through the
// ofaloc_call functions, so the code here keeps only the state around a stream. That state lives
// in the record's flags: an open sets OFA_FLAG_OPEN, the stream calls demand it, and a close
// clears it together with the stream pointer. An open settles the version first, then lets hooks
// refuse it or supply another record, and only then asks the location. Content hints hang on the
// record as an attachment and go along with the open. The count of remote opens is shared by all
// threads.
constexpr int kHintLength = 260;

// The content hints of a record.
struct Ofa_content_hints {
    // Stored in lower case and cut to 259 characters plus the terminator; an empty string is
    // reported to callers as null.
    wchar_t model[kHintLength];
    wchar_t category[kHintLength];
    int32_t dependency;
    int32_t flags;
};

// Atomic because records may be opened and closed on several threads; a record's
// OFA_FLAG_REMOTE_COUNTED tells whether it has a share in the number.
std::atomic<int> g_remoteCount{0};

bool hintTrace() {
    return dbg_level_active(9998) || dbg_level_active(7324468);
}

// ---- content hints ----------------------------------------------------------------------------------

int g_hintsKey = -1;

void releaseHints(uintptr_t value) {
    if (value) memmgr_freemem(reinterpret_cast<void*>(value));
}

// Gives the copy a block of its own, since releaseHints frees one block per attachment and a
// shared pointer would be freed twice. Without hints in the source, or without memory, the
// destination stays 0, which reads as no hints.
void copyHints(uintptr_t source, uintptr_t* destination) {
    *destination = 0;
    if (!source) return;
    void* block = memmgr_getmem(sizeof(Ofa_content_hints));
    if (!block) return;
    std::memcpy(block, reinterpret_cast<const void*>(source), sizeof(Ofa_content_hints));
    *destination = reinterpret_cast<uintptr_t>(block);
}

void tellLocation(uintptr_t, uintptr_t*, void* owner) {
    ofaloc_call_F(static_cast<Ofa_file*>(owner), OfaSetContentHints);
}

// The key is registered on first use by the setter. Until then g_hintsKey is -1, and hintsOf
// answers null without looking at the record.
int hintsKey() {
    key_attach_register_once(releaseHints, copyHints, tellLocation, &g_hintsKey);
    return g_hintsKey;
}

const Ofa_content_hints* hintsOf(Ofa_file* f) {
    if (g_hintsKey < 0) return nullptr;
    uintptr_t* slot = ofa_attachment_slot(f, g_hintsKey, 0);
    return slot && *slot ? reinterpret_cast<const Ofa_content_hints*>(*slot) : nullptr;
}

// Counts the nested opens of alternates on this thread, so a chain on one thread does not use up
// the limit of another.
thread_local int t_alternateDepth = 0;

bool reading(const char* mode) {
    return mode[0] == 'r' || mode[0] == 'R';
}

// Opens in a fixed order: checks, version, event 4 hooks, then either the alternate record or the
// location itself, and last the event 5 hooks. OFA_FLAG_OPEN is set only after a success, so a
// failed open leaves the record closed. An already open record is refused with 3, which keeps its
// stream from being overwritten.
int openRecord(Ofa_file* f, int versionMode, const char* mode) {
    ofa_ctofa_key();
    if (!ofa_valid(f) || ofa_is_dir(f) || !mode) return 11;
    if (ofa_is_on_this_host(f) == 0 || (f->flags & OFA_FLAG_OPEN)) return 3;
    if (f->loc_type == NoLocation) f->loc_type = OfaStdFilesystem;
    const Ofa_content_hints* hints = hintsOf(f);
    // Version mode 2 is accepted only with a mode that contains 'w'; "a" or "r" gets 3 before a
    // version is looked up.
    if (versionMode == 2 && !std::strchr(mode, 'w')) return 3;
    int version = 0;
    int status = ofa_get_version(f, versionMode, &version);
    if (status != 0) {
        // Appending to a file that has no version yet makes its first.
        if (versionMode == 1 && std::strchr(mode, 'a'))
            version = 1;
        else
            return status;
    }
    f->version = int16_t(version); // a listed name keeps its case
    Ofa_file* alternate = nullptr;
    // Event 4 runs before anything is opened: a non-zero answer ends the open with that status,
    // and a hook may hand back an alternate to be opened instead.
    int answer = ofa_run_open_hooks(4, f, mode, &alternate);
    if (answer != 0) return answer;
    if (alternate) {
        if (!ofa_valid(alternate))
            dbg_err_crash("ofa_fopen", "invalid alt ofa");
        else if (f->stream)
            dbg_err_crash("ofa_fopen", "preexisting stream");
        // The outermost open sees depth 0, so eight nested alternates are allowed and the ninth is
        // refused with 3. This ends a chain of hooks that keep substituting records. The refused
        // alternate is disposed of here, because no record has taken it over yet.
        if (t_alternateDepth >= kOfaMaxAlternateDepth) {
            if (ofa_valid(alternate)) ofa_dispose(&alternate);
            return 3;
        }
        ++t_alternateDepth;
        // The alternate goes through the whole sequence itself, including its own hooks and its
        // own remote count.
        status = openRecord(alternate, versionMode, mode);
        --t_alternateDepth;
        if (status != 0) {
            dbg_info_message("ofa_fopen", "bad alt result = %d", status);
            if (ofa_valid(alternate)) ofa_dispose(&alternate);
            return status;
        }
        // From here the record owns the alternate through its stream pointer, and
        // OFA_FLAG_SUBSTITUTE tells ofa_close that the pointer is a record rather than a
        // location's stream. This record is not counted as remote itself, so one open is not
        // counted twice.
        f->flags |= OFA_FLAG_OPEN | OFA_FLAG_SUBSTITUTE;
        f->stream = alternate;
        return 0;
    }
    char opened[OFA_MAX_NAME] = "";
    // Reads f->version when called, not when defined, so the second attempt below goes out with
    // version 0.
    auto attempt = [&]() {
        return ofaloc_call_FLPPIPII(f, OfaFopen, opened, const_cast<char*>(mode), f->version,
                                    hints ? const_cast<wchar_t*>(hints->model) : nullptr,
                                    hints ? hints->dependency : 0, hints ? hints->flags : 0);
    };
    status = attempt();
    if (status != 0) {
        // A second try without a version is made only for version 1, a mode without 'w' and a
        // record that is not special, and only where the location agrees. If it succeeds the
        // record keeps version 0; if it fails version 1 is put back, so the caller finds the
        // record as the first attempt left it.
        if (std::strchr(mode, 'w') || f->version != 1 || f->obj_type == OFA_TYPE_SPECIAL) return status;
        if (ofaloc_retries_unversioned(f) != 1) return status;
        f->version = 0;
        status = attempt();
        if (status != 0) {
            f->version = 1;
            return status;
        }
    }
    f->flags |= OFA_FLAG_OPEN;
    ofa_update_remote_count(f, 1);
    // An open that may have created or changed a file makes cached listings of that path outdated.
    // The standard file system is left out, as its listings are checked by modification time. Only
    // the first letter of the mode decides what counts as reading.
    if (f->loc_type != OfaStdFilesystem && !reading(mode) && opened[0]) ofa_invalidate_path(opened);
    ofa_run_open_hooks(5, f, mode, nullptr);
    return 0;
}

// The checks of the stream operations: 11 for an invalid or directory record, 10 when not open.
int streamCheck(Ofa_file* f) {
    if (!ofa_valid(f) || ofa_is_dir(f)) return 11;
    return (f->flags & OFA_FLAG_OPEN) ? 0 : 10;
}

// ---- lines of double-byte text ---------------------------------------------------------------------

bool doubleByteLanguage() {
    int lang = lang_get_language();
    return lang == LANG_JAPANESE || lang == LANG_GENERIC || lang == LANG_GENERIC_SB;
}

// The length of the whole characters at the start of a line (a byte below 0x80 is one, 0x8F starts
// three, any other byte of 0x80 or above starts two), up to a NUL byte or the count.
int wholeCharacters(const char* line, int count) {
    // With the bytes 41 8F A1 and a count of 3, the first byte is whole and i becomes 1; 8F needs
    // three bytes, 1 + 3 exceeds 3, and the answer is 1.
    int i = 0;
    while (i < count) {
        auto b = static_cast<unsigned char>(line[i]);
        if (b == 0) return count;
        int width = b < 0x80 ? 1 : b == 0x8F ? 3 : 2;
        if (i + width > count) return i;
        i += width;
    }
    return count;
}

// Gives the bytes of a line read from start that follow the kept ones back to the stream: the
// length of the line that remains (the count when nothing could be given back).
int putBack(Ofa_file* f, char* buffer, long start, int kept, int count) {
    // Three ways are tried in turn. The seek takes 32-bit positions, so it is skipped when start +
    // kept does not fit. Setting the absolute position comes next. With start at -1 neither is
    // possible, and the bytes are pushed back singly.
    if (start >= 0 && start + kept <= INT32_MAX &&
        ofaloc_call_FLPIII(f, OfaFseek, buffer, kept - count, int32_t(start), kept) == 0)
        return kept;
    long target = start + kept;
    if (start >= 0 && ofaloc_call_FLP(f, OfaSetFilePosition, &target) == 0) return kept;
    // The last byte goes first, so that the next read meets them in their old order. With kept 4
    // and count 6, bytes 5 and 4 are pushed back; if the second push fails, 5 is returned and byte
    // 4 stays in the line.
    int n = count; // the cut bytes, last first
    while (n > kept && ofaloc_call_seq_l<PLM_FN_FLI>(f, OfaUngetc, PLM_CALL_FLI,
                                                     int32_t(static_cast<unsigned char>(buffer[n - 1]))) >= 0)
        --n;
    return n;
}

// ---- the standard-error record ------------------------------------------------------------------

Ofa_file* g_stderr = nullptr;
std::once_flag g_stderrOnce;

} // namespace

// ---- remote count -----------------------------------------------------------------------------------

void ofa_update_remote_count(Ofa_file* f, int up) {
    // Going down does nothing for a record that was never counted, so ofa_close can call it for
    // every record. Going up does not look at the flag, so it must be called once per successful
    // open.
    if (!ofa_valid(f)) return;
    if (!up) {
        if (!(f->flags & OFA_FLAG_REMOTE_COUNTED)) return;
        f->flags &= ~OFA_FLAG_REMOTE_COUNTED;
        int n = --g_remoteCount;
        if (dbg_level_active(9998)) dbg_printf("decrement to %d for %s\n", n, f->text);
        return;
    }
    Ofa_file* subject = f;
    // A relative name on the standard file system lies wherever the current directory lies, so
    // that directory is judged in its place. The flag is still set on the record itself.
    if (!ofa_is_absolute(f) && f->loc_type == OfaStdFilesystem) subject = ofa_get_cur_dir();
    if (!ofa_valid(subject)) return;
    bool counts = true;
    if (subject->loc_type == OfaStdFilesystem) {
        // A drive counts when it is a network drive; a name without drive does not.
        char device[32];
        // Only a device name of a single character is looked up as a drive letter; a longer or
        // empty one does not count as remote.
        counts = ofa_get_device(subject, device) == 0 && device[0] && device[1] == '\0' &&
                 nt_drive_is_remote(static_cast<unsigned char>(device[0]));
    } else if (subject->loc_type == OfaStdio) {
        counts = false;
    }
    if (!counts) return;
    f->flags |= OFA_FLAG_REMOTE_COUNTED;
    int n = ++g_remoteCount;
    if (dbg_level_active(9998)) dbg_printf("increment to %d for %s\n", n, f->text);
}

int ofa_remote_count() {
    return g_remoteCount;
}

// ---- opening and closing ----------------------------------------------------------------------------

extern "C" int ofa_fopen(Ofa_file* file, int versionMode, const char* mode) {
    return openRecord(file, versionMode, mode);
}

extern "C" Ofa_file* ofa_fopen_name_low(const char* name, const char* mode, int versionMode) {
    if (!name || !mode) return nullptr;
    Ofa_file* f = nullptr;
    if (ofa_alloc_orv_file(&f) != 0) return nullptr;
    if (ofa_set_name_low(f, nullptr, name, -1) != 0) {
        ofa_free_orv_file(&f);
        return nullptr;
    }
    // Mode 4 picks the version mode from the name: 0 when the name carries a version, otherwise 2
    // for a mode beginning with 'w' and 1 for the rest. So "a" on a name without version opens
    // with 1.
    if (versionMode == 4) versionMode = f->version != 0 ? 0 : (mode[0] == 'w' ? 2 : 1);
    if (ofa_fopen(f, versionMode, mode) != 0 || !ofa_is_open(f)) {
        ofa_dispose(&f);
        if (f) ofa_free_orv_file(&f);
        return nullptr;
    }
    return f;
}

extern "C" Ofa_file* ofa_fopen_name(const char* name, const char* mode) {
    return ofa_fopen_name_low(name, mode, 4);
}

extern "C" Ofa_file* ofa_get_stderr(void) {
    // The record is made once per process. If that first open fails, g_stderr stays null and later
    // calls return null without another try.
    std::call_once(g_stderrOnce, [] { g_stderr = ofa_fopen_name_low("stdio://err", "w", 0); });
    if (g_stderr && !ofa_is_open(g_stderr)) {
        thrStaticMutexLocker lock(thrGlobalMutexGet());
        // Checked again under the lock, since another thread may have reopened the record while
        // this one waited.
        if (!ofa_is_open(g_stderr)) ofa_fopen(g_stderr, 0, "w");
    }
    return g_stderr;
}

// Closes by what the stream pointer holds: an alternate record, a directory stream that may be
// borrowed, or a file stream. Apart from the lent directory, which is refused and stays open, the
// record ends up closed even when the location reports a failure, and that status is returned.
extern "C" int ofa_close(Ofa_file* file) {
    if (!ofa_valid(file)) return 11;
    if (!(file->flags & OFA_FLAG_OPEN)) return 10;
    int status = 0;
    if (file->flags & OFA_FLAG_SUBSTITUTE) {
        auto* substitute = static_cast<Ofa_file*>(file->stream);
        // Detached before the alternate is closed and freed, so this record never points to a
        // freed one.
        file->flags &= ~OFA_FLAG_SUBSTITUTE;
        file->stream = nullptr;
        if (ofa_valid(substitute)) {
            if (ofa_is_open(substitute)) status = ofa_close(substitute);
            ofa_free_orv_file(&substitute);
        }
    } else if (ofa_is_dir(file)) {
        char text[OFA_MAX_NAME] = "";
        ofaloc_get_location_string(file, text, nullptr);
        // A borrowed directory stream belongs to the cached record that lent it. It is therefore
        // only dropped here, and the donor found under the same location text loses its
        // OFA_FLAG_LENT, after which it can be closed itself.
        if (file->flags & OFA_FLAG_BORROWED) {
            file->stream = nullptr;
            file->flags &= ~OFA_FLAG_BORROWED;
            Ofa_file* copy = nullptr;
            if (ofa_dir_from_cache(nullptr, text, &copy, nullptr, 1, 0) && copy)
                copy->flags &= ~OFA_FLAG_LENT;
            else
                dbg_err_crash("ofa_close", "can't find donor of borrowed stream for %s", text);
        } else if (file->flags & OFA_FLAG_LENT) {
            // Closing the donor now would leave the borrower with a dead stream, so the record
            // keeps its flags and stream and 7 is returned.
            dbg_err_crash("ofa_close", "can't close %s with borrowed stream", text);
            return 7;
        } else {
            ofaloc_call_FL(file, OfaDirClose);
        }
    } else {
        status = ofaloc_call_FL(file, OfaCloseFile);
    }
    ofa_update_remote_count(file, 0);
    file->flags &= ~(OFA_FLAG_OPEN | OFA_FLAG_BORROWED | OFA_FLAG_SUBSTITUTE);
    file->stream = nullptr;
    return status;
}

// ---- streams ------------------------------------------------------------------------------------

extern "C" int ofa_get_file_position(Ofa_file* file, long* position) {
    if (int s = streamCheck(file)) return s;
    if (!position) return 9;
    return ofaloc_call_FLP(file, OfaGetFilePosition, position);
}

extern "C" int ofa_set_file_position(Ofa_file* file, long position) {
    if (int s = streamCheck(file)) return s;
    if (position < 0) return 9;
    return ofaloc_call_FLP(file, OfaSetFilePosition, &position);
}

extern "C" int ofa_rewind_file(Ofa_file* file) {
    if (int s = streamCheck(file)) return s;
    return ofaloc_call_FL(file, OfaRewindFile);
}

extern "C" int ofa_unwind_file(Ofa_file* file) {
    if (int s = streamCheck(file)) return s;
    return ofaloc_call_FL(file, OfaUnwindFile);
}

extern "C" int ofa_flush_file(Ofa_file* file) {
    if (int s = streamCheck(file)) return s;
    return ofaloc_call_FL(file, OfaFlushFile);
}

// A request for 0 bytes succeeds even on a record that is not open, because that test comes before
// the open check. The count is set to 0 first and afterwards holds what the location reported,
// also when the status is a failure.
extern "C" int ofa_read_file(Ofa_file* file, int n, int* count, void* buffer) {
    if (count) *count = 0;
    if (!ofa_valid(file) || ofa_is_dir(file)) return 11;
    if (n == 0) return 0;
    if (!(file->flags & OFA_FLAG_OPEN)) return 10;
    if (n < 0 || !buffer) return 9;
    int got = 0;
    int status = ofaloc_call_FLPPI(file, OfaReadFile, buffer, &got, n);
    if (count) *count = got;
    return status;
}

extern "C" int ofa_fgets(Ofa_file* file, int n, int* count, char* buffer) {
    if (count) *count = 0;
    if (int s = streamCheck(file)) return s;
    if (!buffer || n < 2) return 9;
    const bool dbcs = doubleByteLanguage();
    long start = -1;
    // The position has to be taken before the read, as putBack needs the start of the line. A
    // location that cannot tell it leaves -1, and only pushing bytes back remains.
    if (dbcs && ofaloc_call_FLP(file, OfaGetFilePosition, &start) != 0) start = -1;
    int got = 0;
    int status = ofaloc_call_FLPPI(file, OfaFgets, buffer, &got, n);
    // A count outside 0 to n - 1 is not believed: after a success the length is measured in the
    // buffer, after a failure it becomes 0. This also keeps the terminator written below inside
    // the buffer.
    if (got < 0 || got >= n) got = status == 0 ? int(strnlen(buffer, size_t(n - 1))) : 0;
    if (status == 0 && dbcs && got > 0) {
        // A character cut by the size is given back to the stream for the next read; a line that
        // holds no whole character comes back as it is, so that no byte is ever lost.
        int kept = wholeCharacters(buffer, got);
        if (kept > 0 && kept < got) got = putBack(file, buffer, start, kept, got);
    }
    buffer[got] = '\0';
    if (count) *count = got;
    return status;
}

// As with reading, 0 bytes succeed without an open stream. The location is also told whether the
// record is remotely mounted.
extern "C" int ofa_write_file(Ofa_file* file, int n, const void* buffer) {
    if (!ofa_valid(file) || ofa_is_dir(file)) return 11;
    if (n == 0) return 0;
    if (!(file->flags & OFA_FLAG_OPEN)) return 10;
    if (n < 0 || !buffer) return 9;
    int remote = ofa_is_remote_mounted(file);
    return ofaloc_call_FLPII(file, OfaWriteFile, const_cast<void*>(buffer), n, remote);
}

extern "C" int ofa_fputs(Ofa_file* file, const char* text) {
    if (int s = streamCheck(file)) return s;
    if (!text) return 9;
    return ofaloc_call_FLP(file, OfaFputs, const_cast<char*>(text));
}

extern "C" int ofa_fprintf(Ofa_file* file, const char* format, ...) {
    if (int s = streamCheck(file)) return s;
    if (!format) return 9;
    va_list args;
    va_start(args, format);
    // The text is formatted in full before anything is written, so a failed formatting returns 1
    // and leaves the stream untouched.
    const char* text = orv_sprintf_low(nullptr, format, args);
    va_end(args);
    if (!text) return 1;
    size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX)) return 1;
    return ofa_write_file(file, int(n), text);
}

// Does not require an open record, unlike the position calls. A null size is answered with 11, the
// code for an invalid record.
extern "C" int ofa_get_file_size(Ofa_file* file, long* size) {
    if (!ofa_valid(file) || !size) return 11;
    return ofaloc_call_FP(file, OfaGetFileSize, size);
}

// ---- deleting -----------------------------------------------------------------------------------

extern "C" int ofa_delete_file(Ofa_file* file, int mode) {
    // Mode 0 deletes the version the record names, 1 the latest and 3 all versions; other modes
    // give 9. An open record is refused with 8. Modes 1 and 3 put each version into the record for
    // the location to read, then restore the caller's own.
    if (!ofa_valid(file) || ofa_is_dir(file)) return 11;
    if ((file->flags & OFA_FLAG_OPEN) || ofa_is_on_this_host(file) == 0) return 8;
    const int16_t own = file->version;
    int status = 0;
    switch (mode) {
    case 0:
        status = ofaloc_call_F(file, OfaDeleteFile);
        break;
    case 1: {
        int latest = 0;
        status = ofa_get_version(file, 1, &latest);
        if (status != 0) return status;
        file->version = int16_t(latest);
        status = ofaloc_call_F(file, OfaDeleteFile);
        file->version = own;
        break;
    }
    case 3: {
        int* versions = nullptr;
        int n = ofa_get_versions(file, &versions);
        if (n < 0) return 7;
        // Stops at the first failure, so versions deleted before it stay deleted. With no versions
        // the loop does not run and the answer is 0.
        for (int i = 0; i < n && status == 0; ++i) {
            file->version = int16_t(versions[i]);
            status = ofaloc_call_F(file, OfaDeleteFile);
        }
        xar_free(&versions);
        file->version = own;
        break;
    }
    default:
        return 9;
    }
    if (status == 0 && file->loc_type != OfaStdFilesystem) ofa_invalidate_parent(file);
    return status;
}

// ---- content hints ----------------------------------------------------------------------------------

extern "C" int ofa_set_content_hints(Ofa_file* file, const wchar_t* model, int dependency, int flags,
                                     const wchar_t* category) {
    if (!ofa_valid(file)) return 9;
    int key = hintsKey();
    if (key < 0) return 3;
    uintptr_t* slot = ofa_attachment_slot(file, key, 1);
    if (!slot) return 3;
    // An existing block is reused, so a null model or category leaves the earlier text in place,
    // while dependency and flags are always replaced.
    if (*slot) {
        if (hintTrace()) dbg_printf("overwriting existing data\n");
    } else {
        void* block = memmgr_getmem(sizeof(Ofa_content_hints));
        if (!block) return 6;
        *slot = reinterpret_cast<uintptr_t>(block);
    }
    auto* h = reinterpret_cast<Ofa_content_hints*>(*slot);
    if (model) {
        wchar_t lowered[kHintLength];
        size_t n = std::wcslen(model);
        // Cut to 259 characters before lowering, because wstr_to_lower is given no size and the
        // result must fit the field.
        if (n >= size_t(kHintLength)) n = kHintLength - 1;
        std::wmemcpy(lowered, model, n);
        lowered[n] = L'\0';
        wstr_to_lower(lowered, h->model);
    }
    if (category) {
        size_t n = std::wcslen(category);
        if (n >= size_t(kHintLength)) n = kHintLength - 1;
        std::wmemcpy(h->category, category, n);
        h->category[n] = L'\0';
    }
    h->dependency = dependency;
    h->flags = flags;
    if (hintTrace())
        dbg_printf("setting %ls %ls %d %d for %s\n", h->model, h->category, dependency, flags, file->text);
    // Hints normally reach the location with the next open; this call passes them on at once. Its
    // answer is not returned, as the hints are already stored.
    ofaloc_call_F(file, OfaSetContentHints);
    return 0;
}

// The outputs are cleared before the lookup, so with status 2, no hints, they hold null and 0. The
// returned texts point into the record's own block and must not be freed by the caller; a later
// ofa_set_content_hints on the record overwrites them.
extern "C" int ofa_get_content_hints(Ofa_file* file, const wchar_t** model, int* dependency, int* flags,
                                     const wchar_t** category) {
    if (!ofa_valid(file) || !model || !dependency || !flags) return 9;
    *model = nullptr;
    *dependency = 0;
    *flags = 0;
    if (category) *category = nullptr;
    const Ofa_content_hints* h = hintsOf(file);
    if (!h) {
        if (hintTrace()) dbg_printf("clueless\n");
        return 2;
    }
    *model = h->model[0] ? h->model : nullptr;
    *dependency = h->dependency;
    *flags = h->flags;
    if (category) *category = h->category[0] ? h->category : nullptr;
    if (hintTrace()) dbg_printf("model %ls dep %d flags %d\n", h->model, h->dependency, h->flags);
    return 0;
}

extern "C" int ofa_has_content_hints(Ofa_file* file, int* has) {
    if (has) *has = 0;
    if (!ofa_valid(file)) return 9;
    if (has) *has = hintsOf(file) ? 1 : 0;
    return 0;
}
