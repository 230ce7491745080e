// Table-of-contents rows, their text form, and the external tag files of a model file.
#include "vbase/modelfile/ugc_toc.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_scan.h"
#include "modelfile/ugc_toc_impl.h"
#include "modelfile/ugc_utf16.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/wstostr.h"
#include "toolkit/wstostr_internal.h"
#include "vbase/toolkit/xar.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Keeps table-of-contents rows and records in growable arrays attached to a ugc_file, converts
// rows to and from text lines, and switches the file between its main record and separate tag
// files. Rows enter through string_to_toc or ugc_write_toc_entry, which change memory only.
// ugc_create_external_tag_file parks the main record and offset and puts the tag file's record in
// their place, so the usual buffer functions work on it; ugc_free_external_tag_file must follow to
// bring the main record back. A secondary tag record stays open for reuse, while other tag records
// last for one such pair of calls.
constexpr int kRowGrowth = 8;
constexpr int kDefaultBound = 3;
constexpr int kMaxTagName = UGC_TOC_NAME - 1;

// The array's limit depends on the row size; callers compare against it before appending, so a
// full table is reported instead of overrun.
int maxRows() {
    return xar_max_count(static_cast<int>(sizeof(ugc_toc_entry)));
}

// The struct comes from new but its arrays from the file's pool, so it has to be released through
// ugc_toc_release, not by a plain delete.
ugc_toc* makeToc(ugc_file* f) {
    auto* t = new ugc_toc;
    t->rows = static_cast<ugc_toc_entry*>(
        xar_alloc_set(f->pool, 0, static_cast<int>(sizeof(ugc_toc_entry)), kRowGrowth));
    t->records =
        static_cast<ugc_toc_record*>(xar_alloc_set(f->pool, 1, static_cast<int>(sizeof(ugc_toc_record)), 1));
    // The records array starts with one element, which is why it can be filled in directly; -1
    // marks its start and length as not yet known. The rows array starts empty.
    t->records[0].start = -1;
    t->records[0].startLength = -1;
    return t;
}

std::string narrowTag(const wchar_t* tag) {
    return tag ? wstostr_string(tag, std::wcslen(tag)) : std::string();
}

} // namespace

// The arrays go first because their pointers live in the struct. Clearing f->toc makes a second
// call harmless and lets string_to_toc build a new table later.
void ugc_toc_release(ugc_file* f) {
    if (!f->toc) return;
    xar_free(&f->toc->rows);
    xar_free(&f->toc->records);
    delete f->toc;
    f->toc = nullptr;
}

extern "C" {

// A table already present is reported and released, which ends the life of row pointers handed out
// earlier.
int ugc_init_toc_struct(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_FAILURE;
    if (f->toc) {
        dbg_err_crash("ugc_init_toc_struct", "ugc_file->toc was not NULL");
        ugc_toc_release(f);
    }
    f->toc = makeToc(f);
    return 0;
}

int ugc_free_toc_struct(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return 0;
    ugc_toc_release(f);
    return 1;
}

// Appends the row described by a text line and returns its place in the array; a later append may
// move the array, so the pointer should not be kept. Null means a '#' line, bad input or a full
// table, and full is set to 1 only for the last.
ugc_toc_entry* string_to_toc(ugc_file* context, const char* line, int* full) {
    if (full) *full = 0;
    ugc_file* f = ugc_valid(context);
    if (!f || !line || line[0] == '#') return nullptr;
    if (!f->toc) f->toc = makeToc(f);
    if (xar_count(&f->toc->rows) >= maxRows()) {
        dbg_err_crash("string_to_toc", "no room in xarray");
        if (full) *full = 1;
        return nullptr;
    }
    ugc_toc_entry row{};
    // Defaults for lines that stop early; the scan overwrites them only when the fields are there.
    row.version = f->version;
    row.bound = kDefaultBound;
    wchar_t name[UGC_TOC_NAME] = {};
    uint32_t start = 0, size = 0, sum1 = 0, sum2 = 0;
    // The hex fields go through unsigned temporaries and the decimal ones straight into the row.
    // "ab 1f 20 3" gives n = 4: start 31, size 32 and count 3, with the version from the file,
    // bound 3 and both sums 0.
    const int n = ugc_scan(line, "%ws %lx %lx %d %d %d %d %04x %04x", name, static_cast<size_t>(UGC_TOC_NAME),
                           &start, &size, &row.count, &row.version, &row.format, &row.bound, &sum1, &sum2);
    if (n >= 1) ugc_wide_to_u16(name, std::wcslen(name), row.name, UGC_TOC_NAME);
    if (n >= 2) row.start = static_cast<int32_t>(start);
    if (n >= 3) row.size = static_cast<int32_t>(size);
    if (n >= 8) row.sum1 = static_cast<int32_t>(sum1);
    if (n >= 9) row.sum2 = static_cast<int32_t>(sum2);
    return static_cast<ugc_toc_entry*>(xar_append(&f->toc->rows, 1, &row));
}

// Index -1 appends; 0 to count - 1 replaces that row; any other index is refused, including count
// itself. The row is copied, so the caller keeps its own.
int ugc_write_toc_entry(ugc_file* context, const ugc_toc_entry* row, int index) {
    static const char* const kName = "ugc_write_toc_entry";
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    if (!row) {
        dbg_err_crash(kName, "no toc to write with!");
        return UGC_INVALID;
    }
    if (!f->toc) {
        dbg_err_crash(kName, "no toc to write to!");
        return UGC_INVALID;
    }
    // Checked before anything is changed, so a refused row leaves both the table and the flags as
    // they were.
    if (!ugc_toc_format_valid(row->format)) {
        dbg_err_crash(kName, "invalid format %d", row->format);
        return UGC_INVALID;
    }
    const int count = xar_count(&f->toc->rows);
    if (index == -1) {
        if (count >= maxRows()) {
            dbg_err_crash(kName, "xarray is full");
            return UGC_NO_ROOM;
        }
        xar_append(&f->toc->rows, 1, row);
    } else if (index >= 0 && index < count) {
        f->toc->rows[index] = *row;
    } else {
        dbg_err_crash(kName, "can't write to nonexistent entry");
        return UGC_INVALID;
    }
    // Notes that the table in memory has moved on from what was last written.
    f->flags |= UGC_FLAG_TOC_CHANGED;
    f->structWritten = 0;
    return 0;
}

// The result points into the live array, so it holds only until rows are added or the table is
// released.
ugc_toc_entry* ugc_get_toc_rows(ugc_file* context, int* count) {
    ugc_file* f = ugc_valid(context);
    if (count) *count = 0;
    if (!f || !f->toc) return nullptr;
    if (count) *count = xar_count(&f->toc->rows);
    return f->toc->rows;
}

// Zero is valid by itself. Otherwise the low three bits must be 1 to 4, nothing may be set above
// the low byte, and the bits 0x08 and 0x10 exclude each other, as do 0x20 and 0x40. So 0x29
// passes, while 0x19 has both 0x08 and 0x10 and fails, and 0x80 fails for its low bits of 0.
int ugc_toc_format_valid(int format) {
    if (format == 0) return 1;
    const int coding = format & 7;
    if (coding < 1 || coding > 4) return 0;
    if (format & ~0xFF) return 0;
    if ((format & 0x08) && (format & 0x10)) return 0;
    if ((format & 0x20) && (format & 0x40)) return 0;
    return 1;
}

// Writes the fields in the order string_to_toc reads them, so both must change together. Returns
// the length without terminator, or -1.
int ugc_toc_entry_to_text(const ugc_toc_entry* row, char* text, int room) {
    if (!row || !text || room <= 0) return -1;
    const std::wstring wide = ugc_u16_to_wide(row->name, ugc_u16len(row->name));
    const std::string name = wstostr_string(wide.c_str(), wide.size());
    // The sums are cut to 16 bits because a negative one would otherwise print eight digits: -1
    // gives "ffff".
    const int n =
        std::snprintf(text, static_cast<size_t>(room), "%s %x %x %d %d %d %d %04x %04x", name.c_str(),
                      static_cast<unsigned>(row->start), static_cast<unsigned>(row->size), row->count,
                      row->version, row->format, row->bound, static_cast<unsigned>(row->sum1) & 0xFFFF,
                      static_cast<unsigned>(row->sum2) & 0xFFFF);
    // A cut row would read back as a different one, so text that does not fit is emptied instead.
    if (n < 0 || n >= room) {
        text[0] = '\0';
        return -1;
    }
    return n;
}

// Applies to the last record, so that record has to be added first. Level 7 stores "2 7 " with a
// length of 4; the trailing blank counts.
int ugc_set_toc_levid_str(ugc_file* context, int level_id) {
    ugc_file* f = ugc_valid(context);
    if (!f || level_id <= 0 || !f->toc || f->toc->recordCount < 1 || xar_count(&f->toc->records) < 1) {
        dbg_err_crash("ugc_set_toc_levid_str", "bad input");
        return 0;
    }
    ugc_toc_record& r = f->toc->records[xar_count(&f->toc->records) - 1];
    r.levidLength = std::snprintf(r.levid, sizeof r.levid, "2 %d ", level_id);
    return 1;
}

int ugc_get_tag_control(ugc_file* context, const wchar_t* tag, int option) {
    ugc_file* f = ugc_valid(context);
    if (!f) return 0;
    // The record layer's answer is passed on only if it is 0, 64 or 128; any other is reported and
    // replaced by 0.
    const int answer = ugc_rio().ugc_tag_control(f->record, tag, option);
    if (answer == 0 || answer == 64 || answer == 128) return answer;
    dbg_err_crash("ugc_get_tag_control", "invalid result %d", answer);
    return 0;
}

// --- external tag files -------------------------------------------------------------------------

int ugc_tag_name_valid(const wchar_t* tag) {
    // A missing tag is valid: it selects the tag file named after the model file alone.
    if (!tag) return 1;
    const size_t n = std::wcslen(tag);
    if (n > static_cast<size_t>(kMaxTagName)) return 0;
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = tag[i];
        // The tag becomes part of a file name, so path separators, colons and control characters
        // are refused. Single dots are allowed but two in a row are not: "a.b" passes, "a..b"
        // fails.
        if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7F) return 0;
        if (c == L'.' && i + 1 < n && tag[i + 1] == L'.') return 0;
    }
    return 1;
}

// Builds a record for the tag file without opening it. A model file named "part" with tag "geo"
// gives "part.geo.tag", and a null or empty tag gives "part.tag". The caller owns the record and
// must release it; null means that no usable name or record could be made.
Ofa_file* ugc_external_tag_record(ugc_file* context, const wchar_t* tag) {
    static const char* const kName = "ugc_external_tag_record";
    ugc_file* f = ugc_valid(context);
    if (!f || !f->record) return nullptr;
    if (!ugc_tag_name_valid(tag)) {
        dbg_err_crash(kName, "refused tag name");
        return nullptr;
    }
    const ugc_record_io& io = ugc_rio();
    char base[OFA_MAX_NAME + 1] = {};
    if (io.get_file_name(f->record, 31, base) != 0 || !base[0]) return nullptr;
    std::string name = base;
    const std::string narrow = narrowTag(tag);
    if (!narrow.empty()) name += "." + narrow;
    name += ".tag";
    // A name that is too long is refused rather than cut, as cut names of different tags could
    // coincide.
    if (name.size() > OFA_MAX_NAME) return nullptr;
    Ofa_file* record = nullptr;
    if (io.alloc_orv_file(&record) != 0 || !record) return nullptr;
    const int mode = io.is_workspace_location(f->record) == 1 ? 0 : -1;
    if (io.set_name_low(record, nullptr, name.c_str(), mode) != 0) {
        io.free_orv_file(&record);
        return nullptr;
    }
    return record;
}

// Returns 0 once f->record is the tag file. On failure the main record stays in use, because the
// swap comes last.
int ugc_create_external_tag_file(ugc_file* context, const wchar_t* tag, int for_writing, int secondary) {
    static const char* const kName = "ugc_create_external_tag_file";
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_EXHAUSTED;
    if (f->flags & UGC_FLAG_EXTERNAL) {
        dbg_err_crash(kName, "unexpected external");
        f->flags &= ~static_cast<uint32_t>(UGC_FLAG_EXTERNAL);
    }
    if (f->flags & UGC_FLAG_SECONDARY) {
        dbg_err_crash(kName, "unexpected secondary");
        f->flags &= ~static_cast<uint32_t>(UGC_FLAG_SECONDARY);
    }
    // Output still buffered belongs to the record in use now.
    ugc_flush_buffer(f);
    const uint32_t kinds = UGC_FLAG_EXTERNAL | (secondary ? uint32_t{UGC_FLAG_SECONDARY} : 0u);
    Ofa_file* record = nullptr;
    // The secondary record is still open from an earlier call, so the tag and for_writing are not
    // looked at again.
    if (secondary && f->secondaryRecord) {
        record = f->secondaryRecord;
        f->flags |= kinds;
    } else {
        record = ugc_external_tag_record(f, tag);
        if (!record) return UGC_EXHAUSTED;
        f->flags |= kinds;
        ugc_set_ofa_context(f, record, 0);
        const ugc_record_io& io = ugc_rio();
        // A tag file written anew is created; the model file's own mode ("rb+" while tags are
        // inserted) would refuse to make it.
        if (io.fopen(record, for_writing ? 2 : 1, for_writing ? "wb+" : "rb") != 0) {
            // The record was never installed in the file, so it is released here and only the
            // flags set by this call are taken back.
            io.free_orv_file(&record);
            f->flags &= ~kinds;
            return 9;
        }
        if (secondary) f->secondaryRecord = record;
    }
    // Read-ahead stops while the main record is still current. Its record and offset are then
    // saved before they are overwritten, and the buffer is emptied so that bytes of the main file
    // are not taken for tag data.
    ugc_stop_read_ahead(f);
    f->mainRecord = f->record;
    f->mainOffset = f->offset;
    f->mainRecordSaved = 1;
    f->record = record;
    f->offset = 0;
    ugc_empty_buffer(f);
    return 0;
}

// Undoes ugc_create_external_tag_file. If no main record is parked, it only clears the external
// flag and empties the buffer.
int ugc_free_external_tag_file(ugc_file* context) {
    static const char* const kName = "ugc_free_external_tag_file";
    ugc_file* f = ugc_valid(context);
    if (!f) return 0;
    if (!f->mainRecordSaved && (f->flags & UGC_FLAG_EXTERNAL)) dbg_err_crash(kName, "no ofa");
    if (f->mainRecordSaved && !(f->flags & (UGC_FLAG_EXTERNAL | UGC_FLAG_SECONDARY)))
        dbg_err_crash(kName, "flag mismatch");
    if (f->mainRecordSaved) {
        // Must come before the records are exchanged, or the tag file's last output would land in
        // the main file.
        ugc_flush_buffer(f);
        ugc_stop_read_ahead(f);
        // The secondary record is left open in secondaryRecord for the next call; any other tag
        // record is disposed of.
        if (f->record == f->secondaryRecord) {
            f->flags &= ~static_cast<uint32_t>(UGC_FLAG_SECONDARY);
        } else {
            Ofa_file* record = f->record;
            ugc_rio().dispose(&record);
        }
        f->record = f->mainRecord;
        f->offset = f->mainOffset;
        f->mainRecord = nullptr;
        f->mainRecordSaved = 0;
    }
    f->flags &= ~static_cast<uint32_t>(UGC_FLAG_EXTERNAL);
    ugc_empty_buffer(f);
    return 0;
}

// The record serves only to name the file and is freed whatever the outcome; the delete status is
// returned.
int ugc_delete_external_tag_file(ugc_file* context, const wchar_t* tag) {
    Ofa_file* record = ugc_external_tag_record(context, tag);
    if (!record) return UGC_EXHAUSTED;
    const ugc_record_io& io = ugc_rio();
    const int status = io.delete_file(record, 0);
    io.free_orv_file(&record);
    return status;
}

// Makes the file writable in place while keeping its logical position. The buffer is empty
// afterwards, so the next read fetches fresh data.
int ugc_reopen_update(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_FAILURE;
    const ugc_record_io& io = ugc_rio();
    // The default write option is set to 0 just for this flush and put back at once, since it is
    // not tied to this file.
    const int previous = io.set_write_option_default(0);
    ugc_flush_buffer(f);
    io.set_write_option_default(previous);
    ugc_stop_read_ahead(f);
    // Computed before the buffer is emptied and the record closed, since both lose this
    // information.
    const long position = static_cast<long>(f->offset + ugc_buffer_position(f));
    // A mode with '+' already allows updating, so moving the record to the logical position is
    // enough.
    if (std::strchr(f->openMode, '+')) {
        io.set_file_position(f->record, position);
        f->offset = position;
        ugc_empty_buffer(f);
        return 0;
    }
    io.close(f->record);
    // "rb+" keeps the existing contents, which "wb+" would erase. It is also stored as the file's
    // mode, so a second call takes the short way above.
    std::strcpy(f->openMode, "rb+");
    f->writeOptions |= 0x23;
    if (io.fopen(f->record, 0, f->openMode) != 0) return UGC_FAILURE;
    // A reopened file starts at its beginning, so the saved position has to be set again.
    io.set_file_position(f->record, position);
    f->offset = position;
    ugc_empty_buffer(f);
    return 0;
}

} // extern "C"
