// The header of a model file: reading it, parsing its first line and its "#-" metadata lines, the
// type and subtype names, compatibility numbers and the retrieval options.
#include "vbase/modelfile/ugc_header.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_lock.h"
#include "modelfile/ugc_scan.h"
#include "modelfile/ugc_utf16.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_call.h"
#include "vbase/toolkit/wstostr.h"
#include "toolkit/wstostr_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

// Collects header text from an open record into a per-thread buffer, then parses that text in
// separate calls. The read keeps the first line and, for form 2, the "#-" lines up to the end
// line. Parsing splits the text again, takes the numbers from the first line, and gathers the "#-"
// lines into one ugc_pmeta record. When a target is given and the host has bound a loader, both
// results are also handed to it. Type names, compatibility numbers and default retrieval records
// come from static tables that need no prior read.
static_assert(sizeof(ugc_header_answer) == 72, "the host's answer record is 72 bytes");

namespace {

constexpr int kInvalidRecord = 92; // a missing or invalid options record
constexpr int kFirstLineMax = 255;
constexpr int kFurtherLineMax = 256;
constexpr int kMaxHeaderLines = 48;
constexpr int kBannerVersion = 960; // from this version on the header gives the banner position
constexpr char kEndLine[] = "#-END_OF_UGC_HEADER";
// The compare length is the 19 characters of the text without its terminator, so a line that goes
// on with CR or LF still matches.
constexpr size_t kEndLineCompare = 19;

// The header text of the calling thread's last read.
thread_local char t_header[UGC_HEADER_SIZE];

std::string narrow(const wchar_t* w) {
    return w ? wstostr_string(w, std::wcslen(w)) : std::string();
}

// The messages of the header reader, each followed by a line end.
enum class Message { CannotOpen, BadMagic, HeaderError };

// A null sink makes this silent, and a null name prints as an empty one. The text is a local
// string, so the sink may use the pointer only during the call.
void say(ugc_message_sink sink, Message m, const wchar_t* name) {
    if (!sink) return;
    std::string text;
    switch (m) {
    case Message::CannotOpen:
        text = narrow(name) + "  : can not open for reading\n";
        break;
    case Message::BadMagic:
        text = narrow(name) + "  : can not open for reading, bad magic number\n";
        break;
    case Message::HeaderError:
        text = "Error in header_file\n";
        break;
    }
    sink(text.c_str());
}

// Reads one line of at most max bytes through the record; false on a read failure.
bool readLine(Ofa_file* record, char* line, int max) {
    int count = 0;
    line[0] = '\0';
    const int status = ugc_rio().fgets(record, max + 1, &count, line);
    // A count of zero is a failure even with a good status. This is what stops the form 2 loop at
    // the end of the data.
    if (status != 0 || count <= 0) return false;
    line[std::min(count, max)] = '\0';
    return true;
}

// The header form after the colon of the first word, and the word cut at its colon.
int formOf(char* word) {
    // The word is changed in place: "#UGC:2" becomes "#UGC" and gives 2. No colon, or no digits
    // after it, gives form 0. Callers that need the full word must copy it first.
    char* colon = std::strchr(word, ':');
    if (!colon) return 0;
    *colon = '\0';
    return std::atoi(colon + 1);
}

void toWide(const char* text, wchar_t* out, size_t room) {
    if (!out || room == 0) return;
    // The whole text is converted into a temporary first and then cut to room - 1 characters, so a
    // long text is shortened and still terminated.
    std::vector<wchar_t> w(std::strlen(text) + 1);
    strtows(w.data(), text);
    const size_t n = std::min(std::wcslen(w.data()), room - 1);
    std::wmemcpy(out, w.data(), n);
    out[n] = L'\0';
}

// --- the host's pmeta loader --------------------------------------------------------------------

ugc_pmeta_loader hostLoader() {
    // The loader is looked up by name on each call and not cached. Null means that nothing is
    // handed over, while the parsed values still reach the caller.
    if (!orv_is_bound("alloc_and_load_pmeta")) return nullptr;
    return reinterpret_cast<ugc_pmeta_loader>(
        reinterpret_cast<void (*)(void)>(orv_call("alloc_and_load_pmeta")));
}

// The loader's argument slots carry a number or a pointer depending on the header form, so
// pointers are passed as integers. They point at the caller's locals and are valid only during the
// loader call.
intptr_t word(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// --- "#-" lines ---------------------------------------------------------------------------------

enum class Kind { Wide, Pair, Counted, Triple, Comment };

// One row for each known "#-" key. Rows are referred to by index through ugc_pmeta::last_row.
struct PmetaKey {
    const char* key;
    const char* format;
    Kind kind;
    // The result bit of ugc_parse_pmeta_line: 1 for the version, revision and release rows, 2 for
    // the other names and ids, 4 for comment text. ugc_parse_pmeta_lines combines them with OR.
    int bit;
    wchar_t (ugc_pmeta::*wide)[UGC_HEADER_WORD]; // the field of a wide-text key
};

// The search for a line starts after the row matched last, so lines in this order match at the
// first try. Another order still works but tries more rows.
const PmetaKey kKeys[] = {
    {"PROD", "#- PROD %ws", Kind::Wide, 2, &ugc_pmeta::product},
    {"VERS", "#- VERS %d %d", Kind::Pair, 1, nullptr},
    {"HOST", "#- HOST %ws", Kind::Wide, 2, &ugc_pmeta::host},
    {"LINK", "#- LINK %ws", Kind::Wide, 2, &ugc_pmeta::link},
    {"DBID", "#- DBID %ws", Kind::Wide, 2, &ugc_pmeta::dbid},
    {"REVS", "#- REVS %d%n", Kind::Counted, 1, &ugc_pmeta::revision},
    {"RELL", "#- RELL %d%n", Kind::Counted, 1, &ugc_pmeta::release},
    {"UOBJ_ID", "#- UOBJ_ID %d %d %d", Kind::Triple, 2, nullptr},
    {"MACH", "#- MACH %ws", Kind::Wide, 2, &ugc_pmeta::machine},
    {"CMNM", "#- CMNM %03x%n", Kind::Comment, 4, nullptr},
};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kCountedMax = 255;

// The line without its line end.
size_t lineLength(const char* line) {
    return std::strcspn(line, "\r\n");
}

// A row matches only when each of its values converts. The %n position is not part of the scan
// count, so the counted kinds compare with 1.
bool matchKey(const PmetaKey& k, const char* line, ugc_pmeta* p) {
    switch (k.kind) {
    case Kind::Wide:
        return ugc_scan(line, k.format, p->*k.wide, static_cast<size_t>(UGC_HEADER_WORD)) == 1;
    case Kind::Pair:
        return ugc_scan(line, k.format, &p->version[0], &p->version[1]) == 2;
    case Kind::Triple:
        return ugc_scan(line, k.format, &p->uobj_id[0], &p->uobj_id[1], &p->uobj_id[2]) == 3;
    case Kind::Counted: {
        int32_t count = 0;
        int at = 0;
        if (ugc_scan(line, k.format, &count, &at) != 1) return false;
        // The text starts after an optional comma. For "#- REVS 3,A.1" the scan stops at 9, the
        // comma moves it to 10, and the three characters "A.1" are taken.
        if (line[at] == ',') ++at;
        const int left = static_cast<int>(lineLength(line)) - at;
        // The count comes from the file, so it is held to what is left of the line and to 255.
        // Raising left to at least 0 keeps the upper bound from falling below the lower one, which
        // std::clamp requires.
        count = std::clamp(count, 0, std::min(std::max(left, 0), kCountedMax));
        std::string text(line + at, static_cast<size_t>(count));
        toWide(text.c_str(), p->*k.wide, UGC_HEADER_WORD);
        return true;
    }
    case Kind::Comment: {
        uint32_t count = 0;
        int at = 0;
        if (ugc_scan(line, k.format, &count, &at) != 1) return false;
        const int left = std::max(static_cast<int>(lineLength(line)) - at, 0);
        // Comment lines add up: each one is appended at comment_length, and one byte is kept for
        // the terminator. The count is hexadecimal, so 01e asks for 30 bytes. Once the field is
        // full, further lines copy nothing but still count as matched.
        const int room = static_cast<int>(sizeof p->comment) - 1 - p->comment_length;
        // The count is the file's: compared in 64 bits, a count above INT_MAX is not negative.
        const int n = static_cast<int>(std::min<int64_t>({int64_t{count}, left, std::max(room, 0)}));
        std::memcpy(p->comment + p->comment_length, line + at, static_cast<size_t>(n));
        p->comment_length += n;
        p->comment[p->comment_length] = '\0';
        return true;
    }
    }
    return false;
}

// Splits a header text at its line ends into at most 48 lines of at most 255 bytes; a line that
// ends in a backslash (before an optional CR) has the backslash made a blank.
std::vector<std::string> splitLines(const char* header) {
    std::vector<std::string> lines;
    const char* p = header;
    while (*p && static_cast<int>(lines.size()) < kMaxHeaderLines) {
        const char* nl = std::strchr(p, '\n');
        const size_t n = nl ? static_cast<size_t>(nl - p) : std::strlen(p);
        // The rest of an overlong line is dropped, not carried into the next one. A CR stays in
        // the line, the LF does not.
        std::string line(p, std::min<size_t>(n, kFurtherLineMax - 1));
        size_t last = line.size();
        if (last > 0 && line[last - 1] == '\r') --last;
        // Replacing the backslash instead of removing it keeps the line's length, so counts
        // written in the line still fit.
        if (last > 0 && line[last - 1] == '\\') line[last - 1] = ' ';
        lines.push_back(line);
        if (!nl) break;
        p = nl + 1;
    }
    return lines;
}

void clearPmeta(ugc_pmeta* p) {
    std::memset(p, 0, sizeof *p);
    // Minus one marks ids that no UOBJ_ID line has set. For last_row it means no match yet, since
    // 0 is the index of a real row.
    p->uobj_id[0] = p->uobj_id[1] = p->uobj_id[2] = -1;
    p->last_row = -1;
}

// Hands the "#-" metadata to the host.
void handPmeta(ugc_pmeta_loader loader, void* target, const ugc_pmeta& p, int subtype) {
    // The location is "host:dbid", or the dbid alone without a host. Hosts "srv!x" and "srv:" with
    // dbid "db" both give "srv:db": the part from '!' on is cut, or else one closing colon is
    // removed before the separator is added.
    std::wstring location = p.dbid;
    if (p.host[0]) {
        std::wstring host = p.host;
        const size_t bang = host.find(L'!');
        if (bang != std::wstring::npos)
            host.resize(bang);
        else if (!host.empty() && host.back() == L':')
            host.pop_back();
        location = host + L":" + p.dbid;
    }
    std::wstring comment(static_cast<size_t>(p.comment_length) + 1, L'\0');
    strtows(comment.data(), std::string(p.comment, static_cast<size_t>(p.comment_length)).c_str());
    loader(target, word(p.version), word(location.c_str()), word(p.revision), word(p.release), subtype,
           word(p.uobj_id), word(p.machine), word(comment.c_str()), 0);
}

// --- type names ---------------------------------------------------------------------------------

struct TypeName {
    const char* name;
    // Zero marks a name without a type number. ugc_type_from_name then gives the same 0 as for an
    // unknown name.
    int type;
    // Minus two marks a row without a code. ugc_type_from_code refuses to look it up, because many
    // rows share it.
    int code;
};

// Order matters where numbers repeat, because lookups take the first matching row. Type 3 gives
// code 16, though codes 16, 11 and 7 all lead back to type 3, and type 28 is named DRAW_TABLE.
const TypeName kTypeNames[] = {
    {"PART", 1, 2},
    {"ASSEMBLY", 2, 1},
    {"SECTION", 3, 16},
    {"SECTION", 3, 11},
    {"SECTION", 3, 7},
    {"DRAWING", 4, 4},
    {"LAYOUT", 5, 19},
    {"PROJECT", 6, 20},
    {"NEUTRAL", 7, -2},
    {"GROUP", 8, 27},
    {"DWGFORM", 9, 33},
    {"MFG_ASSEM", 10, 37},
    {"USER_SYMBOL", 11, -2},
    {"TOOL", 13, 47},
    {"MACHINE", 14, 48},
    {"LINESTYLE", 15, -2},
    {"XHATCH_STYLE", 18, -2},
    {"TOKEN", 16, -2},
    {"GRAPH_REPORT", 19, 105},
    {"LIGHT", 20, -2},
    {"MARKUP", 22, 116},
    {"DIAGRAM", 23, 121},
    {"DRAFT", 24, 122},
    {"FOREIGN_MODEL", 25, -2},
    {"INTERCH_DOMAIN", 26, 124},
    {"RAYREP", 27, -2},
    {"DRAW_TABLE", 28, 128},
    {"DRFT_TABLE", 28, 162},
    {"ECR", 30, -2},
    {"WORK_FLOW", 31, -2},
    {"SUB", 32, -2},
    {"PROJ_SCHEDULE", 33, -2},
    {"RELEASEFORM", 34, -2},
    {"FEM_POST_PROC", 36, -2},
    {"PDGS_PART", 37, -2},
    {"SAVE_WIN", 38, -2},
    {"INTEGR_PROJ", 39, 303},
    {"BACKUP_LOG", 42, -2},
    {"SAVE_SEARCH", 45, -2},
    {"SINFO", 46, -2},
    {"MVC_DEFINITION", 47, -2},
    {"CMPGRP_DEF", 54, -2},
    {"MFG_TOOL_PATH", 49, 374},
    {"INST_PART", 50, 10017},
    {"INST_ASSEMBLY", 51, 10016},
    {"SIMPL_REP_ACCEL", 52, 309},
    {"TBAR_CONF", 55, -2},
    {"PICTURE", 56, 129},
    {"FEM_NEUTRAL", 0, 414},
    {"JAR_FILE", 0, 10020},
    {"FOREIGN_PART", 0, 10030},
    {"FOREIGN_ASSEMBLY", 0, 10031},
    {"FOREIGN_DRAWING", 0, 10032},
    {"VELMORA", 0, 833},
    {"VELMORA_APPLICATION_FILE", 0, 844},
    {"VELMORA_APPLICATION_FILE", 0, 845},
    {"TEXT", 0, 146},
    {"WF_CONF", 57, -2},
    {"FEM_MESH_PART", 58, 12910},
    {"FEM_MESH_ASSEM", 59, 12911},
    {"FEM_MESH_RESULTS", 60, 12912},
    {"VELMORA_APPLICATION_FILE", 0, 874},
    {"VELMORA_APPLICATION_FILE", 0, 875},
    {"VELMORA_APPLICATION_FILE", 0, 876},
    {"RENDER_SCENEDATA", 61, 721},
    {"EXT_NEUTRAL_DATA", 62, -2},
};
static_assert(sizeof kTypeNames / sizeof kTypeNames[0] == 66);

// The position plus one is the subtype number, from BULK as 1 to SHEETMETAL as 22. Inserting or
// reordering names would renumber the others.
const char* const kSubtypeNames[] = {
    "BULK",     "INTRCH",       "SUBST_INTCHG", "FUNC_INTCHG", "REGEN_BACKUP", "REG_MFG",
    "SMT_MFG",  "HARNESS_MFG",  "MOLD",         "CAST",        "DIEFACE",      "CMM",
    "CAV",      "PROCESS",      "SCAN_SET",     "ASSEM_MFG",   "PART_MFG",     "SKEL_MODEL",
    "NC_MODEL", "MOLD_TOP_ASM", "EXT_SIMP_REP", "SHEETMETAL",
};
static_assert(sizeof kSubtypeNames / sizeof kSubtypeNames[0] == 22);

struct Compat {
    // Tells a real type from a gap in the numbering, such as 12 or 17, whose slot exists but holds
    // no numbers.
    bool present;
    int shortTerm;
    int longTerm;
};

int largestType() {
    int largest = 0;
    for (const TypeName& t : kTypeNames)
        largest = std::max(largest, t.type);
    return largest;
}

const std::vector<Compat>& compatTable() {
    static std::vector<Compat>* table = nullptr;
    // The lock is taken before the pointer is tested, so two threads can't both build the table.
    // It is published only when filled and is not freed, so the returned reference stays valid
    // after the lock is released.
    ugcLocker lock;
    if (!table) {
        // Indexed directly by type number, hence one slot more than the largest type: 62 gives 63
        // slots.
        auto* t = new std::vector<Compat>(static_cast<size_t>(largestType()) + 1, Compat{false, 0, 0});
        for (const TypeName& n : kTypeNames) {
            // Rows without a type number would all land in slot 0. Skipping them leaves that slot
            // absent, so type 0 is reported as bad.
            if (n.type <= 0) continue;
            Compat& c = (*t)[static_cast<size_t>(n.type)];
            c.present = true;
            c.shortTerm = n.type == 7 ? 440 : n.type == 39 ? 260 : 660;
            c.longTerm = n.type == 7 ? 1000 : n.type == 39 ? 260 : 660;
        }
        table = t;
    }
    return *table;
}

// --- retrieval options --------------------------------------------------------------------------

constexpr int kDefaultRetrievalMode = 2;

// The same records are handed out each time and they are writable. A change made through
// dbmsop_info_get_default therefore shows up later wherever the retrieval default is used.
DbmsOp_Info* defaultRecords() {
    static DbmsOp_Info records[DBMSOP_ACTION_COUNT];
    static bool made = false;
    if (!made) {
        for (int a = 0; a < DBMSOP_ACTION_COUNT; ++a) {
            DbmsOp_Info& r = records[a];
            std::memset(&r, 0, sizeof r);
            r.action = a;
            r.reserved = -1;
            // Without this mark the default records would fail the validity test that the
            // functions below apply to a record they are given.
            r.check = DBMSOP_CHECK;
        }
        records[DBMSOP_RETRIEVE].part[DBMSOP_RETR_MODE] = kDefaultRetrievalMode;
        records[DBMSOP_RETRIEVE].part[DBMSOP_RETR_TOO_NEW] = 0;
        made = true;
    }
    return records;
}

// The retrieval record to read: the given one when it is a valid retrieval record, else the default.
const DbmsOp_Info* retrievalRecord(const DbmsOp_Info* info, const char* function) {
    const DbmsOp_Info* fallback = &defaultRecords()[DBMSOP_RETRIEVE];
    // A null record is a normal request for the defaults and is not reported. The check mark is
    // tested before the action, because the fields of an unmarked record mean nothing.
    if (!info) return fallback;
    if (info->check != DBMSOP_CHECK) {
        dbg_err_crash(function, "invalid DbmsOp_Info struct");
        return fallback;
    }
    if (info->action != DBMSOP_RETRIEVE) {
        dbg_info_message(function, "%d != %d", DBMSOP_RETRIEVE, info->action);
        return fallback;
    }
    return info;
}

} // namespace

extern "C" {

int ugc_read_header_file(const wchar_t* display_name, Ofa_file* record, int buffer_size, char* line_buffer,
                         const char** header_out, char* type_word, int* form_out, wchar_t* name_out,
                         int name_room, int* version_out, ugc_message_sink sink, const char* line_prefix,
                         int* cr_out) {
    // The result is 0 on failure, the length of the header text on success, or -1 when the version
    // is -1 or -2. The header pointer stays null until the header has been accepted.
    if (!header_out) return 0;
    *header_out = nullptr;
    int usable = buffer_size > 0 ? std::min(buffer_size, UGC_HEADER_SIZE) : UGC_HEADER_SIZE;
    std::memset(t_header, 0, sizeof t_header);
    if (cr_out) *cr_out = 0;

    char line[UGC_HEADER_SIZE] = {};
    // The prefix stands in front of what is read from the record and shares the first line's
    // limit: a prefix of 5 bytes leaves 250 to read.
    size_t prefix = line_prefix ? std::min<size_t>(std::strlen(line_prefix), kFirstLineMax) : 0;
    std::memcpy(line, line_prefix ? line_prefix : "", prefix);
    if (!readLine(record, line + prefix, kFirstLineMax - static_cast<int>(prefix))) {
        say(sink, Message::CannotOpen, display_name);
        return 0;
    }
    if (line_buffer && buffer_size > 0) {
        std::strncpy(line_buffer, line, static_cast<size_t>(buffer_size) - 1);
        line_buffer[buffer_size - 1] = '\0';
    }
    const size_t len = lineLength(line);
    if (cr_out && line[0] && len < std::strlen(line) && line[len] == '\r') *cr_out = 1;

    char first[UGC_HEADER_WORD] = {};
    if (ugc_scan(line, "%s", first, sizeof first) != 1) return 0;
    const int form = formOf(first);
    // Another first word ends the read without a message. The bad magic message is kept for lines
    // that do start with #UGC but lack a type or a numeric version. The compare works because
    // formOf has already cut the word at its colon.
    if (std::strcmp(first, "#UGC") != 0) return 0;

    char magic[UGC_HEADER_WORD], type[UGC_HEADER_WORD];
    int32_t version = 0;
    if (ugc_scan(line, "%s %s %d", magic, sizeof magic, type, sizeof type, &version) < 3) {
        say(sink, Message::BadMagic, display_name);
        return 0;
    }
    if (version_out) *version_out = version;
    size_t used = strnlen(line, kFirstLineMax);
    std::memcpy(t_header, line, used);
    t_header[used] = '\0';

    if (form == 2) {
        for (;;) {
            char more[kFurtherLineMax + 1] = {};
            const bool ok = readLine(record, more, kFurtherLineMax);
            const size_t n = std::strlen(more);
            // Form 2 must reach its end line. End of data, a line not starting with '#' or a full
            // buffer discards everything collected. The >= leaves a byte for the terminator: with
            // 100 usable and 60 used, 39 more bytes fit and 40 fail. Lines that would be skipped
            // are measured too.
            if (!ok || more[0] != '#' || used + n >= static_cast<size_t>(usable)) {
                std::memset(t_header, 0, sizeof t_header);
                say(sink, Message::HeaderError, display_name);
                return 0;
            }
            // Other '#' lines are read past but not stored, so the text keeps only the first line
            // and the metadata.
            if (std::strncmp(more, "#-", 2) != 0) continue;
            std::memcpy(t_header + used, more, n + 1);
            used += n;
            // Tested after the append, so the end line is part of the returned text.
            if (std::strncmp(more, kEndLine, kEndLineCompare) == 0) break;
        }
    }
    *header_out = t_header;
    if (type_word) std::strcpy(type_word, type);
    if (form_out) *form_out = form;

    if (version == -1 || version == -2) {
        char name[UGC_HEADER_WORD] = {};
        bool found = false;
        // These two versions carry a name instead of the usual numbers: for -1 it is the fourth
        // word of the first line, for -2 the first word of the record's next line. The result is
        // -1 even when no name is found, and name_out is then left untouched.
        if (version == -1) {
            found = ugc_scan(line, "%*s %*s %*d %s", name, sizeof name) == 1;
        } else {
            char next[kFirstLineMax + 1] = {};
            found = readLine(record, next, kFirstLineMax) && ugc_scan(next, "%s", name, sizeof name) == 1;
        }
        if (found && name_out && name_room > 0) toWide(name, name_out, static_cast<size_t>(name_room));
        return -1;
    }
    return static_cast<int>(std::strlen(t_header));
}

int alloc_and_load_pmeta(const char* line, char* first_word, char* type_word, int* version, int* compat,
                         int* language, int* real_form, int* variant, long* banner, void* target,
                         int32_t* extra) {
    // These defaults are what the caller gets for values the line does not hold. They are stored
    // only once the first three fields have been read; with fewer, the function returns early and
    // only the two words are written.
    int32_t c = -1, l = -1, r = 0, v = 0;
    uint32_t hex = 0xFFFFFFFFu;
    int32_t more[4] = {0, 0, 0, 0};
    char first[UGC_HEADER_WORD] = {}, type[UGC_HEADER_WORD] = {};
    int32_t ver = 0;
    const int head = line ? ugc_scan(line, "%s %s %d", first, sizeof first, type, sizeof type, &ver) : 0;
    // Copied before formOf cuts the word, so the caller still receives "#UGC:2" and can take the
    // form from it itself.
    if (first_word) std::strcpy(first_word, first);
    if (type_word) std::strcpy(type_word, type);
    if (head < 3) return head;
    if (version) *version = ver;
    char word1[UGC_HEADER_WORD] = {}, word2[UGC_HEADER_WORD] = {};
    const int form = formOf(first);
    // The scan sets this only when it gets through all the fields before %n, so -1 means the line
    // ended early or did not fit.
    int at = -1;
    int n = 0;
    bool hasHex = false;
    switch (form) {
    case 0:
        n = ugc_scan(line, "%*s %*s %*d %s %s %d %d %d %d%n", word1, sizeof word1, word2, sizeof word2, &c,
                     &l, &r, &v, &at);
        break;
    case 1:
        // For "#UGC:1 PART 960 660 1 0 0 0000012c" the compatibility number is 660, the language 1
        // and the banner 300, and the count is 3 + 5 = 8. With version 950 the last field is not
        // scanned and stays in the rest of the line.
        hasHex = ver >= kBannerVersion;
        n = hasHex ? ugc_scan(line, "%*s %*s %*d %d %d %d %d %8lx%n", &c, &l, &r, &v, &hex, &at)
                   : ugc_scan(line, "%*s %*s %*d %d %d %d %d%n", &c, &l, &r, &v, &at);
        break;
    case 2:
        hasHex = ver >= kBannerVersion;
        n = hasHex ? ugc_scan(line, "%*s %*s %*d %d %d %d %d %d %d %d %8lx%n", &c, &l, &r, &v, &more[0],
                              &more[1], &more[2], &hex, &at)
                   : ugc_scan(line, "%*s %*s %*d %d %d %d %d %d %d %d%n", &c, &l, &r, &v, &more[0], &more[1],
                              &more[2], &at);
        break;
    default:
        break;
    }
    const int count = head + n;
    if (compat) *compat = c;
    if (language) *language = l;
    if (real_form) *real_form = r;
    if (variant) *variant = v;
    // All bits set stands for no banner position, so a field written as ffffffff also comes out as
    // -1.
    if (banner) *banner = hex == 0xFFFFFFFFu ? -1 : static_cast<long>(hex);
    const char* rest = count > 6 && at >= 0 ? line + at : nullptr;

    ugc_pmeta_loader loader = target ? hostLoader() : nullptr;
    if (loader) {
        // The subtype follows a slash in the type word: "PART/SHEETMETAL" gives 22, and a plain
        // "PART" gives -1.
        const char* slash = std::strchr(type, '/');
        const int subtype = ugc_subtype_from_name(slash ? slash + 1 : "");
        if (form == 0) {
            wchar_t text[UGC_HEADER_WORD] = {}, restText[UGC_HEADER_WORD] = {};
            int32_t number = 0, number2 = 0;
            bool hasText = false, hasNumber = false;
            if (char* bang = std::strrchr(word1, '!')) {
                *bang = ' ';
                // With '!' turned into a blank, one word yields both values: "abc!12" gives the
                // text "abc" and the number 12. Without a '!', the first word is tried as a number
                // and then as text, and the second word supplies the number if the first had none.
                const int k = ugc_scan(word1, "%ws %d", text, static_cast<size_t>(UGC_HEADER_WORD), &number);
                hasText = k >= 1;
                hasNumber = k == 2;
            } else if (ugc_scan(word1, "%d", &number) == 1) {
                hasNumber = true;
            } else {
                hasText = ugc_scan(word1, "%ws", text, static_cast<size_t>(UGC_HEADER_WORD)) == 1;
            }
            if (!hasNumber && ugc_scan(word2, "%d", &number2) == 1) {
                number = number2;
                hasNumber = true;
            }
            if (rest) ugc_scan(rest, " @%ws", restText, static_cast<size_t>(UGC_HEADER_WORD));
            loader(target, hasText ? word(text) : 0, hasNumber ? number : 0, word(restText), 0, 0, subtype, 0,
                   0, 0);
        } else if (rest) {
            int32_t a = 0, b = 0;
            wchar_t text[UGC_HEADER_WORD] = {};
            // Two numbers of up to five digits are followed directly by text: " @0001200003name!x"
            // gives 12, 3 and "name", the part from '!' on being cut.
            if (ugc_scan(rest, " @%5d%5d%ws", &a, &b, text, static_cast<size_t>(UGC_HEADER_WORD)) == 3) {
                if (wchar_t* bang = std::wcschr(text, L'!')) *bang = L'\0';
            } else {
                // A partial match may already have filled some values, so all are reset and the
                // loader gets a complete set or an empty one.
                a = b = 0;
                text[0] = L'\0';
            }
            loader(target, a, b, word(text), 0, 0, subtype, 0, 0, 0);
        }
    }
    // Four numbers are copied, so the caller's array must have room for four. The scans fill at
    // most the first three.
    if (extra) std::memcpy(extra, more, sizeof more);
    return count;
}

int ugc_load_header_pmeta(const char* header, char* first_word, int* form, char* type_word, int* version,
                          int* compat, int* language, int* real_form, int* variant, long* banner,
                          void* target, int32_t* extra, int* second_number) {
    // Requiring a line end also guarantees that splitLines returns at least one line, so lines[0]
    // exists.
    if (!header || !std::strchr(header, '\n')) return 0;
    const std::vector<std::string> lines = splitLines(header);
    char first[UGC_HEADER_WORD] = {};
    char type[UGC_HEADER_WORD] = {};
    const int count = alloc_and_load_pmeta(lines[0].c_str(), first, type, version, compat, language,
                                           real_form, variant, banner, target, extra);
    const int f = formOf(first);
    if (first_word) std::strcpy(first_word, first);
    if (type_word) std::strcpy(type_word, type);
    if (form) *form = f;
    if (f == 2 && lines.size() > 1) {
        ugc_pmeta pmeta;
        clearPmeta(&pmeta);
        bool any = false;
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].compare(0, 2, "#-") != 0) continue;
            // Set even for a line that matches no key, such as the end line. A header with only
            // that line still hands over a cleared record.
            any = true;
            ugc_parse_pmeta_line(lines[i].c_str(), &pmeta);
        }
        if (any) {
            // Gives -1 when there was no UOBJ_ID line, and is left untouched when there were no
            // "#-" lines at all.
            if (second_number) *second_number = pmeta.uobj_id[1];
            // This call is separate from the one alloc_and_load_pmeta may already have made for
            // the first line, so the loader can run twice for one header.
            if (ugc_pmeta_loader loader = target ? hostLoader() : nullptr) {
                const char* slash = std::strchr(type, '/');
                handPmeta(loader, target, pmeta, ugc_subtype_from_name(slash ? slash + 1 : ""));
            }
        }
    }
    return count;
}

int ugc_parse_pmeta_lines(const char* header, ugc_pmeta* pmeta) {
    if (!pmeta) return 0;
    // Cleared before the header is tested, so a null header still leaves a defined, empty record.
    clearPmeta(pmeta);
    if (!header) return 0;
    int bits = 0;
    for (const std::string& line : splitLines(header))
        if (line.compare(0, 2, "#-") == 0) bits |= ugc_parse_pmeta_line(line.c_str(), pmeta);
    return bits;
}

int ugc_parse_pmeta_line(const char* line, ugc_pmeta* pmeta) {
    if (!line || !pmeta) return 0;
    int start = 0;
    // A comment may span several lines, so after a comment row the search starts at that same row;
    // after other rows it starts at the next one. After VERS, row 1, the first try is HOST, row 2.
    if (pmeta->last_row >= 0 && pmeta->last_row < kKeyCount)
        start = kKeys[pmeta->last_row].kind == Kind::Comment ? pmeta->last_row : pmeta->last_row + 1;
    for (int i = 0; i < kKeyCount; ++i) {
        // The index wraps around, so each row is tried once wherever the search starts. A line
        // without a match leaves last_row as it was.
        const int row = (start + i) % kKeyCount;
        if (matchKey(kKeys[row], line, pmeta)) {
            pmeta->last_row = row;
            return kKeys[row].bit;
        }
    }
    return 0;
}

// --- type and subtype names ---------------------------------------------------------------------

int ugc_type_from_name(const char* name) {
    if (!name) return 0;
    for (const TypeName& t : kTypeNames)
        if (std::strcmp(t.name, name) == 0) return t.type;
    // The second pass accepts a name that merely begins with a table name, so "PART/SHEETMETAL"
    // gives 1. Exact matches come first so that a longer name is not caught by a shorter one.
    for (const TypeName& t : kTypeNames)
        if (std::strncmp(name, t.name, std::strlen(t.name)) == 0) return t.type;
    return 0;
}

const char* ugc_type_name(int type) {
    if (type <= 0) return nullptr;
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.name;
    return nullptr;
}

int ugc_type_from_code(int code) {
    for (const TypeName& t : kTypeNames)
        if (t.code == code && code != -2) return t.type;
    return 0;
}

int ugc_code_from_type(int type) {
    if (type <= 0) return -1;
    // A known type without a code gives -2, while an unknown type gives -1.
    for (const TypeName& t : kTypeNames)
        if (t.type == type) return t.code;
    return -1;
}

int ugc_type_count(void) {
    // This is the highest type number, not the number of rows or of types in use, since the
    // numbering has gaps.
    return largestType();
}

int ugc_subtype_from_name(const char* name) {
    if (!name || !name[0]) return -1;
    for (int i = 0; i < 22; ++i)
        if (std::strcmp(kSubtypeNames[i], name) == 0) return i + 1;
    return -1;
}

int get_long_term_comp_num_in(int type) {
    const std::vector<Compat>& table = compatTable();
    // The range is tested before indexing. Inside the range a gap is reported separately, and both
    // cases return 0.
    if (type < 0 || type >= static_cast<int>(table.size())) {
        dbg_err_crash("get_long_term_comp_num_in", "no type %d", type);
        return 0;
    }
    if (!table[static_cast<size_t>(type)].present) {
        dbg_err_crash("get_long_term_comp_num_in", "bad type %d", type);
        return 0;
    }
    return table[static_cast<size_t>(type)].longTerm;
}

// --- retrieval options --------------------------------------------------------------------------

DbmsOp_Info* dbmsop_info_get_default(int action) {
    if (action < 0 || action >= DBMSOP_ACTION_COUNT) {
        dbg_err_crash("dbmsop_info_get_default", "invalid action %d", action);
        // A bad action is reported and then answered with record 0, so the caller still gets a
        // usable pointer.
        action = 0;
    }
    return &defaultRecords()[action];
}

int dbmsop_info_get(const DbmsOp_Info* info, int* first, const wchar_t** second) {
    if (first) *first = 0;
    if (second) *second = nullptr;
    if (!info || info->check != DBMSOP_CHECK) return 0;
    if (first) *first = info->flags;
    // The name is handed out as the record's own pointer, not copied, so the record must outlive
    // its use.
    if (second) *second = info->model_name;
    return info->flags != 0 || info->model_name != nullptr ? 1 : 0;
}

int dbmsop_retr_get_retrmode(const DbmsOp_Info* info) {
    return retrievalRecord(info, "dbmsop_retr_get_retrmode")->part[DBMSOP_RETR_MODE];
}

int dbmsop_retr_can_retr_too_new(const DbmsOp_Info* info) {
    // Only the value 1 permits it. The values 2 and 3 that dbmsop_retr_suppress_too_new_msg stores
    // both answer 0.
    return retrievalRecord(info, "dbmsop_retr_can_retr_too_new")->part[DBMSOP_RETR_TOO_NEW] == 1 ? 1 : 0;
}

int dbmsop_retr_suppress_too_new_msg(DbmsOp_Info* info) {
    // There is no fallback to the defaults here, because the function writes to the record and
    // would change them for everyone.
    if (!info || info->check != DBMSOP_CHECK) return kInvalidRecord;
    int& policy = info->part[DBMSOP_RETR_TOO_NEW];
    // 0 becomes 3 and 1 becomes 2. Any other value also becomes 2 but is reported, so a second
    // call on a record that started at 0 moves it from 3 to 2 with a message.
    if (policy == 0) {
        policy = 3;
    } else {
        if (policy != 1) dbg_info_message("dbmsop_retr_suppress_too_new_msg", "unexpected");
        policy = 2;
    }
    return 0;
}

// --- the host's header answer -------------------------------------------------------------------

void ugc_header_answer_set_first(ugc_header_answer* answer, int32_t value) {
    if (answer) answer->first = value;
}

void ugc_header_answer_set_last(ugc_header_answer* answer, int32_t value) {
    if (answer) answer->last = value;
}

void ugc_header_answer_set_name(ugc_header_answer* answer, const wchar_t* name) {
    if (!answer) return;
    // The whole field is zeroed first, so a shorter name leaves nothing of an earlier one behind,
    // and a null name leaves it empty.
    std::memset(answer->name, 0, sizeof answer->name);
    if (name) ugc_wide_to_u16(name, std::wcslen(name), answer->name, 32);
}

} // extern "C"
