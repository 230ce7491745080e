/// \file
/// Table-of-contents rows of a model file and its external tag files.
///
/// A model file lists its tag structures in a table of contents: one row per portion with its name,
/// place, size, format and running sums, kept in the context. A row's text form is one line:
/// name, start and size in hexadecimal, count, content version, format, expansion bound and the two
/// sums as four hexadecimal digits. Starts and sizes are 32-bit in files; larger values in a line
/// saturate at 0xFFFFFFFF.
///
/// External tag files lie beside the model file and are named after it: "<model>.<tag>.tag", or
/// "<model>.tag" without a tag name. Tag names come from callers, plug-ins and files, so a name is
/// checked before any file name is made from it: a name with '/', '\', ':', "..", a control
/// character, or more than 35 characters is refused.
#pragma once

#include "vbase/export.h"
#include "vbase/fileaccess/ofa.h"

#include <stdint.h>
#include <wchar.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
struct ugc_file;
#else
typedef struct ugc_file ugc_file;
#endif

/// Units of a row's tag name, terminator included (at most 35 characters).
#define UGC_TOC_NAME 36
/// The most rows a table of contents holds.
#define UGC_TOC_MAX_ROWS 19692

/// Format word of a row: the coding in bits 0-2 and flags.
enum {
    UGC_FORMAT_PLAIN = 1,
    UGC_FORMAT_COMPRESSED = 2,
    UGC_FORMAT_ENCIPHERED = 3,
    UGC_FORMAT_BOTH = 4,
    UGC_FORMAT_BINARY = 0x08,
    UGC_FORMAT_NO_END_LINE = 0x10,
    UGC_FORMAT_EXTERNAL = 0x20,
    UGC_FORMAT_SECONDARY = 0x40,
    UGC_FORMAT_STREAM = 0x80,
};

/// One row of the table of contents (104 bytes).
typedef struct ugc_toc_entry {
    char16_t name[UGC_TOC_NAME]; ///< tag name, terminated
    int32_t start;               ///< offset of the portion (from version 960 on, from the banner line)
    int32_t size;                ///< size of the portion in bytes
    int32_t count;               ///< 1 for every tag structure
    int32_t version;             ///< the file version the portion's structures follow
    int32_t format;              ///< coding and flags
    int32_t bound;               ///< expansion bound of a compressed portion, -1 when not compressed
    int32_t sum1;                ///< running sums (16 bits used)
    int32_t sum2;
} ugc_toc_entry;

VB_BEGIN_C

/// Makes the context's table of contents (freeing one already present, reported): 0, or 100
/// without a context.
VB_API int ugc_init_toc_struct(ugc_file* context);
/// Frees the table of contents: 1, 0 without a context.
VB_API int ugc_free_toc_struct(ugc_file* context);
/// Parses a row line into a new row of the table (made when missing): the row, or null for a line
/// that starts with "#" or when the table is full (full set to 1). Fields the line lacks keep the
/// defaults: count 0, the file's version, format 0, bound 3.
VB_API ugc_toc_entry* string_to_toc(ugc_file* context, const char* line, int* full);
/// Stores a row: index -1 appends, 0 to count - 1 overwrites. 0, 65 when the table is full, 92 for
/// a missing context, row or table, an invalid format or another index.
VB_API int ugc_write_toc_entry(ugc_file* context, const ugc_toc_entry* row, int index);
/// The rows of the context's table of contents and their count (null and 0 without one).
VB_API ugc_toc_entry* ugc_get_toc_rows(ugc_file* context, int* count);
/// 1 for a valid format word: 0, or coding 1 to 4 with no bit above 0x80, not both 0x08 and 0x10,
/// not both 0x20 and 0x40.
VB_API int ugc_toc_format_valid(int format);
/// The text form of a row into text (room bytes): its length, -1 when it does not fit.
VB_API int ugc_toc_entry_to_text(const ugc_toc_entry* row, char* text, int room);
/// Sets the level-id text "2 <id> " of the newest table record: 1, or 0 (reported) for an id of 0
/// or less or a context without a table.
VB_API int ugc_set_toc_levid_str(ugc_file* context, int level_id);
/// The external-file bit the record's location gives the tag: 0, 64 or 128.
VB_API int ugc_get_tag_control(ugc_file* context, const wchar_t* tag, int option);

/// 1 when a tag name may become part of a file name (see above; null and empty names pass: they
/// name "<model>.tag").
VB_API int ugc_tag_name_valid(const wchar_t* tag);
/// A new file record for the external tag file of the tag, or null (also for a refused name).
VB_API Ofa_file* ugc_external_tag_record(ugc_file* context, const wchar_t* tag);
/// Switches the context to the external tag file of the tag, opened for writing or reading; a
/// secondary file stays open across tags. 0, 11 when no record could be made, 9 when it could not be
/// opened (the context stays on its main record).
VB_API int ugc_create_external_tag_file(ugc_file* context, const wchar_t* tag, int for_writing,
                                        int secondary);
/// Switches the context back to its main record, closing the external one (a secondary one stays
/// open): 0.
VB_API int ugc_free_external_tag_file(ugc_file* context);
/// Deletes the external tag file of the tag: the file layer's result, or 11.
VB_API int ugc_delete_external_tag_file(ugc_file* context, const wchar_t* tag);
/// Reopens the record for update ("rb+") at the current logical position: 0, or 100.
VB_API int ugc_reopen_update(ugc_file* context);

VB_END_C
