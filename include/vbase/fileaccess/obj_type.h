/// \file
/// The object-type table: one constant row per kind of file that the host's records name (parts,
/// assemblies, drawings, manufacturing, exchange and image files and the others), looked up by type
/// code and by extension, with the per-kind rules for names.
///
/// The last row, code -1 "All File", answers every code that the table does not hold; an extension
/// that no row has gives -2.
#pragma once

#include "vbase/export.h"

#include <stdint.h>
#include <wchar.h>

/// Kind flags of a row.
enum {
    OBJ_TYPE_LOWER_CASE = 1, ///< names are case-insensitive and written in lower case
    OBJ_TYPE_FREE_NAMES = 2, ///< names are not checked for characters
};

/// A row of the object-type table.
typedef struct Obj_type_rec {
    int32_t code;            ///< the object type code; unique in the table
    const char* extension;   ///< upper-case extension without dot; empty in the fallback row
    const char* description; ///< display name of the kind
    int32_t name_limit;      ///< a name of 32 or more characters must be shorter than this
    int32_t host1;           ///< carried for the host application
    int32_t host2;           ///< carried for the host application
    const char* icon;        ///< icon name of the kind, or null
    int32_t model_file_type; ///< the model-file format's type number (0 for most kinds)
    uint32_t kind_flags;     ///< OBJ_TYPE_* and bits carried for the host application
    int32_t reserved;
} Obj_type_rec;

VB_BEGIN_C

/// The table's rows in table order, the fallback row last; their number in *count.
VB_API const Obj_type_rec* obj_type_table(int* count);
/// The code of an extension (any case, without dot): -2 for null or an unknown extension; the empty
/// text finds the fallback row (-1). Of several kinds with one extension, the first in the table wins.
VB_API int obj_type_from_extension(const char* extension);
/// obj_type_from_extension for a wide extension.
VB_API int obj_type_from_extension_w(const wchar_t* extension);
/// 1 when the wide extension names a kind (neither -1 nor -2).
VB_API int obj_type_extension_known_w(const wchar_t* extension);
/// The row of a code; the fallback row for a code the table does not hold.
VB_API const Obj_type_rec* obj_type_lookup(int code);
/// 1 when names of the kind keep their case.
VB_API int obj_type_keeps_case(int code);
/// 2 when names of the kind are not checked for characters, else 0.
VB_API int obj_type_free_names(int code);
/// The kind's name-length limit.
VB_API int obj_type_max_name_len(int code);
/// The kind's extension (empty for the fallback).
VB_API const char* obj_type_extension(int code);
/// Reports every row whose model-file type differs from the function's answer for its code; 1.
VB_API int obj_type_verify_ugc_types(int (*modelTypeOfCode)(int code));

VB_END_C
