/// \file
/// The reader's front end of a model file: the header with its kind and age checks, the repair of
/// files whose lines end in CR LF, the unpacking of whole-file compressed files, and the end of the
/// work on a file.
///
/// A model file holds, in this order: the header ("#UGC..." and, for header form 2, its "#-" lines),
/// comment lines, the banner line ("#Orv/", "#QM/" or "#VELMORA"), the first table of contents, the
/// body, the tag structures, the end marker "#END_OF_UGC" and, optionally, user data.
///
/// Repaired and unpacked copies are temporary files made exclusively for the context (mode 0600);
/// they are deleted when the context is freed, also after a failure. Unpacking stops with a failure
/// when the copy would grow beyond the setting UGC_UNPACK_LIMIT (bytes; unset: 256 times the packed
/// size, at least 256 MiB, at most 4 GiB), so that a small file cannot fill the disk.
#pragma once

#include "vbase/export.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_header.h"

#include <stdint.h>
#include <wchar.h>

/// The post function of ugc_get_header: (context, pmeta info record, file version, pmeta argument).
typedef void (*ugc_post_fn)(ugc_file* context, ugc_header_answer* info, int version, void* pmeta_argument);

/// Expected types with a meaning of their own.
enum {
    UGC_EXPECT_HEADER_ONLY = 29, ///< read only the header: no type, age or line-end checks
    UGC_EXPECT_ANY = 35,         ///< any type, without the age check
    UGC_EXPECT_NO_LOOKUP = 56,   ///< the type is taken as it is
};

/// The catalogue message shown for a file too new for this build.
#define UGC_MSG_TOO_NEW 0xE45019

VB_BEGIN_C

/// Reads the header of the context's file and checks it: true when the file may be used; false
/// after the input was closed (ugc_close_input: the context must not be used any more). language,
/// subtype and second may be null; text (a wide buffer of UGC_HEADER_WORD characters, may be null)
/// receives the name a header gives.
VB_API int ugc_get_header(ugc_file* context, int expected_type, int* language, void* pmeta_argument,
                          ugc_post_fn post, wchar_t* text, int* subtype, int check_compression,
                          int header_in_buffer, int* second);
/// Frees what the context holds, disposes of its record and returns its memory: 0, 100 when freeing
/// reported a problem, 0 for a null or invalid context ("invalid file").
VB_API int ugc_close_input(ugc_file* context);
/// Frees what the context holds (the read-ahead thread is stopped, temporary copies are deleted)
/// and clears its validity tag: 1, or 92 for a null or invalid context. The context's memory stays
/// for ugc_delete_file.
VB_API int ugc_free(ugc_file* context);
/// Nonzero when the file's lines end in CR LF (cached).
VB_API int ugc_check_dos_file(ugc_file* context);
/// Copies the file with LF line ends to a temporary file and works on the copy: 1, or 0 when the
/// correction was refused or failed.
VB_API int ugc_correct_dos_file(ugc_file* context);
/// Unpacks a file whose bytes after plain_bytes are one compressed stream into a temporary copy
/// and works on the copy: 1, or 0 on failure.
VB_API int ugc_decompress_to_copy(ugc_file* context, int64_t plain_bytes, int type);
/// The file's first-line text (old files of some types), or "NULL".
VB_API const wchar_t* ugc_get_first_line(ugc_file* context);
/// Marks the file as paused (no tag structures are inserted while it is) or not.
VB_API void ugc_set_paused(ugc_file* context, int paused);
/// Sets the content version of tag structures written from now on (0: 1360).
VB_API void ugc_set_write_version(ugc_file* context, int version);
/// Sets the retrieval options of the context (not copied; null: the defaults).
VB_API void ugc_set_options(ugc_file* context, DbmsOp_Info* options);

VB_END_C
