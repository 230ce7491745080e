/// \file
/// Wide text to Unicode (UTF-16 units) and back, with a safe mode that carries characters the
/// current language cannot represent through a wide text as runs of plain ASCII symbols.
///
/// The tables are made on first use from the current language: every Unicode value from 1 to 65,535
/// that converts to the language's multibyte text and back to itself maps to its wide character.
/// The currency sign at byte 0xA4 of the language's code set stands for the euro sign (the
/// currency switch 0, the default) or for the general currency sign (1). Characters beyond U+FFFF
/// become surrogate pairs on the UTF-16 side.
///
/// Safe-mode text: plain wide characters of the language, and for each run of other characters
/// the begin marker "=%%%", three symbols per UTF-16 unit (bits 15-10, 9-5 and 4-0 of the unit, as
/// symbols of the alphabet "-0-9A-Z_a-z") and the end marker "%=".
///
/// Conversions never report success for an incomplete result: they keep what they converted,
/// terminate it, and answer -1 (reported) when a character could not be converted.
///
/// The code-set tables of the East Asian and single-byte code sets (JIS X 0201, JIS X 0208 keyed by
/// Shift_JIS, JIS X 0212, KS X 1001 Hangul, Big5, GB 2312 and the Windows single-byte pages) are
/// made at run time from the system's converters (glibc iconv), not from data of their own.
#pragma once

#include "vbase/export.h"

#include <stdint.h>
#include <wchar.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

/// Entries of the Unicode-to-wide table (indexed by Unicode value; entry 0 unused).
#define UC_UNICODE_ENTRIES 65536

/// One pair of the wide-to-Unicode table, sorted by wide character.
typedef struct uc_wide_pair {
    wchar_t wide;
    char16_t unicode;
} uc_wide_pair;

VB_BEGIN_C

/// Wide text to UTF-16 units into output (two units per character and a terminator); the currency
/// character becomes U+20AC unless the currency switch is set. The units written.
VB_API int OrvWstrToUnicode(const wchar_t* input, char16_t* output);
/// Wide text (safe-mode text when safe_expected) to at most room - 1 units and a terminator: the
/// units written, or -1 for null arguments and for text that did not convert to its end.
VB_API int OrvsafeWstrToSizedUnicode_low(const wchar_t* input, int safe_expected, char16_t* output, int room);
/// The same with safe mode expected.
VB_API int OrvsafeWstrToSizedUnicode(const wchar_t* input, char16_t* output, int room);
/// count UTF-16 units to wide text: units the language lacks become safe-mode runs when safe is set
/// (and end the conversion, -1, when it is not). Markers and symbols are written only while they fit
/// below the room; the result counts every unit, marker and symbol whether written or not. -1 for
/// null arguments.
VB_API int OrvsafeUnicodeToSizedWstr_low(const char16_t* input, int count, int safe, wchar_t* output,
                                         int room);
/// The same in safe mode.
VB_API int OrvsafeUnicodeToSizedWstr(const char16_t* input, int count, wchar_t* output, int room);
/// The wide character of a Unicode value, 0 when the language has none.
VB_API wchar_t uc_uni_to_wchar(uint32_t unicode);
/// Sets the currency switch (0: the currency character is the euro sign, 1: the general currency
/// sign) and answers it.
VB_API int implement__display_florin(int on);
/// The currency switch.
VB_API int uc_currency_switch(void);

/// Fills a Unicode-to-wide table of UC_UNICODE_ENTRIES entries from the code-set tables of the
/// current language, each code converted by the language's own multibyte conversion (an entry set
/// before is kept), and, when pairs is given, makes a wide-to-Unicode table (malloc; sorted by wide
/// character) of the table's entries. The rows that converted.
VB_API int uc_load_code_set_tables(wchar_t* unicode_to_wide, uc_wide_pair** pairs, int* pair_count);
/// Copies at most n units and a terminator: the units copied.
VB_API int uc_copy_wstr_n(int n, const wchar_t* input, wchar_t* output);
/// The user-area code of a Shift_JIS code (high byte 0xF0-0xF8, low byte 0x40-0xFC): code - 0x40;
/// else 0.
VB_API int uc_sjis_user_area(int code);

/// The value part of a label text "label|value" by mode (0 the label, 1 the value or the whole
/// text, 2 the value or nothing, 3 a copy); a value in single quotes loses them. A new text on the
/// memory manager (free with memmgr_freemem), null for null.
VB_API wchar_t* uc_label_value(const wchar_t* text, int mode);
/// uc_label_value with the trimming mode.
VB_API wchar_t* uc_label_value_default(const wchar_t* text);
VB_API void uc_set_trim_mode(int mode);
VB_API int uc_trim_mode(void);
/// Four option words for the embedding application (each 1 by default); each setter answers its value.
VB_API int uc_set_option_1(int value);
VB_API int uc_set_option_2(int value);
VB_API int uc_set_option_3(int value);
VB_API int uc_set_option_4(int value);
VB_API int uc_option_1(void);
VB_API int uc_option_2(void);
VB_API int uc_option_3(void);
VB_API int uc_option_4(void);

VB_END_C
