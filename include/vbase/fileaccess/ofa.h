/// \file
/// The file-access layer's file records and the calls made on them by the toolkit's own files and
/// the kernel's temporary files.
///
/// Status codes: 0 success, 1 failure (or nothing more to read), 6 out of memory, 8 file open,
/// 9 bad argument, 10 not open, 11 invalid record.
#pragma once

#include "vbase/export.h"

#include <stdio.h>

#ifdef __cplusplus
struct Ofa_file;
#else
typedef struct Ofa_file Ofa_file;
#endif

/// The longest name a record holds, in bytes; a longer name is refused, never cut.
#define OFA_MAX_NAME 260

VB_BEGIN_C

/// Stores a new, empty record through the pointer: 0; 11 for a null address, 6 without memory.
VB_API int ofa_alloc_orv_file(Ofa_file** file);
/// Frees a record and clears the variable: 0; 8 while it is open, 11 for a null or invalid record.
VB_API int ofa_free_orv_file(Ofa_file** file);
/// Opens the name with the mode ("r" read, "w" write anew, "a" append; "+" adds the other
/// direction, "b" reads and writes bytes as they are). Names are absolute local paths or
/// "stdio://in", "stdio://out", "stdio://err". Version mode 0 opens the name as given. Null when
/// the name is not claimed, too long, or cannot be opened.
VB_API Ofa_file* ofa_fopen_name_low(const char* name, const char* mode, int versionMode);
/// Reads the next line, newline kept, at most size - 1 bytes, and terminates it; count receives
/// the bytes stored. 0 line read; 1 (count 0) nothing more; 9 bad argument; 10 not open for
/// reading; 11 invalid record. Text-mode reads give "\r\n" as "\n".
VB_API int ofa_fgets(Ofa_file* file, int size, int* count, char* buffer);
/// Formats and writes: 0; 1 when formatting or writing fails; 10 not open for writing; 11 invalid.
VB_API int ofa_fprintf(Ofa_file* file, const char* format, ...) VB_PRINTF(2, 3);
/// Closes the record when open and frees it, clearing the variable: 0 (also for a null variable);
/// 11 for an invalid record; a close error is returned and the record kept.
VB_API int ofa_dispose(Ofa_file** file);
/// The process-wide record of "stdio://err", opened for writing on first use; null when that
/// first attempt failed.
VB_API Ofa_file* ofa_get_stderr(void);
/// Gives the record its full name: 0; 11 for a null record or name.
VB_API int ofa_set_name(Ofa_file* file, const char* name);
/// The process's record of the current directory, made on first use.
VB_API Ofa_file* ofa_get_cur_dir(void);
/// Copies the record's full name, terminated, into the buffer (room for 4096 bytes): 0; 1 when
/// the record has no name; 11 for a null argument.
VB_API int ofa_get_full_name(Ofa_file* file, char* buffer);
/// The record's object type: -5 a directory, 0 a file, -1 not known.
VB_API short ofa_get_obj_type(Ofa_file* file);
/// Lists the regular files and directories of the directory record whose names match one of the
/// 32-byte patterns of the extensible array (the address of its variable; null matches all). Flag
/// 8 sorts by name, then version number. The records array is malloc'd: the caller frees each
/// record with ofa_free_named_file, then the array. 0; 3 when the directory cannot be read; 6
/// without memory; 11 for a bad argument.
VB_API int ofa_scandir_all(Ofa_file* directory, int flags, void* patterns, int* count, Ofa_file*** records);
/// Frees a named record (one of a scan, or one named by ofa_set_name) and clears the variable.
VB_API int ofa_free_named_file(Ofa_file** file);
/// The C library's fopen of the name with the mode.
VB_API FILE* orv_fopen(const char* name, const char* mode);
/// The host's run mode; nothing sets it, so 0.
VB_API int orv_get_run_mode(void);

VB_END_C
