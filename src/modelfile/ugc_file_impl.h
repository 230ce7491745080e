/// \file
/// The fields of a model-file context. The buffer's invariants:
/// - writing: buf[0, fill) is output not yet written (in binary mode cur is the write position and
///   fill follows it); offset is the file position of buf[0];
/// - reading: buf[0, count) are valid bytes read from file position offset; fill is the read
///   position (cur in binary mode); end is buf + count - 1,600 (buf when fewer), the point past
///   which a binary reader refills; after the last bytes of a portion, guard bytes of small-count
///   records follow the data (not counted in count), so binary readers stop on them;
/// - buf holds capacity + 1 bytes, so a terminating 0 always fits after the data.
#pragma once

#include "vbase/modelfile/ugc_dd.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_header.h"
#include "vbase/modelfile/ugc_portion.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"

#include <cstdint>

class thrCThread;
class thrSemaphoreNative;
struct ugc_toc;
struct ugc_field_row;
struct lzw_state;
struct ugc_portion_state;
struct ugc_bin_state;
struct ugc_text_state;

/// The read-ahead thread's part of a context.
struct ugc_read_ahead {
    thrCThread* thread = nullptr;
    thrSemaphoreNative* done = nullptr; ///< released by the thread when its buffer is full
    thrSemaphoreNative* go = nullptr;   ///< released by the owner to let the thread read the next buffer
    int state = 0;                      ///< 0 none, 1 wanted, 2 running
    bool stop = false;                  ///< the owner asks the thread to end
    unsigned char* buf = nullptr;       ///< the thread's own buffer (capacity + 1 bytes)
    int64_t capacity = 0;
    int64_t size = 0;
    int64_t count = 0;                   ///< bytes the thread read (with its kept tail)
    long position = 0;                   ///< file position of the thread's buffer start
    int64_t tail = 0;                    ///< kept bytes at the start of the thread's buffer
    int64_t limit = -1;                  ///< bytes left in the portion after the thread's buffer
    const unsigned char* keep = nullptr; ///< bytes to put in front of the next read (set by the owner)
    int64_t keepCount = 0;
    int64_t delivered = 0; ///< kept bytes at the start of the buffer the owner took last
};

/// Marks a context whose memory is still to be returned (also after ugc_free).
constexpr uint32_t kUgcShellTag = 0x55474346;

struct ugc_file {
    Ofa_file* record = nullptr;
    uint32_t flags = 0;
    int version = 0;
    int secondNumber = 0;
    wchar_t* displayName = nullptr;
    int lineNumber = 0;

    // Portion coding of the current portion.
    int codingOn = 0;
    lzw_state* lzw = nullptr;
    int64_t readLimit = -1; ///< bytes left in the current portion, -1 unbounded

    // The buffer.
    unsigned char* buf = nullptr;
    int64_t capacity = 0;
    int64_t size = 0;
    int64_t count = 0;
    int64_t fill = 0;
    unsigned char* cur = nullptr;
    unsigned char* end = nullptr;
    int64_t offset = 0;
    int64_t guard = 0; ///< guard-record bytes that follow the data of a portion's last fill

    // Field names: blocks of 4,096 rows made on first use.
    char* namePrefix = nullptr;
    ugc_field_row* fieldNames[100] = {};
    int maxFieldId = -1;

    uint16_t sum1 = 0, sum2 = 0; ///< running sums of the current portion
    DbmsOp_Info* options = nullptr;
    int modeWord = 0;
    int countdown = -1; ///< -1 until first use
    int error = 0;
    int state = 0; ///< -1 after a failed flush

    ugc_read_ahead ahead;

    // Values the front end keeps.
    int headerVariant = 0;
    int realForm = 0;
    char openMode[4] = {};
    int writeOptions = 0;
    int objectType = 0;
    int memoryMapped = 0;
    long bannerPosition = 0;
    int lineTooLong = 0;
    int eof = 0;           ///< the last refill read nothing
    int structWritten = 0; ///< a structure was written since the last tag structure ended
    char line[UGC_LINE_SIZE] = {};
    memmgr_poolset* pool = nullptr;

    // Table of contents and external tag files.
    ugc_toc* toc = nullptr;
    Ofa_file* mainRecord = nullptr; ///< the model file's record while an external one is worked on
    int64_t mainOffset = 0;         ///< its buffer offset
    Ofa_file* secondaryRecord = nullptr;
    int mainRecordSaved = 0;

    // Portion coding state, keys and the value-modification hook.
    ugc_portion_state* portion = nullptr;
    ugc_key_table* keys = nullptr;
    char16_t portionName[UGC_TOC_NAME] = {}; ///< the current portion's tag name
    ugc_mod_val_hook modHook = nullptr;
    void* modUser = nullptr;
    int modChanged = 0;                  ///< the hook changed a value since the key table was made
    unsigned char* modScratch = nullptr; ///< the hook's scratch block
    char errorText[256] = {};            ///< why the last refusal happened

    // Structure reading and writing.
    int lookLevel = -1;                  ///< level of the look-ahead line, -1 for none
    char lookLine[UGC_LINE_SIZE] = {};   ///< the look-ahead line
    int lastLevel = 0;                   ///< level of the last numbered line read
    int objectLevel = 0;                 ///< "#INST_P_OBJ" was met
    int markerSeen = 0;                  ///< the end marker was met while reading entries
    ugc_bin_state* bin = nullptr;        ///< binary record state
    ugc_text_state* text = nullptr;      ///< text writer state and name numbers
    const DD_TABLE* lastTable = nullptr; ///< table and index of the last entry found by name
    int lastIndex = -1;
    const DD_TABLE* history[128] = {}; ///< structures read, at debug level 636679
    int historyCount = 0;

    // The front end.
    wchar_t* firstLine = nullptr;       ///< the first line of old files of some types, or "NULL"
    int pmetaExtra = 0;                 ///< the further pmeta value kept for the host
    Ofa_file* previousRecord = nullptr; ///< the record before a correction or an unpacking
    Ofa_file* copyRecord = nullptr;     ///< the temporary copy worked on
    Ofa_file* scratchRecord = nullptr;  ///< a second scratch file
    Ofa_file* auxRecords[2] = {};       ///< two auxiliary records the context owns
    Ofa_file* savedUserData = nullptr;  ///< user data kept aside during a tag insertion
    int badToc = 0;                     ///< loading the table of contents failed
    long tagStart = 0;                  ///< where the tag structure being written starts
    int writeVersion = 0;               ///< content version of tag structures (1360 when 0)
    int paused = 0;                     ///< the file is paused: no tag structures
    uint32_t shell = kUgcShellTag;      ///< stays while the context's memory is the caller's

    uint32_t tag = UGC_VALID_TAG;
};

/// The context when it is valid, else null.
inline ugc_file* ugc_valid(ugc_file* f) {
    return f && f->tag == UGC_VALID_TAG ? f : nullptr;
}

/// Appends bytes to the output buffer, growing it when needed; marks output pending. False when the
/// buffer cannot grow.
bool ugc_put_bytes(ugc_file* f, const void* bytes, size_t n);

/// Empties the buffer: no data, read and write positions at its start.
void ugc_empty_buffer(ugc_file* f);

/// The position of the current byte (binary mode: the current pointer) in the buffer.
int64_t ugc_buffer_position(const ugc_file* f);

/// The file position of the context (0 when it cannot be told).
inline long ugc_position_of(ugc_file* f) {
    long at = 0;
    ugc_tell(f, &at);
    return at;
}

/// Reads one raw line of at most 1,023 characters into the line buffer: its length (0 at the end).
inline int ugc_raw_line(ugc_file* f) {
    int eof = 0, length = 0;
    ugc_bgets(f, &eof, &length);
    return length;
}

/// 1 for a line that begins with one of the banner prefixes "#Orv/", "#QM/" and "#VELMORA".
int ugc_is_banner_line(const char* line);

/// Text refill: the buffer's data counts as consumed; its file offset moves past it and the next
/// bytes are read. The new data count, -1 on a read error; sets the end-of-file mark when nothing
/// was read.
int64_t ugc_refill_text(ugc_file* f);

/// Ends the read-ahead thread of the context, when there is one (its buffered data is dropped).
void ugc_stop_read_ahead(ugc_file* f);

/// Forgets the cached UGC_DEBUG setting so that the next trace reads it again.
void ugc_debug_trace_reset();

/// Frees the table of contents of a context (ugc_toc.cpp).
void ugc_toc_release(ugc_file* f);

/// ugc_get_header, closing the input on a failure only when close is set.
int ugc_get_header_low(ugc_file* context, int expected_type, int* language, void* pmeta_argument,
                       ugc_post_fn post, wchar_t* text, int* subtype, int check_compression,
                       int header_in_buffer, int* second, bool close);

/// Frees what a context holds but its record and its own memory (ugc_frontend.cpp).
void ugc_release_context(ugc_file* f);

/// Makes or grows a memory-manager block to need + 1 bytes (keeping its content): false without memory.
bool ugc_grow_block(unsigned char** buf, int64_t* capacity, int64_t need, memmgr_poolset* pool);

/// Reads up to want bytes from the record into the memory, reading on after short reads until the
/// count is reached or a read gives nothing: the bytes read, or -1 on a read failure.
int64_t ugc_read_raw(ugc_file* f, unsigned char* into, int64_t want);

/// Records the text of a refusal or failure in the context and reports it under the function's name.
void ugc_set_error_text(ugc_file* f, const char* function, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/// Repositions the context at a file offset with an empty buffer, so that the next refill reads
/// from there: true when the record could be positioned.
bool ugc_position_empty(ugc_file* f, long offset);
