/// \file
/// The repair of model files that come from Windows with CR LF line ends: the test of a model
/// file's header, and a copy of the file with every CR LF pair turned into LF.
#pragma once

#include "vbase/export.h"
#include "vbase/fileaccess/ofa.h"

VB_BEGIN_C

/// Reads the head of an open record: 1 when its header line ends in CR LF (a first line beginning
/// with "#UGC" that ends in CR LF, or, after such a first line, a banner line beginning with
/// "#Orv/DESIGNER" that ends in CR LF), else 0. *status receives the first read's status; format
/// (5 bytes) receives the ninth field of a "#UGC" line (at most 4 characters), else "". The record
/// is rewound afterwards (not after a failed first read).
VB_API int ofa_header_has_crlf(Ofa_file* file, int* status, char* format);
/// Opens source ("rb", its own version) and, when its header ends in CR LF, copies it to the next
/// version of target ("wb") with every CR LF pair turned into LF (any other CR is kept, also one
/// that ends the file); both are closed: 1 with *status 0. 0 when no copy was made: *status 0 when
/// the header needs no repair (source is then left open), else the status of the failed open, read
/// or write; a target that was begun is closed and deleted, never left truncated. format (5 bytes,
/// may be null) receives the header's format field.
VB_API int ofa_copy_strip_crlf(Ofa_file* source, Ofa_file* target, int* status, char* format);

VB_END_C
