/// \file
/// The location type UniFilesystem (2): file records on the locations of the uniform file layer
/// ("mem:", "vfs:" and whatever else is registered there), reached through its `uni_*` functions.
///
/// Compared to the standard file system (type 1), which works on the operating system's files, this
/// type holds no files of its own: a record names a path of the uniform layer ("mem:/a/b.prt"), each
/// operation converts the record's name to the locale's character set and calls the matching
/// `uni_*` function, and the uniform layer's location does the work. Records of this type keep the
/// uniform layer's location handle as an attachment, so copies of a record keep it too.
///
/// The type exists once the host has called `ofa_register_uni_filesystem`; the library never calls
/// it itself. It also adds a hook for event 3 of the notification application "ctofa": a host that
/// raises that event calls its hooks (sequence number, first argument, int switch), and this one
/// switches the uniform layer's directory cache on (non-zero) or off.
///
/// Records of this type belong to one thread at a time, as every record of the layer.
#pragma once

#include "vbase/export.h"

VB_BEGIN_C

/// Registers location type 2 with its methods and the event-3 hook: 0. A second call finds the type
/// registered: the registry reports it and nothing more is added.
VB_API int ofa_register_uni_filesystem(void);

VB_END_C
