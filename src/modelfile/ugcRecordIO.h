/// \file
/// The record operations of the file-access layer that the model-file code uses, as one table.
///
/// Every byte of a model file, of its external tag files and of the message files is read and written
/// through these operations, with the file-access layer's own names, arguments and status codes
/// (0 success, 1 failure, 5 nothing read, 9 bad argument, 10 not open, 11 invalid record, ...).
/// Each slot corresponds one to one with the operation of the same name: `read_file` is
/// `ofa_read_file`, `ugc_tag_control` is `ofaloc_ugc_tag_control`, and so on. File positions are
/// 64-bit (`long`) in memory.
///
/// The table in use is bound by ugc_bind_record_io() at file-access load. Until then every slot
/// answers its operation's failure: opening gives no record, stream operations give 11 (invalid
/// record), queries answer "nothing". A table bound later replaces all slots at once.
#pragma once

#include "vbase/fileaccess/ofa.h"

#include <wchar.h>

/// The record operations, one slot per file-access function.
struct ugc_record_io {
    // Records: allocation, names, opening and closing.
    int (*alloc_orv_file)(Ofa_file** record);                                          ///< ofa_alloc_orv_file
    int (*free_orv_file)(Ofa_file** record);                                           ///< ofa_free_orv_file
    int (*dispose)(Ofa_file** record);                                                 ///< ofa_dispose
    int (*set_name_low)(Ofa_file* record, Ofa_file* base, const char* text, int mode); ///< ofa_set_name_low
    Ofa_file* (*fopen_name_low)(const char* name, const char* mode, int versionMode);  ///< ofa_fopen_name_low
    int (*fopen)(Ofa_file* record, int versionMode, const char* mode);                 ///< ofa_fopen
    int (*close)(Ofa_file* record);                                                    ///< ofa_close
    int (*delete_file)(Ofa_file* record, int mode);                                    ///< ofa_delete_file

    // Streams.
    int (*read_file)(Ofa_file* record, int n, int* count, void* buffer); ///< ofa_read_file
    int (*write_file)(Ofa_file* record, int n, const void* buffer);      ///< ofa_write_file
    int (*flush_file)(Ofa_file* record);                                 ///< ofa_flush_file
    int (*get_file_position)(Ofa_file* record, long* position);          ///< ofa_get_file_position
    int (*set_file_position)(Ofa_file* record, long position);           ///< ofa_set_file_position
    int (*unwind_file)(Ofa_file* record);                                ///< ofa_unwind_file
    int (*get_file_size)(Ofa_file* record, long* size);                  ///< ofa_get_file_size
    int (*fgets)(Ofa_file* record, int n, int* count, char* buffer);     ///< ofa_fgets
    int (*fputs)(Ofa_file* record, const char* text);                    ///< ofa_fputs

    // Names and the record's location.
    int (*get_file_name)(Ofa_file* record, int select, char* buffer);        ///< ofa_get_file_name
    int (*get_full_name)(Ofa_file* record, char* buffer);                    ///< ofa_get_full_name
    int (*get_location_string)(Ofa_file* record, char* buffer, int* type);   ///< ofaloc_get_location_string
    int (*is_remote_mounted)(Ofa_file* record);                              ///< ofa_is_remote_mounted
    int (*ugc_tag_control)(Ofa_file* record, const wchar_t* tag, int value); ///< ofaloc_ugc_tag_control
    int (*is_workspace_location)(Ofa_file* record);                          ///< ofaloc_is_workspace_location
    int (*set_content_hints)(Ofa_file* record, const wchar_t* model, int dependency, int flags,
                             const wchar_t* category); ///< ofa_set_content_hints

    // The error log "msgerror.txt": appends the text as it is; 1 when written.
    int (*append_error)(const wchar_t* text); ///< msg_append_error

    // The process-wide write option default of model files (0 off, 1 on, 2 with enciphering).
    int (*get_write_option_default)(void);      ///< ugc_get_write_option_default
    int (*set_write_option_default)(int value); ///< ugc_set_write_option_default
};

/// The table in use.
const ugc_record_io& ugc_rio();

/// Binds a table (every slot must be set); null binds the table that answers failures. Returns the
/// table bound before, so that a caller can put it back.
const ugc_record_io* ugc_bind_record_io(const ugc_record_io* table);
