/// \file
/// The error log "msgerror.txt" in the current directory: messages are appended to it as they are
/// given. The file is opened once, on the first message, for appending, and never through a
/// symbolic link, so that no one can redirect the appends to another file.
#pragma once

#include "vbase/export.h"

#include <wchar.h>

VB_BEGIN_C

/// Appends the text (no line end is added) and pushes it to the file: 1, or 0 when the log cannot
/// be opened ("Cannot open file to log errors!" is reported once) or written.
VB_API int msg_append_error(const wchar_t* text);
/// Closes the log; the next message opens it again for appending.
VB_API void msg_close_error_log(void);

VB_END_C
