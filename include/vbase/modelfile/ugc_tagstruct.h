/// \file
/// Tag structures: named structures added to a model file after its body, each written as one
/// portion (ugc_portion.h) in place of the end marker and recorded by a row of the table of
/// contents, read back by name, and deleted by blanking their bytes.
///
/// Tag names become part of file names (external tag files) and rows: a name with '/', '\', ':',
/// "..", a control character or more than 35 characters is refused (92) before anything is made
/// from it. A tag that is enciphered needs the key material (ugc_portion.h); without it the
/// insertion is refused with 99 before the file is touched.
///
/// The rows changed by insertions and deletions stay in memory until ugc_save_toc writes them.
#pragma once

#include "vbase/export.h"
#include "vbase/modelfile/ugc_dd.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_toc.h"

#include <wchar.h>

/// The name of a deleted tag structure's row.
#define UGC_EMPTY_SPACE_NAME L"EMPTY_SPACE_FOR_REUSE"
/// The key-table tag.
#define UGC_KEY_TABLE_TAG L"FeatRefData"

VB_BEGIN_C

/// Inserts a tag structure of the table with the data: 0; 100 when the file is paused, 138 when a
/// "ugc_ops" hook took the insertion over, 92 for a refused tag name, otherwise the failing step's
/// code (the end marker is written back after a failure, so the file stays complete).
VB_API int ugc_insert_tagstruct(ugc_file* context, const wchar_t* tag_name, DD_TABLE* table, const void* data,
                                int options);
/// Positions the context and sets it up to write the portion of a tag: 0, 99, 100, or the error of
/// making an external tag file.
VB_API int ugc_start_write_tagstruct(ugc_file* context, const wchar_t* tag_name, int options);
/// Finishes the portion of a tag, writes the end marker and the row, restores saved user data: 0,
/// or the failing step's code.
VB_API int ugc_end_write_tagstruct(ugc_file* context, const wchar_t* tag_name, int options);
/// Blanks the bytes of a tag structure and renames its row UGC_EMPTY_SPACE_NAME: 0; 4 when no row
/// has the name; 99 for a context that may not write or a position out of reach; 100 when the header
/// cannot be read.
VB_API int ugc_delete_tagstruct(ugc_file* context, const wchar_t* tag_name);
/// Reads the tag structure of the name into memory (as ugc_readstruct takes it), deciphering it with
/// its key from the key table: 0; 4 when no row has the name; 99 when its key cannot be had; 26 for
/// corrupt data; otherwise the reader's result.
VB_API int ugc_read_tagstruct(ugc_file* context, const wchar_t* tag_name, DD_TABLE* table, void* memory);
/// Writes the key table as the tag "FeatRefData" when it has rows: 0 or the insertion's result.
VB_API int ugc_write_key_table_tag(ugc_file* context);
/// Frees the writer's portion state and key table; with write_key_table the key table is written first.
VB_API int ugc_free_portion_state(ugc_file* context, int write_key_table);
/// The rows of the table of contents (loaded when needed): 0; 92 for a missing context or open mode
/// (rows null, count -1).
VB_API int ugc_toc_rows(ugc_file* context, ugc_toc_entry** rows, int* count);
/// The built-in table "FeatRefData" that describes ugc_key_table.
VB_API DD_TABLE* ugc_key_table_dd(void);

VB_END_C
