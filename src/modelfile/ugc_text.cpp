// Text lines, the banner search, positioning, raw bytes, temporary buffer sizes and value texts.
#include "vbase/modelfile/ugc_text.h"

#include "modelfile/ugcRecordIO.h"
#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_scan.h"
#include "modelfile/ugc_toc_impl.h"
#include "modelfile/ugc_utf16.h"
#include "vbase/modelfile/ugc22.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/wstostr.h"
#include "toolkit/wstostr_internal.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Moves text lines and raw bytes between callers and the single buffer of a ugc_file, and converts
// field values to and from text. Input is taken at fill and refilled through ugc_refill_text once
// fill reaches count; offset is the file position of the buffer's first byte, so dropping the
// buffer must go with setting offset. Output waits in the same buffer, so switching between
// reading and writing has to flush or discard it first. The banner search combines the line reader
// with positioning under a temporary buffer size that must be restored afterwards. The value
// converters use the ugc_file just for its real form and its memory pool.
constexpr int kLineMax = UGC_LINE_SIZE - 1;
constexpr char kEndMarker[] = "#END_OF_UGC";
constexpr size_t kEndMarkerLength = sizeof kEndMarker - 1;
// Files below this version get a log message for an overlong line; from this version on the line
// also sets the file's error.
constexpr int kStrictLinesVersion = 1251;
constexpr int64_t kBannerReadSize = 260;
constexpr int64_t kBannerScanSize = 16384;
// Doubles of smaller magnitude are written as zero: 1e-31 becomes "0.", while 1e-30 itself still
// goes through realText and comes out as "1e-30".
constexpr double kTinyReal = 1e-30;
// Doubles above this magnitude use scientific notation, which keeps the fixed form to 31 digits
// before the point.
constexpr double kLargestFixed = 9.9e30;
constexpr int kPortionWriting = 8;

// Input and output share one buffer, so a refill would overwrite bytes not yet written. Pending
// output here is reported as a caller's mistake and then flushed, so that the read can go on.
void flushBeforeRead(ugc_file* f, const char* function) {
    if (f->flags & UGC_FLAG_OUTPUT_PENDING) {
        dbg_err_crash(function, "Flush the buffer before read!");
        ugc_flush_buffer(f);
    }
}

// The argument counts from the start of the buffer, not of the file. Binary files also carry the
// pointer cur, which has to move together with fill.
void setBufferPosition(ugc_file* f, int64_t at) {
    f->fill = at;
    if (f->flags & UGC_FLAG_BINARY) f->cur = f->buf + at;
}

// "%.15f" (or "%e") of the value with trailing zeros removed; the shortest exact form when that text
// does not read back as the value.
template <typename T> std::string realText(T value, bool scientific) {
    // The longest fixed text comes from the largest float: 39 digits, a point, 15 decimals and
    // perhaps a sign, well within this size.
    char text[128];
    auto r = scientific ? std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                        std::chars_format::scientific, 6)
                        : std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                        std::chars_format::fixed, 15);
    std::string s(text, r.ptr);
    // Zeros are stripped only behind a decimal point, and the point itself stays: 2.0 gives
    // "2.000000000000000" and then "2.".
    if (!scientific && s.find('.') != std::string::npos && !std::isnan(value) && !std::isinf(value)) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
    }
    T back{};
    const auto parsed = std::from_chars(s.data(), s.data() + s.size(), back);
    // The text is parsed back as T, not as double, so a float needs to match only to float
    // precision: 0.1f is kept as "0.100000001490116". For 1e-20 the fixed text shrinks to "0.",
    // which reads back as 0 and fails this test.
    const bool exact = parsed.ec == std::errc() && (back == value || (std::isnan(back) && std::isnan(value)));
    if (exact) return s;
    // Formats the value in its own type, without widening, so a float gets the few digits a float
    // needs. Here 1e-20 becomes "1e-20".
    r = std::to_chars(text, text + sizeof text, value, std::chars_format::general);
    return std::string(text, r.ptr);
}

// Reads a decimal real the way "%lf" does: leading white space and a '+' are skipped.
template <typename T> bool readReal(const char* text, T* out) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both must be gone before
    // it is called.
    if (*text == '+') ++text;
    T v{};
    const auto r = std::from_chars(text, text + std::strlen(text), v);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return false;
    if (r.ptr == text) return false;
    *out = v;
    return true;
}

// Text that starts with a digit is parsed here in 64 bits and capped at hi; anything else, such as
// a minus sign, goes through the "%d" scan and is clamped to lo and hi. With hi at INT32_MAX,
// "4294967295" gives 2147483647; with UINT32_MAX it is kept whole. Characters after the digits are
// ignored.
bool readInteger(const char* text, int64_t lo, int64_t hi, int64_t* out) {
    int32_t v = 0;
    if (text[0] >= '0' && text[0] <= '9') {
        int64_t big = 0;
        const char* p = text;
        while (*p >= '0' && *p <= '9') {
            // Once big exceeds hi no more digits are added, so a digit string of any length cannot
            // overflow, while the loop still runs to its end.
            if (big <= hi) big = big * 10 + (*p - '0');
            ++p;
        }
        *out = std::min(big, hi);
        return true;
    }
    if (ugc_scan(text, "%d", &v) != 1) return false;
    *out = std::clamp<int64_t>(v, lo, hi);
    return true;
}

// A field's value, whatever the alignment of its memory.
template <typename T> T load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The room includes the terminator, so at most room - 1 bytes of text are kept: "12345" with room
// 4 is reported and stored as "123". With no room at all, nothing is written, not even a
// terminator.
void putText(char* text, int room, const std::string& s, const char* function) {
    if (room <= 0) return;
    size_t n = s.size();
    if (n >= static_cast<size_t>(room)) {
        dbg_err_crash(function, "value text cut to %d bytes", room - 1);
        n = static_cast<size_t>(room) - 1;
    }
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
}

} // namespace

extern "C" {

// Gathers one line in f->line, newline included, across as many refills as it takes. Returns 1
// only for a line that ended in a newline. A return of 0 covers the end of data, an end marker
// without newline, an overlong line and a file that cannot be read as text; eof and length let the
// caller tell whether usable text was left in the line.
int ugc_bgets(ugc_file* context, int* eof, int* length) {
    static const char* const kName = "ugc_bgets";
    if (eof) *eof = 0;
    if (length) *length = 0;
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf || (f->flags & UGC_FLAG_BINARY)) return 0;
    flushBeforeRead(f, kName);
    char* line = f->line;
    int n = 0;
    for (;;) {
        if (f->fill >= f->count) {
            // The end marker may lack a newline. Recognizing it before the refill ends the line
            // without asking for more data, and eof stays 0.
            if (n >= static_cast<int>(kEndMarkerLength) &&
                std::strncmp(line, kEndMarker, kEndMarkerLength) == 0) {
                line[n] = '\0';
                if (length) *length = n;
                return 0;
            }
            const int64_t r = ugc_refill_text(f);
            if (r <= 0) {
                if (eof) *eof = 1;
                line[n] = '\0';
                if (length) *length = n;
                return 0;
            }
        }
        const int64_t avail = f->count - f->fill;
        // The span is limited to what still fits in the line, leaving one byte for the terminator.
        const int64_t span = std::min<int64_t>(avail, kLineMax - n);
        const unsigned char* src = f->buf + f->fill;
        // The newline is searched for only in this span. If the buffer ends after "ab" and the
        // next one starts with "c\n", the first pass takes 2 bytes, the second takes 2 more, and
        // the line is "abc\n" with length 4.
        const void* nl = std::memchr(src, '\n', static_cast<size_t>(span));
        const int64_t take = nl ? static_cast<const unsigned char*>(nl) - src + 1 : span;
        std::memcpy(line + n, src, static_cast<size_t>(take));
        n += static_cast<int>(take);
        f->fill += take;
        // Tested before the length limit, so a line of exactly kLineMax bytes is accepted if its
        // last byte is the newline.
        if (nl) {
            line[n] = '\0';
            if (length) *length = n;
            ++f->lineNumber;
            return 1;
        }
        // The bytes taken so far are consumed, so the next call continues in the middle of this
        // same line. lineTooLong lets callers notice that, and lineNumber is not advanced.
        if (n >= kLineMax) {
            line[kLineMax] = '\0';
            if (f->version < kStrictLinesVersion) {
                dbg_info_message(kName, "line too long at line %d", f->lineNumber);
            } else {
                f->error = UGC_REFUSED;
                dbg_err_crash(kName, "line too long at line %d", f->lineNumber);
            }
            if (length) *length = kLineMax;
            f->lineTooLong = 1;
            return 0;
        }
    }
}

const char* ugc_get_line(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f ? f->line : nullptr;
}

long ugc_get_banner_position(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    return f ? f->bannerPosition : -1;
}

// Returns 0 when the banner is found. A remembered position is checked first; if the line there is
// no banner, the whole file is searched from its start. With keep_position set, the file is left
// wherever the reading ended instead of at the banner.
int go_to_ugc_banner_low(ugc_file* context, char* line_out, int keep_position) {
    static const char* const kName = "go_to_ugc_banner_low";
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf) return UGC_FAILURE;
    // Zero stands for no remembered position.
    if (f->bannerPosition > 0) {
        if (!(f->flags & UGC_FLAG_POSITION_KNOWN) && !ugc_set_position(f, f->bannerPosition))
            return UGC_FAILURE;
        // The banner was confirmed earlier and the caller does not want its text, so reading the
        // line again is avoided.
        if (!line_out && !keep_position && (f->flags & UGC_FLAG_BANNER_FOUND)) return 0;
        int changed = 0;
        int64_t previous = 0;
        // One line is enough for this check, hence the small limit. changed and previous must go
        // to the restoring call before the function leaves.
        ugc_limit_buffer_size(f, kBannerReadSize, &changed, &previous);
        ugc_bgets(f, nullptr, nullptr);
        const bool found = ugc_is_banner_line(f->line);
        ugc_temp_restore_buffer_size(f, kBannerReadSize, changed, previous);
        if (found) {
            f->flags |= UGC_FLAG_BANNER_FOUND;
            if (!keep_position) ugc_set_position(f, f->bannerPosition);
            return 0;
        }
        dbg_err_crash(kName, "invalid banner postion %d", static_cast<int>(f->bannerPosition));
        // A remembered position that proved wrong is dropped, and control falls through to the
        // full search.
        f->bannerPosition = 0;
    }
    int changed = 0;
    int64_t previous = 0;
    ugc_limit_buffer_size(f, kBannerScanSize, &changed, &previous);
    int result = UGC_FAILURE;
    if (ugc_set_position(f, 0)) {
        for (;;) {
            long at = 0;
            // The position is taken before the read because ugc_bgets moves past the line, and
            // bannerPosition must name its first byte.
            ugc_tell(f, &at);
            int eof = 0, length = 0;
            ugc_bgets(f, &eof, &length);
            // Tests the length rather than the return value, so a banner on a last line without
            // newline is accepted too.
            if (length > 0 && ugc_is_banner_line(f->line)) {
                // Copies the terminator as well; line_out needs room for the longest line
                // ugc_bgets can deliver.
                if (line_out) std::memcpy(line_out, f->line, static_cast<size_t>(length) + 1);
                f->flags |= UGC_FLAG_BANNER_FOUND;
                f->bannerPosition = at;
                result = 0;
                break;
            }
            if (eof) break;
        }
    }
    ugc_temp_restore_buffer_size(f, kBannerScanSize, changed, previous);
    if (result == 0 && !keep_position) ugc_set_position(f, f->bannerPosition);
    return result;
}

// Returns 1 on success and 0 on failure. A target inside the buffered range only moves the buffer
// position; any other target drops the buffer and moves the record. With offset 1000 and count
// 260, going to 1100 just sets fill to 100, while 2000 needs a real seek.
int ugc_set_position(ugc_file* context, long offset) {
    ugc_file* f = ugc_valid(context);
    if (!f || offset < 0) return 0;
    // Pending bytes belong at the old position, so they must be written before it changes.
    if (f->flags & UGC_FLAG_OUTPUT_PENDING) ugc_flush_buffer(f);
    if (f->memoryMapped) return 0;
    // The end of the range is included: at 1260 in the same example fill equals count, and the
    // next read simply refills.
    if (f->buf && offset >= f->offset && offset <= f->offset + f->count) {
        setBufferPosition(f, offset - f->offset);
        return 1;
    }
    ugc_stop_read_ahead(f);
    ugc_empty_buffer(f);
    f->offset = offset;
    f->eof = 0;
    return ugc_rio().set_file_position(f->record, offset) == 0 ? 1 : 0;
}

// Returns the number of bytes copied, which is short only when the data ends first, or -1 on bad
// arguments or a failed refill. With peek set the position is put back, so the next read sees the
// same bytes.
int64_t ugc_read_bytes(ugc_file* context, void* memory, int64_t count, int peek) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf || count < 0 || (!memory && count > 0)) return -1;
    long start = 0;
    // Saved before the loop because a refill changes the buffer's file offset.
    ugc_tell(f, &start);
    auto* out = static_cast<unsigned char*>(memory);
    int64_t copied = 0;
    while (copied < count) {
        int64_t at = ugc_buffer_position(f);
        if (at >= f->count) {
            const int64_t r = ugc_refill_text(f);
            if (r < 0) return -1;
            if (r == 0) break;
            // A refill puts new data at the front of the buffer.
            at = 0;
        }
        const int64_t take = std::min(count - copied, f->count - at);
        std::memcpy(out + copied, f->buf + at, static_cast<size_t>(take));
        copied += take;
        setBufferPosition(f, at + take);
    }
    if (peek) ugc_set_position(f, start);
    return copied;
}

// Returns the bytes accepted into the buffer; they reach the file only on a flush. A failing
// ugc_put_bytes gives the count taken so far, a failing flush or seek gives -1.
int64_t ugc_write_bytes(ugc_file* context, const void* bytes, int64_t count) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf || count < 0 || (!bytes && count > 0)) return -1;
    // In binary files cur is the pointer that advances, so fill is brought up to date before it is
    // used.
    if (f->flags & UGC_FLAG_BINARY) f->fill = f->cur - f->buf;
    // Changes the buffer from input to output. With offset 1000 and 40 bytes consumed, output
    // starts at 1040; the record itself has already been read further than that, so it must be
    // moved back.
    if (!(f->flags & UGC_FLAG_OUTPUT_PENDING) && (f->fill > 0 || f->count > 0)) {
        // The buffer holds input: output starts at the current file offset.
        const long at = static_cast<long>(f->offset + f->fill);
        ugc_stop_read_ahead(f);
        ugc_empty_buffer(f);
        f->offset = at;
        if (ugc_rio().set_file_position(f->record, at) != 0) return -1;
    }
    const auto* in = static_cast<const unsigned char*>(bytes);
    int64_t taken = 0;
    while (taken < count) {
        // At least one byte is offered even when the buffer is full, so the loop cannot stall on
        // pieces of size zero.
        const int64_t room = std::max<int64_t>(UGC_BUFFER_SIZE - f->fill, 1);
        const int64_t n = std::min(room, count - taken);
        if (!ugc_put_bytes(f, in + taken, static_cast<size_t>(n))) return taken;
        taken += n;
        if (f->fill >= UGC_BUFFER_SIZE && ugc_flush_buffer(f) != 0) return -1;
    }
    return taken;
}

int64_t ugc_refill_buffer(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf) return -1;
    return ugc_refill_text(f);
}

// Counterpart of ugc_limit_buffer_size: changed and previous must be the values that call gave
// out. With changed at 0 the size was never touched and nothing is done.
void ugc_temp_restore_buffer_size(ugc_file* context, int64_t temporary_size, int changed, int64_t previous) {
    (void)temporary_size;
    ugc_file* f = ugc_valid(context);
    if (!f || !changed) return;
    // The size must not exceed the allocated capacity, or a later fill would run past the buffer.
    if (previous > f->capacity) {
        dbg_err_crash("ugc_temp_restore_buffer_size", "incoming size too big");
        previous = f->capacity;
    }
    if (previous < f->size) {
        dbg_err_crash("ugc_temp_restore_buffer_size", "incoming size strangely small");
        const long at = static_cast<long>(f->offset + ugc_buffer_position(f));
        ugc_set_position(f, at);
        ugc_empty_buffer(f);
        f->offset = at;
    }
    f->size = previous;
}

// Brings the buffer back to its standard size. Unless the position is flagged as known or a
// portion is being written, buffered data is dropped and the record is moved to the logical
// position, since it stands beyond the bytes that callers have consumed.
int reset_ugc_buffer_size(ugc_file* context) {
    ugc_file* f = ugc_valid(context);
    if (!f || !f->buf) return 0;
    flushBeforeRead(f, "ugc_read_buffer");
    const bool writingPortion = f->toc && (f->toc->portionState & kPortionWriting);
    if (!(f->flags & UGC_FLAG_POSITION_KNOWN) && !writingPortion) {
        long at = 0;
        ugc_tell(f, &at);
        ugc_stop_read_ahead(f);
        ugc_empty_buffer(f);
        f->offset = at;
        ugc_rio().set_file_position(f->record, at);
    } else if (dbg_level_active(2000)) {
        dbg_info_message("reset_ugc_buffer_size", "skipping filepos code");
    }
    // The capacity has to grow before the larger size is announced.
    ugc_ensure_capacity(f, UGC_BUFFER_SIZE);
    f->size = UGC_BUFFER_SIZE;
    return 1;
}

// Returns 1 once text is written, 0 for missing arguments or an unknown type, in which case the
// text stays empty. The integer and real outputs are set only for types of that kind, so callers
// should preset them. The file may be invalid; reals then take the decimal form.
int ugc_value_to_text(ugc_file* context, char* text, int room, int type_word, const void* value, int capacity,
                      int64_t* integer, double* real, int* value_class) {
    static const char* const kName = "ugc_value_to_text";
    if (text && room > 0) text[0] = '\0';
    if (value_class) *value_class = UGC_VALUE_TEXT;
    ugc_file* f = ugc_valid(context);
    if (!text || room <= 0 || !value) return 0;
    // The low four bits select the type; the pointer flag is separate and matters only for the two
    // string types.
    const int code = type_word & 0xF;
    const bool pointer = (type_word & UGC_TYPE_POINTER) != 0;
    const bool compact = f && f->realForm == 1;
    auto asInteger = [&](int64_t v) {
        if (integer) *integer = v;
        if (value_class) *value_class = UGC_VALUE_INTEGER;
        putText(text, room, std::to_string(v), kName);
        return 1;
    };
    switch (code) {
    // Unsigned ints share the signed load: a field of 0xFFFFFFFF becomes "-1", and
    // ugc_text_to_value turns that back into the same bits.
    case UGC_TYPE_INT:
    case UGC_TYPE_UINT:
    case UGC_TYPE_INT32:
        return asInteger(load<int32_t>(value));
    case UGC_TYPE_SHORT:
        return asInteger(load<int16_t>(value));
    case UGC_TYPE_UCHAR:
        return asInteger(load<unsigned char>(value));
    case UGC_TYPE_USHORT:
        return asInteger(load<uint16_t>(value));
    case UGC_TYPE_DOUBLE: {
        const double v = load<double>(value);
        if (real) *real = v;
        std::string s;
        char hex[20];
        if (std::fabs(v) < kTinyReal) {
            s = compact ? "0" : "0.";
        } else if (compact) {
            ugc_double_to_text(v, hex);
            s = hex;
        } else {
            // Written as a negated comparison so that NaN, which compares false, also takes the
            // scientific branch.
            s = realText(v, !(std::fabs(v) <= kLargestFixed));
        }
        putText(text, room, s, kName);
        return 1;
    }
    case UGC_TYPE_FLOAT: {
        const float v = load<float>(value);
        if (real) *real = v;
        char hex[12];
        std::string s;
        if (compact) {
            ugc_float_to_text(v, hex);
            s = hex;
        } else {
            // Floats have no cutoff near zero: 1e-35f fails the fixed form's check in realText and
            // is written as "1e-35".
            s = realText(v, false);
        }
        putText(text, room, s, kName);
        return 1;
    }
    case UGC_TYPE_CHAR:
        putText(text, room, std::string(1, *static_cast<const char*>(value)), kName);
        return 1;
    case UGC_TYPE_STRING: {
        const char* s = nullptr;
        size_t n = 0;
        // With the pointer flag, value is the address of a pointer to the text; otherwise it is
        // the character array itself. A positive capacity bounds the array, which may then lack a
        // terminator; without one it must be terminated.
        if (pointer) {
            std::memcpy(&s, value, sizeof s);
            n = s ? std::strlen(s) : 0;
        } else {
            s = static_cast<const char*>(value);
            n = capacity > 0 ? strnlen(s, static_cast<size_t>(capacity)) : std::strlen(s);
        }
        // A null pointer and an empty string both become "NULL", so the text cannot tell them
        // apart.
        putText(text, room, s && n > 0 ? std::string(s, n) : std::string("NULL"), kName);
        return 1;
    }
    case UGC_TYPE_WSTRING: {
        const char16_t* s = nullptr;
        size_t n = 0;
        if (pointer) {
            std::memcpy(&s, value, sizeof s);
            // Only a null pointer becomes "NULL" here; unlike the char case, an empty wide string
            // does not.
            if (!s) {
                putText(text, room, "NULL", kName);
                return 1;
            }
            n = ugc_u16len(s);
        } else {
            s = static_cast<const char16_t*>(value);
            n = 0;
            // Capacity counts 16-bit units, not bytes.
            const size_t limit = capacity > 0 ? static_cast<size_t>(capacity) : SIZE_MAX;
            while (n < limit && s[n])
                ++n;
        }
        const std::wstring wide = ugc_u16_to_wide(s, n);
        putText(text, room, wstostr_string(wide.c_str(), wide.size()), kName);
        return 1;
    }
    default:
        return 0;
    }
}

// Reverse of ugc_value_to_text. Returns 1 after storing, 0 when the text is unusable for the type,
// and then value is left as it was. Strings behind a pointer are copied into memory from the
// file's pool, so the caller's text need not outlive the call; a previous pointer in the field is
// simply replaced.
int ugc_text_to_value(ugc_file* context, const char* text, int type_word, void* value, int capacity) {
    static const char* const kName = "ugc_text_to_value";
    ugc_file* f = ugc_valid(context);
    if (!value) return 0;
    const int code = type_word & 0xF;
    const bool pointer = (type_word & UGC_TYPE_POINTER) != 0;
    // The type word can ask for decimal text even in a file with compact reals.
    const bool compact = f && f->realForm == 1 && !(type_word & UGC_TYPE_DEFAULT_TEXT);
    // Null text has a meaning only for strings: a null pointer, or an empty array.
    if (!text && code != UGC_TYPE_STRING && code != UGC_TYPE_WSTRING) return 0;
    memmgr_poolset* pool = f ? f->pool : nullptr;
    switch (code) {
    case UGC_TYPE_INT:
    case UGC_TYPE_INT32:
    case UGC_TYPE_UINT: {
        int64_t v = 0;
        // Only the upper limit depends on the signedness. Negative text is accepted for unsigned
        // fields as well, since "-1" stands for 0xFFFFFFFF there.
        const int64_t hi = code == UGC_TYPE_UINT ? UINT32_MAX : INT32_MAX;
        if (!readInteger(text, INT32_MIN, hi, &v)) return 0;
        const auto bits = static_cast<uint32_t>(v);
        std::memcpy(value, &bits, sizeof bits);
        return 1;
    }
    case UGC_TYPE_DOUBLE: {
        double v = 0;
        // Text that is not in the compact form is not an error yet; it gets a second try as a
        // decimal number.
        if (compact) {
            if (ugc_text_to_double(text, &v)) {
                std::memcpy(value, &v, sizeof v);
                return 1;
            }
            if (!dbg_is_off()) ugc_debug_trace(f, "find . in unformatted double string", text);
        }
        if (!readReal(text, &v)) return 0;
        std::memcpy(value, &v, sizeof v);
        return 1;
    }
    case UGC_TYPE_FLOAT: {
        float v = 0;
        if (compact && ugc_text_to_float(text, &v)) {
            std::memcpy(value, &v, sizeof v);
            return 1;
        }
        if (!readReal(text, &v)) return 0;
        std::memcpy(value, &v, sizeof v);
        return 1;
    }
    case UGC_TYPE_CHAR:
        if (!text[0]) return 0;
        *static_cast<char*>(value) = text[0];
        return 1;
    case UGC_TYPE_SHORT:
    case UGC_TYPE_USHORT: {
        int16_t v = 0;
        if (ugc_scan(text, "%hd", &v) != 1) return 0;
        std::memcpy(value, &v, sizeof v);
        return 1;
    }
    case UGC_TYPE_UCHAR: {
        int32_t v = 0;
        if (ugc_scan(text, "%d", &v) != 1) return 0;
        *static_cast<unsigned char*>(value) = static_cast<unsigned char>(v);
        return 1;
    }
    case UGC_TYPE_STRING: {
        if (pointer) {
            char* copy = nullptr;
            if (text) {
                const size_t n = std::strlen(text);
                copy = static_cast<char*>(memmgr_getmem_set(pool, n + 1));
                std::memcpy(copy, text, n + 1);
            }
            std::memcpy(value, &copy, sizeof copy);
            return 1;
        }
        if (capacity <= 0) return 0;
        putText(static_cast<char*>(value), capacity, text ? text : "", kName);
        return 1;
    }
    case UGC_TYPE_WSTRING: {
        std::u16string units;
        if (text) {
            std::vector<wchar_t> wide(std::strlen(text) + 1);
            strtows(wide.data(), text);
            units = ugc_wide_to_u16string(wide.data(), std::wcslen(wide.data()));
        }
        if (pointer) {
            char16_t* copy = nullptr;
            if (text) {
                // The size is in bytes: "abc" gets 8, enough for three units and the terminator.
                copy = static_cast<char16_t*>(memmgr_getmem_set(pool, 2 * std::strlen(text) + 2));
                std::memcpy(copy, units.data(), units.size() * sizeof(char16_t));
                copy[units.size()] = 0;
            }
            std::memcpy(value, &copy, sizeof copy);
            return 1;
        }
        if (capacity <= 0) return 0;
        auto* out = static_cast<char16_t*>(value);
        size_t n = units.size();
        // Capacity counts units including the terminator. With capacity 4 and the units 'a', 'b',
        // D83D, DE00, n drops to 3, the last kept unit is a high surrogate, and n becomes 2.
        if (n >= static_cast<size_t>(capacity)) {
            dbg_err_crash(kName, "value text cut to %d units", capacity - 1);
            n = static_cast<size_t>(capacity) - 1;
            if (n > 0 && out && (units[n - 1] & 0xFC00) == 0xD800) --n; // keep surrogate pairs whole
        }
        std::memcpy(out, units.data(), n * sizeof(char16_t));
        out[n] = 0;
        return 1;
    }
    default:
        return 0;
    }
}

} // extern "C"
