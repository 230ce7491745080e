// The model-file context: its buffer, output primitives, refills, line reading, positions, the
// read-ahead thread, the structure-read guard, the banner check, traces, field names and content
// hints.
#include "vbase/modelfile/ugc_file.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_lock.h"
#include "modelfile/ugc_toc_impl.h"
#include "toolkit/dbg_settings.h"
#include "vbase/modelfile/ugc_cipher.h"
#include "vbase/modelfile/ugc_header.h"
#include "vbase/modelfile/ugc_toc.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/thrThread.h"
#include "vbase/toolkit/thrlib.h"
#include "vbase/toolkit/wstostr.h"
#include "toolkit/wstostr_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

/// One row of a field-name table.
struct ugc_field_row {
    // Holds at most 35 characters and a terminator. An empty name marks a row that was never set,
    // which is how ugc_get_field_name tells a missing id.
    char name[36];
    // The text found between parentheses after the name, empty when there was none.
    char part[36];
    int32_t words[3];
};

namespace {

constexpr int64_t kFlushBeforeMark = 130716; // a "#" or "@" line flushes first from here
constexpr int64_t kFlushAfterMark = 0x1FF00; // ... and again after its mark from here
// Rows per block of the field-name table. An id splits into block id / 4096 and row id % 4096, so
// id 5000 is row 904 of block 1.
constexpr int kFieldBlock = 4096;
// Must match the array sizes of ugc_field_row, because copyPart checks lengths against this and
// not against the arrays.
constexpr int kFieldText = 36;
// 655,360 bytes: without portion coding, a remote file needs at least this much left in its
// portion before a thread pays off.
constexpr int64_t kReadAheadMinimum = 0xA0000;
// ugc22_fill_buffer enlarges the read size by at most 3,200 bytes to take the rest of a portion in
// one read.
constexpr int64_t kGrowLimit = 3201;
constexpr int kReadAheadMode = 1; // 0 never, 1 automatic, 2 always
constexpr char kEndMarker[] = "#END_OF_UGC";
constexpr int kRunModeQuiet = 3;
const unsigned char kGuardRecord[3] = {0xF4, 0x80, 0x80};

// Output of a context without a buffer goes to the record as whole lines: mark lines as formatted
// text, entry lines as a text put (with their line end, so that each entry keeps its own line).
enum class Direct { Formatted, Put };

// Reports the missing buffer first, and writes the line only if that call returns. Gives the
// line's length, or -1 when the record refuses it.
int writeLine(ugc_file* f, const std::string& line, const char* function, Direct how) {
    dbg_err_crash(function, "called without buffer");
    const ugc_record_io& io = ugc_rio();
    const int status = how == Direct::Put
                           ? io.fputs(f->record, line.c_str())
                           : io.write_file(f->record, static_cast<int>(line.size()), line.data());
    return status == 0 ? static_cast<int>(line.size()) : -1;
}

// A "#" or "@" line: the buffer is flushed before the mark from 130,716 buffered bytes on and after
// it from 130,816 on.
void markLine(ugc_file* f, char mark, const char* text, const char* function) {
    // Null text still produces a line, made of the mark alone.
    if (!text) text = "";
    if (!f->buf) {
        writeLine(f, std::string(1, mark) + text + "\n", function, Direct::Formatted);
        return;
    }
    if (ugc_buffer_position(f) >= kFlushBeforeMark) ugc_flush_buffer(f);
    ugc_put_bytes(f, &mark, 1);
    if (ugc_buffer_position(f) >= kFlushAfterMark) ugc_flush_buffer(f);
    ugc_put_bytes(f, text, std::strlen(text));
    ugc_put_bytes(f, "\n", 1);
}

// An entry line: its numbers and its text, the buffer flushed before each from 130,816 bytes on;
// the characters written, or -1.
int entryLine(ugc_file* f, const char* numbers, int k, const char* text, const char* function) {
    if (!text) text = "";
    // Without a buffer the whole line is joined first, so that it reaches the record in a single
    // call.
    if (!f->buf) return writeLine(f, numbers + std::string(text) + "\n", function, Direct::Put);
    if (ugc_buffer_position(f) >= kFlushAfterMark) ugc_flush_buffer(f);
    ugc_put_bytes(f, numbers, static_cast<size_t>(k));
    if (ugc_buffer_position(f) >= kFlushAfterMark) ugc_flush_buffer(f);
    const size_t n = std::strlen(text);
    ugc_put_bytes(f, text, n);
    ugc_put_bytes(f, "\n", 1);
    // Counts the characters handed over, line end included: the numbers "7 " with the text "abc"
    // give 2 + 3 + 1 = 6.
    return k + static_cast<int>(n) + 1;
}

// Makes sure *buf holds need bytes plus one spare byte that *capacity does not count, so writing a
// terminator at index *capacity is in bounds. The block never shrinks, and it may move when it
// grows, so callers must recompute pointers into it.
bool growBlock(unsigned char** buf, int64_t* capacity, int64_t need, memmgr_poolset* pool) {
    if (need <= *capacity && *buf) return true;
    if (need < 0) return false;
    unsigned char* block =
        *buf ? static_cast<unsigned char*>(memmgr_regetmem(*buf, static_cast<size_t>(need) + 1))
             : static_cast<unsigned char*>(memmgr_getmem_set(pool, static_cast<size_t>(need) + 1));
    // Block and capacity change only together and only after success; a failed growth leaves both
    // as they were.
    if (!block) return false;
    *buf = block;
    *capacity = need;
    return true;
}

// The refill mark: it stands UGC_KEPT_TAIL bytes before the end of the data, so a reader that
// reaches it still has the tail to carry over. With no more data than that, it is the buffer's
// start.
unsigned char* endPointer(unsigned char* buf, int64_t count) {
    return count > UGC_KEPT_TAIL ? buf + count - UGC_KEPT_TAIL : buf;
}

// The decoding step of a refill for plain portions (portion coding off), into any buffer: the
// limit is the count of bytes left in the portion, lowered by what is read.
int64_t readLow(ugc_file* f, unsigned char** buffer, int64_t* capacity, int64_t* size,
                const unsigned char* keep, int64_t keepCount, int64_t* limit) {
    // A count without a pointer, or a negative one, means that nothing is kept.
    if (keepCount < 0 || !keep) keepCount = 0;
    // A used-up portion of a text context reads nothing from the record: the caller gets an end
    // marker line instead, or 0 bytes when the flag forbids it. A binary context goes on and gets
    // just its kept bytes back.
    if (*limit == 0 && !(f->flags & UGC_FLAG_BINARY)) {
        if (f->flags & UGC_FLAG_NO_END_LINE) return 0;
        if (!growBlock(buffer, capacity, sizeof kEndMarker, f->pool)) return -1;
        std::memcpy(*buffer, kEndMarker, sizeof kEndMarker);
        // 11 characters; the terminator is copied but not counted.
        return static_cast<int64_t>(sizeof kEndMarker - 1);
    }
    // If keep points into *buffer, the capacity must already be sufficient here, because growth
    // could move the block away from under it.
    if (!growBlock(buffer, capacity, std::max(*size, keepCount), f->pool)) return -1;
    // The kept bytes usually come from the end of this same buffer and may overlap their new
    // place, hence memmove.
    if (keepCount > 0 && keep != *buffer) std::memmove(*buffer, keep, static_cast<size_t>(keepCount));
    int64_t want = *size - keepCount;
    // A negative limit means no bound. With size 4096, 16 kept bytes and a limit of 1000, want
    // falls from 4080 to 1000, the total becomes 1016 and the limit ends at 0.
    if (*limit >= 0) want = std::min(want, *limit);
    if (want < 0) want = 0;
    // The record's read call takes its count as an int.
    want = std::min<int64_t>(want, INT32_MAX);
    // A record may give fewer bytes than asked before its end (a pipe, a remote file): read on until
    // the count is reached or a read gives nothing.
    int64_t got = 0;
    while (got < want) {
        int n = 0;
        const int status =
            ugc_rio().read_file(f->record, static_cast<int>(want - got), &n, *buffer + keepCount + got);
        // Status 5 is no failure: the bytes that came with it count, and the loop ends after them.
        if (status != 0 && status != 5) return -1;
        // Keeps a reported count outside the asked range from pushing got past the buffer.
        n = std::clamp(n, 0, static_cast<int>(want - got));
        got += n;
        if (n == 0 || status == 5) break;
    }
    const int64_t total = keepCount + got;
    (*buffer)[total] = 0;
    // An unbounded limit stays negative. A positive one cannot drop below 0, since no more than
    // the limit was asked for, and reaching 0 marks the portion as used up.
    if (*limit > 0) *limit -= got;
    return total;
}

// --- the read-ahead thread ----------------------------------------------------------------------

int readAheadMain(thrThreadBase* thread) {
    // The thread and the context take turns on the ahead fields: the thread owns them from the
    // release of go to the release of done, the context from then until it releases go again. The
    // two semaphores are the whole protocol, so no field may be touched out of turn.
    auto* f = reinterpret_cast<ugc_file*>(thrThread_GetData(thread));
    ugc_read_ahead& a = f->ahead;
    while (!a.stop) {
        long position = -1;
        // Asked before the read, because a.position must describe the first byte of the buffer: a
        // record at 5000 with 16 kept bytes gives 4984.
        const bool positioned = ugc_rio().get_file_position(f->record, &position) == 0;
        int64_t n = 0;
        if (positioned) {
            n = readLow(f, &a.buf, &a.capacity, &a.size, a.keep, a.keepCount, &a.limit);
        }
        a.tail = positioned ? a.keepCount : 0;
        a.position = position - a.tail;
        // A failed read is handed over as an empty buffer, not as a negative count.
        a.count = std::max<int64_t>(n, 0);
        thrSemaphore_Release(a.done);
        // The thread parks here with its buffer ready. The stop flag is tested right after waking,
        // so it must be set before go is released.
        thrSemaphore_Wait(a.go);
    }
    return 0;
}

// The tail of the context's current buffer that the thread's next buffer starts with.
void handTail(ugc_file* f) {
    // Must run before go is released. a.keep points into the context's current buffer, whose tail
    // has to stay unchanged until the thread has signalled done. Text contexts hand over nothing,
    // since ugc_refill_text keeps no bytes either.
    ugc_read_ahead& a = f->ahead;
    if (f->flags & UGC_FLAG_BINARY) {
        a.keepCount = std::min<int64_t>(f->count, UGC_KEPT_TAIL);
        a.keep = f->buf + f->count - a.keepCount;
    } else {
        a.keepCount = 0;
        a.keep = nullptr;
    }
}

// Copes with a half-built set, so it also serves failed starts. A thread that ran must have ended
// before this call, as its buffer and semaphores go away. The reset makes a.thread null, which the
// other functions read as no read-ahead.
void deleteReadAhead(ugc_read_ahead& a) {
    if (a.thread) thrBaseObject_Delete(a.thread);
    if (a.done) thrBaseObject_Delete(a.done);
    if (a.go) thrBaseObject_Delete(a.go);
    if (a.buf) memmgr_freemem(a.buf);
    a = ugc_read_ahead{};
}

// --- the structure-read guard -------------------------------------------------------------------

thread_local ugc_guard* t_guard = nullptr;
// Counts errors over all threads; ugc_readstruct_error uses it to notice more than 99.
std::atomic<int> g_guardErrors{0};

// When this holds, ugc_readstruct_signal_setup leaves its guard inactive and answers
// UGC_POSTPONED.
bool guardDisabled() {
    return dbg_level_active(-151) || dbg_is_test_mode();
}

// --- traces -------------------------------------------------------------------------------------

std::atomic<int> g_traceSwitch{-1}; // -1 until UGC_DEBUG was read

// Reads the environment once and remembers the answer until ugc_debug_trace_reset. Traces are on
// by default: an unset variable or any value but "FALSE", in any letter case, leaves them on, even
// "0".
bool traceOn() {
    int on = g_traceSwitch.load();
    if (on < 0) {
        const char* v = std::getenv("UGC_DEBUG");
        on = !v || strcasecmp(v, "FALSE") != 0 ? 1 : 0;
        g_traceSwitch.store(on);
    }
    return on == 1;
}

std::atomic<int> g_written{0};
std::atomic<int> g_read{0};

// Copies up to n characters into a field-name row text; false when it would not fit.
bool copyPart(char* out, const char* text, size_t n) {
    // 35 characters still fit, with the terminator in the last byte; 36 do not. Nothing is written
    // on refusal.
    if (n >= static_cast<size_t>(kFieldText)) return false;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return true;
}

} // namespace

// --- internal helpers ---------------------------------------------------------------------------

bool ugc_put_bytes(ugc_file* f, const void* bytes, size_t n) {
    // Appends to the buffer, growing it as needed, and never flushes by itself. False without a
    // buffer or when it cannot grow.
    if (!f->buf) return false;
    // Binary contexts keep their place in cur, text contexts in fill. Taking fill from cur first
    // lets one append path serve both, and both are set alike afterwards.
    if (f->flags & UGC_FLAG_BINARY) f->fill = f->cur - f->buf;
    if (!growBlock(&f->buf, &f->capacity, f->fill + static_cast<int64_t>(n), f->pool)) return false;
    std::memcpy(f->buf + f->fill, bytes, n);
    f->fill += static_cast<int64_t>(n);
    // Computed anew and not advanced, because growBlock may have moved the block.
    f->cur = f->buf + f->fill;
    // ugc_flush_buffer writes nothing without this flag, and the read functions use it to notice
    // output that must go first.
    f->flags |= UGC_FLAG_OUTPUT_PENDING;
    return true;
}

// Forgets the contents but keeps the memory. The pending flag and the file offset are left alone,
// so ugc_reset_output clears the flag itself.
void ugc_empty_buffer(ugc_file* f) {
    f->guard = 0;
    f->fill = 0;
    f->count = 0;
    f->cur = f->buf;
    f->end = f->buf;
    if (f->buf) f->buf[0] = 0;
}

// The place in the buffer where the next byte is read or written, from whichever of cur and fill
// leads in this kind of context.
int64_t ugc_buffer_position(const ugc_file* f) {
    return (f->flags & UGC_FLAG_BINARY) && f->buf ? f->cur - f->buf : f->fill;
}

// Compares beginnings only, so any text may follow the prefix; null is no banner.
int ugc_is_banner_line(const char* line) {
    if (!line) return 0;
    return std::strncmp(line, "#Orv/", 5) == 0 || std::strncmp(line, "#QM/", 4) == 0 ||
           std::strncmp(line, "#VELMORA", 8) == 0;
}

// Replaces the whole buffer and keeps nothing, so the caller must have used up the old contents.
int64_t ugc_refill_text(ugc_file* f) {
    f->fill = 0;
    f->cur = f->buf;
    const int64_t n = ugc_read_through(f, nullptr, 0);
    // Only an empty read is an end of file; a failed one leaves eof at 0 and is told by the -1.
    f->eof = n == 0 ? 1 : 0;
    if (n < 0) {
        ugc_empty_buffer(f);
        return -1;
    }
    return n;
}

// Must come before anything else moves or writes the record. The bytes of a read in flight are
// dropped and the record's position stays behind them, which is why ugc_reseek sets the position
// after calling this.
void ugc_stop_read_ahead(ugc_file* f) {
    ugc_read_ahead& a = f->ahead;
    // Without a thread there is nothing to undo, so callers need not check.
    if (!a.thread) return;
    if (a.state == 2) {
        thrSemaphore_Wait(a.done); // the read in flight ends first
    } else if (kReadAheadMode != 2) {
        thrThread_DecMTSectionBase(1); // the parked thread's exemption ends with it
    }
    // The order matters: the flag is set before the wake-up so that the loop test sees it, and the
    // thread has ended before its buffer is freed.
    a.stop = true;
    thrSemaphore_Release(a.go);
    thrThread_Wait(a.thread);
    deleteReadAhead(a);
}

// The next trace reads UGC_DEBUG again.
void ugc_debug_trace_reset() {
    g_traceSwitch.store(-1);
}

// Makes the mutex on first use. Later calls take just the acquire load, which pairs with the
// release store so that a thread seeing the pointer also sees the finished mutex.
thrMutex* ugc_lock_mutex() {
    static std::atomic<thrMutex*> lock{nullptr};
    thrMutex* m = lock.load(std::memory_order_acquire);
    if (!m) {
        thrMutex_LockGlobal();
        // Checked again under the global lock, as another thread may have made the mutex since the
        // first look.
        m = lock.load(std::memory_order_relaxed);
        if (!m) {
            m = thrMutex_New();
            lock.store(m, std::memory_order_release);
        }
        thrMutex_UnlockGlobal();
    }
    return m;
}

// Holds the module's mutex for the lifetime of the object, so an early return releases it too.
ugcLocker::ugcLocker() {
    thrMutex_Lock(ugc_lock_mutex());
}

ugcLocker::~ugcLocker() {
    thrMutex_Unlock(ugc_lock_mutex());
}

extern "C" {

// --- making and unmaking ------------------------------------------------------------------------

ugc_file* ugc_new_file(Ofa_file* record, const char* open_mode, memmgr_poolset* set, int buffer_size) {
    // Gives null for a null record or when memory runs out. With a buffer_size of 0 or less the
    // context has no buffer, and its output lines go straight to the record.
    if (!record) return nullptr;
    auto* f = new (std::nothrow) ugc_file;
    if (!f) return nullptr;
    f->record = record;
    f->pool = set;
    if (open_mode) std::strncpy(f->openMode, open_mode, sizeof f->openMode - 1);
    if (buffer_size > 0) {
        if (!growBlock(&f->buf, &f->capacity, buffer_size, set)) {
            // growBlock failed, so there is no buffer to free besides the context.
            delete f;
            return nullptr;
        }
        f->size = buffer_size;
        ugc_empty_buffer(f);
    }
    return f;
}

// Nothing here calls ugc_flush_buffer, so callers flush pending output first.
void ugc_delete_file(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return;
    // First of all, since the thread uses the record and the buffers released below.
    ugc_stop_read_ahead(f);
    if (f->mainRecordSaved) ugc_free_external_tag_file(f);
    if (f->secondaryRecord) ugc_rio().dispose(&f->secondaryRecord);
    ugc_toc_release(f);
    for (ugc_field_row*& block : f->fieldNames)
        if (block) memmgr_freemem_ptr(&block);
    memmgr_freemem_ptr(&f->buf);
    memmgr_freemem_ptr(&f->displayName);
    memmgr_freemem_ptr(&f->namePrefix);
    f->tag = 0;
    delete f;
}

Ofa_file* ugc_get_record(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f ? f->record : nullptr;
}

void ugc_set_display_name(ugc_file* context, const wchar_t* name) {
    ugc_file* f = ugc_valid(context);
    if (!f) return;
    memmgr_freemem_ptr(&f->displayName);
    // The old name is already freed, so null simply clears it.
    if (name) f->displayName = wstr_dup(name);
}

uint32_t ugc_get_flags(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    // An invalid context looks the same as one with no flags set.
    return f ? f->flags : 0;
}

// --- accessors ----------------------------------------------------------------------------------

int ugc_get_version(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f ? f->version : -1;
}

int ugc_get_second_number(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f ? f->secondNumber : -1;
}

// Hands back the former value so that the caller can restore it later.
int ugc_swap_mode_word(ugc_file* context, int value) {
    ugc_file* f = ugc_valid(context);
    if (!f) return 0;
    const int old = f->modeWord;
    f->modeWord = value;
    return old;
}

int ugc_get_error(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f ? f->error : -1;
}

// --- output -------------------------------------------------------------------------------------

int ugc_flush_buffer(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    // No buffer or nothing pending counts as success.
    if (!f || !f->buf || !(f->flags & UGC_FLAG_OUTPUT_PENDING)) return 0;
    // Cleared before the write, and the buffer is emptied below whatever the outcome: output that
    // failed is not tried again, and the failure shows in the status and in f->state.
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_OUTPUT_PENDING);
    const int64_t n = ugc_buffer_position(f);
    int status = 0;
    if (n > 0) {
        ugc_stop_read_ahead(f); // the record is written: no read may be in flight
        const ugc_record_io& io = ugc_rio();
        status = io.write_file(f->record, static_cast<int>(n), f->buf);
        if (status == 0) status = io.flush_file(f->record);
        if (status == 0) {
            // Moves by exactly the bytes that leave the buffer, so ugc_tell stays steady: offset
            // 1000 with 200 pending bytes tells 1200 before and after the flush.
            f->offset += n;
            // The portion sums take in only bytes that the record accepted.
            ugc_portion_sums(f, f->buf, n);
        } else {
            f->state = -1;
        }
    }
    f->fill = 0;
    f->count = 0;
    f->cur = f->buf;
    f->end = f->buf;
    return status;
}

int ugc_comment(ugc_file* context, const char* text) {
    ugc_file* f = ugc_valid(context);
    if (f) markLine(f, '#', text, "ugc_comment");
    return 0;
}

int ugc_field_name(ugc_file* context, const char* text) {
    ugc_file* f = ugc_valid(context);
    if (f) markLine(f, '@', text, "ugc_field_name");
    return 0;
}

int ugc_puts_simple(ugc_file* context, int a, const char* text, int b) {
    ugc_file* f = ugc_valid(context);
    if (!f) return -1;
    char numbers[32];
    // The second number comes first: a = 5, b = 12 and the text "x" make the line "12 5 x", and
    // the result is 7 with the line end.
    const int k = std::snprintf(numbers, sizeof numbers, "%d %d ", b, a);
    return entryLine(f, numbers, k, text, "ugc_puts_simple");
}

int ugc_puts(ugc_file* context, const char* text, int n) {
    ugc_file* f = ugc_valid(context);
    if (!f) return -1;
    char number[16];
    const int k = std::snprintf(number, sizeof number, "%d ", n);
    return entryLine(f, number, k, text, "ugc_puts");
}

// Throws pending output away. With the flag cleared, a later flush has nothing to write, and the
// file offset stays where it was.
void ugc_reset_output(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return;
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_OUTPUT_PENDING);
    ugc_empty_buffer(f);
}

// --- the buffer ---------------------------------------------------------------------------------

int ugc_ensure_capacity(ugc_file* context, int64_t n) {
    ugc_file* f = ugc_valid(context);
    if (!f || n < 0) return 0;
    // Kept as distances, because the block may move and leave cur and end pointing into the old
    // one.
    const int64_t cur = f->cur ? f->cur - f->buf : 0;
    const int64_t end = f->end ? f->end - f->buf : 0;
    if (!growBlock(&f->buf, &f->capacity, n, f->pool)) return 0;
    f->cur = f->buf + cur;
    f->end = f->buf + end;
    return 1;
}

// Prepares the buffer for reads of this size but reads nothing itself.
int ugc_read_buffer(ugc_file* context, int64_t size) {
    ugc_file* f = ugc_valid(context);
    if (!f || size < 0) return 0;
    // A read would overwrite output that is still waiting in the buffer.
    if (f->flags & UGC_FLAG_OUTPUT_PENDING) {
        dbg_err_crash("ugc_read_buffer", "Flush the buffer before read!");
        ugc_flush_buffer(f);
    }
    if (!ugc_ensure_capacity(f, size)) return 0;
    f->size = size;
    f->end = size < UGC_KEPT_TAIL ? f->buf : f->buf + size - UGC_KEPT_TAIL;
    // The spare byte that growBlock allocates beyond the capacity.
    f->buf[f->capacity] = 0;
    return 1;
}

// Lowers the read size without freeing memory and never raises it. The former size goes to
// previous so that the caller can put it back.
void ugc_limit_buffer_size(ugc_file* context, int64_t limit, int* changed, int64_t* previous) {
    ugc_file* f = ugc_valid(context);
    if (changed) *changed = 0;
    if (!f) return;
    if (previous) *previous = f->size;
    if (f->size > limit) {
        f->size = limit;
        if (changed) *changed = 1;
    }
}

// The result points into the context's buffer, so it holds only until the next refill or growth.
// An empty buffer gives a count of 0 with a pointer that is not null.
const unsigned char* ugc_kept_tail(ugc_file* context, int* count) {
    ugc_file* f = ugc_valid(context);
    if (count) *count = 0;
    if (!f || !f->buf) return nullptr;
    const int64_t n = std::min<int64_t>(f->count, UGC_KEPT_TAIL);
    if (count) *count = static_cast<int>(n);
    return f->buf + f->count - n;
}

int64_t ugc_read_buffer_low(ugc_file* context, unsigned char** buffer, int64_t* capacity, int64_t* size,
                            const unsigned char* keep, int64_t keep_count) {
    ugc_file* f = ugc_valid(context);
    if (!f || !buffer || !capacity || !size) return -1;
    if (f->flags & UGC_FLAG_OUTPUT_PENDING) {
        dbg_err_crash("ugc_read_buffer_low", "Flush the buffer before read!");
        ugc_flush_buffer(f);
    }
    // Lowers the context's own limit whichever buffer is filled, but leaves its count and offset
    // to the caller.
    return readLow(f, buffer, capacity, size, keep, keep_count, &f->readLimit);
}

int64_t ugc_read_through(ugc_file* context, const unsigned char* keep, int64_t keep_count) {
    ugc_file* f = ugc_valid(context);
    if (!f) return -1;
    // Guard records belong to the old contents; ugc22_fill_buffer adds new ones if they apply.
    f->guard = 0;
    ugc_read_ahead& a = f->ahead;
    // With a read in flight the next buffer comes from the thread, and the keep arguments are not
    // used: the tail was chosen earlier by handTail, and a.delivered tells its length.
    if (a.thread && a.state == 2) {
        thrSemaphore_Wait(a.done);
        // The buffers change places without copying; the old one becomes the thread's next target.
        std::swap(f->buf, a.buf);
        std::swap(f->capacity, a.capacity);
        std::swap(f->size, a.size);
        f->offset = a.position;
        f->count = a.count;
        // The thread counted down its own copy of the limit, so the context takes it over here.
        f->readLimit = a.limit;
        a.delivered = a.tail;
        f->cur = f->buf;
        f->end = endPointer(f->buf, f->count);
        if (f->readLimit != 0) {
            // Done after the swap, so that the tail is taken from the new current buffer, and
            // before the release, after which the thread may read these fields.
            handTail(f);
            thrSemaphore_Release(a.go);
        } else {
            // The portion is used up: the thread stays parked until ugc_maybe_start_thread wakes
            // it, and is exempt from the thread count meanwhile.
            a.state = 0;
            thrThread_IncMTSectionBase(1);
        }
        return f->count;
    }
    if (!(f->flags & UGC_FLAG_POSITION_KNOWN)) {
        long position = 0;
        if (ugc_rio().get_file_position(f->record, &position) != 0) return -1;
        // The offset is the file position of the buffer's first byte, which is a kept one, hence
        // the subtraction.
        f->offset = position - std::max<int64_t>(keep_count, 0);
    } else {
        // f->count is still that of the old buffer here: offset 1000, count 500 and 16 kept bytes
        // give 1484.
        f->offset += f->count - std::max<int64_t>(keep_count, 0);
    }
    const int64_t n = ugc_read_buffer_low(f, &f->buf, &f->capacity, &f->size, keep, keep_count);
    if (n < 0) return -1;
    f->count = n;
    f->end = endPointer(f->buf, f->count);
    // In state 1 one ordinary read is done first, and only then is a thread tried for the next.
    if (a.state == 1) ugc_maybe_start_thread(f);
    return n;
}

int64_t ugc22_fill_buffer(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf) return -1;
    int64_t consumed = f->cur - f->buf;
    // Running past the data is accepted once the portion is used up, since guard records may
    // follow it; otherwise it is reported. Either way the place is pulled back to the end.
    if (consumed > f->count) {
        if (f->readLimit != 0) dbg_err_crash("ugc22_fill_buffer", "read past buffer end...");
        consumed = f->count;
    }
    const int64_t unread = f->count - consumed;
    const bool threaded = f->ahead.thread && f->ahead.state == 2;
    // At least the usual tail is kept, and more when more is unread, so no unread byte is lost.
    int64_t keep = std::max(std::min<int64_t>(f->count, UGC_KEPT_TAIL), unread);
    if (!threaded && f->readLimit >= 0) {
        // Avoids a tiny last read. With size 4096, limit 5000 and 100 kept bytes, need is 5108,
        // only 1012 over, so the size becomes 5108 and the capacity at least 5120.
        const int64_t need = f->readLimit + keep + 8;
        // The capacity keeps room for the guard records that follow the portion's last bytes.
        if (need > f->size && need - f->size < kGrowLimit &&
            ugc_ensure_capacity(f, need + static_cast<int64_t>(4 * sizeof kGuardRecord)))
            f->size = need;
    }
    // The pointer is formed after the possible growth above, which may have moved the buffer.
    const int64_t n = ugc_read_through(f, f->buf + f->count - keep, keep);
    if (n < 0) return -1;
    // The thread chose its tail when it was started, so its length replaces the one computed here.
    if (threaded) keep = f->ahead.delivered;
    // Puts cur back on the first unread byte: 100 kept bytes with 10 unread give buf + 90.
    f->cur = f->buf + std::max<int64_t>(keep - unread, 0);
    f->end = endPointer(f->buf, f->count);
    // Needs the last bytes of the portion, no read in flight, and room for 12 more bytes.
    if (!(f->ahead.thread && f->ahead.state == 2) && f->readLimit == 0 &&
        f->capacity - f->count >= static_cast<int64_t>(4 * sizeof kGuardRecord)) {
        for (int i = 0; i < 4; ++i)
            std::memcpy(f->buf + f->count + i * static_cast<int64_t>(sizeof kGuardRecord), kGuardRecord,
                        sizeof kGuardRecord);
        f->guard = 4 * sizeof kGuardRecord;
        f->buf[f->count + f->guard] = 0;
        // No refill is to come, so the margin for a tail is dropped and the reader may use every
        // byte up to the true end. The guard records behind it are not part of f->count.
        f->end = f->buf + f->count;
    }
    return f->count;
}

// 12 after a fill that placed guard records, else 0.
int64_t ugc22_guard_bytes(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f ? f->guard : 0;
}

// Copies one line with its line end, across one refill at most. Null means that no line end was
// found within room; the characters seen so far are in text and are used up all the same.
char* ugc_read_line(ugc_file* context, char* text, int room) {
    ugc_file* f = ugc_valid(context);
    if (!f || !text || !f->buf) return nullptr;
    // Room does not count the terminator, so text must hold room + 1 bytes.
    if (room == -1) room = UGC_LINE_SIZE - 1;
    if (room > UGC_LINE_SIZE || room < 0) return nullptr;
    const bool binary = f->flags & UGC_FLAG_BINARY;
    int copied = 0;
    bool refilled = false;
    for (;;) {
        int64_t at = ugc_buffer_position(f);
        const int64_t avail = std::max<int64_t>(f->count - at, 0);
        const int64_t span = std::min<int64_t>(avail, room - copied);
        const unsigned char* src = f->buf + at;
        const void* nl = std::memchr(src, '\n', static_cast<size_t>(span));
        const int64_t take = nl ? static_cast<const unsigned char*>(nl) - src + 1 : span;
        std::memcpy(text + copied, src, static_cast<size_t>(take));
        copied += static_cast<int>(take);
        at += take;
        // Written back before the refill or return, so that the place in the buffer is right on
        // each way out.
        f->fill = at;
        if (binary) f->cur = f->buf + at;
        text[copied] = '\0';
        if (nl) return text;
        // The end marker that readLow supplies has no line end, so it leaves by this way too, with
        // its characters in text.
        if (copied >= room || refilled) return nullptr;
        refilled = true;
        const bool unbounded = f->readLimit < 0;
        // Without a limit a refill could read far beyond this line. It is bounded to what still
        // fits: with room 80 and 30 characters copied, at most 50 bytes.
        if (unbounded) f->readLimit = room - copied;
        const int64_t n = ugc_refill_text(f);
        // readLow has counted the temporary limit down; this makes the context unbounded again.
        if (unbounded && f->readLimit >= 0) f->readLimit = -1;
        if (n <= 0) return nullptr;
    }
}

// --- positions ----------------------------------------------------------------------------------

int ugc_tell(ugc_file* context, long* position) {
    ugc_file* f = ugc_valid(context);
    if (!f || !position) return 0;
    *position = static_cast<long>(f->offset + ugc_buffer_position(f));
    return 1;
}

int ugc_reseek(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || f->memoryMapped) return 0;
    ugc_stop_read_ahead(f);
    // Places the record just behind the last buffered byte, where the next refill has to go on.
    return ugc_rio().set_file_position(f->record, static_cast<long>(f->offset + f->count)) == 0 ? 1 : 0;
}

int ugc_seek_end(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return 0;
    ugc_stop_read_ahead(f);
    return ugc_rio().unwind_file(f->record) == 0 ? 1 : 0;
}

// --- the read-ahead thread ----------------------------------------------------------------------

int ugc_processor_count(void) {
    // One processor is reported in this mode, which also keeps the read-ahead thread from
    // starting.
    return memmgr_nopool_mode() ? 1 : thrThread_GetProcessorCount();
}

// Starts a thread or wakes the parked one. Every refusal is silent, and reading goes on without
// read-ahead.
void ugc_maybe_start_thread(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || kReadAheadMode == 0 || !f->buf) return;
    if (f->readLimit == 0 || !thrThread_IsEnabled()) return;
    if (kReadAheadMode == 1) {
        if (ugc_processor_count() < 2 || memmgr_nopool_mode()) return;
        // An unbounded, negative limit is never large. The mount is asked for only once the size
        // qualifies.
        const bool large = f->readLimit >= kReadAheadMinimum && ugc_rio().is_remote_mounted(f->record) > 0;
        if (!f->codingOn && !large) return;
    }
    ugc_read_ahead& a = f->ahead;
    if (a.thread) {
        if (a.state == 2) return;
        // Takes back the exemption given when the thread was parked, so each parking is matched by
        // one such call here or in ugc_stop_read_ahead.
        thrThread_DecMTSectionBase(1);
        a.state = 2;
        a.limit = f->readLimit;
        handTail(f);
        thrSemaphore_Release(a.go);
        return;
    }
    a.done = thrSemaphore_New();
    a.go = thrSemaphore_New();
    a.thread = thrCThread_New();
    a.capacity = 0;
    a.size = f->size;
    a.limit = f->readLimit;
    handTail(f);
    // The second buffer gets the full capacity of the first, since the two change places at each
    // refill.
    if (!a.done || !a.go || !a.thread || !growBlock(&a.buf, &a.capacity, f->capacity, f->pool)) {
        deleteReadAhead(a);
        return;
    }
    thrCThread_SetFunction(a.thread, readAheadMain);
    thrThread_SetData(a.thread, reinterpret_cast<uintptr_t>(f));
    // Set before the start, because the thread begins to read at once.
    a.state = 2;
    if (!thrThread_Start(a.thread, 0)) {
        dbg_info_message("ugc_maybe_start_thread", "failed to start thread");
        deleteReadAhead(a);
    }
}

// --- the structure-read guard -------------------------------------------------------------------

int ugc_readstruct_signal_setup(ugc_guard* guard) {
    if (!guard) return UGC_INVALID;
    guard->active = 0;
    guard->faulted = 0;
    guard->outer = nullptr;
    if (guardDisabled()) return UGC_POSTPONED;
    guard->outer = t_guard;
    guard->active = 1;
    t_guard = guard;
    return 0;
}

// Gives UGC_CORRUPT if an error was marked while the guard was the innermost one. The outer guard
// is not marked, so the caller has to pass the result on. Inactive guards and a second call give
// 0.
int ugc_readstruct_guard_end(ugc_guard* guard) {
    if (!guard || !guard->active) return 0;
    guard->active = 0;
    t_guard = guard->outer;
    if (!guard->faulted) return 0;
    dbg_info_message("ugc_readstruct_signal_setup", "removing ugc handlers");
    if (guard->outer) dbg_info_message("ugc_readstruct_signal_setup", "restoring ugc handlers");
    return UGC_CORRUPT;
}

// Despite its message nothing is jumped to: the innermost guard is marked and the function
// returns, so the reader must cope with the bad value until the guard ends.
void ugc_readstruct_error(const char* function, const char* message) {
    if (!function) function = "ugc_readstruct_error";
    if (!message) message = "";
    const int errors = ++g_guardErrors;
    if (!dbg_is_off() && dbg_settings().orderDebug) {
        // Debugging: report the corrupt value and let the reader go on with what it has.
        dbg_info_message("ugc_readstruct_error", "calling dbg_err_crash()");
        dbg_err_crash(function, "%s", message);
        if (errors > 99) dbg_info_message("ugc_readstruct_error", "depth exceeded");
        return;
    }
    if (t_guard) {
        dbg_info_message("ugc_readstruct_error", "jumping to handler");
        // The debugging branch above returns before this, so there the guard stays unmarked.
        t_guard->faulted = 1;
        return;
    }
    dbg_err_crash(function, "%s: should never get here", message);
}

// --- other --------------------------------------------------------------------------------------

int ugc_check_record_banner_dossed(ugc_file* context, const char* line) {
    ugc_file* f = ugc_valid(context);
    if (!f || !line) return 0;
    // Once classified, the stored answer holds and the line is no longer looked at.
    if (f->flags & UGC_FLAG_BANNER_CLASSIFIED) return (f->flags & UGC_FLAG_CRLF) ? 1 : 0;
    const size_t n = std::strlen(line);
    // The line must still have its line end, or a CR LF file cannot be told.
    const bool crlf = n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n';
    // The answer for any other line is given but not stored, so a later true banner still decides.
    if (!ugc_is_banner_line(line)) {
        dbg_order_debug("ugc_check_record_banner_dossed", "called with fishy banner line %s", line);
        return crlf ? 1 : 0;
    }
    f->flags |= UGC_FLAG_BANNER_CLASSIFIED;
    if (crlf)
        f->flags |= UGC_FLAG_CRLF;
    else
        f->flags &= ~static_cast<uint32_t>(UGC_FLAG_CRLF);
    return crlf ? 1 : 0;
}

// Gives 1 when the caller may go on and strip, 0 in test mode.
int handle_errors_stripping(void) {
    static const char* const kText = "corrupt UGC file (NT CR's)";
    if (dbg_is_test_mode()) {
        dbg_err_crash("handle_errors_stripping", "%s", kText);
        return 0;
    }
    if (dbg_level_active(-151) || orv_get_run_mode() == kRunModeQuiet)
        dbg_info_message("handle_errors_stripping", "%s", kText);
    return 1;
}

int ugc_debug_trace(ugc_file* context, const char* text, const char* tag) {
    if (dbg_is_off() || !traceOn()) return 0;
    if (!text) text = "";
    if (!tag) tag = "";
    ugc_file* f = ugc_valid(context);
    if (f) {
        const std::string name =
            f->displayName ? wstostr_string(f->displayName, std::wcslen(f->displayName)) : "";
        dbg_printf("UGC file %s(%d):%s %s\n", name.c_str(), f->lineNumber, text, tag);
    } else {
        dbg_printf("UGC:%s %s\n", text, tag);
    }
    return 1;
}

int ugc_add_field_name(ugc_file* context, int id, const char* text) {
    ugc_file* f = ugc_valid(context);
    if (!f || !text || id < 0 || id >= UGC_MAX_FIELD_ID) return 0;
    // The name ends at a blank, a line end or a parenthesis: "POINT (coords)" gives the name
    // "POINT" and the part "coords".
    const size_t nameLength = std::strcspn(text, " \n(");
    const char* rest = text + nameLength;
    while (*rest == ' ')
        ++rest;
    const char* part = nullptr;
    size_t partLength = 0;
    if (*rest == '(') {
        part = rest + 1;
        partLength = std::strcspn(part, ")\n");
    }
    ugc_field_row row{};
    // Both texts are checked before the table is touched, so a refused entry changes nothing.
    if (!copyPart(row.name, text, nameLength) || (part && !copyPart(row.part, part, partLength))) {
        ugc_debug_trace(f, "E- name too long : ", text);
        return 0;
    }
    ugc_field_row*& block = f->fieldNames[id / kFieldBlock];
    if (!block)
        block = static_cast<ugc_field_row*>(memmgr_getmem_set(f->pool, sizeof(ugc_field_row) * kFieldBlock));
    // A second entry for the same id replaces the first.
    block[id % kFieldBlock] = row;
    f->maxFieldId = std::max(f->maxFieldId, id);
    return 1;
}

// The texts lie in the context's table: they change when the id is added again and end with the
// context. Without a part, *part is an empty text, not null.
int ugc_get_field_name(ugc_file* context, int id, const char** name, const char** part) {
    ugc_file* f = ugc_valid(context);
    if (name) *name = nullptr;
    if (part) *part = nullptr;
    if (!f || id < 0 || id >= UGC_MAX_FIELD_ID) return 0;
    const ugc_field_row* block = f->fieldNames[id / kFieldBlock];
    if (!block || !block[id % kFieldBlock].name[0]) return 0;
    const ugc_field_row& row = block[id % kFieldBlock];
    if (name) *name = row.name;
    if (part) *part = row.part;
    return 1;
}

int ugc_get_file_text(ugc_file* context, char* text) {
    ugc_file* f = ugc_valid(context);
    if (text) text[0] = '\0';
    if (!f || !f->record || !text) return 0;
    const ugc_record_io& io = ugc_rio();
    char location[OFA_MAX_NAME + 1];
    int type = 0;
    // The type found here decides between the file name and the full name.
    io.get_location_string(f->record, location, &type);
    if (type == 1)
        io.get_file_name(f->record, 62, text);
    else
        io.get_full_name(f->record, text);
    return 1;
}

void ugc_set_ofa_context(ugc_file* context, Ofa_file* record, int mode_switch) {
    ugc_file* f = ugc_valid(context);
    if (!f || !record) return;
    int first = 0;
    const wchar_t* second = nullptr;
    dbmsop_info_get(f->options, &first, &second);
    // Flags of 0 count as 1; an external context then gets 0x0B, for example.
    int flags = first ? first : 1;
    if (f->flags & UGC_FLAG_EXTERNAL) {
        flags |= 0x0A;
    } else if (f->flags & UGC_FLAG_TOC_AT_OPEN) {
        dbg_info_message("ugc_set_ofa_context", "How did I get here?");
        flags |= 0x08;
    }
    const ugc_record_io& io = ugc_rio();
    std::wstring model;
    if (second) {
        model = second;
    } else {
        char name[OFA_MAX_NAME + 1] = {};
        io.get_file_name(record, 24, name);
        std::wstring wide(std::strlen(name) + 1, L'\0');
        strtows(wide.data(), name);
        // Going through c_str cuts the model at the first null, dropping the spare characters of
        // the conversion buffer.
        model = wide.c_str();
    }
    const int mode = mode_switch ? dbmsop_retr_get_retrmode(f->options) : 0;
    io.set_content_hints(record, model.c_str(), mode, flags, nullptr);
}

// Gives the new total for the process, taken under the module's lock.
int ugc_count_written(void) {
    ugcLocker lock;
    return ++g_written;
}

int ugc_count_read(void) {
    ugcLocker lock;
    return ++g_read;
}

} // extern "C"
