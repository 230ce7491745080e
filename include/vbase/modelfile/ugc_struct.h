/// \file
/// Structure reading and writing: one engine per direction turns a structure's memory into file
/// content and back, driven by its data-dictionary table (ugc_dd.h), in the form the context uses:
/// binary records (context flag UGC_FLAG_BINARY), level-numbered text lines (header variants 0 and
/// 1, variant 1 numbering its field names) or an XML document reached through the host's navigation
/// functions (variant 4). Contexts of variant 2 have no structure I/O ("memmap", 26).
///
/// Text form: a structure written at level L has its head line at L and its fields at L + 1; an
/// array field has a head line with its shape ("[3][2]") and its values, joined by "," with runs
/// "n*v", one level deeper; array elements that are structures have head lines named by their
/// index. A linked list (a link field of flag 0x8000) is written without nesting: each element's
/// fields follow its predecessor's link line at the same level.
///
/// Binary form: each record begins, where needed, with a declaration of its field's name and type
/// (0xE0), a level step (0xF0 to 0xF4) and its field number (0xF7); then an array's shape when it
/// changed, then 0xE1 (null), 0xE2 (a structure), 0xE3 (a structure held through a pointer) or the
/// values. A top-level write ends with a level step back to its own level.
///
/// Readers never trust the file: every count, shape, field number, nesting depth and text length
/// is checked before memory is touched or allocated; corrupt records end the read with 26 through
/// the structure-read guard, unknown fields are skipped whole, and nothing read can make a writer
/// or reader recurse without bound (nesting is limited to 99 levels; lists are iterated).
#pragma once

#include "vbase/export.h"
#include "vbase/modelfile/ugc_dd.h"
#include "vbase/modelfile/ugc_file.h"

#include <stdint.h>

/// Kinds of ugc_putfield.
enum {
    UGC_PUT_STRUCT = 1,     ///< head of a pointer-held structure: "->", or "NULL" for null data
    UGC_PUT_VALUE = 2,      ///< a value, or the head of an inline structure
    UGC_PUT_NULL = 3,       ///< "NULL"
    UGC_PUT_INDEX = 4,      ///< an index text as the value
    UGC_PUT_ARRAY_HEAD = 5, ///< the head of an array, with its shape
    UGC_PUT_NULL_ELEMENT = 6,
    UGC_PUT_INDEX_ELEMENT = 7,
};

/// The deepest nesting of structures a reader or writer follows.
#define UGC_MAX_NESTING 99

VB_BEGIN_C

/// Reads a structure of the table at the level. memory is the structure's memory, or, for a table
/// of a pointer-held structure (flag 0x400), the address of the pointer that receives the new
/// structure. Binary: the record head is read first and must start a structure. 0; 26 for header
/// variant 2 or corrupt data; 100 when a binary structure does not start with 0xE2 or 0xE3; 99 for
/// a text line of the wrong form or an XML table that is not registered.
VB_API int ugc_readstruct(ugc_file* context, int level, DD_TABLE* table, void* memory);
/// Writes the structure data of the table at the level (parent_data is what selectors are given):
/// 0, 26 for header variant 2, 99 for a loop in a linked list or nesting beyond 99 levels.
VB_API int ugc_writestruct(ugc_file* context, int level, DD_TABLE* table, const void* data,
                           const void* parent_data);
/// The binary engines.
VB_API int ugc22_read_struct(ugc_file* context, int level, DD_TABLE* table, void* memory,
                             void* caller_memory);
VB_API int ugc22_write_structure(ugc_file* context, int level, DD_TABLE* table, const void* data,
                                 const void* parent_data);
/// The text and XML engines.
VB_API int ugc_read_structure_text(ugc_file* context, int level, DD_TABLE* table, void* memory,
                                   void* caller_memory);
VB_API int ugc_write_structure(ugc_file* context, int level, DD_TABLE* table, const void* data,
                               const void* parent_data);
/// Writes one line of a field (kind UGC_PUT_*): value is the field's memory (kind 2) or the data of
/// a structure (kind 1); shape (4 words) gives the array head's shape. The characters written.
VB_API int ugc_putfield(ugc_file* context, int level, DD_TABLE* entry, const void* value, int kind,
                        const int32_t* shape);
/// The entry text of the next entry at the level into text (UGC_LINE_SIZE bytes), or null when the
/// structure ended (a lower level, a marker, the end of the lines); level -1 gives the next raw line.
VB_API char* ugc_next_entry(ugc_file* context, char* text, int level);
/// Resolves an entry text against the table: the field into entry, the chosen entry of a field of
/// flag 0x2000 into chosen (1 is answered then), the field number of variant 1 into number.
VB_API int ugc_get_entry_and_name(const char* text, ugc_file* context, DD_TABLE* table, int* number,
                                  DD_TABLE** entry, DD_TABLE** chosen);
/// Registers the field-name line in the context's line buffer ("@name number type").
VB_API int ugc_process_field_name(ugc_file* context);

VB_END_C
