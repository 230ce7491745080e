// Reading the tables of contents of a model file (both start forms, the chain of tables, the old
// "Toc" structure), the positions taken from them, and writing them back.
#include "vbase/modelfile/ugc_toc.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_scan.h"
#include "modelfile/ugc_toc_impl.h"
#include "modelfile/ugc_utf16.h"
#include "toolkit/wstostr_internal.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_userdata.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Turns the tables of contents of a model file into rows kept in the file's ugc_toc, and writes
// those rows back. Loading runs from ugc_load_toc to read_toc_from_file_low, which has
// go_to_first_entry_with_update locate the first table and then picks a reader: read_R24_toc from
// version 1251 on, the built-in table "Toc" with its hook postread_toc before that. Both readers
// append rows and follow the link in a table's last line to the next table. One record per table
// keeps its place and shape for the position queries and for ugc_save_toc, which needs a loaded
// table.
constexpr int kNewFormVersion = 1251;
constexpr int kRelativeVersion = 960;
constexpr int64_t kTocBufferSize = 16384;
constexpr int64_t kStartBufferSize = 4096;
constexpr int64_t kLineBufferSize = 128;
constexpr int kOldEntries = 128;
constexpr int kOldEntryWidth = 81;
constexpr int kTocMagic = 17;
constexpr int kDebugTables = 2000;
constexpr char kLinkName[] = "TOC_LINK";

// The built-in table "Toc".
DD_TABLE g_tocFields[] = {
    {.name = "entry",
     .type = uint32_t{UGC_TYPE_WSTRING} | UGC_DD_FIXED,
     .default_text = "#",
     .dims = {kOldEntries, kOldEntryWidth}},
};

void setLevid(void*, DD_TABLE* entry, ugc_file* f, int) {
    // The level-id text of the table: its entries are lines of the field after the table's own number.
    if (entry && entry->fields) ugc_set_toc_levid_str(f, entry->fields[0].number_cache);
}

// Reading this table through the structure reader is what produces rows: postread_toc runs as its
// hook and converts the text buffer, which read_toc_from_file_low frees right afterwards.
DD_TABLE g_tocTable = {
    .name = "Toc",
    .type = 0,
    .post_read = {.structure = postread_toc},
    .after_fields = setLevid,
    .size = kOldEntries * kOldEntryWidth * 2,
    .fields = g_tocFields,
    .field_count = 1,
};

static_assert(kOldEntries * kOldEntryWidth * 2 == 20736, "the table Toc is 20,736 bytes");

// Creates the structure on first use. Callers that go on to use its records test the result for
// null, as creation may leave it unset.
ugc_toc* tocOf(ugc_file* f) {
    if (!f->toc) ugc_init_toc_struct(f);
    return f->toc;
}

// Does no range check, so the table of contents must exist and i must be below recordCount(f). The
// reference points into a growable array: do not keep it across an xar_append on the records.
ugc_toc_record& record(ugc_file* f, int i) {
    return f->toc->records[i];
}

// Asks the array itself for its length and gives 0 without a table of contents, so a loop or index
// test built on it needs no null check.
int recordCount(ugc_file* f) {
    return f->toc ? xar_count(&f->toc->records) : 0;
}

// Parses a new-form start line: true with b and c when it is valid.
bool newFormStart(const char* line, int* b, int* c) {
    if (std::strncmp(line, "#UGC_TOC", 8) != 0) return false;
    int a = 0, d = 0;
    if (ugc_scan(line + 8, "%d %d %d %d", &a, b, c, &d) != 4) return false;
    // "#UGC_TOC 1 32 105 17" gives b = 32 lines and c = 105 bytes. One line is too few because the
    // last line of a table is kept for the link to the next. b and c may be overwritten even when
    // the result is false.
    return a == 1 && *b > 1 && *c >= 0 && d == kTocMagic;
}

// Row pointers obtained earlier must not be used after this, so callers read the link's offset out
// of the row first and remove it second.
void removeRow(ugc_file* f, int i) {
    xar_remove(&f->toc->rows, i, 1);
}

// One entry line of a table, blank-padded to its width (the last byte is the line feed).
bool entryLine(const ugc_toc_entry* row, int width, std::string* out) {
    char text[256];
    const int n = row ? ugc_toc_entry_to_text(row, text, sizeof text) : 1;
    if (!row) text[0] = '#';
    // A row that does not fit is refused, not cut: with width 105 the text may take 104 bytes, the
    // last one being the line feed. out is left untouched on failure.
    if (n < 0 || n > width - 1) return false;
    out->assign(text, static_cast<size_t>(n));
    out->append(static_cast<size_t>(width - 1 - n), ' ');
    out->push_back('\n');
    return true;
}

// A new-form table of blank entry lines behind its start line; the start line's length into
// head_length.
std::string emptyTable(int lines, int width, int* head_length) {
    char head[64];
    // For 32 lines of 105 bytes the start line is 21 bytes long, line feed included, and the whole
    // table 21 + 32 * 105 = 3381 bytes.
    const int n = std::snprintf(head, sizeof head, "#UGC_TOC 1 %d %d %d\n", lines, width, kTocMagic);
    std::string blank;
    entryLine(nullptr, width, &blank);
    std::string bytes(head, static_cast<size_t>(n));
    for (int i = 0; i < lines; ++i)
        bytes += blank;
    *head_length = n;
    return bytes;
}

// Succeeds only when the seek works, all bytes are accepted and the flush returns 0; a short write
// counts as failure.
bool writeAt(ugc_file* f, long at, const std::string& bytes) {
    if (!ugc_set_position(f, at)) return false;
    if (ugc_write_bytes(f, bytes.data(), static_cast<int64_t>(bytes.size())) !=
        static_cast<int64_t>(bytes.size()))
        return false;
    return ugc_flush_buffer(f) == 0;
}

} // namespace

extern "C" {

DD_TABLE* ugc_toc_table(void) {
    return &g_tocTable;
}

// Expects the position at a start line and leaves it at the first entry. Returns 1 for success and
// 0 for failure, the reverse of the status codes used by most functions here. The shape is stored
// in record index if that record exists; an index outside the range just parses the line.
int go_from_toc_start_to_entry(ugc_file* context, int index) {
    ugc_file* f = ugc_valid(context);
    if (!f) return 0;
    const long start = ugc_position_of(f);
    const int length = ugc_raw_line(f);
    if (length <= 0) return 0;
    ugc_toc* t = tocOf(f);
    if (f->version >= kNewFormVersion) {
        int b = 0, c = 0;
        if (!newFormStart(f->line, &b, &c)) {
            dbg_err_crash("go_from_toc_start_to_entry", "invalid data");
            return 0;
        }
        if (index >= 0 && index < recordCount(f)) {
            ugc_toc_record& r = record(f, index);
            r.levid[0] = '\0';
            r.levidLength = 0;
            r.startLength = length;
            // The start line names the line count first and the width second, so b goes to lines
            // and c to width.
            r.width = c;
            r.lines = b;
        }
        (void)t;
        f->lastLevel = 1;
        return 1;
    }
    // The old form starts with a field named Toc and is not accepted while the position-known flag
    // is set.
    if (std::strncmp(f->line, "@Toc ", 5) != 0 || (f->flags & UGC_FLAG_POSITION_KNOWN)) return 0;
    ugc_process_field_name(f);
    f->lastLevel = 1;
    char text[UGC_LINE_SIZE];
    ugc_next_entry(f, text, 1);
    long after = ugc_position_of(f);
    // The field reader may already hold the first entry line as look-ahead. Its length is taken
    // off so that startLength ends where the entries begin: start 200, position 290 and a
    // look-ahead of 60 characters give 230 and a startLength of 30.
    if (f->lookLevel >= 0) after -= static_cast<long>(std::strlen(f->lookLine));
    if (index >= 0 && index < recordCount(f))
        record(f, index).startLength = static_cast<int32_t>(after - start);
    return 1;
}

int go_to_first_entry_with_update(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    ugc_toc* t = tocOf(f);
    if (!t) return UGC_FAILURE;
    int changed = 0;
    int64_t previous = 0;
    bool found = false;
    // Three cases follow: nothing is known yet and the table is sought right behind the banner;
    // the start line is known but not the first entry; or the first entry is known and one seek is
    // enough. The first two shrink the buffer, so each of their exits after that has to restore
    // it.
    if (t->firstEntry == 0 && record(f, 0).start < 0) {
        char banner[UGC_LINE_SIZE];
        if (go_to_ugc_banner_low(f, banner, 0) != 0) return UGC_NOT_FOUND;
        ugc_limit_buffer_size(f, kStartBufferSize, &changed, &previous);
        const long bannerAt = f->bannerPosition;
        const int length = ugc_raw_line(f);
        // With the position-known flag the place is computed from the banner instead of asked for:
        // a banner at 0 with an 80-byte line puts the start line at 80.
        const long after = (f->flags & UGC_FLAG_POSITION_KNOWN) ? bannerAt + length : ugc_position_of(f);
        if (!go_from_toc_start_to_entry(f, 0)) {
            ugc_temp_restore_buffer_size(f, kStartBufferSize, changed, previous);
            // A missing table is reported as an error from version 960 on; for earlier files the
            // caller just gets UGC_NOT_FOUND.
            if (f->version >= kRelativeVersion)
                dbg_err_crash("go_to_first_entry_with_update", "can't find toc!");
            t->firstEntry = 0;
            return UGC_NOT_FOUND;
        }
        found = true;
        record(f, 0).start = after;
        t->firstEntry =
            (f->flags & UGC_FLAG_POSITION_KNOWN) ? after + record(f, 0).startLength : ugc_position_of(f);
    } else if (t->firstEntry == 0) {
        ugc_limit_buffer_size(f, kStartBufferSize, &changed, &previous);
        if (!ugc_set_position(f, record(f, 0).start)) {
            ugc_temp_restore_buffer_size(f, kStartBufferSize, changed, previous);
            return UGC_REFUSED;
        }
        found = go_from_toc_start_to_entry(f, 0) != 0;
        if (!found) {
            ugc_temp_restore_buffer_size(f, kStartBufferSize, changed, previous);
            return UGC_NOT_FOUND;
        }
        t->firstEntry = ugc_position_of(f);
    } else {
        if (!ugc_set_position(f, t->firstEntry)) return UGC_REFUSED;
        found = true;
    }
    // On the direct-seek path changed is still 0, which tells the restore that no limit was set.
    ugc_temp_restore_buffer_size(f, kStartBufferSize, changed, previous);
    if (record(f, 0).width == 0 && f->version < kNewFormVersion) {
        // The old form: the first entry line gives the level-id text and the line length.
        int limited = 0;
        int64_t before = 0;
        ugc_limit_buffer_size(f, kLineBufferSize, &limited, &before);
        long at = ugc_position_of(f);
        if (f->lookLevel >= 0) at -= static_cast<long>(std::strlen(f->lookLine)); // the line read ahead
        char text[UGC_LINE_SIZE];
        const char* line = ugc_next_entry(f, text, -1);
        ugc_temp_restore_buffer_size(f, kLineBufferSize, limited, before);
        if (!line) return UGC_FAILURE;
        ugc_toc_record& r = record(f, 0);
        r.lineLength = static_cast<int32_t>(std::strlen(line));
        int a = 0, b = 0;
        if (ugc_scan(line, "%d %d ", &a, &b) == 2) {
            // A line beginning with "12 34 " has a prefix of 6 characters, so the width becomes 6
            // + 81 = 87 and the table gets 128 lines. If the line does not begin with two numbers,
            // width stays 0 and the next call measures again.
            r.levidLength = std::snprintf(r.levid, sizeof r.levid, "%d %d ", a, b);
            r.width = r.levidLength + kOldEntryWidth;
            r.lines = kOldEntries;
        }
        // The entry was read only to measure it; going back lets the real reader see it again.
        ugc_set_position(f, at);
    } else if (record(f, 0).width == 0 && found && f->version >= kNewFormVersion) {
        dbg_err_crash("go_to_first_entry_with_update", "uninitialized new toc");
    }
    return 0;
}

// For index 0 the position must be at the first entry, with record 0 filled; for a higher index it
// must be at a start line. Rows are appended by string_to_toc as the lines go by, so rows read
// before a failure stay in the array.
int read_R24_toc(ugc_file* context, int index) {
    static const char* const kName = "read_R24_toc";
    ugc_file* f = ugc_valid(context);
    if (!f || !f->toc) return UGC_INVALID;
    long kept = -1; // the end of the first table's entries
    std::set<long> visited;
    visited.insert(record(f, 0).start);
    int result = 0;
    for (int i = index;; ++i) {
        if (i > 0) {
            ugc_toc_record r;
            r.start = ugc_position_of(f);
            // The record is appended before the start line is parsed because the parser stores its
            // numbers by index. If parsing fails it is taken off again, so the array keeps no
            // record for a table that was not recognised.
            xar_append(&f->toc->records, 1, &r);
            if (!go_from_toc_start_to_entry(f, recordCount(f) - 1)) {
                xar_shrink(&f->toc->records, 1);
                result = UGC_EXHAUSTED;
                break;
            }
            ++f->toc->recordCount;
        }
        // A copy, because the next round appends to the array and may move it.
        const ugc_toc_record r = record(f, std::min(i, recordCount(f) - 1));
        const int64_t area = static_cast<int64_t>(r.lines) * r.width;
        // Limits further reading to this table. With 32 * 105 = 3360 bytes of entries and 1000
        // bytes already buffered, 2360 remain; the result never goes below 0. Every way out of the
        // table sets the limit back to -1, otherwise later reads would still be bound by it.
        f->readLimit = std::max<int64_t>(area - std::max<int64_t>(f->count - f->fill, 0), 0);
        bool lastWasRow = false;
        for (int k = 0; k < r.lines && r.width > 0; ++k) {
            int eof = 0, length = 0;
            ugc_bgets(f, &eof, &length);
            if (length <= 0) {
                f->readLimit = -1;
                return UGC_NOT_FOUND;
            }
            int full = 0;
            // Overwritten for each line, so after the loop it speaks of the last line alone, the
            // one reserved for a link.
            lastWasRow = string_to_toc(f, f->line, &full) != nullptr;
            if (full) {
                f->readLimit = -1;
                return UGC_NO_ROOM;
            }
        }
        f->readLimit = -1;
        // Set once, after the first table, so that the position ends up there however many tables
        // follow.
        if (kept < 0) kept = ugc_position_of(f);
        if (!lastWasRow) break;
        // The last row links to the next table.
        int n = 0;
        ugc_toc_entry* rows = ugc_get_toc_rows(f, &n);
        // The link's row was appended last. Its offset is read as unsigned, so values with the top
        // bit set do not turn negative, and it counts from the banner: 5000 with a banner at 100
        // leads to 5100.
        const long next = static_cast<long>(static_cast<uint32_t>(rows[n - 1].start)) + f->bannerPosition;
        removeRow(f, n - 1);
        if (dbg_level_active(kDebugTables))
            dbg_info_message(kName, i >= 1 ? "file contains more than 2 tocs!" : "file contains 2 tocs");
        if (!visited.insert(next).second || i + 1 >= UGC_TOC_MAX_CHAIN) {
            result = UGC_EXHAUSTED; // a chain that comes back, or never ends
            break;
        }
        if (!ugc_set_position(f, next)) {
            result = UGC_FAILURE;
            break;
        }
    }
    if (kept >= 0) ugc_set_position(f, kept);
    return result;
}

// Returns 1 when the conversion went through and 0 to report failure. The memory is taken as 128
// entries of 81 two-byte units each.
int postread_toc(void* structure, DD_TABLE* table, ugc_file* context) {
    static const char* const kName = "postread_toc";
    (void)table;
    ugc_file* f = ugc_valid(context);
    if (!f || !structure) return 0;
    ugc_toc* t = tocOf(f);
    if (!t) return 0;
    const auto* entries = static_cast<const char16_t*>(structure);
    std::set<long> visited;
    for (int chain = 0;; ++chain) {
        // The newest record belongs to the table now in memory, since a further table's record is
        // appended before that table is read.
        record(f, recordCount(f) - 1).lines = kOldEntries;
        for (int i = 0; i < kOldEntries; ++i) {
            const char16_t* e = entries + static_cast<size_t>(i) * kOldEntryWidth;
            size_t n = 0;
            // An entry may fill all 81 units without a terminating zero, so the length is bounded
            // as well.
            while (n < static_cast<size_t>(kOldEntryWidth) && e[n])
                ++n;
            if (n == 0) continue; // an entry the table did not fill
            const std::wstring wide = ugc_u16_to_wide(e, n);
            const std::string line = wstostr_string(wide.c_str(), wide.size());
            int full = 0;
            ugc_toc_entry* row = string_to_toc(f, line.c_str(), &full);
            if (full) return 0;
            // A row with an invalid format is dropped again, except in the last slot: that one may
            // be a link, and the code below still needs its row.
            if (row && row->format != 0 && !ugc_toc_format_valid(row->format) && i != kOldEntries - 1) {
                dbg_order_debug(kName, "invalid format");
                int count = 0;
                ugc_get_toc_rows(f, &count);
                removeRow(f, count - 1);
            }
        }
        const char16_t* last = entries + static_cast<size_t>(kOldEntries - 1) * kOldEntryWidth;
        // The chain ends when the last slot is blank or empty. While chaining is set, a nested
        // call stops here and leaves following the links to the outer one.
        if (last[0] == u'#' || last[0] == 0 || t->chaining) break;
        if (dbg_level_active(kDebugTables)) dbg_info_message(kName, "file contains multiple tocs");
        int count = 0;
        ugc_toc_entry* rows = ugc_get_toc_rows(f, &count);
        if (count == 0) return 0;
        long next = static_cast<uint32_t>(rows[count - 1].start);
        // Tested before the banner offset is added, because afterwards a zero could no longer be
        // told from a real offset.
        if (next == 0) {
            dbg_err_crash(kName, "toc line corrupted! Can't get the next toc offset");
            return 0;
        }
        // Before version 960 the stored offset is absolute. With a banner at 100, a stored 5000
        // means 5000 in version 950 and 5100 in version 1200.
        if (f->version >= kRelativeVersion) next += f->bannerPosition;
        removeRow(f, count - 1);
        if (!visited.insert(next).second || chain + 1 >= UGC_TOC_MAX_CHAIN) {
            dbg_info_message(kName, "bad R24 TOC.");
            return 0;
        }
        const long kept = ugc_position_of(f);
        if (!ugc_set_position(f, next)) return 0;
        f->lastLevel = 1;
        char text[UGC_LINE_SIZE];
        ugc_next_entry(f, text, 1);
        ugc_toc_record r;
        r.start = next;
        xar_append(&f->toc->records, 1, &r);
        ++t->recordCount;
        // The next table is read into the same memory; this hook then sees it again without following.
        t->chaining = 1;
        const int err = ugc_read_structure_text(f, 1, &g_tocTable, structure, nullptr);
        t->chaining = 0;
        // The array's own element has to be changed; r was only the source of the append.
        ugc_toc_record& added = record(f, recordCount(f) - 1);
        added.width = added.levidLength + kOldEntryWidth;
        ugc_set_position(f, kept);
        if (err) return 0;
    }
    return 1;
}

int read_toc_from_file_low(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    int result = go_to_first_entry_with_update(f);
    if (result != 0) return result;
    const uint32_t binary = f->flags & UGC_FLAG_BINARY;
    // The tables are text even in a binary file, so the flag is lifted for the reading and put
    // back on success and failure alike.
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_BINARY);
    int changed = 0;
    int64_t previous = 0;
    ugc_limit_buffer_size(f, kTocBufferSize, &changed, &previous);
    if (f->version >= kNewFormVersion) {
        result = read_R24_toc(f, 0);
        if (result != 0) {
            f->badToc = 1;
            dbg_info_message("read_toc_from_file_low", "bad R24 TOC.");
        }
    } else {
        const int level = f->lastLevel;
        if (f->lastLevel == 0) f->lastLevel = 1;
        f->readLimit = -1;
        // Scratch memory for the 20,736 bytes of entry text; the rows outlive it because the hook
        // has already converted them.
        void* memory = memmgr_getmem_internal(f->pool, static_cast<size_t>(g_tocTable.size), 1);
        result = memory ? ugc_readstruct(f, 1, &g_tocTable, memory) : UGC_FAILURE;
        memmgr_freemem(memory);
        f->lastLevel = level;
    }
    ugc_temp_restore_buffer_size(f, kTocBufferSize, changed, previous);
    f->flags |= binary;
    if (result == 0) {
        f->flags &= ~static_cast<uint32_t>(UGC_FLAG_TOC_CHANGED);
        // Set only on success, so a failed load is tried again by the next ugc_load_toc.
        f->toc->loaded = 1;
        if (f->flags & UGC_FLAG_TOC_AT_OPEN) ugc_rio().close(f->record);
    }
    return result;
}

// A loaded table returns at once without touching the file. If reading fails the old position is
// restored; after success the position is wherever the reader left it.
int ugc_load_toc(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->openMode[0]) return UGC_INVALID;
    if (f->toc && f->toc->loaded) return 0;
    long old = 0;
    if (!ugc_tell(f, &old)) return UGC_FAILURE;
    if (!(f->flags & UGC_FLAG_POSITION_KNOWN) && !ugc_set_position(f, 0)) return UGC_REFUSED;
    if (ugc_check_dos_file(f)) {
        if (!ugc_correct_dos_file(f)) {
            ugc_set_position(f, old);
            return UGC_REFUSED;
        }
    }
    if (read_toc_from_file_low(f) == 0) return 0;
    ugc_set_position(f, old);
    return UGC_FAILURE;
}

// Loads the table if needed and ends at the first byte behind the first table: a start of 80, a
// 21-byte start line and 32 lines of 105 bytes give 80 + 21 + 3360 = 3461.
int ugc_go_to_first_entry(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    const int r = ugc_load_toc(f);
    if (r != 0) return r;
    const ugc_toc_record& r0 = record(f, 0);
    const long at = r0.start + r0.startLength + static_cast<long>(r0.width) * r0.lines;
    return ugc_set_position(f, at) ? 0 : UGC_FAILURE;
}

// Finds the block that starts last, whether a portion or a table, and reports where it ends.
// Portions in external files are skipped, and only those on the same side, primary or secondary,
// as this file are compared. Tables count for a primary file only.
int ugc_toc_data_end(ugc_file* context, long* position) {
    ugc_file* f = ugc_valid(context);
    if (!f || !position || !f->toc) return UGC_FAILURE;
    const bool secondary = (f->flags & UGC_FLAG_SECONDARY) != 0;
    int n = 0;
    ugc_toc_entry* rows = ugc_get_toc_rows(f, &n);
    long portionStart = -1, portionEnd = -1;
    for (int i = 0; i < n; ++i) {
        const ugc_toc_entry& r = rows[i];
        if (r.format & UGC_FORMAT_EXTERNAL) continue;
        if (secondary != ((r.format & UGC_FORMAT_SECONDARY) != 0)) continue;
        const long start = static_cast<uint32_t>(r.start);
        if (start > portionStart) {
            portionStart = start;
            portionEnd = start + static_cast<long>(static_cast<uint32_t>(r.size));
        }
    }
    long recordStart = -1, recordEnd = -1;
    for (int i = 0; !secondary && i < recordCount(f); ++i) {
        const ugc_toc_record& r = record(f, i);
        if (r.start > recordStart) {
            recordStart = r.start;
            recordEnd = r.start + r.startLength + static_cast<long>(r.width) * r.lines;
        }
    }
    if (portionStart < 0 && recordStart < 1) {
        // A secondary file without portions is simply empty, so its data ends at 0; a primary file
        // with neither portion nor table is a failure.
        if (secondary) {
            *position = 0;
            return 0;
        }
        return UGC_FAILURE;
    }
    // Row offsets count from the banner from version 960 on, while records hold absolute ones, so
    // they must be aligned before the comparison. With a banner at 100, a portion at 4000 of 500
    // bytes spans 4100 to 4600; a 3381-byte table at 4500 starts later, and the answer is 7881.
    if (portionStart >= 0 && f->version >= kRelativeVersion && !secondary) {
        portionStart += f->bannerPosition;
        portionEnd += f->bannerPosition;
    }
    *position = portionStart <= recordStart ? recordEnd : portionEnd;
    return 0;
}

int ugc_write_toc_area(ugc_file* context, int lines, int width) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    if (lines == 0) lines = UGC_TOC_DEFAULT_LINES;
    if (width == 0) width = UGC_TOC_DEFAULT_WIDTH;
    // Two lines are the least, as the last is reserved for the link and newFormStart rejects
    // fewer.
    if (lines < 2 || width < 64 || width > UGC_LINE_SIZE) return UGC_INVALID;
    ugc_toc* t = tocOf(f);
    if (!t) return UGC_FAILURE;
    const long start = ugc_position_of(f);
    int n = 0;
    const std::string bytes = emptyTable(lines, width, &n);
    if (ugc_write_bytes(f, bytes.data(), static_cast<int64_t>(bytes.size())) !=
        static_cast<int64_t>(bytes.size()))
        return UGC_FAILURE;
    // Filled only after the write was accepted, so a failed write leaves the record as it was.
    // Marking the table loaded then keeps ugc_load_toc from reading it and lets ugc_save_toc fill
    // it.
    ugc_toc_record& r = record(f, 0);
    r.start = start;
    r.startLength = n;
    r.width = width;
    r.lines = lines;
    t->firstEntry = start + n;
    t->loaded = 1;
    return 0;
}

int ugc_save_toc(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->toc || !f->toc->loaded) return UGC_INVALID;
    // Tables are written in the new form only, which files before version 1251 do not hold.
    if (f->codingOn || f->version < kNewFormVersion || record(f, 0).levidLength > 0) return UGC_REFUSED;
    int n = 0;
    ugc_toc_entry* rows = ugc_get_toc_rows(f, &n);
    std::vector<ugc_toc_entry> all(rows, rows + n);
    const int tables = recordCount(f);
    const int width = record(f, 0).width;
    if (width <= 0 || record(f, 0).lines < 2) return UGC_INVALID;
    // A trial run against the first table's width before anything is written: a row that is too
    // long ends the save with the file unchanged.
    for (const ugc_toc_entry& r : all) {
        std::string line;
        if (!entryLine(&r, width, &line)) return UGC_NO_ROOM;
    }
    // The last line of each table is not counted, so two tables of 32 lines hold 62 rows.
    int capacity = 0;
    for (int i = 0; i < tables; ++i)
        capacity += std::max(record(f, i).lines - 1, 0);
    if (!std::strchr(f->openMode, '+') && !std::strchr(f->openMode, 'w') && ugc_reopen_update(f) != 0)
        return UGC_NOT_WRITABLE;
    // The new table needs one line more than the rows left over: 200 surplus rows need 201 lines,
    // unless the default is larger.
    if (static_cast<int>(all.size()) > capacity) {
        // A further table at the end of the data, the end marker behind it.
        const int lines = std::max(UGC_TOC_DEFAULT_LINES, static_cast<int>(all.size()) - capacity + 1);
        if (ugc_find_end_marker(f) != 0) return UGC_FAILURE;
        // The new table starts where the end marker stood and overwrites it, which is why the
        // marker is written again behind the table.
        const long at = ugc_position_of(f);
        int k = 0;
        std::string bytes = emptyTable(lines, width, &k);
        bytes += "#END_OF_UGC\n";
        if (!writeAt(f, at, bytes)) return UGC_FAILURE;
        ugc_toc_record r;
        r.start = at;
        r.startLength = k;
        r.width = width;
        r.lines = lines;
        xar_append(&f->toc->records, 1, &r);
        ++f->toc->recordCount;
    }
    size_t next = 0;
    // Rows are dealt out in order and every table is rewritten in full, so lines of removed rows
    // become blank. With 40 rows and two tables of 32 lines, the first takes 31 rows and a link,
    // the second 9 rows and 23 blank lines.
    for (int i = 0; i < recordCount(f); ++i) {
        const ugc_toc_record r = record(f, i);
        std::string area;
        for (int k = 0; k < r.lines - 1; ++k) {
            std::string line;
            entryLine(next < all.size() ? &all[next] : nullptr, r.width, &line);
            if (next < all.size()) ++next;
            area += line;
        }
        std::string last;
        if (i + 1 < recordCount(f) && next < all.size()) {
            ugc_toc_entry link{};
            ugc_wide_to_u16(L"TOC_LINK", sizeof kLinkName - 1, link.name, UGC_TOC_NAME);
            const ugc_toc_record& following = record(f, i + 1);
            // The inverse of what read_R24_toc does: a table at 5100 with the banner at 100 is
            // stored as 5000.
            link.start = static_cast<int32_t>(following.start - f->bannerPosition);
            link.size = following.startLength + following.width * following.lines;
            link.version = f->version;
            link.bound = -1;
            entryLine(&link, r.width, &last);
        } else {
            entryLine(nullptr, r.width, &last);
        }
        area += last;
        // Only the entry lines are replaced; the start line stays, as neither the line count nor
        // the width changes.
        if (!writeAt(f, r.start + r.startLength, area)) return UGC_FAILURE;
    }
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_TOC_CHANGED);
    return 0;
}

} // extern "C"
