/// \file
/// Multibyte and wide text of the procedural code: whole-string and one-character conversions by the
/// current language (see lang.h), the EUC-JP, JIS X 0208 and Shift_JIS arithmetic of the Japanese
/// language, and the wide-string functions of the file-access and model-file code.
///
/// Multibyte text is the current language's: EUC-JP for Japanese (whatever the system code page),
/// Hebrew letters as the bytes 0xE0-0xFA, Latin-1 bytes for English and "C" (the euro sign as 0x80),
/// the language's code page for the others. A run from the byte (or unit) 0x01 to 0x02 is raw bytes
/// and survives a round trip unchanged, in every language that converts character by character.
///
/// Wide text is wchar_t in memory. No conversion stops the process: text that does not convert is
/// reported and cut, or replaced, as each function says.
#pragma once

#include "vbase/export.h"

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

VB_BEGIN_C

/// Wide to multibyte text of the current language; the destination needs 4 bytes per wide character
/// plus 1. Returns the destination.
VB_API char* wstostr(char* destination, const wchar_t* source);
/// Multibyte text of the current language to wide text; the destination needs one wide character per
/// byte plus 1. Returns the destination.
VB_API wchar_t* strtows(wchar_t* destination, const char* source);
/// A wide copy of the multibyte text on the memory manager; null for null (or without memory).
VB_API wchar_t* strtows_dup(const char* text);
/// A copy of the text on the memory manager; null for null.
VB_API char* str_dup(const char* text);

/// One wide character to the current language's bytes (the destination needs 8): the byte count, or
/// -1 when it does not convert.
VB_API int orv_wctomb(char* destination, wchar_t unit);
/// One multibyte character to a wide character: the bytes used, or -1. A null destination gives
/// the character's length by the EUC rule (1, 2 or 3 bytes). A limit of -1 means none.
VB_API int orv_mbtowc(wchar_t* destination, const char* text, int limit);

/// The 16-bit code of the Japanese conversions as EUC-JP bytes: 1 to 3 written.
VB_API int euc_encode_char(unsigned char* destination, uint16_t code);
/// EUC-JP bytes to their 16-bit code: the bytes used, 0 when fewer than needed are available.
VB_API int euc_decode_char(uint16_t* destination, const unsigned char* bytes, int available);
VB_API uint16_t jis_to_euc(uint16_t code);
VB_API uint16_t jis_to_euc_ss3(uint16_t code);
VB_API uint16_t euc_to_jis(uint16_t code);
/// JIS X 0208 row and cell to Shift_JIS bytes, in place; a first byte of 0 is left alone.
VB_API void jis_to_sjis(unsigned char* first, unsigned char* second);
/// Shift_JIS bytes to JIS X 0208 row and cell, in place; a first byte of 0 is left alone.
VB_API void sjis_to_jis(unsigned char* first, unsigned char* second);
/// Wide text to EUC-JP (destination: 4 bytes per wide character plus 1); a character that does not
/// convert becomes a blank.
VB_API char* unicode_str_to_euc_str(char* destination, const wchar_t* source);
/// EUC-JP to wide text (destination: one per byte plus 1); a character that does not convert ends
/// the text.
VB_API wchar_t* euc_str_to_unicode_str(wchar_t* destination, const char* source);

/// The difference of the first unequal characters of the wide text and the converted multibyte text.
VB_API int wstrcmp_mbs(const wchar_t* wide, const char* multibyte);
/// The same over at most n characters.
VB_API int wstrncmp_mbs(const wchar_t* wide, const char* multibyte, int n);

VB_API int wstrlen(const wchar_t* text);
VB_API wchar_t* wstrcopy(wchar_t* destination, const wchar_t* source);
/// Copies at most n characters and fills the rest of the n with 0.
VB_API wchar_t* wstrncpy(wchar_t* destination, const wchar_t* source, int n);
/// Appends at most n characters and terminates; n = 0 does nothing.
VB_API wchar_t* wstrncat(wchar_t* destination, const wchar_t* source, int n);
VB_API int wstrcmp(const wchar_t* a, const wchar_t* b);
VB_API int wstrncmp(const wchar_t* a, const wchar_t* b, int n);
/// wstrcmp after wchar_to_upper of both characters.
VB_API int wstricmp(const wchar_t* a, const wchar_t* b);
VB_API wchar_t* wstrchr(const wchar_t* text, wchar_t unit);
VB_API wchar_t* wstrrchr(const wchar_t* text, wchar_t unit);
/// Index of the first occurrence of the pattern, -1 when absent; an empty pattern gives the length.
VB_API int wstrindex(const wchar_t* text, const wchar_t* pattern);
/// A copy on the memory manager; null gives null.
VB_API wchar_t* wstr_dup(const wchar_t* text);

VB_END_C
