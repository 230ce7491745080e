/// \file
/// LZW compression of memory buffers in the .Z stream format: a 3-byte header (0x1F 0x9D, then
/// the flags byte: maximum code width 16, plus 0x80 in block mode) followed by codes of 9 to 16
/// bits packed least significant bit first in groups of 8.
///
/// Both directions stream: the compressor is fed one buffer at a time and keeps its state (the
/// current prefix and the group of codes not yet written) between calls, so the output of any
/// sequence of calls is one stream of the concatenated inputs. The first call picks the engine:
/// below 128,000 bytes a hashed engine with small tables, otherwise a fast engine whose one hash
/// table (640 KB) stays in the processor's cache.
///
/// The decompressor accepts any .Z stream (maximum code width 9 to 16, with or without block
/// mode) and reports bad input through its result (-1), never by stopping or overrunning. Its
/// code table is kept as prefix chains, so its memory does not depend on the data.
///
/// The pool of string areas is process-wide and unlocked: one thread at a time.
#pragma once

#include "vbase/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
struct lzw_state;
struct unlzw_state;
#else
typedef struct lzw_state lzw_state;
typedef struct unlzw_state unlzw_state;
#endif

/// Size of one string area of the pool.
#define LZW_STRING_AREA_SIZE 1048576
/// Entries of the code table a caller supplies to the decompressor (65,537 32-bit words).
#define LZW_TABLE_ENTRIES 65537
/// A first buffer of at least this many bytes selects the fast engine.
#define LZW_FAST_THRESHOLD 128000

/// Modes of the fast engine: the first two code alike; the third adds block mode, which allows the
/// table to be cleared when compression degrades. The hashed engine codes alike in every mode.
enum { LZW_MODE_DEFAULT = 0, LZW_MODE_FREQUENCY = 1, LZW_MODE_FREQUENCY_BLOCK = 2 };

/// The size of the caller's output area.
typedef int64_t (*lzw_size_fn)(void* output, void* user);
/// Enlarges (or, for a null area, makes) the output area to newSize bytes, keeping its content;
/// null when it cannot.
typedef void* (*lzw_grow_fn)(void* output, int64_t newSize, void* user);

VB_BEGIN_C

/// Compresses count bytes, writing at *output and advancing it; answers the bytes written. The
/// first call (a null *state) writes the header and makes the state. The output area must hold
/// 2 × count + 256 bytes. -1 only for unusable arguments (nothing written).
VB_API int64_t compress_buffer(unsigned char** output, const unsigned char* input, lzw_state** state,
                               int64_t count, int mode);

/// Ends the stream: writes the pending prefix code and the last group (at most 16 bytes) at
/// *output, advancing it; frees the state. 0 when there is no state.
VB_API int64_t lzw_compress_finish(unsigned char** output, lzw_state** state);

/// Decompresses count bytes of a stream into the area *output (from its start), growing it through
/// grow (size tells its size); answers the bytes produced, or -1 for bad input or arguments. A
/// count of -1 with no input is the final call, which also decodes a partial last group. The first
/// call needs a code table of LZW_TABLE_ENTRIES words and takes a string area from the pool when
/// *area is null. After -1 every later call answers -1; close the stream with uncompress_close.
VB_API int64_t uncompress_buffer(const unsigned char* input, int64_t count, unsigned char** output,
                                 unlzw_state** state, uint32_t* table, unsigned char** area, lzw_size_fn size,
                                 lzw_grow_fn grow, void* user);

/// Ends a decompression stream: makes the final call when bytes are pending (answering what it
/// produced, or -1), frees the state and gives the string area back to the pool. 0 without a state.
VB_API int64_t uncompress_close(unsigned char** output, unlzw_state** state, uint32_t* table,
                                unsigned char** area, lzw_size_fn size, lzw_grow_fn grow, void* user);

/// Takes a string area of LZW_STRING_AREA_SIZE bytes from the pool (or a new one) into *area.
VB_API void lzw_pool_take(unsigned char** area);
/// Gives the area back to the pool and clears *area (a null area is ignored).
VB_API void lzw_pool_give(unsigned char** area);

/// Grow callback for output areas that are memory-manager blocks (a null area is allocated).
VB_API void* lzw_mem_grow(void* output, int64_t newSize, void* user);
/// Size callback for output areas that are memory-manager blocks.
VB_API int64_t lzw_mem_size(void* output, void* user);

VB_END_C
