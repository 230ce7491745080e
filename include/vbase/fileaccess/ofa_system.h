/// \file
/// Services of the file-access layer that talk to the operating system directly: temporary file
/// names, the shell registration of numbered file versions, and two process-wide settings.
///
/// Temporary names are unpredictable and are created exclusively (mode 0600, never through a link),
/// so that no other process can take or redirect them between naming and use. Linux has no shell
/// registry: the registration reads and writes a settings store that, unless a host installs one,
/// holds nothing and refuses every write, so that it registers nothing.
#pragma once

#include "vbase/export.h"

#include <wchar.h>

VB_BEGIN_C

/// Makes a new temporary file: directory (null: TMP, TEMP, TMPDIR, /tmp, else "."), the prefix,
/// an unpredictable part of lower-case letters and digits, and the extension (with its dot). The
/// file is created empty; its name goes to out (260 bytes). 1 with a name, 0 without.
VB_API int ofa_temp_file_name(const char* directory, const char* prefix, const char* extension, char* out);
/// Registers the numbered file versions up to the wanted one with the shell: the highest version
/// registered afterwards, 0 when nothing was registered.
VB_API int ofa_register_file_versions(int highest);
/// The system tag of model-file headers, "<reserved>_<system>_<version>_<build>" (each part at most
/// 15 characters) as wide text into out (at least 64 characters): the tag's multibyte length plus
/// one; 92 for a null out.
VB_API int get_system_tag_w(wchar_t* out);
/// The model-file writer's default write option (0 off, 1 on, 2 follow another option).
VB_API int ugc_get_write_option_default(void);
/// Sets the default write option; the previous value.
VB_API int ugc_set_write_option_default(int value);

VB_END_C
