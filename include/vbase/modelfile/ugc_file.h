/// \file
/// The context of one open model file (`ugc_file`) and its buffered input and output.
///
/// The host makes every context (`ugc_new_file`) on a file record it opened, with the record's open
/// mode and a memory pool set; every byte then goes through the context's one buffer. Writers append
/// text lines and binary records to it and flush it to the record; readers refill it and take lines
/// or binary records from it. While reading, the buffer keeps the last 1,600 bytes of the previous
/// fill in front of the new data, so that binary readers can look back without re-reading; with the
/// threading switch on, large remote reads overlap with parsing through a read-ahead thread.
///
/// Every function checks the context's validity tag (7381) and answers its failure value for a null
/// or invalid context. Reports go through the toolkit's serious-error and information reports, which
/// stay silent unless the host set a debug level or ORDER_DEBUG.
///
/// The structure-read guard turns corrupt data met by any value reader into the result 26 of the
/// guarded read. Readers are bounded (they never touch memory outside their data), so the guard
/// needs no signal handlers: the error entry marks the innermost active guard of the calling thread,
/// and the reader stops.
#pragma once

#include "vbase/export.h"
#include "vbase/fileaccess/ofa.h"

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
struct ugc_file;
struct memmgr_poolset;
#else
typedef struct ugc_file ugc_file;
typedef struct memmgr_poolset memmgr_poolset;
#endif

/// The validity tag of a live context.
#define UGC_VALID_TAG 7381
/// The normal size of the buffer.
#define UGC_BUFFER_SIZE 0x20000
/// Bytes of the previous fill kept in front of new data on a refill.
#define UGC_KEPT_TAIL 1600
/// Capacity of the context's line buffer (a line holds at most 1,023 characters and its line feed).
#define UGC_LINE_SIZE 1024
/// Field ids lie below this (100 blocks of 4,096).
#define UGC_MAX_FIELD_ID 409600

/// Result codes of the model-file operations.
enum {
    UGC_OK = 0,
    UGC_NOT_FOUND = 4,      ///< not found, or no more
    UGC_EXHAUSTED = 11,     ///< not found, exhausted, or no valid table-of-contents start
    UGC_TOO_NEW = 13,       ///< the file is too new
    UGC_CORRUPT = 26,       ///< corrupt data or an unsupported header variant
    UGC_NO_ROOM = 65,       ///< no room in a table
    UGC_INVALID = 92,       ///< invalid context or argument
    UGC_REFUSED = 99,       ///< refused; a format or state error
    UGC_FAILURE = 100,      ///< failure
    UGC_UPDATED = 101,      ///< an existing entry was updated
    UGC_USER_DATA = 105,    ///< user data follows the end marker
    UGC_NOT_WRITABLE = 127, ///< the file is not writable
    UGC_POSTPONED = 137,    ///< first flush postponed; guard disabled
    UGC_TAKEN_OVER = 138,   ///< a plug-in took the operation over
};

/// Flags of a context.
enum {
    UGC_FLAG_BANNER_FOUND = 0x1,       ///< the banner line was found
    UGC_FLAG_OUTPUT_PENDING = 0x4,     ///< the buffer holds output not yet flushed
    UGC_FLAG_HEADER_READ = 0x10,       ///< the header was read
    UGC_FLAG_BANNER_CLASSIFIED = 0x20, ///< the banner line was classified (CR LF or not)
    UGC_FLAG_TOC_AT_OPEN = 0x40,       ///< the table of contents is loaded as part of opening
    UGC_FLAG_CRLF = 0x80,              ///< the file's lines end in CR LF
    UGC_FLAG_TOC_CHANGED = 0x100,      ///< the table of contents changed
    UGC_FLAG_BINARY = 0x200,           ///< binary buffer: the current pointer is authoritative
    UGC_FLAG_EXTERNAL = 0x400,         ///< working on an external tag file
    UGC_FLAG_SECONDARY = 0x800,        ///< working on the secondary external tag file
    UGC_FLAG_POSITION_KNOWN = 0x1000,  ///< a refill does not ask the record for its position
    UGC_FLAG_NO_END_LINE = 0x2000,     ///< an exhausted portion gives no synthesised end line
    UGC_FLAG_STREAM_CIPHER = 0x8000,   ///< streaming cipher
};

/// A structure-read guard: put one on the stack around a read whose value readers may meet corrupt
/// data.
typedef struct ugc_guard {
    struct ugc_guard* outer; ///< the guard active when this one was set up
    int faulted;             ///< corrupt data was met while this guard was the innermost one
    int active;              ///< set up and not yet ended
} ugc_guard;

VB_BEGIN_C

// Making and unmaking a context.
/// A new context on an open record, with its open mode ("rb", "rb+", "wb+"; at most 3 characters
/// kept), the pool set its memory comes from (null: the current one) and a buffer of buffer_size
/// bytes (0: no buffer). Null for a null record.
VB_API ugc_file* ugc_new_file(Ofa_file* record, const char* open_mode, memmgr_poolset* set, int buffer_size);
/// Stops the read-ahead thread, frees what the context holds and the context itself; the record
/// stays the caller's. An invalid context is left alone.
VB_API void ugc_delete_file(ugc_file* context);
/// The context's file record, null for an invalid context.
VB_API Ofa_file* ugc_get_record(ugc_file* context);
/// Sets the wide display name used in traces and messages (copied; null clears it).
VB_API void ugc_set_display_name(ugc_file* context, const wchar_t* name);
/// The context's flags (0 for an invalid context).
VB_API uint32_t ugc_get_flags(ugc_file* context);

// Accessors.
/// The file version; -1 for a missing or invalid context.
VB_API int ugc_get_version(ugc_file* context);
/// The second header number; -1 for a missing or invalid context.
VB_API int ugc_get_second_number(ugc_file* context);
/// Stores the structure reader's mode word and returns the previous one (0 for an invalid context).
VB_API int ugc_swap_mode_word(ugc_file* context, int value);
/// The context's error code (-1 for an invalid context).
VB_API int ugc_get_error(ugc_file* context);

// Output.
/// Writes "#", the text and a line end; 0.
VB_API int ugc_comment(ugc_file* context, const char* text);
/// Writes "@", the text and a line end; 0.
VB_API int ugc_field_name(ugc_file* context, const char* text);
/// Writes b, a blank, a, a blank, the text and a line end; the characters written, -1 on failure.
VB_API int ugc_puts_simple(ugc_file* context, int a, const char* text, int b);
/// Writes n, a blank, the text and a line end; the characters written, -1 on failure.
VB_API int ugc_puts(ugc_file* context, const char* text, int n);
/// Empties the buffer without writing it.
VB_API void ugc_reset_output(ugc_file* context);
/// Writes the buffered output to the record when output is pending: 0, or the write's status (the
/// buffer is emptied either way; a failed write sets the context's state word to -1).
VB_API int ugc_flush_buffer(ugc_file* context);

// The buffer.
/// Raises the capacity to at least n bytes, keeping the content and the pointers' places: 1, or 0
/// when the memory cannot be had.
VB_API int ugc_ensure_capacity(ugc_file* context, int64_t n);
/// Flushes pending output, then makes the buffer's size for reading the given size (raising the
/// capacity when needed); 1, or 0 for an invalid context or size.
VB_API int ugc_read_buffer(ugc_file* context, int64_t size);
/// Lowers the size for reading to the limit when it is larger: changed tells whether it did and
/// previous receives the size before (put it back with ugc_temp_restore_buffer_size, ugc_text.h).
VB_API void ugc_limit_buffer_size(ugc_file* context, int64_t limit, int* changed, int64_t* previous);
/// The last min(data count, 1,600) bytes of the buffer and their count.
VB_API const unsigned char* ugc_kept_tail(ugc_file* context, int* count);
/// The decoding step of a refill: reads the next bytes of the current portion after keep_count
/// kept bytes (copied to the buffer start first in binary mode) into *buffer, growing it when its
/// capacity is too small; the bytes now in the buffer, 11 with the text "#END_OF_UGC" when the
/// portion is exhausted (0 with UGC_FLAG_NO_END_LINE), -1 on a read failure.
VB_API int64_t ugc_read_buffer_low(ugc_file* context, unsigned char** buffer, int64_t* capacity,
                                   int64_t* size, const unsigned char* keep, int64_t keep_count);
/// The refill step shared by line and binary reading: the bytes in the buffer, or -1.
VB_API int64_t ugc_read_through(ugc_file* context, const unsigned char* keep, int64_t keep_count);
/// Binary refill: keeps the unread bytes and the 1,600-byte tail in front of the next data; the
/// bytes in the buffer, or -1. After the last bytes of a portion four small counts of 128 (0xF4 0x80
/// 0x80) follow the data (ugc22_guard_bytes), so that a reader that expects more stops on them.
VB_API int64_t ugc22_fill_buffer(ugc_file* context);
/// The guard bytes that follow the buffered data (0, or 12 after the last fill of a portion).
VB_API int64_t ugc22_guard_bytes(ugc_file* context);
/// Reads a text line of at most room bytes with its line end (room -1: 1,023) into text, which must
/// hold room + 1 bytes; text, or null for a line that does not fit, the end of the data, or a room
/// above 1,024 or below -1.
VB_API char* ugc_read_line(ugc_file* context, char* text, int room);

// Positions.
/// The logical position (file offset of the buffer plus the read or write position): 1, 0 for a
/// missing argument or invalid context.
VB_API int ugc_tell(ugc_file* context, long* position);
/// Positions the record at the end of the buffered data: 1 when done, 0 otherwise.
VB_API int ugc_reseek(ugc_file* context);
/// Positions the record at its end: 1 when done.
VB_API int ugc_seek_end(ugc_file* context);

// The read-ahead thread.
/// Starts or resumes the read-ahead thread when the threading switch, the processor count and the
/// file call for it.
VB_API void ugc_maybe_start_thread(ugc_file* context);
/// 1 when the memory manager runs without pools, else NUMBER_OF_PROCESSORS (1 when unset).
VB_API int ugc_processor_count(void);

// The structure-read guard.
/// Sets the guard up as the calling thread's innermost one: 0, or 137 when guarding is disabled
/// (debug level -151 or a test mode) and the guard was not set up.
VB_API int ugc_readstruct_signal_setup(ugc_guard* guard);
/// Ends a guard that was set up, making its outer guard the innermost again: 26 when corrupt data
/// was met under it, else 0.
VB_API int ugc_readstruct_guard_end(ugc_guard* guard);
/// The error entry of the value readers: counts the error and marks the innermost guard ("should
/// never get here" when none is active). With a debug level and ORDER_DEBUG on, the error is
/// reported instead of marked, and reading goes on.
VB_API void ugc_readstruct_error(const char* function, const char* message);

// Other.
/// Whether the line ends in CR LF; the first banner line met classifies the context.
VB_API int ugc_check_record_banner_dossed(ugc_file* context, const char* line);
/// The policy for files whose lines end in CR LF: 1 to go on, 0 to stop.
VB_API int handle_errors_stripping(void);
/// Prints a trace line when a debug level is set and UGC_DEBUG is not "FALSE": 1 when printed.
VB_API int ugc_debug_trace(ugc_file* context, const char* text, const char* tag);
/// Records the name of a field id (below 409,600): the text up to a blank, line end or "(", and a
/// parenthesised part after it; 1, or 0 when a part has 36 characters or more or the id is out of
/// range.
VB_API int ugc_add_field_name(ugc_file* context, int id, const char* text);
/// The recorded name of a field id and its parenthesised part (either may be null); 1 when the id has
/// a name.
VB_API int ugc_get_field_name(ugc_file* context, int id, const char** name, const char** part);
/// The record's file text (name components for local files, else the full name) into text (260
/// bytes): 1, or 0 without a record.
VB_API int ugc_get_file_text(ugc_file* context, char* text);
/// Passes the content hints of the context to the record.
VB_API void ugc_set_ofa_context(ugc_file* context, Ofa_file* record, int mode_switch);
/// Counts a structure written and answers the new count.
VB_API int ugc_count_written(void);
/// Counts a structure read and answers the new count.
VB_API int ugc_count_read(void);

VB_END_C
