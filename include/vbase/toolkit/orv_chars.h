/// \file
/// Small text services of the procedural code: case mapping that knows the Latin-1 letters of the
/// Western European languages, the glob matcher with brace alternatives, the rule for valid object
/// names, path-separator conversion and a few numeric text checks.
///
/// The Latin-1 rule is on for the current languages FRENCH, GERMAN, ITALIAN, SPANISH and PORTUGUESE
/// and is decided once per process, on first use.
#pragma once

#include "vbase/export.h"

#include <wchar.h>

VB_BEGIN_C

VB_API int char_to_upper(int byte);
VB_API int char_to_lower(int byte);
VB_API void str_to_upper(const char* source, char* destination);
VB_API void str_to_lower(const char* source, char* destination);
VB_API wchar_t wchar_to_upper(wchar_t unit);
VB_API wchar_t wchar_to_lower(wchar_t unit);
VB_API int wstr_to_lower(const wchar_t* source, wchar_t* destination);

/// Matches the text against the pattern (* ? [set] [!set] \c {alt,alt}): 1 or 0. With the
/// leading-dot flag, a "." that starts the text matches only a literal ".". Time is polynomial in
/// the lengths of pattern and text.
VB_API int orv_glob_match(const char* pattern, const char* text, int leadingDot);

/// Wildcard mode of the name rule ("*", "?", "$" and one "<...>" part allowed); the previous mode.
VB_API int name_allow_wildcards(void);
VB_API void name_disallow_wildcards(void);
VB_API int is_name_char(int byte);
VB_API int wstr_is_name_char(wchar_t unit);
/// The length of the valid leading part of the name.
VB_API int wname_valid_length(const wchar_t* name);
VB_API int wname_has_bad_char(const wchar_t* name);
VB_API int name_has_bad_char(const char* name);

/// Mode 3: "\" and "|" become "/"; mode 4: "/" and "|" become "\"; other modes change nothing.
VB_API void path_separators_convert(char* text, int mode, int unused);
/// Copies the source when it fits in size bytes (0); else the destination becomes empty (1).
VB_API int str_copy_bounded(const char* source, int size, char* destination);
VB_API int str_is_blank(const char* text);
/// A decimal text without leading zeros that fits 16 bits; anything else gives 0.
VB_API int str_to_short(const char* text);
VB_API int wstr_is_integer(const wchar_t* text);

VB_END_C
