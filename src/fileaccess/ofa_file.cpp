// The file record: life cycle, accessors, the component primitives and the one text editor of the
// layer.
#include "fileaccess/ofa_file.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/key_attach.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/thrlib.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

// Made by setup() with blocks of exactly one record; stays null when g_plainBlocks is set, so code
// that gets or returns a block has to branch on that flag first.
memmgr_pool* g_pool = nullptr;
bool g_plainBlocks = false;       // the memory manager runs without pools
thrMutex* g_moduleLock = nullptr; // guards the directory cache

// At debug level 9998 every record's life is traced and checked against this table of the records
// seen: live or freed, with the text the record had when it was freed.
struct Seen {
    bool live;
    std::string freedText;
};
// The table is allocated once and never deleted, so records freed during static destruction can
// still be looked up in it.
std::map<const Ofa_file*, Seen>& seenRecords() {
    static auto* table = new std::map<const Ofa_file*, Seen>;
    return *table;
}

bool tracing() {
    return dbg_level_active(9998) != 0;
}

// An address seen before is normal once its record was freed, because the allocator may hand the
// block out again. Only an entry that is still live means the same block was given out twice.
void traceAllocation(const Ofa_file* f) {
    if (!tracing()) return;
    dbg_printf("Created new ofa at: %p\n", static_cast<const void*>(f));
    auto& table = seenRecords();
    auto it = table.find(f);
    if (it != table.end() && it->second.live)
        dbg_printf("double allocation at %p\n", static_cast<const void*>(f));
    table[f] = Seen{true, {}};
    int live = 0;
    for (const auto& e : table)
        live += e.second.live ? 1 : 0;
    dbg_printf("%d allocated ofas\n", live);
}

// Called while the record's text is still readable, before its block is returned.
void traceFree(const Ofa_file* f) {
    if (!tracing()) return;
    dbg_printf("Freeing ofa at: %p\n", static_cast<const void*>(f));
    auto& table = seenRecords();
    auto it = table.find(f);
    if (it == table.end()) {
        dbg_printf("freeing unknown ofa at %p\n", static_cast<const void*>(f));
    } else if (!it->second.live) {
        // The entry keeps the text from the first free, so the message can show both what the
        // record was then and what its text reads now.
        dbg_printf("freeing %s, now %s, at %p twice\n", it->second.freedText.c_str(), f->text,
                   static_cast<const void*>(f));
    } else {
        it->second = Seen{false, f->text};
    }
    int live = 0;
    for (const auto& e : table)
        live += e.second.live ? 1 : 0;
    dbg_printf("total of %d ofas, %d entries\n", live, int(table.size()));
}

// Runs its body once per process. ofa_module_lock() and ofa_alloc_orv_file() both call it before
// they touch the lock, the pool or the mode flag, so neither depends on an explicit start-up call.
void setup() {
    static std::once_flag once;
    std::call_once(once, [] {
        thrMutex_LockGlobal();
        // Recursive, so a thread that already holds the lock may enter code that takes it again.
        if (!g_moduleLock) g_moduleLock = thrMutex_NewRecursive();
        thrMutex_UnlockGlobal();
        ofa_register_builtin_types();
        // The mode is read once and kept: a block has to go back to the allocator it came from, so
        // allocation and freeing must see the same answer for the whole run.
        g_plainBlocks = memmgr_nopool_mode() != 0;
        if (!g_plainBlocks) g_pool = pool_create(sizeof(Ofa_file), 0, 0);
    });
}

// Releases a valid record: the location's data, the attachments, the magic.
void release(Ofa_file* f) {
    // The location's own cleanup goes first, while the attachments and the magic are still in
    // place for it. The text, the flags and the block itself are not touched here; callers
    // reinitialise, overwrite or free the record afterwards.
    ofaloc_call_F(f, OfaFree);
    key_attach_free_all(&f->attachments);
    f->magic = 0;
}

bool validIndex(int i) {
    return i >= 0 && i < 6;
}

// Replaces the three location parts at once (so that no intermediate text has to fit): 0, or 9 when
// the new text would not fit.
int setLocationParts(Ofa_file* f, const char* const parts[3], const int lens[3], bool drop) {
    // Spans 0 to 2 lie back to back from the start of the text, so the end of span 2 is the length
    // of the whole location. Everything behind it is the tail that has to survive.
    int oldLoc = f->spans[2].end;
    int newLoc = lens[0] + lens[1] + lens[2];
    int total = ofa_text_len(f) - oldLoc + newLoc;
    // Checked before anything is changed, so a refused location leaves the record with its old
    // text, spans and attachments.
    if (total > OFA_MAX_NAME - 1) return 9;
    char rest[OFA_MAX_NAME];
    // The tail is set aside because a longer location would be written over it, and the new
    // location is assembled in a second buffer before the record's text is overwritten.
    std::memcpy(rest, f->text + oldLoc, size_t(ofa_text_len(f) - oldLoc));
    char loc[OFA_MAX_NAME];
    int at = 0;
    for (int i = 0; i < 3; ++i) {
        std::memcpy(loc + at, parts[i], size_t(lens[i]));
        at += lens[i];
    }
    // Attachments go with the location they were made for. The cleanup call comes before the text
    // is replaced, and copyLocation() sets loc_type only afterwards, so the call still sees the
    // old location.
    if (drop && f->attachments) {
        ofaloc_call_F(f, OfaFree);
        key_attach_free_all(&f->attachments);
    }
    std::memcpy(f->text, loc, size_t(newLoc));
    std::memcpy(f->text + newLoc, rest, size_t(ofa_text_len(f) - oldLoc));
    f->text[total] = '\0';
    int diff = newLoc - oldLoc;
    at = 0;
    for (int i = 0; i < 3; ++i) {
        f->spans[i].start = int16_t(at);
        at += lens[i];
        f->spans[i].end = int16_t(at);
    }
    // The spans behind the location keep their lengths and only shift. With an old location of 5
    // characters and a new one of 8, diff is 3 and a name at 5..9 moves to 8..12.
    for (int i = 3; i < 6; ++i) {
        f->spans[i].start = int16_t(f->spans[i].start + diff);
        f->spans[i].end = int16_t(f->spans[i].end + diff);
    }
    f->flags &= ~OFA_FLAG_LISTED_CASE;
    return 0;
}

int copyLocation(const Ofa_file* src, Ofa_file* dst, bool drop) {
    // Copying a record's location onto itself must stop here: with drop set, it would otherwise
    // throw away the attachments that still belong to that location.
    if (src == dst) return 0;
    char copy[OFA_MAX_NAME];
    std::memcpy(copy, src->text, size_t(src->spans[2].end));
    const char* parts[3] = {copy + src->spans[0].start, copy + src->spans[1].start,
                            copy + src->spans[2].start};
    const int lens[3] = {ofa_span_len(src, 0), ofa_span_len(src, 1), ofa_span_len(src, 2)};
    int status = setLocationParts(dst, parts, lens, drop);
    // The type changes only together with the text; after a failure the record keeps its old pair
    // of both.
    if (status == 0) dst->loc_type = src->loc_type;
    return status;
}

// Meant for equality, not for sorting: lengths are compared before characters, so "b" against "aa"
// gives 1 - 2 = -1. An invalid record or index, or a null text, also gives -1, so nonzero covers
// both "different" and "not comparable".
int compareSpan(const Ofa_file* f, int i, const char* text, int len, bool nocase) {
    if (!ofa_valid(f) || !validIndex(i) || !text) return -1;
    int n = len < 0 ? int(std::strlen(text)) : len;
    int have = ofa_span_len(f, i);
    if (have != n) return have - n;
    const char* s = ofa_span_text(f, i);
    for (int k = 0; k < n; ++k) {
        // Read as unsigned, so bytes above 127 do not turn negative before folding and
        // subtraction.
        int a = static_cast<unsigned char>(s[k]), b = static_cast<unsigned char>(text[k]);
        if (nocase) {
            a = char_to_lower(a);
            b = char_to_lower(b);
        }
        if (a != b) return a - b;
    }
    return 0;
}

// Returns 0 with the character, 2 for an empty span and 11 for an invalid record or index. A null
// c is allowed and turns the call into a plain test.
int spanChar(const Ofa_file* f, int i, char* c, bool last) {
    if (!ofa_valid(f) || !validIndex(i)) return 11;
    int n = ofa_span_len(f, i);
    if (n == 0) return 2;
    if (c) *c = ofa_span_text(f, i)[last ? n - 1 : 0];
    return 0;
}

} // namespace

thrMutex* ofa_module_lock() {
    setup();
    return g_moduleLock;
}

// Overwrites the fields without releasing anything, so it is only for a fresh block or a record
// that release() has already emptied. All spans at 0..0 mean that every component is empty.
void ofa_init_record(Ofa_file* f) {
    f->magic = kOfaMagic;
    std::memset(f->text, 0, sizeof f->text);
    std::memset(f->spans, 0, sizeof f->spans);
    f->obj_type = OFA_TYPE_UNKNOWN;
    f->version = 0;
    f->flags = 0;
    f->cp_mode = 0;
    f->loc_type = OfaStdFilesystem;
    f->stream = nullptr;
    f->attachments = nullptr;
}

// ---- life cycle ---------------------------------------------------------------------------------

extern "C" int ofa_alloc_orv_file(Ofa_file** file) {
    setup();
    if (!file) return 11;
    // The choice here must mirror the one at the end of ofa_free_orv_file(). On failure the
    // caller's pointer is left as it was.
    void* block = g_plainBlocks ? memmgr_getmem_internal(nullptr, sizeof(Ofa_file), 1) : pool_getmem(g_pool);
    if (!block) return 6;
    auto* f = static_cast<Ofa_file*>(block);
    ofa_init_record(f);
    traceAllocation(f);
    *file = f;
    return 0;
}

// Gives the caller an empty record in either case: a null pointer gets a new one, while an
// existing record is emptied in place and keeps its address, so other pointers to it stay usable.
extern "C" int ofa_recycle_orv_file(Ofa_file** file) {
    if (!file) return 11;
    if (!*file) return ofa_alloc_orv_file(file);
    Ofa_file* f = *file;
    if (!ofa_valid(f)) return 11;
    if (tracing()) dbg_printf("initializing ofa at %p\n", static_cast<void*>(f));
    // A record that is still open is closed first: its stream would be lost otherwise.
    if (f->flags & OFA_FLAG_OPEN) {
        // If the close fails, the record is handed back unreleased with that status, so the caller
        // can still try again.
        int status = ofa_close(f);
        if (status != 0) return status;
    }
    release(f);
    ofa_init_record(f);
    return 0;
}

// Empties a record without returning its block. It serves records that did not come from
// ofa_alloc_orv_file(), such as the directory cache's copies, which are released here and then
// deleted by their owner.
extern "C" int ofa_release_orv_file(Ofa_file* file) {
    if (!ofa_valid(file)) return 11;
    release(file);
    return 0;
}

// Frees only a closed record: an open one is refused with 8 and the current directory's record
// with 9. On each refusal the block and the caller's pointer stay as they are; on success the
// pointer is set to null. Use ofa_dispose() for a record that may still be open.
extern "C" int ofa_free_orv_file(Ofa_file** file) {
    if (!file || !*file) {
        if (tracing()) dbg_printf("Not freeing NULL ofa\n");
        return 11;
    }
    Ofa_file* f = *file;
    if (!ofa_valid(f)) {
        dbg_err_crash("ofa_free_orv_file", "Not freeing invalid ofa at: %p\n", static_cast<void*>(f));
        return 11;
    }
    if (f->flags & OFA_FLAG_OPEN) {
        dbg_err_crash("ofa_free_orv_file", "Attempting to free open file");
        return 8;
    }
    if (f == ofa_cur_dir_if_made()) {
        dbg_err_crash("ofa_free_orv_file", "Attempting to free Cur_Dir structure");
        return 9;
    }
    if (f->flags & OFA_FLAG_SUBSTITUTE) {
        // The substitute belongs to this record: it goes with it rather than being left behind.
        dbg_err_crash("ofa_free_orv_file", "Has substitute stream");
        // With the substitute flag set, stream holds another file record rather than a real
        // stream. Both the field and the flag are cleared before that record is disposed of, so
        // this one no longer refers to it.
        auto* substitute = static_cast<Ofa_file*>(f->stream);
        f->stream = nullptr;
        f->flags &= ~OFA_FLAG_SUBSTITUTE;
        if (ofa_valid(substitute)) ofa_dispose(&substitute);
    }
    release(f);
    // Comes after release(), which leaves the text in the block, and before the block goes back to
    // its allocator, after which the text may no longer be read.
    traceFree(f);
    if (g_plainBlocks)
        memmgr_freemem(f);
    else
        pool_freemem(f);
    *file = nullptr;
    return 0;
}

// Closes the record if needed and then frees it. Unlike ofa_free_orv_file(), it accepts a null
// pointer and answers 0, so cleanup paths can call it unconditionally.
extern "C" int ofa_dispose(Ofa_file** file) {
    if (!file || !*file) return 0;
    Ofa_file* f = *file;
    if (!ofa_valid(f)) {
        dbg_err_crash("ofa_dispose", "Not freeing invalid ofa at: %p\n", static_cast<void*>(f));
        return 11;
    }
    if (f->flags & OFA_FLAG_OPEN) {
        // A failed close keeps the record allocated and the caller's pointer intact, since freeing
        // it would lose the stream.
        int status = ofa_close(f);
        if (status != 0) {
            dbg_info_message("ofa_dispose", "Error closing file %d", status);
            return status;
        }
    }
    return ofa_free_orv_file(file);
}

extern "C" int ofa_copy_orv_file(Ofa_file* src, Ofa_file* dst) {
    if (!ofa_valid(src) || !ofa_valid(dst)) return 11;
    if (src == dst) return 0;
    // Copying over an open record would lose its stream.
    if (dst->flags & OFA_FLAG_OPEN) return 8;
    // Frees what the target owned before its fields are overwritten. This also clears its magic,
    // which the copy below restores from the source.
    release(dst);
    void* attachments = src->attachments;
    std::memcpy(dst, src, sizeof(Ofa_file));
    // The stream stays with the source: the target gets the name and type but is closed, so that
    // two records never close the same stream.
    dst->flags &= ~(OFA_FLAG_OPEN | OFA_FLAG_SUBSTITUTE);
    dst->stream = nullptr;
    // The block copy has just put the source's attachment pointer here. It must be cleared before
    // the attachments are duplicated, or both records would free the same list.
    dst->attachments = nullptr;
    if (attachments) key_attach_copy_all(&src->attachments, &dst->attachments, dst);
    return 0;
}

// ---- accessors ----------------------------------------------------------------------------------

extern "C" int ofa_is_valid(const Ofa_file* file) {
    return ofa_valid(file) ? 1 : 0;
}

extern "C" short ofa_get_obj_type(Ofa_file* file) {
    return ofa_valid(file) ? file->obj_type : short(OFA_TYPE_INVALID);
}

extern "C" int ofa_is_open(const Ofa_file* file) {
    return ofa_valid(file) && (file->flags & OFA_FLAG_OPEN) ? 1 : 0;
}

extern "C" int ofa_is_dir(const Ofa_file* file) {
    return ofa_valid(file) && file->obj_type == OFA_TYPE_DIRECTORY ? 1 : 0;
}

// For a valid record the location type is reported even when the answer is 0, so a type alone does
// not mean that there is a location text.
extern "C" int ofa_has_location(const Ofa_file* file, int* locType) {
    if (locType) *locType = 0;
    if (!ofa_valid(file)) return 0;
    if (locType) *locType = file->loc_type;
    // The three location parts are contiguous from position 0, so this one end is above zero as
    // soon as any of them has text.
    return file->spans[2].end > 0 ? 1 : 0;
}

extern "C" int ofa_get_span_length(const Ofa_file* file, int i) {
    return ofa_valid(file) && validIndex(i) ? ofa_span_len(file, i) : 0;
}

extern "C" int ofa_has_span(const Ofa_file* file, int i) {
    return ofa_get_span_length(file, i) > 0 ? 1 : 0;
}

extern "C" int ofa_get_span_first_char(const Ofa_file* file, int i, char* c) {
    return spanChar(file, i, c, false);
}

extern "C" int ofa_get_span_last_char(const Ofa_file* file, int i, char* c) {
    return spanChar(file, i, c, true);
}

extern "C" int ofa_compare_span(const Ofa_file* file, int i, const char* text, int len) {
    return compareSpan(file, i, text, len, false);
}

extern "C" int ofa_compare_span_nocase(const Ofa_file* file, int i, const char* text, int len) {
    return compareSpan(file, i, text, len, true);
}

extern "C" uintptr_t* ofa_attachment_slot(Ofa_file* file, int key, int create) {
    if (!ofa_valid(file)) return nullptr;
    return key_attach_slot(&file->attachments, key, create);
}

// Returns the previous setting, so a caller can switch the mark for a while and then put it back;
// an invalid record answers 0.
extern "C" int ofa_set_uni_mark(Ofa_file* file, int on) {
    if (!ofa_valid(file)) return 0;
    int was = (file->flags & OFA_FLAG_UNI_MARK) ? 1 : 0;
    if (on)
        file->flags |= OFA_FLAG_UNI_MARK;
    else
        file->flags &= ~OFA_FLAG_UNI_MARK;
    return was;
}

extern "C" int ofa_is_generic_name(const Ofa_file* file) {
    return ofa_valid(file) && (file->flags & OFA_FLAG_GENERIC_NAME) ? 1 : 0;
}

extern "C" int ofa_set_version(Ofa_file* file, int version) {
    if (!ofa_valid(file)) return 11;
    // The version is kept in 16 bits, so it has to lie between -32768 and 32767 to be stored
    // unchanged.
    file->version = int16_t(version);
    file->flags &= ~OFA_FLAG_LISTED_CASE;
    return 0;
}

// ---- components ---------------------------------------------------------------------------------

extern "C" int ofa_set_component_low(Ofa_file* file, int i, const char* text, int len, int drop) {
    if (!file || !text) return 9;
    if (!ofa_valid(file)) return 11;
    if (!validIndex(i)) return 9;
    int n = len < 0 ? int(std::strlen(text)) : len;
    int old = ofa_span_len(file, i);
    // Replacing nothing with nothing returns early, so the attachments and flags survive.
    if (n == 0 && old == 0) return 0;
    // Also protects the local buffer below: the old span is never longer than the whole text, so a
    // passing n is at most OFA_MAX_NAME - 1.
    if (ofa_text_len(file) - old + n > OFA_MAX_NAME - 1) return 9;
    // The text may lie inside the record's own text, which the splice moves.
    char copy[OFA_MAX_NAME];
    std::memcpy(copy, text, size_t(n));
    if (drop && file->attachments) {
        ofaloc_call_F(file, OfaFree);
        key_attach_free_all(&file->attachments);
    }
    int16_t length = int16_t(ofa_text_len(file));
    if (!ofa_splice_text(n, 0, n, copy, file->text, file->spans[i].start, old, &length, OFA_MAX_NAME))
        return 9;
    int diff = n - old;
    // The edited span keeps its start and only its end moves; later spans shift as a whole.
    // Growing a name at 3..5 from two characters to four gives 3..7, and an extension at 5..7
    // becomes 7..9.
    file->spans[i].end = int16_t(file->spans[i].end + diff);
    for (int k = i + 1; k < 6; ++k) {
        file->spans[k].start = int16_t(file->spans[k].start + diff);
        file->spans[k].end = int16_t(file->spans[k].end + diff);
    }
    file->flags &= ~OFA_FLAG_LISTED_CASE;
    return 0;
}

extern "C" int ofa_set_component(Ofa_file* file, int i, const char* text) {
    return ofa_set_component_low(file, i, text, -1, 1);
}

extern "C" int ofa_copy_component(const Ofa_file* src, Ofa_file* dst, int i) {
    if (!ofa_valid(src) || !ofa_valid(dst)) return 11;
    if (!validIndex(i)) return 9;
    return ofa_set_component_low(dst, i, ofa_span_text(src, i), ofa_span_len(src, i), 1);
}

// Refuses an open target with 1, and drops the target's attachments because they belonged to its
// former location. ofa_inherit_location() does neither.
extern "C" int ofa_copy_location(const Ofa_file* src, Ofa_file* dst) {
    if (!ofa_valid(src) || !ofa_valid(dst)) return 11;
    if (dst->flags & OFA_FLAG_OPEN) return 1;
    return copyLocation(src, dst, true);
}

extern "C" int ofa_inherit_location(const Ofa_file* src, Ofa_file* dst) {
    if (!ofa_valid(src) || !ofa_valid(dst)) return 11;
    return copyLocation(src, dst, false);
}

// Appends at *len, or at the terminator when len is null or negative. Returns 0 on success and 1
// when the span does not fit, in which case the buffer is unchanged. An empty span succeeds
// without touching the buffer or len.
extern "C" int ofa_append_span_folded(const Ofa_file* file, int i, char* buffer, short* len, int cap,
                                      int fold) {
    if (!ofa_valid(file) || !validIndex(i)) return 11;
    int n = ofa_span_len(file, i);
    if (n == 0) return 0;
    if (!buffer) return 1;
    int at = len && *len >= 0 ? *len : int(std::strlen(buffer));
    // cap includes the terminator: 3 characters appended at position 5 need a cap of 9, since 8 >
    // 9 - 1 is false, while a cap of 8 is refused.
    if (at + n > cap - 1) return 1;
    const char* s = ofa_span_text(file, i);
    for (int k = 0; k < n; ++k)
        buffer[at + k] = fold ? char(char_to_lower(static_cast<unsigned char>(s[k]))) : s[k];
    buffer[at + n] = '\0';
    if (len) *len = short(at + n);
    return 0;
}

extern "C" int ofa_append_span(const Ofa_file* file, int i, char* buffer, short* len, int cap) {
    return ofa_append_span_folded(file, i, buffer, len, cap, 0);
}

extern "C" int ofa_copy_span(const Ofa_file* file, int i, char* buffer, int cap) {
    if (!ofa_valid(file) || !validIndex(i)) return 11;
    // Emptied first, because appending an empty span writes nothing and the buffer would keep its
    // old contents. A span that does not fit also leaves an empty string.
    if (buffer && cap > 0) buffer[0] = '\0';
    short len = 0;
    return ofa_append_span(file, i, buffer, &len, cap);
}

// The result is the reverse of ofa_append_span(): 1 means appended, 0 means nothing was done.
// There is no capacity argument, so the buffer must hold OFA_MAX_NAME characters.
extern "C" int ofa_append_text(const char* text, char* buffer, short* len) {
    if (!text || !buffer) return 0;
    int at = len && *len >= 0 ? *len : int(std::strlen(buffer));
    size_t n = std::strlen(text);
    if (at + n > size_t(OFA_MAX_NAME - 1)) return 0;
    std::memcpy(buffer + at, text, n + 1);
    if (len) *len = short(at + int(n));
    return 1;
}

// Replaces dst_del characters at dst_pos with src[src_start..src_end). Negative lengths and bounds
// take their defaults, and every check comes before the first write, so a 0 leaves dst untouched.
extern "C" int ofa_splice_text(int src_end, int src_start, int src_len, const char* src, char* dst,
                               int dst_pos, int dst_del, short* dst_len, int cap) {
    if (!src || !dst) return 0;
    if (src_len < 0) src_len = int(std::strlen(src));
    if (src_start < 0) src_start = 0;
    if (src_end < 0) src_end = src_len;
    if (src_start > src_len || src_end > src_len || src_start > src_end) return 0;
    int current = dst_len && *dst_len >= 0 ? *dst_len : int(std::strlen(dst));
    if (dst_pos < 0 || dst_del < 0 || dst_pos > current || dst_pos + dst_del > current) return 0;
    int insert = src_end - src_start;
    int length = current - dst_del + insert;
    if (length > cap - 1) return 0;
    // The tail moves before the insertion, which could otherwise overwrite it. Putting "XYZ" in
    // place of 2 characters at position 1 of "abcdef" moves "def" from 3 to 4 and gives "aXYZdef".
    // A source inside dst may shift with the tail, which is why ofa_set_component_low() passes a
    // copy.
    if (insert != dst_del && dst_pos + dst_del < current)
        std::memmove(dst + dst_pos + insert, dst + dst_pos + dst_del, size_t(current - dst_pos - dst_del));
    std::memmove(dst + dst_pos, src + src_start, size_t(insert));
    // The tail move does not carry the terminator along, so it is written at the new length.
    dst[length] = '\0';
    if (dst_len) *dst_len = short(length);
    return 1;
}

// ---- base name ----------------------------------------------------------------------------------

extern "C" void ofa_get_base_name_span(const Ofa_file* file, short* start, short* end) {
    short s = 0, e = 0;
    if (ofa_valid(file)) {
        if (file->obj_type != OFA_TYPE_DIRECTORY) {
            s = file->spans[3].start;
            e = file->spans[3].end;
        } else {
            // Searches from the last location part backwards, since the deepest segment sits in
            // the last part that holds more than a lone '/'.
            for (int part = 2; part >= 0; --part) {
                int n = ofa_span_len(file, part);
                const char* p = ofa_span_text(file, part);
                if (n == 0 || (n == 1 && p[0] == '/')) continue;
                int last = p[n - 1] == '/' ? n - 1 : n; // the final '/' is not part of the segment
                int from = last;
                // Walks back to the previous '/' or the start of the part. For "docs/img/" n is 9,
                // last is 8 and from stops at 5, which leaves "img".
                while (from > 0 && p[from - 1] != '/')
                    --from;
                s = short(file->spans[part].start + from);
                e = short(file->spans[part].start + last);
                break;
            }
        }
    }
    if (start) *start = s;
    if (end) *end = e;
}

// The buffer's size is not passed in, so it must hold up to OFA_MAX_NAME characters. A record
// without a base name gives an empty string and still returns 0.
extern "C" int ofa_get_base_name(const Ofa_file* file, char* buffer) {
    if (!buffer || !ofa_valid(file)) return 11;
    short s = 0, e = 0;
    ofa_get_base_name_span(file, &s, &e);
    std::memcpy(buffer, file->text + s, size_t(e - s));
    buffer[e - s] = '\0';
    return 0;
}

// ---- diagnostics --------------------------------------------------------------------------------

extern "C" void ofa_dump(Ofa_file* file, const Ofa_file* cur) {
    if (!ofa_valid(file)) return;
    if (file == cur) dbg_printf("This file represents the Current Directory\n");
    dbg_printf("The used fields of this file are:\n");
    static const char* const kLabels[5] = {"loc1", "loc2", "loc3", "name", " ext"};
    for (int i = 0; i < 5; ++i) {
        if (ofa_span_len(file, i) == 0) continue;
        std::string text(ofa_span_text(file, i), size_t(ofa_span_len(file, i)));
        dbg_printf("      %s: %s\n", kLabels[i], text.c_str());
    }
    if (file->version != 0) dbg_printf("   version:  %d\n", file->version);
    dbg_printf("      type: %d\n", file->obj_type);
    bool substitute = (file->flags & OFA_FLAG_SUBSTITUTE) != 0;
    if (substitute)
        dbg_printf("Substitute stream will be displayed below.\n");
    else
        ofaloc_call_FL(file, OfaDbgShowStream);
    dbg_printf("End of this file.\n\n");
    // The substitute is a full record of its own, so the same dump is run on it, after this
    // record's end line to keep the two apart.
    if (substitute) ofa_dump(static_cast<Ofa_file*>(file->stream), cur);
}
