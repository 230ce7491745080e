/// \file
/// Data-dictionary tables (`DD_TABLE`): the description of a structure of a model file that drives
/// the structure readers and writers (ugc_struct.h).
///
/// A table is a tree of entries: one for the structure, one for each of its fields. An entry gives a
/// name, a type word (the value type code in the low four bits, flags above), a default text, array
/// dimensions, the field's place in memory (an offset, an absolute address or an address function)
/// and hooks. The tables are static data of the host; the engines keep small caches inside them
/// (field numbers, default images, stamps), so one table serves one thread at a time.
///
/// Texts: a field of type 3 (narrow) or 10 (two-byte) without the pointer flag is an inline text
/// whose capacity in units is the last of its dimensions; with the pointer flag it is an allocated
/// text. Its other dimensions, with an array flag, make an array of texts.
///
/// Memory the readers allocate (pointer-held structures, arrays held outside the structure, texts)
/// comes from the context's pool set, or from an entry's allocator, and is released with
/// ugc_dd_free_struct.
#pragma once

#include "vbase/export.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_file.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
struct DD_TABLE;
#else
typedef struct DD_TABLE DD_TABLE;
#endif

/// Flags of the type word.
enum {
    UGC_DD_XAR = 0x10,                 ///< growable array (xar) of elements
    UGC_DD_FIXED = 0x20,               ///< fixed array inside the structure, shaped by the dimensions
    UGC_DD_PTR_LENGTH = 0x40,          ///< array through a pointer, its length in the length field
    UGC_DD_PTR_FIXED = 0x80,           ///< array through a pointer, shaped by the dimensions
    UGC_DD_PTR_CAPACITY = 0x100,       ///< array through a pointer, capacity the first dimension
    UGC_DD_INLINE_LENGTH = 0x200,      ///< array inside the structure, its length in the length field
    UGC_DD_POINTER = 0x400,            ///< structure or value held through a pointer; an allocated text
    UGC_DD_NOT_WRITTEN_STRUCT = 0x800, ///< structure not written
    UGC_DD_ABSOLUTE = 0x1000,          ///< field memory at the absolute address
    UGC_DD_CHOSEN = 0x2000,            ///< structure chosen at write time by the selector
    UGC_DD_ARRAY_HOOK = 0x4000,        ///< post-read hook after an array of values is read
    UGC_DD_LINK = 0x8000,              ///< link field of a linked list of the parent's own structure
    UGC_DD_XAR_ROWS = 0x10000,         ///< growable array of rows of values
    UGC_DD_NOT_WRITTEN = 0x40000,      ///< field not written
    UGC_DD_INDIRECT = 0x80000,         ///< the entry to use is the one in the fields position
    UGC_DD_PREDICATE = 0x100000,       ///< written only when the predicate answers non-zero
    UGC_DD_WIDE_CUT = 0x800000,        ///< binary text read as two-byte text cut to the capacity
    UGC_DD_PREPARE_ONCE = 0x2000000,   ///< prepare hook once per read or write operation
    UGC_DD_XML_FLAG8 = 0x8000000,      ///< XML elements of the field added with flag 8
    UGC_DD_IGNORED = 0x10000000,       ///< field ignored when met while reading
};

/// Any array kind.
#define UGC_DD_ARRAY_KINDS (0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x10000)
/// The array kinds whose elements lie outside the structure.
#define UGC_DD_OUTSIDE_KINDS (0x10 | 0x40 | 0x80 | 0x100 | 0x10000)

typedef void (*ugc_dd_hook)(void* memory, DD_TABLE* entry, ugc_file* context, int level);
typedef int (*ugc_dd_post_read)(void* structure, DD_TABLE* table, ugc_file* context);
typedef int (*ugc_dd_post_read_array)(void* array, void* structure, DD_TABLE* entry, DD_TABLE* parent,
                                      ugc_file* context, int level);
typedef void (*ugc_dd_prepare)(DD_TABLE* entry, ugc_file* context);
typedef DD_TABLE* (*ugc_dd_selector)(const void* data, const void* parent_data);
typedef int (*ugc_dd_predicate)(const void* data);
typedef void* (*ugc_dd_allocator)(size_t size, DD_TABLE* entry, ugc_file* context);
typedef void* (*ugc_dd_address_fn)(DD_TABLE* entry, ugc_file* context);

/// One entry of a data-dictionary table.
struct DD_TABLE {
    const char* name;           ///< as written to files; an entry without a name is not written
    uint32_t type;              ///< value type code (low 4 bits) and flags
    const char* default_text;   ///< the value before reading ("NULL": zero, empty or null)
    int32_t dims[4];            ///< array shape, or the capacity of a text; 0 ends the list
    int32_t length_field;       ///< index among the parent's fields of the array's length field
    ugc_dd_hook after_defaults; ///< (memory, entry, context, level) after defaults, before fields
    union {
        ugc_dd_post_read structure;   ///< after a structure referenced through this field was read
        ugc_dd_post_read_array array; ///< with flag 0x4000, after an array of values was read
    } post_read;
    ugc_dd_hook before_fields; ///< writers: after the structure's head, before its fields
    ugc_dd_hook after_fields;  ///< writers: after the structure's fields
    int32_t size;              ///< byte size of the structure, or of one element of a growable array
    DD_TABLE* fields;          ///< the structure's field entries
    int32_t field_count;
    ugc_dd_prepare prepare; ///< before the structure is read or written
    union {
        ugc_dd_selector select;     ///< flag 0x2000: the entry to write
        ugc_dd_predicate predicate; ///< flag 0x100000: non-zero when the field is written
    } choose;
    void* address;        ///< memory of the field with flag 0x1000
    int32_t offset;       ///< byte offset of the field in the structure's memory
    int32_t number_cache; ///< field number the writer gave the name in the current operation
    int32_t number_stamp; ///< write stamp of that number
    int32_t image_stamp;  ///< read stamp of the default image
    void* default_image;  ///< the structure's memory with its defaults applied
    int32_t prepare_stamp;
    ugc_dd_allocator allocator;
    ugc_dd_address_fn address_fn;
};

/// A row of the XML table registry.
typedef struct ugc_xml_ddt_row {
    const char* name;
    int flag;
    DD_TABLE* entry; ///< null until the host registers a table under the name
} ugc_xml_ddt_row;

/// What the value-modification hook is offered before a value is written.
typedef struct ugc_mod_val {
    void* value;      ///< a scratch copy of the value (for texts: of the characters)
    int code;         ///< its type code
    int length;       ///< the text's length in units (texts only)
    const char* name; ///< the field's full name (name prefix and field name), or "<no-name>"
    int changed;      ///< set by the hook when it changed the value
} ugc_mod_val;

/// A value-modification hook of a context.
typedef void (*ugc_mod_val_hook)(ugc_file* context, ugc_mod_val* value, void* user);

VB_BEGIN_C

/// The element size of a field: the pointer size for pointer fields, the entry's size for
/// structures, else the type code's size (a two-byte text element is one unit).
VB_API int ugc_dd_element_size(const DD_TABLE* entry);
/// The product of an entry's dimensions (0 when it has none).
VB_API int64_t ugc_dd_element_count(const DD_TABLE* entry);
/// The field's storage: the address function's answer, else the absolute address, else structure +
/// offset.
VB_API void* ugc_dd_field_storage(void* structure, DD_TABLE* entry, ugc_file* context);
/// The address of element index (row-major index of the given indexes when index_count > 0) of the
/// field; for fields held outside the structure index -1 gives the storage (the pointer) itself.
/// Null when an outside-held field has no elements.
VB_API void* ugc_dd_field_address(void* structure, DD_TABLE* entry, ugc_file* context, int64_t index,
                                  const int32_t* indexes, int index_count);
/// Allocates the elements of an outside-held array for count elements (a negative count clears the
/// pointer): 1, or 0 when the count is beyond what the array kind can hold (nothing allocated).
VB_API int ugc_dd_alloc_array(ugc_file* context, DD_TABLE* entry, int64_t count, void* structure);
/// Frees each allocated two-byte text of the copy that is not the same block as in the source, then
/// the copy.
VB_API void ugc_dd_free_wstrings(void* source, DD_TABLE* table, void* copy);
/// Frees what the readers allocated inside a structure described by the table (texts, arrays held
/// outside it, pointer-held structures and linked lists, with their contents), then the structure
/// itself when free_self is set.
VB_API void ugc_dd_free_struct(DD_TABLE* table, void* structure, int free_self);
/// The field of the table named so, searching round-robin from the one after the last found.
VB_API DD_TABLE* ugc_find_dd_entry(DD_TABLE* table, const char* name, ugc_file* context);

/// The capacity of an array field: the first dimension for the kinds 0x20, 0x80 and 0x100, else the
/// value of its length field; -1 when the length field is unusable.
VB_API int64_t ugc_get_virtual_length(ugc_file* context, DD_TABLE* parent, DD_TABLE* entry, void* structure);
/// The shape of an array field into shape (4 words): its dimensions for the kinds 0x20 and 0x80,
/// else the length field's value; the element count, -1 when the length field is unusable.
VB_API int64_t ugc_get_effective_length(ugc_file* context, DD_TABLE* parent, DD_TABLE* entry, void* structure,
                                        int32_t* shape);
/// Stores a length into the field's length field with the width of its type: 1, or 0 when it has none.
VB_API int ugc_upd_arrl_dd(ugc_file* context, DD_TABLE* parent, DD_TABLE* entry, void* structure,
                           int64_t length);
/// Fills the fields of the structure from their default texts; allocated becomes 1 when a default
/// allocated memory.
VB_API void ugc_apply_defaults(ugc_file* context, DD_TABLE* table, void* structure, int* allocated);

/// The registry of tables that may be read from or written to an XML document (nine rows).
VB_API ugc_xml_ddt_row* ugc_xml_ddt_table(int* count);
/// Registers a table under a registry name: 1, or 0 for an unknown name.
VB_API int xml_ddt_register_entry(const char* name, DD_TABLE* entry);
/// 1 and the row index when the entry is registered in one of the rows after "test_entry".
VB_API int ugc_xml_ddt_registered(const DD_TABLE* entry, int* row);
/// Reads the values of an XML array node into the field (shape from the array-length attribute):
/// the nodes visited.
VB_API int ugc_xml_read_array(ugc_file* context, DD_TABLE* parent, DD_TABLE* entry, void* structure,
                              const int32_t* shape);

/// Writes count elements of a type word's code from first into the context's output buffer, with
/// repeat runs; elements are stride bytes apart (the code's size times multiplier when non-zero).
VB_API void ugc22_write_array(ugc_file* context, const void* first, int type_word, int64_t count,
                              int multiplier);
/// Offers a value to the context's value-modification hook before it is written: 1 when the hook
/// changed it (value_ref then points at the changed copy), else 0.
VB_API int ugc_maybe_mod_val(int type_word, const char* name_prefix, const char* field_name,
                             ugc_file* context, void** value_ref);
/// Sets the context's value-modification hook (null removes it).
VB_API void ugc_set_mod_val_hook(ugc_file* context, ugc_mod_val_hook hook, void* user);

VB_END_C
