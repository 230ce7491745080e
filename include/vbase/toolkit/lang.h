/// \file
/// The current language of the procedural code: one process-wide small integer chosen on first use
/// from ORV_LANG, LANG (or the user's language, which Linux does not have), and the locale table
/// that maps locale names ("japanese", "cht", ...) to languages, extended from the language resource
/// file ORV_DIRECTORY/text/orv_i18n.res.
///
/// The language decides the code page of every multibyte and wide conversion (wstostr.h) and the
/// Latin-1 case rule (orv_chars.h). Choosing it sets the library's own runtime locale, never the
/// process's.
#pragma once

#include "vbase/export.h"

/// Language ids.
enum {
    LANG_ENGLISH = 0,
    LANG_JAPANESE = 1,
    LANG_FRENCH = 2,
    LANG_GERMAN = 3,
    LANG_RUSSIAN = 4,
    LANG_ITALIAN = 5,
    LANG_GENERIC = 6,
    LANG_SPANISH = 7,
    LANG_KOREAN = 8,
    LANG_CHINESE_TW = 9,
    LANG_CHINESE_CN = 10,
    LANG_GENERIC_SB = 11,
    LANG_HEBREW = 12,
    LANG_GREEK = 13,
    LANG_TURKISH = 14,
    LANG_CZECH = 15,
    LANG_POLISH = 16,
    LANG_HUNGARIAN = 17,
    LANG_SLOVENIAN = 18,
    LANG_PORTUGUESE = 19,
    LANG_SLOVAK = 20,
};

VB_BEGIN_C

/// The current language, chosen first when none is set.
VB_API int lang_get_language(void);
/// Sets the current language; the previous one (-1 when none was set).
VB_API int lang_set_language(int id);
/// 1 while the current language is Japanese.
VB_API int lang_is_japanese(void);
/// Chooses the language from the environment; the id found for the locale text (0 without one).
VB_API int lang_init(void);
/// The locale text to use (ORV_LANG, else LANG), or null.
VB_API const char* lang_get_setting(void);
/// The id of a LANGUAGE name (exact), or -1.
VB_API int lang_id_from_name(const char* name);
/// The id of a locale name (ignoring case): -1 not found, -2 blank.
VB_API int lang_id_from_locale(const char* locale);
/// The first locale name of the id, or "".
VB_API const char* lang_locale_of_id(int id);
/// The first preferred locale name of the id, or "".
VB_API const char* lang_preferred_locale_of_id(int id);
VB_API int lang_id_is_known(int id);
/// The code page of the language (0: the system code page); -1 means the current language.
VB_API int lang_codepage(int id);
/// 6 (multibyte) when CUSTOM_LOCALE_IS_MULTIBYTE is "true", else 11; decided once.
VB_API int lang_generic_kind(void);
VB_API int lang_is_generic(int id);
VB_API int lang_is_multibyte(int id);
/// Builds the locale table once and reads the resource file.
VB_API void lang_locale_init(void);
/// Reads a resource file into the locale table: 0; -1 when it cannot be opened; 100 for null.
VB_API int langLoadExtTbl(const char* path, int append);
/// langLoadExtTbl of the resource file under ORV_DIRECTORY; -1 when the variable is not set.
VB_API int lang_load_resource(int append);

VB_END_C
