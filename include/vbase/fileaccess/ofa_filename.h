/// \file
/// Small name services of the file-access layer: splitting model-file names into location, family
/// name, extension and version, path delimiters, and the directory test.
///
/// The split results point into buffers of the calling thread that stay valid until its next call of
/// the same function.
#pragma once

#include "vbase/export.h"

#include <wchar.h>

VB_BEGIN_C

/// Splits a name as the location types parse it: location text (when on this machine), family name
/// (the base name, at most 66 characters), extension and version. Each output that is given receives
/// its text, or null when that part is empty. 0, or 11 for a name of more than 260 characters, one
/// that cannot be parsed, or a family name too long.
VB_API int parse_filename(const wchar_t* name, wchar_t** location, wchar_t** family, wchar_t** extension,
                          wchar_t** version);
/// Splits an operating-system path: the directory up to its last '/' or '\', the name up to the
/// first '.' after the first character, the extension up to the next '.' or ';', and the version
/// (which must be an integer, else the whole file name is the name). 0, or 11 for more than 260
/// characters.
VB_API int parse_os_filename(const wchar_t* path, wchar_t** directory, wchar_t** name, wchar_t** extension,
                             wchar_t** version);
/// Appends the delimiter unless the path ends in '/' or '\' already (an empty path only with
/// allowEmpty): 1 when appended; 0 also when the path has cap - 1 characters (cap -1: no bound).
VB_API int add_dir_delim(char* path, int cap, char delim, int allowEmpty);
/// Removes one final '/' or '\': 1 when removed. With keepRoot a one-character path and a separator
/// after '/', '\' or ':' stay.
VB_API int strip_dir_delim(char* path, int keepRoot);
/// 1 when the path names an existing directory; one final separator is cut in place first (roots keep
/// theirs).
VB_API int os_is_directory(char* path);

/// Converts a file name between code pages: modes 0 as it is, 1 EUC-JP, 2 JIS X 0208 code pairs
/// (two bytes of 0x21-0x7E each; other bytes stand for themselves), 3 Shift-JIS. With fromMode the
/// name is read in that mode and written as EUC-JP; with toMode it is read as EUC-JP and written in
/// that mode (only one of the two may be set). The result (at most 260 bytes) goes to out, or
/// replaces the name when out is null. 0; 1 when the result does not fit (it is empty) or a
/// character has no form in the target mode (it is kept as it was); 9 for a null name or bad modes.
VB_API int ofa_filename_converter(char* name, int fromMode, char* out, int toMode);

VB_END_C
