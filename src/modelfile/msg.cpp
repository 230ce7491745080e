// The message catalogue: numbered message files, the message database, directive expansion, the
// display chain, missing-translation reports and pseudo-translation.
#include "vbase/modelfile/msg.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_scan.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/orv_call.h"
#include "vbase/toolkit/thrlib.h"
#include "vbase/toolkit/wstostr.h"
#include "toolkit/wstostr_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kIndexLineMax = 260;
constexpr int kDecoratedLimit = 263;
constexpr int kPseudoLimit = 4096;
constexpr int kTraceTextMax = 245;
// Debug levels tested with dbg_level_active. Several can be active at once, and their effects on
// one text then add up.
constexpr int kLevelPrefixes = 43;
constexpr int kLevelPseudo = 744;
constexpr int kLevelQuoteThree = 1010;
constexpr int kLevelGoOnAfterMissingDigit = 1958;
constexpr int kLevelClassPrefixDisplay = 674257;
constexpr int kLevelClassPrefixLookup = 6742571;

struct ClassRow {
    int letter;
    const wchar_t* prefix;
    const char* name;
};

// The first row doubles as the fallback of classRow for an unknown letter, so it must stay first.
const ClassRow kClasses[] = {
    {MSG_CLASS_NONE, L"U:", "Unclassed"},
    {'P', L"P:", "Prompt"},
    {'I', L"I:", "Info"},
    {'W', L"W:", "Warning"},
    {'E', L"E:", "Error"},
    {'C', L"C:", "Critical"},
    {'D', L"D:", "Default"},
    {'L', L"L:", "Label"},
};

const ClassRow& classRow(int letter) {
    for (const ClassRow& r : kClasses)
        if (r.letter == letter) return r;
    return kClasses[0];
}

// What the embedding application installed.
msg_file_row* g_rows = nullptr;
int g_rowCount = 0;
// Row of the file loaded last, or -1. msg_read_ID_file links that row's next to the file it loads,
// which chains the files in load order.
int g_lastLoaded = -1;
msg_db_slot* g_db = nullptr;
int g_dbSize = 0;
msg_output_fn g_output = nullptr;
thrMutex* g_lock = nullptr;
std::atomic<int> g_display{1};
std::atomic<int> g_trail{1};
std::atomic<int> g_dbTrace{0};
std::atomic<int> g_crashOnMissing{-1}; // -1 until CRASH_ON_MISSING_TRANS_ENTRY was read

// Buffers of the calling thread.
thread_local wchar_t t_message[MSG_TEXT_MAX + 64];
// Holds a looked-up text that a debug level changed. msg_db_lookup returns a pointer to it, so the
// next changed look-up on the same thread overwrites the text.
thread_local wchar_t t_decorated[kDecoratedLimit + 1];
thread_local std::string t_narrow;
// The unexpanded text this thread displayed last; msg_display_va compares against it to tell a new
// text from a repeated one.
thread_local std::wstring t_previous;

std::string narrow(const std::wstring& w) {
    return wstostr_string(w.c_str(), w.size());
}

// Null gives an empty string. The buffer has one wide character per byte plus the terminator, so
// it relies on a byte never giving more than one.
std::wstring wide(const char* text) {
    if (!text) return std::wstring();
    std::vector<wchar_t> w(std::strlen(text) + 1);
    strtows(w.data(), text);
    return w.data();
}

void setMessage(const std::wstring& text) {
    // One element of t_message is kept for the terminator; a longer text is cut.
    const size_t n = std::min(text.size(), static_cast<size_t>(MSG_TEXT_MAX + 63));
    std::wmemcpy(t_message, text.data(), n);
    t_message[n] = L'\0';
}

// Everything from 0x80 up counts as a letter, so keys in other scripts still hash and compare by
// their text. lower folds A to Z alone, so those characters stay case-sensitive.
bool significant(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c >= 0x80;
}

wchar_t lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The key without its class prefix ("%C" and a letter).
const wchar_t* keyBody(const wchar_t* key, int* cls) {
    // A character must follow "%C"; a bare "%C" is left as part of the key. Without a prefix *cls
    // is not written, so callers set a default first.
    if (key && key[0] == L'%' && key[1] == L'C' && key[2]) {
        if (cls) *cls = static_cast<int>(key[2]);
        return key + 3;
    }
    return key;
}

// The letters and digits of a key, lower-cased, without "%" and digit pairs.
std::wstring keyLetters(const wchar_t* key) {
    std::wstring out;
    key = keyBody(key, nullptr);
    for (const wchar_t* p = key; p && *p; ++p) {
        // Skips "%" and its digit, but the type letter after them stays. "%CEFile %1s missing"
        // loses "%CE", then "%1" and the blanks, and gives "filesmissing".
        if (*p == L'%' && p[1] >= L'0' && p[1] <= L'9') {
            ++p;
            continue;
        }
        if (significant(*p)) out.push_back(lower(*p));
    }
    return out;
}

template <typename F> intptr_t callHost(const char* name, F&& call) {
    // A host function that is not bound is skipped and counts as returning 0, so the module also
    // works without the host's trail and comment functions.
    if (!orv_is_bound(name)) return 0;
    return call(orv_call(name));
}

void appendError(const std::wstring& text) {
    ugc_rio().append_error(text.c_str());
}

// Pseudo-translation at debug level 744 makes crash raise signal 11, once.
void pseudoMode() {
    static std::atomic<bool> set{false};
    // The exchange lets one caller through, even when several threads get here together.
    if (!set.exchange(true)) crash_set_signal_mode(1);
}

std::wstring pseudo(const std::wstring& text, int limit) {
    pseudoMode();
    // The limit passed on includes the terminator, so the result has at most limit - 1 characters.
    std::vector<wchar_t> out(static_cast<size_t>(limit) + 1);
    msg_pseudo_translate(text.c_str(), out.data(), limit);
    return out.data();
}

// Reads exactly n bytes; false when fewer come.
bool readExactly(Ofa_file* record, char* buffer, int n) {
    int done = 0;
    while (done < n) {
        int got = 0;
        const int status = ugc_rio().read_file(record, n - done, &got, buffer + done);
        // Status 5 is accepted like 0 as long as bytes came, and the loop asks again for the rest.
        // A read that brings nothing ends it, so a short file cannot loop forever.
        if ((status != 0 && status != 5) || got <= 0) return false;
        done += got;
    }
    return true;
}

void freeRow(msg_file_row& row) {
    std::free(row.index);
    std::free(row.text);
    // With both pointers null, msg_read_ID_file sees the row as not loaded and reads the file
    // again on the next request.
    row.index = nullptr;
    row.text = nullptr;
}

// --- expansion ----------------------------------------------------------------------------------

bool isDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// The format part "(...)" of a directive as a printf flag, width and precision text; false for a
// character that does not belong there.
bool formatPart(const wchar_t* p, size_t* used, std::string* part) {
    *used = 0;
    part->clear();
    if (*p != L'(') return true;
    size_t i = 1;
    // Flags may repeat, while width and precision take at most three digits each. "(-08.3l)" gives
    // the part "-08.3" with 8 characters used. On a bad part *used stays 0 and the caller rejects
    // the directive.
    while (p[i] == L'-' || p[i] == L'0' || p[i] == L'+' || p[i] == L' ' || p[i] == L'#')
        part->push_back(static_cast<char>(p[i++]));
    int digits = 0;
    while (isDigit(p[i]) && digits < 3) {
        part->push_back(static_cast<char>(p[i++]));
        ++digits;
    }
    if (p[i] == L'.') {
        part->push_back('.');
        ++i;
        digits = 0;
        while (isDigit(p[i]) && digits < 3) {
            part->push_back(static_cast<char>(p[i++]));
            ++digits;
        }
    }
    // The "l" is accepted but dropped: printed passes an int or a double, and a length modifier
    // would no longer match the int.
    if (p[i] == L'l') ++i;
    if (p[i] != L')') return false;
    *used = i + 1;
    return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// One conversion with a printf format built from a checked format part.
template <typename T> std::wstring printed(const std::string& part, char type, T value) {
    // The type letter must fit T: 'd' with an int, 'e', 'f' and 'g' with a double. A wide width
    // such as 999 is cut to the 599 characters the buffer holds.
    const std::string format = "%" + part + type;
    char text[600];
    const int n = std::snprintf(text, sizeof text, format.c_str(), value);
    if (n < 0) return std::wstring();
    return wide(text);
}
#pragma GCC diagnostic pop

// The double rule of "f" without a format part.
bool wantsExponent(double v) {
    // Outside 0.0001 to 10000 the digits beyond the fourth decimal decide. 0.00005 times 10000
    // leaves the fraction 0.5, so it is written with an exponent; 20000.5 leaves 0 and stays
    // fixed, as does zero.
    const double m = std::fabs(v);
    if (m > 1e16) return true;
    if (m >= 0.0001 && m <= 10000) return false;
    double whole;
    const double fraction = std::modf(m * 10000, &whole);
    return fraction >= 0.05 && fraction <= 0.95;
}

std::wstring translated(const std::wstring& key) {
    // Report is 0, so a text that is no key of the database is not reported as missing and stands
    // for itself. The result is copied at once because it may lie in the thread's buffer.
    if (const wchar_t* t = msg_db_lookup(key.c_str(), nullptr, 0)) return t;
    return key;
}

} // namespace

extern "C" {

void msg_set_file_table(msg_file_row* rows, int count) {
    // The table is kept by pointer and msg_read_ID_file writes into its rows, so it must outlive
    // its use here. The last-loaded row is forgotten because its number belongs to the former
    // table.
    g_rows = rows;
    g_rowCount = rows ? std::max(count, 0) : 0;
    g_lastLoaded = -1;
}

void msg_set_database(msg_db_slot* slots, int n) {
    // The slots are not copied. n must be the size they were filled with by msg_db_insert, since
    // the hash is taken modulo n and another size would start the search elsewhere.
    g_db = slots;
    g_dbSize = slots ? std::max(n, 0) : 0;
}

void msg_set_output(msg_output_fn output) {
    g_output = output;
}

void msg_set_lock(thrMutex* lock) {
    // Taken by msg_display_va around a whole display; with null, displays are not serialised.
    g_lock = lock;
}

int msg_set_display(int on) {
    return g_display.exchange(on ? 1 : 0);
}

int msg_set_trail(int on) {
    return g_trail.exchange(on ? 1 : 0);
}

int msg_set_db_trace(int on) {
    return g_dbTrace.exchange(on ? 1 : 0);
}

int msg_db_hash(const wchar_t* key, int n) {
    if (n <= 0) return 0;
    // The weight grows by 7 before each letter, so the order of letters counts. "ab" with n = 100
    // gives 97 * 18 + 98 * 25 = 4196, slot 96. Working on keyLetters makes keys that match hash
    // alike; a key without letters gives 0.
    uint64_t weight = 11, sum = 0;
    for (wchar_t c : keyLetters(key)) {
        weight += 7;
        sum += static_cast<uint64_t>(static_cast<uint32_t>(c)) * weight;
    }
    return static_cast<int>(sum % static_cast<uint64_t>(n));
}

int msg_db_keys_match(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return 0;
    const std::wstring la = keyLetters(a), lb = keyLetters(b);
    // Keys made of punctuation alone have no letters and would all be equal, so their bodies are
    // compared exactly, still without the class prefix.
    if (la.empty() && lb.empty()) return std::wcscmp(keyBody(a, nullptr), keyBody(b, nullptr)) == 0 ? 1 : 0;
    return la == lb ? 1 : 0;
}

int msg_db_insert(msg_db_slot* slots, int n, const wchar_t* key, const wchar_t* message) {
    if (!slots || n <= 0 || !key) return -1;
    const int start = msg_db_hash(key, n);
    // Linear probing from the hash slot, wrapping at the end. A matching key already present is
    // not replaced: the new one lands further on, and msg_db_lookup finds the earlier one first.
    // Key and message are stored as pointers, so the caller keeps them alive. A full table gives
    // -1.
    for (int i = 0; i < n; ++i) {
        const int s = (start + i) % n;
        if (!slots[s].key) {
            slots[s].key = key;
            slots[s].message = message;
            return s;
        }
    }
    return -1;
}

// --- numbered message files ---------------------------------------------------------------------

int msg_read_ID_file(int file) {
    static const char* const kName = "msg_read_ID_file:";
    if (!g_rows || file < 0 || file >= g_rowCount) {
        fatal_error_log(kName, "fileID %d is out of range :: Total Files == %d", file, g_rowCount);
        return 0;
    }
    msg_file_row& row = g_rows[file];
    // A loaded file is not read again, so msg_translate can call this for every message.
    if (row.index && row.text) return 1;
    const ugc_record_io& io = ugc_rio();
    if (!row.record || io.fopen(row.record, 0, "r") != 0) {
        fatal_error_log(kName, "file with ID %d cannot be open", file);
        return 0;
    }
    bool ok = false;
    // Checked before allocating, since a negative count would turn into a huge size_t.
    if (row.index_count < 0 || row.text_size < 0) {
        fatal_error_log(kName, "There is not enogh memory for file %d", file);
    } else {
        // The entries run from 0 to index_count inclusive, hence one more than the count; the loop
        // below reads a line for each.
        row.index =
            static_cast<int32_t*>(std::calloc(static_cast<size_t>(row.index_count) + 1, sizeof(int32_t)));
        row.text = static_cast<char*>(std::calloc(static_cast<size_t>(row.text_size) + 1, 1));
        char header[MSG_FILE_HEADER];
        if (!row.index || !row.text) {
            fatal_error_log(kName, "There is not enogh memory for file %d", file);
        } else if (!readExactly(row.record, header, MSG_FILE_HEADER)) {
            fatal_error_log(kName, "Problem with setting position in file %d", file);
        } else {
            ok = true;
            for (int i = 0; ok && i <= row.index_count; ++i) {
                // The buffer is zero-filled and one character larger than the read asks for, so
                // ugc_scan finds a terminator.
                char line[kIndexLineMax + 2] = {};
                int count = 0;
                int32_t offset = 0;
                if (io.fgets(row.record, kIndexLineMax + 1, &count, line) != 0 || count <= 0 ||
                    ugc_scan(line, "%d", &offset) != 1) {
                    fatal_error_log(kName, "Problem with reading index from file %d", file);
                    ok = false;
                    break;
                }
                row.index[i] = offset;
            }
            if (ok && !readExactly(row.record, row.text, row.text_size)) {
                fatal_error_log(kName, "Problem with reading text from file %d", file);
                ok = false;
            }
        }
    }
    // Reached by every path after a successful open, so failures above set ok or leave it false
    // instead of returning.
    io.close(row.record);
    if (!ok) {
        freeRow(row);
        return 0;
    }
    row.text[row.text_size] = '\0';
    // The new row ends the chain before the previous one is linked to it. A failed load has
    // returned by now and leaves the chain as it was.
    row.next = -1;
    if (g_lastLoaded >= 0 && g_lastLoaded < g_rowCount) g_rows[g_lastLoaded].next = file;
    g_lastLoaded = file;
    return 1;
}

int msg_translate(int id, const wchar_t** text) {
    // The number holds the file in bits 20 to 31, the class letter in bits 12 to 19 and the index
    // in the low 12. 0x345007 is file 3, letter 0x45 ('E'), index 7; msg_lookup takes out the
    // letter.
    const int file = (id >> 20) & 0xFFF;
    const int index = id & 0xFFF;
    char error[160];
    bool found = false;
    std::wstring result;
    if (!msg_read_ID_file(file)) {
        std::snprintf(error, sizeof error, "msg_translate: ERROR: message file %d not found", file);
    } else {
        const msg_file_row& row = g_rows[file];
        // Offsets in the file count from index_base, so it is subtracted to get a position in
        // row.text. The index is checked first to keep the array from being read past its last
        // entry.
        const int64_t offset = index <= row.index_count ? int64_t{row.index[index]} - row.index_base : -1;
        if (index > row.index_count || offset < 0 || offset >= row.text_size) {
            std::snprintf(error, sizeof error,
                          "msg_translate: ERROR: message %d not found in message file %d", index, file);
        } else {
            const char* s = row.text + offset;
            // The search for the terminator stops at the end of the text area, so a last text
            // without one ends there.
            size_t n = strnlen(s, static_cast<size_t>(row.text_size - offset));
            if (n > MSG_TEXT_MAX) {
                // A text of a message file never stops the process: it is cut.
                dbg_err_crash("msg_translate", "message %d of file %d is longer than %d bytes", index, file,
                              MSG_TEXT_MAX);
                n = MSG_TEXT_MAX;
            }
            result = wide(std::string(s, n).c_str());
            if (dbg_level_active(kLevelPseudo)) result = pseudo(result, kPseudoLimit);
            if (dbg_level_active(kLevelPrefixes)) {
                char base[OFA_MAX_NAME + 1] = {};
                ugc_rio().get_file_name(row.record, 8, base);
                result = wide(base) + L".msg_" + result;
            }
            found = true;
        }
    }
    if (!found) {
        // The error line takes the place of the message, so *text is set even when 0 is returned.
        result = wide(error);
        if (lang_get_language() > 0) {
            dbg_printf("%s. \n", error);
        } else if (dbg_is_test_mode()) {
            dbg_err_crash("msg_translate", "%s", error);
        } else {
            report_missing_trans_entry(result.c_str(), wide(lang_locale_of_id(lang_get_language())).c_str());
        }
    }
    setMessage(result);
    // The pointer is to the calling thread's buffer and holds until its next msg_translate.
    if (text) *text = t_message;
    return found ? 1 : 0;
}

// --- the message database -----------------------------------------------------------------------

const wchar_t* msg_db_lookup(const wchar_t* key, int* class_letter, int report) {
    if (class_letter) *class_letter = MSG_CLASS_NONE;
    if (!key) return nullptr;
    const std::string k = narrow(key);
    if (!g_db || g_dbSize <= 0) {
        dbg_printf("Message DB wasn't loaded.\nMessage not found : %s\n", k.c_str());
        dbg_printf("Please check text tree.\n");
        appendError(L"\nMessage DB wasn't loaded.\nMessage Not Found:\n  " + std::wstring(key) + L"\n");
        if (dbg_is_test_mode()) crash();
        return nullptr;
    }
    const int start = msg_db_hash(key, g_dbSize);
    const msg_db_slot* hit = nullptr;
    for (int i = 0; i < g_dbSize; ++i) {
        const msg_db_slot& s = g_db[(start + i) % g_dbSize];
        // Inserts fill the first free slot from the hash on, so a free slot proves the key is
        // absent. Emptying a slot in the middle of such a run would hide the keys behind it.
        if (!s.key) break;
        if (msg_db_keys_match(s.key, key)) {
            hit = &s;
            break;
        }
    }
    if (!hit) {
        if (report && !dbg_is_off()) {
            report_missing_trans_entry(key, L"hash-based message lookup");
            appendError(L"Message '" + std::wstring(key) + L"' not found.\n");
        }
        return nullptr;
    }
    int cls = MSG_CLASS_NONE;
    keyBody(hit->key, &cls);
    // The class of the stored key wins; the prefix of the key asked for counts when the stored one
    // has none.
    if (cls == MSG_CLASS_NONE) keyBody(key, &cls);
    if (class_letter) *class_letter = cls;
    std::wstring message = hit->message ? hit->message : L"";
    if (g_dbTrace.load()) {
        const std::wstring keyLine = L"MSG_DB KEY " + std::wstring(key).substr(0, kTraceTextMax);
        const std::wstring msgLine = L"MSG_DB MSG " + message.substr(0, kTraceTextMax);
        for (const std::wstring* line : {&keyLine, &msgLine})
            callHost("trl_comment_ws", [&](orv_function fn) {
                return reinterpret_cast<intptr_t (*)(const wchar_t*)>(reinterpret_cast<void (*)(void)>(fn))(
                    line->c_str());
            });
    }
    // The order of the changes matters: pseudo-translation comes first so that it leaves the
    // prefixes alone, and the class prefix ends up outermost, as in "E:hash-based_text".
    bool decorated = false;
    if (dbg_level_active(kLevelPseudo)) {
        message = pseudo(message, kDecoratedLimit);
        decorated = true;
    }
    if (dbg_level_active(kLevelPrefixes)) {
        message = L"hash-based_" + message;
        decorated = true;
    }
    if (dbg_level_active(kLevelClassPrefixLookup)) {
        message = std::wstring(classRow(cls).prefix) + message;
        decorated = true;
    }
    // An unchanged text is returned as the slot's own pointer, at full length; only a changed one
    // is cut to fit the thread's buffer.
    if (!decorated) return hit->message ? hit->message : L"";
    message.resize(std::min(message.size(), static_cast<size_t>(kDecoratedLimit)));
    std::wmemcpy(t_decorated, message.c_str(), message.size() + 1);
    return t_decorated;
}

const char* msg_db_lookup_mb(const char* key, int* class_letter) {
    if (class_letter) *class_letter = MSG_CLASS_NONE;
    if (!key) return nullptr;
    const wchar_t* found = msg_db_lookup(wide(key).c_str(), class_letter, 1);
    if (!found) return nullptr;
    // Copied into the thread's string, so the returned pointer holds until the next call on the
    // same thread.
    t_narrow = narrow(found);
    return t_narrow.c_str();
}

int msg_lookup(int by_id, int id, const wchar_t* key, int* class_letter, const wchar_t** text, int* id_out) {
    if (class_letter) *class_letter = MSG_CLASS_NONE;
    if (text) *text = nullptr;
    if (id_out) *id_out = by_id ? id : 0;
    if (by_id) {
        const wchar_t* t = nullptr;
        // On failure the error line msg_translate leaves behind is not passed on: *text stays
        // null.
        if (!msg_translate(id, &t)) return 0;
        const int letter = (id >> 12) & 0xFF;
        if (class_letter) *class_letter = letter ? letter : MSG_CLASS_NONE;
        if (text) *text = t;
        return 1;
    }
    const wchar_t* t = msg_db_lookup(key, class_letter, 1);
    if (!t) return 0;
    if (text) *text = t;
    return 1;
}

// --- expansion ----------------------------------------------------------------------------------

int msg_fmt(wchar_t* output, int room, const wchar_t* message, va_list args) {
    if (!output || room <= 0) return -1;
    output[0] = L'\0';
    if (!message) return 0;
    // The argument words the message uses: one per digit up to the highest.
    int highest = -1;
    for (const wchar_t* p = message; *p; ++p)
        if (p[0] == L'%' && isDigit(p[1]) && p[2] != L'q')
            highest = std::max(highest, static_cast<int>(p[1] - L'0'));
    // Every argument is a pointer, also for numbers. A message that uses "%2d" alone still takes
    // three from the list, for digits 0, 1 and 2, so callers must pass the lower ones too. The
    // digit of "%1q" names a quote and takes none.
    void* words[10] = {};
    for (int i = 0; i <= highest; ++i)
        words[i] = va_arg(args, void*);

    std::wstring out;
    for (size_t i = 0; message[i]; ++i) {
        const wchar_t c = message[i];
        if (c != L'%') {
            out.push_back(c);
            continue;
        }
        const wchar_t next = message[i + 1];
        if (next == L'%') {
            out.push_back(L'%');
            ++i;
            continue;
        }
        if (next == L'Q') {
            // Quote directives are copied as they are and converted in the second pass below,
            // which therefore also converts those brought in by an argument's text.
            out += L"%Q";
            ++i;
            continue;
        }
        if (!isDigit(next)) {
            if (dbg_level_active(kLevelGoOnAfterMissingDigit)) {
                dbg_err_crash(" msg_fmt", "Missing digit after %% in message: \"%s\"",
                              narrow(message).c_str());
                out.push_back(L'%');
                continue;
            }
            dbg_printf("msg_fmt: Missing digit after %% in message: \"%s\"\n", narrow(message).c_str());
            // The output was emptied at the start, so a failed expansion leaves an empty string
            // rather than half a message.
            return -1;
        }
        if (message[i + 2] == L'q') {
            out.push_back(L'%');
            out.push_back(next);
            out.push_back(L'q');
            i += 2;
            continue;
        }
        void* word = words[next - L'0'];
        size_t used = 0;
        std::string part;
        const bool partOk = formatPart(message + i + 2, &used, &part);
        // A bad format part becomes type '?', which ends in the default case and fails the
        // expansion.
        const wchar_t type = partOk ? message[i + 2 + used] : L'?';
        // An empty "()" counts as a format part: it switches off both the "4.4" default and the
        // exponent rule.
        const bool hasPart = used > 0;
        switch (type) {
        case L'd':
            out += printed(part, 'd', word ? *static_cast<const int32_t*>(word) : 0);
            break;
        case L'f': {
            const double v = word ? *static_cast<const double*>(word) : 0.0;
            if (!hasPart && wantsExponent(v))
                out += printed("4.4", 'e', v);
            else
                out += printed(hasPart ? part : "4.4", 'f', v);
            break;
        }
        case L'e':
            out += printed(hasPart ? part : "4.4", 'e', word ? *static_cast<const double*>(word) : 0.0);
            break;
        case L'g':
            out += printed(part, 'g', word ? *static_cast<const double*>(word) : 0.0);
            break;
        case L's':
            out += wide(static_cast<const char*>(word));
            break;
        case L'S':
            out += translated(wide(static_cast<const char*>(word)));
            break;
        case L'W':
            out += translated(word ? static_cast<const wchar_t*>(word) : L"");
            break;
        case L'w':
            out += word ? static_cast<const wchar_t*>(word) : L"";
            break;
        default:
            dbg_printf(" msg_fmt : %%%c : unknown type\n",
                       type < 0x80 && type >= 0x20 ? static_cast<char>(type) : '?');
            dbg_printf(" check messages text file ");
            return -1;
        }
        // The loop's own step adds the last character. For "%1(5.2)f" used is 5, so i moves by 7
        // and then 1, the directive's 8 characters.
        i += 2 + used;
    }
    // Quote directives become the quote marker: 0x03 and the digit ("%Q" stands for 2, or 3).
    if (out.compare(0, 2, L"%Q") == 0) out.erase(0, 2);
    // A "%Q" at the very start has just been removed and leaves no marker. One further on does:
    // "A%QB" becomes A, 0x03, 2, B.
    std::wstring done;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == L'%' && i + 1 < out.size() && out[i + 1] == L'Q') {
            done.push_back(0x03);
            done.push_back(dbg_level_active(kLevelQuoteThree) ? L'3' : L'2');
            ++i;
        } else if (out[i] == L'%' && i + 2 < out.size() && isDigit(out[i + 1]) && out[i + 2] == L'q') {
            done.push_back(0x03);
            done.push_back(out[i + 1]);
            i += 2;
        } else {
            done.push_back(out[i]);
        }
    }
    // Room includes the terminator. A longer text is cut and logged, and the call still returns 0.
    const size_t limit = static_cast<size_t>(room) - 1;
    if (done.size() > limit) {
        dbg_order_debug("orve_conv_spec_proc", "Message truncated by %d char(s):\n  %s ...",
                        static_cast<int>(done.size() - limit), narrow(done).c_str());
        done.resize(limit);
    }
    std::wmemcpy(output, done.c_str(), done.size() + 1);
    return 0;
}

// --- display ------------------------------------------------------------------------------------

int msg_display_ws_low(const wchar_t* text, int class_letter, int id, int number, int new_text,
                       int to_trail) {
    std::wstring t = text ? text : L"";
    // Comes before the change of 'L' to 'D' below, so a label shows "L:" while the output function
    // and the trail receive 'D'.
    if (dbg_level_active(kLevelClassPrefixDisplay)) t = std::wstring(classRow(class_letter).prefix) + t;
    if (class_letter == 'L') {
        class_letter = 'D';
        dbg_order_debug("msg_display_ws_low", "label %s id %d number %d", narrow(t).c_str(), id, number);
    }
    if (g_output)
        g_output(t.c_str(), 0, class_letter, new_text);
    else
        dbg_order_debug("msg_putwstr", "Function is NULL");
    if (g_trail.load() && to_trail) {
        std::wstring trail = t;
        const size_t bars = t.find(L"|||");
        // The trail gets the part after the bars in brackets: "Not found|||abc" becomes "Not found
        // [abc]". The output function has already received the text with its bars.
        if (bars != std::wstring::npos) trail = t.substr(0, bars) + L" [" + t.substr(bars + 3) + L"]";
        callHost("msg_put_in_trl", [&](orv_function fn) {
            return reinterpret_cast<intptr_t (*)(const wchar_t*, intptr_t)>(
                reinterpret_cast<void (*)(void)>(fn))(trail.c_str(), class_letter);
        });
    }
    return 1;
}

int msg_display_va(int by_id, int id, const wchar_t* key, va_list args) {
    if (!g_display.load()) return 0;
    // Held through look-up, expansion, the host calls and the output function, so all of these run
    // under the lock. Every path below must reach the unlock.
    if (g_lock) thrMutex_Lock(g_lock);
    int result = -1;
    int cls = MSG_CLASS_NONE;
    const wchar_t* found = nullptr;
    if (msg_lookup(by_id, id, key, &cls, &found, nullptr)) {
        const std::wstring unexpanded = found; // the lookup buffers serve the expansion too
        callHost("stop_action", [](orv_function fn) { return fn(); });
        wchar_t expanded[MSG_DISPLAY_ROOM];
        // Expansion reads from a copy, which leaves the caller's list where it was.
        va_list copy;
        va_copy(copy, args);
        const int ok = msg_fmt(expanded, MSG_DISPLAY_ROOM, unexpanded.c_str(), copy);
        va_end(copy);
        if (ok == 0) {
            // Unexpanded texts are compared, so the same message with other arguments counts as
            // repeated and passes 0. The previous text changes after a successful expansion, not
            // after a failed one.
            const int newText = !t_previous.empty() && t_previous == unexpanded ? 0 : 1;
            msg_display_ws_low(expanded, cls, id, id & 0xFFF, newText, 1);
            t_previous = unexpanded;
            result = 0;
        }
    }
    if (g_lock) thrMutex_Unlock(g_lock);
    return result;
}

int msg_display(int id, ...) {
    // The arguments after id must be pointers to the values, as msg_fmt reads them.
    va_list args;
    va_start(args, id);
    const int r = msg_display_va(1, id, nullptr, args);
    va_end(args);
    return r;
}

int report_missing_trans_entry(const wchar_t* item, const wchar_t* language) {
    dbg_info_message("MISSING_TRANS_ENTRY", "Item '%s' is missing from the language version of %s",
                     narrow(item ? item : L"").c_str(), narrow(language ? language : L"").c_str());
    int mode = g_crashOnMissing.load();
    // The environment is read on the first report and the answer kept. Threads that meet here read
    // the same setting and store the same value. Just the exact text "true" switches the crash on.
    if (mode < 0) {
        const char* v = std::getenv("CRASH_ON_MISSING_TRANS_ENTRY");
        mode = v && v[0] && std::strlen(v) < 32 && std::strcmp(v, "true") == 0 ? 1 : 0;
        g_crashOnMissing.store(mode);
        if (mode) dbg_info_message("MISSING_TRANS_ENTRY", "Crash on missing translation entries enabled.");
    }
    if (mode)
        dbg_err_crash("MISSING_TRANS_ENTRY", "Missing translation entry, forcing application to crash.");
    return 1;
}

int msg_class_text(int class_letter, wchar_t* output) {
    const ClassRow& r = classRow(class_letter);
    const int n = static_cast<int>(std::wcslen(r.prefix));
    // The output needs room for the prefix and its terminator, 3 characters with the present
    // table. A null output asks for the length alone.
    if (output) std::wmemcpy(output, r.prefix, static_cast<size_t>(n) + 1);
    return n;
}

int msg_pseudo_translate(const wchar_t* text, wchar_t* output, int room) {
    if (!output || room <= 0) return 0;
    output[0] = L'\0';
    if (!text) return 0;
    const std::wstring t = text;
    auto put = [&](const std::wstring& s) {
        const size_t n = std::min(s.size(), static_cast<size_t>(room) - 1);
        std::wmemcpy(output, s.data(), n);
        output[n] = L'\0';
        return static_cast<int>(n);
    };
    // Answers are normalised instead of marked, so that code comparing them still recognises them.
    // These two cases return 0 although text was written; otherwise the result is the number of
    // characters written.
    if (t == L"yes" || t == L"YES" || t == L"SPG ANSWER YES") {
        put(L"YES");
        return 0;
    }
    if (t == L"no" || t == L"NO" || t == L"SPG ANSWER NO") {
        put(L"NO");
        return 0;
    }
    // The two strings pair by position, so they must keep the same length and order.
    static const wchar_t kPlain[] = L"aioueAIUOE";
    static const wchar_t kMarked[] = L"\u00E1\u00ED\u00F5\u00FC\u00E9\u00C1\u00CD\u00DC\u00D6\u00C9";
    // Text from the first bar on is carried over unmarked and put after the closing bracket, which
    // keeps the "|||" split of the display working.
    const size_t bar = std::min(t.find(L'|'), t.size());
    std::wstring head = t.substr(0, bar);
    // Goes word by word. A word that starts with "<" and has more after it, or with a single "%",
    // is kept whole, so tags and directives survive.
    for (size_t i = 0; i < head.size();) {
        if (head[i] == L' ') {
            ++i;
            continue;
        }
        size_t end = head.find(L' ', i);
        if (end == std::wstring::npos) end = head.size();
        const bool keep =
            (head[i] == L'<' && i + 1 < end) || (head[i] == L'%' && (i + 1 >= end || head[i + 1] != L'%'));
        if (!keep)
            for (size_t j = i; j < end; ++j)
                if (const wchar_t* v = std::wcschr(kPlain, head[j])) head[j] = kMarked[v - kPlain];
        i = end;
    }
    const std::wstring tail = t.substr(bar);
    const int len = static_cast<int>(t.size());
    // Without room for both brackets and one more character, the marked text goes out without
    // them, cut if necessary.
    if (len + 3 > room - 1) return put(head + tail);
    const char* setting = std::getenv("PIGLATIN_TAIL");
    // Going through unsigned char keeps a byte from 0x80 up from becoming a negative character.
    const wchar_t tailChar =
        setting && setting[0] ? static_cast<wchar_t>(static_cast<unsigned char>(setting[0])) : L'!';
    // k - 1 tail characters stretch the text by about a fifth, at most 9. A text of 24 characters
    // gives 25 * 20 / 100 = 5, so 4 are added and the result has 30 with the brackets; up to 8
    // characters none are added. The next line lowers k to what the room allows.
    int k = std::clamp((len + 1) * 20 / 100, 1, 10);
    k = std::min(k - 1, room - 1 - len - 2) + 1;
    return put(L"[" + head + std::wstring(static_cast<size_t>(std::max(k - 1, 0)), tailChar) + L"]" + tail);
}

} // extern "C"
