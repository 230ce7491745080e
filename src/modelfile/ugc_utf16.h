/// \file
/// Two-byte text of model files (UTF-16 units, as fixed records and DD type 10 hold it) beside the
/// wide text of memory (wchar_t, UCS-4): conversions both ways, with surrogate pairs beyond U+FFFF.
#pragma once

#include <cstddef>
#include <string>

/// The length of a terminated two-byte text.
size_t ugc_u16len(const char16_t* text);

/// Two-byte text to wide text; an unpaired surrogate is kept as the unit's value.
std::wstring ugc_u16_to_wide(const char16_t* text, size_t n);

/// Wide text to two-byte units into out (room units, terminator included). Characters beyond
/// U+FFFF take two units; a pair that does not fit is not split. Returns the units written, without
/// the terminator.
size_t ugc_wide_to_u16(const wchar_t* text, size_t n, char16_t* out, size_t room);

/// Wide text to two-byte text as a string.
std::u16string ugc_wide_to_u16string(const wchar_t* text, size_t n);
