// Tag structures: inserting one in place of the end marker, finishing it with its row, deleting it
// by blanking, reading one back through its portion coding, and the key-table tag.
#include "vbase/modelfile/ugc_tagstruct.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_format_constants.h"
#include "modelfile/ugc_host.h"
#include "modelfile/ugc_portion_internal.h"
#include "modelfile/ugc_struct_internal.h"
#include "modelfile/ugc_toc_impl.h"
#include "modelfile/ugc_utf16.h"
#include "toolkit/wstostr_internal.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_frontend.h"
#include "vbase/modelfile/ugc_portion.h"
#include "vbase/modelfile/ugc_struct.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_userdata.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/orv_call.h"
#include "vbase/toolkit/wstostr.h"
#include "vbase/toolkit/xar.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Stores a structure as a named portion of a model file and gets it back. A writer finds the end
// marker, overwrites it with the portion, puts the marker after it and then records a row of
// position, size, format and sums; a reader starts from that row and undoes the coding it names.
// Start and end of a write are a pair: they share the context's tag start, coding switch, flags
// and saved user data, and must be given the same options. Enciphered tags need a key from the key
// table, which is itself a tag and passes through the same insert and read functions.
constexpr int kWriteVersion = 1360;
// From this version on, a row holds its start relative to the banner position. Writing subtracts
// the banner position, and reading and deleting add it back, so the three must test the same
// limit.
constexpr int kRelativeVersion = 960;
constexpr int kKeyTableVersion = 1061;
// Bytes the buffer is held to while a write looks for its place. The exits of that phase put the
// normal size back.
constexpr int64_t kSmallBuffer = 260;
constexpr int kMaxTagName = 35;
// One less than a tag name may have: an enciphered tag of 35 characters is refused, since its key
// is filed under the name. The key-table tag is exempt, as its key is derived instead.
constexpr int kMaxKeyName = 34;
constexpr int64_t kLineRun = 81; // a blank line of 80 '#' and its line feed
constexpr int kWriteBits = 0x3;
constexpr int64_t kReadCap = 0x20000;
// The flags that describe the portion in work, not the file. They are cleared together once a
// portion ends, or the plain lines after it would be handled in the portion's format.
constexpr uint32_t kTagFlags = UGC_FLAG_BINARY | UGC_FLAG_NO_END_LINE | UGC_FLAG_STREAM_CIPHER;
// Row starts and sizes are 32-bit fields used as unsigned values, so this is the last offset that
// survives the cast.
constexpr int64_t kLargestOffset = 0xFFFFFFFFll;

// The built-in table "FeatRefData".
DD_TABLE g_keyRowFields[] = {
    {.name = "tag", .type = UGC_TYPE_WSTRING, .dims = {kMaxTagName}, .offset = offsetof(ugc_key_row, tag)},
    {.name = "memb",
     .type = uint32_t{UGC_TYPE_INT} | UGC_DD_FIXED,
     .dims = {4},
     .offset = offsetof(ugc_key_row, memb)},
};
// Binds the names in the stored structure to offsets in ugc_key_table. The field counts here and
// in g_keyTable are written by hand and must follow the arrays when a field is added.
DD_TABLE g_keyFields[] = {
    {.name = "spin", .type = UGC_TYPE_INT, .default_text = "-1", .offset = offsetof(ugc_key_table, spin)},
    {.name = "rnum", .type = UGC_TYPE_INT, .default_text = "-1", .offset = offsetof(ugc_key_table, rnum)},
    {.name = "stud", .type = UGC_TYPE_INT, .default_text = "-1", .offset = offsetof(ugc_key_table, stud)},
    {.name = "members",
     .type = UGC_DD_XAR,
     .size = sizeof(ugc_key_row),
     .fields = g_keyRowFields,
     .field_count = 2,
     .offset = offsetof(ugc_key_table, members)},
};
DD_TABLE g_keyTable = {
    .name = "FeatRefData", .type = 0, .size = sizeof(ugc_key_table), .fields = g_keyFields, .field_count = 4};

bool isKeyTableTag(const wchar_t* tag) {
    return tag && std::wcscmp(tag, UGC_KEY_TABLE_TAG) == 0;
}

std::string narrow(const wchar_t* w) {
    return w ? wstostr_string(w, std::wcslen(w)) : std::string();
}

// Compares in UTF-16, the form the rows use, because wchar_t may be wider. The tag must not be
// null, and the row name must be terminated.
bool sameName(const char16_t* row, const wchar_t* tag) {
    const std::u16string units = ugc_wide_to_u16string(tag, std::wcslen(tag));
    return std::u16string_view(row) == std::u16string_view(units);
}

// The index of the last row of the name, or -1.
int findRow(ugc_file* f, const wchar_t* tag) {
    // Searches from the end so that the newest of several rows with one name wins: with the name
    // in rows 0 and 2, the result is 2. A deleted tag is not met, because deletion renames its
    // row.
    int n = 0;
    ugc_toc_entry* rows = ugc_get_toc_rows(f, &n);
    for (int i = n - 1; i >= 0; --i)
        if (sameName(rows[i].name, tag)) return i;
    return -1;
}

bool versionKnown(ugc_file* f) {
    return (f->flags & UGC_FLAG_HEADER_READ) || f->version > 0;
}

bool readHeaderQuietly(ugc_file* f) {
    // The header read moves the file position, so the position is noted first and put back
    // afterwards, whether the read worked or not.
    long kept = 0;
    ugc_tell(f, &kept);
    const int r = ugc_get_header_low(f, UGC_EXPECT_HEADER_ONLY, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     0, 0, nullptr, false);
    ugc_set_position(f, kept);
    return r != 0;
}

// A tag that goes to a file of its own leaves this file's write options out of the question;
// otherwise one of the two write bits must be set.
bool mayWrite(ugc_file* f, const ugc_tag_options& o) {
    return o.external || (f->writeOptions & kWriteBits);
}

using MakingInstanceFn = int (*)(void);

bool makingInstance() {
    // Looked up once, at the first call, and kept. If the function is not bound then, the answer
    // stays false even if it is bound later.
    static const MakingInstanceFn fn =
        orv_is_bound("making_instance") ? reinterpret_cast<MakingInstanceFn>(
                                              reinterpret_cast<void (*)(void)>(orv_call("making_instance")))
                                        : nullptr;
    return fn && fn() != 0;
}

// Writes "#END_OF_UGC" back where a failed insertion started, so that the file keeps its end.
void restoreEndMarker(ugc_file* f) {
    // Coding and portion flags go off first, so that the marker is written as a plain text line.
    f->codingOn = 0;
    f->flags &= ~kTagFlags;
    // For an external tag the unwritten output is dropped and the tag file released; no marker is
    // written here.
    if (f->flags & UGC_FLAG_EXTERNAL) {
        ugc_reset_output(f);
        ugc_free_external_tag_file(f);
        return;
    }
    // What is left of the failed portion must not be flushed in front of the marker, so the output
    // is discarded before the position changes.
    ugc_reset_output(f);
    if (ugc_position_empty(f, f->tagStart)) {
        static const char kLine[] = "#END_OF_UGC\n";
        ugc_write_bytes(f, kLine, sizeof kLine - 1);
        ugc_flush_buffer(f);
    }
    if (f->savedUserData) ugc_restore_user_data(f, &f->savedUserData);
}

// Checks the portion state at the end of an insertion and clears it.
void endPortionState(ugc_file* f, const wchar_t* tag) {
    // Runs after an insertion whether it worked or not, so that the next tag starts from a clear
    // state. The names are compared by their first 34 units at most, and an empty recorded name is
    // accepted without comparison.
    char16_t name[UGC_TOC_NAME] = {};
    ugc_wide_to_u16(tag, std::min<size_t>(std::wcslen(tag), kMaxKeyName), name, kMaxKeyName + 1);
    if (f->portionName[0] && std::u16string_view(name) != std::u16string_view(f->portionName))
        dbg_err_crash("ugc_set_cur_portion", "tag mismatch");
    std::memset(f->portionName, 0, sizeof f->portionName);
    const int phase = ugc_get_cur_portion(f) & 3;
    if (phase == UGC_PORTION_WORKING || phase == UGC_PORTION_FINISHING)
        dbg_err_crash("ugc_set_cur_portion", "can't start in the middle");
    else if (phase == UGC_PORTION_START)
        dbg_info_message("ugc_set_cur_portion", "reset encountered");
    if (f->toc) f->toc->portionState = 0;
}

// Frees a key table read from a file, wiping its keys.
void dropKeyTable(ugc_key_table* keys) {
    if (keys->members) {
        // The rows are wiped before they are freed, while the array can still tell its count.
        // explicit_bzero is used because a compiler may drop a plain memset on memory that is
        // about to be released.
        explicit_bzero(keys->members, static_cast<size_t>(xar_count(&keys->members)) * sizeof(ugc_key_row));
        xar_free(&keys->members);
    }
    explicit_bzero(keys, sizeof *keys);
    memmgr_freemem(keys);
}

// Reads the file's key table: null when it cannot be read.
ugc_key_table* readFileKeys(ugc_file* f) {
    // The caller owns the result and either hands it to the context or gives it to dropKeyTable.
    // The read below asks for the key-table tag, whose key is derived from the file, so it does
    // not come back here for another key table.
    auto* keys = static_cast<ugc_key_table*>(memmgr_getmem_set(f->pool, sizeof(ugc_key_table)));
    if (!keys) return nullptr;
    if (ugc_read_tagstruct(f, UGC_KEY_TABLE_TAG, &g_keyTable, keys) != 0) {
        dropKeyTable(keys);
        return nullptr;
    }
    return keys;
}

bool mergeFileKeys(ugc_file* f) {
    ugc_key_table* file = readFileKeys(f);
    if (!file) {
        // A more exact message set during the read is kept; this general one only fills an empty
        // text.
        if (f->errorText[0] == '\0')
            ugc_set_error_text(f, "ugc_write_key_table_tag", "the file's key table cannot be read");
        return false;
    }
    for (int i = 0; file->members && i < xar_count(&file->members); ++i) {
        const ugc_key_row& row = file->members[i];
        const std::wstring name = ugc_u16_to_wide(row.tag, ugc_u16len(row.tag));
        uint32_t mine[4];
        // Only names the context lacks are taken over. With A in the context and A and B in the
        // file, B is added and A keeps the context's key, which belongs to the newly written
        // portion.
        if (!ugc_find_tag_key(f, name.c_str(), mine)) ugc_record_tag_key(f, name.c_str(), row.memb);
        explicit_bzero(mine, sizeof mine);
    }
    dropKeyTable(file);
    return true;
}

} // namespace

extern "C" {

DD_TABLE* ugc_key_table_dd(void) {
    return &g_keyTable;
}

int ugc_toc_rows(ugc_file* context, ugc_toc_entry** rows, int* count) {
    ugc_file* f = ugc_valid(context);
    // The outputs get null and -1 before any check, so a caller that ignores the status does not
    // work with old values.
    if (rows) *rows = nullptr;
    if (count) *count = -1;
    if (!f || !f->openMode[0]) return UGC_INVALID;
    if (!f->toc || !f->toc->loaded) {
        const int r = ugc_load_toc(f);
        if (r != 0) return r;
    }
    int n = 0;
    ugc_toc_entry* all = ugc_get_toc_rows(f, &n);
    if (rows) *rows = all;
    if (count) *count = n;
    return 0;
}

int ugc_start_write_tagstruct(ugc_file* context, const wchar_t* tag_name, int options) {
    static const char* const kName = "ugc_start_write_tagstruct";
    ugc_file* f = ugc_valid(context);
    if (!f || !f->record || !f->openMode[0] || !tag_name) return UGC_REFUSED;
    ugc_tag_options o;
    ugc_decode_tag_control(f, options, &o);
    const bool keyTable = isKeyTableTag(tag_name);
    // Permission is settled before the header is read or a buffer flushed, so a refused call
    // leaves the file position alone.
    if (!mayWrite(f, o)) return UGC_REFUSED;
    if (!versionKnown(f)) { // the options depend on the version: decode again once it is known
        if (f->buf) ugc_flush_buffer(f);
        if (!readHeaderQuietly(f)) return UGC_FAILURE;
        ugc_decode_tag_control(f, options, &o);
    }
    if (o.encipher) {
        // The keys of enciphered tags travel in the key-table tag, which needs the key material: without
        // it the tag could never be read again.
        if (!ugc_key_material_available()) {
            ugc_set_error_text(
                f, kName, "enciphering \"%s\" is refused: the setting UGC_KEY_FILE names no usable key file",
                narrow(tag_name).c_str());
            return UGC_REFUSED;
        }
        if (!keyTable && std::wcslen(tag_name) > static_cast<size_t>(kMaxKeyName)) return UGC_INVALID;
    }
    // The table of contents and the end marker are plain data, so coding must be off before either
    // is read.
    f->codingOn = 0;
    if (f->buf) { // 3
        if (f->flags & UGC_FLAG_OUTPUT_PENDING) {
            dbg_err_crash("ugc_read_buffer", "Flush the buffer before read!");
            ugc_flush_buffer(f);
        }
        ugc_limit_buffer_size(f, kSmallBuffer, nullptr, nullptr);
    }
    if (!f->toc || !f->toc->loaded) { // 4
        if (ugc_load_toc(f) != 0) {
            reset_ugc_buffer_size(f);
            return UGC_REFUSED;
        }
    }
    if (!o.external) { // 5
        // Below version 960 the user data is set aside before the portion takes the marker's
        // place. It is put back after the row is written, or by restoreEndMarker when the write
        // fails.
        if (f->version < kRelativeVersion && ugc_save_user_data(f, &f->savedUserData) != 0) {
            reset_ugc_buffer_size(f);
            return UGC_FAILURE;
        }
    } else {
        const int r = ugc_create_external_tag_file(f, tag_name, 1, o.external == 2);
        if (r != 0) {
            reset_ugc_buffer_size(f);
            return r;
        }
    }
    // With value 1 the tag has its own file and starts at 0. With value 2 the file switched to has
    // an end marker of its own, which is searched for just as in the main file.
    if (o.external == 1) {
        f->tagStart = 0;
    } else { // 6
        if (ugc_find_end_marker(f) != 0) {
            if (o.external) ugc_free_external_tag_file(f);
            if (f->savedUserData) ugc_restore_user_data(f, &f->savedUserData);
            reset_ugc_buffer_size(f);
            return UGC_FAILURE;
        }
        // The start is the marker's own position, so the portion overwrites the marker. From here
        // on a failure has to write the marker again.
        ugc_tell(f, &f->tagStart);
    }
    if (!ugc_position_empty(f, f->tagStart)) {
        if (o.external) ugc_free_external_tag_file(f);
        reset_ugc_buffer_size(f);
        return UGC_FAILURE;
    }
    reset_ugc_buffer_size(f);
    // The line with the tag's name is flushed before coding starts and so stays readable in a
    // coded portion. The reader checks it and must leave it out under the same condition: an
    // external tag without an end line.
    if (!(o.external == 1 && o.no_end_line)) { // 7
        ugc_comment(f, narrow(tag_name).c_str());
        if (ugc_flush_buffer(f) != 0) {
            restoreEndMarker(f);
            return UGC_FAILURE;
        }
    }
    ugc_reset_portion_sums(f);      // the row's sums cover the portion without its comment line
    if (o.compress || o.encipher) { // 8
        ugc_start_coded_portion(f, o.compress);
        if (o.encipher) {
            uint32_t key[8] = {};
            int r = 0;
            // The key table uses a 256-bit key derived from the file, since its own key cannot be
            // stored inside it. Other tags get a random 128-bit key, the first four words of the
            // array, which is recorded under the tag's name for the key table to carry.
            if (keyTable) {
                r = ugc_derive_file_key(f, key);
                if (r == 0) r = ugc_cipher_setup(f, 256, key, 1);
            } else if (!ugc_make_random_key(128, key)) {
                ugc_set_error_text(f, kName, "no random source for the key of a tag");
                r = UGC_FAILURE;
            } else {
                r = ugc_record_tag_key(f, tag_name, key);
                // Recording a key for a name that already has one is no failure: the tag is being
                // written anew with the new key.
                if (r == UGC_UPDATED) r = 0;
                if (r == 0) r = ugc_cipher_setup(f, 128, key, 1);
            }
            // Wiped before the result is tested, so that the failing path leaves no key on the
            // stack either.
            explicit_bzero(key, sizeof key);
            if (r != 0) {
                restoreEndMarker(f);
                return r;
            }
            if (o.streaming) f->flags |= UGC_FLAG_STREAM_CIPHER;
            f->portion->streaming = o.streaming;
        }
    }
    if (o.binary) { // 9
        f->flags |= UGC_FLAG_BINARY;
        // Binary records are appended at the write cursor, which must stand behind the bytes
        // already in the buffer; the record depth starts at zero for the new structure.
        f->cur = f->buf + f->fill;
        if (f->bin) f->bin->depth = 0;
    } else if (o.no_end_line) {
        f->flags |= UGC_FLAG_NO_END_LINE;
    }
    ugc_reset_portion_sums(f);
    return 0;
}

int ugc_end_write_tagstruct(ugc_file* context, const wchar_t* tag_name, int options) {
    ugc_file* f = ugc_valid(context);
    if (!f || !tag_name) return UGC_INVALID;
    ugc_tag_options o;
    ugc_decode_tag_control(f, options, &o);
    f->structWritten = 0;
    int status = ugc_flush_buffer(f); // 1
    // Asked after the flush, because the first flush may give compression up. Asked earlier, it
    // could still say yes for a portion that went out uncompressed.
    const bool compressed = o.compress && f->codingOn && f->portion && f->portion->compress;
    if (status == 0 && f->codingOn && (o.encipher || compressed)) {
        // A coded portion may hold back data until it is told that this is the end. The buffer is
        // then emptied so that the same bytes are not flushed a second time as plain text.
        status = ugc_flush_portion(f, 1);
        ugc_empty_buffer(f);
    }
    int s1 = 0, s2 = 0; // 2
    // Sums and end position are taken before the end marker is written, so neither includes it.
    ugc_get_portion_sums(f, &s1, &s2);
    const int bound = compressed && f->portion ? f->portion->bound : -1;
    f->codingOn = 0;
    const long end = static_cast<long>(f->offset + ugc_buffer_position(f));
    f->flags &= ~kTagFlags;
    if (status != 0 || f->state == -1) {
        restoreEndMarker(f);
        return status ? status : UGC_FAILURE;
    }
    long start = f->tagStart; // 3
    if (o.external == 1) {
        start = 0;
        ugc_free_external_tag_file(f);
    } else {
        if (!(f->flags & UGC_FLAG_TOC_AT_OPEN)) {
            ugc_put_bytes(f, "#END_OF_UGC\n", 12);
            if (ugc_flush_buffer(f) != 0) {
                restoreEndMarker(f);
                return UGC_FAILURE;
            }
        }
        // With a tag start of 1000 and a banner position of 100 the row gets 900. Starts in an
        // external or secondary file stay as they are, and the reader adds nothing to them.
        if (f->version >= kRelativeVersion && o.external != 2) start -= f->bannerPosition;
        if (o.external == 2) ugc_free_external_tag_file(f);
    }
    if (f->tagStart < 0 || end > kLargestOffset || end - f->tagStart > kLargestOffset) {
        dbg_err_crash("ugc_end_write_tagstruct", "portion beyond 4 GiB");
        restoreEndMarker(f);
        return UGC_FAILURE;
    }
    ugc_toc_entry row{}; // 4
    ugc_wide_to_u16(tag_name, std::min<size_t>(std::wcslen(tag_name), kMaxTagName), row.name, UGC_TOC_NAME);
    // The cast keeps the 32 bits: a start of 3000000000 is stored as -1294967296 and becomes
    // 3000000000 again when it is read as unsigned.
    row.start = static_cast<int32_t>(static_cast<uint32_t>(start));
    row.size = static_cast<int32_t>(static_cast<uint32_t>(end - f->tagStart));
    row.count = 1;
    row.version = f->writeVersion ? f->writeVersion : kWriteVersion;
    // The row must name the coding that was really used, not the one asked for, because the reader
    // picks its decoder from it.
    int format = o.format;
    if (o.compress && !compressed) {
        // Compression was given up at the first flush: the portion went out uncompressed.
        format = (format & ~7) | (o.encipher ? UGC_FORMAT_ENCIPHERED : UGC_FORMAT_PLAIN);
        if (!o.encipher) format &= ~UGC_FORMAT_STREAM;
    }
    row.format = format;
    row.bound = bound;
    row.sum1 = s1;
    row.sum2 = s2;
    status = ugc_write_toc_entry(f, &row, -1); // 5
    // The user data follows the row, and only when the row was written.
    if (status == 0 && !o.external && f->savedUserData) status = ugc_restore_user_data(f, &f->savedUserData);
    return status;
}

int ugc_insert_tagstruct(ugc_file* context, const wchar_t* tag_name, DD_TABLE* table, const void* data,
                         int options) {
    static const char* const kName = "ugc_insert_tagstruct";
    ugc_file* f = ugc_valid(context);
    if (!f || !table) return UGC_INVALID;
    if (!tag_name || !tag_name[0] || !ugc_tag_name_valid(tag_name)) {
        if (tag_name && std::wcslen(tag_name) > static_cast<size_t>(kMaxTagName))
            dbg_order_debug(kName, "TagName is > %d \n", kMaxTagName);
        return UGC_INVALID;
    }
    if (f->paused) { // 1
        dbg_info_message(kName, "file is paused");
        return UGC_FAILURE;
    }
    int control = options;
    // The callee gets the options by address and may change them; a nonzero answer means that it
    // has dealt with the tag, and nothing is written here.
    if (ugc_ops_notify(f, tag_name, &control) != 0) return UGC_TAKEN_OVER;
    ugc_set_cur_portion(f, UGC_PORTION_WRITING, tag_name); // 2
    // The settings for this tag are added to the caller's. The combined value goes to both the
    // start and the end, which each decode it for themselves.
    control |= ugc_get_tag_control(f, tag_name, 0);
    int status = ugc_start_write_tagstruct(f, tag_name, control); // 3
    if (status == 0) {
        // 4: the structure follows the write version; the text writer's numbers start anew.
        const int version = f->version;
        f->version = f->writeVersion ? f->writeVersion : kWriteVersion;
        const int counter = f->text ? f->text->counter : 0;
        if (f->text) f->text->counter = 0;
        const int written = ugc_writestruct(f, 0, table, data, nullptr);
        if (f->text) f->text->counter = counter;
        // The file's own version must be back before the end step, which decides by it whether the
        // start is stored relative to the banner.
        f->version = version;
        if (written != 0) {
            f->codingOn = 0;
            f->flags &= ~kTagFlags;
            restoreEndMarker(f);
            status = written;
        } else {
            status = ugc_end_write_tagstruct(f, tag_name, control); // 5
        }
    }
    endPortionState(f, tag_name); // 6
    return status;
}

int ugc_delete_tagstruct(ugc_file* context, const wchar_t* tag_name) {
    static const char* const kName = "ugc_delete_tagstruct";
    ugc_file* f = ugc_valid(context);
    if (!f || !f->record || !tag_name || !(f->writeOptions & kWriteBits)) return UGC_REFUSED;
    ugc_toc_entry* rows = nullptr;
    int count = 0;
    if (ugc_toc_rows(f, &rows, &count) != 0) return UGC_REFUSED;
    const int i = findRow(f, tag_name);
    if (i < 0) return UGC_NOT_FOUND;
    ugc_toc_entry row = rows[i];
    if (row.format & UGC_FORMAT_SECONDARY) dbg_err_crash(kName, "not supported yet");
    // The version decides whether the row's start is relative, so it must be known before a
    // position is computed; a wrong guess would blank other data.
    if (!versionKnown(f) && !readHeaderQuietly(f)) return UGC_FAILURE;
    if (row.format & UGC_FORMAT_EXTERNAL) {
        if (row.start != 0) dbg_err_crash(kName, "only supports one tag per file");
        ugc_delete_external_tag_file(f, tag_name);
        // Nothing is left to blank once the tag's file is gone, so the row is removed outright
        // instead of being turned into empty space.
        xar_remove(&f->toc->rows, i, 1);
        f->flags |= UGC_FLAG_TOC_CHANGED;
        return 0;
    }
    long at = static_cast<uint32_t>(row.start);
    if (f->version >= kRelativeVersion) at += f->bannerPosition;
    const int coding = f->codingOn;
    // The filler must reach the disk as plain text. The old switch is put back on each way out
    // below.
    f->codingOn = 0;
    // A mode such as "rb" cannot write and is reopened for update; "r+b" or a mode with 'w' is
    // used as it is.
    if (!std::strchr(f->openMode, '+') && !std::strchr(f->openMode, 'w') && ugc_reopen_update(f) != 0) {
        f->codingOn = coding;
        return UGC_REFUSED;
    }
    if (!ugc_position_empty(f, at)) {
        f->codingOn = coding;
        return UGC_REFUSED;
    }
    // Lines of 80 '#' and a line feed, and one last line of 2 to 82 bytes (the whole, when shorter).
    std::string filler;
    int64_t left = static_cast<uint32_t>(row.size);
    filler.reserve(static_cast<size_t>(left));
    // The extra byte in the limit keeps the last line from being a bare line feed. For 200 bytes
    // the lines take 81, 81 and 38; for 83 they take 81 and 2; 82 stay one line. The total equals
    // the old size, so the tags behind keep their positions.
    while (left > kLineRun + 1) {
        filler.append(static_cast<size_t>(kLineRun - 1), '#');
        filler.push_back('\n');
        left -= kLineRun;
    }
    if (left > 0) {
        filler.append(static_cast<size_t>(left - 1), '#');
        filler.push_back('\n');
    }
    const bool ok = ugc_write_bytes(f, filler.data(), static_cast<int64_t>(filler.size())) ==
                        static_cast<int64_t>(filler.size()) &&
                    ugc_flush_buffer(f) == 0;
    f->codingOn = coding;
    if (!ok) return UGC_REFUSED;
    // Start and size are left alone, so the row still describes the blanked space. The new name
    // keeps findRow from returning it for the deleted tag.
    ugc_toc_entry& r = f->toc->rows[i];
    std::memset(r.name, 0, sizeof r.name);
    ugc_wide_to_u16(UGC_EMPTY_SPACE_NAME, std::wcslen(UGC_EMPTY_SPACE_NAME), r.name, UGC_TOC_NAME);
    r.count = 0;
    r.version = kWriteVersion;
    r.format = UGC_FORMAT_PLAIN;
    r.bound = -1;
    r.sum1 = 0;
    r.sum2 = 0;
    // Only memory has changed so far; the flag marks the table of contents as differing from the
    // one in the file.
    f->flags |= UGC_FLAG_TOC_CHANGED;
    return 0;
}

int ugc_read_tagstruct(ugc_file* context, const wchar_t* tag_name, DD_TABLE* table, void* memory) {
    static const char* const kName = "ugc_read_tagstruct";
    ugc_file* f = ugc_valid(context);
    if (!f || !tag_name || !table || !f->buf) return UGC_INVALID;
    if (!ugc_tag_name_valid(tag_name)) return UGC_INVALID;
    ugc_toc_entry* rows = nullptr;
    int count = 0;
    const int loaded = ugc_toc_rows(f, &rows, &count);
    if (loaded != 0) return loaded;
    const int i = findRow(f, tag_name);
    if (i < 0) return UGC_NOT_FOUND;
    const ugc_toc_entry row = rows[i];
    // Format and size come from the file and are checked before they choose a decoder or limit a
    // read.
    if (!ugc_toc_format_valid(row.format) || row.size < 0) return UGC_CORRUPT;
    const int coding = row.format & 7;
    const bool enciphered = coding == UGC_FORMAT_ENCIPHERED || coding == UGC_FORMAT_BOTH;
    const bool keyTable = isKeyTableTag(tag_name);
    uint32_t key[8] = {};
    int bits = 0;
    if (enciphered) {
        if (keyTable) {
            if (ugc_derive_file_key(f, key) != 0) return UGC_REFUSED;
            bits = 256;
        } else {
            // A key the context already holds is used directly, so the file's table is read only
            // when the name is missing.
            if (!f->keys || !f->keys->members || xar_count(&f->keys->members) == 0 ||
                !ugc_find_tag_key(f, tag_name, key)) {
                // The key table of the file is read first.
                ugc_key_table* keys = readFileKeys(f);
                if (!keys) {
                    if (f->errorText[0] == '\0') ugc_set_error_text(f, kName, "the key table cannot be read");
                    return UGC_REFUSED;
                }
                if (f->keys) {
                    // Keys of this context's own new tags stay beside the file's.
                    for (int k = 0; f->keys->members && k < xar_count(&f->keys->members); ++k) {
                        const ugc_key_row& row = f->keys->members[k];
                        const std::wstring name = ugc_u16_to_wide(row.tag, ugc_u16len(row.tag));
                        // ugc_record_tag_key works on the context's table, so the file's table is
                        // put in its place for the call. The second swap restores the old table
                        // before the loop condition looks at it again.
                        std::swap(f->keys, keys);
                        ugc_record_tag_key(f, name.c_str(), row.memb);
                        std::swap(f->keys, keys);
                    }
                }
                ugc_free_key_table(f);
                f->keys = keys;
            }
            // Searched again because the table may just have been replaced; a table that was read
            // well can still lack this tag.
            if (!ugc_find_tag_key(f, tag_name, key)) {
                ugc_set_error_text(f, kName, "the key table holds no key for \"%s\"",
                                   narrow(tag_name).c_str());
                return UGC_REFUSED;
            }
            bits = 128;
        }
    }
    const bool external = (row.format & UGC_FORMAT_EXTERNAL) != 0;
    const bool secondary = (row.format & UGC_FORMAT_SECONDARY) != 0;
    if (external || secondary) {
        const int r = ugc_create_external_tag_file(f, tag_name, 0, secondary);
        if (r != 0) {
            explicit_bzero(key, sizeof key);
            return r;
        }
    }
    long start = static_cast<uint32_t>(row.start);
    if (f->version >= kRelativeVersion && !external && !secondary) start += f->bannerPosition;
    // The comment line that opens the portion.
    std::string comment;
    if (!(external && (row.format & UGC_FORMAT_NO_END_LINE))) comment = "#" + narrow(tag_name) + "\n";
    int result = 0;
    // A portion shorter than its own name line cannot be genuine, and the subtraction further down
    // would turn negative.
    if (static_cast<int64_t>(comment.size()) > static_cast<uint32_t>(row.size)) result = UGC_CORRUPT;
    if (result == 0 && !comment.empty()) {
        // Comparing the line proves that the row points at this tag's portion before any bytes are
        // decoded into the caller's memory.
        std::string seen(comment.size(), '\0');
        if (!ugc_position_empty(f, start) ||
            ugc_read_bytes(f, seen.data(), static_cast<int64_t>(seen.size()), 0) !=
                static_cast<int64_t>(seen.size()) ||
            seen != comment)
            result = UGC_CORRUPT;
    }
    const uint32_t flags = f->flags;
    const int version = f->version;
    if (result == 0 && !ugc_position_empty(f, start + static_cast<long>(comment.size())))
        result = UGC_FAILURE;
    if (result == 0) {
        ugc_set_cur_portion(f, UGC_PORTION_READING, tag_name);
        f->flags &= ~kTagFlags;
        if (row.format & UGC_FORMAT_BINARY) f->flags |= UGC_FLAG_BINARY;
        if (row.format & UGC_FORMAT_NO_END_LINE) f->flags |= UGC_FLAG_NO_END_LINE;
        if (f->capacity < kReadCap && !ugc_ensure_capacity(f, kReadCap)) result = UGC_FAILURE;
        f->size = std::max<int64_t>(f->size, kReadCap);
        // The structure is read by the rules of the version it was written with, which may differ
        // from the file's. Rows without a positive version fall back on the file's.
        f->version = row.version > 0 ? row.version : version;
        // The name line is not coded and does not count: a row size of 1000 and the line "#ABC"
        // with its line feed leave 995 bytes.
        const int64_t coded = static_cast<uint32_t>(row.size) - static_cast<int64_t>(comment.size());
        if (result == 0 && coding == UGC_FORMAT_PLAIN) {
            f->codingOn = 0;
            // A plain portion has no decoder that knows its length, so this limit keeps the reader
            // from running into the next portion.
            f->readLimit = coded;
        } else if (result == 0) {
            ugc_set_refill_cap(f, kReadCap);
            result = ugc_portion_begin_read(f, coded, row.format, bits ? key : nullptr, bits);
        }
        if (result == 0) {
            f->cur = f->buf;
            f->lookLevel = -1;
            // Decoding a coded portion is worth a thread that reads and decodes the next buffer ahead
            // (it starts only where threading is on and the machine has processors for it).
            if (f->codingOn) ugc_maybe_start_thread(f);
            if (!(f->flags & UGC_FLAG_BINARY)) {
                // The structure's head line comes first.
                char text[UGC_LINE_SIZE];
                if (!ugc_next_entry(f, text, 0)) result = f->error ? f->error : UGC_CORRUPT;
            }
            if (result == 0) result = ugc_readstruct(f, 0, table, memory);
        }
        // The thread that reads ahead must be stopped before the coding state and the buffer it
        // uses are changed.
        ugc_stop_read_ahead(f);
        f->codingOn = 0;
        f->readLimit = -1;
        f->version = version;
        // Only the portion flags return to their old values; other flags set during the read are
        // kept.
        f->flags = (f->flags & ~kTagFlags) | (flags & kTagFlags);
        ugc_set_cur_portion(f, 0, tag_name);
        f->lookLevel = -1;
        // The buffer holds content of this portion, perhaps decoded, which the next read must not
        // take for the file's own bytes.
        ugc_empty_buffer(f);
        f->markerSeen = 0;
    }
    explicit_bzero(key, sizeof key);
    if (external || secondary) ugc_free_external_tag_file(f);
    return result;
}

int ugc_write_key_table_tag(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    // Without keys the work goes on only if no structure was written, the version is above 1061
    // and no instance is being made. At exactly 1061 it ends here.
    if (!f->keys && !(!f->structWritten && f->version > kKeyTableVersion && !makingInstance())) return 0;
    const ugc_record_io& io = ugc_rio();
    if (io.takes_ugc_tag_hints(f->record) > 0) {
        const wchar_t* hints[] = {UGC_KEY_TABLE_TAG, L"IndentTag"};
        io.put_ugc_tag_hints(f->record, 2, hints);
    }
    ugc_strongbox_notify(f, 1);
    // Looked at again after the notification; a table without rows produces no tag.
    if (!f->keys || !f->keys->members || xar_count(&f->keys->members) == 0) return 0;
    if (findRow(f, UGC_KEY_TABLE_TAG) >= 0) {
        // The keys of the tags written before this context are in the file's key table: they are
        // kept (the context's own keys win), or the replaced table would lose them.
        if (!mergeFileKeys(f)) return UGC_REFUSED;
        // The old table is blanked only after its keys were merged; the other way round, the keys
        // of earlier tags would be gone.
        ugc_delete_tagstruct(f, UGC_KEY_TABLE_TAG);
    }
    if (f->modChanged) f->keys->stud = kUgcStudMarker;
    return ugc_insert_tagstruct(f, UGC_KEY_TABLE_TAG, &g_keyTable, f->keys, UGC_TAG_ENCIPHER);
}

int ugc_free_portion_state(ugc_file* context, int write_key_table) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_INVALID;
    // The key table is written first, because it needs the coding state and the keys that the next
    // two calls free. They are freed even when the write fails, and the caller gets the write's
    // status.
    const int r = write_key_table ? ugc_write_key_table_tag(f) : 0;
    ugc_free_coding_state(f);
    ugc_free_key_table(f);
    return r;
}

} // extern "C"
