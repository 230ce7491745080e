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

#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_header.h"

#include <cstdint>

class thrCThread;
class thrSemaphoreNative;
struct ugc_toc;
struct ugc_field_row;
struct lzw_state;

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
