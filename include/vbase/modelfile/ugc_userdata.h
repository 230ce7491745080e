/// \file
/// The end marker of a model file's data ("#END_OF_UGC") and the user data the host may keep
/// behind it ("#UGC_USER_DATA"; files before version 960 close it with a last line
/// "#END_OF_USER_DATA").
///
/// While a tag structure is inserted into an older file whose user data ends the file, that user
/// data is kept aside in a temporary file made exclusively for the context (mode 0600) and appended
/// again after the new tag structure; the temporary file is deleted once the copy succeeded.
#pragma once

#include "vbase/export.h"
#include "vbase/fileaccess/ofa.h"
#include "vbase/modelfile/ugc_file.h"

/// The host's consumer of user data, bound under the name "unload_user_data": (wide name buffer of
/// 32 characters, context, line buffer holding the "#UGC_USER_DATA" line, 1023); non-zero when it
/// consumed the section.
typedef int (*ugc_unload_user_data_fn)(wchar_t* name, ugc_file* context, char* line, int room);

VB_BEGIN_C

/// Handles the end marker in the line buffer: 1 when it was handled (or the file is older than
/// version 105), 0 when the line buffer holds no end marker.
VB_API int ugc_read_user_data(ugc_file* context);
/// Positions the context at the end marker line: 0, or 100 when there is none (position restored).
VB_API int ugc_find_end_marker(ugc_file* context);
/// Positions the context at the "#UGC_USER_DATA" line behind the end marker: 0, 100 when there is
/// none, 99 for a null context.
VB_API int ugc_go_to_user_data(ugc_file* context);
/// 105 when a file older than version 960 ends with user data right after its end marker, -1 when
/// not, 99 for a null context or a newer file. The position is restored.
VB_API int ugc_has_trailing_user_data(ugc_file* context);
/// Copies trailing user data into a new temporary record: 0 with the record (null when there is
/// nothing to keep), 100 on failure.
VB_API int ugc_save_user_data(ugc_file* context, Ofa_file** record_out);
/// Appends the saved user data behind the end marker and deletes the temporary record: 0, 127
/// when the file cannot be made writable, or the failing step's status (the temporary file is then
/// kept). The record variable is emptied.
VB_API int ugc_restore_user_data(ugc_file* context, Ofa_file** record);

VB_END_C
