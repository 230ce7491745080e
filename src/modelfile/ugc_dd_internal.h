/// \file
/// What the structure engines share with the data-dictionary functions: the read and write stamps,
/// texts and element shapes of fields, allocation from file data and the default image.
#pragma once

#include "vbase/modelfile/ugc_dd.h"

#include <cstdint>
#include <cstring>

/// The most bytes one array or text taken from a file may allocate.
constexpr int64_t kUgcMaxArrayBytes = int64_t{1} << 28;

/// The process-wide stamps: read operations and write operations begun.
int ugc_read_stamp();
int ugc_write_stamp();
/// Starts a top-level read or write operation: the new stamp.
int ugc_next_read_stamp();
int ugc_next_write_stamp();

/// The entry that an indirect entry (flag 0x80000) names, else the entry.
DD_TABLE* ugc_dd_resolve(DD_TABLE* entry);

/// The value type code of an entry (its low four bits).
inline int ugc_dd_code(const DD_TABLE* e) {
    return static_cast<int>(e->type & 0xF);
}
/// 1 for the two text codes.
inline bool ugc_dd_is_text(const DD_TABLE* e) {
    const int code = ugc_dd_code(e);
    return code == 3 || code == 10;
}
/// True for any of the array kinds.
inline bool ugc_dd_is_array(const DD_TABLE* e) {
    return (e->type & UGC_DD_ARRAY_KINDS) != 0;
}
/// The pointer stored at storage (which need not be aligned), null when storage is null.
inline void* ugc_dd_get_pointer(const void* storage) {
    void* p = nullptr;
    if (storage) std::memcpy(&p, storage, sizeof p);
    return p;
}
/// Stores a pointer at storage (which need not be aligned) unless storage is null.
inline void ugc_dd_set_pointer(void* storage, const void* value) {
    if (storage) std::memcpy(storage, &value, sizeof value);
}
/// The capacity in units of an inline text field (its last dimension), 0 for other fields.
int ugc_dd_text_capacity(const DD_TABLE* e);
/// The element dimensions of a field (its dimensions without the capacity of inline texts) into
/// dims: their count.
int ugc_dd_element_dims(const DD_TABLE* e, int32_t* dims);
/// The byte size of one element: a text's characters for inline texts, else the element size.
int64_t ugc_dd_element_bytes(const DD_TABLE* e);
/// The address of element i of a field (inline texts: of its first unit), or null.
void* ugc_dd_element(void* structure, DD_TABLE* e, ugc_file* f, int64_t i);
/// The element count of an array field as it stands in memory (xar counts, length fields, shapes).
int64_t ugc_dd_current_count(ugc_file* f, DD_TABLE* parent, DD_TABLE* e, void* structure);

/// A zeroed block of n bytes for file data (null when n is beyond the limit or memory runs out).
void* ugc_dd_alloc(ugc_file* f, int64_t n);
/// Memory for a structure the reader makes: the entry's allocator, else the context's pool set.
void* ugc_dd_alloc_struct(ugc_file* f, DD_TABLE* entry);
/// The memory a top-level structure read fills: the entry's address function, else for a
/// pointer-held entry caller_memory or a new structure (stored at memory when given), else memory.
void* ugc_dd_top_memory(ugc_file* f, DD_TABLE* table, void* memory, void* caller_memory);

/// Fills the structure's memory with its defaults through the entry's default image (valid for the
/// current read stamp).
void ugc_dd_defaults(ugc_file* f, DD_TABLE* table, void* structure);

/// Runs the prepare hook of an entry (once per operation when flagged so).
void ugc_dd_prepare_entry(ugc_file* f, DD_TABLE* entry);
