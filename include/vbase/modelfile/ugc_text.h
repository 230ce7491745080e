/// \file
/// Text lines, the banner search, positioning, raw bytes, temporary buffer sizes and the text forms
/// of field values of an open model-file context.
///
/// Value texts by type code: integers in decimal; doubles as "%.15f" with trailing zeros removed (3
/// is "3."), "%e" above 9.9e30, "0." below 1e-30, and the shortest exact decimal form wherever
/// those would not read back as the same value; with the context's compact real form the compact
/// hexadecimal text (ugc22.h). Texts as they are, "NULL" for an empty inline text or a null
/// pointer. Numbers are formatted and read without regard to any locale.
#pragma once

#include "vbase/export.h"

#include <stdint.h>

#ifdef __cplusplus
struct ugc_file;
#else
typedef struct ugc_file ugc_file;
#endif

/// In a type word: the field holds a pointer (for texts: an allocated text, not an inline array).
#define UGC_TYPE_POINTER 0x400
/// In a type word given to ugc_text_to_value: the text is a default text.
#define UGC_TYPE_DEFAULT_TEXT 0x20000

/// Value classes for run detection.
enum { UGC_VALUE_TEXT = 0, UGC_VALUE_INTEGER = 1 };

VB_BEGIN_C

/// Reads one text line into the context's line buffer (ugc_get_line): 1 for a whole line ending in a
/// line feed, 0 otherwise (end of data, a line cut at 1,023 characters, an end marker without a line
/// feed). eof (set when the data ended) and length may be null.
VB_API int ugc_bgets(ugc_file* context, int* eof, int* length);
/// The context's line buffer (the line ugc_bgets read last).
VB_API const char* ugc_get_line(ugc_file* context);
/// Finds the banner line: 0, or 100 when there is none. line (1,024 bytes, may be null) receives
/// the banner line when it was scanned for; unless keep_position, the context is positioned at it.
VB_API int go_to_ugc_banner_low(ugc_file* context, char* line, int keep_position);
/// The banner position (0 while unknown); -1 for an invalid context.
VB_API long ugc_get_banner_position(ugc_file* context);
/// Moves to a file offset: 1 when the position is set.
VB_API int ugc_set_position(ugc_file* context, long offset);
/// Copies up to count bytes from the current position: the count copied, -1 on a read error. With
/// peek the position is restored afterwards.
VB_API int64_t ugc_read_bytes(ugc_file* context, void* memory, int64_t count, int peek);
/// Takes count bytes into the output at the current position: the count taken, -1 on failure.
VB_API int64_t ugc_write_bytes(ugc_file* context, const void* bytes, int64_t count);
/// Counts the buffer as consumed and reads the next bytes: the new data count, -1 on a read error.
VB_API int64_t ugc_refill_buffer(ugc_file* context);
/// Undoes a temporary limit of the buffer size (ugc_limit_buffer_size) when changed is set.
VB_API void ugc_temp_restore_buffer_size(ugc_file* context, int64_t temporary_size, int changed,
                                         int64_t previous);
/// Flushes, re-positions unless a portion is being written, and sets the size back to 0x20000: 1;
/// 0 for a context without a buffer.
VB_API int reset_ugc_buffer_size(ugc_file* context);
/// The text of a field value into text (room bytes; numbers need 64). value is the field's memory;
/// capacity is an inline text's size in units. integer receives integers, real doubles and floats,
/// value_class their class. 1 when a text was made, 0 for a structure or an unknown code.
VB_API int ugc_value_to_text(ugc_file* context, char* text, int room, int type_word, const void* value,
                             int capacity, int64_t* integer, double* real, int* value_class);
/// Reads a value text into the field's memory: 1 when exactly one value was converted, 0 otherwise
/// (the field unchanged). Inline texts are cut to capacity units.
VB_API int ugc_text_to_value(ugc_file* context, const char* text, int type_word, void* value, int capacity);

VB_END_C
