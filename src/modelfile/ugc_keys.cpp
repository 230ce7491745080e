// Portion keys: fresh tag keys, the key table of a context, the key material setting and the
// derived key of the key-table tag.
#include "vbase/modelfile/ugc_portion.h"

#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_format_constants.h"
#include "modelfile/ugc_utf16.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string.h>

// The name takes 72 bytes and the key 16, with no padding. The row array is allocated with this
// element size, and ugc_free_key_table multiplies it by the row count to know how much to wipe.
static_assert(sizeof(ugc_key_row) == 88, "a key row is 36 two-byte units and four words");

namespace {

constexpr int kKeyRowGrowth = 5;
constexpr int kMaxKeyName = 34;
constexpr int kKeyWords = 14;
constexpr int kKeyTextLength = 14;
constexpr int kTextMixVersion = 1269; // above it the key text is mixed into the key words
constexpr const char* kKeyFileSetting = "UGC_KEY_FILE";

/// The key material of an installation.
struct KeyMaterial {
    uint32_t words[kKeyWords] = {};
    unsigned char text[kKeyTextLength] = {};
    uint32_t first[3] = {}; // the first word is first[0] * version + first[1] * second, xor first[2]
};

void wipe(void* p, size_t n) {
    if (p && n) explicit_bzero(p, n);
}

// Orders names by plain code-unit value, without regard to locale. A shorter name sorts before its
// extensions: "AB" against "ABC" gives 0 - 'C', which is negative. findRow searches by this order
// and ugc_record_tag_key inserts by it, so a change here affects both.
int compareUnits(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (*a != *b || !*a) return static_cast<int>(*a) - static_cast<int>(*b);
    }
}

// Reads one 32-bit hexadecimal word at p, advancing it past the word and the blanks after it.
bool hexWord(const char*& p, uint32_t* out) {
    while (*p == ' ' || *p == '\t')
        ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
    uint64_t v = 0;
    int digits = 0;
    // Takes up to nine digits so that an overlong word is noticed rather than cut: "123456789"
    // leaves digits at 9 and is refused below. Nine digits need 36 bits, hence the 64-bit
    // accumulator.
    for (; digits < 9; ++p) {
        const char c = *p;
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) break;
        v = v * 16 + static_cast<uint64_t>(d);
        ++digits;
    }
    if (digits == 0 || digits > 8) return false;
    // The digits must be followed by a blank or the end of the line, so "12G4" fails instead of
    // being read as 0x12.
    if (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
    // Skipping the trailing blanks lets the caller test lineEnds(p) directly after the last word
    // of a line.
    while (*p == ' ' || *p == '\t')
        ++p;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool lineEnds(const char* p) {
    return *p == '\0' || *p == '\n' || *p == '\r';
}

// Loads the key material that the setting names; false with the reason in why (a text that never
// holds any of the file's content).
bool loadKeyMaterial(KeyMaterial* m, char* why, size_t room) {
    const char* path = vbp::EnvGet(kKeyFileSetting);
    if (!path || !*path) {
        std::snprintf(why, room, "the setting %s names no key file", kKeyFileSetting);
        return false;
    }
    std::FILE* in = std::fopen(path, "re");
    if (!in) {
        std::snprintf(why, room, "the key file that %s names cannot be read", kKeyFileSetting);
        return false;
    }
    char line[512];
    int words = 0, lineNumber = 0;
    bool text = false, first = false, ok = true;
    while (ok && std::fgets(line, sizeof line, in)) {
        ++lineNumber;
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (lineEnds(p) || *p == '#') continue;
        // The key words may be spread over several "words" lines, because the count carries on
        // from line to line.
        if (std::strncmp(p, "words", 5) == 0 && (p[5] == ' ' || p[5] == '\t')) {
            p += 5;
            while (ok && !lineEnds(p)) {
                uint32_t w = 0;
                // The count is tested first, so a fifteenth word fails the load before it could be
                // stored past the array.
                ok = words < kKeyWords && hexWord(p, &w);
                if (ok) m->words[words++] = w;
            }
        } else if (std::strncmp(p, "text ", 5) == 0 && !text) {
            p += 5;
            // The text is taken exactly as it stands up to the line end, blanks included, and must
            // be 14 characters long.
            size_t n = std::strcspn(p, "\r\n");
            ok = n == static_cast<size_t>(kKeyTextLength);
            if (ok) std::memcpy(m->text, p, static_cast<size_t>(kKeyTextLength));
            text = true;
        } else if (std::strncmp(p, "first", 5) == 0 && (p[5] == ' ' || p[5] == '\t') && !first) {
            p += 5;
            for (int i = 0; i < 3 && ok; ++i)
                ok = hexWord(p, &m->first[i]);
            ok = ok && lineEnds(p);
            first = true;
        } else {
            // Reached by an unknown keyword and also by a second "text" or "first" line, since
            // those branches accept their keyword once.
            ok = false;
        }
    }
    // The error flag has to be read while the stream is still open. The line buffer is wiped
    // afterwards because it held key material.
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    wipe(line, sizeof line);
    if (!ok || readError) {
        std::snprintf(why, room, "the key file that %s names is not valid (line %d)", kKeyFileSetting,
                      lineNumber);
        return false;
    }
    // Each line may be valid and the file still incomplete, so completeness is checked only after
    // the last line.
    if (words != kKeyWords || !text || !first) {
        std::snprintf(why, room, "the key file that %s names lacks %s", kKeyFileSetting,
                      words != kKeyWords ? "its 14 key words"
                      : !text            ? "its key text"
                                         : "its first-word rule");
        return false;
    }
    return true;
}

// Returns the table even when its row array could not be made; findRow treats null members as
// empty, and ugc_record_tag_key tries the allocation again.
ugc_key_table* makeTable(ugc_file* f) {
    auto* t = static_cast<ugc_key_table*>(memmgr_getmem_set(f->pool, sizeof(ugc_key_table)));
    if (!t) return nullptr;
    t->spin = -1;
    t->rnum = -1;
    t->stud = -1;
    t->members = static_cast<ugc_key_row*>(
        xar_alloc_set(f->pool, 0, static_cast<int>(sizeof(ugc_key_row)), kKeyRowGrowth));
    return t;
}

// The key table row index of a tag name, or the insertion place (found false).
int findRow(const ugc_key_table* t, const char16_t* name, bool* found) {
    const int n = t->members ? xar_count(&t->members) : 0;
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compareUnits(t->members[mid].tag, name);
        if (c == 0) {
            *found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    *found = false;
    // Here lo is the index of the first row that sorts after the name. With rows A, C, E and the
    // name D, mid 1 moves lo to 2, mid 2 moves hi to 1, and 2 is returned, the place between C and
    // E.
    return lo;
}

// A tag name as two-byte units: false when it has more than 34 characters.
bool keyName(const wchar_t* tag, char16_t (&out)[UGC_TOC_NAME]) {
    // Clears the whole array because ugc_record_tag_key copies all of it into the row, including
    // the units after the name.
    std::memset(out, 0, sizeof out);
    if (!tag) return false;
    const size_t n = std::wcslen(tag);
    if (n > static_cast<size_t>(kMaxKeyName)) return false;
    // A character may need two units, so a name within 34 characters can still exceed the room.
    // Comparing the stored count with the full converted length refuses such a name rather than
    // keeping it cut.
    return ugc_wide_to_u16(tag, n, out, kMaxKeyName + 1) == ugc_wide_to_u16string(tag, n).size();
}

} // namespace

void ugc_set_error_text(ugc_file* f, const char* function, const char* format, ...) {
    // Formats into a local buffer first, so an argument may point into f->errorText itself.
    // Overlong text is cut to the size of that field.
    char text[sizeof f->errorText];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::memcpy(f->errorText, text, sizeof text);
    dbg_err_crash(function, "%s", text);
}

extern "C" {

// Fills bits / 32 words and ignores the remainder: 100 bits give 3 words. The caller's array must
// have room for them. On failure the words are zeroed and 0 is returned.
int ugc_make_random_key(int bits, uint32_t* words_out) {
    if (!words_out || bits < 32) return 0;
    const int n = bits / 32;
    if (!vbp::RandomBytes(words_out, static_cast<unsigned long>(n) * sizeof(uint32_t))) {
        wipe(words_out, static_cast<size_t>(n) * sizeof(uint32_t));
        return 0;
    }
    for (int i = 0; i < n; ++i)
        words_out[i] *= kUgcKeyMultiplier;
    return 1;
}

ugc_key_table* ugc_key_table_init(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return nullptr;
    // Repeated calls return the existing table, so keys recorded earlier are kept.
    if (!f->keys) f->keys = makeTable(f);
    return f->keys;
}

ugc_key_table* ugc_get_key_table(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f ? f->keys : nullptr;
}

// Wipes the rows and then the table before giving up their memory. The row count must be taken
// before xar_free, and clearing f->keys makes a second call harmless and lets a later init build a
// new table.
void ugc_free_key_table(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->keys) return;
    ugc_key_table* t = f->keys;
    if (t->members) {
        wipe(t->members, static_cast<size_t>(xar_count(&t->members)) * sizeof(ugc_key_row));
        xar_free(&t->members);
    }
    wipe(t, sizeof *t);
    memmgr_freemem(t);
    f->keys = nullptr;
}

// Returns 0 for a new name and UGC_UPDATED when an existing row's key was replaced, so a name has
// one row. The key must supply the four words of a row.
int ugc_record_tag_key(ugc_file* context, const wchar_t* tag_name, const uint32_t* key) {
    ugc_file* f = ugc_valid(context);
    if (!f || !key) return UGC_INVALID;
    char16_t name[UGC_TOC_NAME];
    if (!keyName(tag_name, name)) return UGC_INVALID;
    ugc_key_table* t = ugc_key_table_init(f);
    if (!t) return UGC_INVALID;
    if (!t->members)
        t->members = static_cast<ugc_key_row*>(
            xar_alloc_set(f->pool, 0, static_cast<int>(sizeof(ugc_key_row)), kKeyRowGrowth));
    bool found = false;
    const int at = findRow(t, name, &found);
    if (found) {
        std::memcpy(t->members[at].memb, key, sizeof t->members[at].memb);
        return UGC_UPDATED;
    }
    ugc_key_row row{};
    std::memcpy(row.tag, name, sizeof row.tag);
    std::memcpy(row.memb, key, sizeof row.memb);
    // Inserting at the place findRow gave keeps the rows sorted, which the binary search depends
    // on.
    xar_insert(&t->members, at, 1, &row);
    wipe(&row, sizeof row);
    return 0;
}

int ugc_find_tag_key(ugc_file* context, const wchar_t* tag_name, uint32_t* key_out) {
    ugc_file* f = ugc_valid(context);
    // When the result is 0, here or below, key_out has not been touched.
    if (!f || !key_out || !f->keys || !f->keys->members) return 0;
    char16_t name[UGC_TOC_NAME];
    if (!keyName(tag_name, name)) return 0;
    bool found = false;
    const int at = findRow(f->keys, name, &found);
    if (!found) return 0;
    std::memcpy(key_out, f->keys->members[at].memb, sizeof f->keys->members[at].memb);
    return 1;
}

// Runs the full load and discards the result, so it reports whether ugc_derive_file_key could get
// its material at this moment.
int ugc_key_material_available(void) {
    KeyMaterial m;
    char why[160];
    const bool ok = loadKeyMaterial(&m, why, sizeof why);
    wipe(&m, sizeof m);
    return ok ? 1 : 0;
}

// Writes eight words to words_out, or none when the key material cannot be loaded. The result
// depends on the file's version and second number, so both must be set beforehand and be the same
// for writing and reading.
int ugc_derive_file_key(ugc_file* context, uint32_t* words_out) {
    ugc_file* f = ugc_valid(context);
    if (!f || !words_out) return UGC_INVALID;
    KeyMaterial m;
    char why[160];
    if (!loadKeyMaterial(&m, why, sizeof why)) {
        wipe(&m, sizeof m);
        ugc_set_error_text(f, "ugc_derive_file_key",
                           "enciphering or deciphering \"FeatRefData\" is refused: %s", why);
        return UGC_REFUSED;
    }
    const auto version = static_cast<uint32_t>(f->version);
    const auto second = static_cast<uint32_t>(f->secondNumber);
    uint32_t w = (m.first[0] * version + m.first[1] * second) ^ m.first[2];
    words_out[0] = w;
    for (int i = 1; i < 8; ++i) {
        const int pair = i - 1;
        // The 14 words form seven pairs, and bit number pair of second picks one word of each.
        // With second = 5, the picks are words 1, 2, 5, 6, 8, 10 and 12.
        uint32_t k = m.words[2 * pair + ((second >> pair) & 1u)];
        // The 14 text characters also form seven pairs; "AB" gives 0x00410042.
        if (f->version > kTextMixVersion)
            k ^=
                (static_cast<uint32_t>(m.text[2 * pair]) << 16) | static_cast<uint32_t>(m.text[2 * pair + 1]);
        // Each word is built from the one before it, so a difference in the first word carries on
        // through the chain.
        w = std::rotl(w + k, 13) ^ k;
        words_out[i] = w;
    }
    wipe(&m, sizeof m);
    wipe(&w, sizeof w);
    return 0;
}

} // extern "C"
