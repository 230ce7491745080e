// The current language of the procedural code, the locale table and the language resource file.
#include "vbase/toolkit/lang.h"

#include "platform/codepage.h"
#include "platform/env.h"
#include "toolkit/btkLayerHooks.h"
#include "toolkit/btkText.h"
#include "toolkit/lang_internal.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_sprintf.h"
#include "vbase/toolkit/thrlib.h"
#include "vbase/toolkit/xar.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr size_t kNameSize = 64; // names and tokens hold at most 63 characters
constexpr int kLineSize = 260;   // resource lines are read in pieces of at most 259 bytes

struct Language {
    const char* name;
    int id;
};

const Language kLanguages[] = {
    {"ENGLISH", 0},     {"C", 0},           {"JAPANESE", 1},         {"FRENCH", 2},       {"GERMAN", 3},
    {"RUSSIAN", 4},     {"ITALIAN", 5},     {"SPANISH", 7},          {"GENERIC_LANG", 6}, {"KOREAN", 8},
    {"CHINESE_TW", 9},  {"CHINESE_CN", 10}, {"GENERIC_LANG_SB", 11}, {"HEBREW", 12},      {"GREEK", 13},
    {"TURKISH", 14},    {"CZECH", 15},      {"POLISH", 16},          {"HUNGARIAN", 17},   {"SLOVENIAN", 18},
    {"PORTUGUESE", 19}, {"SLOVAK", 20},
};

struct LocaleRow {
    char name[kNameSize];
    int32_t id;
    int32_t preferred;
};

struct BuiltinLocale {
    const char* name;
    int id;
    int preferred;
};

const BuiltinLocale kBuiltinLocales[] = {
    {"usascii", 0, 0},
    {"C", 0, 1},
    {"japanese", 1, 1},
    {"french", 2, 1},
    {"german", 3, 1},
    {"russian", 4, 1},
    {"ru", 4, 0},
    {"italian", 5, 1},
    {"spanish", 7, 1},
    {"usascii", 6, 1},
    {"korean", 8, 1},
    {"chinese_tw", 9, 0},
    {"chinese_cn", 10, 0},
    {"usascii", 11, 1},
    {"hebrew", 12, 1},
    {"greek", 13, 1},
    {"turkish", 14, 1},
    {"czech", 15, 1},
    {"polish", 16, 1},
    {"hungarian", 17, 1},
    {"slovenian", 18, 1},
    {"portuguese", 19, 1},
    {"slovak", 20, 1},
    {"cht", 9, 1},
    {"chinese-traditional", 9, 0},
    {"chs", 10, 1},
    {"chinese-simplified", 10, 0},
};

struct CodePageOf {
    int id;
    int codePage;
};

const CodePageOf kCodePages[] = {
    {1, 932},   {4, 1251},  {8, 949},   {9, 950},   {10, 936},  {12, 28598}, {13, 1253},
    {14, 1254}, {15, 1250}, {16, 1250}, {17, 1250}, {18, 1250}, {20, 1250},
};

// The language state.
int g_language = -1;
int g_preset = 0;
int g_japanese = 0;
int g_genericChecked = 0;
int g_genericMultibyte = 0;

// The locale table (an xar) and whether a resource file was read.
LocaleRow* g_table = nullptr;
int g_tableCount = 0;
bool g_resourceRead = false;

std::string g_setting; // the locale text handed out by lang_get_setting

// Reports a change of a static that the set of MT-safe statics holds (nothing registers them).
void CheckStatic(const char* name) {
    if (thrMTSafeStaticsSet_Contains(name))
        dbg_err_crash("AbortIfInMTSafeSet", "The program uses static/global data (%s) in an unproper way",
                      name);
}

void AddRow(const char* name, int id, int preferred) {
    LocaleRow row{};
    std::strncpy(row.name, name, kNameSize - 1);
    row.id = id;
    row.preferred = preferred;
    xar_alloc_or_append(&g_table, 1, int(sizeof(LocaleRow)), 32, &row);
    g_tableCount = xar_count(&g_table);
}

void AddBuiltinRows() {
    for (const BuiltinLocale& b : kBuiltinLocales)
        AddRow(b.name, b.id, b.preferred);
}

void EnsureTable() {
    if (!g_table) lang_locale_init();
}

// ASCII case only: the case mapping of orv_chars.h decides its Latin-1 rule from the language on
// first use, so it must not run while the language is being chosen.
std::string Upper(const char* text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

bool IsBlank(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p >= 33 && *p <= 127) return false;
    return true;
}

// The runtime locale of a locale text: a name of the locale table stands for its language's code
// page; another name must be one that libc accepts. Names of UTF codesets are refused, as the
// runtime that the language support was made for refused them.
bool SetRuntimeLocale(const char* text, int id) {
    if (Upper(text).find(".UTF") != std::string::npos) return false;
    if (vbp::RuntimeLocaleSet(text)) return true;
    if (id < 0) return false;
    vbp::RuntimeLocaleSetEmulated(text, lang_codepage(id));
    return true;
}

void FallBackToC() {
    vbp::RuntimeLocaleReset();
    lang_set_language(0);
}

// Splits a resource line at blanks, tabs and carriage returns, up to its newline.
int Tokens(const char* line, std::string* out, int most) {
    int n = 0;
    const char* p = line;
    while (*p && *p != '\n' && n < most) {
        while (*p == ' ' || *p == '\t' || *p == '\r')
            ++p;
        if (!*p || *p == '\n') break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        out[n++].assign(start, size_t(p - start));
    }
    return n;
}

// True when the line, from its first c, begins with the marker.
bool MarkerLine(const char* line, char c, const char* marker) {
    const char* at = std::strchr(line, c);
    return at && std::strncmp(at, marker, std::strlen(marker)) == 0;
}

void ReadResource(const btkFileHooks& files, void* file, const char* path) {
    enum { kSeekLocale, kSeekWindows, kEntries } state = kSeekLocale;
    char line[kLineSize];
    bool continuation = false; // the rest of a line longer than the buffer: never an entry
    for (;;) {
        int count = 0;
        if (files.readLine(file, kLineSize, &count, line) != 0 || count <= 0) return;
        bool piece = continuation;
        continuation = line[count - 1] != '\n' && count == kLineSize - 1;
        if (piece) continue;
        if (line[0] == '!') continue;
        if (state == kSeekLocale) {
            if (MarkerLine(line, '[', "[LOCALE]")) state = kSeekWindows;
            continue;
        }
        if (state == kSeekWindows) {
            if (MarkerLine(line, '{', "{WINDOWS}"))
                state = kEntries;
            else if (std::strpbrk(line, "[]"))
                return;
            continue;
        }
        if (std::strpbrk(line, "[]{}")) return;
        std::string token[2];
        if (Tokens(line, token, 2) < 2) continue;
        if (token[0].size() >= kNameSize || token[1].size() >= kNameSize) {
            dbg_printf("Token too long in %s.\n", path);
            continue;
        }
        int id = lang_id_from_name(token[0].c_str());
        if (id < 0) {
            dbg_printf("Unrecognized language \"%s\" in %s.\n", token[0].c_str(), path);
            continue;
        }
        AddRow(token[1].c_str(), id, 0);
    }
}

} // namespace

void lang_reset_state() {
    g_language = -1;
    g_preset = 0;
    g_japanese = 0;
    g_genericChecked = 0;
    g_genericMultibyte = 0;
    xar_free(&g_table);
    g_table = nullptr;
    g_tableCount = 0;
    g_resourceRead = false;
    orv_chars_reset_case_rule();
}

int btkEmulatedLocaleCodePage(const char* name) {
    int id = lang_id_from_locale(name);
    return id >= 0 ? lang_codepage(id) : -1;
}

extern "C" int lang_get_language(void) {
    if (!g_preset) lang_init();
    return g_language;
}

extern "C" int lang_set_language(int id) {
    int previous = g_language;
    CheckStatic("preset_flag");
    g_preset = 1;
    CheckStatic("language");
    g_language = id;
    CheckStatic("lang_is_japanese");
    g_japanese = id == LANG_JAPANESE;
    return previous;
}

extern "C" int lang_is_japanese(void) {
    if (!g_preset) lang_init();
    return g_japanese;
}

extern "C" int lang_init(void) {
    lang_set_language(0);
    const char* found = lang_get_setting();
    if (!found) {
        if (dbg_get_level())
            orv_printf("\nWARNING: LANG environment is not set. Using default (%s).\n",
                       Upper(lang_locale_of_id(0)).c_str());
        // The library formats numbers in the "C" numeric locale always, so "." is the decimal point
        // whatever the locale.
        return 0;
    }
    std::string text(found);
    const char* s = text.c_str();
    if (Upper(s).find(".UTF") != std::string::npos) FallBackToC();
    int id = lang_id_from_locale(s);
    if (id == -1) {
        if (SetRuntimeLocale(s, -1))
            lang_set_language(lang_generic_kind());
        else
            FallBackToC();
    } else if (id == -2) {
        FallBackToC();
    } else {
        lang_set_language(id);
        if (!SetRuntimeLocale(s, id)) FallBackToC();
    }
    return id;
}

extern "C" const char* lang_get_setting(void) {
    if (const char* orv = vbp::EnvGet("ORV_LANG")) {
        if (lang_id_from_locale(orv) == -2) {
            orv_printf("WANRNING: ORV_LANG=%s is an invalid setting.\n", orv);
        } else {
            // "LANG=<value>" into the process environment; setenv copies the value, so no length
            // limit applies.
            g_setting = orv;
            ::setenv("LANG", g_setting.c_str(), 1);
            return g_setting.c_str();
        }
    }
    if (const char* lang = vbp::EnvGet("LANG")) {
        g_setting = lang;
        return g_setting.c_str();
    }
    // The user's default language id has no counterpart on this platform: no locale text.
    return nullptr;
}

extern "C" int lang_id_from_name(const char* name) {
    if (!name) return -1;
    for (const Language& l : kLanguages)
        if (std::strcmp(l.name, name) == 0) return l.id;
    return -1;
}

extern "C" int lang_id_from_locale(const char* locale) {
    EnsureTable();
    if (!locale) return -1;
    if (IsBlank(locale)) return -2;
    for (int i = 0; i < g_tableCount; ++i)
        if (strcasecmp(g_table[i].name, locale) == 0) return g_table[i].id;
    return -1;
}

extern "C" const char* lang_locale_of_id(int id) {
    EnsureTable();
    for (int i = 0; i < g_tableCount; ++i)
        if (g_table[i].id == id) return g_table[i].name;
    return "";
}

extern "C" const char* lang_preferred_locale_of_id(int id) {
    EnsureTable();
    for (int i = 0; i < g_tableCount; ++i)
        if (g_table[i].id == id && g_table[i].preferred) return g_table[i].name;
    return "";
}

extern "C" int lang_id_is_known(int id) {
    EnsureTable();
    for (int i = 0; i < g_tableCount; ++i)
        if (g_table[i].id == id) return 1;
    return 0;
}

extern "C" int lang_codepage(int id) {
    if (id == -1) id = lang_get_language();
    for (const CodePageOf& c : kCodePages)
        if (c.id == id) return c.codePage;
    return vbp::kCodePageSystem;
}

extern "C" int lang_generic_kind(void) {
    if (!g_genericChecked) {
        const char* v = vbp::EnvGet("CUSTOM_LOCALE_IS_MULTIBYTE");
        int multibyte = 0;
        if (v && *v && std::strlen(v) < 32) {
            multibyte = strcasecmp(v, "true") == 0;
        }
        CheckStatic("generic_mb_checked");
        g_genericChecked = 1;
        CheckStatic("generic_mb");
        g_genericMultibyte = multibyte;
    }
    return g_genericMultibyte ? LANG_GENERIC : LANG_GENERIC_SB;
}

extern "C" int lang_is_generic(int id) {
    return id == LANG_GENERIC || id == LANG_GENERIC_SB;
}

extern "C" int lang_is_multibyte(int id) {
    return id == LANG_JAPANESE || id == LANG_KOREAN || id == LANG_CHINESE_TW || id == LANG_CHINESE_CN ||
           id == LANG_GENERIC;
}

extern "C" void lang_locale_init(void) {
    if (g_table) {
        dbg_printf("%s", "lang_locale_init: The locale table is already initialized!\n");
        return;
    }
    g_table = static_cast<LocaleRow*>(xar_alloc(0, int(sizeof(LocaleRow)), 32));
    if (!g_table) {
        dbg_order_debug("lang_locale_init:", "%s", "Mem alloc failed for locale_table!");
        return;
    }
    AddBuiltinRows();
    lang_load_resource(1);
    g_tableCount = xar_count(&g_table);
}

extern "C" int langLoadExtTbl(const char* path, int append) {
    if (!path) return 100;
    const btkFileHooks& files = btk_file_hooks();
    void* file = files.open(path, "r");
    if (!file) {
        dbg_printf("langLoadExtTbl: File \"%s\" could not be opened.\n", path);
        return -1;
    }
    EnsureTable();
    if (!append) {
        // Emptied, the table keeps its built-in rows.
        xar_resize(&g_table, 0);
        AddBuiltinRows();
    }
    if (!g_resourceRead) ReadResource(files, file, path);
    g_tableCount = xar_count(&g_table);
    files.close(file);
    g_resourceRead = true;
    return 0;
}

extern "C" int lang_load_resource(int append) {
    const char* directory = vbp::EnvGet("ORV_DIRECTORY");
    if (!directory) return -1;
    // ORV_DIRECTORY/text/orv_i18n.res, with this system's separator.
    std::string path = std::string(directory) + '/' + "text" + '/' + "orv_i18n.res";
    return langLoadExtTbl(path.c_str(), append);
}
