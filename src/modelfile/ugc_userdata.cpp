// The end marker of a model file's data and the user data behind it.
#include "vbase/modelfile/ugc_userdata.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_host.h"
#include "modelfile/ugc_toc_impl.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/modelfile/ugc_toc.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_call.h"

#include <cstring>
#include <vector>

namespace {

// Finds the end marker of a model file and handles the user data behind it. ugc_find_end_marker is
// the base: ugc_go_to_user_data and ugc_has_trailing_user_data step from the marker to the user
// data header. To rewrite a file that carries such data, ugc_save_user_data first copies the tail
// into a temporary record, and ugc_restore_user_data later appends it behind the new marker and
// gives up the record. ugc_read_user_data serves plain reading and hands the data to a bound
// function.
constexpr char kEndMarker[] = "#END_OF_UGC";
constexpr size_t kEndMarkerCompare = 11;
// The marker's 11 characters plus one line feed. The seek from the end of the file relies on this
// exact length.
constexpr int64_t kEndMarkerLine = 12;
constexpr char kUserData[] = "#UGC_USER_DATA";
constexpr size_t kUserDataCompare = 14;
constexpr char kEndOfUserData[] = "#END_OF_USER_DATA";
constexpr size_t kEndOfUserDataCompare = 17;
constexpr int64_t kEndOfUserDataLine = 18;
constexpr int kUserDataVersion = 105;
constexpr int kTrailingUserDataVersion = 960;
constexpr int64_t kCopyPiece = 4096;

// Returns -1 if the size cannot be had. With a record of 8192 bytes and 300 bytes pending at
// offset 8192, the end is 8492.
long fileEnd(ugc_file* f) {
    long size = 0;
    if (ugc_rio().get_file_size(f->record, &size) != 0) return -1;
    // Output not yet flushed lies beyond the record's size.
    return std::max<long>(
        size, static_cast<long>(f->offset + ((f->flags & UGC_FLAG_OUTPUT_PENDING) ? f->fill : 0)));
}

bool portionsInUse(ugc_file* f) {
    int n = 0;
    ugc_get_toc_rows(f, &n);
    return n > 0 && ugc_is_table_type(f->objectType);
}

} // namespace

extern "C" {

// Expects the line just read in f->line and returns 1 if it is the end marker. Files before
// version 105 pass unchecked. The line is emptied on the other paths so that it is not taken for
// data afterwards.
int ugc_read_user_data(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return 0;
    if (f->version < kUserDataVersion) return 1;
    if (std::strncmp(f->line, kEndMarker, kEndMarkerCompare) != 0) {
        f->line[0] = '\0';
        return 0;
    }
    f->objectLevel = 0;
    f->markerSeen = 1;
    if (ugc_raw_line(f) > 0) {
        using Unload = ugc_unload_user_data_fn;
        Unload unload =
            orv_is_bound("unload_user_data")
                ? reinterpret_cast<Unload>(reinterpret_cast<void (*)(void)>(orv_call("unload_user_data")))
                : nullptr;
        // Stays false if the next line is no user data header, no function is bound or the
        // function returns 0. That leads to a trace message at most; the result is still 1.
        bool handled = false;
        if (std::strncmp(f->line, kUserData, kUserDataCompare) == 0 && unload) {
            ugc_set_position(f, ugc_position_of(f));
            wchar_t name[32] = {};
            handled = unload(name, f, f->line, UGC_LINE_SIZE - 1) != 0;
            ugc_set_position(f, ugc_position_of(f));
        }
        if (!handled && !dbg_is_off())
            ugc_debug_trace(f, "W extra data.-END_OF_UGC is not the end of file", "");
    }
    f->line[0] = '\0';
    return 1;
}

// On success the position is at the start of the marker line, or at the place for it. The cheap
// ways come first: the end computed from the table of contents, then the last 12 bytes of the
// file, and finally a line-by-line search.
int ugc_find_end_marker(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf) return UGC_FAILURE;
    const long kept = ugc_position_of(f);
    long end = 0;
    if (portionsInUse(f) && ugc_toc_data_end(f, &end) == 0) return ugc_set_position(f, end) ? 0 : UGC_FAILURE;
    const long size = fileEnd(f);
    if (size < 0) return UGC_FAILURE;
    if (size <= kEndMarkerLine) return ugc_set_position(f, size) ? 0 : UGC_FAILURE;
    if (ugc_set_position(f, size - kEndMarkerLine) && ugc_raw_line(f) > 0 &&
        std::strncmp(f->line, kEndMarker, kEndMarkerCompare) == 0)
        return ugc_set_position(f, size - kEndMarkerLine) ? 0 : UGC_FAILURE;
    // Reached when something follows the marker, such as user data. The search skips the known
    // data if its end can be computed and otherwise begins at 0.
    long from = 0;
    if (ugc_toc_data_end(f, &from) != 0) from = 0;
    if (ugc_set_position(f, from)) {
        for (;;) {
            const int length = ugc_raw_line(f);
            if (length <= 0) break;
            if (std::strncmp(f->line, kEndMarker, kEndMarkerCompare) == 0) {
                // The line has been consumed, so its length is taken off: position 512 after a
                // 12-byte line means the marker is at 500.
                const long at = ugc_position_of(f) - length;
                return ugc_set_position(f, at) ? 0 : UGC_FAILURE;
            }
        }
    }
    ugc_set_position(f, kept);
    return UGC_FAILURE;
}

int ugc_go_to_user_data(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f) return UGC_REFUSED;
    const long kept = ugc_position_of(f);
    if (ugc_find_end_marker(f) != 0) return UGC_FAILURE;
    ugc_raw_line(f);
    // Taken before the header is read, so that a copy started from here includes the header line.
    const long at = ugc_position_of(f);
    if (ugc_raw_line(f) > 0 && std::strncmp(f->line, kUserData, kUserDataCompare) == 0)
        return ugc_set_position(f, at) ? 0 : UGC_FAILURE;
    ugc_set_position(f, kept);
    return UGC_FAILURE;
}

int ugc_has_trailing_user_data(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || f->version >= kTrailingUserDataVersion) return UGC_REFUSED;
    const long kept = ugc_position_of(f);
    const long size = fileEnd(f);
    int answer = -1;
    // The closing line is checked first because it takes one seek; the marker is searched for only
    // if it matches. Both ends must be present for the answer UGC_USER_DATA.
    if (size >= kEndOfUserDataLine && ugc_set_position(f, size - kEndOfUserDataLine) && ugc_raw_line(f) > 0 &&
        std::strncmp(f->line, kEndOfUserData, kEndOfUserDataCompare) == 0 && ugc_find_end_marker(f) == 0) {
        ugc_raw_line(f);
        if (ugc_raw_line(f) > 0 && std::strncmp(f->line, kUserData, kUserDataCompare) == 0)
            answer = UGC_USER_DATA;
    }
    ugc_set_position(f, kept);
    return answer;
}

// Returns 0 with a null record when there is nothing to save. Otherwise the caller owns the record
// and passes it to ugc_restore_user_data, which disposes of it.
int ugc_save_user_data(ugc_file* context, Ofa_file** record_out) {
    ugc_file* f = ugc_valid(context);
    if (record_out) *record_out = nullptr;
    if (!f || !record_out) return UGC_FAILURE;
    if (ugc_has_trailing_user_data(f) != UGC_USER_DATA) return 0;
    const ugc_record_io& io = ugc_rio();
    Ofa_file* r = nullptr;
    if (io.alloc_orv_file(&r) != 0 || !r) return UGC_FAILURE;
    auto fail = [&] {
        io.close(r);
        io.delete_file(r, 0);
        io.dispose(&r);
        return UGC_FAILURE;
    };
    if (io.make_temp_name(r, OFA_TYPE_SPECIAL) != 0) {
        // No file has been named yet, so the record is just freed instead of going through fail.
        io.free_orv_file(&r);
        return UGC_FAILURE;
    }
    if (io.fopen(r, 0, "wb+") != 0 || io.access(r, 2) != 1) return fail();
    const long kept = ugc_position_of(f);
    if (ugc_go_to_user_data(f) != 0) return fail();
    std::vector<unsigned char> piece(static_cast<size_t>(kCopyPiece));
    for (;;) {
        const int64_t n = ugc_read_bytes(f, piece.data(), kCopyPiece, 0);
        if (n < 0) {
            ugc_set_position(f, kept);
            return fail();
        }
        if (n == 0) break;
        if (io.write_file(r, static_cast<int>(n), piece.data()) != 0) {
            ugc_set_position(f, kept);
            return fail();
        }
    }
    if (io.flush_file(r) != 0) return fail();
    // Rewound so that the record can be read from its beginning; the model file itself is left at
    // its end.
    io.unwind_file(r);
    ugc_seek_end(f);
    *record_out = r;
    return 0;
}

int ugc_restore_user_data(ugc_file* context, Ofa_file** record) {
    ugc_file* f = ugc_valid(context);
    if (!f || !record || !*record) return 0;
    const ugc_record_io& io = ugc_rio();
    // Pending output has to reach the file before it may be reopened for update.
    ugc_flush_buffer(f);
    if (!std::strchr(f->openMode, '+') && !std::strchr(f->openMode, 'w') && ugc_reopen_update(f) != 0)
        return UGC_NOT_WRITABLE;
    int status = ugc_find_end_marker(f);
    if (status == 0 && ugc_raw_line(f) <= 0) status = UGC_FAILURE;
    // The saved bytes go right behind the new end marker: the new data is at least as long as what
    // it replaced, so they reach the old end of the file and nothing of the old tail is left over.
    const long at = ugc_position_of(f);
    if (status == 0 && io.set_file_position(*record, 0) != 0) status = UGC_FAILURE;
    if (status == 0 && !ugc_position_empty(f, at)) status = UGC_FAILURE;
    std::vector<unsigned char> piece(static_cast<size_t>(kCopyPiece));
    while (status == 0) {
        int n = 0;
        const int r = io.read_file(*record, static_cast<int>(kCopyPiece), &n, piece.data());
        // Code 5 is let through like 0, so the n bytes delivered with it are still written; the
        // loop ends when n is 0.
        if (r != 0 && r != 5) status = UGC_FAILURE;
        if (status != 0 || n <= 0) break;
        if (ugc_write_bytes(f, piece.data(), n) != n) status = UGC_FAILURE;
    }
    if (status == 0) status = ugc_flush_buffer(f);
    io.close(*record);
    // The temporary file is deleted only after everything was written and flushed; on failure it
    // remains. The record is disposed of either way, and the caller's pointer becomes null.
    if (status == 0) io.delete_file(*record, 0);
    io.dispose(record);
    *record = nullptr;
    return status;
}

} // extern "C"
